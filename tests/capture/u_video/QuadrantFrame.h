#pragma once
#include "platform/gr32/Bitmap32.h"

#include <cstdint>

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Top-left red, top-right green, bottom-left blue, bottom-right white: where a
// quarter lands after a turn, a mirror or a crop shows in one pixel.
inline platform::Bitmap32 QuadrantFrame(int w, int h) {
  platform::Bitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, y < h / 2 ? (x < w / 2 ? kRed : kGreen) : (x < w / 2 ? kBlue : kWhite));
  return b;
}
