// The real Reader.exe of the build tree. Each engine run costs a good part
// of a second, so the cases are few and share their pages.
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"
#include "ocr/unitOCRReader.h"
#include "outside/ocr-reader/RtfText.h"
#include "outside/ocr-reader/TextPdf.h"

#include <leptonica/allheaders.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QTransform>
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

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

// Ordinary Korean body text, one sentence a line: the first twenty of the
// camera frames' sentences.
const QStringList kKoreanBody = [] {
  QFile f(QStringLiteral(KOREAN_SENTENCES));
  if (!f.open(QIODevice::ReadOnly)) return QStringList();
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(0, 20);
}();

// A4 at 300 dots per inch, 12 pt body text in a printed book's spacing.
QImage BodyPage(const QStringList& ALines, const QString& AFamily) {
  QImage page(2480, 3508, QImage::Format_RGB32);
  page.fill(Qt::white);
  page.setDotsPerMeterX(11811);
  page.setDotsPerMeterY(11811);
  QPainter p(&page);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font(AFamily);
  font.setPixelSize(50);  // 12 pt
  p.setFont(font);
  p.setPen(Qt::black);
  for (int i = 0; i < ALines.size(); ++i) p.drawText(220, 300 + i * 80, ALines[i]);
  return page;
}

// The share of characters two texts have in common, in order (2 * LCS / total).
double Match(const QString& ATruth, const QString& AGot) {
  const QString a = ATruth.normalized(QString::NormalizationForm_KC), b = AGot.normalized(QString::NormalizationForm_KC);
  if (a.isEmpty() && b.isEmpty()) return 1;
  std::vector<int> row(b.size() + 1, 0);
  for (qsizetype i = 1; i <= a.size(); ++i) {
    int diag = 0;
    for (qsizetype j = 1; j <= b.size(); ++j) {
      const int up = row[j];
      row[j] = a[i - 1] == b[j - 1] ? diag + 1 : std::max(row[j], row[j - 1]);
      diag = up;
    }
  }
  return 2.0 * row[b.size()] / double(a.size() + b.size());
}

