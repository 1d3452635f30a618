#include "FindPage.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Whether a sheet cut out of the desk holds one line alone, across it or
// down it (ASideways); looked at inside its edges, where no desk is left in
// its corners, at half size, so it costs little.
bool HoldsLoneLine(Pix* ASheet, bool& ASideways) {
  const int w = pixGetWidth(ASheet), h = pixGetHeight(ASheet), inset = std::max(w, h) / kSheetLineInset;
  TPix inner(Clip(ASheet, TRect{inset, inset, w - 2 * inset, h - 2 * inset}));
  TPix half(inner ? pixScaleAreaMap2(inner.P) : nullptr);
  TPix flat(half ? Flatten(half.P) : TPix());
  TPix down(flat ? pixRotateOrth(flat.P, 1) : nullptr);
  TLoneLine line;
  if (!down) return false;
  ASideways = false;
  if (FindLoneLine(flat.P, line)) return true;
  ASideways = FindLoneLine(down.P, line);
  return ASideways;
}

// The lone-line verdict on the whole of the cut page, flattened (AFlat,
// kept for the stages after): across it, or, where ADown, down it.
void SeekLoneLine(TPageRecord& ARecord, TPix AFlat, bool ADown) {
  if (FindLoneLine(AFlat.P, ARecord.Lone)) {
    ARecord.Line = true;
  } else if (ADown) {
    TPix side(pixRotateOrth(AFlat.P, 1));
    if (side && FindLoneLine(side.P, ARecord.Lone)) {
      ARecord.Line = ARecord.Sideways = true;
      ARecord.Geo.Quads = 1;
      AFlat = std::move(side);
    }
  }
  ARecord.CutFlat = std::move(AFlat);
}

}  // namespace

bool FindPage(TPageRecord& ARecord) {
  TPageGeometry& geo = ARecord.Geo;
  Pix* picture = ARecord.Picture;
  ARecord.OwnDpi = OwnResolution(picture);
  TPix grey(pixConvertTo8(picture, 0));
  if (!grey) return false;
  const int w = pixGetWidth(picture), h = pixGetHeight(picture);
  TRect paper{};
  TCorners corners;
  bool oneSheet = false;
  if (FindPaper(grey.P, paper, false, nullptr, &corners, &oneSheet, &ARecord.Shaded)) {
    // A strip cut tightly round one line of heavy print can pass for paper on
    // a desk: where the whole picture is a lone line along its length, it is
    // all page.
    if (w >= kStripShape * h || h >= kStripShape * w) {
      TPix flat(Flatten(grey.P));
      TPix along(flat && h > w ? pixRotateOrth(flat.P, 1) : flat ? pixClone(flat.P) : nullptr);
      if (along && FindLoneLine(along.P, ARecord.Lone)) {
        ARecord.Line = true;
        ARecord.Sideways = h > w;
        geo.Quads = h > w ? 1 : 0;
        ARecord.CutFlat = std::move(along);
        ARecord.Cut = std::move(grey);
        return true;
      }
    }
    geo.Paper = true;
    geo.Outer = paper;
    auto side = [&](int a, int b) { return std::hypot(corners.X[a] - corners.X[b], corners.Y[a] - corners.Y[b]); };
    // How far a side leans off the picture's axes, in degrees.
    auto lean = [&](int a, int b) {
      double d = std::atan2(corners.Y[b] - corners.Y[a], corners.X[b] - corners.X[a]) * 180 / 3.14159265358979;
      while (d > 45) d -= 90;
      while (d < -45) d += 90;
      return std::fabs(d);
    };
    const bool cornered = oneSheet && std::min({side(0, 1), side(3, 2), side(0, 3), side(1, 2)}) >= kLeastCornered;
    const bool far = cornered && (IsKeystoned(corners) || std::max(lean(0, 1), lean(3, 2)) >= kFarSkew);
    TPix clipped = far ? TPix() : Clip(grey.P, paper);
    // A sheet lying nearly straight is straightened by its lines, which tell
    // its skew finer; but one line alone tells it poorly, and the desk left
    // in the corners of its box would stand beside it as lines of their
    // own: whether it holds one is judged here, once.
    const bool decided = cornered && !far && clipped;
    if (decided && HoldsLoneLine(clipped.P, ARecord.Sideways)) {
      ARecord.Line = true;
      geo.Quads = ARecord.Sideways ? 1 : 0;
    }
    if (far || ARecord.Line) {
      // Drawn out to the rectangle it is, the size of its longer sides: its
      // corners give skew and slant at once, at any angle; its edges,
      // slanted, would read as a column of bars.
      geo.Slanted = true;
      geo.Slant = corners;
      geo.Outer = TRect{0, 0, int(std::lround(std::max(side(0, 1), side(3, 2)))),
                        int(std::lround(std::max(side(0, 3), side(1, 2))))};
      ARecord.Cut = Unslant(grey.P, corners, geo.Outer.w, geo.Outer.h);
    } else {
      ARecord.Cut = std::move(clipped);
    }
    if (!ARecord.Cut) return false;
    // Where the lone line was looked for already, the page's lines are found on this flattened page.
    if (decided && !ARecord.Line) {
      ARecord.CutFlat = Flatten(ARecord.Cut.P);
      return bool(ARecord.CutFlat);
    }
    if (decided) return true;
  } else {
    ARecord.Cut = std::move(grey);
  }
  TPix flat(Flatten(ARecord.Cut.P));
  if (!flat) return false;
  // An area taller than wide, or a sheet on the desk, holding one line
  // running down it: the line is read along its length, turned a quarter.
  SeekLoneLine(ARecord, std::move(flat), geo.Paper || pixGetHeight(ARecord.Cut.P) > pixGetWidth(ARecord.Cut.P));
  return true;
}
