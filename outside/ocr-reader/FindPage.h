// Reader.exe's first stage: where the page lies in the picture (a sheet cut
// out of the desk, drawn out to its rectangle where its corners say so; an
// open book's two pages; all of it) and whether it holds one line alone.
#pragma once

#include "PageRecord.h"

// A sheet's corners are found on a picture reduced four times: a strip
// narrower than this has no corners to trust, and is cut out as it lies.
constexpr double kLeastCornered = 100;
// Skew in degrees from which a sheet is straightened by its corners: the
// skew search over its lines reaches 7 degrees, and its measure fails
// before that on a page of few lines.
constexpr double kFarSkew = 5;

// Fills in the record's picture resolution, Geo's paper (Paper, Outer,
// Slanted, Slant), the page as cut (Cut) and the lone-line verdict (Line,
// Sideways with Geo.Quads 1). Where a stage after needs it, the cut page
// flattened (CutFlat, turned as the line lies) and its line (Lone).
bool FindPage(TPageRecord& ARecord);