int DifferingPixels(const QImage& A, const QImage& B) {
  const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
  if (a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
  return n;
}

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

// Pages as a document camera sees them (turned, skewed, unevenly lit, on a
// dark desk), made by the frame generator under the given names in ADir;
// the truth of each is NAME.truth beside NAME.jpg.
bool MakeCameraFrames(const QString& ADir, const QStringList& ANames) {
  QProcess p;
  p.start("/usr/bin/python3", QStringList{CAMERA_FRAMES, ADir} + ANames);
  return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Page size in points from pdfinfo ("Page size: 595 x 842 pts").
QSizeF PdfPageSize(const QString& APdf) {
  const QString info = Tool("pdfinfo", {APdf});
  const auto m = QRegularExpression(R"(Page size:\s+([\d.]+) x ([\d.]+) pts)").match(info);
  return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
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
  // The reader's text and PDF text layer of a camera frame, scored against its truth.
  // Readings: how many times the engine read the frame for its text.
  struct TScores {
    double Text = -1, Pdf = -1;
    int Readings = -1;
  };
  TScores ReadFrame(const QString& AName, bool APdf = true) {
    TScores out;
    const QString frame = FDir.File(AName + ".jpg");
    const QString truth = Squeezed(QString::fromUtf8(FDir.Read(AName + ".truth")));
    const QString counts = FDir.File(AName + ".readings");
    QFile::remove(counts);
    TOCRReaderResult text;
    {
      EnvGuard readings("LUMIDESK_READER_READINGS", counts.toUtf8());
      text = Read(frame, ocrText);
    }
    out.Readings = QString::fromUtf8(FDir.Read(AName + ".readings")).trimmed().toInt();
    EXPECT_TRUE(text.Ok()) << AName.toStdString() << ": status " << int(text.Status);
    out.Text = Match(truth, Squeezed(QString::fromUtf8(FDir.Read(AName + ".txt"))));
    if (APdf) {
      const TOCRReaderResult pdf = Read(frame, ocrPDF);
      EXPECT_TRUE(pdf.Ok()) << AName.toStdString() << ": status " << int(pdf.Status);
      out.Pdf = Match(truth, Squeezed(Tool("pdftotext", {"-raw", pdf.OutputPath, "-"})));
    }
    return out;
  }
  // A frame and the least its text must score.
  struct TFloor {
    const char* name;
    double least;
  };
  // Makes the frames and reads each as text and PDF: its text at least its
  // floor, its PDF's text layer at most APdfSlack below its text. The scores, in order.
  std::vector<TScores> ReadAboveFloors(const std::vector<TFloor>& AFloors, double APdfSlack) {
    QStringList names;
    for (const TFloor& f : AFloors) names << f.name;
    std::vector<TScores> out;
    if (!MakeCameraFrames(FDir.Path(), names)) {
      ADD_FAILURE() << "the frames were not made";
      return out;
    }
    for (const TFloor& f : AFloors) {
      out.push_back(ReadFrame(f.name));
      EXPECT_GE(out.back().Text, f.least) << f.name;
      EXPECT_GE(out.back().Pdf, out.back().Text - APdfSlack) << f.name;
    }
    return out;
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

// The engine's automatic layout dropped most lines of such a page.
TEST_F(ReaderRun, AKoreanBodyTextPageIsReadWhole) {
  ASSERT_EQ(kKoreanBody.size(), 20) << KOREAN_SENTENCES;
  const QString truth = Squeezed(kKoreanBody.join(QString()));
  for (const QString family : {"NanumMyeongjo", "NanumGothic"}) {
    const QString page = FDir.File("body.jpg");
    ASSERT_TRUE(BodyPage(kKoreanBody, family).save(page, "JPG", 90));
    const TOCRReaderResult r = Read(page, ocrText);
    ASSERT_TRUE(r.Ok()) << int(r.Status);
    const QString text = QString::fromUtf8(FDir.Read("body.txt"));
    EXPECT_GE(Match(truth, Squeezed(text)), 0.93) << family.toStdString() << "\n" << text.toStdString();
  }
}

// A camera turned a quarter gives pages on their side.
TEST_F(ReaderRun, APageOnItsSideIsReadInTextAndPdf) {
  const QString page = FDir.File("side.jpg");
  const QImage upright = Page({kEnglish, "Pack my box with five dozen liquor jugs"});
  ASSERT_TRUE(upright.transformed(QTransform().rotate(90)).save(page, "JPG", 90));
  ASSERT_TRUE(Read(page, ocrText).Ok());
  const QString text = QString::fromUtf8(FDir.Read("side.txt"));
  EXPECT_TRUE(text.contains(kEnglish)) << text.toStdString();
  const TOCRReaderResult pdf = Read(page, ocrPDF);
  ASSERT_TRUE(pdf.Ok());
  const QString layer = Tool("pdftotext", {"-raw", pdf.OutputPath, "-"});
  EXPECT_TRUE(Squeezed(layer).contains(Squeezed(kEnglish))) << layer.toStdString();
}

TEST_F(ReaderRun, ABlankPageIsNoTextButStillAPdfPage) {
  const QString page = FDir.File("blank.jpg");
  ASSERT_TRUE(Page({}).save(page, "JPG", 90));
  for (const TOCRType kind : {ocrText, ocrWord}) {
    const TOCRReaderResult r = Read(page, kind);
    EXPECT_EQ(r.Status, TOCRReaderStatus::NothingRead) << int(kind);
    EXPECT_FALSE(QFileInfo::exists(OCRResultName(page, kind))) << int(kind);
  }
  EXPECT_TRUE(Read(page, ocrPDF).Ok());
}

TEST_F(ReaderRun, AMissingLanguageIsNamedNotReadAsAnother) {
  ASSERT_TRUE(QDir().mkpath(FDir.File("tessdata")));
  const QString eng = Tool("sh", {"-c", "ls /usr/share/tesseract-ocr/*/tessdata/eng.traineddata"}).trimmed();
  ASSERT_TRUE(QFile::link(eng, FDir.File("tessdata/eng.traineddata"))) << eng.toStdString();
  EnvGuard data("TESSDATA_PREFIX", FDir.File("tessdata").toUtf8());
  const QString page = FDir.File("page.jpg");
  ASSERT_TRUE(Page({kEnglish, kKorean}).save(page, "JPG", 90));
  for (const TOCRType kind : {ocrText, ocrPDF}) {
    const TOCRReaderResult r = Read(page, kind, ocrKorean);
    EXPECT_EQ(r.Status, TOCRReaderStatus::NoLanguage) << int(kind);
    EXPECT_EQ(r.Subject.toStdString(), "kor");
    EXPECT_TRUE(OCRReaderFailureText(r).contains("한국어")) << OCRReaderFailureText(r).toStdString();
    EXPECT_FALSE(QFileInfo::exists(OCRResultName(page, kind)));
  }
  EXPECT_TRUE(Read(page, ocrText, ocrEnglish).Ok());
}

// The page is named whole, whatever its path holds (before: a folder name
// holding a line break was cut there).
TEST_F(ReaderRun, AnUnreadablePageIsNamed) {
  for (const QString folder : {"book", "two\nlines \\n"}) {
    ASSERT_TRUE(QDir().mkpath(FDir.File(folder)));
    ASSERT_TRUE(Page({"ALPHA"}, QSize(1240, 500)).save(FDir.File(folder + "/Book_00000.jpg"), "JPG"));
    FDir.Write(folder + "/Book_00001.jpg", "not a picture");
    for (const TOCRType kind : {ocrPDF, ocrText}) {
      TOCRReaderJob job;
      job.Source = FDir.File(folder) + "/*.jpg";
      job.Output = FDir.File(QString("book.%1").arg(int(kind)));
      job.Kind = kind;
      job.Language = ocrEnglish;
      const TOCRReaderResult r = RunOCRReader(job);
      EXPECT_EQ(r.Status, TOCRReaderStatus::BadPage) << int(kind);
      EXPECT_EQ(r.Subject.toStdString(), FDir.File(folder + "/Book_00001.jpg").toStdString());
      EXPECT_TRUE(OCRReaderFailureText(r).contains("Book_00001.jpg"));
      EXPECT_FALSE(QFileInfo::exists(job.Output));
    }
  }
}

// A picture's header is believed only within the program's pixel budget:
// one declaring more is refused before it is decoded, named as a page that
// cannot be read. Before: a JPEG of 16 kB declaring 40000 x 40000 took
// 1.6 GB and ended "nothing read"; a PNG of 20000 x 20000 took 2.9 GB.
TEST_F(ReaderRun, APictureTooLargeIsRefusedFromItsHeader) {
  QImage small(64, 32, QImage::Format_RGB32);
  small.fill(Qt::white);
  QByteArray jpeg, png;
  {
    QBuffer b(&jpeg);
    ASSERT_TRUE(small.save(&b, "JPG"));
    QBuffer c(&png);
    ASSERT_TRUE(small.save(&c, "PNG"));
  }
  // The frame's height and width (big-endian) follow the SOF0 marker's length and precision.
  const qsizetype sof = jpeg.indexOf("\xFF\xC0");
  ASSERT_GT(sof, 0);
  for (const int at : {5, 7}) jpeg[sof + at] = char(40000 >> 8), jpeg[sof + at + 1] = char(40000 & 0xFF);
  // IHDR's width and height at bytes 16 and 20, its checksum over type and data after them.
  for (const int at : {16, 20})
    for (int i = 0; i < 4; ++i) png[at + i] = char((20000u >> (24 - 8 * i)) & 0xFF);
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.constData() + 12), 17);
  for (int i = 0; i < 4; ++i) png[29 + i] = char((crc >> (24 - 8 * i)) & 0xFF);
  const struct {
    const char* name;
    QByteArray bytes;
    const char* size;
  } cases[] = {{"huge.jpg", jpeg, "40000 x 40000"}, {"huge.png", png, "20000 x 20000"}};
  for (const auto& c : cases) {
    FDir.Write(c.name, c.bytes);
    for (const TOCRType kind : {ocrText, ocrPDF}) {
      QProcess p;
      const QString out = OCRResultName(FDir.File(c.name), kind);
      p.start(OCRReaderPath(), {"0", kind == ocrPDF ? "1" : "2", FDir.File(c.name), out});
      ASSERT_TRUE(p.waitForFinished(60000)) << c.name;
      EXPECT_EQ(p.exitCode(), 9) << c.name << " " << int(kind);
      const QString said = QString::fromUtf8(p.readAllStandardError());
      EXPECT_TRUE(said.contains(c.size)) << c.name << ": " << said.toStdString();
      EXPECT_FALSE(QFileInfo::exists(out)) << c.name;
      const TOCRReaderResult r = Read(FDir.File(c.name), kind, ocrEnglish);
      EXPECT_EQ(r.Status, TOCRReaderStatus::BadPage) << c.name;
      EXPECT_EQ(r.Subject, FDir.File(c.name)) << c.name;
    }
  }
}

TEST_F(ReaderRun, PdfLaysTheTextOverTheUnchangedPicture) {
  const QString page = FDir.File("page.jpg");
  ASSERT_TRUE(Page({kEnglish, kKorean}).save(page, "JPG", 90));
  const TOCRReaderResult pdf = Read(page, ocrPDF);
  ASSERT_TRUE(pdf.Ok());
  EXPECT_TRUE(Tool("pdfinfo", {pdf.OutputPath}).contains(QRegularExpression("Title:\\s+page\\n")));
  const QString text = Tool("pdftotext", {"-raw", pdf.OutputPath, "-"});
  EXPECT_TRUE(Squeezed(text).contains(Squeezed(kEnglish))) << text.toStdString();
  EXPECT_TRUE(Squeezed(text).contains(Squeezed(kKorean))) << text.toStdString();
  // The page's JPEG is embedded as it is, not encoded again.
  ASSERT_TRUE(QDir().mkpath(FDir.File("images")));
  Tool("pdfimages", {"-all", pdf.OutputPath, FDir.File("images/img")});
  EXPECT_EQ(FDir.Read("images/img-000.jpg"), FDir.Read("page.jpg"));
}

// A picture that is no JPEG keeps every pixel in the PDF, in colour, grey
// or black and white; the words are still found over it.
TEST_F(ReaderRun, PicturesOtherThanJpegAreEmbeddedWithoutLoss) {
  // Lines in two colours over a faint blue stripe.
  QImage colour = Page({kEnglish, kKorean}, QSize(1240, 500));
  {
    QPainter p(&colour);
    p.setCompositionMode(QPainter::CompositionMode_Lighten);
    p.fillRect(0, 290, 1240, 100, QColor(150, 40, 30));
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(0, 420, 1240, 60, QColor(235, 240, 255));
  }
  const struct {
    const char* name;
    QImage picture;
  } cases[] = {
      {"colour", colour},
      {"grey", colour.convertToFormat(QImage::Format_Grayscale8)},
      {"mono", colour.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)},
  };
  for (const auto& c : cases) {
    const QString source = FDir.File(QString(c.name) + ".png");
    ASSERT_TRUE(c.picture.save(source, "PNG")) << c.name;
    const TOCRReaderResult pdf = Read(source, ocrPDF, ocrEnglish);
    ASSERT_TRUE(pdf.Ok()) << c.name;
    EXPECT_TRUE(Squeezed(Tool("pdftotext", {"-raw", pdf.OutputPath, "-"})).contains(Squeezed(kEnglish))) << c.name;
    // The page is the picture at its own resolution, and holds it pixel for pixel.
    const QSizeF size = PdfPageSize(pdf.OutputPath);
    EXPECT_NEAR(size.width(), c.picture.width() * 72 / 300.0, 0.1) << c.name;
    EXPECT_NEAR(size.height(), c.picture.height() * 72 / 300.0, 0.1) << c.name;
    const QString images = FDir.File(QString(c.name) + "-img");
    Tool("pdfimages", {"-png", pdf.OutputPath, images});
    const QImage page(images + "-000.png");
    EXPECT_EQ(DifferingPixels(page, c.picture), 0) << c.name;
  }
}

// An area dragged over a page lying a little askew, with no desk in it, is
// straightened: the corners turned in are paper, white (they were black).
TEST_F(ReaderRun, AStraightenedAreaIsTurnedInWhite) {
  const QImage upright = Page({kEnglish, kKorean, kEnglish, kKorean}, QSize(1600, 700));
  QImage area(upright.size(), QImage::Format_RGB32);
  area.fill(Qt::white);
  area.setDotsPerMeterX(upright.dotsPerMeterX());
  area.setDotsPerMeterY(upright.dotsPerMeterY());
  {
    QPainter p(&area);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(800, 350);
    p.rotate(2);
    p.translate(-800, -350);
    p.drawImage(0, 0, upright);
  }
  const QString source = FDir.File("area.jpg");
  ASSERT_TRUE(area.save(source, "JPG", 95));
  const TOCRReaderResult pdf = Read(source, ocrPDF, ocrEnglish);
  ASSERT_TRUE(pdf.Ok());
  EXPECT_TRUE(Squeezed(Tool("pdftotext", {"-raw", pdf.OutputPath, "-"})).contains(Squeezed(kEnglish)));
  Tool("pdfimages", {"-png", pdf.OutputPath, FDir.File("shown")});
  const QImage shown(FDir.File("shown-000.png"));
  ASSERT_FALSE(shown.isNull());
  // Straightened, not the picture as it came.
  EXPECT_GT(DifferingPixels(shown, area), 0);
  for (const QPoint corner : {QPoint(0, 0), QPoint(shown.width() - 1, 0), QPoint(0, shown.height() - 1),
                              QPoint(shown.width() - 1, shown.height() - 1)})
    EXPECT_GT(qGray(shown.pixel(corner)), 200) << corner.x() << "," << corner.y();
}

TEST_F(ReaderRun, FolderPatternMakesOnePdfPagePerJpegInNameOrder) {
  ASSERT_TRUE(QDir().mkpath(FDir.File("book 책")));
  const QStringList words = {"ALPHA", "BRAVO", "CHARLIE"};
  // Written last to first, so neither creation order nor luck gives name order.
  for (int i = 2; i >= 0; --i)
    ASSERT_TRUE(Page({words[i]}, QSize(1240, 500)).save(FDir.File(QString("book 책/Book_%1.jpg").arg(i, 5, 10, QChar('0'))), "JPG"));
  FDir.Write("book 책/notes.txt", "not a page");
  TOCRReaderJob job;
  job.Source = FDir.File("book 책") + "/*.jpg";
  job.Output = FDir.File("book.pdf");
  job.Kind = ocrPDF;
  job.Language = ocrEnglish;
  const TOCRReaderResult r = RunOCRReader(job);
  ASSERT_TRUE(r.Ok()) << int(r.Status);
  const QString info = Tool("pdfinfo", {r.OutputPath});
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\b")));
  EXPECT_TRUE(info.contains(QRegularExpression("Title:\\s+book 책\\n"))) << info.toStdString();
  for (int i = 0; i < 3; ++i) {
    const QString n = QString::number(i + 1);
    EXPECT_TRUE(Tool("pdftotext", {"-raw", "-f", n, "-l", n, r.OutputPath, "-"}).contains(words[i])) << i;
  }
}

TEST_F(ReaderRun, AnyFailureExitsNonZeroWithoutOutput) {
  const QString reader = OCRReaderPath();
  ASSERT_TRUE(QDir().mkpath(FDir.File("no pages")));
  FDir.Write("garbage.jpg", "not a picture");
  QImage small(200, 100, QImage::Format_RGB32);
  small.fill(Qt::white);
  ASSERT_TRUE(small.save(FDir.File("ok.jpg"), "JPG"));
  // A page that holds text: a blank one ends "nothing read" before the guard matters.
  ASSERT_TRUE(Page({"ALPHA"}, QSize(1240, 500)).save(FDir.File("text.jpg"), "JPG"));
  const QByteArray text = FDir.Read("text.jpg");
  struct Case { const char* what; QStringList args; };
  const QString out = FDir.File("out.txt");
  const Case cases[] = {
      {"missing source", {"48", "2", FDir.File("missing.jpg"), out}},
      {"no JPEG in the folder", {"48", "1", FDir.File("no pages") + "/*.jpg", out}},
      {"unreadable picture", {"0", "2", FDir.File("garbage.jpg"), out}},
      {"unknown language", {"7", "2", FDir.File("ok.jpg"), out}},
      {"unknown kind", {"0", "3", FDir.File("ok.jpg"), out}},
      {"output over the source", {"0", "2", FDir.File("ok.jpg"), FDir.File("ok.jpg")}},
      {"output over a page of text", {"0", "2", FDir.File("text.jpg"), FDir.File("text.jpg")}},
      {"PDF over a page of text", {"0", "1", FDir.File("text.jpg"), FDir.File("text.jpg")}},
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
  EXPECT_EQ(FDir.Read("text.jpg"), text) << "the source was replaced";
  // Nothing half written is left in the folder either.
  EXPECT_EQ(QDir(FDir.Path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{"garbage.jpg", "ok.jpg", "text.jpg"}));
}

// Each frame is read at least as well as the engine's better mode (--psm 3
// or --psm 6) reads it, less 0.03; the figures are those modes' own on
// these frames. Before: English skewed 2.5 degrees 0.59, the Korean page
// 0.33, and the mixed page at 1920x1080 "nothing read" (exit 7).
// An upright page is read once: the page itself, read clear upright, tells
// which way up it lies (before: twice, a band of lines read first to tell
// it). Read on its side first, it would take more readings and twice the
// engine's time, which its text does not show. Small print reads below
// clear every way round, so its band is read each way still in doubt.
TEST_F(ReaderRun, CameraFramesAreReadAsWellAsTheEngineReadsThem) {
  struct Case {
    const char* name;
    double least;
    int readings;
  };
  const Case cases[] = {
      {"eng-a4-2048-skew2.5", 0.993 - 0.03, 1},
      {"kor-b5-2048-skew1", 0.974 - 0.03, 1},
      {"mixed-b5-1920-skew1.5", 0.931 - 0.03, 1},
      // Small print at 1280 x 720 neither mode reads (0.00 and 0.11): the
      // reader's own figures less 0.03. Straightened by its corners rather
      // than its lines, the English page lost a third of that (0.44).
      {"eng-a4-1280-skew-2", 0.654 - 0.03, 4},
      {"mixed-b5-1280-skew1", 0.671 - 0.03, 4},
  };
  QStringList names;
  for (const Case& c : cases) names << c.name;
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  for (const Case& c : cases) {
    const TScores s = ReadFrame(c.name);
    EXPECT_GE(s.Text, c.least) << c.name;
    EXPECT_EQ(s.Readings, c.readings) << c.name;
    // The PDF's text layer holds what the text holds.
    EXPECT_GE(s.Pdf, s.Text - 0.05) << c.name;
  }
}

// The columns are those of the page, not of the frame: the desk around a
// two-column page hid its gutter (before: exit 7 on the Korean page, 0.36
// on the English one, whose lines the engine reads across both columns).
// The PDF's text is the same reading, where it once read the page across
// both columns (Korean 0.83 against 0.96 as text, English 0.93 against 0.99,
// the table 0.95 against 0.97). A table's rows stay rows in the PDF: a
// viewer takes cells that stand far apart for columns of their own.
TEST_F(ReaderRun, TwoColumnPagesOnTheDeskAreReadColumnByColumn) {
  const QStringList names{"kor2-a4-2048-skew1", "eng2-a4-1920-skew-2", "table-b5-2048-skew2"};
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  // The goal is 0.85; they read above 0.95, and a page read across both columns reaches 0.84.
  for (const QString& name : names) {
    const TScores s = ReadFrame(name);
    EXPECT_GE(s.Text, 0.93) << name.toStdString();
    EXPECT_GE(s.Pdf, s.Text - 0.02) << name.toStdString();
  }
}

// Two columns under a heading running across both: the heading fills the
// gutter, so the columns are those of the engine's own layout of the page.
// Before: read straight across, a line from each column in turn (0.79 and
// 0.91; the engine's --psm 3 reads the English frame 0.995). An upright page
// is read once in the engine's layout, which tells which way up it lies too
// (before: a band read first). The English page's print is small enough to
// be enlarged, which reads below clear any way round: a band tells it first.
TEST_F(ReaderRun, ColumnsUnderAHeadingAreReadColumnByColumn) {
  const struct {
    const char* name;
    int readings;
  } cases[] = {{"kor2head-a4-2048-skew1", 1}, {"eng2head-a4-2048-skew-1.5", 2}};
  QStringList names;
  for (const auto& c : cases) names << c.name;
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  for (const auto& c : cases) {
    const TScores s = ReadFrame(c.name);
    EXPECT_GE(s.Text, 0.95) << c.name;
    EXPECT_GE(s.Pdf, s.Text - 0.02) << c.name;
    EXPECT_EQ(s.Readings, c.readings) << c.name;
  }
}

// A clean two-column scan with a gutter: read across, its lines would
// interleave the columns (the engine's block mode reads it 0.86).
TEST_F(ReaderRun, AScannedTwoColumnPageIsReadColumnByColumn) {
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), {"clean-kor2-a4"}));
  EXPECT_GE(ReadFrame("clean-kor2-a4", false).Text, 0.93);
}

