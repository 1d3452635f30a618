/*
 * A drawing canvas widget on a 32-bit image view: mouse and tablet input becomes stroke records
 * that are queued to a draw pump (TDrawThread), which paints into the shown bitmap and reports
 * finished areas through a target that only repaints. Three bitmaps are kept in step: the shown
 * picture, a base bitmap holding the background, and a back buffer taken when a stroke or image
 * begins, from which undo snapshots are cut. Loaded images and stamps float as bitmap layers until
 * a double-click, click or new press merges them, and accents are rendered by a private pump and
 * shown as a blinking layer. Zooming resamples the base and the picture to a new size. Strokes and
 * control messages go out through callbacks, and SetDrawMsg and LoadPBFFromStream take them back
 * in.
 */
#include "canvas/u_EDrawCanvas.h"

#include "platform/codecs/Codecs.h"
#include "platform/codecs/Metafile.h"
#include "platform/gr32/Cursors.h"
#include "platform/process/TickCount.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

using platform::Bitmap32;
using platform::TMarkKind;
using platform::TOverlayMark;

// Process-wide tablet hook; while it is null, tablet handling is skipped and plain mouse
// coordinates are used. It fills up to 64 packets of three values (x, y, pressure) whose x and y
// are offset by the widget's position before use.
TTabletPacketsProc TabletPacketsProc = nullptr;

namespace {

// Nearest integer, halves to even.
int Near(double v) { return static_cast<int>(std::nearbyint(v)); }

// Stamps stroke records and messages whose caller passes a time of 0.
uint32_t TickCount() { return platform::GetTickCount(); }

// tfPen streams a point to the pump on every move, tfShape and tfArea rubber-band a rectangle that
// is acted on at release, tfMove drags the view, and tfNone starts nothing on a drag.
enum class TToolFamily { tfNone, tfPen, tfShape, tfArea, tfMove };

// One row per tool: what a drag does, the cursor the setter picks, the cursor
// on entering the canvas, and the outline shown while dragging.
struct TToolInfo {
  TPenTool Tool;
  TToolFamily Family;
  int SetCursor;
  int EnterCursor;
  TMarkKind Band;
};

using F = TToolFamily;
using M = TMarkKind;
// Indices into the process-wide cursor table, shared with kCursorArt, which loads the art for each
// of them.
constexpr int crPen = 1, crBrush = 2, crMarker = 3, crMove = 4, crZoom = 5, crEraser = 6, crFigure = 7;
// Lookup is a linear search, so row order only matters in that the first row is the fallback.
// ptStamp picks the hand cursor when set but index 0 on entering, and ptCopy does the reverse with
// the zoom cursor.
const TToolInfo kBoardTools[] = {
    {ptNone, F::tfNone, 0, 0, M::mkNone},
    {ptPen, F::tfPen, crPen, crPen, M::mkNone},
    {ptBrush, F::tfPen, crBrush, crBrush, M::mkNone},
    {ptMarker, F::tfPen, crMarker, crMarker, M::mkNone},
    {ptEraser, F::tfPen, crEraser, crEraser, M::mkNone},
    {ptEraserRect, F::tfShape, 0, 0, M::mkRectangle},
    {ptArea, F::tfArea, crZoom, crZoom, M::mkRectangle},
    {ptMove, F::tfMove, crMove, crMove, M::mkNone},
    {ptRectangle, F::tfShape, crFigure, crFigure, M::mkRectangle},
    {ptCircle, F::tfShape, crFigure, crFigure, M::mkEllipse},
    {ptLine, F::tfShape, crFigure, crFigure, M::mkLine},
    {ptUnderline, F::tfNone, 0, 0, M::mkNone},
    {ptStamp, F::tfNone, platform::crHandPoint, 0, M::mkNone},
    {ptPosition, F::tfNone, 0, 0, M::mkNone},
    {ptAdjustFigure, F::tfPen, 0, 0, M::mkNone},
    {ptAccent, F::tfPen, 0, 0, M::mkNone},
    {ptCopy, F::tfArea, 0, crZoom, M::mkRectangle},
    {ptFillrect, F::tfShape, crFigure, crFigure, M::mkRectangle},
};

// A tool missing from the table gets the ptNone row: family tfNone, cursor index 0 and no band.
const TToolInfo& ToolInfo(TPenTool t) {
  for (const TToolInfo& i : kBoardTools)
    if (i.Tool == t) return i;
  return kBoardTools[0];
}

// The program's cursors, in the order they are loaded, with their hot spots
// on a 32 x 32 picture.
struct TCursorArt {
  const char* Name;
  int Index;
  int HotX, HotY;
};
const TCursorArt kCursorArt[] = {
    {"BRUSH", crBrush, 3, 28}, {"PEN", crPen, 3, 28},     {"MARKER", crMarker, 4, 27}, {"ERASER", crEraser, 16, 16},
    {"FIGURE", crFigure, 16, 16}, {"ZOOM", crZoom, 13, 13}, {"MOVE", crMove, 16, 16},
};

// The table is process-wide: a second canvas finds the cursors loaded.
void LoadCanvasCursors() {
  // An entry is skipped when its index is already set, which makes the load happen once per
  // process, when the resource is missing, or when the SVG does not parse; a skipped cursor leaves
  // its index unset.
  for (const TCursorArt& a : kCursorArt) {
    const QString path = QStringLiteral(":/lumidesk/cursors/%1.svg").arg(QLatin1String(a.Name));
    if (platform::TScreenCursors::Has(a.Index) || !QFile::exists(path)) continue;
    QSvgRenderer svg(path);
    if (!svg.isValid()) continue;
    // The SVG is drawn scaled into a clear 32 x 32 premultiplied image, which is why the hot spots
    // are given on that grid.
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    svg.render(&p);
    p.end();
    platform::TScreenCursors::Set(a.Index, QCursor(QPixmap::fromImage(img), a.HotX, a.HotY));
  }
}

// The pump's target: the picture is the bitmap the view shows, so a finished
// area only needs repainting.
class TViewCanvas : public TCanvas {
public:
  explicit TViewCanvas(platform::TImgView32* View) : FView(View) {}
  void CopyRect(const TRect& r, const Bitmap32&) override {
    // TRect is right- and bottom-exclusive here: {10,20,30,25} becomes QRect(10,20,20,5). The
    // bitmap argument goes unused because the pump has already drawn into the view's own bitmap.
    FView->Changed(QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top));
  }

private:
  platform::TImgView32* FView;
};

// For example, {30,5,10,20} becomes {10,5,30,20}.
TRect Normalised(TRect r) {
  return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
          std::max(r.Top, r.Bottom)};
}

// A QRect built from two points includes both of them, so {10,20,30,25} gives a width of 21 and a
// height of 6, one more than the exclusive conversion in TViewCanvas.
QRect Corners(const TRect& r) { return QRect(QPoint(r.Left, r.Top), QPoint(r.Right, r.Bottom)); }

// The product is taken in 64 bits so large sizes cannot overflow, and a zero or negative side is
// rejected.
bool FitsBudget(int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= TDrawCanvas::MaxBitmapPixels; }

Bitmap32 FromQImage(const QImage& img) {
  Bitmap32 b;
  b.FromImage(img);
  return b;
}

// The picture is opaque: strokes keep a pixel's alpha, so a clear pixel
// would hide them on screen while the saved file shows them.
void FlattenOntoWhite(Bitmap32& b, TRect r) {
  // Each channel becomes (c*a + 255*(255-a) + 127) / 255 and the alpha becomes 255. With a = 0 any
  // colour turns white; with a = 128 and c = 0 the result is 32512 / 255 = 127. The rectangle must
  // lie inside the bitmap.
  for (int y = r.Top; y < r.Bottom; ++y) {
    uint32_t* p = b.ScanLine(y);
    for (int x = r.Left; x < r.Right; ++x) {
      const uint32_t c = p[x], a = c >> 24;
      if (a == 255) continue;
      uint32_t out = 0xFF000000u;
      for (int sh = 0; sh < 24; sh += 8) out |= ((((c >> sh) & 0xFF) * a + 255 * (255 - a) + 127) / 255) << sh;
      p[x] = out;
    }
  }
}

// RGB32 drops the alpha, so every export is opaque.
QImage OpaqueImage(const Bitmap32& b) { return b.View().convertToFormat(QImage::Format_RGB32); }

// The picture files the canvas knows: ".BMP" and ".JPG" only.
bool KnownPictureFile(const QString& filename) {
  // The comparison is made on the upper-cased suffix, so "a.jpg" is accepted while "a.jpeg" and
  // "a.png" are not.
  const QString ext = QFileInfo(filename).suffix().toUpper();
  return ext == QLatin1String("BMP") || ext == QLatin1String("JPG");
}

