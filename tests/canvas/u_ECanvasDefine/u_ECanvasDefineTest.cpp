/*
 * Pins the canvas definitions that records, streams and drawing code rely on byte for byte: the
 * ordinal of each pen tool and draw message, the packed 37-byte layout of the stroke and message
 * records, and the init and fini pair that creates and frees the shared resampler. It also checks
 * the nearest-neighbour resampler's copying, scaling and clipping. The record tests copy a filled
 * struct into a byte array and read fields back at fixed offsets, so any padding, reordering or
 * change of field size fails here. The resampler tests draw from Numbered bitmaps, where each
 * pixel holds its own position, so a pixel taken from the wrong place shows a different value.
 */
#include "canvas/u_ECanvasDefine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

// Reads a T from any byte offset. memcpy avoids an aligned load. The value comes out in host byte
// order, and the offsets below expect little-endian.
template <typename T>
T ReadLE(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The ordinals are stored in records and streams, so each tool must keep its number. A size of 1
// keeps Tool a single byte at offset 0 of RDrawData.
TEST(u_ECanvasDefine, PenToolOrdinals) {
  const std::array<std::pair<TPenTool, int>, 18> table{{{ptNone, 0},      {ptPen, 1},        {ptBrush, 2},
                                                        {ptMarker, 3},    {ptEraser, 4},     {ptEraserRect, 5},
                                                        {ptArea, 6},      {ptMove, 7},       {ptRectangle, 8},
                                                        {ptCircle, 9},    {ptLine, 10},      {ptUnderline, 11},
                                                        {ptStamp, 12},    {ptPosition, 13},  {ptAdjustFigure, 14},
                                                        {ptAccent, 15},   {ptCopy, 16},      {ptFillrect, 17}}};
  for (const auto& [tool, ord] : table) EXPECT_EQ(static_cast<int>(tool), ord);
  EXPECT_EQ(sizeof(TPenTool), 1u);
}

// The array index is the expected ordinal, so the messages must stay in declaration order from 0;
// for example, dmZoom is 6.
TEST(u_ECanvasDefine, DrawMsgOrdinals) {
  const std::array<TDrawMsg, 9> order{dmNone,         dmNew,       dmPenPosition, dmPenColor, dmPenThickness,
                                      dmEraserAll,    dmZoom,      dmColorBoard,  dmMove};
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(static_cast<size_t>(order[i]), i);
}

// Traced layout: Tool at 0 (1 byte), Color at 1..4, Thickness at 5..8, SP at 9..20 as three
// floats, EP at 21..32, Time at 33..36. 1+4+4+12+12+4 = 37, so the struct has no padding.
TEST(u_ECanvasDefine, DrawDataBytesAreBackToBack) {
  RDrawData d{};
  d.Tool = ptFillrect;
  d.Color = 0x00332211;
  d.Thickness = 2.5f;
  d.SP = TRealPoint{1.0f, 2.0f, 3.0f};
  d.EP = TRealPoint{4.0f, 5.0f, 6.0f};
  d.Time = 0xA1B2C3D4;
  unsigned char bytes[37];
  static_assert(sizeof d == sizeof bytes);
  std::memcpy(bytes, &d, sizeof bytes);
  // ptFillrect is ordinal 17 in the table above.
  EXPECT_EQ(bytes[0], 17);
  EXPECT_EQ(bytes[1], 0x11);  // red in the low byte, first
  EXPECT_EQ(bytes[2], 0x22);
  EXPECT_EQ(bytes[3], 0x33);
  EXPECT_EQ(bytes[4], 0x00);
  EXPECT_EQ(ReadLE<float>(bytes + 5), 2.5f);
  const std::array<std::pair<int, float>, 6> floats{{{9, 1}, {13, 2}, {17, 3}, {21, 4}, {25, 5}, {29, 6}}};
  for (const auto& [off, v] : floats) EXPECT_EQ(ReadLE<float>(bytes + off), v) << off;
  // Time's low byte 0xD4 comes first and its high byte 0xA1 last, which is little-endian.
  EXPECT_EQ(bytes[33], 0xD4);
  EXPECT_EQ(bytes[36], 0xA1);

  // And back: a stream record read from bytes gives the same fields.
  RDrawData back;
  std::memcpy(&back, bytes, sizeof back);
  // Packed fields are copied to locals before the checks because a possibly misaligned member
  // cannot bind to the const reference that EXPECT_EQ takes.
  const TRealPoint ep = back.EP;
  EXPECT_EQ(back.Tool, ptFillrect);
  EXPECT_EQ(ep.y, 5.0f);
  const uint32_t time = back.Time;
  EXPECT_EQ(time, 0xA1B2C3D4u);
}

// TMsgData: Msg at 0, SP at 1..12, Rect at 13..28 as four int32, Data at 29..32, Time at 33..36,
// again 37 bytes. The negative Rect and Data values show the sign survives.
TEST(u_ECanvasDefine, MsgDataBytesAreBackToBack) {
  TMsgData m{};
  m.Msg = dmZoom;
  m.SP = TRealPoint{7.0f, 8.0f, 9.0f};
  m.Rect = TRect{-1, 2, 300, -40000};
  m.Data = -150;
  m.Time = 77;
  unsigned char bytes[37];
  static_assert(sizeof m == sizeof bytes);
  std::memcpy(bytes, &m, sizeof bytes);
  // dmZoom is ordinal 6.
  EXPECT_EQ(bytes[0], 6);
  EXPECT_EQ(ReadLE<float>(bytes + 1), 7.0f);
  EXPECT_EQ(ReadLE<float>(bytes + 9), 9.0f);
  EXPECT_EQ(ReadLE<int32_t>(bytes + 13), -1);
  EXPECT_EQ(ReadLE<int32_t>(bytes + 17), 2);
  EXPECT_EQ(ReadLE<int32_t>(bytes + 21), 300);
  EXPECT_EQ(ReadLE<int32_t>(bytes + 25), -40000);
  EXPECT_EQ(ReadLE<int32_t>(bytes + 29), -150);
  EXPECT_EQ(ReadLE<uint32_t>(bytes + 33), 77u);
}

// Setting MaxPressure between the calls shows that Fini resets TabletInfo as well as nulling
// CanvasResampler.
TEST(u_ECanvasDefine, InitCreatesOneResamplerAndFiniFreesIt) {
  u_ECanvasDefine_Init();
  ASSERT_NE(CanvasResampler, nullptr);
  TabletInfo.MaxPressure = 1024;
  u_ECanvasDefine_Fini();
  EXPECT_EQ(CanvasResampler, nullptr);
  EXPECT_EQ(TabletInfo.MaxPressure, 0);
}

// Each opaque pixel holds y*16+x, which is unique while the width stays at 16 or below.
platform::Bitmap32 Numbered(int w, int h) {
  platform::Bitmap32 b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.SetPixel(x, y, 0xFF000000u | uint32_t(y * 16 + x));
  return b;
}

// The destination rect {1,1,5,4} covers x 1..4 and y 1..3, so Right and Bottom are exclusive.
// Everything else keeps the cleared 0.
TEST(u_ECanvasDefine, NearestResamplerCopiesEqualSizesOneToOne) {
  const platform::Bitmap32 src = Numbered(4, 3);
  platform::Bitmap32 dst(6, 5);
  dst.Clear(0);
  TNearestResampler().Resample(dst, TRect{1, 1, 5, 4}, src, TRect{0, 0, 4, 3});
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x < 5 && y >= 1 && y < 4;
      EXPECT_EQ(dst.Pixel(x, y), inside ? src.Pixel(x - 1, y - 1) : 0u) << x << "," << y;
    }
}

