// Reader.exe's light stage: the straightened page made the page that is
// read, grey and flat on white, and its ink.
#pragma once

#include <leptonica/allheaders.h>

#include "PageRecord.h"

// Light falling evenly on light paper: the lightest of each cell of the
// page's margins hardly varies. The engine reads such a page best as it is;
// flattening the light there thins the strokes of serif print, and turns a
// photograph to grain that reads as lines. Light falling unevenly, or a
// shadow, reaches the page's edges; a photograph printed on it lies inside
// them, so only the margins are judged.
bool EvenlyLit(Pix* AGrey);

// From the record's straight page: Page (as it is where evenly lit, else
// flattened), its Ink with ruled lines taken out, Blank; of a lone line its
// line's ink alone and the page not flattened (Plain).
bool EvenTheLight(TPageRecord& ARecord);
