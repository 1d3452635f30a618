#include "Reading.h"

#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <utility>

int GReadings = 0;

int LettersOf(const char* AText) {
  int n = 0;
  for (const char* t = AText; *t; ++t) n += !std::isspace(static_cast<unsigned char>(*t));
  return n;
}

// The middle of some numbers.
static int Median(std::vector<int> AValues) {
  if (AValues.empty()) return 0;
  std::nth_element(AValues.begin(), AValues.begin() + AValues.size() / 2, AValues.end());
  return AValues[AValues.size() / 2];
}

// Lays out one line's words for the PDF's text layer: each word over its
// print, as tall as the line's print at the word (the baseline may slope)
// and as wide as the word. The engine's boxes of some Korean syllables
// reach far above and below the line, so the line's height above its
// baseline is its words' usual one, and below it the deepest of words with
// a letter that hangs below (none in Korean). The engine's boxes of words in
// a line of Korean can reach over the words after them, so none reaches
// into the next. A space follows a word only where the engine read one.
static void PlaceLineWords(std::vector<TTextWord>& ALine, const std::vector<int>& ABases,
                           const std::vector<int>& ABlanksBefore, std::vector<TTextWord>& AWords) {
  std::vector<int> aboves, belows;
  int hanging = 0;
  for (size_t i = 0; i < ALine.size(); ++i) {
    aboves.push_back(ABases[i] - ALine[i].Top);
    belows.push_back(std::max(0, ALine[i].Bottom - ABases[i]));
    if (ALine[i].Text.find_first_of("gjpqyQ(),;[]{}|/") != std::string::npos) hanging = std::max(hanging, belows.back());
  }
  const int above = std::max(1, Median(aboves)), below = std::max(hanging, Median(belows));
  for (size_t i = 0; i < ALine.size(); ++i) {
    TTextWord& w = ALine[i];
    if (i + 1 < ALine.size() && ALine[i + 1].Left > w.Left) w.Right = std::min(w.Right, ALine[i + 1].Left);
    if (i > 0) w.Left = std::max(w.Left, ALine[i - 1].Right);
    w.Right = std::max(w.Right, w.Left + 1);
    w.Top = ABases[i] - above;
    w.Bottom = std::max(ABases[i] + below, w.Top + 1);
    w.SpaceAfter = i + 1 < ALine.size() && ABlanksBefore[i + 1] > 0;
    AWords.push_back(std::move(w));
  }
  ALine.clear();
}

// The words of the engine's last reading, moved by (ADx, ADy) onto the page.
static void CollectWords(tesseract::TessBaseAPI& api, int ADx, int ADy, std::vector<TTextWord>& AWords) {
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return;
  std::vector<TTextWord> line;
  std::vector<int> bases, blanks;
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  do {
    if (it->Empty(tesseract::RIL_WORD)) continue;
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      PlaceLineWords(line, bases, blanks, AWords);
      bases.clear(), blanks.clear();
      int left = 0, top = 0, right = 0, bottom = 0;
      it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
      if (!it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2)) x1 = left, x2 = right, y1 = y2 = bottom;
    }
    std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
    if (!text || !text[0]) continue;
    TTextWord w;
    w.Text = text.get();
    it->BoundingBox(tesseract::RIL_WORD, &w.Left, &w.Top, &w.Right, &w.Bottom);
    const int middle = (w.Left + w.Right) / 2;
    const int base = x2 != x1 ? y1 + (y2 - y1) * (middle - x1) / (x2 - x1) : y1;
    w.Left += ADx, w.Right += ADx, w.Top += ADy, w.Bottom += ADy;
    line.push_back(std::move(w));
    bases.push_back(base + ADy);
    blanks.push_back(it->BlanksBeforeWord());
  } while (it->Next(tesseract::RIL_WORD));
  PlaceLineWords(line, bases, blanks, AWords);
}