// An unreadable file raises platform::EPictureError.
QImage ReadPicture(const QString& filename) {
  // An unknown extension or a missing file yields a null image, which callers take to mean "do
  // nothing".
  if (!KnownPictureFile(filename) || !QFileInfo::exists(filename)) return QImage();
  return platform::LoadPicture(filename);
}

// ".WMF" (and ".EMF" where this system can draw it), for LoadImage and
// SetStamp; empty for any other or a missing file. An unreadable one raises
// platform::EPictureError.
platform::TMetafile ReadMetafile(const QString& filename) {
  // An unknown format, a format this system cannot read or a missing file returns the metafile
  // empty, and callers then fall back to ReadPicture.
  platform::TMetafile metafile;
  const platform::TMetafileFormat format = platform::MetafileFormatOf(filename);
  if (format != platform::TMetafileFormat::None && platform::CanReadMetafile(format) && QFileInfo::exists(filename))
    metafile.LoadFromFile(filename);
  return metafile;
}

}  // namespace

// ------------------------------------------------------------ blink layer

TBlinkThread::TBlinkThread() {
  // Each timeout of the timer, every Interval milliseconds, runs BlinkStep.
  FTimer.setInterval(Interval);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { BlinkStep(); });
}

// The alpha moves by FCount each tick, and when it would leave 0..255 the step's sign flips and
// the value is clamped, so the layer fades in and out. For example, alpha 250 with step 10 gives
// 260, the step becomes -10 and the alpha 255, and the next tick gives 245. A missing layer or an
// empty bitmap skips the tick.
void TBlinkThread::BlinkStep() {
  if (!layer || layer->Bitmap.Empty()) return;
  int v = int(layer->MasterAlpha) + FCount;
  if (v < 0 || v > 255) FCount = -FCount;
  v = std::clamp(v, 0, 255);
  layer->MasterAlpha = static_cast<uint8_t>(v);
  layer->Changed();
}

TBlinkBitmaplayer::TBlinkBitmaplayer(platform::TLayerCollection* ALayerCollection)
    : TBitmapLayer(ALayerCollection), FBlinkThread(std::make_unique<TBlinkThread>()) {
  // The layer is linked before Start so that the first tick finds it.
  FBlinkThread->layer = this;
  FBlinkThread->Start();
}

TBlinkBitmaplayer::~TBlinkBitmaplayer() {
  // The back-pointer is cleared first, so any BlinkStep reached after this point returns at once
  // instead of touching the dying layer.
  FBlinkThread->layer = nullptr;
  FBlinkThread->Terminate();
}

// ------------------------------------------------------------ undo stack

void TUndoClass::DropOldest() {
  // Precondition: the stack is not empty. The byte total is reduced before the entry is freed.
  FBytes -= FData.front()->Bytes();
  FData.pop_front();
}

// A null entry is ignored, and a snapshot larger than MaxBytes is discarded without emptying the
// stack. Otherwise the oldest entries are dropped until there is room under both MaxCount and
// MaxBytes, and the new entry goes on top.
void TUndoClass::Push(std::unique_ptr<TUndoData> Data) {
  if (!Data) return;
  const size_t bytes = Data->Bytes();
  if (bytes > MaxBytes) return;
  while (!FData.empty() && (Count() >= MaxCount || FBytes + bytes > MaxBytes)) DropOldest();
  FBytes += bytes;
  FData.push_back(std::move(Data));
}

// Entries come off last-in first-out. An empty stack gives null, and the byte total always matches
// the entries that remain.
std::unique_ptr<TUndoData> TUndoClass::Pop() {
  if (FData.empty()) return nullptr;
  std::unique_ptr<TUndoData> d = std::move(FData.back());
  FData.pop_back();
  FBytes -= d->Bytes();
  return d;
}

void TUndoClass::Clear() {
  FData.clear();
  FBytes = 0;
}

// ------------------------------------------------------------ creation

TDrawCanvas::TDrawCanvas(QWidget* AOwner, int w, int h, bool EnableMouseEvent, QImage::Format /*PixelFormat*/,
                         bool Transparent)
    : TImgView32(AOwner), FMinCanvasWidth(w), FMinCanvasHeight(h), FCanvasWidth(w), FCanvasHeight(h) {
  SetColor(QColor(0xFF, 0xFF, 0xFF));
  resize(w, h);
  MoveTo(QPoint(0, 0));
  Bitmap().SetSize(w, h);
  // The mouse handlers are hooked only when EnableMouseEvent is set, while enter and leave are
  // hooked in every case.
  if (EnableMouseEvent) {
    OnMouseDown = [this](QObject* s, TMouseButton b, TShiftState sh, int x, int y, platform::TCustomLayer* l) {
      FOnMouseDown(s, b, sh, x, y, l);
    };
    OnMouseMove = [this](QObject* s, TShiftState sh, int x, int y, platform::TCustomLayer* l) {
      FOnMouseMove(s, sh, x, y, l);
    };
    OnMouseUp = [this](QObject* s, TMouseButton b, TShiftState sh, int x, int y, platform::TCustomLayer* l) {
      FOnMouseUp(s, b, sh, x, y, l);
    };
  }
  OnMouseEnter = [this] { CMMouseEnter(); };
  OnMouseLeave = [this] { CMMouseLeave(); };
  // Cursors are loaded before anything picks one through SetPenTool.
  LoadCanvasCursors();
  // Clear runs before the pump exists; it touches only layers, event lists and bitmaps. It gives
  // the picture and the base their first size and colour.
  Clear();
  FScreenCanvas = std::make_unique<TViewCanvas>(this);
  FDrawThread = std::make_unique<TDrawThread>(FScreenCanvas.get(), false, Transparent);
  // The pump keeps pointers to these two bitmaps, so they must outlive it. Elsewhere std::swap
  // exchanges their contents, which keeps these addresses valid.
  FDrawThread->SetBaseBitmap(&FBaseBitmap);
  FDrawThread->SetDrawBitmap(&Bitmap());
  FDrawThread->Callback_Drawing = [this](TRect r) { DoDrawing(r); };
  FDrawThread->Start();
  // This must come after the pump is created, because the setter forwards the value to it.
  SetMouseSen(4);
  SetAdjustAngle(100);
}

TDrawCanvas::~TDrawCanvas() {
  // The pump draws into our bitmaps: it ends before they go.
  FDrawThread.reset();
  // Layers, including blink layers with running timers, are removed after the pump is gone.
  Layers().Clear();
}

// ------------------------------------------------------------ events and messages

void TDrawCanvas::DoDrawing(TRect rect) {
  // Called by the pump with the area it has just drawn, and handed on to the owner's callback if
  // one is set.
  if (Callback_Drawing) Callback_Drawing(rect);
}

// Records a stroke in FDrawEvent, the list that SendPBFToStream writes, and reports it at once. A
// Time of 0 means "now".
void TDrawCanvas::AddDrawEvent(TPenTool Tool, TColor AColor, float AWidth, TRealPoint SP, TRealPoint EP,
                               uint32_t Time) {
  auto d = std::make_unique<TDrawData>();
  d->DrawInfo = RDrawData{Tool, AColor, AWidth, SP, EP, Time ? Time : TickCount()};
  FDrawEvent.push_back(std::move(d));
  if (Callback_DrawEvent) Callback_DrawEvent(*FDrawEvent.back());
}

// Accent samples go to a separate list that DrawAccent consumes; no callback is fired.
void TDrawCanvas::AddAccentEvent(TPenTool Tool, TColor AColor, float AWidth, TRealPoint SP, TRealPoint EP,
                                 uint32_t Time) {
  auto d = std::make_unique<TDrawData>();
  d->DrawInfo = RDrawData{Tool, AColor, AWidth, SP, EP, Time ? Time : TickCount()};
  FAccentEvent.push_back(std::move(d));
}

// Used when replaying, so every tool is both drawn and recorded, unlike QueueStroke.
void TDrawCanvas::SetDrawEvent(TPenTool Tool, TColor AColor, float AWidth, TRealPoint SP, TRealPoint EP) {
  auto* d = new TDrawData;
  d->DrawInfo = RDrawData{Tool, AColor, AWidth, SP, EP, TickCount()};
  // A raw new is used because the pump takes ownership and frees the record itself.
  FDrawThread->Push(d);  // the pump owns it now
  AddDrawEvent(Tool, AColor, AWidth, SP, EP, 0);
}

// ptAdjustFigure samples are drawn only as a preview and not recorded; the lines or ellipse that
// FinishFigure queues in their place are recorded.
void TDrawCanvas::QueueStroke(TPenTool Tool, TColor Color, float Width, TRealPoint SP, TRealPoint EP) {
  auto* d = new TDrawData;
  d->DrawInfo = RDrawData{Tool, Color, Width, SP, EP, TickCount()};
  FDrawThread->Push(d);  // the pump owns it now
  if (Tool != ptAdjustFigure) AddDrawEvent(Tool, Color, Width, SP, EP, 0);
}

