#include "Layout.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Thresholds.h"

// The usual height of a line of print in the ink of a straight page: the
// middle one of the runs of inked rows. 0 without lines.
int LineHeight(Pix* AInk) {
  Numa* rows = pixCountPixelsByRow(AInk, nullptr);
  if (!rows) return 0;
  const int n = numaGetCount(rows), quiet = std::max(1, pixGetWidth(AInk) / kQuietRow);
  std::vector<int> runs;
  int run = 0;
  for (int y = 0; y <= n; ++y) {
    l_int32 v = 0;
    if (y < n) numaGetIValue(rows, y, &v);
    if (y < n && v > quiet) {
      ++run;
    } else if (run > 0) {
      runs.push_back(run);
      run = 0;
    }
  }
  numaDestroy(&rows);
  if (runs.empty()) return 0;
  std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
  return runs[runs.size() / 2];
}

// The engine's own page layout breaks Korean lines into pieces and drops
// most of them, so each column is read as one block of lines.
std::vector<TColumn> FindColumns(Pix* AInk) {
  const int width = pixGetWidth(AInk);
  std::vector<TColumn> columns{{0, width}};
  constexpr int kReduce = 4;
  // Any ink in a 4x4 cell inks the cell.
  TPix small(pixReduceRankBinaryCascade(AInk, 1, 1, 0, 0));
  Numa* counts = small ? pixCountPixelsByColumn(small.P) : nullptr;
  if (counts) {
    const int n = numaGetCount(counts);
    // Word gaps never line up down a page; a gutter is wider than any of them,
    // and wider than a line of print is high (a word gap is a third of that).
    const int gutter = std::max({kGutterLeast, n / kGutterShare, LineHeight(AInk) / kReduce});
    const int narrowest = n / kNarrowestColumn;
    std::vector<std::pair<int, int>> runs;  // inked runs [from, to)
    int x = 0;
    while (x < n) {
      l_int32 c = 0;
      numaGetIValue(counts, x, &c);
      if (c == 0) {
        ++x;
        continue;
      }
      int end = x, blank = 0;
      for (int k = x; k < n && blank < gutter; ++k) {
        numaGetIValue(counts, k, &c);
        if (c == 0) ++blank;
        else {
          blank = 0;
          end = k + 1;
        }
      }
      runs.emplace_back(x, end);
      x = end + blank;
    }
    bool split = runs.size() > 1 && runs.size() <= kMostColumns;
    for (const auto& r : runs) split = split && r.second - r.first >= narrowest;
    if (split) {
      columns.clear();
      for (size_t i = 0; i < runs.size(); ++i) {
        // Each column reaches half way into the gutters beside it.
        const int from = i == 0 ? 0 : (runs[i - 1].second + runs[i].first) / 2 * kReduce;
        const int to = i + 1 == runs.size() ? width : (runs[i].second + runs[i + 1].first) / 2 * kReduce;
        columns.push_back({from, std::min(to, width) - from});
      }
    }
    numaDestroy(&counts);
  }
  return columns;
}

// The ink of a flattened page: 1 where printed. Dark parts touching the
// edge are the desk or the paper's edge, never print: they are whitened on
// the page too, so the engine never takes them for letters. A letter cut by
// the edge of an area (a descender) is kept for reading: it is no larger
// than a line of print, not flat, and stands beside the rest of its word.
// Not for telling which way up: a line cut through by the edge would join
// the line beside it and hide the gap between them.
TPix InkOf(Pix* AFlat, bool AKeepCutLetters) {
  TPix dark(pixThresholdToBinary(AFlat, kInkLevel));
  TPix ink(dark ? pixRemoveBorderConnComps(dark.P, 8) : nullptr);
  TPix border(ink ? pixXor(nullptr, dark.P, ink.P) : nullptr);
  if (!border) return ink;
  const int line = AKeepCutLetters ? LineHeight(ink.P) : 0;
  Pixa* parts = nullptr;
  Boxa* boxes = line > 0 ? pixConnComp(border.P, &parts, 8) : nullptr;
  for (int i = 0; boxes && i < boxaGetCount(boxes); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
    // A rule or the paper's edge cut short by the area is flat; a letter is not.
    if (w > kCutLetterLines * line || h > kCutLetterLines * line || kCutLetterFlat * h < line) continue;
    const int near = std::max(2, line / kCutLetterNear);
    TPix around(Clip(ink.P, TRect{x - near, y - near, w + 2 * near, h + 2 * near}));
    l_int32 empty = 1;
    if (!around || pixZero(around.P, &empty) != 0 || empty) continue;
    // Back from the border's parts into the ink.
    Pix* part = pixaGetPix(parts, i, L_CLONE);
    pixRasterop(border.P, x, y, w, h, PIX_SRC ^ PIX_DST, part, 0, 0);
    pixRasterop(ink.P, x, y, w, h, PIX_SRC | PIX_DST, part, 0, 0);
    pixDestroy(&part);
  }
  boxaDestroy(&boxes);
  pixaDestroy(&parts);
  pixSetMasked(AFlat, border.P, 0xffffffff);
  return ink;
}

