// The pixel budget every picture reader checks a header against, free of Qt
// so that the outside programs' readers hold the same line.
#pragma once

#include <cstdint>

namespace platform {

// The most pixels a picture from outside may declare in its header: a
// 15000 x 15000 scan, far above the largest camera shot or board picture
// (the board holds at most 50 million). Every reader checks the header against
// it before decoding anything, so a few bytes never cost gigabytes.
constexpr int64_t kMaxPicturePixels = 15000ll * 15000;

// True when a picture of AWidth x AHeight is not empty and within the budget.
constexpr bool WithinPixelBudget(int64_t AWidth, int64_t AHeight) {
  // Each side alone first, so the product cannot overflow.
  return AWidth > 0 && AHeight > 0 && AWidth <= kMaxPicturePixels && AHeight <= kMaxPicturePixels &&
         AWidth * AHeight <= kMaxPicturePixels;
}

}  // namespace platform
