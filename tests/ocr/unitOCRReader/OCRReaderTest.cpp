/*
 * Checks the Reader.exe wrapper. First come the pure helpers that name the result file and build
 * the argument list. Then come real runs of a fake reader installed as Reader.exe in the engine
 * folder under LUMIDESK_PROGRAM_FILES. The fake writes its arguments, working folder and count of
 * inherited descriptors to FAKE_READER_LOG and behaves as FAKE_READER_MODE selects, so each test
 * sets a mode and reads the log through Log. Runs are checked for status, output file handling,
 * working folder, killing at the time limit in both the blocking and event-loop variants, and how
 * the limit grows with pages.
 */
#include "ocr/unitOCRReader.h"

#include "platform/process/Process.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

TEST(OCRReaderNames, ResultNameAndArgv) {
  struct Case { QString source; TOCRType kind; QString result; };
  // The extension after the last dot of the file name is replaced by the kind's own: .rtf for
  // ocrWord, .pdf for ocrPDF, .txt for ocrText. A dot in a folder name does not count, and a name
  // that only starts with a dot, like .hidden, gets the extension appended.
  const Case cases[] = {
      {"/save/2026-12-12 10.00.00.jpg", ocrWord, "/save/2026-12-12 10.00.00.rtf"},
      {"/save/a.b/page.png", ocrPDF, "/save/a.b/page.pdf"},
      {"/save/a.b/noext", ocrText, "/save/a.b/noext.txt"},
      {"rel/.hidden", ocrText, "rel/.hidden.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(OCRResultName(c.source, c.kind), c.result) << c.source.toStdString();

  // Arguments are reader, language code, kind code, source and output. Per these cases ocrKorean
  // is 48 and ocrEnglish is 0, while ocrPDF is 1, ocrWord 0 and ocrText 2.
  EXPECT_EQ(OCRReaderArgv("/pf/Reader.exe", ocrKorean, ocrPDF, "/w/*.jpg", "/o/b.pdf"),
            (QStringList{"/pf/Reader.exe", "48", "1", "/w/*.jpg", "/o/b.pdf"}));
  EXPECT_EQ(OCRReaderArgv("r", ocrEnglish, ocrWord, "s", "o"), (QStringList{"r", "0", "0", "s", "o"}));
  EXPECT_EQ(OCRReaderArgv("r", ocrKorean, ocrText, "s", "o")[2], "2");
}

class OCRReaderRun : public ::testing::Test {
protected:
  TempDir FProgramFiles, FWork;
  // Each guard sets one variable for the fixture's lifetime. FMode resets the mode, so each test
  // chooses its own with a local guard.
  EnvGuard FPf{"LUMIDESK_PROGRAM_FILES", FProgramFiles.Path().toUtf8()};
  EnvGuard FLog{"FAKE_READER_LOG", FWork.File("reader.log").toUtf8()};
  EnvGuard FMode{"FAKE_READER_MODE", QByteArray()};
  QString FReader;
  QString FSource;

  // The reader is a copy of FAKE_READER at the engine path. The source sits in a folder and file
  // whose names contain spaces, so such names go through every run.
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(FProgramFiles.File("Quorin/OCR")));
    FReader = FProgramFiles.File("Quorin/OCR/Reader.exe");
    ASSERT_TRUE(QFile::copy(FAKE_READER, FReader));
    ASSERT_TRUE(QDir().mkpath(FWork.File("pages dir")));
    FSource = FWork.File("pages dir/shot 1.jpg");
    FWork.Write("pages dir/shot 1.jpg", "jpeg");
  }
  // Output comes from OCRResultName, so the default text job writes shot 1.txt next to the source.
  TOCRReaderJob Job(TOCRType AKind = ocrText) const {
    TOCRReaderJob job;
    job.Source = FSource;
    job.Output = OCRResultName(FSource, AKind);
    job.Kind = AKind;
    return job;
  }
  // The fake's log holds five arg= lines, then cwd= and fds=, seven lines in all when it runs.
  QStringList Log() const { return QString::fromUtf8(FWork.Read("reader.log")).split('\n', Qt::SkipEmptyParts); }
};

