/*
 * Starts outside programs without a shell, and finds and kills processes by their executable.
 * Every start goes through Spawn. It resolves the program on PATH first, then sets up posix_spawn
 * with the working folder, descriptor redirections, closing of higher descriptors and default
 * signals. LaunchArgv, StartDetached and ShellOpen are layers over Spawn that either wait for the
 * child or reap it on a detached thread. The process search walks the numeric entries of /proc,
 * reading each executable link and real uid. The name and path finders only supply the match test,
 * and the kill functions send SIGKILL to what they find.
 */
#include "Process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// The process environment: children get it as it is, except when a descriptor is handed, where a
// filtered copy is built from it.
extern char** environ;

namespace platform {

// Example: a "b c" d\"e gives three arguments: a, b c and d"e. The backslash before the quote is
// odd in count, so the quote is kept literally.
QStringList ParseCommandLine(const QString& commandLine) {
  QStringList args;
  QString cur;
  bool inQuotes = false;
  // Marks that an argument has started, so "" on its own still yields one empty argument instead
  // of nothing.
  bool have = false;
  const int n = commandLine.size();
  for (int i = 0; i < n;) {
    const QChar c = commandLine[i];
    if (c == u'\\') {
      int slashes = 0;
      while (i < n && commandLine[i] == u'\\') { ++slashes; ++i; }
      if (i < n && commandLine[i] == u'"') {
        // Before a quote, backslashes pair up. Four give two backslashes and the quote still
        // toggles quoting; three give one backslash plus a literal quote, which is consumed here.
        cur += QString(slashes / 2, u'\\');
        if (slashes % 2) { cur += u'"'; ++i; }
      } else {
        // Backslashes not followed by a quote are all kept, so a folder path ending in a backslash
        // stays intact.
        cur += QString(slashes, u'\\');
      }
      have = true;
    } else if (c == u'"') {
      // "" inside quotes is a literal quote.
      if (inQuotes && i + 1 < n && commandLine[i + 1] == u'"') { cur += u'"'; i += 2; continue; }
      inQuotes = !inQuotes;
      have = true;
      ++i;
    } else if (!inQuotes && (c == u' ' || c == u'\t')) {
      // A blank ends an argument only once one has started, so runs of blanks never produce empty
      // arguments.
      if (have) { args << cur; cur.clear(); have = false; }
      ++i;
    } else {
      cur += c;
      have = true;
      ++i;
    }
  }
  // The last argument has no blank after it to close it.
  if (have) args << cur;
  return args;
}

namespace {

// Resolves a program the way posix_spawnp would, so a missing one fails before any fork.
QString ResolveProgram(const QString& program) {
  if (program.isEmpty()) return {};
  // A name with a slash is checked as given, relative to this process's current folder, and
  // returned unchanged.
  if (program.contains(u'/')) {
    QFileInfo fi(program);
    return fi.isFile() && fi.isExecutable() ? program : QString();
  }
  // Used only when PATH is unset. The first executable found in PATH order wins, returned as an
  // absolute path so plain posix_spawn can take it.
  const QString path = qEnvironmentVariable("PATH", "/usr/local/bin:/usr/bin:/bin");
  for (const QString& dir : path.split(u':', Qt::SkipEmptyParts)) {
    QFileInfo fi(dir + u'/' + program);
    if (fi.isFile() && fi.isExecutable()) return fi.absoluteFilePath();
  }
  return {};
}

// One detached thread per child blocks in waitpid until the child ends, so it does not stay a
// zombie; the status is thrown away.
void ReapInBackground(pid_t pid) {
  std::thread([pid] {
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  }).detach();
}

// Returns the child's pid, or -1 when argv is empty, the program is not found or posix_spawn
// fails. argv[0] is passed to the child as given; only the path is resolved.
pid_t Spawn(const QStringList& argv, const QString& workingFolder, int errorFd = -1, int handFd = -1,
            const QByteArray& handEnv = QByteArray()) {
  if (argv.isEmpty()) return -1;
  const QString program = ResolveProgram(argv.front());
  if (program.isEmpty()) return -1;
  // cargv points into these byte arrays, so they must live until posix_spawn returns.
  std::vector<QByteArray> store;
  store.reserve(static_cast<size_t>(argv.size()));
  for (const QString& a : argv) store.push_back(QFile::encodeName(a));
  std::vector<char*> cargv;
  for (QByteArray& b : store) cargv.push_back(b.data());
  cargv.push_back(nullptr);
  const QByteArray path = QFile::encodeName(program);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Declared outside the if so the bytes stay in scope until the spawn.
  QByteArray wd;
  if (!workingFolder.isEmpty()) {
    wd = QFile::encodeName(workingFolder);
    posix_spawn_file_actions_addchdir_np(&actions, wd.constData());
  }
  if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
  if (handFd >= 0) posix_spawn_file_actions_adddup2(&actions, handFd, 3);
  // Descriptors opened without O_CLOEXEC (by us or by a library) stay ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, handFd >= 0 ? 4 : 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // The child starts with default signal handling whatever this process blocks.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Without these flags the mask and default set above would be ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  std::vector<char*> env;
  QByteArray handVar;
  // Copies the environment without any existing handEnv= entry and appends handEnv=3, so the child
  // sees exactly one such variable.
  if (handFd >= 0) {
    handVar = handEnv + "=3";
    for (char** e = environ; *e; ++e)
      if (!QByteArray(*e).startsWith(handEnv + '=')) env.push_back(*e);
    env.push_back(handVar.data());
    env.push_back(nullptr);
  }
  // rc is an error number rather than errno; on failure no child exists.
  const int rc = ::posix_spawn(&pid, path.constData(), &actions, &attr, cargv.data(), handFd >= 0 ? env.data() : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

}  // namespace

pid_t SpawnArgv(const QStringList& argv, const QString& workingFolder, int errorFd) {
  return Spawn(argv, workingFolder, errorFd);
}

pid_t SpawnArgvHanding(const QStringList& argv, const QString& workingFolder, int handFd, const QByteArray& handEnv) {
  return Spawn(argv, workingFolder, -1, handFd, handEnv);
}

// A child ended by a signal gives exitCode -1; exit(3) gives 3. A waitpid failure other than EINTR
// still returns true and leaves exitCode untouched.
bool LaunchArgv(const QStringList& argv, bool wait, int* exitCode, const QString& workingFolder) {
  const pid_t pid = Spawn(argv, workingFolder);
  if (pid < 0) return false;
  if (!wait) {
    ReapInBackground(pid);
    return true;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return true;
  }
  if (exitCode) *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return true;
}

bool LaunchProcess(const QString& commandLine, bool /*hide*/, bool wait) {
  return LaunchArgv(ParseCommandLine(commandLine), wait);
}

bool StartDetached(const QString& program, const QStringList& args, const QString& workingFolder) {
  return LaunchArgv(QStringList{program} + args, false, nullptr, workingFolder);
}

namespace {
// Guards only gShellHandler.
std::mutex gShellMutex;
ShellOpenHandler gShellHandler;

// Anything that is not an executable file goes to xdg-open with path as its only argument.
bool DefaultShellOpen(const QString& path, const QStringList& args, const QString& workingFolder) {
  QFileInfo fi(path);
  if (fi.isFile() && fi.isExecutable()) return StartDetached(path, args, workingFolder);
  return StartDetached(QStringLiteral("xdg-open"), {path}, workingFolder);
}
}  // namespace

bool ShellOpen(const QString& path, const QStringList& args, const QString& workingFolder) {
  // The handler is copied under the lock and called outside it, so a handler may itself call
  // ShellOpen or SetShellOpenHandler without deadlock.
  ShellOpenHandler h;
  {
    std::lock_guard<std::mutex> lock(gShellMutex);
    h = gShellHandler;
  }
  return h ? h(path, args, workingFolder) : DefaultShellOpen(path, args, workingFolder);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
  std::lock_guard<std::mutex> lock(gShellMutex);
  std::swap(handler, gShellHandler);
  return handler;
}

// readlink writes no terminating zero; n is the length. An unreadable link, for example of a
// vanished process, gives an empty text.
QString ProcessExePath(pid_t pid) {
  char buf[4096];
  const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
  const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
  if (n <= 0) return {};
  QString path = QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
  // The kernel adds this suffix when the file was removed or replaced, so a still-running old
  // binary matches its path again.
  static const QString deleted = QStringLiteral(" (deleted)");
  if (path.endsWith(deleted)) path.chop(deleted.size());
  return path;
}

// The Uid line lists real, effective, saved and filesystem ids; the first is the real one. For
// example, "Uid:\t1000\t0\t0\t0" gives 1000.
uid_t ProcessRealUid(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return static_cast<uid_t>(-1);
  uid_t uid = static_cast<uid_t>(-1);
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long real = 0;
    if (std::sscanf(line, "Uid: %lu", &real) == 1) {
      uid = static_cast<uid_t>(real);
      break;
    }
  }
  std::fclose(f);
  return uid;
}

QList<pid_t> FindProcesses(const std::function<bool(const QString& exePath)>& match) {
  QList<pid_t> found;
  DIR* d = ::opendir("/proc");
  if (!d) return found;
  const pid_t self = ::getpid();
  const uid_t me = ::getuid();
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    const long pid = std::strtol(e->d_name, &end, 10);
    // Skips entries that are not whole positive numbers (such as self) and this process itself.
    if (!end || *end != '\0' || pid <= 0 || pid == self) continue;
    const QString exe = ProcessExePath(static_cast<pid_t>(pid));
    // A user ends only his own programs, also when he is root.
    if (!exe.isEmpty() && match(exe) && ProcessRealUid(static_cast<pid_t>(pid)) == me) found << static_cast<pid_t>(pid);
  }
  ::closedir(d);
  return found;
}

QList<pid_t> FindProcessesByExePaths(const QSet<QString>& paths) {
  return FindProcesses([&](const QString& exe) { return paths.contains(exe); });
}

namespace {
// True means something matched, not that anything died.
bool KillAll(const QList<pid_t>& pids) {
  for (pid_t pid : pids) ::kill(pid, SIGKILL);  // a process that is gone or not ours is skipped
  return !pids.isEmpty();
}
}  // namespace

// Only code points below 128 are folded: Foo.EXE equals foo.exe, but É and é differ.
bool EqualsAsciiNoCase(const QString& a, const QString& b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i) {
    QChar x = a[i], y = b[i];
    if (x.unicode() < 128) x = x.toLower();
    if (y.unicode() < 128) y = y.toLower();
    if (x != y) return false;
  }
  return true;
}

QList<pid_t> FindProcessesByExeName(const QString& name) {
  // Compares the file name only, whatever folder the executable lies in.
  return FindProcesses([&](const QString& exe) { return EqualsAsciiNoCase(QFileInfo(exe).fileName(), name); });
}

QList<pid_t> FindProcessesByExePath(const QString& path) {
  // A relative path is made absolute against this process's current folder before comparing.
  const QString want = QFileInfo(path).absoluteFilePath();
  return FindProcesses([&](const QString& exe) { return exe == want; });
}

bool TerminateByExeName(const QString& name) { return KillAll(FindProcessesByExeName(name)); }
bool TerminateByExePath(const QString& path) { return KillAll(FindProcessesByExePath(path)); }

}  // namespace platform