// Ruled lines (a table's, an underline across the page) read as strings of
// dashes and bars and join the rows of a table into one: they are whitened
// on the page and taken out of its ink. A rule runs an eighth of the page at
// least and four lines of print: the strokes of large letters are no rules.
void RemoveRules(Pix* AFlat, Pix* AInk) {
  const int w = pixGetWidth(AInk), h = pixGetHeight(AInk), line = LineHeight(AInk);
  if (line == 0) return;
  TPix across(pixOpenCompBrick(nullptr, AInk, std::max(kRuleLines * line, w / kRuleShare), 1));
  TPix down(pixOpenCompBrick(nullptr, AInk, 1, std::max(kRuleLines * line, h / kRuleShare)));
  if (!across || !down) return;
  TPix rules(pixOr(nullptr, across.P, down.P));
  TPix wide(rules ? pixDilateBrick(nullptr, rules.P, kRuleWiden, kRuleWiden) : nullptr);
  if (!wide) return;
  pixSetMasked(AFlat, wide.P, 0xffffffff);
  pixSubtract(AInk, AInk, wide.P);
}

// Where ink and paper alternate along each row of AInk.
static std::vector<int> RowChanges(Pix* AInk) {
  const int h = pixGetHeight(AInk), wpl = pixGetWpl(AInk);
  const l_uint32* data = pixGetData(AInk);
  std::vector<int> changes(h, 0);
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = data + static_cast<size_t>(y) * wpl;
    l_uint32 carry = 0;  // the last bit of the word before
    for (int i = 0; i < wpl; ++i) {
      const l_uint32 word = line[i];
      changes[y] += __builtin_popcount(word ^ ((word >> 1) | (carry << 31)));
      carry = word & 1;
    }
  }
  return changes;
}

// The band of rows, a sixteenth of the page high, with the most changes,
// widened to the nearest rows without any so no line is cut through, and
// then by a margin: the engine misreads print that touches the edge.
static TRect BandOf(const std::vector<int>& AChanges, int AW) {
  const int h = static_cast<int>(AChanges.size());
  // At least 64 pixels: a small area may hold a single line of large print.
  const int band = std::max({1, h / kBandShare, std::min(h, kBandLeast)});
  int top = 0;
  long long sum = 0, best = -1;
  for (int y = 0; y < h; ++y) {
    sum += AChanges[y];
    if (y >= band) sum -= AChanges[y - band];
    if (y + 1 >= band && sum > best) {
      best = sum;
      top = y + 1 - band;
    }
  }
  int from = top, to = std::min(h, top + band);
  while (from > 0 && AChanges[from - 1] > 0 && top - from < band / kBandWiden) --from;
  while (to < h && AChanges[to] > 0 && to - top - band < band / kBandWiden) ++to;
  const int margin = band / kBandMargin;
  from = std::max(0, from - margin);
  to = std::min(h, to + margin);
  return TRect{0, from, AW, to - from};
}

TRect BusiestBand(Pix* AInk) { return BandOf(RowChanges(AInk), pixGetWidth(AInk)); }

// Print lies in runs of inked rows about a line high, with rows of paper
// between them, even on a page slanted a little once cut into narrow strips.
// A photograph's grain and shapes fill its rows over many lines' height, and
// a halftone's rows of dots are far lower than print. A row holding a speck
// or two of grain in a strip is no row of print; a row of a dark
// photograph, all ink, is one.
struct TStrips {
  static constexpr int kCount = kStrips;
  int Line = 0;                           // the usual height of a run: a line of print
  std::vector<std::vector<int>> Changes;  // along each row of each strip
  std::vector<std::vector<std::pair<int, int>>> Runs;  // of inked rows [from, to) of each strip
};