// Reads the picture the engine holds, in the mode it holds, the words moved
// by (ADx, ADy) onto the page. A layout the engine made of that picture in
// that mode is read as it stands, not made again.
static bool ReadSetPicture(tesseract::TessBaseAPI& api, int ADx, int ADy, std::string& AText, int& AConf,
                           std::vector<TTextWord>* AWords) {
  ++GReadings;
  if (api.Recognize(nullptr) != 0) return false;
  std::unique_ptr<char[]> text(api.GetUTF8Text());
  if (!text) return false;
  AText = text.get();
  AConf = api.MeanTextConf();
  if (AWords) CollectWords(api, ADx, ADy, *AWords);
  return true;
}

// Reads a rectangle of a page in one mode; false when the engine failed.
// The rectangle is cut out rather than set with SetRectangle: the engine
// takes its lines from the whole picture whenever the rectangle is as wide
// as the picture, at the rectangle's own height. With AWords, the words
// read are added to it in the page's pixels.
bool ReadRectangle(tesseract::TessBaseAPI& api, Pix* APage, int ADpi, const TRect& ARect, tesseract::PageSegMode AMode,
                   std::string& AText, int& AConf, std::vector<TTextWord>* AWords) {
  TPix part(Clip(APage, ARect));
  if (!part) return false;
  api.SetImage(part.P);
  api.SetSourceResolution(ADpi);
  api.SetPageSegMode(AMode);
  return ReadSetPicture(api, ARect.x, ARect.y, AText, AConf, AWords);
}

// Each column as one block of lines; where that reads as noise (a picture, a
// heading, lines of many sizes) the single-column mode too, and the surer
// reading is kept. Empty text with AConf 0 when nothing was read. With
// AWords, the kept readings' words too, for the PDF's text.
bool ReadColumns(tesseract::TessBaseAPI& api, Pix* APage, int ADpi, const std::vector<TColumn>& AColumns,
                 std::string& AText, int& AConf, std::vector<TTextWord>* AWords, int AGiveUpBelow) {
  AText.clear();
  AConf = 0;
  long long weighted = 0, letters = 0;
  for (const TColumn& c : AColumns) {
    const TRect column{c.X, 0, c.W, pixGetHeight(APage)};
    std::string text;
    int conf = 0;
    std::vector<TTextWord> words, otherWords;
    if (!ReadRectangle(api, APage, ADpi, column, tesseract::PSM_SINGLE_BLOCK, text, conf, AWords ? &words : nullptr))
      return false;
    if (conf < AGiveUpBelow) {
      AConf = conf;
      return true;
    }
    if (conf < kClear) {
      std::string other;
      int otherConf = 0;
      if (!ReadRectangle(api, APage, ADpi, column, tesseract::PSM_SINGLE_COLUMN, other, otherConf,
                         AWords ? &otherWords : nullptr))
        return false;
      if (otherConf > conf) text = std::move(other), conf = otherConf, words = std::move(otherWords);
    }
    const int n = LettersOf(text.c_str());
    weighted += static_cast<long long>(n) * conf;
    letters += n;
    AText += text;
    if (AWords) AWords->insert(AWords->end(), words.begin(), words.end());
  }
  AConf = letters > 0 ? static_cast<int>(weighted / letters) : 0;
  return true;
}

// The share of a page's ink that lies within the boxes of the words read.
static double InkCovered(Pix* AInk, const std::vector<TTextWord>& AWords) {
  l_int32 all = 0, covered = 0;
  if (pixCountPixels(AInk, &all, nullptr) != 0 || all == 0) return 1;
  TPix words(pixCreate(pixGetWidth(AInk), pixGetHeight(AInk), 1));
  if (!words) return 0;
  for (const TTextWord& w : AWords)
    pixRasterop(words.P, w.Left, w.Top, w.Right - w.Left, w.Bottom - w.Top, PIX_SET, nullptr, 0, 0);
  pixAnd(words.P, words.P, AInk);
  pixCountPixels(words.P, &covered, nullptr);
  return double(covered) / all;
}

