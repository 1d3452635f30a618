#include "Light.h"

#include <algorithm>
#include <utility>

#include "Thresholds.h"

bool EvenlyLit(Pix* AGrey) {
  TPix cells(pixScaleGrayMinMax(AGrey, kEvenCell, kEvenCell, L_CHOOSE_MAX));
  const int cw = cells ? pixGetWidth(cells.P) : 0, ch = cells ? pixGetHeight(cells.P) : 0;
  // A sixteenth of the shorter side: inside any page's margin.
  const int margin = std::max(1, std::min(cw, ch) / 16);
  TPix margins(cells ? pixCreate(cw, ch, 1) : nullptr);
  if (!margins) return false;
  pixSetAll(margins.P);
  if (cw > 2 * margin && ch > 2 * margin)
    pixRasterop(margins.P, margin, margin, cw - 2 * margin, ch - 2 * margin, PIX_CLR, nullptr, 0, 0);
  Numa* histo = pixGetGrayHistogramMasked(cells.P, margins.P, 0, 0, 1);
  if (!histo) return false;
  double h[256] = {}, total = 0;
  for (int i = 0; i < 256; ++i) {
    l_float32 v = 0;
    numaGetFValue(histo, i, &v);
    h[i] = v;
    total += v;
  }
  numaDestroy(&histo);
  auto level = [&](double AShare) {
    double sum = 0;
    for (int i = 0; i < 256; ++i)
      if ((sum += h[i]) >= AShare * total) return i;
    return 255;
  };
  return total > 0 && level(0.5) >= kEvenPaper && level(0.95) - level(0.05) <= kEvenSpread;
}

bool EvenTheLight(TPageRecord& ARecord) {
  Pix* page = ARecord.Straight.P;
  const bool paper = ARecord.Geo.Paper;
  // Nothing cut, turned or straightened since the page was found: the page
  // flattened then is the page flattened now, and its lone line lies where it was found.
  const bool same = ARecord.CutFlat && !ARecord.Geo.Changed();
  // A clean, evenly lit page is read as it is, as the engine reads it. A lone
  // line is read flattened, and where that reads below clear as it is too
  // (Plain): either reading garbles some lines the other reads right.
  ARecord.EvenlyLit = !ARecord.Line && EvenlyLit(page);
  ARecord.Page = ARecord.EvenlyLit ? TPix(pixCopy(nullptr, page))
                 : same            ? std::move(ARecord.CutFlat)
                                   : Flatten(page, paper);
  ARecord.CutFlat = TPix();
  if (!ARecord.Page) return false;
  TLoneLine lone = ARecord.Lone;
  if (ARecord.Line && (same || FindLoneLine(ARecord.Page.P, lone))) {
    ARecord.Ink = LoneLineInk(ARecord.Page.P, lone);
    ARecord.Plain = TPix(pixCopy(nullptr, page));
    if (ARecord.Plain) LoneLineInk(ARecord.Plain.P, lone);
  } else {
    ARecord.Ink = InkOf(ARecord.Page.P);
  }
  if (!ARecord.Ink) return false;
  ARecord.Blank = !HoldsPrint(ARecord.Page.P);
  // Read as it is, a photograph's darks are solid ink; flattened, what is
  // left dark is shade over print (a book's gutter) and is read.
  if (ARecord.EvenlyLit) WhitenPhotographs(ARecord.Page.P, ARecord.Ink.P);
  RemoveRules(ARecord.Page.P, ARecord.Ink.P);
  return true;
}
