#include "Orientation.h"

#include <cmath>
#include <string>
#include <vector>

#include "Layout.h"
#include "Reading.h"
#include "Thresholds.h"

// Which way up the page lies, in quarter turns clockwise, and the skew of its
// lines once turned. Lines of print leave empty rows between them once
// straightened; letters standing in columns rarely leave empty columns. Where
// one direction shows far more such gaps than the other the lines run that
// way, and only upside down is left to tell. A band of lines is read each way
// still in doubt, the likelier first, until one reads as print: print read
// the wrong way up is noise.
void FindTurnAndSkew(tesseract::TessBaseAPI& api, Pix* AFlat, Pix* AInk, int ADpi, int& AQuads, float& AAngle,
                     const TReadTurnedPage& AReadPage) {
  AQuads = 0;
  AAngle = 0;
  // From the middle of the page, away from any desk left in its corners.
  const int w = pixGetWidth(AInk), h = pixGetHeight(AInk);
  TPix middle(
      Clip(AInk, TRect{w / kTurnMargin, h / kTurnMargin, w - w / (kTurnMargin / 2), h - h / (kTurnMargin / 2)}));
  TPix middleDown(middle ? pixRotate90(middle.P, 1) : nullptr);
  if (!middleDown) return;
  l_float32 angle[2] = {}, conf[2] = {};
  pixFindSkew(middle.P, &angle[0], &conf[0]);
  pixFindSkew(middleDown.P, &angle[1], &conf[1]);
  const TPix straight[2] = {StraightInk(middle.P, angle[0]), StraightInk(middleDown.P, angle[1])};
  if (!straight[0] || !straight[1]) return;
  const double gaps[2] = {GapShare(straight[0].P), GapShare(straight[1].P)};
  // In doubt (lines so close that none leaves a gap, words lined up down
  // the page) upright comes first: pages mostly lie upright, and print read
  // on its side costs the engine the most.
  const int likely = gaps[1] > kWayTimes * gaps[0] ? 1 : 0;
  // A single line leaves no gaps across, only between its letters down, and
  // those "lines" would be hardly longer than high: short of clear, long
  // lines one way and none the other, every way is tried.
  const bool longLines = LinesAreLong(straight[likely].P);
  const bool sure = gaps[likely] >= kGapsLines && gaps[1 - likely] <= kGapsNone && longLines;
  // Across the lines of two columns their gutter is a wide gap too: where
  // the lines leave twice the gaps, the quarter turns are read only when
  // neither way along the lines reads as print.
  const bool likelier = gaps[likely] >= kGapsLines && gaps[likely] >= kWayTimes * gaps[1 - likely] && longLines;
  std::vector<int> tries{likely, likely + 2};
  if (!sure) tries.insert(tries.end(), {1 - likely, 3 - likely});
  // The skew of the lines once turned.
  auto skewOf = [&](int AQuadsTried) {
    const int axis = AQuadsTried % 2;
    return conf[axis] >= kSkewConf && std::fabs(angle[axis]) >= kSkewLeast ? angle[axis] : 0.f;
  };
  // Each way round reads its own busiest band; where that band is mostly a
  // photograph's grain rather than lines of print, the busiest band of lines
  // the likeliest way round is read instead, turned each way: grain reads as
  // noise however it is turned, and sometimes as surely as print. That band
  // is cut from the page straightened by its lines' skew: cut slanted, a
  // short band holds parts of lines, and the engine may read nothing in it
  // upright while reading noise upside down. Rules across a form or a
  // receipt fill the busiest band as grain does and lead here too.
  TPix likelyInk(pixRotateOrth(AInk, likely));
  TRect lines{};
  TPix band;
  if (likelyInk && LineShare(likelyInk.P, BusiestBand(likelyInk.P)) < kBandLines) {
    const float skew = skewOf(likely);
    TPix likelyFlat(pixRotateOrth(AFlat, likely));
    TPix straightInk = StraightInk(likelyInk.P, skew);
    TPix straightFlat = likelyFlat ? StraightInk(likelyFlat.P, skew) : TPix();
    if (straightInk && straightFlat && BandOfLines(straightInk.P, lines)) band = Clip(straightFlat.P, lines);
  }
  // Pages mostly lie upright: a page whose lines do not run down it is read
  // upright, and read clear it lies so. Read below clear, the other ways are
  // tried as ever, by their bands. Where the lines run across for sure, a
  // reading below print leaves it unfinished and the page is read upside
  // down, kept where that reads as print; else every way is tried by its
  // band. A page with a photograph reads below clear even upright: it is
  // told by its band of lines alone.
  int bestConf = -1;
  size_t from = 0;
  if (AReadPage && likely == 0 && !band) {
    const int c = AReadPage(0, skewOf(0), sure ? kPrint : 0);
    if (c >= kClear) {
      AQuads = 0, AAngle = skewOf(0);
      return;
    }
    if (c >= 0) {
      bestConf = c, from = 1;
    } else if (c == -1 && sure && AReadPage(2, skewOf(2), kPrint) >= 0) {
      AQuads = 2, AAngle = skewOf(2);
      return;
    }
  }
  // A band read poorly is not read again inverted, as the engine reads
  // light print on dark: grain and print the wrong way up read as noise
  // either way, and print the right way up reads clear the first time.
  struct TNoInverting {
    tesseract::TessBaseAPI& Api;
    double Was = 0;
    explicit TNoInverting(tesseract::TessBaseAPI& AApi) : Api(AApi) {
      if (!Api.GetDoubleVariable("invert_threshold", &Was)) Was = -1;
      if (Was > 0) Api.SetVariable("invert_threshold", "0");
    }
    ~TNoInverting() {
      if (Was > 0) Api.SetVariable("invert_threshold", std::to_string(Was).c_str());
    }
  } noInverting(api);
  for (size_t i = from; i < tries.size(); ++i) {
    if (i == 2 && likelier && bestConf >= kPrint) break;
    const int quads = tries[i];
    std::string text;
    int c = 0;
    if (band) {
      TPix turned(pixRotateOrth(band.P, (quads - likely + 4) % 4));
      if (!turned) continue;
      const TRect all{0, 0, pixGetWidth(turned.P), pixGetHeight(turned.P)};
      if (!ReadRectangle(api, turned.P, ADpi, all, tesseract::PSM_SINGLE_BLOCK, text, c)) continue;
    } else {
      TPix turned(pixRotateOrth(AFlat, quads)), turnedInk(pixRotateOrth(AInk, quads));
      if (!turned || !turnedInk) continue;
      if (!ReadRectangle(api, turned.P, ADpi, BusiestBand(turnedInk.P), tesseract::PSM_SINGLE_BLOCK, text, c)) continue;
    }
    // Where the gaps say which way the lines run, a quarter turn from it is
    // taken only where it reads as print: a photograph's grain in the band
    // reads as noise every way, a little less so on its side.
    const bool across = (quads - likely) % 2 != 0;
    if (across && gaps[likely] > kWayTimes * gaps[1 - likely] && c < kPrint) continue;
    // Another way round must read clearly better than the likeliest to be taken.
    if (bestConf < 0 || c > bestConf + kTurnBetter) bestConf = c, AQuads = quads;
    if (c >= kClear) break;
  }
  AAngle = skewOf(AQuads);
}
