#pragma once
// Runs the outside OCR reader (Reader.exe in the engine folder) for every
// caller: the live view, the board and the book window. The reader gets an
// argument vector, starts in the source's folder (this process's current
// folder is never touched) and inherits no descriptors; a reader that hangs
// past the time limit is killed. A result counts only when this run wrote a
// non-empty output file: a stale one is removed before the reader starts.
#include "common/unitDefine.h"

#include <QString>
#include <QStringList>

enum class TOCRReaderStatus {
  NoReader,     // no Reader.exe in the engine folder: nothing was started
  StartFailed,  // the reader could not be started, or a stale output could not be removed
  TimedOut,     // killed after the time limit (or as the application quit while waiting)
  Crashed,      // ended by a signal
  NoOutput,     // ended by itself without writing a non-empty output
  NothingRead,  // the pages held no text (text and RTF results only)
  NoLanguage,   // a requested language's engine data is missing; Subject: its engine code ("kor")
  BadPage,      // a page could not be decoded; Subject: its path
  Ok,           // the output file holds this run's result
};

struct TOCRReaderResult {
  TOCRReaderStatus Status = TOCRReaderStatus::NoReader;
  QString OutputPath;  // the output file asked for; only meaningful when Ok()
  int ExitCode = -1;   // the reader's exit status when it ended by itself
  QString Subject;     // what a failure is about, as the reader named it
  bool Ok() const { return Status == TOCRReaderStatus::Ok; }
};

// Time limits: one picture, and a book of ACount pages.
constexpr int kOCRReaderTimeoutMs = 120000;
int OCRReaderTimeoutForPages(int ACount);

struct TOCRReaderJob {
  QString Source;  // a picture file, or a folder + "/*.jpg" for every JPEG in it
  QString Output;  // the result file; replaced
  TOCRType Kind = ocrText;
  TOCRLanguage Language = ocrKorean;
  int TimeoutMs = kOCRReaderTimeoutMs;
};

// "<Program Files>/Quorin/OCR" without a trailing "/" (the lookup of
// WorkTool.GetProgramFiles); empty when there is no Program Files folder.
QString OCRReaderFolder();
// The engine folder + "/Reader.exe"; empty when there is no engine folder.
QString OCRReaderPath();
// True when Reader.exe exists in the engine folder.
bool OCRReaderExists();

// ASource with its extension replaced by OCRFileExt[AKind]: "a/b.jpg" -> "a/b.txt".
QString OCRResultName(const QString& ASource, TOCRType AKind);
// The reader's command line as a list: reader, language code (48/0), kind (0/1/2), source, output.
QStringList OCRReaderArgv(const QString& AReader, TOCRLanguage ALanguage, TOCRType AKind,
                          const QString& ASource, const QString& AOutput);

// Why a run failed, in the words a user reads; empty for a run that worked.
QString OCRReaderFailureText(const TOCRReaderResult& AResult);

// Shown by the live view and the board instead of an empty "Saved As" when the OCR gives no result.
QString OCRFailedText();

// Runs the reader and blocks the calling thread until it ends or is killed.
TOCRReaderResult RunOCRReader(const TOCRReaderJob& AJob);
// The same, waiting in a local event loop, so windows keep painting and
// timers keep running while the reader works (the book window's conversion
// runs for minutes). The caller disables whatever must not be used meanwhile.
// When the application quits meanwhile, the reader is killed (TimedOut).
// Without a QCoreApplication it blocks like RunOCRReader.
TOCRReaderResult RunOCRReaderInLoop(const TOCRReaderJob& AJob);
