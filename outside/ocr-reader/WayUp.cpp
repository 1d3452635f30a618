#include "WayUp.h"

#include <utility>
#include <vector>

#include "Light.h"
#include "Orientation.h"
#include "PageReading.h"

namespace {

// The record as the paper stage left it, to be straightened another way
// round: the cut page shared, its flattened copy its own (the light stage
// may take it as the page and whiten rules in it).
TPageRecord Candidate(const TPageRecord& AFound, int AQuads, float AAngle) {
  TPageRecord c;
  c.Picture = AFound.Picture;
  c.OwnDpi = AFound.OwnDpi;
  c.Geo = AFound.Geo;
  c.Geo.Quads = AQuads, c.Geo.Angle = AAngle;
  c.Cut = TPix(pixClone(AFound.Cut.P));
  c.Line = AFound.Line, c.Sideways = AFound.Sideways, c.Shaded = AFound.Shaded;
  if (AFound.CutFlat) c.CutFlat = TPix(pixCopy(nullptr, AFound.CutFlat.P));
  c.Lone = AFound.Lone;
  return c;
}

}  // namespace

bool FindWayUp(tesseract::TessBaseAPI& api, TPageRecord& ARecord) {
  if (ARecord.Line || !ARecord.CutFlat || !HoldsPrint(ARecord.CutFlat.P)) return true;
  // Telling the ink whitens the dark parts touching the edge, letters cut
  // by it too: the flattened page itself is kept for the light stage.
  TPix flat(pixCopy(nullptr, ARecord.CutFlat.P));
  TPix ink = flat ? InkOf(flat.P, false) : TPix();
  if (!ink) return false;
  const int dpi = ResolutionOf(ARecord.OwnDpi, ARecord.Cut.P, ARecord.Geo.Paper);
  // The page itself is read upright first: read clear, no band need be read
  // to tell which way up it lies. The pages made on the way are kept, read
  // or not, for the way round found.
  std::vector<TPageRecord> made;
  const TReadTurnedPage readTurned = [&](int AQuads, float AAngle, int AGiveUpBelow) {
    TPageRecord turned = Candidate(ARecord, AQuads, AAngle);
    if (!StraightenPage(turned) || !EvenTheLight(turned) || !MakeReadyForEngine(turned)) return -2;
    int conf = -2;
    // Print small enough to be enlarged reads below clear any way round.
    if (!turned.Blank && turned.Geo.Scale == 1) {
      if (!ReadPrintedPage(api, turned, turned.Text, conf, &turned.Words, AGiveUpBelow) || conf < AGiveUpBelow) {
        conf = -1;
        turned.Text.clear(), turned.Words.clear();
      }
      turned.Read = conf >= 0;
    }
    made.push_back(std::move(turned));
    return conf;
  };
  FindTurnAndSkew(api, flat.P, ink.P, dpi, ARecord.Geo.Quads, ARecord.Geo.Angle, readTurned);
  for (TPageRecord& m : made)
    if (m.Geo.Quads == ARecord.Geo.Quads && m.Geo.Angle == ARecord.Geo.Angle) {
      ARecord = std::move(m);
      break;
    }
  return true;
}
