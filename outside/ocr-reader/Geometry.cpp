#include "Geometry.h"

#include <algorithm>
#include <cmath>

#include "PageRecord.h"
#include "Thresholds.h"

namespace {

// Paper on a desk is turned in dark, as the desk, so that the paper is found
// again; anything else is all page and turned in white.
TPix Straighten(Pix* APix, float AAngle, bool AOnDesk) {
  if (AAngle == 0) return TPix(pixClone(APix));
  return TPix(pixRotate(APix, AAngle * 3.14159265f / 180, L_ROTATE_AREA_MAP,
                        AOnDesk ? L_BRING_IN_BLACK : L_BRING_IN_WHITE, 0, 0));
}

// The turn and the skew of AGeo applied to a page already cut out.
TPix TurnAndStraighten(Pix* ACut, const TPageGeometry& AGeo) {
  TPix page(AGeo.Quads ? pixRotateOrth(ACut, AGeo.Quads) : pixClone(ACut));
  if (page && AGeo.Angle != 0) page = Straighten(page.P, AGeo.Angle, AGeo.Paper);
  return page;
}

}  // namespace

TPix ApplyGeometry(Pix* APix, const TPageGeometry& AGeo) {
  TPix page = AGeo.Slanted ? Unslant(APix, AGeo.Slant, AGeo.Outer.w, AGeo.Outer.h)
              : AGeo.Paper ? Clip(APix, AGeo.Outer)
                           : TPix(pixClone(APix));
  if (page) page = TurnAndStraighten(page.P, AGeo);
  if (page && AGeo.Paper) page = Clip(page.P, AGeo.Inner);
  if (page && AGeo.Scale != 1) page = TPix(pixScale(page.P, AGeo.Scale, AGeo.Scale));
  return page;
}

int OwnResolution(Pix* APicture) {
  const int res = pixGetYRes(APicture);
  return res >= 70 && res <= 2400 ? res : 0;
}

int ResolutionOf(int AOwn, Pix* APage, bool APaper) {
  if (AOwn) return AOwn;
  constexpr double kA4Long = 297 / 25.4, kA4Short = 210 / 25.4;
  const int longer = std::max(pixGetWidth(APage), pixGetHeight(APage));
  const int shorter = std::min(pixGetWidth(APage), pixGetHeight(APage));
  if (APaper) return std::max(70, static_cast<int>(std::lround(longer / kA4Long)));
  return std::max(300, static_cast<int>(std::ceil(std::max(longer / kA4Long, shorter / kA4Short))));
}

bool StraightenPage(TPageRecord& ARecord) {
  TPageGeometry& geo = ARecord.Geo;
  TPix page = TurnAndStraighten(ARecord.Cut.P, geo);
  if (page && geo.Paper) {
    // Once straight, the paper is cut again, tightly and a little inside its edge.
    int fold = -1;
    const TRect again = FindPaperAgain(page.P, geo.Angle, fold, ARecord.Shaded);
    const int inset = std::max(again.w, again.h) / kPaperInset;
    geo.Inner = TRect{again.x + inset, again.y + inset, again.w - 2 * inset, again.h - 2 * inset};
    if (geo.Inner.w <= 0 || geo.Inner.h <= 0) geo.Inner = TRect{0, 0, pixGetWidth(page.P), pixGetHeight(page.P)};
    else if (fold > geo.Inner.x && fold < geo.Inner.x + geo.Inner.w) ARecord.Fold = fold - geo.Inner.x;
    page = Clip(page.P, geo.Inner);
    if (page && ARecord.Fold < 0) ARecord.Fold = FindFold(page.P);
  }
  if (!page) return false;
  ARecord.Straight = std::move(page);
  ARecord.Dpi = ResolutionOf(ARecord.OwnDpi, ARecord.Straight.P, geo.Paper);
  return true;
}