// A sheet skewed past the 7 degrees the skew search covers is straightened
// by its corners, found with the paper: its PDF shows the page upright, no
// desk in its corners, and its text layer reads as its text. Before: the
// PDF showed the slanted page with the desk's corners, its layer scrambled
// (0.51 and 0.66 against 0.92 and 0.81 as text); at 15 degrees 0.05. The
// engine's better mode (--psm 6): 0.94, 0.85, 0.43.
TEST_F(ReaderRun, ASheetSkewedFarIsStraightenedByItsCorners) {
  const std::vector<TFloor> cases{
      {"eng-a4-2048-skew8", 0.96}, {"kor-b5-2048-skew-7.5", 0.93}, {"mixed-b5-2048-skew15", 0.88}};
  ReadAboveFloors(cases, 0.02);
  for (const TFloor& c : cases) {
    const QString shown = FDir.File(QString(c.name) + "-shown");
    Tool("pdfimages", {"-png", OCRResultName(FDir.File(QString(c.name) + ".jpg"), ocrPDF), shown});
    const QImage page(shown + "-000.png");
    ASSERT_FALSE(page.isNull()) << c.name;
    EXPECT_GT(page.height(), page.width()) << c.name;
    // The desk is below 60 even where the light is strongest; the paper in the corners is above 140.
    for (const QPoint corner : {QPoint(2, 2), QPoint(page.width() - 3, 2), QPoint(2, page.height() - 3),
                                QPoint(page.width() - 3, page.height() - 3)})
      EXPECT_GT(qGray(page.pixel(corner)), 100) << c.name << " " << corner.x() << "," << corner.y();
  }
}

// A sheet on the desk holding one line, lying any way round, is read as a
// lone line along its length, as an area holding one line is: once, or once
// more for each way round it is turned. Before: every such sheet was taken
// for a page, turned a quarter and read as garbage (0.03 to 0.14; the
// engine's better mode 1.00 and 0.98 upright, 0.15 and 0.00 turned). Its PDF
// holds the line too.
TEST_F(ReaderRun, ASheetHoldingOneLineIsReadAlongItsLine) {
  const struct {
    const char* name;
    int readings;
  } cases[] = {{"line-eng-a5-2048-skew1", 1},
               {"line-kor-a5-2048-skew-1", 1},
               {"line-eng-a5-2048-turn90-skew1", 2},
               {"line-kor-a5-2048-turn180", 3}};
  QStringList names;
  for (const auto& c : cases) names << c.name;
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  for (const auto& c : cases) {
    const TScores s = ReadFrame(c.name);
    EXPECT_GE(s.Text, 0.95) << c.name;
    EXPECT_GE(s.Pdf, s.Text - 0.03) << c.name;
    EXPECT_LE(s.Readings, c.readings) << c.name;
  }
}

