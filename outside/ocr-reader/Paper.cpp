#include "Paper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "Thresholds.h"

int OtsuLevel(Pix* AGrey, int& AGap) {
  AGap = 0;
  Numa* histo = pixGetGrayHistogram(AGrey, 1);
  if (!histo) return 128;
  double h[256] = {}, total = 0, sum = 0;
  for (int i = 0; i < 256; ++i) {
    l_float32 v = 0;
    numaGetFValue(histo, i, &v);
    h[i] = v;
    total += v;
    sum += i * h[i];
  }
  numaDestroy(&histo);
  double wDark = 0, sumDark = 0, best = -1;
  int level = 128;
  for (int t = 0; t < 255; ++t) {
    wDark += h[t];
    sumDark += t * h[t];
    const double wLight = total - wDark;
    if (wDark <= 0 || wLight <= 0) continue;
    const double mDark = sumDark / wDark, mLight = (sum - sumDark) / wLight;
    const double between = wDark * wLight * (mDark - mLight) * (mDark - mLight);
    if (between > best) {
      best = between;
      level = t + 1;
      AGap = static_cast<int>(mLight - mDark);
    }
  }
  return level;
}

// The largest light region and the large ones lying beside it, level with it
// and close to it: the two pages of an open book parted by their dark fold,
// or the parts of a page that a band of shadow crosses. AFold: the middle
// of a narrow upright gap between two parts of like width, the fold of a
// book; -1 without one.
TRect JoinPaperParts(std::vector<TRect> AParts, int& AFold) {
  AFold = -1;
  auto area = [](const TRect& r) { return static_cast<long long>(r.w) * r.h; };
  std::sort(AParts.begin(), AParts.end(), [&](const TRect& a, const TRect& b) { return area(a) > area(b); });
  TRect paper = AParts[0];
  const long long least = area(AParts[0]) * kPartLeast.Num / kPartLeast.Den;
  for (bool joined = true; joined;) {
    joined = false;
    for (size_t i = 1; i < AParts.size() && area(AParts[i]) >= least; ++i) {
      const TRect& r = AParts[i];
      if (r.w == 0) continue;
      const int overlapX = std::min(paper.x + paper.w, r.x + r.w) - std::max(paper.x, r.x);
      const int overlapY = std::min(paper.y + paper.h, r.y + r.h) - std::max(paper.y, r.y);
      const int narrower = std::min(paper.w, r.w), wider = std::max(paper.w, r.w);
      // Beside: level over most of the smaller one's side, with a gap no wider than a quarter of the paper.
      const bool level = overlapY * kPartsLevel.Den >= std::min(paper.h, r.h) * kPartsLevel.Num;
      const bool across = level && -overlapX * kPartsGap.Den <= wider * kPartsGap.Num;
      const bool above = overlapX * kPartsLevel.Den >= std::min(paper.w, r.w) * kPartsLevel.Num &&
                         -overlapY * kPartsGap.Den <= std::max(paper.h, r.h) * kPartsGap.Num;
      // An open book whose gutter is shaded far into its pages: two pages of
      // like size side by side, a spread wider than high, parted by a band of
      // shade up to half a page wide.
      const int spreadW = std::max(paper.x + paper.w, r.x + r.w) - std::min(paper.x, r.x);
      const bool likePages =
          narrower * kPagesWidthLike.Den >= wider * kPagesWidthLike.Num &&
          std::min(paper.h, r.h) * kPagesHeightLike.Den >= std::max(paper.h, r.h) * kPagesHeightLike.Num;
      const bool gutter = level && likePages && overlapX < 0 &&
                          -overlapX * kGutterWidest.Den <= narrower * kGutterWidest.Num &&
                          spreadW > std::max(paper.h, r.h);
      if (!across && !above && !gutter) continue;
      if ((gutter && -overlapX * kFoldGap.Den > wider * kFoldGap.Num) ||
          (across && !above && overlapX <= 0 && -overlapX * kFoldGap.Den <= wider * kFoldGap.Num &&
           narrower * kPagesWidthLike.Den >= wider * kPagesWidthLike.Num))
        AFold = r.x > paper.x ? (paper.x + paper.w + r.x) / 2 : (r.x + r.w + paper.x) / 2;
      const int x = std::min(paper.x, r.x), y = std::min(paper.y, r.y);
      paper = TRect{x, y, std::max(paper.x + paper.w, r.x + r.w) - x, std::max(paper.y + paper.h, r.y + r.h) - y};
      AParts[i].w = 0;
      joined = true;
    }
  }
  return paper;
}