static bool StripsOf(Pix* AInk, TStrips& AOut) {
  const int w = pixGetWidth(AInk), h = pixGetHeight(AInk);
  if (w < 4 * TStrips::kCount || h < 8) return false;
  std::vector<int> tall;
  for (int s = 0; s < TStrips::kCount; ++s) {
    const int from = s * w / TStrips::kCount, to = (s + 1) * w / TStrips::kCount;
    TPix strip(Clip(AInk, TRect{from, 0, to - from, h}));
    Numa* counts = strip ? pixCountPixelsByRow(strip.P, nullptr) : nullptr;
    if (!counts) return false;
    AOut.Changes.push_back(RowChanges(strip.P));
    AOut.Runs.emplace_back();
    int start = -1;
    for (int y = 0; y <= h; ++y) {
      l_int32 n = 0;
      if (y < h) numaGetIValue(counts, y, &n);
      if (y < h && n > kSpecks) {
        if (start < 0) start = y;
      } else if (start >= 0) {
        AOut.Runs.back().emplace_back(start, y);
        if (y - start >= kRunLeast) tall.push_back(y - start);
        start = -1;
      }
    }
    numaDestroy(&counts);
  }
  if (tall.size() < 3) return false;
  std::nth_element(tall.begin(), tall.begin() + tall.size() / 2, tall.end());
  AOut.Line = tall[tall.size() / 2];
  return kPageLines * AOut.Line <= h;  // a page holds many lines, or its runs are no lines
}

// The changes along each row that lie in lines; false where there are none.
static bool LineChanges(Pix* AInk, std::vector<int>& AOut) {
  TStrips strips;
  if (!StripsOf(AInk, strips)) return false;
  AOut.assign(pixGetHeight(AInk), 0);
  int lines = 0;
  for (size_t s = 0; s < strips.Runs.size(); ++s)
    for (const auto& [from, to] : strips.Runs[s])
      if ((to - from) * kRunShortest.Den >= strips.Line * kRunShortest.Num && to - from <= kRunTallest * strips.Line) {
        for (int y = from; y < to; ++y) AOut[y] += strips.Changes[s][y];
        ++lines;
      }
  return lines >= kLinesLeast;
}

std::vector<TRect> InkedRunsOverLines(Pix* AInk, int ALines) {
  std::vector<TRect> out;
  TStrips strips;
  if (!StripsOf(AInk, strips)) return out;
  const int w = pixGetWidth(AInk);
  for (size_t s = 0; s < strips.Runs.size(); ++s) {
    const int from = int(s) * w / TStrips::kCount, to = int(s + 1) * w / TStrips::kCount;
    for (const auto& [top, bottom] : strips.Runs[s])
      if (bottom - top >= ALines * strips.Line) out.push_back(TRect{from, top, to - from, bottom - top});
  }
  return out;
}

bool BandOfLines(Pix* AInk, TRect& ABand) {
  std::vector<int> changes;
  if (!LineChanges(AInk, changes)) return false;
  ABand = BandOf(changes, pixGetWidth(AInk));
  return true;
}

double LineShare(Pix* AInk, const TRect& ABand) {
  std::vector<int> lines;
  if (!LineChanges(AInk, lines)) return 0;
  const std::vector<int> all = RowChanges(AInk);
  long long inLines = 0, total = 0;
  for (int y = std::max(0, ABand.y); y < std::min<int>(all.size(), ABand.y + ABand.h); ++y)
    inLines += lines[y], total += all[y];
  return total > 0 ? double(inLines) / total : 0;
}

// Ink turned by AAngle degrees, so lines skewed by that much lie flat.
TPix StraightInk(Pix* AInk, float AAngle) {
  return TPix(AAngle == 0 ? pixClone(AInk)
                          : pixRotate(AInk, AAngle * 3.14159265f / 180, L_ROTATE_SHEAR, L_BRING_IN_WHITE, 0, 0));
}

// The share of rows without ink between the first and the last inked row of
// straight ink: the gaps between lines of print.
double GapShare(Pix* AStraight) {
  Numa* rows = pixCountPixelsByRow(AStraight, nullptr);
  if (!rows) return 0;
  const int n = numaGetCount(rows), quiet = std::max(1, pixGetWidth(AStraight) / 200);
  int first = -1, last = -1, gaps = 0;
  for (int y = 0; y < n; ++y) {
    l_int32 v = 0;
    numaGetIValue(rows, y, &v);
    if (v > quiet) {
      if (first < 0) first = y;
      last = y;
    }
  }
  for (int y = first; first >= 0 && y <= last; ++y) {
    l_int32 v = 0;
    numaGetIValue(rows, y, &v);
    gaps += v <= quiet;
  }
  numaDestroy(&rows);
  return first < 0 ? 0 : double(gaps) / (last - first + 1);
}

