#pragma once
// Starting and ending outside programs. No shell is ever involved: command
// lines are split into an argument vector by the Windows rules, and the
// child starts in the caller's current folder unless given another one. The
// child inherits no descriptor beyond standard input, output and error.
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>

namespace platform {

// Splits a Windows-style command line: blanks separate arguments, double
// quotes group, 2n backslashes before a quote give n backslashes, 2n+1 give n
// and a literal quote.
QStringList ParseCommandLine(const QString& commandLine);

// Starts argv[0] (searched on PATH when it has no "/") with the rest as
// arguments. With wait, blocks until the child ends; without, the child is
// reaped in the background. False when the program could not be started.
// exitCode receives the child's exit status when waited for.
bool LaunchArgv(const QStringList& argv, bool wait, int* exitCode = nullptr,
                const QString& workingFolder = QString());

// Starts argv like LaunchArgv and returns the child's id at once, or -1 when
// it could not be started. The caller must reap the child (ReapChild).
// errorFd, when given, becomes the child's standard error.
pid_t SpawnArgv(const QStringList& argv, const QString& workingFolder = QString(), int errorFd = -1);

// Like SpawnArgv; handFd becomes the child's descriptor 3, which the
// environment variable handEnv names to it ("3").
pid_t SpawnArgvHanding(const QStringList& argv, const QString& workingFolder, int handFd, const QByteArray& handEnv);

// The command-line form used by the program's callers; hide has no meaning here.
bool LaunchProcess(const QString& commandLine, bool hide, bool wait);

// Starts a program detached from this one (never waited for, always reaped).
bool StartDetached(const QString& program, const QStringList& args = {},
                   const QString& workingFolder = QString());

// Shell "open" of a file, folder or URL: an executable file is started
// directly, anything else goes to xdg-open. Replaceable for tests.
using ShellOpenHandler = std::function<bool(const QString& path, const QStringList& args,
                                            const QString& workingFolder)>;
bool ShellOpen(const QString& path, const QStringList& args = {}, const QString& workingFolder = QString());
ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler);  // returns the previous one; empty restores the default

// The executable of a running process, with " (deleted)" stripped; empty when unreadable.
QString ProcessExePath(pid_t pid);
// The real user id of a process; (uid_t)-1 when it cannot be read.
uid_t ProcessRealUid(pid_t pid);
// Every process (not this one) of this real user id whose executable path satisfies match.
QList<pid_t> FindProcesses(const std::function<bool(const QString& exePath)>& match);
// Every process (not this one) whose executable is one of paths, in one look through /proc.
QList<pid_t> FindProcessesByExePaths(const QSet<QString>& paths);
// Text equality where only ASCII letters are compared without regard to case.
bool EqualsAsciiNoCase(const QString& a, const QString& b);
// Every process of this user (not this one) whose executable file name equals name without regard to ASCII case.
QList<pid_t> FindProcessesByExeName(const QString& name);
// Every process of this user (not this one) whose executable is exactly path.
QList<pid_t> FindProcessesByExePath(const QString& path);
// Kills (SIGKILL) those processes, never another user's, also for root; true when at least one matched.
bool TerminateByExeName(const QString& name);
bool TerminateByExePath(const QString& path);

}  // namespace platform
