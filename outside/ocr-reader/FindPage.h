// Reader.exe's first stage: where the page lies in the picture (a sheet cut
// out of the desk, drawn out to its rectangle where its corners say so; an
// open book's two pages; all of it) and whether it holds one line alone.
#pragma once

#include "PageRecord.h"
#include "Thresholds.h"

// Fills in the record's picture resolution, Geo's paper (Paper, Outer,
// Slanted, Slant), the page as cut (Cut) and the lone-line verdict (Line,
// Sideways with Geo.Quads 1). Where a stage after needs it, the cut page
// flattened (CutFlat, turned as the line lies) and its line (Lone).
bool FindPage(TPageRecord& ARecord);
