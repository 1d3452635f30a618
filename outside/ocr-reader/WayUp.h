// Reader.exe's stage between finding the page and straightening it: which
// way up the page lies and how far its lines are skewed.
#pragma once

#include <tesseract/baseapi.h>

#include "PageRecord.h"

// Sets the record's Geo.Quads and Geo.Angle from the cut page's lines
// (CutFlat). A lone line is left as it lies: it is read along its length
// and turned only where it reads poorly (the engine follows a line's slant
// itself, and the skew of one line is measured poorly); blank paper is left
// too: read every way round, grain reads as "|".
// A page whose lines run across it is tried upright by reading the page
// itself (straightened, its light evened, read): read clear, that is the
// way up and the reading is kept in the record (Ready, Read), so the stages
// after have nothing left to do for it.
bool FindWayUp(tesseract::TessBaseAPI& api, TPageRecord& ARecord);
