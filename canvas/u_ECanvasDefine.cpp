/*
 * Defines the canvas's shared tablet description and resampler, the nearest-neighbour stretch, and
 * the memory stream's writes and reads. Init creates the one resampler and Fini frees it and
 * clears the tablet description; reads that would pass the data's end raise EReadError.
 */
#include "canvas/u_ECanvasDefine.h"

#include <algorithm>
#include <cstring>

TTabletInfo TabletInfo;
TNearestResampler* CanvasResampler = nullptr;

void TNearestResampler::Resample(platform::Bitmap32& Dst, const TRect& DstRect, const platform::Bitmap32& Src,
                                 const TRect& SrcRect) const {
  // 64-bit arithmetic: rectangles may come from far outside the bitmaps.
  const int64_t dw = int64_t(DstRect.Right) - DstRect.Left;
  const int64_t dh = int64_t(DstRect.Bottom) - DstRect.Top;
  const int64_t sw = int64_t(SrcRect.Right) - SrcRect.Left;
  const int64_t sh = int64_t(SrcRect.Bottom) - SrcRect.Top;
  if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0 || Dst.Empty() || Src.Empty()) return;
  const int64_t y0 = std::max<int64_t>(DstRect.Top, 0), y1 = std::min<int64_t>(DstRect.Bottom, Dst.Height());
  const int64_t x0 = std::max<int64_t>(DstRect.Left, 0), x1 = std::min<int64_t>(DstRect.Right, Dst.Width());
  for (int64_t y = y0; y < y1; ++y) {
    // Sample the source at the centre of each destination pixel.
    const int64_t sy = SrcRect.Top + ((2 * (y - DstRect.Top) + 1) * sh) / (2 * dh);
    // Source rows and columns outside the bitmap leave their destination pixels as they were.
    if (sy < 0 || sy >= Src.Height()) continue;
    const uint32_t* srow = Src.ScanLine(static_cast<int>(sy));
    uint32_t* drow = Dst.ScanLine(static_cast<int>(y));
    for (int64_t x = x0; x < x1; ++x) {
      const int64_t sx = SrcRect.Left + ((2 * (x - DstRect.Left) + 1) * sw) / (2 * dw);
      if (sx < 0 || sx >= Src.Width()) continue;
      drow[x] = srow[sx];
    }
  }
}

void u_ECanvasDefine_Init() {
  // Calling Init again keeps the existing resampler.
  if (!CanvasResampler) CanvasResampler = new TNearestResampler;
}

void u_ECanvasDefine_Fini() {
  delete CanvasResampler;
  CanvasResampler = nullptr;
  TabletInfo = TTabletInfo{};
}

void TMemoryStream::Write(const void* Buffer, qsizetype Count) {
  if (Count <= 0) return;
  // Writing inside the data overwrites it; only writing past its end grows it.
  if (Position + Count > Data.size()) Data.resize(Position + Count);
  std::memcpy(Data.data() + Position, Buffer, size_t(Count));
  Position += Count;
}

void TMemoryStream::ReadBuffer(void* Buffer, qsizetype Count) {
  // The checks come before any copy, so a failed read leaves both buffer and position unchanged.
  if (Count < 0 || Position < 0 || Position + Count > Data.size()) throw EReadError();
  if (Count > 0) std::memcpy(Buffer, Data.constData() + Position, size_t(Count));
  Position += Count;
}
