#pragma once
// The two decoders of Preview.cpp that read outside bytes with our own code;
// open here for the fuzz target.
#include "Preview.h"

#include <cstddef>
#include <cstdint>

namespace platform::preview {

// Limits on what outside bytes may make us do.
constexpr int64_t kMaxPixels = 1ll << 30;             // header size of a picture we try at all
constexpr int64_t kMaxWholeInterlacedPixels = 1 << 24; // interlaced PNGs are decoded whole
constexpr long kMaxJpegMemory = 256l << 20;            // libjpeg's working memory (progressive buffers)
constexpr int kMaxJpegScans = 1000;

bool IsJpeg(const uint8_t* data, size_t size);
bool IsPng(const uint8_t* data, size_t size);

// Fill APreview (Image fitted into ABox, FullSize, Error). Never throw.
void DecodeJpeg(const uint8_t* data, size_t size, const QSize& ABox, TPicturePreview& APreview);
void DecodePng(const uint8_t* data, size_t size, const QSize& ABox, TPicturePreview& APreview);

}  // namespace platform::preview
