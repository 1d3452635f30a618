#pragma once
// Shared stroke types of the drawing canvas and its stroke pump, the pen
// tablet description and the canvas's one nearest-neighbour resampler.
// RDrawData and TMsgData are stored byte for byte in stroke streams, so
// their layouts are fixed (packed, little-endian).
#include "platform/gr32/Bitmap32.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

using TColor = uint32_t;  // $00BBGGRR: red in the low byte

// The 32-bit pixel of a colour: opaque, bytes B, G, R, A in memory.
constexpr uint32_t Color32(TColor c) {
  return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
constexpr TColor ColorOf32(uint32_t c) { return ((c >> 16) & 0xFFu) | (c & 0xFF00u) | ((c & 0xFFu) << 16); }

// A read past the end of a stream.
class EReadError : public std::runtime_error {
public:
  EReadError() : std::runtime_error("Stream read error") {}
};

// Bytes in memory with a position, as stroke streams are kept.
class TMemoryStream {
public:
  QByteArray Data;
  qsizetype Position = 0;
  qsizetype Size() const { return Data.size(); }
  void SetSize(qsizetype Value) { Data.resize(Value); }
  void Write(const void* Buffer, qsizetype Count);
  // Reads exactly Count bytes or raises EReadError, leaving the position.
  void ReadBuffer(void* Buffer, qsizetype Count);
};

struct TRect {
  int32_t Left;
  int32_t Top;
  int32_t Right;
  int32_t Bottom;
};
inline bool operator==(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// The ordinal is what a stroke record stores: never reorder.
enum TPenTool : uint8_t {
  ptNone,
  ptPen,
  ptBrush,
  ptMarker,
  ptEraser,
  ptEraserRect,
  ptArea,
  ptMove,
  ptRectangle,
  ptCircle,
  ptLine,
  ptUnderline,
  ptStamp,
  ptPosition,
  ptAdjustFigure,
  ptAccent,
  ptCopy,
  ptFillrect,
};

// r: the pen's maximum opacity in percent, or the brush's radius.
// Trivial on purpose: it sits unaligned inside the packed records below.
struct TRealPoint {
  float x;
  float y;
  float r;
};
static_assert(sizeof(TRealPoint) == 12 && std::is_trivial_v<TRealPoint>);

#pragma pack(push, 1)
struct RDrawData {
  TPenTool Tool;
  TColor Color;
  float Thickness;
  TRealPoint SP;
  TRealPoint EP;
  uint32_t Time;  // tick count in milliseconds when the record was made
};

enum TDrawMsg : uint8_t {
  dmNone,
  dmNew,
  dmPenPosition,
  dmPenColor,
  dmPenThickness,
  dmEraserAll,
  dmZoom,
  dmColorBoard,
  dmMove,
};

struct TMsgData {
  TDrawMsg Msg;
  TRealPoint SP;
  TRect Rect;
  int32_t Data;
  uint32_t Time;
};
#pragma pack(pop)

static_assert(sizeof(RDrawData) == 37);
static_assert(offsetof(RDrawData, Color) == 1 && offsetof(RDrawData, Thickness) == 5 &&
              offsetof(RDrawData, SP) == 9 && offsetof(RDrawData, EP) == 21 && offsetof(RDrawData, Time) == 33);
static_assert(sizeof(TMsgData) == 37);
static_assert(offsetof(TMsgData, SP) == 1 && offsetof(TMsgData, Rect) == 13 && offsetof(TMsgData, Data) == 29 &&
              offsetof(TMsgData, Time) == 33);
static_assert(sizeof(TPenTool) == 1 && sizeof(TDrawMsg) == 1);
static_assert(std::is_trivial_v<RDrawData> && std::is_trivial_v<TMsgData>);

// One queued stroke piece; exactly one owner at a time.
class TDrawData {
public:
  RDrawData DrawInfo{};
};

struct TTabletInfo {
  QString Model;
  QString Driver;
  int32_t MaxPressure = 0;
  int32_t MaxX = 0;
  int32_t MaxY = 0;
  int32_t PreLevel = 0;
};

// Nearest-neighbour stretch of one rectangle of a bitmap into a rectangle of
// another; both rectangles are clipped to their bitmaps pixel by pixel.
class TNearestResampler {
public:
  void Resample(platform::Bitmap32& Dst, const TRect& DstRect, const platform::Bitmap32& Src,
                const TRect& SrcRect) const;
};

extern TTabletInfo TabletInfo;
extern TNearestResampler* CanvasResampler;

void u_ECanvasDefine_Init();
void u_ECanvasDefine_Fini();
