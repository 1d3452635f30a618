// The real Reader.exe of the build tree. Each engine run costs a good part
// of a second, so the cases are few and share their pages.
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"
#include "tools/unitOCRReader.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {

const QString kEnglish = "The quick brown fox jumps over the lazy dog";
const QString kKorean = "대한민국 서울특별시 종로구";

// A white page at 300 dots per inch with one text line per entry, spaced as
// in print: the engine's layout step may drop a lone line far from the rest.
QImage Page(const QStringList& ALines, QSize ASize = QSize(2480, 900)) {
  QImage page(ASize, QImage::Format_RGB32);
  page.fill(Qt::white);
  page.setDotsPerMeterX(11811);
  page.setDotsPerMeterY(11811);
  QPainter p(&page);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font("NanumGothic");
  font.setPixelSize(50);
  p.setFont(font);
  p.setPen(Qt::black);
  for (int i = 0; i < ALines.size(); ++i) p.drawText(150, 250 + i * 90, ALines[i]);
  return page;
}

// Text without any white space, so the engine's spacing between syllables does not matter.
QString Squeezed(const QString& AText) { return QString(AText).remove(QRegularExpression("\\s")); }

QString Tool(const QString& AProgram, const QStringList& AArgs) {
  QProcess p;
  p.start(AProgram, AArgs);
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of an RTF document: control words dropped, \uN? escapes decoded.
QString RtfText(const QByteArray& ARtf) {
  QString out;
  const QString s = QString::fromLatin1(ARtf);
  static const QRegularExpression token(R"(\\u(-?\d+)\??|\\par\b|\\[a-z]+-?\d* ?|[{}]|\\([\\{}])|[^\\{}]+)");
  auto it = token.globalMatch(s);
  int depth = 0;
  while (it.hasNext()) {
    const auto m = it.next();
    const QString t = m.captured(0);
    if (!m.captured(1).isEmpty()) out += QChar(static_cast<char16_t>(m.captured(1).toInt()));
    else if (t.startsWith("\\par")) out += '\n';
    else if (!m.captured(2).isEmpty()) out += m.captured(2);
    else if (t == "{") ++depth;
    else if (t == "}") --depth;
    else if (!t.startsWith('\\') && depth == 1) out += t;
  }
  return out;
}

}  // namespace

class ReaderRun : public ::testing::Test {
protected:
  TempDir FDir;
  EnvGuard FPf{"LUMIDESK_PROGRAM_FILES", PROGRAM_FILES_DIR};
  TOCRReaderResult Read(const QString& ASource, TOCRType AKind, TOCRLanguage ALanguage = ocrKorean) {
    TOCRReaderJob job;
    job.Source = ASource;
    job.Output = OCRResultName(ASource, AKind);
    job.Kind = AKind;
    job.Language = ALanguage;
    return RunOCRReader(job);
  }
};

TEST_F(ReaderRun, TextAndRtfHoldTheEnglishAndTheKoreanLine) {
  ASSERT_TRUE(OCRReaderExists());
  const QString page = FDir.File("page.jpg");
  ASSERT_TRUE(Page({kEnglish, kKorean}).save(page, "JPG", 90));

  const TOCRReaderResult text = Read(page, ocrText);
  ASSERT_TRUE(text.Ok()) << int(text.Status);
  const QString plain = QString::fromUtf8(FDir.Read("page.txt"));
  EXPECT_TRUE(plain.contains(kEnglish)) << plain.toStdString();
  EXPECT_TRUE(Squeezed(plain).contains(Squeezed(kKorean))) << plain.toStdString();

  const TOCRReaderResult rtf = Read(page, ocrWord);
  ASSERT_TRUE(rtf.Ok());
  const QByteArray doc = FDir.Read("page.rtf");
  EXPECT_TRUE(doc.startsWith("{\\rtf1"));
  for (char c : doc) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "RTF is plain ASCII";
  const QString words = RtfText(doc);
  EXPECT_TRUE(words.contains(kEnglish)) << words.toStdString();
  EXPECT_TRUE(Squeezed(words).contains(Squeezed(kKorean))) << words.toStdString();
}