// Pages lie on the desk any way round. Before: upside down read as garbage
// with exit 0 (0.01), and the page on its side had no text in its PDF. A
// two-column page on its side has its gutter across its lines: its lines
// are still found without reading it every way round.
TEST_F(ReaderRun, PagesTurnedOnTheDeskReadAsWellAsUpright) {
  const QStringList names{"kor-b5-2048-skew1", "kor-b5-2048-turn180-skew1", "kor-b5-2048-turn90-skew1.5",
                          "eng-a4-2048-turn180-skew2.5", "kor2-a4-1920-turn90-skew-3"};
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  const TScores upright = ReadFrame(names[0], false);
  for (const QString& name : names.mid(1)) {
    const TScores s = ReadFrame(name);
    EXPECT_GE(s.Text, name.startsWith("kor") ? upright.Text - 0.05 : 0.97) << name.toStdString();
    // Upside down or on its side costs one reading more than upright: the way it lies read first.
    EXPECT_LE(s.Readings, upright.Readings + 1) << name.toStdString();
    EXPECT_GE(s.Pdf, s.Text - 0.05) << name.toStdString();
  }
}

// An area dragged tightly round one line: no lines to tell which way the
// print runs, and its letters standing side by side look like lines down a
// page on its side.
TEST_F(ReaderRun, ATightAreaAroundOneLineIsReadUpright) {
  for (const QSize size : {QSize(1400, 70), QSize(700, 60)}) {
    QImage area(size, QImage::Format_RGB32);
    area.fill(Qt::white);
    QPainter p(&area);
    QFont font("DejaVu Sans");
    font.setPixelSize(size.height() / 2);
    p.setFont(font);
    p.setPen(Qt::black);
    const QString line = size.width() > 1000 ? kEnglish : QString("Small area one line");
    p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, line);
    p.end();
    const QString file = FDir.File("line.jpg");
    ASSERT_TRUE(area.save(file, "JPG", 90));
    ASSERT_TRUE(Read(file, ocrText, ocrEnglish).Ok());
    EXPECT_EQ(QString::fromUtf8(FDir.Read("line.txt")).trimmed().toStdString(), line.toStdString()) << size.width();
  }
}

// An area dragged so tightly that the edge cuts through a descender: the
// cut letter touches the edge like the desk does, but it is print (before:
// "Measurin" and "the Room" on two lines).
TEST_F(ReaderRun, ALetterCutByTheEdgeOfAnAreaIsRead) {
  const QString line = "Measuring the Room";
  QImage area(360, 60, QImage::Format_RGB32);
  area.fill(QColor(0xF2, 0xF0, 0xE6));
  QPainter p(&area);
  QFont font("DejaVu Serif");
  font.setPixelSize(30);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x15, 0x3A, 0x8A));
  // The baseline so low that the descender's lowest pixels lie outside.
  p.drawText(QPoint(12, area.height() - QFontMetrics(font).descent() + 3), line);
  p.end();
  const QString file = FDir.File("title.jpg");
  ASSERT_TRUE(area.save(file, "JPG", 90));
  ASSERT_TRUE(Read(file, ocrText, ocrEnglish).Ok());
  EXPECT_EQ(QString::fromUtf8(FDir.Read("title.txt")).trimmed().toStdString(), line.toStdString());
}

// An area of a live picture whose top edge cuts the tops off a line's
// letters and whose bottom holds the tops of the next line: what is left
// still lies across the area and is read that way (an earlier reader kept
// the cut letters when telling which way up, found no gap between the lines
// and read the area as lines running down it).
TEST_F(ReaderRun, AnAreaCuttingThroughLinesIsStillReadAcross) {
  QFile fixture(QStringLiteral(READER_FIXTURES "/area-cut-through-line.jpg"));
  ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
  FDir.Write("cut.jpg", fixture.readAll());
  ASSERT_TRUE(Read(FDir.File("cut.jpg"), ocrText).Ok());
  const QString text = QString::fromUtf8(FDir.Read("cut.txt"));
  // Its capitals cut, the engine may read "Measuring".
  EXPECT_TRUE(text.contains("easuring")) << text.toStdString();
}

// A picture without a density: a page cut out of the desk is taken to be A4
// long; any other picture is 300 dpi. Before: the engine's 70 dpi, a frame
// of 2048 x 1536 became a page of 29 x 22 inches.
TEST_F(ReaderRun, APictureWithoutADensityBecomesAPageOfPaperSize) {
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), {"eng-a4-2048-skew2.5"}));
  const TOCRReaderResult frame = Read(FDir.File("eng-a4-2048-skew2.5.jpg"), ocrPDF);
  ASSERT_TRUE(frame.Ok());
  const QSizeF a4 = PdfPageSize(frame.OutputPath);
  EXPECT_NEAR(std::max(a4.width(), a4.height()), 842, 842 * 0.02) << a4.width() << " x " << a4.height();

  QImage shot = Page({kEnglish}, QSize(1800, 600));
  shot.setDotsPerMeterX(0);
  shot.setDotsPerMeterY(0);
  const QString still = FDir.File("still.png");
  ASSERT_TRUE(shot.save(still, "PNG"));
  const TOCRReaderResult pdf = Read(still, ocrPDF);
  ASSERT_TRUE(pdf.Ok());
  const QSizeF size = PdfPageSize(pdf.OutputPath);
  EXPECT_NEAR(size.width(), 1800 * 72 / 300.0, 1) << size.width();
  EXPECT_NEAR(size.height(), 600 * 72 / 300.0, 1) << size.height();
}

// An area wider than tall holding one band of print, or a page holding one
// line or word, is a line read along its length: a quarter turn reads its
// letters one by one. Areas cut tight round the line or with a margin of a
// few pixels, in serif fonts; the cut-through areas keep their wanted line
// whole between parts of the lines above and below, which are no text of
// theirs; two of them lie on their side (the camera turned a quarter), read
// along the line too. The engine's block mode reads each upright one 1.00
// where it reads the line alone. Before: the heading 0.25, the mixed line in
// fragments (0.75), the Korean cut-through area read across (0.02), the
// tight areas of heavy print taken for paper on a desk and cut into (0.30,
// 0.43). Two lines lie upside down (seen from across the desk): they read
// upside down as confidently as print (0.06, 0.08), so the line's own shape
// (Latin ascenders above, few descenders below) says which way up first.
TEST_F(ReaderRun, ALineOrAWordAloneIsReadAlongItsLength) {
  const QStringList names{"clean-heading-a4",      "line-eng-liberation-tight",   "line-eng-bookman-tight",
                          "line-eng-c059-margin3", "line-mixed-unbatang-margin3", "area-cut-lines-eng",
                          "area-cut-lines-kor-unbatang", "line-mixed-unbatang-side",
                          "area-cut-lines-kor-unbatang-side", "line-eng-c059-tight", "line-eng-liberation-tight-large",
                          "line-eng-liberation-upside-down", "line-eng-bookman-margin30-upside-down"};
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  for (const QString& name : names) {
    const TScores s = ReadFrame(name);
    EXPECT_GE(s.Text, 0.95) << name.toStdString() << "\n" << FDir.Read(name + ".txt").toStdString();
    EXPECT_GE(s.Pdf, s.Text - 0.02) << name.toStdString();
  }
}

// A clean, straight, evenly lit page is read no worse than the engine reads
// it in its block mode (before: 0.85 against 0.97 on the NanumMyeongjo page,
// a sentence in six garbled by the light flattening).
TEST_F(ReaderRun, ACleanPageIsReadAtLeastAsTheEngineReadsIt) {
  const QStringList names{"clean-kor-myeongjo12-a4", "clean-kor-unbatang12-a4"};
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  EnvGuard threads("OMP_THREAD_LIMIT", "1");
  for (const QString& name : names) {
    const QString truth = Squeezed(QString::fromUtf8(FDir.Read(name + ".truth")));
    const double engine =
        Match(truth, Squeezed(Tool("tesseract", {FDir.File(name + ".jpg"), "-", "--psm", "6", "-l", "kor+eng"})));
    ASSERT_GT(engine, 0.9) << name.toStdString();
    EXPECT_GE(ReadFrame(name, false).Text, engine - 0.005) << name.toStdString();
  }
}

// Plain paper, evenly lit or with its light falling off, is no text (before:
// "|" and "a", exit 0); its PDF is the page without a text layer.
TEST_F(ReaderRun, BlankPaperIsNothingRead) {
  const QStringList names{"area-blank-640", "area-blank-flat-640"};
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  for (const QString& name : names) {
    const QString frame = FDir.File(name + ".jpg");
    for (const TOCRType kind : {ocrText, ocrWord}) {
      const TOCRReaderResult r = Read(frame, kind);
      EXPECT_EQ(r.Status, TOCRReaderStatus::NothingRead)
          << name.toStdString() << " " << int(kind) << ": " << FDir.Read(name + ".txt").toStdString();
    }
    const TOCRReaderResult pdf = Read(frame, ocrPDF);
    ASSERT_TRUE(pdf.Ok()) << name.toStdString();
    EXPECT_EQ(Squeezed(Tool("pdftotext", {"-raw", pdf.OutputPath, "-"})), QString()) << name.toStdString();
  }
}

