// Reader.exe's straightening stage: the geometry that makes the page read
// out of the picture, applied alike to the grey picture that is read and to
// the colour one the PDF shows.
#pragma once

#include <leptonica/allheaders.h>

#include "Paper.h"

// How a picture becomes the page that is read: the paper cut out of the desk,
// turned upright and straightened. The same steps apply to the picture in
// colour for the PDF and to the grey one that is read.
struct TPageGeometry {
  bool Paper = false;     // cut out Outer (or Slant's sheet made square), straighten, cut out Inner
  TRect Outer{}, Inner{};
  bool Slanted = false;   // the sheet's corners Slant are drawn out to a Outer.w x Outer.h rectangle
  TCorners Slant{};
  int Quads = 0;          // quarter turns clockwise, after Outer
  float Angle = 0;        // degrees, after the quarter turns
  int Scale = 1;          // last: enlarged this many times
  bool Changed() const { return Paper || Quads != 0 || Angle != 0 || Scale != 1; }
};

// The picture cut as AGeo says: the page read, or the page the PDF shows.
TPix ApplyGeometry(Pix* APix, const TPageGeometry& AGeo);

// The resolution a picture declares, where it declares a likely one; else 0.
int OwnResolution(Pix* APicture);

// The page's resolution: AOwn where the picture declared one, or where it has
// none one that gives a page a viewer and a printer expect: paper cut out
// of a desk is taken to be A4 long; anything else 300 dpi (the still shots'
// own), raised just so far that it fits on A4 either way round.
int ResolutionOf(int AOwn, Pix* APage, bool APaper);

struct TPageRecord;

// The record's cut page (Cut) turned by Geo.Quads and straightened by
// Geo.Angle into Straight; paper is then cut again, tightly and a little
// inside its edge (Geo.Inner), and an open book's fold found on it (Fold).
bool StraightenPage(TPageRecord& ARecord);
