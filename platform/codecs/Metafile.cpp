#include "Metafile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/ipa.h>

namespace platform {

namespace {

// A hostile header is refused before anything the size of it is allocated.
bool WithinMetafileBudget(int64_t w, int64_t h) { return w > 0 && h > 0 && w * h <= kMetafilePixelBudget; }

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr double kScreenDpi = 96.0;
constexpr double kPointsPerInch = 72.0;  // libwmf's device unit for placeable files
constexpr unsigned kMmText = 1;
constexpr unsigned kOpaqueBackground = 2;  // SetBkMode(OPAQUE)

[[noreturn]] void Fail(const QString& name, const QString& why, TPictureFault fault = TPictureFault::Other) {
  throw EPictureError(name, QStringLiteral("Cannot read picture \"%1\": %2").arg(name, why), false, fault);
}

TPictureFault FaultOf(wmf_error_t e) { return e == wmf_E_EOF ? TPictureFault::EndsEarly : TPictureFault::Other; }

QString WmfErrorText(wmf_error_t e) {
  switch (e) {
    case wmf_E_InsMem: return QStringLiteral("out of memory.");
    case wmf_E_BadFile: return QStringLiteral("the metafile cannot be read.");
    case wmf_E_EOF: return QStringLiteral("the metafile ends early.");
    case wmf_E_DeviceError: return QStringLiteral("the metafile could not be drawn.");
    default: return QStringLiteral("the file is not a valid Windows metafile.");
  }
}

// The drawing comes back as a PNG written into memory on wmf_api_destroy:
// libwmf frees its own image then, which it does not for a raw gd image.
struct TMemoryFile {
  char* Data = nullptr;
  size_t Size = 0;
  FILE* File = nullptr;
  TMemoryFile() { File = open_memstream(&Data, &Size); }
  bool Close() {
    const bool ok = File && std::fclose(File) == 0;
    File = nullptr;
    return ok;
  }
  ~TMemoryFile() {
    if (File) std::fclose(File);
    std::free(Data);
  }
};

struct TWmfApi {
  wmfAPI* Api = nullptr;
  wmf_error_t Destroy() {
    wmf_error_t e = wmf_E_None;
    if (Api) e = wmf_api_destroy(Api);
    Api = nullptr;
    return e;
  }
  ~TWmfApi() { Destroy(); }
};

QImage OverWhite(const QImage& drawing) {
  QImage out(drawing.size(), QImage::Format_RGB32);
  out.fill(Qt::white);
  QPainter p(&out);
  p.drawImage(0, 0, drawing);
  return out;
}

// What a first play without drawing learns: the window in force at the first
// drawing call, which a Windows player maps onto the whole picture.
struct TWindowProbe {
  bool Seen = false;
  double Width = 0, Height = 0;  // logical units
  double DeviceWidth = 0, DeviceHeight = 0;
  unsigned MapMode = 0;
};

// The play being probed; libwmf keeps its own data in the API's user_data.
thread_local TWindowProbe* tProbe = nullptr;

template <class T>
void ProbeCall(wmfAPI*, T* info) {
  TWindowProbe* probe = tProbe;
  if (!probe || probe->Seen || !info || !info->dc) return;
  const wmfDC& dc = *info->dc;
  probe->Seen = true;
  probe->Width = dc.Window.width;
  probe->Height = dc.Window.height;
  probe->DeviceWidth = dc.Window.width * dc.pixel_width;
  probe->DeviceHeight = dc.Window.height * dc.pixel_height;
  probe->MapMode = dc.map_mode;
}

void SkipRegion(wmfAPI*, wmfPolyRectangle_t*) {}

// The device's table with every drawing call only probed. The device still
// begins and ends (on a 1 x 1 picture) and reads and frees pictures, so its
// own bookkeeping stays whole for wmf_api_destroy.
wmfFunctionReference ProbingTable(const wmfFunctionReference& device) {
  wmfFunctionReference t = device;
  if (t.flood_interior) t.flood_interior = ProbeCall<wmfFlood_t>;
  if (t.flood_exterior) t.flood_exterior = ProbeCall<wmfFlood_t>;
  if (t.draw_pixel) t.draw_pixel = ProbeCall<wmfDrawPixel_t>;
  if (t.draw_pie) t.draw_pie = ProbeCall<wmfDrawArc_t>;
  if (t.draw_chord) t.draw_chord = ProbeCall<wmfDrawArc_t>;
  if (t.draw_arc) t.draw_arc = ProbeCall<wmfDrawArc_t>;
  if (t.draw_ellipse) t.draw_ellipse = ProbeCall<wmfDrawArc_t>;
  if (t.draw_line) t.draw_line = ProbeCall<wmfDrawLine_t>;
  if (t.poly_line) t.poly_line = ProbeCall<wmfPolyLine_t>;
  if (t.draw_polygon) t.draw_polygon = ProbeCall<wmfPolyLine_t>;
  if (t.draw_polypolygon) t.draw_polypolygon = ProbeCall<wmfPolyPoly_t>;
  if (t.draw_rectangle) t.draw_rectangle = ProbeCall<wmfDrawRectangle_t>;
  if (t.rop_draw) t.rop_draw = ProbeCall<wmfROP_Draw_t>;
  if (t.bmp_draw) t.bmp_draw = ProbeCall<wmfBMP_Draw_t>;
  if (t.draw_text) t.draw_text = ProbeCall<wmfDrawText_t>;
  if (t.region_frame) t.region_frame = SkipRegion;
  if (t.region_paint) t.region_paint = SkipRegion;
  if (t.region_clip) t.region_clip = SkipRegion;
  return t;
}

uint32_t Le32(const uchar* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// libwmf allocates the header's largest record before reading any: a record
// larger than the file it is in is refused first.
bool LargestRecordFits(const uchar* data, qint64 size) {
  const qint64 start = size >= 4 && Le32(data) == kPlaceableKey ? 22 : 0;
  if (size < start + 18) return true;  // too short: libwmf says so itself
  const uint64_t largestBytes = uint64_t(Le32(data + start + 12)) * 2;
  return largestBytes <= uint64_t(size - start);
}

// A picture inside a record is read only when its header's size is within
// the budget and what the record holds can fill it: libwmf allocates and
// decodes whatever the header says, which takes seconds for a few bytes.
thread_local void (*tDeviceBmpRead)(wmfAPI*, wmfBMP_Read_t*) = nullptr;
thread_local bool tPictureRefused = false;

bool PictureFitsItsRecord(const uchar* dib, long length) {
  if (length < 16) return false;
  const uint32_t header = Le32(dib);
  int64_t w = 0, h = 0, bits = 0, planes = 0, colours = 0;
  uint32_t compression = 0;
  // Only the header sizes Windows writes: the bitmap reader walks others
  // with no end (a 25-byte header spun it for good).
  if (header == 12) {
    w = int64_t(dib[4] | dib[5] << 8);
    h = int64_t(dib[6] | dib[7] << 8);
    planes = int64_t(dib[8] | dib[9] << 8);
    bits = int64_t(dib[10] | dib[11] << 8);
  } else if (header == 40 || header == 52 || header == 56 || header == 64 || header == 108 || header == 124) {
    if (length < 40) return false;
    w = std::abs(int64_t(int32_t(Le32(dib + 4))));
    h = std::abs(int64_t(int32_t(Le32(dib + 8))));
    planes = int64_t(dib[12] | dib[13] << 8);
    bits = int64_t(dib[14] | dib[15] << 8);
    compression = Le32(dib + 16);
    colours = Le32(dib + 32);
  } else {
    return false;
  }
  if (planes != 1 || !WithinMetafileBudget(w, h)) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  if (compression > 3 || (compression == 1 && bits != 8) || (compression == 2 && bits != 4) ||
      (compression == 3 && bits != 16 && bits != 32))
    return false;
  if (bits <= 8 && colours > (int64_t(1) << bits)) return false;
  const int64_t palette = (bits <= 8 ? (colours ? colours : int64_t(1) << bits) : colours) * (header == 12 ? 3 : 4);
  const int64_t masks = compression == 3 && header == 40 ? 12 : 0;
  const int64_t data = int64_t(length) - header - palette - masks;
  if (data <= 0) return false;
  // Run-length pictures (BI_RLE8, BI_RLE4) give at most 255 pixels per 2 bytes.
  if (compression == 1 || compression == 2) return w * h <= data * 128;
  const int64_t stride = ((w * bits + 31) / 32) * 4;
  return stride * h <= data;
}

void BudgetedBmpRead(wmfAPI* api, wmfBMP_Read_t* read) {
  if (!read || !read->buffer || !tDeviceBmpRead) return;
  if (!PictureFitsItsRecord(read->buffer, read->length)) {
    tPictureRefused = true;
    return;
  }
  tDeviceBmpRead(api, read);
}

// Where the real play draws: the picture's size and the frame it shows.
struct TDrawTarget {
  unsigned Width = 0, Height = 0;
  wmfD_Rect Frame{};
};
thread_local const TDrawTarget* tTextTarget = nullptr;

constexpr double kMaxTextPixels = 16384;

QPointF ToPixels(const TDrawTarget& t, wmfD_Coord d) {
  return {(double(d.x) - t.Frame.TL.x) * t.Width / (double(t.Frame.BR.x) - t.Frame.TL.x),
          (double(d.y) - t.Frame.TL.y) * t.Height / (double(t.Frame.BR.y) - t.Frame.TL.y)};
}

QColor ColorOf(const wmfRGB& c) { return QColor(c.r, c.g, c.b); }

// The family the font names (fontconfig maps the common Windows and
// PostScript names to the fonts installed), falling back by the kind its
// pitch-and-family bits state.
void SetFamily(QFont& font, const wmfFont& f) {
  if (f.lfFaceName && *f.lfFaceName) font.setFamily(QString::fromLatin1(f.lfFaceName));
  switch (f.lfPitchAndFamily & 0xF0) {
    case 0x10: font.setStyleHint(QFont::Serif); break;        // FF_ROMAN
    case 0x20: font.setStyleHint(QFont::SansSerif); break;    // FF_SWISS
    case 0x30: font.setStyleHint(QFont::Monospace); break;    // FF_MODERN
    case 0x40: font.setStyleHint(QFont::Cursive); break;      // FF_SCRIPT
    case 0x50: font.setStyleHint(QFont::Decorative); break;   // FF_DECORATIVE
  }
}

// The drawing's work, in pixels touched, is bounded too: libwmf stamps a
// thick pen at every pixel of a line (a pen thousands of pixels wide takes
// minutes), and a file may repeat a large fill many times.
constexpr double kMaxDrawWork = 250e6;

struct TDrawWork {
  const TDrawTarget* Target = nullptr;
  wmfFunctionReference Device{};  // the gd device's own calls
  double Done = 0;
  bool TooMuch = false;
};
thread_local TDrawWork* tWork = nullptr;

// Counts a call's pixels against the work bound; false once it is spent.
bool Afford(double cost) {
  TDrawWork* work = tWork;
  if (!work) return true;
  if (!work->TooMuch) work->Done += std::isfinite(cost) ? cost : kMaxDrawWork;
  if (work->Done > kMaxDrawWork) work->TooMuch = true;
  return !work->TooMuch;
}

// Text is drawn by Qt, in its place among the other records: libwmf's own
// text path reads glyphs FreeType failed to render (a crash) when a font is
// far out of proportion.
void DrawTextWithQt(wmfAPI* api, wmfDrawText_t* text) {
  const TDrawTarget* t = tTextTarget;
  if (!t || !text || !text->dc || !text->str) return;
  // The device's own data starts with its gd image (gd_image is set only
  // for wmf_gd_image output, which libwmf then never frees).
  void* data = WMF_GD_GetData(api)->gd_data;
  void* image = data ? *static_cast<void**>(data) : nullptr;
  int* pixels = image ? wmf_gd_image_pixels(image) : nullptr;
  if (!pixels) return;
  const double sx = t->Width / (double(t->Frame.BR.x) - t->Frame.TL.x);
  const double sy = t->Height / (double(t->Frame.BR.y) - t->Frame.TL.y);
  const wmfDC& dc = *text->dc;
  // Pixels per logical unit across and down, which a window and frame of
  // different shapes make unequal.
  const double across = std::abs(dc.pixel_width * sx), down = std::abs(dc.pixel_height * sy);
  const double height = std::abs(text->font_height * sy);
  if (!std::isfinite(height) || !std::isfinite(across) || !std::isfinite(down) || height < 0.5 ||
      height > kMaxTextPixels || across <= 0 || down <= 0)
    return;
  // gd's true-colour pixels: 0x00RRGGBB when opaque, as Format_RGB32 reads them.
  QImage canvas(reinterpret_cast<uchar*>(pixels), int(t->Width), int(t->Height), int(t->Width) * 4,
                QImage::Format_RGB32);
  QFont font;
  if (dc.font) {
    SetFamily(font, *dc.font);
    if (dc.font->lfWeight > 0) font.setWeight(QFont::Weight(std::clamp(int(dc.font->lfWeight), 1, 1000)));
    font.setItalic(dc.font->lfItalic);
    font.setUnderline(dc.font->lfUnderline);
    font.setStrikeOut(dc.font->lfStrikeOut);
  }
  font.setPixelSize(std::max(1, int(std::lrint(height))));
  // A logical square stays square; a stated width is an average character
  // width. (libwmf reports an unstated width as the height: ratio 1.)
  double stretch = across / down;
  if (dc.font && dc.font->lfWidth > 0 && text->font_ratio != 1.0) {
    const double natural = QFontMetricsF(font).averageCharWidth();
    if (natural > 0) stretch = dc.font->lfWidth * across / natural;
  }
  font.setStretch(std::clamp(int(std::lrint(stretch * 100)), 1, 4000));
  const QString str = QString::fromLatin1(text->str);
  if (!Afford(std::min(double(t->Width) * t->Height, (str.size() * height * stretch + 1) * (height + 1)))) return;

  QRect touched;
  QPainter p(&canvas);
  p.setRenderHint(QPainter::Antialiasing);
  if (dc.bgmode == kOpaqueBackground) {
    const bool clip = text->BR.x > text->TL.x && text->BR.y > text->TL.y;
    const wmfD_Coord corners[] = {clip ? text->TL : text->bbox.TL, clip ? wmfD_Coord{text->BR.x, text->TL.y} : text->bbox.TR,
                                  clip ? text->BR : text->bbox.BR, clip ? wmfD_Coord{text->TL.x, text->BR.y} : text->bbox.BL};
    QPolygonF box;
    for (const wmfD_Coord& c : corners) box << ToPixels(*t, c);
    p.setPen(Qt::NoPen);
    p.setBrush(ColorOf(dc.bgcolor));
    p.drawPolygon(box);
    touched = box.boundingRect().toAlignedRect();
  }
  p.translate(ToPixels(*t, text->pt));
  p.rotate(dc.font ? -dc.font->lfEscapement / 10.0 : 0.0);
  // As outlines, not through Qt's glyph cache: a bold glyph stretched some
  // forty times over crashed Qt's glyph loader (found by the fuzzer).
  QPainterPath outline;
  outline.addText(QPointF(0, 0), font, str);
  p.fillPath(outline, ColorOf(dc.textcolor));
  const QRectF ink = QFontMetricsF(font).boundingRect(str).adjusted(-2, -2, 2, 2);
  touched |= p.transform().mapRect(ink).toAlignedRect();
  p.end();
  // Back to gd's opaque alpha (0) where Qt wrote its 0xFF.
  touched &= canvas.rect();
  for (int y = touched.top(); y <= touched.bottom(); ++y) {
    int* row = pixels + size_t(y) * t->Width;
    for (int x = touched.left(); x <= touched.right(); ++x) row[x] &= 0x00FFFFFF;
  }
}


double Length(const TDrawTarget& t, wmfD_Coord a, wmfD_Coord b) {
  const QPointF d = ToPixels(t, b) - ToPixels(t, a);
  return std::hypot(d.x(), d.y());
}

// The whole shape, not its visible part: one reaching far outside the picture
// cost gd half a minute for a few visible pixels.
double Area(const TDrawTarget& t, wmfD_Coord a, wmfD_Coord b) {
  const QPointF d = ToPixels(t, b) - ToPixels(t, a);
  return (std::abs(d.x()) + 1) * (std::abs(d.y()) + 1);
}

// Pixels one step of the pen covers; none for PS_NULL.
double PenArea(const TDrawTarget& t, const wmfDC* dc) {
  if (!dc || !dc->pen || (dc->pen->lopnStyle & 0x0F) == 5) return 0;
  const double sx = t.Width / (double(t.Frame.BR.x) - t.Frame.TL.x);
  const double sy = t.Height / (double(t.Frame.BR.y) - t.Frame.TL.y);
  return (std::abs(dc->pen->width * sx) + 1) * (std::abs(dc->pen->height * sy) + 1);
}

double PathLength(const TDrawTarget& t, const wmfD_Coord* pt, unsigned count) {
  double n = 0;
  for (unsigned i = 1; pt && i < count; ++i) n += Length(t, pt[i - 1], pt[i]);
  return n;
}

double Cost(const TDrawTarget& t, const wmfDrawLine_t* d) { return (Length(t, d->from, d->to) + 1) * PenArea(t, d->dc); }
double Cost(const TDrawTarget& t, const wmfPolyLine_t* d) {
  double cost = (PathLength(t, d->pt, d->count) + 1) * PenArea(t, d->dc);
  if (d->pt && d->count > 0) {
    double x0 = d->pt[0].x, y0 = d->pt[0].y, x1 = x0, y1 = y0;
    for (unsigned i = 1; i < d->count; ++i) {
      x0 = std::min(x0, double(d->pt[i].x)), x1 = std::max(x1, double(d->pt[i].x));
      y0 = std::min(y0, double(d->pt[i].y)), y1 = std::max(y1, double(d->pt[i].y));
    }
    cost += Area(t, {float(x0), float(y0)}, {float(x1), float(y1)});
  }
  return cost;
}
double Cost(const TDrawTarget& t, const wmfPolyPoly_t* d) {
  double cost = 0;
  for (unsigned i = 0; d->pt && d->count && i < d->npoly; ++i) {
    const wmfPolyLine_t one{d->dc, d->pt[i], d->count[i]};
    cost += Cost(t, &one);
  }
  return cost;
}
double Cost(const TDrawTarget& t, const wmfDrawArc_t* d) {
  const QPointF size = ToPixels(t, d->BR) - ToPixels(t, d->TL);
  return (M_PI * (std::abs(size.x()) + std::abs(size.y())) / 2 + 1) * PenArea(t, d->dc) + Area(t, d->TL, d->BR);
}
double Cost(const TDrawTarget& t, const wmfDrawRectangle_t* d) {
  const QPointF size = ToPixels(t, d->BR) - ToPixels(t, d->TL);
  return (2 * (std::abs(size.x()) + std::abs(size.y())) + 1) * PenArea(t, d->dc) + Area(t, d->TL, d->BR);
}
double Cost(const TDrawTarget& t, const wmfPolyRectangle_t* d) {
  double cost = 0;
  for (unsigned i = 0; d->TL && d->BR && i < d->count; ++i) cost += Area(t, d->TL[i], d->BR[i]);
  return cost;
}
double Cost(const TDrawTarget& t, const wmfROP_Draw_t* d) { return Area(t, d->TL, d->BR); }
double Cost(const TDrawTarget& t, const wmfFlood_t*) { return double(t.Width) * t.Height; }
double Cost(const TDrawTarget&, const wmfDrawPixel_t*) { return 1; }
// Interpolating a pixel of a stretched picture costs libwmf some hundred
// times a pixel of a fill: a picture stretched to 175 million pixels over a
// 200 x 100 frame took 21 s (found by the fuzzer).
constexpr double kInterpolationWork = 16;
double Cost(const TDrawTarget& t, const wmfBMP_Draw_t* d) {
  const double sx = t.Width / (double(t.Frame.BR.x) - t.Frame.TL.x);
  const double sy = t.Height / (double(t.Frame.BR.y) - t.Frame.TL.y);
  // Whole, as shapes are: libwmf interpolates every pixel of the stretched picture.
  return kInterpolationWork * (d->bmp.width * std::abs(d->pixel_width * sx) + 1) *
         (d->bmp.height * std::abs(d->pixel_height * sy) + 1);
}

// Forwards a drawing call to the device while the work stays in bounds.
// Only calls the device has are replaced: libwmf skips the missing ones.
template <class T, void (*wmfFunctionReference::*Slot)(wmfAPI*, T*)>
void Budgeted(wmfAPI* api, T* info) {
  TDrawWork* work = tWork;
  if (work && info && Afford(Cost(*work->Target, info))) (work->Device.*Slot)(api, info);
}

wmfFunctionReference BudgetedTable(const wmfFunctionReference& device) {
  using F = wmfFunctionReference;
  wmfFunctionReference t = device;
  if (t.flood_interior) t.flood_interior = Budgeted<wmfFlood_t, &F::flood_interior>;
  if (t.flood_exterior) t.flood_exterior = Budgeted<wmfFlood_t, &F::flood_exterior>;
  if (t.draw_pixel) t.draw_pixel = Budgeted<wmfDrawPixel_t, &F::draw_pixel>;
  if (t.draw_pie) t.draw_pie = Budgeted<wmfDrawArc_t, &F::draw_pie>;
  if (t.draw_chord) t.draw_chord = Budgeted<wmfDrawArc_t, &F::draw_chord>;
  if (t.draw_arc) t.draw_arc = Budgeted<wmfDrawArc_t, &F::draw_arc>;
  if (t.draw_ellipse) t.draw_ellipse = Budgeted<wmfDrawArc_t, &F::draw_ellipse>;
  if (t.draw_line) t.draw_line = Budgeted<wmfDrawLine_t, &F::draw_line>;
  if (t.poly_line) t.poly_line = Budgeted<wmfPolyLine_t, &F::poly_line>;
  if (t.draw_polygon) t.draw_polygon = Budgeted<wmfPolyLine_t, &F::draw_polygon>;
  if (t.draw_polypolygon) t.draw_polypolygon = Budgeted<wmfPolyPoly_t, &F::draw_polypolygon>;
  if (t.draw_rectangle) t.draw_rectangle = Budgeted<wmfDrawRectangle_t, &F::draw_rectangle>;
  if (t.rop_draw) t.rop_draw = Budgeted<wmfROP_Draw_t, &F::rop_draw>;
  if (t.bmp_draw) t.bmp_draw = Budgeted<wmfBMP_Draw_t, &F::bmp_draw>;
  if (t.region_frame) t.region_frame = Budgeted<wmfPolyRectangle_t, &F::region_frame>;
  if (t.region_paint) t.region_paint = Budgeted<wmfPolyRectangle_t, &F::region_paint>;
  return t;
}

// No single block libwmf asks for may pass what a picture of the whole
// budget needs: its readers trust sizes the file states.
constexpr size_t kMaxWmfBlock = size_t(kMetafilePixelBudget) * 4 + (1 << 20);

void* WmfMalloc(void*, size_t size) { return size > kMaxWmfBlock ? nullptr : std::malloc(size); }
void* WmfRealloc(void*, void* mem, size_t size) { return size > kMaxWmfBlock ? nullptr : std::realloc(mem, size); }
void WmfFree(void*, void* mem) { std::free(mem); }

// One run of the library over the bytes: created, opened and scanned, with
// its gd device writing a PNG into Png when the API is destroyed.
struct TWmfRun {
  TMemoryFile Png;
  TWmfApi Wmf;
  wmfD_Rect Scanned{};
  wmf_error_t Start(const uchar* data, qint64 size) {
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_gd_function;
    options.malloc = WmfMalloc;
    options.realloc = WmfRealloc;
    options.free = WmfFree;
    if (!Png.File) return wmf_E_InsMem;
    wmf_error_t e = wmf_api_create(&Wmf.Api, WMF_OPT_FUNCTION | WMF_OPT_ALLOC | WMF_OPT_NO_DEBUG | WMF_OPT_NO_ERROR,
                                   &options);
    if (e != wmf_E_None) return e;
    wmf_gd_t* device = WMF_GD_GetData(Wmf.Api);
    device->type = wmf_gd_png;
    device->file = Png.File;
    device->flags |= WMF_GD_OUTPUT_FILE;
    device->width = 1;
    device->height = 1;
    auto* table = static_cast<wmfFunctionReference*>(Wmf.Api->function_reference);
    table->draw_text = DrawTextWithQt;
    tDeviceBmpRead = table->bmp_read;
    tPictureRefused = false;
    table->bmp_read = BudgetedBmpRead;
    // libwmf only reads from the buffer.
    e = wmf_mem_open(Wmf.Api, const_cast<uchar*>(data), long(size));
    if (e == wmf_E_None) e = wmf_scan(Wmf.Api, 0, &Scanned);
    return e;
  }
  wmf_error_t Play(const TDrawTarget& target) {
    wmf_gd_t* device = WMF_GD_GetData(Wmf.Api);
    device->width = target.Width;
    device->height = target.Height;
    device->bbox = target.Frame;
    wmfD_Rect frame = target.Frame;
    tTextTarget = &target;
    wmf_error_t e = wmf_play(Wmf.Api, 0, &frame);
    tTextTarget = nullptr;
    tWork = nullptr;
    const wmf_error_t closed = Wmf.Destroy();
    if (e == wmf_E_None) e = closed;
    if (!Png.Close() && e == wmf_E_None) e = wmf_E_InsMem;
    return e;
  }
};

QImage RenderWmf(const uchar* data, qint64 size, const QString& name) {
  if (size <= 0) Fail(name, QStringLiteral("the file is empty."));
  if (!LargestRecordFits(data, size)) Fail(name, QStringLiteral("the metafile's header is broken."));
  // A first run learns the window without drawing; the second draws into it.
  TWindowProbe probe;
  {
    TWmfRun run;
    wmf_error_t e = run.Start(data, size);
    if (e == wmf_E_None) {
      auto* device = static_cast<wmfFunctionReference*>(run.Wmf.Api->function_reference);
      *device = ProbingTable(*device);
      tProbe = &probe;
      e = run.Play(TDrawTarget{1, 1, run.Scanned});
      tProbe = nullptr;
    }
    if (e != wmf_E_None) Fail(name, WmfErrorText(e), FaultOf(e));
    if (tPictureRefused) Fail(name, QStringLiteral("a picture inside the metafile is too large or cut short."));
  }
  TWmfRun run;
  if (const wmf_error_t e = run.Start(data, size); e != wmf_E_None) Fail(name, WmfErrorText(e), FaultOf(e));
  TWmfApi& wmf = run.Wmf;
  wmfD_Rect frame = run.Scanned;

  const wmfPlaceableMetaHeader& pmh = wmf.Api->PlaceableMetaHeader;
  const bool placeable = pmh.Key == kPlaceableKey;
  auto usable = [](double v) { return std::isfinite(v) && std::abs(v) >= 1e-6 && std::abs(v) <= 1e9; };
  // Without a placeable header a Windows player maps nothing in MM_TEXT: one
  // unit is one pixel and the window's extent means nothing.
  const bool window = probe.Seen && (placeable || probe.MapMode != kMmText) && usable(probe.Width) &&
                      usable(probe.Height) && usable(probe.DeviceWidth) && usable(probe.DeviceHeight);
  if (window) {
    frame.TL = {float(std::min(0.0, probe.DeviceWidth)), float(std::min(0.0, probe.DeviceHeight))};
    frame.BR = {float(std::max(0.0, probe.DeviceWidth)), float(std::max(0.0, probe.DeviceHeight))};
  }
  int64_t w = 0, h = 0;
  if (placeable) {
    if (pmh.Inch == 0 || pmh.Right == pmh.Left || pmh.Bottom == pmh.Top)
      Fail(name, QStringLiteral("the metafile's placeable header gives no size."));
    unsigned dw = 0, dh = 0;
    if (wmf_display_size(wmf.Api, &dw, &dh, kScreenDpi, kScreenDpi) != wmf_E_None)
      Fail(name, WmfErrorText(wmf_E_BadFormat));
    w = dw;
    h = dh;
    if (!window) {
      // Nothing drawn: the stated frame, in libwmf's points.
      frame.TL = {0, 0};
      frame.BR = {float(std::abs(pmh.Right - pmh.Left) * kPointsPerInch / pmh.Inch),
                  float(std::abs(pmh.Bottom - pmh.Top) * kPointsPerInch / pmh.Inch)};
    }
  } else if (window) {
    // No stated size: one logical unit of the window per pixel.
    w = int64_t(std::ceil(std::abs(probe.Width)));
    h = int64_t(std::ceil(std::abs(probe.Height)));
  } else {
    const double fw = double(frame.BR.x) - double(frame.TL.x), fh = double(frame.BR.y) - double(frame.TL.y);
    if (!probe.Seen || !usable(fw) || !usable(fh) || fw < 0 || fh < 0)
      Fail(name, QStringLiteral("the metafile draws nothing."));
    // What the records reach, one unit per pixel.
    w = int64_t(std::ceil(fw));
    h = int64_t(std::ceil(fh));
  }
  if (!WithinMetafileBudget(w, h))
    Fail(name, QStringLiteral("the picture is too large (%1 x %2 pixels).").arg(w).arg(h), TPictureFault::TooLarge);

  const TDrawTarget target{unsigned(w), unsigned(h), frame};
  auto* table = static_cast<wmfFunctionReference*>(wmf.Api->function_reference);
  TDrawWork work;
  work.Target = &target;
  work.Device = *table;
  *table = BudgetedTable(work.Device);
  tWork = &work;
  if (const wmf_error_t e = run.Play(target); e != wmf_E_None) Fail(name, WmfErrorText(e), FaultOf(e));
  if (work.TooMuch) Fail(name, QStringLiteral("the metafile takes too much work to draw."));

  QByteArray png = QByteArray::fromRawData(run.Png.Data, qsizetype(run.Png.Size));
  QBuffer buffer(&png);
  QImageReader reader(&buffer, "png");
  // Qt's default cap (128 MB) is below what the pixel budget allows.
  reader.setAllocationLimit(int(kMetafilePixelBudget * 4 / (1024 * 1024)) + 1);
  const QImage drawing = reader.read();
  if (drawing.width() != w || drawing.height() != h) Fail(name, WmfErrorText(wmf_E_DeviceError));
  return OverWhite(drawing);
}

}  // namespace

TMetafileFormat MetafileFormatOf(const QString& AFileName) {
  const QString ext = QFileInfo(AFileName).suffix().toLower();
  if (ext == QLatin1String("wmf")) return TMetafileFormat::Wmf;
  if (ext == QLatin1String("emf")) return TMetafileFormat::Emf;
  return TMetafileFormat::None;
}

bool CanReadMetafile(TMetafileFormat AFormat) { return AFormat == TMetafileFormat::Wmf; }

void TMetafile::LoadFromFile(const QString& AFileName) {
  QFile file(AFileName);
  if (QFileInfo(AFileName).isDir() || !file.open(QIODevice::ReadOnly))
    throw EPictureError(AFileName,
                        QStringLiteral("Cannot open picture \"%1\": %2")
                            .arg(AFileName, file.exists() ? file.errorString() : QStringLiteral("no such file.")));
  const qint64 size = file.size();
  if (const uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
    FPicture.FromImage(RenderWmf(mapped, size, AFileName));
    return;
  }
  const QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError)
    Fail(AFileName, file.errorString());
  FPicture.FromImage(RenderWmf(reinterpret_cast<const uchar*>(data.constData()), data.size(), AFileName));
}

void TMetafile::LoadFromData(const QByteArray& AData, const QString& AName) {
  FPicture.FromImage(RenderWmf(reinterpret_cast<const uchar*>(AData.constData()), AData.size(), AName));
}

}  // namespace platform
