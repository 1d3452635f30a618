#include "WayUp.h"

#include "Orientation.h"

bool FindWayUp(tesseract::TessBaseAPI& api, TPageRecord& ARecord) {
  if (ARecord.Line || !ARecord.CutFlat || !HoldsPrint(ARecord.CutFlat.P)) return true;
  // Telling the ink whitens the dark parts touching the edge, letters cut
  // by it too: the flattened page itself is kept for the light stage.
  TPix flat(pixCopy(nullptr, ARecord.CutFlat.P));
  TPix ink = flat ? InkOf(flat.P, false) : TPix();
  if (!ink) return false;
  const int dpi = ResolutionOf(ARecord.OwnDpi, ARecord.Cut.P, ARecord.Geo.Paper);
  FindTurnAndSkew(api, flat.P, ink.P, dpi, ARecord.Geo.Quads, ARecord.Geo.Angle);
  return true;
}
