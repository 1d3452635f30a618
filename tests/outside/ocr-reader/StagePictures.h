// Small pictures for the reader's stage tests, made in the test.
#pragma once

#include "Paper.h"

#include <QImage>

#include <algorithm>
#include <functional>

namespace stagepictures {

// An 8 bpp picture of AW x AH whose every pixel is AValue(x, y).
inline TPix Grey(int AW, int AH, const std::function<int(int, int)>& AValue) {
  TPix pix(pixCreate(AW, AH, 8));
  for (int y = 0; y < AH; ++y)
    for (int x = 0; x < AW; ++x) pixSetPixel(pix.P, x, y, std::clamp(AValue(x, y), 0, 255));
  return pix;
}

// A little grain, the same every run.
inline int Grain(int x, int y) { return int((x * 7919u + y * 104729u) % 13) - 6; }

// Heavy print: letters 24 x 40 pixels with gaps of 12, words of five
// letters 30 apart; a line of it from AX to AX + AW at AY (rows AY to AY + 40).
inline bool InLine(int x, int y, int AX, int AY, int AW) {
  if (x < AX || x >= AX + AW || y < AY || y >= AY + 40) return false;
  const int inWord = (x - AX) % (5 * 36 + 30);
  return inWord < 5 * 36 && inWord % 36 < 24 && (inWord % 36 < 8 || inWord % 36 >= 16 || (y - AY) % 20 < 8);
}

// The grey picture of a Qt picture.
inline TPix FromImage(const QImage& AImage) {
  const QImage grey = AImage.convertToFormat(QImage::Format_Grayscale8);
  return Grey(grey.width(), grey.height(), [&](int x, int y) { return grey.constScanLine(y)[x]; });
}

// The mean of APix (8 bpp) over the pixels AWhere holds.
inline double MeanWhere(Pix* APix, const std::function<bool(int, int)>& AWhere) {
  double sum = 0;
  long n = 0;
  for (int y = 0; y < int(pixGetHeight(APix)); ++y)
    for (int x = 0; x < int(pixGetWidth(APix)); ++x) {
      if (!AWhere(x, y)) continue;
      l_uint32 v = 0;
      pixGetPixel(APix, x, y, &v);
      sum += v;
      ++n;
    }
  return n ? sum / n : -1;
}

}  // namespace stagepictures