// The PDF's words where they stand on the page, in reading order, each a
// word of its own: for a page read as it lay and for one read upside down
// and turned upright (search and selection highlight the words' boxes).
TEST_F(ReaderRun, PdfWordsLieOverTheirPrintInReadingOrder) {
  const QStringList lines{kEnglish, "Pack my box with five dozen liquor jugs", "Sphinx of black quartz judge my vow"};
  const QImage upright = Page(lines, QSize(2480, 700));
  for (const int turn : {0, 180}) {
    const QString source = FDir.File(QString("words%1.png").arg(turn));
    ASSERT_TRUE(upright.transformed(QTransform().rotate(turn)).save(source, "PNG"));
    const TOCRReaderResult pdf = Read(source, ocrPDF, ocrEnglish);
    ASSERT_TRUE(pdf.Ok()) << turn;
    const QString html = Tool("pdftotext", {"-raw", "-bbox", pdf.OutputPath, "-"});
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    QStringList got;
    std::vector<double> xMin, yMin, yMax;
    for (auto it = word.globalMatch(html); it.hasNext();) {
      const auto m = it.next();
      got << m.captured(5);
      xMin.push_back(m.captured(1).toDouble());
      yMin.push_back(m.captured(2).toDouble());
      yMax.push_back(m.captured(4).toDouble());
    }
    ASSERT_EQ(got.join(' ').toStdString(), lines.join(' ').toStdString()) << turn;
    // Copied as text, the words keep their spaces and the lines their order.
    EXPECT_EQ(Tool("pdftotext", {"-raw", pdf.OutputPath, "-"}).split('\n', Qt::SkipEmptyParts).join('\n').trimmed().toStdString(),
              lines.join('\n').toStdString())
        << turn;
    // Each line's first word begins at the left margin and holds its baseline (300 dpi: 0.24 pt a pixel).
    int first = 0;
    for (int i = 0; i < lines.size(); ++i) {
      EXPECT_NEAR(xMin[first], 150 * 0.24, 4) << turn << " line " << i;
      EXPECT_LT(yMin[first], (250 + i * 90) * 0.24) << turn << " line " << i;
      EXPECT_GT(yMax[first], (250 + i * 90) * 0.24) << turn << " line " << i;
      first += lines[i].split(' ').size();
    }
  }
}


// The words of a PDF's first page as pdftotext finds them, in the order the
// layer draws them (-raw), their boxes in points from the page's top left.
struct TLayerWord {
  QString Text;
  QRectF Box;
};
struct TLayer {
  QSizeF Page;
  std::vector<TLayerWord> Words;
};
static TLayer LayerOf(const QString& APdf) {
  TLayer out;
  const QString html = Tool("pdftotext", {"-raw", "-bbox", "-f", "1", "-l", "1", APdf, "-"});
  const auto page = QRegularExpression(R"re(<page width="([\d.]+)" height="([\d.]+)">)re").match(html);
  if (page.hasMatch()) out.Page = QSizeF(page.captured(1).toDouble(), page.captured(2).toDouble());
  static const QRegularExpression word(
      R"re(<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)" xMax="(-?[\d.]+)" yMax="(-?[\d.]+)">([^<]*)</word>)re");
  for (auto it = word.globalMatch(html); it.hasNext();) {
    const auto m = it.next();
    const QPointF from(m.captured(1).toDouble(), m.captured(2).toDouble());
    out.Words.push_back({m.captured(5), QRectF(from, QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()))});
  }
  return out;
}

// The print of a page's picture: set where the paper, its light evened, is dark.
static Pix* PrintOf(const QString& APicture) {
  Pix* picture = pixRead(APicture.toUtf8().constData());
  Pix* grey = picture ? pixConvertTo8(picture, 0) : nullptr;
  Pix* even = grey ? pixBackgroundNormSimple(grey, nullptr, nullptr) : nullptr;
  Pix* print = even ? pixThresholdToBinary(even, 140) : nullptr;
  pixDestroy(&picture), pixDestroy(&grey), pixDestroy(&even);
  return print;
}

// The rows [top, bottom) and columns [left, right) holding print inside ARect
// (pixels); empty where it holds none. A row or column counts with two
// pixels of print, so a speck of grain does not.
static QRect PrintIn(Pix* APrint, const QRect& ARect) {
  const QRect r = ARect.intersected(QRect(0, 0, pixGetWidth(APrint), pixGetHeight(APrint)));
  std::vector<int> rows(std::max(0, r.height())), cols(std::max(0, r.width()));
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const l_uint32* line = pixGetData(APrint) + y * pixGetWpl(APrint);
    for (int x = r.left(); x <= r.right(); ++x)
      if (GET_DATA_BIT(line, x)) ++rows[y - r.top()], ++cols[x - r.left()];
  }
  auto span = [](const std::vector<int>& AIn, int& AFirst, int& ALast) {
    AFirst = -1, ALast = -1;
    for (int i = 0; i < int(AIn.size()); ++i)
      if (AIn[i] >= 2) ALast = i, AFirst = AFirst < 0 ? i : AFirst;
    return AFirst >= 0;
  };
  int y0, y1, x0, x1;
  if (!span(rows, y0, y1) || !span(cols, x0, x1)) return QRect();
  return QRect(QPoint(r.left() + x0, r.top() + y0), QPoint(r.left() + x1, r.top() + y1));
}

// The band of print rows a word's box lies on: around the box, within its
// columns, the run of rows holding print (gaps of a row bridged) that
// shares most rows with the box.
static std::pair<int, int> PrintBand(Pix* APrint, const QRect& ABox) {
  const QRect around = QRect(ABox.left(), ABox.top() - ABox.height(), ABox.width(), 3 * ABox.height())
                           .intersected(QRect(0, 0, pixGetWidth(APrint), pixGetHeight(APrint)));
  std::vector<bool> inked(std::max(0, around.height()));
  for (int y = 0; y < around.height(); ++y) {
    const l_uint32* line = pixGetData(APrint) + (around.top() + y) * pixGetWpl(APrint);
    int n = 0;
    for (int x = around.left(); x <= around.right(); ++x) n += GET_DATA_BIT(line, x);
    inked[y] = n >= 2;
  }
  std::pair<int, int> best{0, 0};
  int bestShared = 0;
  for (int y = 0; y < around.height();) {
    if (!inked[y]) {
      ++y;
      continue;
    }
    int end = y;
    while (end < around.height() && (inked[end] || (end + 1 < around.height() && inked[end + 1]))) ++end;
    const int top = around.top() + y, bottom = around.top() + end;
    const int shared = std::min(bottom, ABox.bottom() + 1) - std::max(top, ABox.top());
    if (shared > bestShared) bestShared = shared, best = {top, bottom};
    y = end;
  }
  return best;
}

// Where a PDF's text layer lies against the print of its page: the words of
// one line (drawn one after another, their boxes beside each other at one
// height) are measured together, as a line's print is as tall as its
// tallest letters.
struct TLayerFit {
  int Words = 0;
  int Outside = 0;     // boxes reaching beyond the page
  double Tallest = 0;  // the largest ratio of a box's height to its line's print
  double Median = 0;   // the median of that ratio
  int Stretched = 0;   // boxes wider than their print by more than their height
  int Overlapping = 0; // pairs of boxes of different lines lying over each other
  std::string Worst;   // the word of the tallest ratio, for the message
};
static TLayerFit FitOf(const TLayer& ALayer, Pix* APrint) {
  TLayerFit fit;
  fit.Words = int(ALayer.Words.size());
  const double toPixel = pixGetWidth(APrint) / ALayer.Page.width();
  std::vector<int> lineOf;
  for (size_t i = 0; i < ALayer.Words.size(); ++i) {
    const QRectF &a = ALayer.Words[i].Box, &b = i ? ALayer.Words[i - 1].Box : QRectF();
    const double across = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
    const bool sameLine = i > 0 && a.left() >= b.left() && across > 0.5 * std::min(a.height(), b.height());
    lineOf.push_back(i == 0 ? 0 : lineOf.back() + (sameLine ? 0 : 1));
  }
  std::vector<double> lineHeight(lineOf.empty() ? 0 : lineOf.back() + 1, 0);
  std::vector<QRect> boxes;
  for (size_t i = 0; i < ALayer.Words.size(); ++i) {
    const QRectF& b = ALayer.Words[i].Box;
    fit.Outside += b.left() < -0.5 || b.top() < -0.5 || b.right() > ALayer.Page.width() + 0.5 ||
                   b.bottom() > ALayer.Page.height() + 0.5;
    const QRect box(QPoint(int(b.left() * toPixel), int(b.top() * toPixel)),
                    QPoint(int(b.right() * toPixel), int(b.bottom() * toPixel)));
    boxes.push_back(box);
    const auto band = PrintBand(APrint, box);
    lineHeight[lineOf[i]] = std::max<double>(lineHeight[lineOf[i]], band.second - band.first);
    const QRect print = PrintIn(APrint, QRect(box.left(), band.first, box.width(), band.second - band.first));
    fit.Stretched += box.width() > print.width() + box.height();
  }
  std::vector<double> ratios;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const double ratio = boxes[i].height() / std::max(1.0, lineHeight[lineOf[i]]);
    ratios.push_back(ratio);
    if (ratio > fit.Tallest) fit.Tallest = ratio, fit.Worst = ALayer.Words[i].Text.toStdString();
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const QRect both = boxes[i].intersected(boxes[j]);
      fit.Overlapping += lineOf[i] != lineOf[j] && !both.isEmpty() &&
                         both.height() > 0.25 * std::min(boxes[i].height(), boxes[j].height());
    }
  }
  if (!ratios.empty()) {
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    fit.Median = ratios[ratios.size() / 2];
  }
  return fit;
}