void TDrawCanvas::ClearEvent() { FDrawEvent.clear(); }
void TDrawCanvas::ClearAccentEvent() { FAccentEvent.clear(); }

// Every outgoing message is stamped with the current tick before the callback sees it.
void TDrawCanvas::SendMsg(TMsgData m) {
  m.Time = TickCount();
  if (Callback_DrawMsg) Callback_DrawMsg(m);
}
// A Data value of -1 means "no value"; for dmZoom, SetDrawMsg reads -1 as "use the rectangle".
void TDrawCanvas::SendDrawMsg(TDrawMsg Msg) { SendMsg(TMsgData{Msg, {}, {}, -1, 0}); }
void TDrawCanvas::SendDrawMsgData(TDrawMsg Msg, int32_t Data) { SendMsg(TMsgData{Msg, {}, {}, Data, 0}); }
void TDrawCanvas::SendDrawMsgPoint(TDrawMsg Msg, TRealPoint Point) { SendMsg(TMsgData{Msg, Point, {}, -1, 0}); }
void TDrawCanvas::SendDrawMsgRect(TDrawMsg Msg, TRect Rect) { SendMsg(TMsgData{Msg, {}, Rect, -1, 0}); }

void TDrawCanvas::SendBmpBG() {
  if (Callback_DrawBmpBG) Callback_DrawBmpBG(OpaqueImage(Bitmap()));
}

void TDrawCanvas::SendColorBG(TColor Value) {
  if (Callback_DrawColorBg) Callback_DrawColorBg(Value);
}

// Applies a message received from elsewhere. Pen colour and thickness go through the setters,
// which send the same message out again.
void TDrawCanvas::SetDrawMsg(TDrawMsg DrawMsg, int32_t Data, TRect Rect, TRealPoint SP) {
  switch (DrawMsg) {
    case dmPenPosition: FDrawThread->Draw_Move(SP); break;
    case dmPenColor: SetPenColor(static_cast<TColor>(Data)); break;
    // The thickness travels in the third value of the point, as SetPenWidth sends it.
    case dmPenThickness: SetPenWidth(SP.r); break;
    case dmEraserAll: EraserAll(); break;
    case dmZoom:
      if (Data == -1) SetZoomRect(Rect);
      else SetZoom(Data);
      break;
    case dmColorBoard: SetBackGround(static_cast<TColor>(Data)); break;
    // The received position is rounded to whole pixels, with halves going to even.
    case dmMove: SetCanvasPosition(QPoint(Near(SP.x), Near(SP.y))); break;
    default: break;
  }
}

void TDrawCanvas::SetCanvasPosition(QPoint Value) {
  SetLeft(Value.x());
  SetTop(Value.y());
}

// Callers use this before reading or restoring bitmaps, so that every queued piece has been drawn
// first.
void TDrawCanvas::WaitForPump() { FDrawThread->Drain(); }

// ------------------------------------------------------------ properties

void TDrawCanvas::SetPenTool(TPenTool Value) {
  // The cursor comes from the table's SetCursor column. Switching away from the stamp while a
  // stamp layer exists discards every layer without merging and unhooks the stamp click.
  FPenTool = Value;
  setCursor(platform::TScreenCursors::Get(ToolInfo(Value).SetCursor));
  if (Value != ptStamp && FindStampLayer()) {
    DropLayers(false);
    OnClick = nullptr;
  }
}

// The pump, the owner and any listener all learn the new colour, in that order.
void TDrawCanvas::SetPenColor(TColor Value) {
  FPenColor = Value;
  FDrawThread->SetPenColor(Value);
  if (Callback_ChangeColor) Callback_ChangeColor(Value);
  SendDrawMsgData(dmPenColor, static_cast<int32_t>(Value));
}

void TDrawCanvas::SetPenWidth(float Value) {
  FPenWidth = Value;
  FDrawThread->SetPenWidth(Value);
  if (Callback_ChangeThickness) Callback_ChangeThickness(Value);
  SendDrawMsgPoint(dmPenThickness, TRealPoint{0, 0, Value});
}

void TDrawCanvas::SetMouseSen(int Value) {
  // Clamped to 1..13, so 0 gives 1 and 20 gives 13. The brush divides its distance by this value.
  FMouseSen = std::clamp(Value, 1, 13);
  FDrawThread->SetMouseSen(FMouseSen);
}

// The angle limit in degrees used by RecognizeFigure, clamped to 100..150.
void TDrawCanvas::SetAdjustAngle(int Value) { FAdjustAngle = std::clamp(Value, 100, 150); }

// ------------------------------------------------------------ layers

int TDrawCanvas::ImageLayerCount() const {
  // Counts the floating image layers, the stamp (Tag 999) included.
  int n = 0;
  for (int i = 0; i < Layers().Count(); ++i)
    if (dynamic_cast<TUserBitmapLayer*>(Layers().Items(i))) ++n;
  return n;
}

TUserBitmapLayer* TDrawCanvas::FindStampLayer() const {
  // If several layers carry Tag 999, the last one in layer order is returned.
  TUserBitmapLayer* found = nullptr;
  for (int i = 0; i < Layers().Count(); ++i)
    if (auto* l = dynamic_cast<TUserBitmapLayer*>(Layers().Items(i)); l && l->Tag == 999) found = l;
  return found;
}

void TDrawCanvas::DropBlinkLayers() {
  // Accent samples belong to the blink layers, so they are cleared together.
  Layers().RemoveIf([](platform::TCustomLayer* l) { return dynamic_cast<TBlinkBitmaplayer*>(l) != nullptr; });
  ClearAccentEvent();
}

void TDrawCanvas::DropOtherLayers() {
  // The opposite of DropBlinkLayers: every layer except the blink layers goes.
  Layers().RemoveIf([](platform::TCustomLayer* l) { return dynamic_cast<TBlinkBitmaplayer*>(l) == nullptr; });
}

// Src is resampled to R's size into a temporary bitmap, which is then blended onto Dst, clipped to
// Dst and keeping Dst's alpha. Fully clear pixels are skipped and opaque ones copy their colour.
// Otherwise a channel mixes as (f*a + d*(255-a) + 127) / 255; for example f = 200, d = 100 and a =
// 128 give 150. Empty, oversized or out-of-budget areas do nothing.
void TDrawCanvas::StretchBlend(Bitmap32& Dst, TRect R, const Bitmap32& Src) const {
  const int w = R.Right - R.Left, h = R.Bottom - R.Top;
  if (w <= 0 || h <= 0 || Src.Empty() || !FitsBudget(w, h)) return;
  Bitmap32 t(w, h);
  CanvasResampler->Resample(t, TRect{0, 0, w, h}, Src, TRect{0, 0, Src.Width(), Src.Height()});
  // Clipping: with R.Left = -5, a width of 20 and Dst 100 wide, x runs from 5 to 20.
  const int x0 = std::max(0, -R.Left), y0 = std::max(0, -R.Top);
  const int x1 = std::min(w, Dst.Width() - R.Left), y1 = std::min(h, Dst.Height() - R.Top);
  for (int y = y0; y < y1; ++y) {
    const uint32_t* s = t.ScanLine(y);
    uint32_t* d = Dst.ScanLine(y + R.Top) + R.Left;
    for (int x = x0; x < x1; ++x) {
      const uint32_t f = s[x], a = f >> 24;
      if (a == 0) continue;
      if (a == 255) {
        d[x] = (d[x] & 0xFF000000u) | (f & 0x00FFFFFFu);
        continue;
      }
      uint32_t out = d[x] & 0xFF000000u;
      for (int sh = 0; sh < 24; sh += 8) {
        const uint32_t fc = (f >> sh) & 0xFF, bc = (d[x] >> sh) & 0xFF;
        out |= ((fc * a + bc * (255 - a) + 127) / 255) << sh;
      }
      d[x] = out;
    }
  }
}