// A block of the engine's layout of a page.
struct TBlock {
  tesseract::PolyBlockType Type;
  TRect Box;
};

// The engine's automatic layout of a page, without reading it. The engine
// keeps it: a reading of the page in that mode that follows at once reads
// this layout rather than making it again.
static std::vector<TBlock> EngineLayout(tesseract::TessBaseAPI& api, Pix* APage, int ADpi) {
  api.SetImage(APage);
  api.SetSourceResolution(ADpi);
  api.SetPageSegMode(tesseract::PSM_AUTO);
  std::vector<TBlock> blocks;
  std::unique_ptr<tesseract::PageIterator> it(api.AnalyseLayout());
  if (!it) return blocks;
  do {
    int l = 0, t = 0, r = 0, b = 0;
    if (it->BoundingBox(tesseract::RIL_BLOCK, &l, &t, &r, &b)) blocks.push_back({it->BlockType(), {l, t, r - l, b - t}});
  } while (it->Next(tesseract::RIL_BLOCK));
  return blocks;
}

// Whether the engine's layout of a page sets blocks of text side by side:
// columns, which only its layout reads one after the other. Its layout
// alone costs little beside a reading. Only blocks as wide as a column
// count: the grain of grey paper makes small blocks anywhere.
static bool BlocksSideBySide(const std::vector<TBlock>& ALayout, int APageWidth) {
  std::vector<TRect> blocks;
  for (const TBlock& block : ALayout)
    if (PTIsTextType(block.Type) && block.Box.w * kNarrowestColumn >= APageWidth) blocks.push_back(block.Box);
  for (size_t i = 0; i < blocks.size(); ++i)
    for (size_t j = i + 1; j < blocks.size(); ++j) {
      const TRect &a = blocks[i], &b = blocks[j];
      const int across = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
      const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x;
      if (apart && across * kBlocksLevel.Den > std::min(a.h, b.h) * kBlocksLevel.Num) return true;
    }
  return false;
}

// The engine's layout takes a photograph for a picture (flattened to grain,
// for lines running down the page), but also, on a camera's page, a book's
// page, grey paper or a band of shadow: such a block is left out only where
// little of its ink lies in lines of print. The pictures are whitened on
// copies of the page and its ink; false where there were none.
static bool LeavePicturesOut(const std::vector<TBlock>& ALayout, Pix* APage, Pix* AInk, TPix& APageOut,
                             TPix& AInkOut) {
  std::vector<TRect> pictures;
  const int line = std::max(1, LineHeight(AInk));
  for (const auto& [type, box] : ALayout) {
    if (type != tesseract::PT_FLOWING_IMAGE && type != tesseract::PT_HEADING_IMAGE &&
        type != tesseract::PT_PULLOUT_IMAGE && type != tesseract::PT_VERTICAL_TEXT)
      continue;
    // A block of lines running down an upright page is a picture's grain
    // only where it stands many lines high: the engine takes words of a
    // line apart into such blocks too.
    if (type == tesseract::PT_VERTICAL_TEXT && box.h < kPictureLinesHigh * line) continue;
    TPix ink(Clip(AInk, box));
    if (ink && LineShare(ink.P, TRect{0, 0, box.w, box.h}) < kPictureLines) pictures.push_back(box);
  }
  if (pictures.empty()) return false;
  // The engine's blocks leave parts of a photograph out; the strips of ink
  // that fill many lines' height over them are the rest of it.
  const std::vector<TRect> runs = InkedRunsOverLines(AInk, kPictureLinesHigh);
  const size_t judged = pictures.size();
  for (const TRect& r : runs)
    for (size_t i = 0; i < judged; ++i) {
      const TRect& p = pictures[i];
      if (r.x < p.x + p.w && p.x < r.x + r.w && r.y < p.y + p.h && p.y < r.y + r.h) {
        pictures.push_back(r);
        break;
      }
    }
  APageOut = TPix(pixCopy(nullptr, APage));
  AInkOut = TPix(pixCopy(nullptr, AInk));
  if (!APageOut || !AInkOut) return false;
  for (const TRect& p : pictures) {
    Box* box = boxCreate(p.x, p.y, p.w, p.h);
    pixSetInRectArbitrary(APageOut.P, box, 255);
    pixClearInRect(AInkOut.P, box);
    boxDestroy(&box);
  }
  return true;
}

