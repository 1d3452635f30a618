// The reader's chain of stages over one page record: each verdict made once
// by its stage and followed by the stages after it.
#include "FindPage.h"
#include "Geometry.h"
#include "PageReading.h"
#include "Reading.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>
#include <gtest/gtest.h>

#include <functional>

#include "StagePictures.h"

using namespace stagepictures;

namespace {

const QString kLine = "The quick brown fox jumps over the lazy dog";

// A white sheet on a dark desk, turned ADegrees, with ALines of print.
TPix SheetOnDesk(const QStringList& ALines, double ADegrees = 1.5) {
  QImage frame(1600, 1200, QImage::Format_RGB32);
  frame.fill(QColor(45, 40, 38));
  QPainter p(&frame);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.translate(800, 600);
  p.rotate(ADegrees);
  p.fillRect(QRect(-650, -450, 1300, 900), QColor(232, 230, 226));
  QFont font("DejaVu Sans");
  font.setPixelSize(40);
  p.setFont(font);
  p.setPen(Qt::black);
  for (int i = 0; i < ALines.size(); ++i) p.drawText(-560, -40 * ALines.size() + i * 80 + 30, ALines[i]);
  p.end();
  return FromImage(frame);
}

QString Squeezed(const std::string& AText) { return QString::fromStdString(AText).remove(' ').remove('\n'); }

}  // namespace

// A sheet holding one line is judged so once, where the page is found, and
// read as a line in a single reading: no turn sought, no page layout. The
// reading stage follows the record and never works the verdict out again:
// told the same sheet is a page, it seeks its turn and reads its layout.
// A page of lines is read as a page.
TEST(ReaderChain, TheLoneLineVerdictOfThePaperStageIsTheOneRead) {
  tesseract::TessBaseAPI api;
  ASSERT_EQ(api.Init(nullptr, "eng", tesseract::OEM_DEFAULT), 0);
  api.SetVariable("debug_file", "/dev/null");
  api.SetPageSegMode(tesseract::PSM_SINGLE_COLUMN);
  struct Case {
    const char* what;
    QStringList lines;
    double degrees;
    std::function<void(TPageRecord&)> told;  // the record changed after the paper stage
    bool line;
    int least, most;  // readings
    int quads;        // the turn the reading took
  };
  const QStringList page{kLine, "Pack my box with five dozen liquor jugs", "How vexingly quick daft zebras jump",
                         "Sphinx of black quartz judge my vow"};
  const Case cases[] = {
      {"a sheet holding one line", {kLine}, 1.5, [](TPageRecord&) {}, true, 1, 1, 0},
      // Upside down: only the line's own reading turns it, no page's turn is sought.
      {"a sheet holding one line upside down", {kLine}, 181.5, [](TPageRecord&) {}, true, 1, 3, 2},
      {"the same sheet told it is a page", {kLine}, 1.5, [](TPageRecord& r) { r.Line = false; }, false, 2, 8, 0},
      // Lines across an upright page: the page itself, read clear upright, tells which way up it lies.
      {"a sheet holding lines", page, 1.5, [](TPageRecord&) {}, false, 1, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPix picture = SheetOnDesk(c.lines, c.degrees);
    TPageRecord record;
    record.Picture = picture.P;
    ASSERT_TRUE(FindPage(record));
    EXPECT_TRUE(record.Geo.Paper);
    EXPECT_EQ(record.Line, c.lines.size() == 1);
    c.told(record);
    if (!record.Line && !record.CutFlat) record.CutFlat = Flatten(record.Cut.P);
    const int before = GReadings;
    std::string text;
    ASSERT_TRUE(ReadFoundPage(api, record, text, nullptr));
    EXPECT_EQ(record.Line, c.line);
    EXPECT_GE(GReadings - before, c.least);
    EXPECT_LE(GReadings - before, c.most);
    EXPECT_EQ(record.Geo.Quads, c.quads);
    EXPECT_TRUE(Squeezed(text).contains("quickbrownfox")) << text;
  }
}