// The PDF's text layer lies on the words as printed, so search and
// selection highlight the print: each word's box as tall as its line's
// print and as wide as the word, nothing beyond the page, no line's boxes
// over another's. Its text, in the order the layer draws it (what search
// and copy follow), is the text output. Frames: a table (its cells stood
// stretched across the gap to the next cell), an open book (its boxes were
// sized half as tall again as the distance between lines, over the
// neighbouring lines), a sheet holding one line, an area cut tight round a
// line (its boxes reached above and below it), columns under a heading.
// Before: boxes 1.5 to 3.7 times as tall as their line's print (median of
// a page), a third of the table's words stretched, the book's and the
// heading page's boxes over their neighbours'.
TEST_F(ReaderRun, PdfLayerLiesOnThePrintInTheTextsOrder) {
  const QStringList names{"table-b5-2048-skew2", "book-b5x2-2048-fold0.45", "line-eng-a5-2048-skew1",
                          "line-eng-liberation-tight", "kor2head-a4-2048-skew1"};
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  for (const QString& name : names) {
    const std::string n = name.toStdString();
    const QString frame = FDir.File(name + ".jpg");
    ASSERT_TRUE(Read(frame, ocrText).Ok()) << n;
    const TOCRReaderResult pdf = Read(frame, ocrPDF);
    ASSERT_TRUE(pdf.Ok()) << n;
    const QString text = QString::fromUtf8(FDir.Read(name + ".txt"));
    EXPECT_EQ(Squeezed(Tool("pdftotext", {"-raw", pdf.OutputPath, "-"})).toStdString(), Squeezed(text).toStdString())
        << n;
    Tool("pdfimages", {"-png", pdf.OutputPath, FDir.File(name + "-shown")});
    Pix* print = PrintOf(FDir.File(name + "-shown-000.png"));
    ASSERT_TRUE(print) << n;
    const TLayerFit fit = FitOf(LayerOf(pdf.OutputPath), print);
    pixDestroy(&print);
    EXPECT_GT(fit.Words, 0) << n;
    EXPECT_EQ(fit.Outside, 0) << n;
    EXPECT_LE(fit.Median, 1.3) << n;
    EXPECT_LE(fit.Tallest, 2.0) << n << ": " << fit.Worst;
    // The engine's own box of a word may hold a gap now and then.
    EXPECT_LE(fit.Stretched, fit.Words / 50) << n;
    EXPECT_EQ(fit.Overlapping, 0) << n;
  }
}
// Camera conditions beyond a page lying flat under even light: an open book
// whose fold is darker than its paper, a page seen at a slant (one end
// narrower), a hard-edged band of shadow across a page. Each is read at least
// as well as the engine's better mode reads it, less 0.03 (those modes'
// figures on these frames), and its PDF holds the same text. Before: the book
// lost a page (0.64), the slanted page read its edges as columns of bars
// (0.97, 0.96), the shadowed page lost what lay above the shadow (0.50).
// A lighter fold (0.55) left the pages one sheet, read across both (0.51).
TEST_F(ReaderRun, BooksSlantsAndShadowsOnTheDeskAreReadWhole) {
  const std::vector<TFloor> cases{
      {"book-b5x2-2048-fold0.45", 0.90},  // the engine: 0.61 (--psm 3), one page
      {"book-b5x2-2048-fold0.35", 0.90},  // 0.70
      {"book-b5x2-1920-fold0.55", 0.85},  // 0.48 (--psm 6); a fold too light to part the pages on the desk
      {"keystone-a4-2048-0.10top", 0.999 - 0.03},
      {"keystone-a4-2048-0.12bottom", 0.998 - 0.03},
      {"shadow-b5-2048-band0.45", 0.90},  // 0.80 (--psm 6)
      // Shadows as dark as the desk, lifted as paper: before, 0.67 and 0.74.
      {"shadow-b5-2048-band0.30", 0.787 - 0.03},  // the engine: 0.787 (--psm 6)
      {"shadow-b5-2048-band0.22", 0.771 - 0.03},  // 0.771 (--psm 6)
  };
  ReadAboveFloors(cases, 0.05);
  for (const TFloor& c : cases) {
    // The slanted paper's edges are left out: no line of bars alone.
    const QStringList lines = QString::fromUtf8(FDir.Read(QString(c.name) + ".txt")).split('\n');
    for (const QString& line : lines) {
      const QString bare = Squeezed(line);
      EXPECT_FALSE(!bare.isEmpty() && bare.count(QRegularExpression("[|ㅣIl!\\[\\]{}]")) == bare.size())
          << c.name << ": " << line.toStdString();
    }
  }
}

// Open books in other serif fonts, and books whose gutter is shaded far into
// both pages, as a curled book's is: each page read as its own, whole. Floors:
// the engine's better mode (--psm 3 here) less 0.03. Before: the deepest
// gutter cut the book to its right page, its lines' first letters lost (0.63).
TEST_F(ReaderRun, AnOpenBookIsReadPageByPageWhateverItsGutter) {
  const std::vector<TFloor> cases{
      {"book-eng-p052-b5x2-2048-fold0.35", 0.997 - 0.03},
      {"book-kor-myeongjo-b5x2-2048-fold0.35", 0.838 - 0.03},
      {"book-eng-liberation-b5x2-2048-gutter0.2", 0.898 - 0.03},
      {"book-kor-unbatang-b5x2-2048-gutter0.25", 0.636 - 0.03},
      {"book-eng-bookman-b5x2-1920-gutter0.3", 0.540 - 0.03},  // --psm 6
  };
  ReadAboveFloors(cases, 0.05);
}

// A page with a photograph, its caption and three lines of print. The
// photograph does not decide which way up the page lies, nor is a dark one
// taken for desk. Before: the pale sky over dark land read "no text found"
// and its PDF lay on its side without text; the night sky dimmed the paper
// round it and lost the caption and a line (0.64). The engine: 0.99, 0.84
// (--psm 6), and 0.69 on the busy photograph.
TEST_F(ReaderRun, APageWithAPhotographIsReadRoundIt) {
  const QStringList names{"photo-a4-2048-skew-2", "photo-sky-a4-2048-skew-2", "photo-night-a4-2048-skew-2"};
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  for (const QString& name : names) {
    const TScores s = ReadFrame(name);
    EXPECT_GE(s.Text, 0.95) << name.toStdString();
    EXPECT_GE(s.Pdf, s.Text - 0.01) << name.toStdString();
    const QSizeF size = PdfPageSize(OCRResultName(FDir.File(name + ".jpg"), ocrPDF));
    EXPECT_GT(size.height(), size.width() * 1.2) << name.toStdString() << ": " << size.width() << " x " << size.height();
  }
}

// Korean beside a photograph, in a sans and a serif face. On the camera's
// frames the reader reads far above the engine's better mode, less 0.03
// (--psm 3 0.533, --psm 6 0.465: the engine reads the photograph as lines).
// On the clean page the photograph, flattened to grain, read better on its
// side than the band of lines read upright, and the page was read turned a
// quarter: 0.01, its PDF lying on its side (the engine's --psm 3: 0.91).
// Upright it read 0.44, the photograph's grain read as junk, and 0.59 with
// the pictures the engine's layout finds left out, the caption read as
// Latin. A clean page is now judged evenly lit by its margins, not by the
// photograph, read as it is, and its photograph whitened: the engine's
// better mode less 0.03. A street of houses in another sans and text shows
// it is no one photograph's mend (before: 0.665 on the clean page).
TEST_F(ReaderRun, KoreanBesideAPhotographIsReadUpright) {
  ReadAboveFloors({{"photo-kor-gothic-a4-2048-skew-2", 0.533 - 0.03},
                   {"photo-kor-batang-a4-2048-skew-2", 0.465 - 0.03},
                   {"photo-kor-gothic-a4-clean", 0.912 - 0.03},         // --psm 3
                   {"photo-kor-barun-houses-a4-clean", 0.979 - 0.03},   // --psm 6
                   {"photo-kor-barun-houses-a4-2048-skew-2", 0.930 - 0.03}},  // --psm 3
                  0.05);
  for (const QString name : {"photo-kor-gothic-a4-clean", "photo-kor-barun-houses-a4-clean"}) {
    const QSizeF size = PdfPageSize(OCRResultName(FDir.File(name + ".jpg"), ocrPDF));
    EXPECT_GT(size.height(), size.width() * 1.2) << name.toStdString() << ": " << size.width() << " x " << size.height();
    // The caption is read as Korean.
    const QString text = Squeezed(QString::fromUtf8(FDir.Read(name + ".txt")));
    const QString caption = Squeezed(QString::fromUtf8(FDir.Read(name + ".truth")).section('\n', 0, 0));
    EXPECT_TRUE(text.contains(caption.left(3))) << name.toStdString() << ": " << text.left(40).toStdString();
  }
}

