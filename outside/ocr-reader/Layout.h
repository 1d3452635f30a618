// Reader.exe's layout stage: where the print lies on a flattened page (its
// ink, its lines, its columns, a line alone) and the marks that are no print
// (rules, the desk's edge).
#pragma once

#include <vector>

#include "Paper.h"

// The usual height of a line of print in the ink of a straight page: the
// middle one of the runs of inked rows. 0 without lines.
int LineHeight(Pix* AInk);

// Columns of a page, as x ranges, split at white gutters that run down the
// whole page.
struct TColumn {
  int X, W;
};
std::vector<TColumn> FindColumns(Pix* AInk);

// The ink of a flattened page: 1 where printed; the dark parts touching the
// edge whitened on the page. AKeepCutLetters: a letter cut by the edge of an
// area is kept (for reading, not for telling which way up).
TPix InkOf(Pix* AFlat, bool AKeepCutLetters = true);

// Ruled lines whitened on the page and taken out of its ink.
void RemoveRules(Pix* AFlat, Pix* AInk);

// The band of lines, a sixteenth of the page high, where ink and paper
// alternate most often along the rows: print, not a picture.
TRect BusiestBand(Pix* AInk);

// Such a band counting only rows of print that lie in lines: a photograph
// on the page left out. False where no lines run across the page.
bool BandOfLines(Pix* AInk, TRect& ABand);

// Where ink fills every row of a strip (an eighth of the page wide) over at
// least ALines lines of print: a picture's part of that strip.
std::vector<TRect> InkedRunsOverLines(Pix* AInk, int ALines);

// The share of the changes between ink and paper along the rows of ABand
// that lie in lines of print.
double LineShare(Pix* AInk, const TRect& ABand);

// Ink, or a grey page, turned by AAngle degrees, so lines skewed by that
// much lie flat; the same size, white brought in at the corners.
TPix StraightInk(Pix* AInk, float AAngle);

// The share of rows without ink between the first and the last inked row of
// straight ink: the gaps between lines of print.
double GapShare(Pix* AStraight);

// Whether the rows of straight ink run at least eight times as long as they
// are high, as lines of print do.
bool LinesAreLong(Pix* AStraight);

// Print of a flattened page, grain and specks left out: 1 where printed,
// the parts touching the edge included.
TPix MarksOf(Pix* AFlat);

// Whether a page holds any print.
bool HoldsPrint(Pix* AFlat);

// A line of print alone: rows [From, To) of the page. Above and below it
// may lie parts of lines the edge cut through (Above, Below: the rows up to
// which and from which they reach; 0 and the height where there are none).
struct TLoneLine {
  int From = 0, To = 0, Above = 0, Below = 0;
};
bool FindLoneLine(Pix* AFlat, TLoneLine& ALine);

// The ink of a lone line; the parts of lines cut through above and below
// whitened on the page.
TPix LoneLineInk(Pix* AFlat, const TLoneLine& ALine);

// Whether a lone line's Latin print stands upright (1), hangs upside down
// (-1), or does not tell (0).
int LineStands(Pix* AInk);

// Photographs whitened on the page and taken out of its ink.
void WhitenPhotographs(Pix* APage, Pix* AInk);
