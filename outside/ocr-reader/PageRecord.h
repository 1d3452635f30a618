// The record of one page carried through the reader's chain of stages:
// find the paper -> which way up -> straighten -> even the light -> read
// -> write. Each stage fills in what it decides; a later stage reads it and
// never works it out again.
#pragma once

#include <leptonica/allheaders.h>

#include <string>
#include <vector>

#include "Geometry.h"
#include "Layout.h"
#include "Paper.h"
#include "TextPdf.h"

struct TPageRecord {
  // As it came: the picture and the resolution it declares (0: none).
  Pix* Picture = nullptr;
  int OwnDpi = 0;

  // How the page is made out of the picture; each stage adds its part:
  // finding the paper the cut (Paper, Outer, Slanted, Slant) and the quarter
  // turn of a line running down the page (Quads); which way up a page's turn
  // and skew (Quads, Angle); straightening the cut inside the paper's edge
  // (Inner); reading the enlargement (Scale) and the turn of a lone line
  // that read poorly as it lay (Quads).
  TPageGeometry Geo;
  // Find the paper: the page cut out of the desk (grey), and whether it holds
  // one line alone, across it or running down it (Sideways: turned a
  // quarter by Geo.Quads to lie across).
  TPix Cut;
  bool Line = false;
  bool Sideways = false;
  // The sheet runs on under a shadow over one of its edges, darker there
  // than the desk elsewhere: cut again once straight, it is kept whole.
  bool Shaded = false;
  // The cut page flattened, turned as its lone line lies, where a stage after
  // needs it: a page's turn is sought on it, and a page nothing changes
  // after is read as it. For a lone line, where it lies on that page.
  TPix CutFlat;
  TLoneLine Lone;

  // Straighten: the cut page turned upright, straightened and, paper, cut
  // again inside its edge; an open book's fold on it (before enlarging), -1
  // for one page.
  TPix Straight;
  int Fold = -1;

  // Even the light: the page as read, grey and upright, evenly lit or
  // flattened (EvenlyLit), and its ink. Plain: of a lone line, the page not
  // flattened, read too where the flattened one reads below clear.
  bool EvenlyLit = false;
  TPix Page, Ink, Plain;
  bool Blank = false;  // no print: nothing to read
  int Dpi = 300;

  // Read: the page's columns, each side of an open book's fold; Ready once
  // the page is made ready for the engine (enlarged, its fold whitened, its
  // columns found). Read: read already while telling which way up it lies,
  // its Text and Words kept.
  std::vector<TColumn> Columns;
  bool Ready = false;
  bool Read = false;
  std::string Text;
  std::vector<TTextWord> Words;
};