// The first and last columns of a 1-bit picture holding ink (-1 where none
// does); false where Leptonica cannot count them.
static bool InkColumns(Pix* AMarks, int& AFirst, int& ALast) {
  Numa* columns = pixCountPixelsByColumn(AMarks);
  if (!columns) return false;
  AFirst = ALast = -1;
  for (int x = 0; x < numaGetCount(columns); ++x) {
    l_int32 v = 0;
    numaGetIValue(columns, x, &v);
    if (v > 0) {
      if (AFirst < 0) AFirst = x;
      ALast = x;
    }
  }
  numaDestroy(&columns);
  return true;
}

// Whether the rows of straight ink run at least eight times as long as they
// are high, as lines of print do.
bool LinesAreLong(Pix* AStraight) {
  int first = -1, last = -1;
  if (!InkColumns(AStraight, first, last)) return false;
  const int line = LineHeight(AStraight);
  return line > 0 && first >= 0 && last - first + 1 >= kLongLine * line;
}

// Print of a flattened page, grain and specks left out: 1 where printed,
// the parts touching the edge included.
TPix MarksOf(Pix* AFlat) {
  TPix dark(pixThresholdToBinary(AFlat, kInkLevel));
  return TPix(dark ? pixSelectBySize(dark.P, kSpeck, kSpeck, 8, L_SELECT_IF_BOTH, L_SELECT_IF_GTE, nullptr) : nullptr);
}

// Whether a page holds any print: a mark that is neither grain nor a stretch
// of desk or paper edge reaching across it.
bool HoldsPrint(Pix* AFlat) {
  TPix marks(MarksOf(AFlat));
  Boxa* boxes = marks ? pixConnCompBB(marks.P, 8) : nullptr;
  if (!boxes) return false;
  const int w = pixGetWidth(AFlat), h = pixGetHeight(AFlat);
  bool print = false;
  for (int i = 0; i < boxaGetCount(boxes) && !print; ++i) {
    l_int32 bx, by, bw, bh;
    boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
    print = bw * kAcrossPage.Den < w * kAcrossPage.Num && bh * kAcrossPage.Den < h * kAcrossPage.Num;
  }
  boxaDestroy(&boxes);
  return print;
}

// An area or a page whose print lies in one band of rows, wider than high, is
// a line (or a word) read along its length; bands touching the top or the
// bottom edge beside it, lower than it, are lines the edge cut through.
bool FindLoneLine(Pix* AFlat, TLoneLine& ALine) {
  TPix marks(MarksOf(AFlat));
  Numa* rows = marks ? pixCountPixelsByRow(marks.P, nullptr) : nullptr;
  if (!rows) return false;
  const int h = numaGetCount(rows);
  std::vector<std::pair<int, int>> bands;  // [from, to), gaps of a row or two closed
  for (int y = 0; y < h; ++y) {
    l_int32 v = 0;
    numaGetIValue(rows, y, &v);
    if (v == 0) continue;
    if (!bands.empty() && y - bands.back().second <= kLineGapClosed) bands.back().second = y + 1;
    else bands.emplace_back(y, y + 1);
  }
  numaDestroy(&rows);
  std::vector<size_t> whole;
  for (size_t i = 0; i < bands.size(); ++i)
    if (bands.size() == 1 || (bands[i].first > 0) == (bands[i].second < h)) whole.push_back(i);
  if (whole.size() != 1) return false;
  const auto [from, to] = bands[whole[0]];
  const int height = to - from;
  if (height < kLoneLineLeast) return false;
  TLoneLine line{from, to, 0, h};
  for (size_t i = 0; i < bands.size(); ++i) {
    if (i == whole[0]) continue;
    // A line of its own.
    if ((bands[i].second - bands[i].first) * kCutLineShare.Den >= height * kCutLineShare.Num) return false;
    if (bands[i].second <= from) line.Above = bands[i].second;
    else line.Below = std::min(line.Below, bands[i].first);
  }
  TPix band(Clip(marks.P, TRect{0, from, pixGetWidth(marks.P), height}));
  int first = -1, last = -1;
  if (!band || !InkColumns(band.P, first, last)) return false;
  if (first < 0 || last - first + 1 < kLoneLineLong * height) return false;
  ALine = line;
  return true;
}