TEST_F(OCRReaderRun, FindsTheReaderInTheEngineFolder) {
  EXPECT_EQ(OCRReaderFolder(), FProgramFiles.Path() + "/Quorin/OCR");
  EXPECT_EQ(OCRReaderPath(), FReader);
  EXPECT_TRUE(OCRReaderExists());
  // With Reader.exe removed, the run reports NoReader and nothing is started, so no log appears.
  QFile::remove(FReader);
  EXPECT_FALSE(OCRReaderExists());
  const TOCRReaderResult r = RunOCRReader(Job());
  EXPECT_EQ(r.Status, TOCRReaderStatus::NoReader);
  EXPECT_FALSE(QFileInfo::exists(FWork.File("reader.log")));
}

TEST_F(OCRReaderRun, ArgumentsWorkingFolderAndNoInheritedDescriptors) {
  // A descriptor opened without O_CLOEXEC must still not reach the reader.
  const int leaky = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaky, 0);
  const QString before = QDir::currentPath();
  const TOCRReaderResult r = RunOCRReader(Job(ocrPDF));
  ::close(leaky);
  EXPECT_EQ(QDir::currentPath(), before);
  ASSERT_EQ(r.Status, TOCRReaderStatus::Ok);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.OutputPath, FWork.File("pages dir/shot 1.pdf"));
  EXPECT_EQ(FWork.Read("pages dir/shot 1.pdf"), "recognised text\n");
  // The reader runs in the source's folder, compared by canonical path as getcwd reports it. The
  // test's own current folder stays as it was.
  const QString cwd = QFileInfo(FWork.File("pages dir")).canonicalFilePath();
  EXPECT_EQ(Log(), (QStringList{"arg=" + FReader, "arg=48", "arg=1", "arg=" + FSource, "arg=" + r.OutputPath,
                                "cwd=" + cwd, "fds=0"}));
}

TEST_F(OCRReaderRun, FolderPatternRunsInThatFolder) {
  TOCRReaderJob job = Job(ocrPDF);
  // A wildcard source is passed through as written and runs the reader in the wildcard's folder.
  // English puts 0 in the language slot.
  job.Source = FWork.File("pages dir") + "/*.jpg";
  job.Output = FWork.File("book.pdf");
  job.Language = ocrEnglish;
  EXPECT_TRUE(RunOCRReader(job).Ok());
  const QStringList log = Log();
  ASSERT_EQ(log.size(), 7);
  EXPECT_EQ(log[1], "arg=0");
  EXPECT_EQ(log[3], "arg=" + job.Source);
  EXPECT_EQ(log[5], "cwd=" + QFileInfo(FWork.File("pages dir")).canonicalFilePath());
}

TEST_F(OCRReaderRun, RelativeNamesReachTheReaderAsFullPaths) {
  const QString before = QDir::currentPath();
  // Relative names are resolved against the current folder and reach the reader as full paths
  // under the canonical root.
  ASSERT_TRUE(QDir::setCurrent(FWork.Path()));
  TOCRReaderJob job = Job();
  job.Source = "pages dir/shot 1.jpg";
  job.Output = "out.txt";
  const TOCRReaderResult r = RunOCRReader(job);
  QDir::setCurrent(before);
  EXPECT_TRUE(r.Ok());
  const QString root = QFileInfo(FWork.Path()).canonicalFilePath();
  const QStringList log = Log();
  ASSERT_EQ(log.size(), 7);
  EXPECT_EQ(log[3], "arg=" + root + "/pages dir/shot 1.jpg");
  EXPECT_EQ(log[4], "arg=" + root + "/out.txt");
  EXPECT_EQ(FWork.Read("out.txt"), "recognised text\n");
}