// The corners of the light region in ABox of a 1 bpp picture: the points
// furthest out along the diagonals, which a sheet's corners are however it
// is turned by a little or seen at a slant.
static TCorners CornersOf(Pix* ALight, const TRect& ABox, int AScale) {
  TCorners c;
  int best[4] = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};  // x+y least, x-y most, x+y most, x-y least
  const int wpl = pixGetWpl(ALight);
  const l_uint32* data = pixGetData(ALight);
  for (int y = ABox.y; y < ABox.y + ABox.h; ++y) {
    const l_uint32* row = data + static_cast<size_t>(y) * wpl;
    for (int x = ABox.x; x < ABox.x + ABox.w; ++x) {
      if (!GET_DATA_BIT(row, x)) continue;
      const int sum = x + y, diff = x - y;
      const bool better[4] = {sum < best[0], diff > best[1], sum > best[2], diff < best[3]};
      const int value[4] = {sum, diff, sum, diff};
      for (int k = 0; k < 4; ++k) {
        if (!better[k]) continue;
        best[k] = value[k];
        c.X[k] = (x + 0.5f) * AScale;
        c.Y[k] = (y + 0.5f) * AScale;
      }
    }
  }
  return c;
}

// Seen at a slant, a sheet's opposite sides differ in length: one end of the
// page is narrower than the other.
bool IsKeystoned(const TCorners& AC) {
  auto side = [&](int a, int b) { return std::hypot(AC.X[a] - AC.X[b], AC.Y[a] - AC.Y[b]); };
  const double top = side(0, 1), bottom = side(3, 2), left = side(0, 3), right = side(1, 2);
  const double longest = std::max({top, bottom, left, right});
  return longest > 0 &&
         (std::fabs(top - bottom) > kKeystone * longest || std::fabs(left - right) > kKeystone * longest);
}

