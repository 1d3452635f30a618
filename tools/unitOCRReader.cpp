#include "tools/unitOCRReader.h"

#include "platform/folders/Folders.h"
#include "platform/process/Process.h"
#include "platform/process/ProcessWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <unistd.h>

int OCRReaderTimeoutForPages(int ACount) {
  // A page takes about a second alone and several on a busy machine; the
  // limit only catches a reader that hangs.
  const long long ms = 60000LL + 60000LL * (ACount > 0 ? ACount : 1);
  return ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms);
}

QString OCRReaderFolder() {
  QString folder = platform::ProgramFilesFolder();
  if (folder.isEmpty()) return {};
  if (!folder.endsWith(u'/')) folder += u'/';
  return folder + QStringLiteral("Quorin/OCR");
}

QString OCRReaderPath() {
  const QString folder = OCRReaderFolder();
  return folder.isEmpty() ? QString() : folder + QStringLiteral("/Reader.exe");
}

bool OCRReaderExists() {
  const QString reader = OCRReaderPath();
  return !reader.isEmpty() && QFileInfo(reader).isFile();
}

QString OCRResultName(const QString& ASource, TOCRType AKind) {
  const QFileInfo fi(ASource);
  const QString name = fi.fileName();
  const int dot = name.lastIndexOf(u'.');
  const QString stem = dot > 0 ? name.left(dot) : name;
  const QString folder = ASource.left(ASource.size() - name.size());
  return folder + stem + OCRFileExt[AKind];
}

QStringList OCRReaderArgv(const QString& AReader, TOCRLanguage ALanguage, TOCRType AKind,
                          const QString& ASource, const QString& AOutput) {
  return {AReader, QString::number(OCRLanguageCode[ALanguage]), QString::number(static_cast<int>(AKind)), ASource,
          AOutput};
}

namespace {

// A started reader: its id and a pidfd to wait on.
struct TReaderChild {
  pid_t Pid = -1;
  int Fd = -1;
};

bool OutputPresent(const QString& AOutput) {
  const QFileInfo fi(AOutput);
  return fi.exists() || fi.isSymLink();
}

// Removes the stale output and starts the reader. The result says why when
// nothing was started; otherwise Finish judges the run.
TOCRReaderResult Start(const TOCRReaderJob& AJob, TReaderChild& AChild) {
  TOCRReaderResult r;
  r.OutputPath = AJob.Output;
  const QString reader = OCRReaderPath();
  if (reader.isEmpty() || !QFileInfo(reader).isFile()) return r;
  r.Status = TOCRReaderStatus::StartFailed;
  if (AJob.Source.isEmpty() || AJob.Output.isEmpty()) return r;
  // A file left from an earlier run would otherwise pass for this run's result.
  if (OutputPresent(AJob.Output) && !QFile::remove(AJob.Output)) return r;
  // Full paths: the reader starts in another folder than this process.
  const QFileInfo source(AJob.Source);
  const QString output = QFileInfo(AJob.Output).absoluteFilePath();
  AChild.Pid = platform::SpawnArgv(
      OCRReaderArgv(reader, AJob.Language, AJob.Kind, source.absoluteFilePath(), output), source.absolutePath());
  if (AChild.Pid >= 0) AChild.Fd = platform::OpenProcessFd(AChild.Pid);
  return r;
}

// Reaps the child (killing it first when it ran out of time) and judges the output.
TOCRReaderResult Finish(TOCRReaderResult r, TReaderChild& AChild, bool ATimedOut) {
  if (ATimedOut) ::kill(AChild.Pid, SIGKILL);
  const platform::ChildExit e = platform::ReapChild(AChild.Pid);
  if (AChild.Fd >= 0) ::close(AChild.Fd);
  AChild = {};
  r.ExitCode = e.Exited ? e.ExitCode : -1;
  const QFileInfo out(r.OutputPath);
  if (ATimedOut || !e.Exited) {
    // Whatever a killed or crashed reader left may be half written.
    if (OutputPresent(r.OutputPath)) QFile::remove(r.OutputPath);
    r.Status = ATimedOut ? TOCRReaderStatus::TimedOut : TOCRReaderStatus::Crashed;
  } else if (out.isFile() && out.size() > 0) {
    r.Status = TOCRReaderStatus::Ok;
  } else {
    if (OutputPresent(r.OutputPath)) QFile::remove(r.OutputPath);
    r.Status = TOCRReaderStatus::NoOutput;
  }
  return r;
}

// Blocks until the child ends; false when the time limit passed first.
bool WaitBlocking(const TReaderChild& AChild, int ATimeoutMs) {
  if (AChild.Fd < 0) return true;  // no pidfd: reaping waits without a limit
  const int limit = ATimeoutMs < 0 ? -1 : ATimeoutMs;
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    int wait = -1;
    if (limit >= 0) wait = static_cast<int>(std::max<qint64>(0, limit - clock.elapsed()));
    pollfd p{AChild.Fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, wait);
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return true;
  }
}

}  // namespace

TOCRReaderResult RunOCRReader(const TOCRReaderJob& AJob) {
  TReaderChild child;
  TOCRReaderResult r = Start(AJob, child);
  if (child.Pid < 0) return r;
  return Finish(r, child, !WaitBlocking(child, AJob.TimeoutMs));
}

TOCRReaderResult RunOCRReaderInLoop(const TOCRReaderJob& AJob) {
  if (!QCoreApplication::instance()) return RunOCRReader(AJob);
  TReaderChild child;
  TOCRReaderResult r = Start(AJob, child);
  if (child.Pid < 0) return r;
  if (child.Fd < 0) return Finish(r, child, false);
  bool timedOut = false;
  {
    QEventLoop loop;
    QSocketNotifier ended(child.Fd, QSocketNotifier::Read);
    QObject::connect(&ended, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
      timedOut = true;
      loop.quit();
    });
    if (AJob.TimeoutMs >= 0) limit.start(AJob.TimeoutMs);
    loop.exec();
  }
  // The loop also ends when the application quits: a reader still running
  // then is cut short like one past its limit, never waited for unbounded.
  if (!timedOut && !WaitBlocking(child, 0)) timedOut = true;
  return Finish(r, child, timedOut);
}