// A page whose blocks stand side by side is read in the engine's layout;
// where that reading left print out of its words (lines dropped) or reads
// below clear, the page's own columns are read too and the surer kept.
// Any other page is read as its columns, as the engine's single block mode
// reads a column best. ALayout: the engine's layout of the page.
static bool ReadPrintLayout(tesseract::TessBaseAPI& api, Pix* APage, Pix* AInk, int ADpi,
                            const std::vector<TColumn>& AColumns, std::string& AText, int& AConf,
                            std::vector<TTextWord>* AWords, std::vector<TBlock>& ALayout, int AGiveUpBelow) {
  ALayout = EngineLayout(api, APage, ADpi);
  if (!BlocksSideBySide(ALayout, pixGetWidth(APage)))
    return ReadColumns(api, APage, ADpi, AColumns, AText, AConf, AWords, AGiveUpBelow);
  std::string text;
  int conf = 0;
  std::vector<TTextWord> words;
  if (!ReadSetPicture(api, 0, 0, text, conf, &words)) return false;
  if (conf < AGiveUpBelow) {
    AConf = conf;
    return true;
  }
  const double covered = InkCovered(AInk, words);
  const bool whole = covered >= kLayoutCovers;
  if (!whole || conf < kClear) {
    std::string other;
    int otherConf = 0;
    std::vector<TTextWord> otherWords;
    if (!ReadColumns(api, APage, ADpi, AColumns, other, otherConf, AWords ? &otherWords : nullptr, AGiveUpBelow))
      return false;
    if (!whole || otherConf >= conf) {
      AText = std::move(other), AConf = otherConf;
      if (AWords) AWords->insert(AWords->end(), otherWords.begin(), otherWords.end());
      return true;
    }
  }
  AText = std::move(text), AConf = conf;
  if (AWords) AWords->insert(AWords->end(), words.begin(), words.end());
  return true;
}

// A page read below clear where the engine's layout finds a picture is read
// again with the pictures left out, and the surer reading kept: a picture's
// grain read as print, and the caption beside it read with it as one block.
bool ReadPageLayout(tesseract::TessBaseAPI& api, Pix* APage, Pix* AInk, int ADpi, const std::vector<TColumn>& AColumns,
                    std::string& AText, int& AConf, std::vector<TTextWord>* AWords, int AGiveUpBelow) {
  TPix page, ink;
  const size_t first = AWords ? AWords->size() : 0;
  std::vector<TBlock> layout;
  if (!ReadPrintLayout(api, APage, AInk, ADpi, AColumns, AText, AConf, AWords, layout, AGiveUpBelow)) return false;
  if (AConf >= kClear || AConf < AGiveUpBelow || !LeavePicturesOut(layout, APage, AInk, page, ink)) return true;
  // Read again without the pictures; the surer reading kept.
  std::string text;
  int conf = 0;
  std::vector<TTextWord> words;
  if (!ReadPrintLayout(api, page.P, ink.P, ADpi, FindColumns(ink.P), text, conf, AWords ? &words : nullptr, layout,
                       AGiveUpBelow))
    return false;
  if (conf > AConf) {
    AText = std::move(text), AConf = conf;
    if (AWords) AWords->resize(first), AWords->insert(AWords->end(), words.begin(), words.end());
  }
  return true;
}
