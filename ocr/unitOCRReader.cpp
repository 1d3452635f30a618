#include "ocr/unitOCRReader.h"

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
#include <sys/mman.h>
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

QString LanguageDisplayName(const QString& ACode) {
  if (ACode == QLatin1String("kor")) return QStringLiteral("한국어");
  if (ACode == QLatin1String("eng")) return QStringLiteral("영어");
  return ACode;
}

}  // namespace

QString OCRFailedText() { return QStringLiteral("문자 인식 결과를 만들지 못했습니다."); }

QString OCRReaderFailureText(const TOCRReaderResult& AResult) {
  switch (AResult.Status) {
    case TOCRReaderStatus::NoReader: return QStringLiteral("문자 인식 프로그램(Reader.exe)을 찾을 수 없습니다.");
    case TOCRReaderStatus::StartFailed: return QStringLiteral("문자 인식 프로그램을 시작하지 못했습니다.");
    case TOCRReaderStatus::TimedOut: return QStringLiteral("문자 인식 프로그램이 제한 시간 안에 끝나지 않았습니다.");
    case TOCRReaderStatus::Crashed: return QStringLiteral("문자 인식 프로그램이 비정상적으로 끝났습니다.");
    case TOCRReaderStatus::NothingRead: return QStringLiteral("인식된 글자가 없습니다.");
    case TOCRReaderStatus::NoLanguage:
      return QStringLiteral("문자 인식 언어 데이터가 없습니다: %1 (%2)")
          .arg(LanguageDisplayName(AResult.Subject), AResult.Subject);
    case TOCRReaderStatus::BadPage:
      return QStringLiteral("그림 파일을 읽을 수 없습니다: %1").arg(QFileInfo(AResult.Subject).fileName());
    case TOCRReaderStatus::NoOutput:
      return QStringLiteral("문자 인식 프로그램이 결과 파일을 만들지 못했습니다. (종료 코드 %1)").arg(AResult.ExitCode);
    case TOCRReaderStatus::Ok: break;
  }
  return QString();
}

namespace {

// A started reader: its id, a pidfd to wait on and its standard error.
struct TReaderChild {
  pid_t Pid = -1;
  int Fd = -1;
  int ErrorFd = -1;
};

// The reader's exit codes that say what went wrong.
enum : int { kExitNothingRead = 7, kExitNoLanguage = 8, kExitBadPage = 9 };

// The end of what the reader wrote to standard error.
QByteArray ReadErrors(int AFd) {
  constexpr off_t kTail = 64 * 1024;
  const off_t size = ::lseek(AFd, 0, SEEK_END);
  if (size <= 0) return {};
  const off_t from = std::max<off_t>(0, size - kTail);
  QByteArray bytes(static_cast<qsizetype>(size - from), '\0');
  const ssize_t n = ::pread(AFd, bytes.data(), static_cast<size_t>(bytes.size()), from);
  bytes.resize(n > 0 ? static_cast<qsizetype>(n) : 0);
  return bytes;
}

// The reader names the subject of a failure last, on a line of its own, its
// backslashes and line breaks written "\\" and "\n".
QString FailureSubject(const QByteArray& AErrors) {
  static const QByteArray kTag("Reader.exe: subject: ");
  QByteArray line;
  for (const QByteArray& l : AErrors.split('\n'))
    if (l.startsWith(kTag)) line = l.mid(kTag.size());
  QByteArray subject;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      ++i;
      subject += line[i] == 'n' ? '\n' : line[i];
    } else {
      subject += line[i];
    }
  }
  return QString::fromUtf8(subject);
}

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
  AChild.ErrorFd = ::memfd_create("reader-errors", MFD_CLOEXEC);
  AChild.Pid = platform::SpawnArgv(OCRReaderArgv(reader, AJob.Language, AJob.Kind, source.absoluteFilePath(), output),
                                   source.absolutePath(), AChild.ErrorFd);
  if (AChild.Pid >= 0) AChild.Fd = platform::OpenProcessFd(AChild.Pid);
  if (AChild.Pid < 0 && AChild.ErrorFd >= 0) {
    ::close(AChild.ErrorFd);
    AChild.ErrorFd = -1;
  }
  return r;
}

// Reaps the child (killing it first when it ran out of time) and judges the output.
TOCRReaderResult Finish(TOCRReaderResult r, TReaderChild& AChild, bool ATimedOut) {
  if (ATimedOut) ::kill(AChild.Pid, SIGKILL);
  const platform::ChildExit e = platform::ReapChild(AChild.Pid);
  if (AChild.Fd >= 0) ::close(AChild.Fd);
  QByteArray errors;
  if (AChild.ErrorFd >= 0) {
    errors = ReadErrors(AChild.ErrorFd);
    ::close(AChild.ErrorFd);
  }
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
    switch (r.ExitCode) {
      case kExitNothingRead: r.Status = TOCRReaderStatus::NothingRead; break;
      case kExitNoLanguage: r.Status = TOCRReaderStatus::NoLanguage; break;
      case kExitBadPage: r.Status = TOCRReaderStatus::BadPage; break;
      default: r.Status = TOCRReaderStatus::NoOutput; break;
    }
    r.Subject = FailureSubject(errors);
  }
  // What the reader said stays in the log.
  if (!r.Ok() && !errors.isEmpty()) qWarning("%s", errors.trimmed().constData());  // the reader names itself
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