TEST_F(OCRReaderRun, FailuresNeverPassForAResult) {
  struct Case { const char* mode; bool stale; TOCRReaderStatus status; };
  // Each case reuses the same source. none and empty leave no usable output, crash aborts after
  // writing half a file, and write succeeds over a stale result. Any non-Ok status must leave no
  // file at the output path.
  const Case cases[] = {
      {"none", false, TOCRReaderStatus::NoOutput},
      {"none", true, TOCRReaderStatus::NoOutput},   // a stale result is removed before the run
      {"empty", false, TOCRReaderStatus::NoOutput},
      {"crash", false, TOCRReaderStatus::Crashed},  // its half-written file is removed
      {"write", true, TOCRReaderStatus::Ok},
  };
  for (const Case& c : cases) {
    // The guard lives for one iteration, so each case runs in its own mode.
    EnvGuard mode("FAKE_READER_MODE", c.mode);
    const TOCRReaderJob job = Job();
    if (c.stale) FWork.Write("pages dir/shot 1.txt", "old result");
    const TOCRReaderResult r = RunOCRReader(job);
    EXPECT_EQ(r.Status, c.status) << c.mode;
    if (c.status == TOCRReaderStatus::Ok)
      EXPECT_EQ(FWork.Read("pages dir/shot 1.txt"), "recognised text\n");
    else
      EXPECT_FALSE(QFileInfo::exists(job.Output)) << c.mode;
  }
}

TEST_F(OCRReaderRun, HungReaderIsKilledAtTheTimeLimit) {
  EnvGuard mode("FAKE_READER_MODE", "hang");
  TOCRReaderJob job = Job();
  job.TimeoutMs = 300;
  // The fake reader would sleep for 60 seconds. Both the blocking run and the event-loop run must
  // kill it soon after the 300 ms limit, with 250 ms allowing for timer slack. No process with the
  // reader's path may survive.
  for (auto run : {&RunOCRReader, &RunOCRReaderInLoop}) {
    QElapsedTimer t;
    t.start();
    const TOCRReaderResult r = run(job);
    EXPECT_EQ(r.Status, TOCRReaderStatus::TimedOut);
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(platform::FindProcessesByExePath(FReader).isEmpty());
  }
}

TEST_F(OCRReaderRun, LoopWaitKeepsTimersRunning) {
  EnvGuard mode("FAKE_READER_MODE", "hang");
  TOCRReaderJob job = Job();
  job.TimeoutMs = 600;
  int ticks = 0;
  QTimer timer;
  // A 50 ms timer must keep firing during the 600 ms loop wait, at least three times. Afterwards a
  // normal run in the loop must still succeed and write the .rtf result.
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(50);
  EXPECT_EQ(RunOCRReaderInLoop(job).Status, TOCRReaderStatus::TimedOut);
  EXPECT_GE(ticks, 3);

  EnvGuard write("FAKE_READER_MODE", "write");
  const TOCRReaderResult r = RunOCRReaderInLoop(Job(ocrWord));
  EXPECT_EQ(r.Status, TOCRReaderStatus::Ok);
  EXPECT_EQ(FWork.Read("pages dir/shot 1.rtf"), "recognised text\n");
}

TEST_F(OCRReaderRun, QuittingTheApplicationEndsALoopWait) {
  EnvGuard mode("FAKE_READER_MODE", "hang");
  TOCRReaderJob job = Job();
  job.TimeoutMs = 60000;
  // Exiting the application after 200 ms ends the wait long before its 60 s limit. The status is
  // TimedOut and the reader is gone.
  QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(RunOCRReaderInLoop(job).Status, TOCRReaderStatus::TimedOut);
  EXPECT_LT(t.elapsed(), 5000);
  EXPECT_TRUE(platform::FindProcessesByExePath(FReader).isEmpty());
}

TEST(OCRReaderTimeout, GrowsWithThePages) {
  // The limit grows with page count and gives at least half of kOCRReaderTimeoutMs for one page.
  // For 100000000 pages it stops at 0x7FFFFFFF, the largest 32-bit int.
  EXPECT_GT(OCRReaderTimeoutForPages(10), OCRReaderTimeoutForPages(1));
  EXPECT_GE(OCRReaderTimeoutForPages(1), kOCRReaderTimeoutMs / 2);
  EXPECT_EQ(OCRReaderTimeoutForPages(100000000), 0x7FFFFFFF);
}