TEST_F(ReaderRun, PdfLaysTheTextOverTheUnchangedPicture) {
  const QString page = FDir.File("page.jpg");
  ASSERT_TRUE(Page({kEnglish, kKorean}).save(page, "JPG", 90));
  const TOCRReaderResult pdf = Read(page, ocrPDF);
  ASSERT_TRUE(pdf.Ok());
  const QString text = Tool("pdftotext", {pdf.OutputPath, "-"});
  EXPECT_TRUE(Squeezed(text).contains(Squeezed(kEnglish))) << text.toStdString();
  EXPECT_TRUE(Squeezed(text).contains(Squeezed(kKorean))) << text.toStdString();
  // The page's JPEG is embedded as it is, not encoded again.
  ASSERT_TRUE(QDir().mkpath(FDir.File("images")));
  Tool("pdfimages", {"-all", pdf.OutputPath, FDir.File("images/img")});
  EXPECT_EQ(FDir.Read("images/img-000.jpg"), FDir.Read("page.jpg"));
}

TEST_F(ReaderRun, FolderPatternMakesOnePdfPagePerJpegInNameOrder) {
  ASSERT_TRUE(QDir().mkpath(FDir.File("book")));
  const QStringList words = {"ALPHA", "BRAVO", "CHARLIE"};
  // Written last to first, so neither creation order nor luck gives name order.
  for (int i = 2; i >= 0; --i)
    ASSERT_TRUE(Page({words[i]}, QSize(1240, 500)).save(FDir.File(QString("book/Book_%1.jpg").arg(i, 5, 10, QChar('0'))), "JPG"));
  FDir.Write("book/notes.txt", "not a page");
  TOCRReaderJob job;
  job.Source = FDir.File("book") + "/*.jpg";
  job.Output = FDir.File("book.pdf");
  job.Kind = ocrPDF;
  job.Language = ocrEnglish;
  const TOCRReaderResult r = RunOCRReader(job);
  ASSERT_TRUE(r.Ok()) << int(r.Status);
  EXPECT_TRUE(Tool("pdfinfo", {r.OutputPath}).contains(QRegularExpression("Pages:\\s+3\\b")));
  for (int i = 0; i < 3; ++i) {
    const QString n = QString::number(i + 1);
    EXPECT_TRUE(Tool("pdftotext", {"-f", n, "-l", n, r.OutputPath, "-"}).contains(words[i])) << i;
  }
}

TEST_F(ReaderRun, AnyFailureExitsNonZeroWithoutOutput) {
  const QString reader = OCRReaderPath();
  ASSERT_TRUE(QDir().mkpath(FDir.File("no pages")));
  FDir.Write("garbage.jpg", "not a picture");
  QImage small(200, 100, QImage::Format_RGB32);
  small.fill(Qt::white);
  ASSERT_TRUE(small.save(FDir.File("ok.jpg"), "JPG"));
  struct Case { const char* what; QStringList args; };
  const QString out = FDir.File("out.txt");
  const Case cases[] = {
      {"missing source", {"48", "2", FDir.File("missing.jpg"), out}},
      {"no JPEG in the folder", {"48", "1", FDir.File("no pages") + "/*.jpg", out}},
      {"unreadable picture", {"0", "2", FDir.File("garbage.jpg"), out}},
      {"unknown language", {"7", "2", FDir.File("ok.jpg"), out}},
      {"unknown kind", {"0", "3", FDir.File("ok.jpg"), out}},
      {"output over the source", {"0", "2", FDir.File("ok.jpg"), FDir.File("ok.jpg")}},
      {"missing argument", {"0", "2", FDir.File("ok.jpg")}},
  };
  for (const Case& c : cases) {
    QProcess p;
    p.start(reader, c.args);
    ASSERT_TRUE(p.waitForFinished(60000)) << c.what;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.what;
    EXPECT_NE(p.exitCode(), 0) << c.what;
    EXPECT_FALSE(QFile::exists(out)) << c.what;
  }
  // Nothing half written is left in the folder either.
  EXPECT_EQ(QDir(FDir.Path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"garbage.jpg", "ok.jpg"}));
}