// Doubling maps destination (x,y) to source (x/2,y/2), and halving the doubled bitmap must give
// back the original exactly.
TEST(u_ECanvasDefine, NearestResamplerDoublesAndHalves) {
  const platform::Bitmap32 src = Numbered(3, 2);
  platform::Bitmap32 up(6, 4);
  TNearestResampler().Resample(up, TRect{0, 0, 6, 4}, src, TRect{0, 0, 3, 2});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(up.Pixel(x, y), src.Pixel(x / 2, y / 2));
  platform::Bitmap32 down(3, 2);
  TNearestResampler().Resample(down, TRect{0, 0, 3, 2}, up, TRect{0, 0, 6, 4});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(down.Pixel(x, y), src.Pixel(x, y));
}

TEST(u_ECanvasDefine, NearestResamplerClipsRectanglesOutsideTheBitmaps) {
  const platform::Bitmap32 src = Numbered(4, 4);
  platform::Bitmap32 dst(4, 4);
  dst.Clear(0);
  // The 4x4 destination rect starting at -2 loses its off-bitmap part without shifting the
  // mapping, so destination (0,0) takes source (2,2).
  TNearestResampler().Resample(dst, TRect{-2, -2, 2, 2}, src, TRect{0, 0, 4, 4});
  EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(2, 2));
  EXPECT_EQ(dst.Pixel(1, 1), src.Pixel(3, 3));
  EXPECT_EQ(dst.Pixel(2, 2), 0u);
  dst.Clear(0);
  // Destination pixels that map outside the source, such as (3,3) from (5,5), are left untouched.
  TNearestResampler().Resample(dst, TRect{0, 0, 4, 4}, src, TRect{2, 2, 6, 6});  // half outside the source
  EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(2, 2));
  EXPECT_EQ(dst.Pixel(3, 3), 0u);
  dst.Clear(0x12345678);
  // Left 3 is past Right 1, so the rect is empty and the fill colour survives.
  TNearestResampler().Resample(dst, TRect{3, 0, 1, 4}, src, TRect{0, 0, 4, 4});  // inverted: nothing
  EXPECT_EQ(dst.Pixel(2, 2), 0x12345678u);
}

}  // namespace
