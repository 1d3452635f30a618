// Reader.exe's first stage: the paper found in the picture (cut out of the
// desk, an open book's two pages, a sheet seen at a slant) and its light
// made even (a shadow across it lifted, light print on grey paper kept).
#pragma once

#include <leptonica/allheaders.h>

#include <utility>
#include <vector>

struct TRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// Owns one Leptonica picture.
struct TPix {
  Pix* P = nullptr;
  TPix() = default;
  explicit TPix(Pix* APix) : P(APix) {}
  TPix(TPix&& AOther) noexcept : P(std::exchange(AOther.P, nullptr)) {}
  TPix& operator=(TPix&& AOther) noexcept {
    if (this != &AOther) {
      pixDestroy(&P);
      P = std::exchange(AOther.P, nullptr);
    }
    return *this;
  }
  ~TPix() { pixDestroy(&P); }
  explicit operator bool() const { return P != nullptr; }
};

// The four corners of a sheet of paper, in the picture's pixels: top left,
// top right, bottom right, bottom left.
struct TCorners {
  float X[4] = {}, Y[4] = {};
};

// Otsu's level between the dark and the light of an 8 bpp picture; AGap is
// the distance between the two classes' means.
int OtsuLevel(Pix* AGrey, int& AGap);

// The largest light region and the large ones lying beside it, level with it
// and close to it: the two pages of an open book parted by their dark fold,
// or the parts of a page that a band of shadow crosses. AFold: the middle
// of a narrow upright gap between two parts of like width, the fold of a
// book; -1 without one.
TRect JoinPaperParts(std::vector<TRect> AParts, int& AFold);

// Seen at a slant, a sheet's opposite sides differ in length: one end of the
// page is narrower than the other.
bool IsKeystoned(const TCorners& AC);

// The paper lying on a dark desk: the largest light region (with the parts
// JoinPaperParts joins to it), when there is desk around it. False for a
// scan or an area picture, which are all page. AFold: an open book's fold,
// -1 for one sheet; ACorners: the sheet's corners, when it is one sheet
// (AOneSheet), not pages joined; AShaded: whether the sheet runs on under
// a shadow over an edge, darker there than the desk elsewhere.
bool FindPaper(Pix* AGrey, TRect& APaper, bool AAllowWhole = false, int* AFold = nullptr,
               TCorners* ACorners = nullptr, bool* AOneSheet = nullptr, bool* AShaded = nullptr);

// The paper found again on a picture of paper already cut out of the desk
// and then turned AAngle degrees straight: the desk left lies in rims no
// wider than the turn's corners; where the sheet was found running on under
// a shadow (AShaded), an end cut off deeper than that is paper in the
// shadow, kept up to where the desk begins. AFold as FindPaper's.
TRect FindPaperAgain(Pix* AStraight, float AAngle, int& AFold, bool AShaded);

// The fold of an open book whose fold is too light to part its pages on the
// desk: a narrow upright band down the middle of a spread (wider than high)
// clearly darker than the paper beside it. Its x, or -1.
int FindFold(Pix* AGrey);

TPix Clip(Pix* APix, const TRect& ABox);

// A sheet seen at a slant drawn out to the rectangle it is: its corners to
// those of a AW x AH picture.
TPix Unslant(Pix* APix, const TCorners& AC, int AW, int AH);

// A grey page flattened onto white, however the light fell on it. APaper:
// the page is paper already found and cut out of the desk, so a shadow
// across it is lifted however dark, even as dark as the desk.
TPix Flatten(Pix* AGrey, bool APaper = false);