// Rubber bands go first, so only image and blink layers are left to walk. Without Merge, blink
// layers go too. With Merge, each image is undo-snapshotted and then blended into both the picture
// and the base, so a later EraserAll keeps it as background. Blink layers survive a merge.
void TDrawCanvas::DropLayers(bool Merge) {
  Layers().RemoveIf([](platform::TCustomLayer* l) { return dynamic_cast<platform::TRubberbandLayer*>(l) != nullptr; });
  if (!Merge) {
    Layers().Clear();
    return;
  }
  for (int i = 0; i < Layers().Count(); ++i) {
    auto* l = dynamic_cast<TUserBitmapLayer*>(Layers().Items(i));
    if (!l) continue;
    // A location is in client pixels of the picture as shown now, whatever
    // the zoom the layer was made at: it lands exactly there.
    const platform::TFloatRect L = l->Location();
    TRect r;
    r.Left = Near(L.Left);
    r.Top = Near(L.Top);
    // The right edge is the rounded left plus the rounded width, which keeps the layer's size:
    // Left 10.5 and Right 30.5 give 10 and 30.
    r.Right = Near(L.Right - L.Left) + r.Left;
    r.Bottom = Near(L.Bottom - L.Top) + r.Top;
    // PushUndo then widens this rectangle by three pen widths and snapshots it from the back
    // buffer.
    FUndoRect = r;
    PushUndo();
    StretchBlend(Bitmap(), r, l->Bitmap);
    StretchBlend(FBaseBitmap, r, l->Bitmap);
  }
  DropOtherLayers();
  Changed();
}

void TDrawCanvas::LayersDblClick() { DropLayers(true); }

void TDrawCanvas::LoadImage(const QImage& Value, bool Transparent, TColor TransparentColor) {
  LoadImage(FromQImage(Value), Transparent, TransparentColor);
}

void TDrawCanvas::LoadImage(const platform::TMetafile& Value, bool Transparent, TColor TransparentColor) {
  LoadImage(Value.Picture(), Transparent, TransparentColor);
}

// A metafile is tried first, then BMP or JPG; any other file is quietly ignored.
void TDrawCanvas::LoadImage(const QString& Filename, bool Transparent, TColor TransparentColor) {
  if (const platform::TMetafile metafile = ReadMetafile(Filename); !metafile.Empty()) {
    LoadImage(metafile, Transparent, TransparentColor);
    return;
  }
  const QImage img = ReadPicture(Filename);
  if (!img.isNull()) LoadImage(img, Transparent, TransparentColor);
}

// The back buffer is captured when the first image arrives, so merges snapshot the picture as it
// was before any image. Unless FIsMultiLoadImage is set, a new image discards earlier floating
// ones without merging them. Any exception ends the load quietly.
void TDrawCanvas::LoadImage(const Bitmap32& Value, bool Tranparent, TColor TransparentColor) {
  try {
    if (Value.Empty()) return;
    if (ImageLayerCount() == 0) FBackBuffer.Assign(Bitmap());
    else if (!FIsMultiLoadImage) DropLayers(false);
    auto* layer = Layers().Add<TUserBitmapLayer>();
    layer->Scale = FZoomValue;
    layer->DrawMode = platform::TDrawMode::dmBlend;
    layer->MasterAlpha = 255;
    layer->Bitmap.Assign(Value);
    if (Tranparent) {
      FTransparentColor = TransparentColor;
      // Only pixels exactly equal to the key colour become clear; their colour is kept, so
      // blending them adds nothing.
      const uint32_t key = Color32(TransparentColor);
      uint32_t* p = layer->Bitmap.Bits();
      for (size_t i = 0, n = size_t(Value.Width()) * size_t(Value.Height()); i < n; ++i)
        if (p[i] == key) p[i] &= 0x00FFFFFFu;
    }
    // A double-click anywhere merges every floating image.
    OnDblClick = [this] { LayersDblClick(); };
    auto* band = Layers().Add<platform::TRubberbandLayer>();
    band->MinWidth = 1;
    band->MinHeight = 1;
    band->ChildLayer = layer;
    band->Visible = true;
    band->MouseEvents = true;
    const int w = Value.Width(), h = Value.Height();
    // Centred in the parent and given in canvas coordinates: a parent 800 wide, an image 200 wide
    // and x() = 50 give 400 - 100 - 50 = 250.
    const float left = float(ParentWidth() / 2 - w / 2 - x()), top = float(ParentHeight() / 2 - h / 2 - y());
    band->SetLocation({left, top, left + float(w), top + float(h)});
  } catch (...) {
  }
}

void TDrawCanvas::SetStamp(const QImage& Bitmap) { SetStamp(FromQImage(Bitmap)); }

void TDrawCanvas::SetStamp(const platform::TMetafile& Emf) { SetStamp(Emf.Picture()); }

void TDrawCanvas::SetStamp(const QString& Filename) {
  if (const platform::TMetafile metafile = ReadMetafile(Filename); !metafile.Empty()) {
    SetStamp(metafile);
    return;
  }
  const QImage img = ReadPicture(Filename);
  if (!img.isNull()) SetStamp(img);
}

// Earlier layers are discarded, the stamp is keyed on its top-left pixel, and the tool switches,
// which SetPenTool allows because the tool is ptStamp.
void TDrawCanvas::SetStamp(const Bitmap32& Bitmap32) {
  DropLayers(false);
  AddStampLayer(Bitmap32, true);
  SetPenTool(ptStamp);
}

// The stamp has no rubber band. Tag 999 lets FOnMouseMove find it and keep it under the pointer,
// and each click stamps it.
void TDrawCanvas::AddStampLayer(const Bitmap32& Bmp, bool Transparent) {
  try {
    if (Bmp.Empty()) return;
    if (ImageLayerCount() == 0) FBackBuffer.Assign(Bitmap());
    else if (!FIsMultiLoadImage) DropLayers(false);
    auto* layer = Layers().Add<TUserBitmapLayer>();
    layer->Scale = FZoomValue;
    layer->Tag = 999;
    layer->Bitmap.Assign(Bmp);
    if (Transparent) {
      // The top-left pixel is the key: a stamp with a white corner loses every white pixel.
      const uint32_t key = Bmp.Pixel(0, 0);
      FTransparentColor = ColorOf32(key);
      uint32_t* p = layer->Bitmap.Bits();
      for (size_t i = 0, n = size_t(Bmp.Width()) * size_t(Bmp.Height()); i < n; ++i)
        if (p[i] == key) p[i] &= 0x00FFFFFFu;
    }
    OnClick = [this] { StampClick(); };
    const QPoint c = CursorPos();
    const int w = Bmp.Width(), h = Bmp.Height();
    layer->SetLocation({float(c.x() - w / 2), float(c.y() - h / 2), float(c.x() + w / 2), float(c.y() + h / 2)});
  } catch (...) {
  }
}

// Blends a copy into the shown picture only, not into the base, so EraserAll removes the stamps.
// The layer stays for repeated stamping, and each stamp pushes its own undo snapshot first.
void TDrawCanvas::StampClick() {
  TUserBitmapLayer* l = FindStampLayer();
  if (!l) return;
  const platform::TFloatRect L = l->Location();
  TRect r;
  r.Left = Near(L.Left);
  r.Top = Near(L.Top);
  r.Right = Near(L.Right - L.Left) + r.Left;
  r.Bottom = Near(L.Bottom - L.Top) + r.Top;
  FUndoRect = r;
  PushUndo();
  StretchBlend(Bitmap(), r, l->Bitmap);
  Changed();
}

// ------------------------------------------------------------ backgrounds

