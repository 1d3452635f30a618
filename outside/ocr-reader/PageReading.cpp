#include "PageReading.h"

#include <algorithm>
#include <utility>

#include "Light.h"
#include "Reading.h"
#include "WayUp.h"

namespace {

// The engine reads lines of print best some 20 to 40 pixels high; a frame
// from further away is enlarged.
bool EnlargeSmallPrint(TPageRecord& ARecord) {
  const int line = LineHeight(ARecord.Ink.P);
  if (line <= 0 || line >= kSmallLine) return true;
  ARecord.Geo.Scale = 2;
  ARecord.Page = TPix(pixScaleGrayLI(ARecord.Page.P, 2, 2));
  if (ARecord.Plain) ARecord.Plain = TPix(pixScaleGrayLI(ARecord.Plain.P, 2, 2));
  ARecord.Ink = !ARecord.Page ? TPix() : ARecord.Line ? MarksOf(ARecord.Page.P) : InkOf(ARecord.Page.P);
  ARecord.Dpi *= 2;
  return bool(ARecord.Ink);
}

// An open book: the fold whitened (its darkest line reads as a column of
// bars, and the grain of a shaded gutter, raised with its light, as specks
// of junk).
void WhitenFold(TPageRecord& ARecord) {
  const int fold = ARecord.Fold * ARecord.Geo.Scale, ph = pixGetHeight(ARecord.Page.P);
  const int pw = pixGetWidth(ARecord.Page.P), half = std::max(4, pw / kFoldSeam);
  const int from = std::max(0, fold - half), to = std::min(pw, fold + half);
  Box* seam = boxCreate(from, 0, to - from, ph);
  pixSetInRectArbitrary(ARecord.Page.P, seam, 255);
  pixClearInRect(ARecord.Ink.P, seam);
  boxDestroy(&seam);
}

// The page's columns; an open book's, the left page's and the right page's.
bool FindPageColumns(TPageRecord& ARecord) {
  if (ARecord.Fold < 0) {
    ARecord.Columns = FindColumns(ARecord.Ink.P);
    return true;
  }
  const int fold = ARecord.Fold * ARecord.Geo.Scale, ph = pixGetHeight(ARecord.Page.P);
  const int pw = pixGetWidth(ARecord.Page.P);
  for (const TRect side : {TRect{0, 0, fold, ph}, TRect{fold, 0, pw - fold, ph}}) {
    TPix ink(Clip(ARecord.Ink.P, side));
    if (!ink) return false;
    for (const TColumn& c : FindColumns(ink.P)) ARecord.Columns.push_back({c.X + side.x, c.W});
  }
  return true;
}

// A lone line read along its length: as it lies, flattened and where that reads
// below clear as it is too, the surer kept; upside down or a quarter turn
// only where upright reads poorly and the turned reading is clearly better.
bool ReadLoneLine(tesseract::TessBaseAPI& api, TPageRecord& ARecord, std::string& AText,
                  std::vector<TTextWord>* AWords) {
  auto read = [&](Pix* APage, std::string& AOutText, int& AConf, std::vector<TTextWord>& AOutWords) {
    const TRect all{0, 0, pixGetWidth(APage), pixGetHeight(APage)};
    return ReadRectangle(api, APage, ARecord.Dpi, all, tesseract::PSM_SINGLE_BLOCK, AOutText, AConf,
                         AWords ? &AOutWords : nullptr);
  };
  // Latin print read upside down can read as surely as print the right way
  // up: a line whose own shape says it hangs upside down is turned first.
  const int stands = LineStands(ARecord.Ink.P);
  if (stands < 0) {
    for (TPix* pix : {&ARecord.Page, &ARecord.Plain, &ARecord.Ink})
      if (*pix) *pix = TPix(pixRotateOrth(pix->P, 2));
    if (!ARecord.Page) return false;
    ARecord.Geo.Quads = (ARecord.Geo.Quads + 2) % 4;
  }
  std::vector<TTextWord> words;
  int conf = 0;
  if (!read(ARecord.Page.P, AText, conf, words)) return false;
  if (conf < kClear && ARecord.Plain) {
    std::string text;
    std::vector<TTextWord> other;
    int c = 0;
    if (read(ARecord.Plain.P, text, c, other) && c > conf) AText = std::move(text), conf = c, words = std::move(other);
  }
  for (const int quads : {2, 1, 3}) {
    // A line running down an area reads one way along it or the other: both
    // are read, unless the line's shape told.
    const bool bothWays = ARecord.Sideways && quads == 2 && stands == 0;
    if (conf >= kPrint && !bothWays) break;
    TPix turned(pixRotateOrth(ARecord.Page.P, quads));
    std::string text;
    std::vector<TTextWord> other;
    int c = 0;
    if (!turned || !read(turned.P, text, c, other)) continue;
    if (bothWays ? c <= conf : c < kPrint || c <= conf + (quads % 2 ? kLineTurnSideways : kTurnBetter)) continue;
    AText = std::move(text), conf = c, words = std::move(other);
    ARecord.Geo.Quads = (ARecord.Geo.Quads + quads) % 4;
    ARecord.Page = std::move(turned);
  }
  if (AWords) AWords->insert(AWords->end(), words.begin(), words.end());
  return true;
}

}  // namespace

bool MakeReadyForEngine(TPageRecord& ARecord) {
  if (ARecord.Ready) return true;
  if (!EnlargeSmallPrint(ARecord)) return false;
  if (ARecord.Fold >= 0) WhitenFold(ARecord);
  if (!ARecord.Blank && !ARecord.Line && !FindPageColumns(ARecord)) return false;
  ARecord.Ready = true;
  return true;
}

bool ReadPrintedPage(tesseract::TessBaseAPI& api, TPageRecord& ARecord, std::string& AText, int& AConf,
                     std::vector<TTextWord>* AWords, int AGiveUpBelow) {
  if (ARecord.Fold >= 0)
    return ReadColumns(api, ARecord.Page.P, ARecord.Dpi, ARecord.Columns, AText, AConf, AWords, AGiveUpBelow);
  return ReadPageLayout(api, ARecord.Page.P, ARecord.Ink.P, ARecord.Dpi, ARecord.Columns, AText, AConf, AWords,
                        AGiveUpBelow);
}

bool ReadRecordedPage(tesseract::TessBaseAPI& api, TPageRecord& ARecord, std::string& AText,
                      std::vector<TTextWord>* AWords) {
  if (!MakeReadyForEngine(ARecord)) return false;
  if (ARecord.Blank) {
    AText.clear();
    return true;
  }
  if (ARecord.Line) return ReadLoneLine(api, ARecord, AText, AWords);
  if (ARecord.Read) {
    AText = std::move(ARecord.Text);
    if (AWords) AWords->insert(AWords->end(), ARecord.Words.begin(), ARecord.Words.end());
    return true;
  }
  int conf = 0;
  return ReadPrintedPage(api, ARecord, AText, conf, AWords);
}

bool ReadFoundPage(tesseract::TessBaseAPI& api, TPageRecord& ARecord, std::string& AText,
                   std::vector<TTextWord>* AWords) {
  return FindWayUp(api, ARecord) && (ARecord.Ready || (StraightenPage(ARecord) && EvenTheLight(ARecord))) &&
         ReadRecordedPage(api, ARecord, AText, AWords);
}