// A band of shadow over one end of a sheet, on the paper alone or on the desk
// beyond it too, deeper than a third of the paper's light: the shadowed end is
// paper, found by the sheet's sides running on into it, and read. Floors: the
// engine's better mode (--psm 6) less 0.03. Before: the shadowed end was cut
// off as desk (0.723, 0.459). The generator's fourth such frame, a shadow at
// 0.20 over a bottom margin without print, is not held to its floor: the grain
// of that margin, lifted, reads as lines of junk.
TEST_F(ReaderRun, AShadowOverASheetsEdgeIsPaper) {
  ReadAboveFloors({{"edge-shadow-kor-nanumsquare-a4-2048-band0.30", 0.789 - 0.03},
                   {"edge-shadow-eng-c059-a4-2048-band0.20", 0.997 - 0.03},
                   {"edge-shadow-eng-libsans-b5-2048-band0.30-desk", 0.946 - 0.03}},
                  0.02);
}

// A page of words laid side by side on one line, each touching the next, as
// a PDF's bytes; ASpaces says after which a space was read.
static std::string WordLinePdf(const QStringList& AWords, const std::vector<bool>& ASpaces) {
  Pix* white = pixCreate(200 * int(AWords.size()) + 40, 100, 8);
  pixSetAll(white);
  TPdfPicture picture;
  const bool made = MakePdfPicture(white, std::string(), false, picture);
  pixDestroy(&white);
  std::string bytes;
  TTextPdf pdf([&bytes](const std::string& AData) { return bytes += AData, true; }, std::string());
  std::vector<TTextWord> laid;
  for (int i = 0; i < AWords.size(); ++i) {
    TTextWord w;
    w.Text = AWords[i].toStdString();
    w.Left = 20 + 200 * i, w.Right = 220 + 200 * i, w.Top = 30, w.Bottom = 70;
    w.SpaceAfter = ASpaces[i];
    laid.push_back(w);
  }
  if (!made || !pdf.Begin() || !pdf.AddPage(picture, 300, laid) || !pdf.End("t")) return std::string();
  return bytes;
}

// A character beyond the basic plane (two UTF-16 units) comes back out of
// the RTF and out of the PDF's text layer as itself, beside characters of
// the basic plane, however many different ones a page holds.
TEST(ReaderOutput, ACharacterBeyondTheBasicPlaneComesBackAsItself) {
  TempDir dir;
  QString many;
  for (char32_t c = 0x20000; c < 0x20000 + 40; ++c) many += QString::fromUcs4(&c, 1);
  const QString words[] = {QString::fromUtf8("A\U0001D11E\U00020BB7B"), QString::fromUtf8("가\U0001F600"), many};
  const QString line = words[0] + " " + words[1] + " " + words[2];
  EXPECT_EQ(RtfText(QByteArray::fromStdString(MakeRtf({line.toStdString()}))).trimmed().toStdString(),
            line.toStdString());
  dir.Write("beyond.pdf", QByteArray::fromStdString(WordLinePdf({words[0], words[1], words[2]}, {true, true, false})));
  EXPECT_EQ(Tool("pdftotext", {"-raw", dir.File("beyond.pdf"), "-"}).trimmed().toStdString(), line.toStdString());
}

// The text a PDF's page draws, in the order it draws it: its compressed
// content streams' hex strings shown with Tj, as UTF-16. pdftotext infers
// spaces from the gaps between words, so only the layer itself shows a
// space written where none was read.
static QString DrawnText(const std::string& APdf) {
  QString out;
  for (size_t at = APdf.find("stream\n"); at != std::string::npos; at = APdf.find("stream\n", at + 1)) {
    const size_t from = at + 7, to = APdf.find("\nendstream", from);
    if (to == std::string::npos) break;
    std::vector<Bytef> plain(1 << 20);
    uLongf size = plain.size();
    if (uncompress(plain.data(), &size, reinterpret_cast<const Bytef*>(APdf.data() + from), to - from) != Z_OK) continue;
    static const QRegularExpression shown("<([0-9A-F]+)> Tj");
    for (auto it = shown.globalMatch(QString::fromLatin1(reinterpret_cast<const char*>(plain.data()), qsizetype(size)));
         it.hasNext();) {
      const QString hex = it.next().captured(1);
      for (qsizetype i = 0; i + 4 <= hex.size(); i += 4) out += QChar(char16_t(hex.mid(i, 4).toUShort(nullptr, 16)));
    }
  }
  return out;
}

// The layer holds a space exactly where the engine read one: words that
// touch stay one word where none was read, and two where one was.
TEST(ReaderOutput, ThePdfLayerHoldsTheSpacesRead) {
  const std::string pdf = WordLinePdf({"ab", "cd", "ef", "gh"}, {false, true, false, false});
  EXPECT_EQ(DrawnText(pdf).toStdString(), "abcd efgh");
}

// An open book's PDF shows the spread, wider than high, with both pages' text.
TEST_F(ReaderRun, AnOpenBookIsOnePdfPageOfBothPages) {
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), {"book-b5x2-2048-fold0.45"}));
  const TOCRReaderResult pdf = Read(FDir.File("book-b5x2-2048-fold0.45.jpg"), ocrPDF);
  ASSERT_TRUE(pdf.Ok());
  const QSizeF size = PdfPageSize(pdf.OutputPath);
  EXPECT_GT(size.width(), size.height() * 1.2) << size.width() << " x " << size.height();
  EXPECT_EQ(Tool("pdfinfo", {pdf.OutputPath}).count(QRegularExpression("Pages:\\s+1\\n")), 1);
}

// Light print on grey paper. The flattening took the print for paper and
// lifted it away: "no text found" on the fainter page (the engine's own
// modes read nothing of either). The text layer keeps the lines in order.
TEST_F(ReaderRun, FaintPrintOnGreyPaperIsRead) {
  struct Case {
    const char* name;
    double least, leastPdf;
  };
  const Case cases[] = {
      // Still short of the milder page: 0.75 as text, 0.81 in the PDF;
      // the engine reads parts of its noisy paper as lines.
      {"grey-a4-2048-ink110-paper185", 0.70, 0.70},
      {"grey-a4-2048-ink90-paper200", 0.96, 0.96 - 0.05},
  };
  QStringList names;
  for (const Case& c : cases) names << c.name;
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), names));
  for (const Case& c : cases) {
    const TScores s = ReadFrame(c.name);
    EXPECT_GE(s.Text, c.least) << c.name;
    EXPECT_GE(s.Pdf, c.leastPdf) << c.name;
  }
}

// A strip of paper on the desk narrower than the margin cut inside a
// sheet's edge: it is read as it is, not refused for a page of no size,
// and its line is read.
TEST_F(ReaderRun, APaperTooSmallToCutInsideItsEdgeIsReadWhole) {
  QImage shot(1400, 64, QImage::Format_RGB32);
  shot.fill(QColor(40, 34, 30));
  QPainter p(&shot);
  p.fillRect(QRect(0, 24, 1400, 14), Qt::white);
  QFont font("DejaVu Sans");
  font.setPixelSize(11);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(QRect(0, 24, 1400, 14), Qt::AlignCenter, "TICKET 0425 ROW 12 SEAT 7");
  p.end();
  const QString file = FDir.File("strip.png");
  ASSERT_TRUE(shot.save(file, "PNG"));
  const TOCRReaderResult text = Read(file, ocrText, ocrEnglish);
  ASSERT_TRUE(text.Ok()) << int(text.Status);
  EXPECT_EQ(Squeezed(QString::fromUtf8(FDir.Read("strip.txt"))).toStdString(), "TICKET0425ROW12SEAT7");
  const TOCRReaderResult pdf = Read(file, ocrPDF, ocrEnglish);
  ASSERT_TRUE(pdf.Ok()) << int(pdf.Status);
  // The strip itself, cut out of the desk: wider than high by far.
  const QSizeF size = PdfPageSize(pdf.OutputPath);
  EXPECT_GT(size.width(), 20 * size.height()) << size.width() << " x " << size.height();
}

// Every frame the generator makes, one case each so they run side by side.
// The engine's own program reads the same frame with its automatic layout
// (--psm 3) and as one block (--psm 6); the reader's text reads at least the
// better of the two less 0.03, and its PDF's text layer (pdftotext -raw)
// holds that text. Readings: how many times the reader reads the frame for
// its text; a page read on its side first, or every way round, takes more,
// which no score shows. A frame the reader reads below the engine today
// holds its own floor (its figure now less 0.03) and the reason. Blank
// paper is "nothing read". Each case prints its figures, so the table can be
// read from the log.
struct TFrameRow {
  const char* Name;
  int Readings;
  double Floor = -1;
  const char* Why = nullptr;
};
void PrintTo(const TFrameRow& ARow, std::ostream* AOut) { *AOut << ARow.Name; }

