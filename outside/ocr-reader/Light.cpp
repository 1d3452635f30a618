#include "Light.h"

#include <utility>

#include "Thresholds.h"

bool EvenlyLit(Pix* AGrey) {
  TPix cells(pixScaleGrayMinMax(AGrey, kEvenCell, kEvenCell, L_CHOOSE_MAX));
  Numa* histo = cells ? pixGetGrayHistogram(cells.P, 1) : nullptr;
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
  RemoveRules(ARecord.Page.P, ARecord.Ink.P);
  return true;
}