// A shadow that crosses a sheet's edge darkens its paper there below the
// desk's light elsewhere, so the sheet's light alone cuts that part off as
// desk. In the same rows the paper stays clearly lighter than the desk
// beside it (a shadow reaching past the sheet darkens the desk beyond as
// well), and the sheet's sides run on straight. From the lit part ALight
// (1 bpp) upward, its sides are followed as lines; between them the pixels
// of ALevel clearly lighter than the desk just beyond both sides are paper,
// until a row holds few: the sheet's edge. ALevel: the picture at ALight's
// scale, print and grain evened out.
static void FollowSidesUp(Pix* ALevel, Pix* ALight) {
  const int w = pixGetWidth(ALight), h = pixGetHeight(ALight), wpl = pixGetWpl(ALight);
  l_uint32* bits = pixGetData(ALight);
  std::vector<int> left(h, -1), right(h, -1);
  int top = -1, bottom = -1;
  for (int y = 0; y < h; ++y) {
    const l_uint32* row = bits + static_cast<size_t>(y) * wpl;
    for (int x = 0; x < w; ++x)
      if (GET_DATA_BIT(row, x)) {
        if (left[y] < 0) left[y] = x;
        right[y] = x;
      }
    if (left[y] >= 0) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  const int tall = bottom - top + 1;
  if (top < 0 || tall < 16) return;
  // The sides, fitted below a shadow over the top: over the second quarter
  // of the lit part's height; they must run straight there.
  const int from = top + tall / 4, to = top + tall / 2;
  auto fit = [&](const std::vector<int>& AX, double& AAt, double& ASlope) {
    double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
    for (int y = from; y < to; ++y)
      if (AX[y] >= 0) n += 1, sy += y, sx += AX[y], syy += double(y) * y, sxy += double(y) * AX[y];
    if (n < 4 || n * syy - sy * sy <= 0) return false;
    ASlope = (n * sxy - sy * sx) / (n * syy - sy * sy);
    AAt = (sx - ASlope * sy) / n;
    double off = 0;
    for (int y = from; y < to; ++y)
      if (AX[y] >= 0) off += std::fabs(AX[y] - (AAt + ASlope * y));
    return off / n <= 2;
  };
  double la = 0, lb = 0, ra = 0, rb = 0;
  if (!fit(left, la, lb) || !fit(right, ra, rb)) return;
  const int lwpl = pixGetWpl(ALevel);
  const l_uint32* level = pixGetData(ALevel);
  const int gap = 2, reach = std::max(3, w / 50);
  auto deskBeside = [&](const l_uint32* ARow, int AFrom, int ATo) {
    std::vector<int> v;
    for (int x = std::max(0, AFrom); x < std::min(w, ATo); ++x) v.push_back(GET_DATA_BYTE(ARow, x));
    if (int(v.size()) < reach / 2 + 1) return -1;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    // Black brought in by a turn of the picture is no desk.
    return v[v.size() / 2] > 0 ? int(v[v.size() / 2]) : -2;
  };
  // A side is the sheet's edge where the paper just inside it is clearly
  // lighter than the desk just beyond. Where a shadow's edge crosses a side,
  // the desk and the paper beside it lie in the light and in the shadow over
  // a row or two; a "side" beyond which the desk is as light as within is no
  // sheet's: the edge of a shadow lying across the desk.
  int sideless = 0, last = top;
  std::vector<std::pair<int, std::vector<int>>> found;  // rows and the paper found in them
  for (int y = from; y >= 0; --y) {
    const int l = int(std::lround(la + lb * y)), r = int(std::lround(ra + rb * y));
    if (r - l < 2 * (gap + reach)) break;
    const l_uint32* row = level + static_cast<size_t>(y) * lwpl;
    const l_uint32* lit = bits + static_cast<size_t>(y) * wpl;
    const int deskL = deskBeside(row, l - gap - reach, l - gap), deskR = deskBeside(row, r + gap + 1, r + gap + 1 + reach);
    if (deskL < 0 && deskR < 0) break;
    auto clearlyLighter = [&](int AValue, int ADesk) { return AValue >= kPaperOverDesk * ADesk + 4; };
    const bool edges = (deskL < 0 || clearlyLighter(deskBeside(row, l + gap, l + gap + reach), deskL)) &&
                       (deskR < 0 || clearlyLighter(deskBeside(row, r - gap - reach + 1, r - gap + 1), deskR));
    sideless = edges ? 0 : sideless + 1;
    if (sideless > 2) break;
    std::vector<int> paper;
    int held = 0;
    for (int x = std::max(0, l); x <= std::min(w - 1, r); ++x) {
      const double desk = deskL < 0 ? deskR : deskR < 0 ? deskL : deskL + double(deskR - deskL) * (x - l) / (r - l);
      if (GET_DATA_BIT(lit, x)) ++held;
      else if (clearlyLighter(GET_DATA_BYTE(row, x), int(desk))) paper.push_back(x);
    }
    // A sheet lying askew ends in rows it crosses only in part.
    if (4 * (held + int(paper.size())) < r - l + 1) break;
    last = y;
    found.emplace_back(y, std::move(paper));
  }
  // The sheet's edge is blurred over a row or two: no deeper than that, what
  // was found beyond the lit part is that blur, not paper in a shadow.
  if (top - last <= kEdgeBlur) return;
  for (const auto& [y, paper] : found) {
    l_uint32* out = bits + static_cast<size_t>(y) * wpl;
    for (const int x : paper) SET_DATA_BIT(out, x);
  }
}

// The sheet's lit part followed into a shadow over any of its edges; true
// where the sheet ran on into one.
static bool FollowSidesIntoShade(Pix* ALevel, Pix* ALight) {
  l_int32 before = 0, after = 0;
  pixCountPixels(ALight, &before, nullptr);
  for (int quads = 0; quads < 4; ++quads) {
    TPix level(pixRotateOrth(ALevel, quads)), light(pixRotateOrth(ALight, quads));
    if (!level || !light) break;
    FollowSidesUp(level.P, light.P);
    TPix back(pixRotateOrth(light.P, (4 - quads) % 4));
    if (!back) break;
    pixCopy(ALight, back.P);
  }
  pixCountPixels(ALight, &after, nullptr);
  return after > before;
}

// The paper lying on a dark desk: the largest light region, when there is
// desk around it. False for a scan or an area picture, which are all page.
// ACorners: the sheet's corners, when it is one sheet, not pages joined.
bool FindPaper(Pix* AGrey, TRect& APaper, bool AAllowWhole, int* AFold, TCorners* ACorners, bool* AOneSheet,
               bool* AShaded) {
  if (AShaded) *AShaded = false;
  const int w = pixGetWidth(AGrey), h = pixGetHeight(AGrey);
  // The lightest of each 4x4 cell: the print vanishes into its paper.
  TPix small(pixScaleGrayMinMax(AGrey, kPaperReduce, kPaperReduce, L_CHOOSE_MAX));
  if (!small) return false;
  int gap = 0;
  const int level = OtsuLevel(small.P, gap);
  if (gap < kDeskGap) return false;  // no dark desk against light paper
  TPix dark(pixThresholdToBinary(small.P, level));
  TPix light(dark ? pixInvert(nullptr, dark.P) : nullptr);
  TPix opened(light ? pixOpenBrick(nullptr, light.P, kPaperOpen, kPaperOpen) : nullptr);
  Boxa* boxes = opened ? pixConnCompBB(opened.P, 4) : nullptr;
  if (!boxes) return false;
  std::vector<TRect> parts;
  for (int i = 0; i < boxaGetCount(boxes); ++i) {
    TRect r;
    boxaGetBoxGeometry(boxes, i, &r.x, &r.y, &r.w, &r.h);
    parts.push_back(r);
  }
  boxaDestroy(&boxes);
  if (parts.empty()) return false;
  int fold = -1;
  const TRect lit = JoinPaperParts(parts, fold);
  const TRect largest = *std::max_element(parts.begin(), parts.end(), [](const TRect& a, const TRect& b) {
    return static_cast<long long>(a.w) * a.h < static_cast<long long>(b.w) * b.h;
  });
  const bool oneSheet = largest.x == lit.x && largest.y == lit.y && largest.w == lit.w && largest.h == lit.h;
  // The sheet's lit parts, followed into a shadow over its edges.
  TPix sheet(pixCreate(pixGetWidth(opened.P), pixGetHeight(opened.P), 1));
  TPix even(sheet ? pixScaleGrayRankCascade(AGrey, 3, 3, 0, 0) : nullptr);
  if (!even) return false;
  pixRasterop(sheet.P, lit.x, lit.y, lit.w, lit.h, PIX_SRC, opened.P, lit.x, lit.y);
  if (pixGetWidth(even.P) == pixGetWidth(sheet.P) && pixGetHeight(even.P) == pixGetHeight(sheet.P))
    if (FollowSidesIntoShade(even.P, sheet.P) && AShaded) *AShaded = true;
  Box* bounds = nullptr;
  if (pixClipToForeground(sheet.P, nullptr, &bounds) != 0 || !bounds) return false;
  TRect whole;
  boxGetGeometry(bounds, &whole.x, &whole.y, &whole.w, &whole.h);
  boxDestroy(&bounds);
  const long long bestArea = static_cast<long long>(whole.w) * whole.h;
  const int bx = whole.x, by = whole.y, bw = whole.w, bh = whole.h;
  const int sw = pixGetWidth(small.P), sh = pixGetHeight(small.P);
  // No sheet of paper.
  if (bestArea * kPaperLeast.Den < static_cast<long long>(sw) * sh * kPaperLeast.Num) return false;
  if (!AAllowWhole && bw * kPaperEverywhere.Den >= sw * kPaperEverywhere.Num &&
      bh * kPaperEverywhere.Den >= sh * kPaperEverywhere.Num)
    return false;  // paper everywhere
  APaper.x = bx * kPaperReduce;
  APaper.y = by * kPaperReduce;
  APaper.w = std::min(bw * kPaperReduce, w - APaper.x);
  APaper.h = std::min(bh * kPaperReduce, h - APaper.y);
  if (AFold) *AFold = fold < 0 ? -1 : fold * kPaperReduce + kPaperReduce / 2;
  if (AOneSheet) *AOneSheet = oneSheet;
  if (ACorners && oneSheet) *ACorners = CornersOf(sheet.P, whole, kPaperReduce);
  return true;
}

// The row of a grey picture, from AFrom on towards its last row, where the
// paper in a shadow ends: the first row clearly darker than the paper's
// (each row's light that of the lightest quarter of its middle half, which
// even a line of dense print leaves to its paper). Its height where none is.
static int PaperEndsDown(Pix* AGrey, int AFrom) {
  const int w = pixGetWidth(AGrey), h = pixGetHeight(AGrey), wpl = pixGetWpl(AGrey);
  const l_uint32* data = pixGetData(AGrey);
  std::vector<int> light;
  for (int y = std::max(0, AFrom); y < h; ++y) {
    const l_uint32* row = data + static_cast<size_t>(y) * wpl;
    std::vector<int> v;
    for (int x = w / 4; x < 3 * w / 4; x += 2) v.push_back(GET_DATA_BYTE(row, x));
    if (v.empty()) return h;
    std::nth_element(v.begin(), v.begin() + v.size() * 3 / 4, v.end());
    light.push_back(v[v.size() * 3 / 4]);
  }
  if (light.empty()) return h;
  // The paper's light: that of the rows nearest the lit part, which the
  // shadow covers first.
  std::vector<int> near(light.begin(), light.begin() + std::max<size_t>(1, light.size() / 3));
  std::nth_element(near.begin(), near.begin() + near.size() / 2, near.end());
  const int paper = near[near.size() / 2];
  for (size_t i = 0; i < light.size(); ++i)
    if (kPaperOverDesk * light[i] + 4 <= paper) return std::max(0, AFrom) + int(i);
  return h;
}

TRect FindPaperAgain(Pix* AStraight, float AAngle, int& AFold, bool AShaded) {
  const int w = pixGetWidth(AStraight), h = pixGetHeight(AStraight);
  TRect again{0, 0, w, h};
  AFold = -1;
  FindPaper(AStraight, again, true, &AFold);
  const int longer = std::max(w, h);
  const int rim = int(longer * std::fabs(std::sin(AAngle * 3.14159265 / 180))) + longer / 50;
  // Each end cut deeper than a rim: the paper runs on in the shadow to where
  // the desk begins, looked for with that end turned to the bottom.
  const int cut[4] = {again.y, w - again.x - again.w, h - again.y - again.h, again.x};  // top, right, bottom, left
  for (int quads = 0; quads < 4; ++quads) {
    if (!AShaded || cut[quads] <= rim || pixGetDepth(AStraight) != 8) continue;
    TPix turned(pixRotateOrth(AStraight, (6 - quads) % 4));  // that end at the bottom
    if (!turned) continue;
    const int th = pixGetHeight(turned.P), end = th - PaperEndsDown(turned.P, th - cut[quads]);
    if (quads == 0) again.h += again.y - end, again.y = end;
    else if (quads == 1) again.w = w - end - again.x;
    else if (quads == 2) again.h = h - end - again.y;
    else again.w += again.x - end, again.x = end;
  }
  return again;
}

// The light of each column of rows [AFrom, ATo), averaged over a fiftieth of
// the width: strokes of print standing one above the other darken a column
// or two, a fold many.
static std::vector<float> ColumnLight(Pix* AGrey, int AFrom, int ATo) {
  const int w = pixGetWidth(AGrey);
  Box* rows = boxCreate(0, AFrom, w, ATo - AFrom);
  Numa* columns = rows ? pixAverageByColumn(AGrey, rows, L_WHITE_IS_MAX) : nullptr;
  boxDestroy(&rows);
  if (!columns) return {};
  std::vector<float> raw(w), light(w);
  for (int x = 0; x < w; ++x) numaGetFValue(columns, x, &raw[x]);
  numaDestroy(&columns);
  const int half = std::max(1, w / kColumnLightSpan);
  for (int x = 0; x < w; ++x) {
    float sum = 0;
    const int from = std::max(0, x - half), to = std::min(w - 1, x + half);
    for (int k = from; k <= to; ++k) sum += raw[k];
    light[x] = sum / (to - from + 1);
  }
  return light;
}

static float MiddleOf(std::vector<float> AValues) {
  std::nth_element(AValues.begin(), AValues.begin() + AValues.size() / 2, AValues.end());
  return AValues[AValues.size() / 2];
}

int FindFold(Pix* AGrey) {
  const int w = pixGetWidth(AGrey), h = pixGetHeight(AGrey);
  if (w <= h || pixGetDepth(AGrey) != 8) return -1;
  const std::vector<float> light = ColumnLight(AGrey, 0, h);
  if (light.empty()) return -1;
  const float paper = MiddleOf(light);
  int fold = -1;
  for (int x = w * kFoldFromPercent / 100; x < w * kFoldToPercent / 100; ++x)
    if (fold < 0 || light[x] < light[fold]) fold = x;
  if (fold < 0 || light[fold] > kFoldDark * paper) return -1;
  // Narrow: a picture or a dark column of print is wider than a fold.
  int from = fold, to = fold;
  while (from > 0 && light[from - 1] < kFoldShade * paper) --from;
  while (to + 1 < w && light[to + 1] < kFoldShade * paper) ++to;
  if (to - from + 1 > w / kFoldWidest) return -1;
  // A fold runs from the top of the pages to their bottom; a dark stroke in a
  // photograph stops short of the page's edges.
  for (const auto& [top, bottom] : {std::pair{0, h / kFoldEnds}, std::pair{h - h / kFoldEnds, h}}) {
    const std::vector<float> edge = ColumnLight(AGrey, top, bottom);
    if (edge.empty() || edge[fold] > kFoldShade * MiddleOf(edge)) return -1;
  }
  return fold;
}

TPix Clip(Pix* APix, const TRect& ABox) {
  Box* box = boxCreate(ABox.x, ABox.y, ABox.w, ABox.h);
  TPix out(pixClipRectangle(APix, box, nullptr));
  boxDestroy(&box);
  return out;
}

// A sheet seen at a slant drawn out to the rectangle it is: its corners to
// those of a AW x AH picture.
TPix Unslant(Pix* APix, const TCorners& AC, int AW, int AH) {
  Pta* from = ptaCreate(4);
  Pta* to = ptaCreate(4);
  const float x[4] = {0, float(AW), float(AW), 0}, y[4] = {0, 0, float(AH), float(AH)};
  for (int k = 0; k < 4; ++k) {
    ptaAddPt(from, AC.X[k], AC.Y[k]);
    ptaAddPt(to, x[k], y[k]);
  }
  TPix big(pixGetDepth(APix) == 32 || pixGetDepth(APix) == 8 ? pixClone(APix) : pixConvertTo8(APix, 0));
  TPix warped(big ? pixProjectivePta(big.P, to, from, L_BRING_IN_BLACK) : nullptr);
  ptaDestroy(&from);
  ptaDestroy(&to);
  return warped ? Clip(warped.P, TRect{0, 0, std::min(AW, pixGetWidth(warped.P)), std::min(AH, pixGetHeight(warped.P))})
                : TPix();
}

// The background flattening smooths the light it finds over tiles, so a
// hard-edged shadow (a hand, the camera's arm) is left grey along its edges
// and half dark inside. The paper's own level under the print is also had
// from a grey closing wider than a stroke, which keeps a shadow's edge where
// it is; where that lies well below the smoothed light over a region larger
// than any stroke, and out round its edges, the page is lifted by it instead.
// APaper: the picture is paper cut out of the desk, so dark reaching in past
// its rim is shadow however deep, not desk.
static void LiftShadows(Pix* AGrey, Pix* AFlat, bool APaper) {
  const int w = pixGetWidth(AGrey), h = pixGetHeight(AGrey);
  const int stroke = std::max(kStrokeLeast, std::min(w, h) / kStrokeShare) | 1;
  Pix* map = nullptr;
  if (w < kShadowPageStrokes * stroke || h < kShadowPageStrokes * stroke ||
      pixGetBackgroundGrayMap(AGrey, nullptr, kTileW, kTileH, kBackgroundPrint, kBackgroundCount, &map) != 0)
    return;
  TPix tiles(map), smooth(pixBlockconv(tiles.P, kBackgroundSmoothX, kBackgroundSmoothY));
  // Looked for at a quarter of the size (the lightest of each 4x4 cell), so
  // a page without a shadow costs little.
  const int strokeSmall = std::max(kShadowStrokeLeast, stroke / kShadowReduce) | 1;
  TPix small(smooth ? pixScaleGrayMinMax(AGrey, kShadowReduce, kShadowReduce, L_CHOOSE_MAX) : nullptr);
  TPix levelSmall(small ? pixCloseGray(small.P, strokeSmall, strokeSmall) : nullptr);
  if (!levelSmall) return;
  const int sw = pixGetWidth(levelSmall.P), sh = pixGetHeight(levelSmall.P);
  TPix shadow(pixCreate(sw, sh, 1)), desk(pixCreate(sw, sh, 1));
  if (!shadow || !desk) return;
  l_uint32* deskBits = pixGetData(desk.P);
  const int wplL = pixGetWpl(levelSmall.P), wplS = pixGetWpl(shadow.P);
  const int wplT = pixGetWpl(smooth.P), tw = pixGetWidth(smooth.P), th = pixGetHeight(smooth.P);
  const l_uint32 *levSmall = pixGetData(levelSmall.P), *tile = pixGetData(smooth.P);
  l_uint32* mark = pixGetData(shadow.P);
  // Paper cut out of the desk is all paper but for a rim the cut may have
  // left (a corner of desk turned in): dark reaching further in is shadow,
  // however deep.
  const int rimW = std::max(kRimLeast, std::min(sw, sh) / kRimShare);
  for (int y = 0; y < sh; ++y) {
    const l_uint32* tileRow = tile + static_cast<size_t>(std::min(th - 1, y * kShadowReduce / kTileH)) * wplT;
    for (int x = 0; x < sw; ++x) {
      const int light = GET_DATA_BYTE(tileRow, std::min(tw - 1, x * kShadowReduce / kTileW));
      const int paper = GET_DATA_BYTE(levSmall + static_cast<size_t>(y) * wplL, x);
      // No lighter than kDeskLight of the paper's light: desk, or a deep shadow.
      if (paper * kDeskLight.Den <= light * kDeskLight.Num)
        SET_DATA_BIT(deskBits + static_cast<size_t>(y) * wplS, x);
      else if (paper * kShadowLight.Den < light * kShadowLight.Num)
        SET_DATA_BIT(mark + static_cast<size_t>(y) * wplS, x);
    }
  }
  // Desk lies round the paper: a dark photograph printed on the page is no desk.
  TPix deskRound(pixExtractBorderConnComps(desk.P, 8));
  if (!deskRound) return;
  desk = std::move(deskRound);
  if (APaper) {
    TPix inside(pixCopy(nullptr, desk.P));
    if (!inside) return;
    pixSetOrClearBorder(inside.P, rimW, rimW, rimW, rimW, PIX_CLR);
    TPix deep(pixSeedfillBinary(nullptr, inside.P, desk.P, 8));
    if (!deep) return;
    pixSubtract(desk.P, desk.P, deep.P);
    pixOr(shadow.P, shadow.P, deep.P);
  }
  // A stroke is as large as it is; a shadow's edge runs across the page.
  const int across = std::min(sw, sh) * kShadowAcross.Num / kShadowAcross.Den;
  // The marks along an edge break where the smoothed light steps from tile to tile.
  TPix joined(pixDilateBrick(nullptr, shadow.P, kShadowJoin * strokeSmall + 1, kShadowJoin * strokeSmall + 1));
  if (!joined) return;
  // Along the paper's edge its light falls off into the desk's: no shadow.
  TPix nearDesk(pixDilateBrick(nullptr, desk.P, kDeskNear * strokeSmall + 1, kDeskNear * strokeSmall + 1));
  if (!nearDesk) return;
  pixSubtract(joined.P, joined.P, nearDesk.P);
  // A shadow falls across the paper from beyond it (the picture's edge or
  // the desk); a picture is printed within it.
  TPix beyond(pixDilateBrick(nullptr, nearDesk.P, 3, 3));
  if (!beyond) return;
  pixSetOrClearBorder(beyond.P, 1, 1, 1, 1, PIX_SET);
  pixAnd(beyond.P, beyond.P, joined.P);
  TPix fromBeyond(pixSeedfillBinary(nullptr, beyond.P, joined.P, 8));
  if (!fromBeyond) return;
  TPix edges(pixSelectBySize(fromBeyond.P, across, across, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GTE, nullptr));
  l_int32 none = 1;
  if (!edges || pixZero(edges.P, &none) != 0 || none) return;
  TPix near(pixDilateBrick(nullptr, edges.P, kShadowJoin * strokeSmall + 1, kShadowJoin * strokeSmall + 1));
  TPix wide(near ? pixExpandReplicate(near.P, kShadowReduce) : nullptr);
  // The page's own size: the reduced search leaves out the last few rows and
  // columns where a side is not a multiple of kShadowReduce.
  TPix lift(wide ? pixCreate(w, h, 1) : nullptr);
  if (lift) pixRasterop(lift.P, 0, 0, w, h, PIX_SRC, wide.P, 0, 0);
  // The paper's level at full size, so the shadow's edge is lifted where it is.
  TPix level(lift ? pixCloseGray(AGrey, stroke, stroke) : nullptr);
  if (!level) return;
  int wplG = pixGetWpl(AGrey);
  const int wplLev = pixGetWpl(level.P);
  const l_uint32 *grey = pixGetData(AGrey), *lev = pixGetData(level.P);
  const int wplM = pixGetWpl(lift.P), wplF = pixGetWpl(AFlat);
  const l_uint32* mask = pixGetData(lift.P);
  l_uint32* flat = pixGetData(AFlat);
  // The shadow's grain is raised with its print: a median of each pixel's
  // neighbours is lifted, which keeps the strokes' edges.
  TPix soft(pixMedianFilter(AGrey, kShadowMedian, kShadowMedian));
  if (soft) grey = pixGetData(soft.P), wplG = pixGetWpl(soft.P);
  // The closing finds the lightest of the paper's grain, not its middle: the
  // grain's spread, the same in shadow and out of it, is taken off the level
  // (the middle of how far the lifted pixels lie below it, print a few of them).
  long long below[256] = {}, counted = 0;
  for (int y = 0; y < h; y += 2) {
    const l_uint32* maskRow = mask + static_cast<size_t>(y) * wplM;
    for (int x = 0; x < w; x += 2) {
      if (!GET_DATA_BIT(maskRow, x)) continue;
      const int v = GET_DATA_BYTE(grey + static_cast<size_t>(y) * wplG, x);
      ++below[std::clamp(int(GET_DATA_BYTE(lev + static_cast<size_t>(y) * wplLev, x)) - v, 0, 255)];
      ++counted;
    }
  }
  int spread = 0;
  for (long long seen = below[0]; seen * 2 < counted && spread < 255;) seen += below[++spread];
  for (int y = 0; y < h; ++y) {
    const l_uint32* maskRow = mask + static_cast<size_t>(y) * wplM;
    for (int x = 0; x < w; ++x) {
      if (!GET_DATA_BIT(maskRow, x)) continue;
      const int v = GET_DATA_BYTE(grey + static_cast<size_t>(y) * wplG, x);
      const int bg = std::max(1, int(GET_DATA_BYTE(lev + static_cast<size_t>(y) * wplLev, x)) - spread);
      SET_DATA_BYTE(flat + static_cast<size_t>(y) * wplF, x, std::min(255, v * kFlatWhite / bg));
    }
  }
}

// The share of a flattened page's pixels that are print, the dark parts
// touching its edge (desk, the paper's edge) left out.
static double InkShare(Pix* AFlat) {
  TPix dark(pixThresholdToBinary(AFlat, kInkLevel));
  TPix ink(dark ? pixRemoveBorderConnComps(dark.P, 8) : nullptr);
  l_int32 n = 0;
  if (!ink || pixCountPixels(ink.P, &n, nullptr) != 0) return 0;
  return double(n) / (double(pixGetWidth(AFlat)) * pixGetHeight(AFlat));
}

// A grey page flattened onto white, however the light fell on it. The
// flattening takes what is darker than kBackgroundPrint for print and the rest for paper:
// light ink on grey paper (a pencil, a faded copy) is then taken for paper
// and lifted away with it. Where a closing, which needs no level for print,
// leaves three times the print, the paper's level is had from it instead.
TPix Flatten(Pix* AGrey, bool APaper) {
  TPix flat(pixBackgroundNorm(AGrey, nullptr, nullptr, kTileW, kTileH, kBackgroundPrint, kBackgroundCount, kFlatWhite,
                                kBackgroundSmoothX, kBackgroundSmoothY));
  if (!flat) return TPix(pixClone(AGrey));
  const double share = InkShare(flat.P);
  if (share < kFaintInk) {
    TPix closed(pixBackgroundNormMorph(AGrey, nullptr, kClosingReduce, kClosingSize, kFlatWhite));
    const double closedShare = closed ? InkShare(closed.P) : 0;
    if (closedShare >= kClosedInkLeast && closedShare > kClosedInkTimes * share) {
      // Its print still light: stretched so the print is dark again.
      // Its grain, raised with it, smoothed; the middle of what the closing
      // found to be print taken for black, the middle of the paper for white.
      TPix smooth(pixBlockconv(closed.P, kFaintSmooth, kFaintSmooth));
      TPix marks(pixThresholdToBinary(closed.P, kInkLevel));
      TPix print(marks ? pixRemoveBorderConnComps(marks.P, 8) : nullptr);
      l_uint32 ink = 0, paper = 255;
      l_float32 inkLevel = 0;
      if (smooth && print) {
        // Print only, away from the edges: a corner of the desk left in the
        // picture is darker still and would leave the print grey.
        pixGetRankValueMasked(smooth.P, print.P, 0, 0, 1, 0.5f, &inkLevel, nullptr);
        ink = static_cast<l_uint32>(inkLevel);
        pixGetRankValue(smooth.P, 2, 0.5f, &paper);
      }
      TPix stretched(smooth && ink + kFaintContrast < paper ? pixGammaTRC(nullptr, smooth.P, 1.0f, ink, paper)
                                                            : nullptr);
      return stretched ? std::move(stretched) : std::move(closed);
    }
  }
  LiftShadows(AGrey, flat.P, APaper);
  return flat;
}