const TFrameRow kFrameTable[] = {
    // Pages on the desk: turned, skewed, at other frame sizes; clean scans.
    {"eng-a4-2048-skew2.5", 1},
    {"mixed-b5-2048-skew-2.5", 1},
    {"kor-b5-2048-skew1", 1},
    {"mixed-b5-2048-straight", 1},
    {"mixed-b5-1920-skew1.5", 1},
    {"kor-a4-2048-skew-1.5", 1},
    {"kor2-a4-2048-skew1", 1},
    {"eng2-a4-1920-skew-2", 2},
    {"table-b5-2048-skew2", 1},
    {"picture-a4-2048-skew-1", 1},
    {"kor-b5-2048-turn90-skew1.5", 2},
    {"kor-b5-2048-turn180-skew1", 2},
    {"eng-a4-2048-turn180-skew2.5", 2},
    {"eng-a4-1920-turn270-skew-1", 3},
    {"mixed-b5-1280-skew1", 4},
    {"eng-a4-1280-skew-2", 4},
    {"kor2-a4-1920-turn90-skew-3", 2},
    {"eng-a4-2048-skew8", 1},
    {"kor-b5-2048-skew-7.5", 1},
    {"mixed-b5-2048-skew15", 1},
    {"kor2head-a4-2048-skew1", 1},
    {"eng2head-a4-2048-skew-1.5", 2},
    {"clean-kor2head-a4", 1},
    {"line-eng-a5-2048-skew1", 1},
    {"line-kor-a5-2048-skew-1", 1},
    {"line-eng-a5-2048-turn90-skew1", 2},
    {"line-kor-a5-2048-turn180", 3},
    {"clean-korwide-a4", 1},
    {"clean-eng-a4", 1},
    {"clean-kor2-a4", 3},
    // Areas cut from the live view, a heading alone, clean Korean pages, blank paper.
    {"clean-heading-a4", 1},
    {"clean-kor-myeongjo12-a4", 1},
    {"clean-kor-unbatang12-a4", 1},
    {"line-eng-liberation-tight", 1},
    {"line-eng-c059-margin3", 1},
    {"line-eng-bookman-tight", 1},
    {"line-eng-liberation-margin3", 1},
    {"line-mixed-unbatang-margin3", 1},
    {"line-eng-c059-tight", 1},
    {"line-eng-liberation-tight-large", 1},
    {"area-cut-lines-eng", 1},
    {"area-cut-lines-kor-unbatang", 1},
    {"line-mixed-unbatang-side", 3},
    {"area-cut-lines-kor-unbatang-side", 2},
    {"line-eng-liberation-upside-down", 2},
    {"line-eng-bookman-margin30-upside-down", 1},
    {"area-blank-640", 0},
    {"area-blank-flat-640", 0},
    // Camera conditions: open books, photographs, keystone, shadows, grey paper.
    {"book-b5x2-2048-fold0.45", 2},
    {"book-b5x2-2048-fold0.35", 2},
    {"book-b5x2-1920-fold0.55", 6},
    {"book-eng-p052-b5x2-2048-fold0.35", 2},
    {"book-kor-myeongjo-b5x2-2048-fold0.35", 2},
    {"book-kor-unbatang-b5x2-2048-gutter0.25", 4},
    {"book-eng-bookman-b5x2-1920-gutter0.3", 3},
    {"book-eng-liberation-b5x2-2048-gutter0.2", 2},
    {"photo-a4-2048-skew-2", 2},
    {"photo-sky-a4-2048-skew-2", 1},
    {"photo-night-a4-2048-skew-2", 2},
    {"photo-kor-gothic-a4-2048-skew-2", 2},
    {"photo-kor-gothic-a4-clean", 5},
    {"photo-kor-batang-a4-2048-skew-2", 2},
    {"keystone-a4-2048-0.10top", 1},
    {"keystone-a4-2048-0.12bottom", 1},
    {"shadow-b5-2048-band0.45", 1},
    {"shadow-b5-2048-band0.30", 1},
    {"shadow-b5-2048-band0.22", 1},
    {"grey-a4-2048-ink110-paper185", 3},
    {"grey-a4-2048-ink90-paper200", 1},
    // A shadow over a sheet's edge, on the paper alone or on the desk too; Korean beside a street of houses.
    {"edge-shadow-kor-nanumsquare-a4-2048-band0.30", 1},
    {"edge-shadow-eng-c059-a4-2048-band0.20", 1},
    {"edge-shadow-eng-libsans-b5-2048-band0.30-desk", 1},
    {"edge-shadow-kor-barun-b5-1920-band0.20-desk", 1, 0.896 - 0.03,
     "the shadow lies over a bottom margin without print: kept as paper and lifted, its grain reads as lines of junk"},
    {"photo-kor-barun-houses-a4-clean", 1},
    {"photo-kor-barun-houses-a4-2048-skew-2", 2},
    // Layouts: five columns under a headline, a pull quote, a form, a receipt, headings alone, a curled book,
    // a sheet partly under a hand, a sheet on a white desk.
    {"news5-kor-barun-a4across-2048-skew1", 1},
    {"clean-news5-kor-barun-a4across", 1},
    {"magazine-eng-nimbusroman-a4-2048-skew-1", 1},
    {"form-kor-square-a4-2048-skew1.5", 5},
    {"receipt-kor-coding-2048-skew2", 2},
    {"heading-kor-square-a4-2048-skew1", 1},
    {"heading-eng-narrow-a4-2048-skew-1.5", 1},
    {"book-eng-condensed-b5x2-2048-curl0.25", 2},
    {"covered-kor-barun-a4-2048-hand", 1, 0.891 - 0.03, "Korean words read as Latin; the hand read as two lines of junk"},
    {"whitedesk-kor-square-b5-2048-skew-1", 1},
};

// Figures of the layer are those of the text but for what pdftotext makes of
// the gaps between words: a little slack.
constexpr double kPdfSlack = 0.02;

class CameraFrameTable : public ReaderRun, public ::testing::WithParamInterface<TFrameRow> {};

TEST_P(CameraFrameTable, ReadsAtLeastAsTheEngineReadsIt) {
  const TFrameRow& row = GetParam();
  const QString name = QString::fromUtf8(row.Name);
  ASSERT_TRUE(MakeCameraFrames(FDir.Path(), {name}));
  // As the bench measures: one thread each, the same languages.
  EnvGuard threads("OMP_THREAD_LIMIT", "1");
  const QString frame = FDir.File(name + ".jpg");
  const QString truth = Squeezed(QString::fromUtf8(FDir.Read(name + ".truth")));
  if (truth.isEmpty()) {
    // Blank paper: nothing read, and a PDF page without a layer.
    {
      EnvGuard readings("LUMIDESK_READER_READINGS", FDir.File(name + ".readings").toUtf8());
      EXPECT_EQ(Read(frame, ocrText).Status, TOCRReaderStatus::NothingRead);
    }
    EXPECT_EQ(Read(frame, ocrWord).Status, TOCRReaderStatus::NothingRead);
    const TOCRReaderResult pdf = Read(frame, ocrPDF);
    ASSERT_TRUE(pdf.Ok());
    EXPECT_EQ(Squeezed(Tool("pdftotext", {"-raw", pdf.OutputPath, "-"})).toStdString(), "");
    const QString noted = QString::fromUtf8(FDir.Read(name + ".readings")).trimmed();
    ASSERT_FALSE(noted.isEmpty()) << "no readings noted";
    EXPECT_EQ(noted.toInt(), row.Readings);
    std::printf("frame %s: blank, readings %d\n", row.Name, noted.toInt());
    return;
  }
  double engine[2];
  for (const int psm : {3, 6})
    engine[psm == 6] = Match(truth, Squeezed(Tool("tesseract", {frame, "stdout", "--psm", QString::number(psm), "-l",
                                                                "kor+eng"})));
  const TScores s = ReadFrame(name);
  const double engineFloor = std::max(engine[0], engine[1]) - 0.03;
  const double floor = row.Floor >= 0 ? row.Floor : engineFloor;
  std::printf("frame %s: psm3 %.3f psm6 %.3f text %.3f pdf %.3f readings %d floor %.3f", row.Name, engine[0], engine[1],
              s.Text, s.Pdf, s.Readings, floor);
  if (row.Why) std::printf(" (the engine's %.3f: %s)", engineFloor, row.Why);
  std::printf("\n");
  EXPECT_GE(s.Text, floor) << row.Name << (row.Why ? ": " : "") << (row.Why ? row.Why : "");
  EXPECT_GE(s.Pdf, s.Text - kPdfSlack) << row.Name;
  EXPECT_EQ(s.Readings, row.Readings) << row.Name;
}

INSTANTIATE_TEST_SUITE_P(Frames, CameraFrameTable, ::testing::ValuesIn(kFrameTable),
                         [](const ::testing::TestParamInfo<TFrameRow>& AInfo) {
                           std::string id = AInfo.param.Name;
                           for (char& c : id)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return id;
                         });

// The table holds every frame the generator makes and no other: a frame
// added without a row would be left unread. The held-out frames stay out.
TEST(CameraFrameTableRows, AreTheGeneratorsFrames) {
  QStringList listed = Tool("/usr/bin/python3", {CAMERA_FRAMES, "--list"}).split('\n', Qt::SkipEmptyParts);
  ASSERT_FALSE(listed.isEmpty());
  QStringList rows;
  for (const TFrameRow& r : kFrameTable) rows << QString::fromUtf8(r.Name);
  listed.sort(), rows.sort();
  EXPECT_EQ(rows.join('\n').toStdString(), listed.join('\n').toStdString());
}