bool TDrawCanvas::CommitPicture(Bitmap32& Picture) {
  // Both copies are made before anything changes, so a failed allocation
  // leaves the canvas as it was.
  try {
    Bitmap32 base, back;
    base.Assign(Picture);
    back.Assign(Picture);
    // Afterwards the caller's Picture holds the old shown bitmap, and the base and back buffer
    // both hold the new picture.
    std::swap(Bitmap(), Picture);
    std::swap(FBaseBitmap, base);
    std::swap(FBackBuffer, back);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Base and back buffer are set to match the picture, zoom returns to 100 %, the view takes the
// canvas size, floating layers are discarded and undo history is cleared.
void TDrawCanvas::ResetCanvas() {
  FBaseBitmap.Assign(Bitmap());
  FBackBuffer.Assign(Bitmap());
  FZoomValue = 1.0f;
  SetViewSize(FCanvasWidth, FCanvasHeight);
  SetColor(QColor(Color32(FBGColor)));
  DropLayers(false);
  FUndo.Clear();
  Changed();
}

// Starts a fresh picture of the minimum size in one colour. If allocation fails, nothing changes.
void TDrawCanvas::SetBackGround(TColor Value) {
  Bitmap32 pic;
  try {
    pic.SetSize(FMinCanvasWidth, FMinCanvasHeight);
  } catch (const std::bad_alloc&) {
    return;
  }
  pic.Clear(Color32(Value));
  if (!CommitPicture(pic)) return;
  FCanvasWidth = FMinCanvasWidth;
  FCanvasHeight = FMinCanvasHeight;
  FBGColor = Value;
  ResetCanvas();
  SendColorBG(Value);
}

void TDrawCanvas::SetBackGround(const QImage& Value, bool isResize) { SetBackGround(FromQImage(Value), isResize); }

// The canvas grows to fit the image: a minimum of 1024 x 768 and a 1200 x 600 image give a 1200 x
// 768 canvas with the image at top 84.
void TDrawCanvas::SetBackGround(const Bitmap32& B, bool /*isResize*/) {
  const int w = B.Width(), h = B.Height();
  if (w <= 0 || h <= 0) return;  // nothing to show: the drawing stays
  const int cw = std::max(FMinCanvasWidth, w), ch = std::max(FMinCanvasHeight, h);
  if (!FitsBudget(cw, ch)) return;
  Bitmap32 pic;
  try {
    // At 100 % with an unchanged size the previous background shows around a
    // smaller picture; otherwise the new canvas starts white.
    if (FZoomValue == 1.0f && !Bitmap().Empty() && !FBaseBitmap.Empty() && width() == cw && height() == ch &&
        FBaseBitmap.Width() == cw && FBaseBitmap.Height() == ch) {
      pic.Assign(FBaseBitmap);
    } else {
      pic.SetSize(cw, ch);
      pic.Clear(Color32(0xFFFFFF));
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  // Centred with (canvas - size) div 2: an odd size loses no column.
  const int left = (cw - w) / 2, top = (ch - h) / 2;
  pic.CopyFrom(B, 0, 0, w, h, left, top);
  FlattenOntoWhite(pic, TRect{left, top, left + w, top + h});
  if (!CommitPicture(pic)) return;
  // White matches the fill of a new canvas, so Clear and SendToBitmap pad with white.
  FBGColor = 0xFFFFFF;
  FCanvasWidth = cw;
  FCanvasHeight = ch;
  // Strokes, accents, floating layers and figure samples all belong to the old picture.
  ClearEvent();
  DropBlinkLayers();
  DropOtherLayers();
  FAdjustPointList.clear();
  FDrawPointList.clear();
  ResetCanvas();
  SendBmpBG();
}

// Drawn onto a white picture of its own size, as a bitmap background.
void TDrawCanvas::SetBackGround(const platform::TMetafile& Value, bool isResize) {
  SetBackGround(Value.Picture(), isResize);
}

// Only BMP and JPG are read here; metafiles go through the TMetafile overload.
void TDrawCanvas::SetBackGround(const QString& filename, bool isResize) {
  const QImage img = ReadPicture(filename);
  if (!img.isNull()) SetBackGround(img, isResize);
}

// The base at the current zoom size, with its alpha dropped.
void TDrawCanvas::GetBackGround(QImage* Bmp) const {
  if (Bmp) *Bmp = OpaqueImage(FBaseBitmap);
}

void TDrawCanvas::Clear() {
  ClearEvent();
  DropBlinkLayers();
  DropOtherLayers();
  FAdjustPointList.clear();
  FDrawPointList.clear();
  FUndo.Clear();
  // The background stays when it matches the picture at the current zoom,
  // so erasing at 300 % keeps the zoomed background and size.
  const int zw = Near(FCanvasWidth * double(FZoomValue)), zh = Near(FCanvasHeight * double(FZoomValue));
  if (!Bitmap().Empty() && !FBaseBitmap.Empty() && width() == zw && height() == zh && FBaseBitmap.Width() == zw &&
      FBaseBitmap.Height() == zh) {
    Bitmap().Assign(FBaseBitmap);
  } else {
    Bitmap().SetSize(FCanvasWidth, FCanvasHeight);
    Bitmap().Clear(Color32(FBGColor));
    FBaseBitmap.Assign(Bitmap());
  }
  Changed();
}

// Clear has already dropped strokes, layers and undo; copying the base again leaves only the
// background before dmEraserAll is broadcast.
void TDrawCanvas::EraserAll() {
  Clear();
  Bitmap().Assign(FBaseBitmap);
  Changed();
  SendDrawMsg(dmEraserAll);
}

// ------------------------------------------------------------ zoom

bool TDrawCanvas::TryResampleZoom(int Percent) {
  // The percent is clamped to MinZoomPercent..MaxZoomPercent, and an unchanged zoom returns true
  // without a message. Both bitmaps are resampled from their current contents, and a failed budget
  // check or allocation returns false with nothing changed.
  Percent = std::clamp(Percent, MinZoomPercent, MaxZoomPercent);
  const float z = float(Percent) / 100.0f;
  if (z == FZoomValue) return true;
  // The size comes from the canvas size, not from the current bitmap: 800 x 600 at 150 % gives
  // 1200 x 900.
  const int W = Near(FCanvasWidth * double(z)), H = Near(FCanvasHeight * double(z));
  if (!FitsBudget(W, H)) return false;
  Bitmap32 base, pic;
  try {
    base.SetSize(W, H);
    pic.SetSize(W, H);
  } catch (const std::bad_alloc&) {
    return false;
  }
  CanvasResampler->Resample(base, TRect{0, 0, W, H}, FBaseBitmap,
                            TRect{0, 0, FBaseBitmap.Width(), FBaseBitmap.Height()});
  CanvasResampler->Resample(pic, TRect{0, 0, W, H}, Bitmap(), TRect{0, 0, Bitmap().Width(), Bitmap().Height()});
  std::swap(FBaseBitmap, base);
  std::swap(Bitmap(), pic);
  FZoomValue = z;
  SetViewSize(W, H);
  Changed();
  SendDrawMsgData(dmZoom, Percent);
  return true;
}

void TDrawCanvas::ResampleZoom(int Percent) { TryResampleZoom(Percent); }

// Clamped to 100..300, narrower than TryResampleZoom. The widget's offset keeps its ratio to the
// centring offset: a parent 1000 wide with width 800 gives dx0 = 100; at 1.5 the width becomes
// 1200 and dx1 = -100, so left 50 becomes -50. A zero offset is replaced by 1 so the division
// cannot fail.
void TDrawCanvas::SetZoom(int Percent) {
  const int P = std::clamp(Percent, 100, 300);
  const int L0 = x(), T0 = y();
  int dx0 = ParentWidth() / 2 - width() / 2, dy0 = ParentHeight() / 2 - height() / 2;
  if (dx0 == 0) dx0 = 1;
  if (dy0 == 0) dy0 = 1;
  if (!TryResampleZoom(P)) return;
  const int dx1 = ParentWidth() / 2 - width() / 2, dy1 = ParentHeight() / 2 - height() / 2;
  SetLeft(Near(double(dx1 * L0) / dx0));
  SetTop(Near(double(dy1 * T0) / dy0));
  Changed();
  SendDrawMsgData(dmZoom, P);
}

// Area is in screen pixels at the current zoom and is divided back to 100 %. The zoom fits the
// larger ratio: an 800 x 600 canvas and a 200 x 200 area give max(4, 3) = 400, capped at 300. The
// view is then centred on the area's middle using the whole-number part of the zoom (250 gives 2).
// Returns -1 when the area is empty or resampling fails.
int TDrawCanvas::SetZoomRect(TRect Area) {
  const double z = FZoomValue;
  const TRect A{Near(Area.Left / z), Near(Area.Top / z), Near(Area.Right / z), Near(Area.Bottom / z)};
  const int w = std::abs(A.Left - A.Right), h = std::abs(A.Top - A.Bottom);
  if (w == 0 || h == 0) return -1;
  const float s = std::max(float(FCanvasWidth) / float(w), float(FCanvasHeight) / float(h));
  int Z = Near(s * 100.0f);
  if (Z >= 300) Z = 300;
  if (!TryResampleZoom(Z)) return -1;
  const int cx = std::min(A.Left, A.Right) + w / 2, cy = std::min(A.Top, A.Bottom) + h / 2;
  const int f = Z / 100;
  SetLeft(ParentWidth() / 2 - cx * f);
  SetTop(ParentHeight() / 2 - cy * f);
  Changed();
  SendDrawMsgRect(dmZoom, A);
  return Z;
}

// ------------------------------------------------------------ output

void TDrawCanvas::SendToBitmap(QImage* Bmp) const {
  if (!Bmp) return;
  Bitmap32 t(FCanvasWidth, FCanvasHeight);
  t.Clear(Color32(FBGColor));
  const Bitmap32& pic = Bitmap();
  if (!pic.Empty()) {
    // Always the whole picture at 100 %: a zoomed picture is sampled back.
    if (pic.Width() == FCanvasWidth && pic.Height() == FCanvasHeight)
      t.CopyFrom(pic, 0, 0, pic.Width(), pic.Height(), 0, 0);
    else
      CanvasResampler->Resample(t, TRect{0, 0, FCanvasWidth, FCanvasHeight}, pic,
                                TRect{0, 0, pic.Width(), pic.Height()});
  }
  *Bmp = OpaqueImage(t);
}

// Normalises, then divides by the zoom: at 2.0, {300,100,100,200} becomes {50,50,150,100}.
TRect TDrawCanvas::AreaToPicture(TRect Area) const {
  const double z = FZoomValue;
  const TRect n = Normalised(Area);
  return TRect{Near(n.Left / z), Near(n.Top / z), Near(n.Right / z), Near(n.Bottom / z)};
}

void TDrawCanvas::SendAreaToBitmap(TRect Area, QImage* Bmp) const {
  if (!Bmp) return;
  // The area as it was chosen on the screen: at a zoom, the zoomed picture's
  // pixels, at the selection's own size; beyond the picture, the background colour.
  const TRect a = Normalised(Area);
  const int w = a.Right - a.Left, h = a.Bottom - a.Top;
  if (w <= 0 || h <= 0) {
    *Bmp = QImage();
    return;
  }
  Bitmap32 t(w, h);
  t.Clear(Color32(FBGColor));
  const Bitmap32& pic = Bitmap();
  const int x0 = std::max(a.Left, 0), y0 = std::max(a.Top, 0);
  const int x1 = std::min(a.Right, pic.Width()), y1 = std::min(a.Bottom, pic.Height());
  // The copy is clipped to the picture and offset into the result: an area from x = -10 to 90 on a
  // picture 50 wide copies columns 0..50 into result column 10 onward.
  if (x1 > x0 && y1 > y0) t.CopyFrom(pic, x0, y0, x1 - x0, y1 - y0, x0 - a.Left, y0 - a.Top);
  *Bmp = OpaqueImage(t);
}

// Fails without writing when the folder is missing or the extension is not BMP or JPG. Any
// exception from saving also gives false.
bool TDrawCanvas::SendToFile(const QString& Filename) const {
  const QFileInfo fi(Filename);
  if (!fi.absoluteDir().exists()) return false;
  // Nothing written is no success.
  if (!KnownPictureFile(Filename)) return false;
  try {
    QImage img;
    SendToBitmap(&img);
    platform::SavePicture(img, Filename);
    return true;
  } catch (...) {
    return false;
  }
}

// ------------------------------------------------------------ stroke stream

int TDrawCanvas::SendPBFToStream(TMemoryStream* Stream) {
  if (!Stream) return -1;
  const int n = static_cast<int>(FDrawEvent.size());
  Stream->SetSize(qsizetype(n) * qsizetype(sizeof(RDrawData)));
  Stream->Position = 0;
  for (const auto& d : FDrawEvent) Stream->Write(&d->DrawInfo, sizeof(RDrawData));
  return n;
}

// Existing events are cleared, then each record is drawn and recorded again through SetDrawEvent
// with a fresh timestamp. Returns 0 rather than a count.
int TDrawCanvas::LoadPBFFromStream(TMemoryStream* Stream) {
  if (!Stream) return -1;
  ClearEvent();
  Stream->Position = 0;
  while (Stream->Position < Stream->Size()) {
    RDrawData d;
    Stream->ReadBuffer(&d, sizeof d);  // an incomplete record raises EReadError
    SetDrawEvent(d.Tool, d.Color, d.Thickness, d.SP, d.EP);
  }
  return 0;
}

// ------------------------------------------------------------ undo

void TDrawCanvas::ClearUndo() { FUndo.Clear(); }

// Floating layers are merged first, and each merge pushes a snapshot. With one floating image
// whose snapshot was stored, Undo at once pops that snapshot and restores the area under it from
// the back buffer.
void TDrawCanvas::Undo() {
  DropLayers(true);
  PopUndo();
}

// The rectangle is widened by three pen widths to cover the stroke's thickness. Edges are
// inclusive: pen 4 gives k = 12, so {100,100,150,120} becomes {88,88,162,132}, 75 x 45 pixels.
// Snapshots larger than MaxBytes are skipped. Pixels come from the back buffer, so they show the
// area as it was before the stroke.
void TDrawCanvas::PushUndo() {
  const int k = Near(FPenWidth * 3.0);
  FUndoRect = TRect{FUndoRect.Left - k, FUndoRect.Top - k, FUndoRect.Right + k, FUndoRect.Bottom + k};
  const int64_t w = int64_t(FUndoRect.Right) - FUndoRect.Left + 1, h = int64_t(FUndoRect.Bottom) - FUndoRect.Top + 1;
  if (w <= 0 || h <= 0 || size_t(w) * size_t(h) * 4 > TUndoClass::MaxBytes) return;
  auto d = std::make_unique<TUndoData>();
  d->PenTool = FPenTool;
  d->Scale = FZoomValue;
  d->Area = FUndoRect;
  try {
    d->BackBuf.SetSize(int(w), int(h));
  } catch (const std::bad_alloc&) {
    return;
  }
  d->BackBuf.Clear(0);
  // The corners are included and nothing is stretched: popping at the same
  // zoom puts back exactly these pixels.
  d->BackBuf.CopyFrom(FBackBuffer, FUndoRect.Left, FUndoRect.Top, int(w), int(h), 0, 0);
  FUndo.Push(std::move(d));
}

// At the same zoom the snapshot is copied back, clipped to the back buffer's size: with a.Left =
// -5, sx = 5 and copying starts at x 0. At another zoom the inclusive rectangle is scaled and
// resampled: {10,10,19,19} taken at 1.0 lands on {20,20,40,40} at 2.0.
void TDrawCanvas::PopUndo() {
  std::unique_ptr<TUndoData> d = FUndo.Pop();
  if (!d) return;
  const TRect a = d->Area;
  if (d->Scale == FZoomValue) {
    // Pixels that lay outside the picture land outside it again.
    const int w = a.Right - a.Left + 1, h = a.Bottom - a.Top + 1;
    const int sx = std::max(0, -a.Left), sy = std::max(0, -a.Top);
    const int bw = std::min(w, FBackBuffer.Width() - a.Left) - sx, bh = std::min(h, FBackBuffer.Height() - a.Top) - sy;
    Bitmap().CopyFrom(d->BackBuf, sx, sy, bw, bh, a.Left + sx, a.Top + sy);
  } else {
    const double f = double(FZoomValue) / d->Scale;
    const TRect D{Near(a.Left * f), Near(a.Top * f), Near((a.Right + 1) * f), Near((a.Bottom + 1) * f)};
    CanvasResampler->Resample(Bitmap(), D, d->BackBuf, TRect{0, 0, d->BackBuf.Width(), d->BackBuf.Height()});
  }
  Changed();
}

// ------------------------------------------------------------ mouse

bool TDrawCanvas::TabletPoint(int& X, int& Y, int& Pressure) {
  if (!TabletPacketsProc) return false;
  int32_t buf[3 * 64];
  const int n = TabletPacketsProc(buf, 64);
  if (n <= 0 || n > 64) return false;
  X = buf[3 * (n - 1)] - x();
  Y = buf[3 * (n - 1) + 1] - y();
  Pressure = buf[3 * (n - 1) + 2];
  return true;
}

// The pen maps pressure over maxP / (21 - level): maxP 1024, level 11 and p 512 give 512 * 15 /
// 102.4 = 75. The brush scales by pen width: maxP 1024, level 8, width 4 and p 1024 give 7.5. Zero
// settings fall back to fixed values.
float TDrawCanvas::TabletR(int p) const {
  const double maxP = TabletInfo.MaxPressure, level = TabletInfo.PreLevel;
  switch (FPenTool) {
    case ptPen: return maxP > 0 ? float(p * 15.0 / (maxP / (21.0 - level))) : 100.0f;
    case ptBrush: return maxP > 0 && level != 0 ? float(p * 15.0 / (maxP * level / FPenWidth)) : 1.0f;
    case ptMarker: return 60.0f;
    default: return 100.0f;
  }
}

// Grows the inclusive undo rectangle to take in the point.
void TDrawCanvas::ExtendUndoRect(int X, int Y) {
  FUndoRect.Left = std::min(FUndoRect.Left, X);
  FUndoRect.Top = std::min(FUndoRect.Top, Y);
  FUndoRect.Right = std::max(FUndoRect.Right, X);
  FUndoRect.Bottom = std::max(FUndoRect.Bottom, Y);
}

// A press on an image or band layer only drops blink layers and leaves the rest to that layer. A
// press on the bare canvas or a blink layer merges any floating images and stops there, so
// Callback_MouseDown is not fired. Shift+left drags the view; any other left press starts the
// current tool.
void TDrawCanvas::FOnMouseDown(QObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y,
                               platform::TCustomLayer* Layer) {
  // -1 marks that there is no brush anchor yet.
  FOldMoveX = -1;
  FOldMoveY = -1;
  int p = 0;
  const bool tablet = TabletPoint(X, Y, p);
  if (Layer && !dynamic_cast<TBlinkBitmaplayer*>(Layer)) {
    DropBlinkLayers();
  } else {
    DropBlinkLayers();
    if (ImageLayerCount() > 0) {
      DropLayers(true);
      return;
    }
    // Only exactly Shift with the left button drags; adding any other modifier falls through to
    // drawing.
    if (Shift == (ssShift | ssLeft)) {
      BeginViewDrag();
    } else {
      FIsDraw = Button == mbLeft;
      if (FIsDraw) {
        switch (ToolInfo(FPenTool).Family) {
          case F::tfPen: {
            // The previous stroke's queued pieces are drawn first: the back
            // buffer and the stroke list then hold all of it.
            FDrawThread->Drain();
            FBackBuffer.Assign(Bitmap());
            FUndoRect = TRect{X, Y, X, Y};
            // The third value starts at 1 for the brush, so it grows from thin, and at 100
            // otherwise; tablet pressure replaces it.
            float r = FPenTool == ptBrush ? 1.0f : 100.0f;
            if (tablet) r = TabletR(p);
            if (FPenTool == ptBrush) {
              FOldMoveX = X;
              FOldMoveY = Y;
            }
            const TRealPoint P{float(X), float(Y), r};
            FDrawThread->Draw_Move(P);
            // The start is recorded as ptPosition, matching the Draw_Move the pump has just
            // received.
            AddDrawEvent(ptPosition, FPenColor, FPenWidth, P, P, 0);
            // Adjust and accent strokes collect their samples for FinishFigure at release.
            if (FPenTool == ptAdjustFigure || FPenTool == ptAccent) {
              if (FPenTool == ptAccent) AddAccentEvent(ptPosition, FPenColor, FPenWidth, P, P, 0);
              FAdjustPoint1 = QPoint(X, Y);
              FAdjustPointList.push_back({FAdjustPoint1});
            }
            break;
          }
          case F::tfShape:
            // Shapes are drawn only at release, so the picture and snapshot are settled now.
            FDrawThread->Drain();
            FBackBuffer.Assign(Bitmap());
            FAreaRect = TRect{X, Y, X, Y};
            FUndoRect = TRect{X, Y, X, Y};
            break;
          case F::tfArea:
            // A new selection removes the previous mark.
            ClearArea();
            FAreaRect = TRect{X, Y, X, Y};
            break;
          case F::tfMove:
            BeginViewDrag();
            FIsDraw = false;
            // The view's position at the start of the drag is broadcast.
            SendDrawMsgPoint(dmMove, TRealPoint{float(x()), float(y()), 0});
            break;
          case F::tfNone: break;
        }
      }
    }
  }
  // The owner is told after the canvas has handled the press, with X and Y already replaced by
  // tablet values.
  if (Callback_MouseDown) Callback_MouseDown(Sender, Button, Shift, X, Y);
}

// Tablet packets read since the last event replace the single mouse point, each with its own
// pressure. The stamp follows the pointer whether or not a drag is under way.
void TDrawCanvas::FOnMouseMove(QObject* /*Sender*/, TShiftState /*Shift*/, int X, int Y,
                               platform::TCustomLayer* /*Layer*/) {
  std::vector<std::array<int, 3>> packets;
  if (TabletPacketsProc) {
    int32_t buf[3 * 64];
    const int n = TabletPacketsProc(buf, 64);
    for (int i = 0; i < n && i < 64; ++i) packets.push_back({buf[3 * i] - x(), buf[3 * i + 1] - y(), buf[3 * i + 2]});
    if (!packets.empty()) {
      X = packets.back()[0];
      Y = packets.back()[1];
    }
  }
  if (TUserBitmapLayer* stamp = FindStampLayer()) {
    const int w = stamp->Bitmap.Width(), h = stamp->Bitmap.Height();
    stamp->SetLocation({float(X - w / 2), float(Y - h / 2), float(X + w / 2), float(Y + h / 2)});
  }
  if (!FIsDraw) return;
  const TToolInfo& info = ToolInfo(FPenTool);
  switch (info.Family) {
    case F::tfPen: {
      auto one = [&](int px, int py, const float* tabletR) {
        ExtendUndoRect(px, py);
        float r = 100.0f;
        if (FPenTool == ptBrush) {
          // The value shrinks with speed: an anchor at (100,100) and a move to (110,100) give a
          // halfway point at (105,100) and d = 5; with width 8 and sensitivity 4, r = 8 - 1.25 =
          // 6.75. It is clamped to 1..max(width, 1).
          const double hx = (px + FOldMoveX) / 2.0, hy = (py + FOldMoveY) / 2.0;
          const double d = std::hypot(hx - FOldMoveX, hy - FOldMoveY);
          r = std::clamp(float(FPenWidth - d / FMouseSen), 1.0f, std::max(FPenWidth, 1.0f));
          // The anchor moves halfway using integer division: (110 + 100) / 2 = 105.
          FOldMoveX = (px + FOldMoveX) / 2;
          FOldMoveY = (py + FOldMoveY) / 2;
        }
        if (tabletR) r = *tabletR;
        const TRealPoint P{float(px), float(py), r};
        QueueStroke(FPenTool, FPenColor, FPenWidth, P, P);
        if (FPenTool == ptAdjustFigure || FPenTool == ptAccent) {
          if (FPenTool == ptAccent) AddAccentEvent(ptPen, FPenColor, FPenWidth, P, P, 0);
          FAdjustPoint1 = QPoint(px, py);
          FAdjustPointList.push_back({FAdjustPoint1});
        }
      };
      if (packets.empty()) {
        one(X, Y, nullptr);
      } else {
        for (const auto& pk : packets) {
          const float r = TabletR(pk[2]);
          one(pk[0], pk[1], &r);
        }
      }
      break;
    }
    case F::tfShape:
    case F::tfArea:
      // Only the far corner follows the pointer, and the outline kind comes from the table's Band
      // column.
      FAreaRect.Right = X;
      FAreaRect.Bottom = Y;
      SetRubberBand(TOverlayMark{info.Band, Corners(FAreaRect)});
      break;
    case F::tfMove:
      BeginViewDrag();
      FIsDraw = false;
      break;
    case F::tfNone: break;
  }
}

// Tablet packets are read even when nothing is being drawn, and the release point takes their
// values.
void TDrawCanvas::FOnMouseUp(QObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/, int X, int Y,
                             platform::TCustomLayer* /*Layer*/) {
  int p = 0;
  const bool tablet = TabletPoint(X, Y, p);
  if (!FIsDraw) return;
  FIsDraw = false;
  switch (FPenTool) {
    case ptPen:
    case ptBrush:
    case ptMarker:
    case ptEraser:
    case ptAdjustFigure:
    case ptAccent: {
      ExtendUndoRect(X, Y);
      // The end point uses the same third-value rule as the press: tablet pressure, otherwise 1
      // for the brush and 100 for other tools.
      const TRealPoint P{float(X), float(Y), tablet ? TabletR(p) : FPenTool == ptBrush ? 1.0f : 100.0f};
      QueueStroke(FPenTool, FPenColor, FPenWidth, P, P);
      // The snapshot covers the whole stroke and comes from the back buffer taken at the press.
      PushUndo();
      // The preview must be fully drawn before PopUndo puts the pre-stroke pixels back.
      // FinishFigure then draws the replacement, and a new snapshot is pushed for it once the pump
      // is done.
      if (FPenTool == ptAdjustFigure || FPenTool == ptAccent) {
        if (FPenTool == ptAccent) AddAccentEvent(ptPen, FPenColor, FPenWidth, P, P, 0);
        WaitForPump();
        PopUndo();
        FAdjustPoint1 = QPoint(X, Y);
        FAdjustPointList.push_back({FAdjustPoint1});
        FinishFigure();
        WaitForPump();
        PushUndo();
      }
      break;
    }
    case ptEraserRect:
    case ptRectangle:
    case ptFillrect:
    case ptCircle:
    case ptLine: {
      // A line keeps its direction from press to release; other shapes are normalised.
      const TRect a = FPenTool == ptLine ? FAreaRect : Normalised(FAreaRect);
      FAreaRect = a;
      SetRubberBand(TOverlayMark{});
      // Both corners carry the pen width as their third value.
      QueueStroke(FPenTool, FPenColor, FPenWidth, TRealPoint{float(a.Left), float(a.Top), FPenWidth},
                  TRealPoint{float(a.Right), float(a.Bottom), FPenWidth});
      ExtendUndoRect(X, Y);
      PushUndo();
      break;
    }
    // The outline stays on the canvas as the selection mark until ClearArea removes it.
    case ptArea:
      FAreaRect = Normalised(FAreaRect);
      FDragArea = FAreaRect;
      // The outline stays as the selection mark until ClearArea.
      SetRubberBand(TOverlayMark{});
      SetAreaMark(TOverlayMark{TMarkKind::mkRectangle, Corners(FDragArea)});
      if (Callback_SelectRect) Callback_SelectRect(FAreaRect);
      break;
    // The piece is copied from the shown picture at the current zoom before everything is erased.
    // It then floats as a new image centred in the parent, and the tool returns to the pen.
    case ptCopy: {
      FAreaRect = Normalised(FAreaRect);
      SetRubberBand(TOverlayMark{});
      const TRect a = FAreaRect;
      const int w = a.Right - a.Left, h = a.Bottom - a.Top;
      if (w > 0 && h > 0) {
        Bitmap32 piece(w, h);
        piece.Clear(Color32(FBGColor));
        piece.CopyFrom(Bitmap(), a.Left, a.Top, w, h, 0, 0);
        EraserAll();
        LoadImage(piece, false, 0xFFFFFF);
      } else {
        EraserAll();
      }
      SetPenTool(ptPen);
      break;
    }
    default: break;
  }
}

// The mark is removed only when FlagArea is set.
void TDrawCanvas::ClearArea() {
  if (FlagArea) SetAreaMark(TOverlayMark{});
  FlagArea = false;
}

void TDrawCanvas::CMMouseEnter() {
  int x0, y0, p;
  TabletPoint(x0, y0, p);
  // Uses the EnterCursor column, which can differ from the one SetPenTool used.
  setCursor(platform::TScreenCursors::Get(ToolInfo(FPenTool).EnterCursor));
}

void TDrawCanvas::CMMouseLeave() {
  int x0, y0, p;
  TabletPoint(x0, y0, p);
}

// When the cursor is within 4 pixels of FInteligentPos on both axes, the tool toggles between
// ptMove and FInteligentPen: from (100,100), (104,97) qualifies but (105,100) does not.
void TDrawCanvas::WMTimer() {
  const QPoint c = CursorPos();
  if (std::abs(c.x() - FInteligentPos.x()) < 5 && std::abs(c.y() - FInteligentPos.y()) < 5) {
    const TPenTool t = FPenTool == ptMove ? FInteligentPen : ptMove;
    SetPenTool(t);
    if (Callback_ChangeTool) Callback_ChangeTool(t);
  }
}

// ------------------------------------------------------------ figures and accents

double TDrawCanvas::AngleAt(QPoint A, QPoint B, QPoint C) {
  const double a = std::hypot(double(A.x() - C.x()), double(A.y() - C.y()));
  const double b = std::hypot(double(A.x() - B.x()), double(A.y() - B.y()));
  const double c = std::hypot(double(B.x() - C.x()), double(B.y() - C.y()));
  if (a == 0 || b == 0 || c == 0) return 0;
  // Rounding can put nearly collinear samples just outside -1 .. 1.
  const double cosine = std::clamp((b * b + c * c - a * a) / (2 * b * c), -1.0, 1.0);
  const double r = std::acos(cosine) * 57.3;
  return std::isfinite(r) ? r : 0;
}

// Needs at least 4 samples, otherwise it returns 0. A bend whose angle is below FAdjustAngle keeps
// the next sample as a vertex and moves the anchor; angles strictly between 120 and 160 are
// counted. If they make up at least 36 % of the samples (8 of 20 gives 40), the result is an
// ellipse from the min and max corners (2); otherwise a polyline (1).
int TDrawCanvas::RecognizeFigure() {
  const auto& pts = FAdjustPointList;
  const int n = static_cast<int>(pts.size());
  int result = 0;
  if (n >= 4) {
    FDrawPointList.push_back(pts[0]);
    QPoint prev = pts[0].Point, mn = pts[0].Point, mx = pts[0].Point, cur = pts[1].Point;
    int count = 0;
    for (int i = 2; i <= n - 1; ++i) {
      const QPoint next = pts[size_t(i)].Point;
      mn = QPoint(std::min(mn.x(), next.x()), std::min(mn.y(), next.y()));
      mx = QPoint(std::max(mx.x(), next.x()), std::max(mx.y(), next.y()));
      const int t = Near(AngleAt(prev, cur, next));
      if (t > 120 && t < 160) ++count;
      if (t < FAdjustAngle) {
        prev = cur;
        FDrawPointList.push_back({next});
      }
      cur = next;
    }
    FDrawPointList.push_back(pts[size_t(n - 1)]);
    if (count * 100 / n >= 36) {
      FDrawPointList = {{mn}, {mx}};
      result = 2;
    } else {
      result = 1;
    }
  }
  FAdjustPointList.clear();
  return result;
}

// For a figure, the freehand pixels are erased from the back buffer and the recognised lines or
// ellipse are queued to the pump. For an accent, the work goes to DrawAccent.
void TDrawCanvas::FinishFigure() {
  if (FPenTool == ptAdjustFigure) {
    const TRect u = FUndoRect;
    // The undo rectangle is inclusive, hence the +1.
    Bitmap().CopyFrom(FBackBuffer, u.Left, u.Top, u.Right - u.Left + 1, u.Bottom - u.Top + 1, u.Left, u.Top);
    Changed();
    const int r = RecognizeFigure();
    auto pt = [&](const TAdjustInfo& a) { return TRealPoint{float(a.Point.x()), float(a.Point.y()), FPenWidth}; };
    if (r == 1) {
      // Draw_Move puts the pump at the first vertex, then each pair of vertices becomes a recorded
      // line.
      FDrawThread->Draw_Move(pt(FDrawPointList.front()));
      for (size_t i = 1; i < FDrawPointList.size(); ++i)
        QueueStroke(ptLine, FPenColor, FPenWidth, pt(FDrawPointList[i - 1]), pt(FDrawPointList[i]));
    } else if (r == 2) {
      QueueStroke(ptCircle, FPenColor, FPenWidth, pt(FDrawPointList[0]), pt(FDrawPointList[1]));
    }
    FDrawPointList.clear();
  } else if (FPenTool == ptAccent) {
    DrawAccent();
    FDrawPointList.clear();
  }
}

// Accent samples are rendered by a private pump into a copy of their area, moved to its origin:
// with R.Left at 100, a point at x 130 becomes 30. The pump is started, waited for and ended
// inside the scope, so B is complete before it is used. Ownership of each record passes to the
// pump.
void TDrawCanvas::DrawAccent() {
  const TRect R = FUndoRect;
  const int w = R.Right - R.Left, h = R.Bottom - R.Top;
  if (w > 0 && h > 0 && FitsBudget(w, h)) {
    Bitmap32 B(w, h);
    B.Clear(0);
    B.CopyFrom(Bitmap(), R.Left, R.Top, w, h, 0, 0);
    {
      TBitmap32Canvas target(&B);
      TDrawThread pump(&target, true, false);
      pump.SetDrawBitmap(&B);
      pump.SetBaseBitmap(&B);
      pump.SetPenWidth(FPenWidth);
      pump.SetPenColor(FPenColor);
      pump.SetPenTool(FPenTool);
      pump.SetMouseSen(FMouseSen);
      for (auto& e : FAccentEvent) {
        auto* d = e.release();
        d->DrawInfo.SP.x -= float(R.Left);
        d->DrawInfo.SP.y -= float(R.Top);
        d->DrawInfo.EP.x -= float(R.Left);
        d->DrawInfo.EP.y -= float(R.Top);
        pump.Push(d);
      }
      FAccentEvent.clear();
      pump.Start();
      pump.WaitFor();
      pump.Terminate();
    }
    AddBlinkLayer(B, R);
  }
  FAccentEvent.clear();
  FAdjustPointList.clear();
}

// The back buffer is reset to the shown picture. The layer keeps only the pixels that differ
// between the accent render and the picture, with every unchanged pixel set to 0, so blinking
// shows just the accent over the area R.
void TDrawCanvas::AddBlinkLayer(const Bitmap32& B, TRect R) {
  try {
    FBackBuffer.Assign(Bitmap());
    auto* layer = Layers().Add<TBlinkBitmaplayer>();
    layer->Scale = FZoomValue;
    layer->Bitmap.SetSize(B.Width(), B.Height());
    layer->Bitmap.Clear(0);
    layer->Bitmap.CopyFrom(Bitmap(), R.Left, R.Top, B.Width(), B.Height(), 0, 0);
    // Only the pixels the accent changed stay visible.
    uint32_t* d = layer->Bitmap.Bits();
    const uint32_t* f = B.Bits();
    for (size_t i = 0, n = size_t(B.Width()) * size_t(B.Height()); i < n; ++i) d[i] = f[i] == d[i] ? 0 : f[i];
    layer->DrawMode = platform::TDrawMode::dmBlend;
    layer->MasterAlpha = 255;
    layer->SetLocation({float(R.Left), float(R.Top), float(R.Right), float(R.Bottom)});
  } catch (...) {
  }
}