// The ink of a lone line: its own marks, letters the edge cut included;
// the parts of lines the edge cut through above and below are whitened.
TPix LoneLineInk(Pix* AFlat, const TLoneLine& ALine) {
  const int w = pixGetWidth(AFlat), h = pixGetHeight(AFlat);
  for (const TRect cut : {TRect{0, 0, w, ALine.Above}, TRect{0, ALine.Below, w, h - ALine.Below}}) {
    if (cut.h <= 0) continue;
    Box* box = boxCreate(cut.x, cut.y, cut.w, cut.h);
    pixSetInRectArbitrary(AFlat, box, 255);
    boxDestroy(&box);
  }
  return MarksOf(AFlat);
}

// Latin print stands on its line: capitals, digits and the ascenders of
// b, d, f, h, k, l and t rise above the middle of the letters far more
// often than g, j, p, q and y hang below it. A line whose ink hangs below
// its middle band far more than it rises above is upside down. Hangul fills
// the whole height and tells nothing: 0 where the line tells nothing, 1
// where it stands upright, -1 where it hangs upside down.
int LineStands(Pix* AInk) {
  Numa* rows = pixCountPixelsByRow(AInk, nullptr);
  if (!rows) return 0;
  const int n = numaGetCount(rows);
  std::vector<int> count(n, 0);
  for (int y = 0; y < n; ++y) numaGetIValue(rows, y, &count[y]);
  numaDestroy(&rows);
  // The middle band: the longest run of rows inked at least half as much
  // as most of its rows are (the most inked rows are a serif font's feet).
  std::vector<int> inked;
  for (const int c : count)
    if (c > 0) inked.push_back(c);
  if (inked.size() < kStandRowsLeast) return 0;
  const size_t rank = inked.size() * kStandRank.Num / kStandRank.Den;
  std::nth_element(inked.begin(), inked.begin() + rank, inked.end());
  const int most = inked[rank];
  int from = 0, to = 0;
  for (int y = 0; y < n;) {
    if (count[y] * kMiddleBandInk.Den < most * kMiddleBandInk.Num) {
      ++y;
      continue;
    }
    int end = y;
    while (end < n && count[end] * kMiddleBandInk.Den >= most * kMiddleBandInk.Num) ++end;
    if (end - y > to - from) from = y, to = end;
    y = end;
  }
  long long above = 0, below = 0, all = 0;
  int first = -1, last = -1;
  for (int y = 0; y < n; ++y) {
    all += count[y];
    if (y < from) above += count[y];
    if (y >= to) below += count[y];
    if (count[y] > 0) last = y, first = first < 0 ? y : first;
  }
  // Latin letters' middle is some half of the line's height; Hangul's
  // syllables fill most of it, their final consonants hanging below.
  if (first < 0 || to - from < kMiddleLeast || kMiddleShare.Den * (to - from) > kMiddleShare.Num * (last - first + 1))
    return 0;
  // Korean syllables' final consonants hang below a mixed line's Latin
  // letters: only a clear lean tells.
  if (kLean.Den * above > kLean.Num * below && above * 100 > all * kLeanPercent) return 1;
  if (kLean.Den * below > kLean.Num * above && below * 100 > all * kLeanPercent) return -1;
  return 0;
}

// A photograph on the page, as its ink gives it: a region many lines of
// print high and wide that ink fills at least half of. Print, even dense
// Korean print, fills far less of its lines' area, with paper between its
// lines; a table's rules less still. On a page read as it is, unflattened,
// a photograph's darks are solid ink; its grain would read as junk and its
// dark runs as rules.
void WhitenPhotographs(Pix* APage, Pix* AInk) {
  const int line = LineHeight(AInk);
  if (line <= 0) return;
  // Letters and words join into lines, but lines stay apart.
  TPix closed(pixCloseSafeBrick(nullptr, AInk, line / 2 | 1, line / 2 | 1));
  Boxa* boxes = closed ? pixConnCompBB(closed.P, 8) : nullptr;
  for (int i = 0; boxes && i < boxaGetCount(boxes); ++i) {
    TRect r;
    boxaGetBoxGeometry(boxes, i, &r.x, &r.y, &r.w, &r.h);
    if (r.w < kPhotographLines * line || r.h < kPhotographLines * line) continue;
    TPix part(Clip(AInk, r));
    l_int32 inked = 0;
    if (!part || pixCountPixels(part.P, &inked, nullptr) != 0) continue;
    if (inked < kPhotographInk * r.w * r.h) continue;
    Box* box = boxCreate(r.x, r.y, r.w, r.h);
    pixSetInRectArbitrary(APage, box, 255);
    pixClearInRect(AInk, box);
    boxDestroy(&box);
  }
  boxaDestroy(&boxes);
}
