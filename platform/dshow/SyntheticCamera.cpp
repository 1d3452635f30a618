/*
 * Generates camera frames in software. PreparePage draws a paper page once per frame size, larger
 * than the frame by kMargin on every side, and converts it to YUY2. Each frame copies a window of
 * that page at a drifting offset. Unless every control is at its default, the window then goes
 * through a luma lookup table, a sharpening step and a chroma rotation. The streaming thread paces
 * itself on a condition variable, which Stop uses to wake it. FLock guards the format and the
 * page, each controls set has its own lock, and OpenSyntheticCamera keeps one controls set per
 * listed camera.
 */
#include "platform/dshow/SyntheticCamera.h"

#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <map>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libyuv.h>

namespace platform::dshow {

namespace {

constexpr int kMargin = 16;  // how far the page drifts from its rest position, in pixels

struct Range {
  int32_t Min, Max, Step, Default;
};
// Brightness, Contrast, Hue, Saturation, Sharpness, Gamma, ColorEnable,
// WhiteBalance, BacklightCompensation, Gain: ranges like a small USB camera's.
constexpr Range kRanges[VideoProcAmpPropertyCount] = {
    {-64, 64, 1, 0},   {0, 100, 1, 50},     {-180, 180, 1, 0}, {0, 100, 1, 50}, {0, 10, 1, 3},
    {50, 300, 1, 100}, {0, 1, 1, 1},        {2800, 6500, 10, 4600}, {0, 2, 1, 1}, {0, 100, 1, 0}};

const char* const kPageText =
    "A document camera looks straight down on the desk. It shows a printed page, a book or a small "
    "object to a whole class at once, and it keeps a still picture of whatever lies under it.\n\n"
    "The picture arrives as a stream of frames. Each frame is handed to the screen only after the "
    "previous one has been shown, so a slow screen drops frames instead of falling behind.\n\n"
    "Brightness and contrast change how light and dark the page looks. Hue and saturation change "
    "its colours, and switching colour off leaves a grey picture. Sharpness makes the edges of the "
    "letters harder or softer, gamma lifts the middle tones, and gain makes everything brighter.\n\n"
    "Lines of text like these give the reader something real to recognise: 1234567890. The quick "
    "brown fox jumps over the lazy dog. Pack my box with five dozen liquor jugs.\n\n"
    "Page 17 of 240. Chapter three: measuring the room, the table and the light.";

// Render copies rows unchanged when this holds, because at the defaults every step is a no-op:
// contrast 50 scales by 1, gamma 100 gives exponent 1, and saturation 50 at hue 0 gives a chroma
// factor of 256/256.
bool IsIdentity(const int32_t* v) {
  for (int i = 0; i < VideoProcAmpPropertyCount; ++i)
    if (v[i] != kRanges[i].Default) return false;
  return true;
}

uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

}  // namespace

std::vector<TVideoFormat> TSyntheticCamera::FormatsOfVariant(int variant) {
  // Every entry asks for 1/30 s per frame. Only the YUY2 entries can be chosen, because SetFormat
  // turns the MJPG ones down.
  auto yuy2 = [](int w, int h) { return TVideoFormat{FourCC_YUYV, w, h, 16, 1, 30}; };
  auto mjpg = [](int w, int h) { return TVideoFormat{FourCC_MJPG, w, h, 24, 1, 30}; };
  if (variant == 2) return {yuy2(640, 480), mjpg(1920, 1080), yuy2(1280, 720), yuy2(1920, 1080)};
  return {yuy2(640, 480),   yuy2(800, 600),   yuy2(1024, 768),  yuy2(1280, 720),  mjpg(1280, 720),
          yuy2(1280, 1024), yuy2(1600, 1200), yuy2(1920, 1080), yuy2(2048, 1536)};
}

TSyntheticControls::TSyntheticControls() {
  for (int i = 0; i < VideoProcAmpPropertyCount; ++i) Values[i] = kRanges[i].Default;
}

// When the options carry no shared controls, the camera gets a private set at the defaults.
TSyntheticCamera::TSyntheticCamera(TSyntheticCameraOptions options)
    : FOptions(std::move(options)),
      FControls(FOptions.Controls ? FOptions.Controls : std::make_shared<TSyntheticControls>()) {}

// The values are copied under the controls' lock, so each frame uses one consistent set even while
// the dialog changes them.
TSyntheticCamera::Params TSyntheticCamera::CurrentParams() const {
  Params params;
  std::lock_guard<std::mutex> lock(FControls->Lock);
  std::copy(std::begin(FControls->Values), std::end(FControls->Values), params.Values);
  return params;
}

TSyntheticCamera::~TSyntheticCamera() { Stop(); }

std::vector<TVideoFormat> TSyntheticCamera::Formats() { return FormatsOfVariant(FOptions.Variant); }

bool TSyntheticCamera::SetFormat(const TVideoFormat& format) {
  // The format cannot change while the thread exists, and only listed YUY2 sizes are accepted. The
  // listed entry is stored, so its 1/30 interval replaces whatever interval the caller asked for.
  if (FThread.joinable() || format.FourCC != FourCC_YUYV) return false;
  for (const TVideoFormat& f : Formats()) {
    if (f.FourCC == format.FourCC && f.Width == format.Width && f.Height == format.Height) {
      std::lock_guard<std::mutex> lock(FLock);
      FActive = f;
      return true;
    }
  }
  return false;
}

TVideoFormat TSyntheticCamera::ActiveFormat() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FActive;
}

void TSyntheticCamera::PreparePage() {
  const int pw = FActive.Width + 2 * kMargin;
  const int ph = FActive.Height + 2 * kMargin;
  // The page is redrawn only when the size changes; restarting at the same size reuses it.
  if (pw == FPageWidth && ph == FPageHeight && !FPage.empty()) return;
  QImage img(pw, ph, QImage::Format_RGB32);
  img.fill(QColor(0xF4, 0xF1, 0xE8));  // paper
  {
    QPainter p(&img);
    const int left = pw / 12;
    const int top = ph / 14;
    const int fontPx = std::max(9, ph / 42);
    // The text column leaves about a fifth of the page width free on the right for the coloured
    // marks.
    const QRect body(left, top + fontPx * 3, pw - 2 * left - pw / 5, ph - top - fontPx * 5);
    // Coloured marks, so hue, saturation and colour switching show.
    p.fillRect(QRect(body.right() + pw / 40, body.top(), pw / 7, ph / 6), QColor(0x2E, 0x7D, 0x32));
    p.fillRect(QRect(body.right() + pw / 40, body.top() + ph / 5, pw / 7, ph / 6), QColor(0xF9, 0xA8, 0x25));
    p.fillRect(QRect(left, top + fontPx * 2, body.width(), std::max(2, fontPx / 6)), QColor(0xC6, 0x28, 0x28));
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QFont title(QStringLiteral("DejaVu Serif"));
      title.setPixelSize(fontPx * 3 / 2);
      title.setBold(true);
      p.setFont(title);
      p.setPen(QColor(0x15, 0x3A, 0x8A));
      p.drawText(QPoint(left, top + fontPx * 3 / 2), QStringLiteral("Measuring the Room"));
      QFont font(QStringLiteral("DejaVu Serif"));
      font.setPixelSize(fontPx);
      p.setFont(font);
      p.setPen(QColor(0x20, 0x20, 0x20));
      // The text runs on to the bottom of the page, as a real page does.
      const QString text = QString::fromUtf8(kPageText);
      p.drawText(body, Qt::TextWordWrap, text + QStringLiteral("\n\n") + text + QStringLiteral("\n\n") + text);
    } else {
      // No font system without a GUI application: grey bars stand for the lines.
      for (int y = body.top(); y + fontPx < body.bottom(); y += fontPx * 2)
        p.fillRect(QRect(left, y, body.width(), fontPx), QColor(0x30, 0x30, 0x30));
    }
  }
  if (FOptions.Skew != 0) {
    // The page as a camera above a desk sees it: a little smaller than the
    // frame, slightly turned, on dark wood.
    QImage desk(pw, ph, QImage::Format_RGB32);
    desk.fill(QColor(0x3A, 0x30, 0x28));
    QPainter p(&desk);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Rotating and scaling about the centre keeps the smaller page centred, and the corners it
    // uncovers show the desk colour.
    p.translate(pw / 2.0, ph / 2.0);
    p.rotate(FOptions.Skew);
    p.scale(0.88, 0.88);
    p.drawImage(QPointF(-pw / 2.0, -ph / 2.0), img);
    p.end();
    img = desk;
  }
  // Two bytes per pixel: YUY2 stores one Y per pixel and one U and one V shared by each pair of
  // pixels.
  FPage.resize(static_cast<size_t>(pw) * 2 * static_cast<size_t>(ph));
  libyuv::ARGBToYUY2(img.constBits(), static_cast<int>(img.bytesPerLine()), FPage.data(), pw * 2, pw, ph);
  FPageWidth = pw;
  FPageHeight = ph;
}

void TSyntheticCamera::Render(uint64_t n, const Params& p, uint8_t* dst, int dstStride) {
  const int w = FActive.Width;
  const int h = FActive.Height;
  int ox = kMargin, oy = kMargin;
  // A still camera keeps the offset at 16, with the page centred. Otherwise the offset swings
  // between 2 and 30 pixels on each axis. The horizontal offset is forced even, so each copied row
  // starts on a whole Y-U-Y-V group.
  if (!FOptions.Still) {
    const double t = static_cast<double>(n);
    // Two pixels short of the margin, so the sharpening neighbours stay on the page.
    ox = (kMargin + static_cast<int>(std::lrint((kMargin - 2) * std::sin(t * 0.071)))) & ~1;
    oy = kMargin + static_cast<int>(std::lrint((kMargin - 2) * std::cos(t * 0.053)));
  }
  const int pageStride = FPageWidth * 2;
  if (IsIdentity(p.Values)) {
    for (int y = 0; y < h; ++y)
      std::memcpy(dst + static_cast<size_t>(y) * dstStride,
                  FPage.data() + static_cast<size_t>(oy + y) * pageStride + ox * 2, static_cast<size_t>(w) * 2);
    return;
  }
  const int32_t* v = p.Values;
  uint8_t lut[256];
  for (int i = 0; i < 256; ++i) {
    // With contrast 100 the distance from 128 doubles, so 160 becomes 192. Brightness then adds
    // and gain scales. Backlight compensation lifts dark values the most, by up to 32 for each
    // step above 1.
    double y = (i - 128.0) * v[VideoProcAmp_Contrast] / 50.0 + 128.0;
    y += v[VideoProcAmp_Brightness];
    y *= 1.0 + v[VideoProcAmp_Gain] / 100.0;
    y += (v[VideoProcAmp_BacklightCompensation] - 1) * 32.0 * (1.0 - std::clamp(y, 0.0, 255.0) / 255.0);
    // The exponent is 100 over gamma: gamma 200 takes 64 to about 128, lifting the mid tones.
    y = 255.0 * std::pow(std::clamp(y, 0.0, 255.0) / 255.0, 100.0 / v[VideoProcAmp_Gamma]);
    lut[i] = Clamp255(static_cast<int>(std::lrint(y)));
  }
  const double hue = v[VideoProcAmp_Hue] * M_PI / 180.0;
  // With colour off, the chroma factor is zero and white balance is ignored, so U and V stay at
  // 128 and the picture is grey.
  const double k = v[VideoProcAmp_ColorEnable] ? v[VideoProcAmp_Saturation] / 50.0 : 0.0;
  // Saturation and hue become an 8.8 fixed-point rotation of the (U, V) pair: at saturation 50 and
  // hue 0, kc is 256 and ks is 0.
  const int kc = static_cast<int>(std::lrint(k * std::cos(hue) * 256));
  const int ks = static_cast<int>(std::lrint(k * std::sin(hue) * 256));
  // Temperatures below the default push U down and V up: 2800 gives (4600 - 2800) / 40 = 45. The
  // integer division rounds toward zero.
  const int wb = v[VideoProcAmp_ColorEnable] ? (kRanges[VideoProcAmp_WhiteBalance].Default - v[VideoProcAmp_WhiteBalance]) / 40 : 0;
  // Sharpness runs from -3 to 7 around its default of 3, so sharp is zero at the default.
  const int sharp = v[VideoProcAmp_Sharpness] - kRanges[VideoProcAmp_Sharpness].Default;
  for (int y = 0; y < h; ++y) {
    const uint8_t* s = FPage.data() + static_cast<size_t>(oy + y) * pageStride + ox * 2;
    uint8_t* d = dst + static_cast<size_t>(y) * dstStride;
    // Each step handles one four-byte group: Y samples at offsets 0 and 2, U at 1 and V at 3.
    for (int x = 0; x < w * 2; x += 4) {
      for (int j = 0; j < 4; j += 2) {
        int yv = s[x + j];
        if (sharp != 0) {
          // Neighbours come from the page margin, so the frame edges need no special case.
          const int l = s[x + j - 2], r = s[x + j + 2];
          // The neighbouring Y samples lie two bytes away. With sharp 4, a 100 between two 80s
          // becomes 100 + 4 * 40 / 4 = 140.
          yv = std::clamp(yv + sharp * (2 * yv - l - r) / 4, 0, 255);
        }
        d[x + j] = lut[yv];
      }
      const int u = s[x + 1] - 128, vv = s[x + 3] - 128;
      d[x + 1] = Clamp255(128 + ((u * kc - vv * ks) >> 8) - wb);
      d[x + 3] = Clamp255(128 + ((u * ks + vv * kc) >> 8) + wb);
    }
  }
}

// Uses the current controls, as the thread does. Before Start has prepared a page, it only sizes
// the buffer.
void TSyntheticCamera::RenderFrame(uint64_t n, std::vector<uint8_t>& yuy2) {
  const Params params = CurrentParams();
  yuy2.resize(static_cast<size_t>(FActive.Width) * 2 * static_cast<size_t>(FActive.Height));
  if (FPage.empty()) return;
  Render(n, params, yuy2.data(), FActive.Width * 2);
}

bool TSyntheticCamera::Start(TFrameCallback callback) {
  // A camera that was unplugged never streams again, and a second Start while the thread exists is
  // refused.
  if (FThread.joinable() || FUnplugged.load()) return false;
  {
    std::lock_guard<std::mutex> lock(FLock);
    // A width of zero means no format has been set yet.
    if (FActive.Width <= 0) return false;
    PreparePage();
  }
  {
    // FStopping is reset under the wait lock because the thread reads it there.
    std::lock_guard<std::mutex> lock(FWaitLock);
    FStopping = false;
  }
  FThread = std::thread([this, cb = std::move(callback)] {
    const auto interval = std::chrono::microseconds(FOptions.FrameIntervalUs);
    std::vector<uint8_t> buffer;
    // The size is read once. SetFormat is refused while the thread exists, so the size cannot
    // change under the loop.
    int w, h;
    {
      std::lock_guard<std::mutex> lock(FLock);
      w = FActive.Width;
      h = FActive.Height;
    }
    buffer.resize(static_cast<size_t>(w) * 2 * static_cast<size_t>(h));
    auto next = std::chrono::steady_clock::now();
    for (uint64_t n = 0;; ++n) {
      {
        std::unique_lock<std::mutex> lock(FWaitLock);
        // The wait ends early only for Stop. Unplug's notify finds the predicate false, so an
        // unplug is noticed when the wait times out, at most one interval later.
        FWake.wait_until(lock, next, [this] { return FStopping; });
        if (FStopping) break;
      }
      if (FUnplugged.load()) break;
      next += interval;
      const auto now = std::chrono::steady_clock::now();
      if (next < now) next = now;  // never burst to catch up
      // A paused frame still advances n and the schedule, so SampleTime counts through the pause:
      // frame 30 at 33333 us reads about 1 second.
      if (FPaused.load()) continue;
      const Params params = CurrentParams();
      // The page and size only change while no stream runs.
      Render(n, params, buffer.data(), w * 2);
      TFrameBuffer frame;
      frame.Data = buffer.data();
      frame.Length = buffer.size();
      frame.Width = w;
      frame.Height = h;
      frame.Stride = w * 2;
      frame.SampleTime = static_cast<double>(n) * FOptions.FrameIntervalUs / 1e6;
      cb(frame);
      // The count goes up only after the callback returns.
      FDelivered.fetch_add(1);
    }
  });
  return true;
}

void TSyntheticCamera::Stop() {
  if (!FThread.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(FWaitLock);
    // Because the flag is set under the wait lock, the thread either sees it before waiting or is
    // woken by the notify; it cannot miss both.
    FStopping = true;
  }
  FWake.notify_all();
  FThread.join();
}

// The thread ends itself, but it stays joinable until Stop joins it.
void TSyntheticCamera::Unplug() {
  FUnplugged.store(true);
  FWake.notify_all();
}

bool TSyntheticCamera::GetRange(int property, int32_t& min, int32_t& max, int32_t& steppingDelta,
                                int32_t& defaultValue, int32_t& capsFlags) {
  // Every property is reported, manual only, with the ranges from kRanges.
  if (property < 0 || property >= VideoProcAmpPropertyCount) return false;
  const Range& r = kRanges[property];
  min = r.Min;
  max = r.Max;
  steppingDelta = r.Step;
  defaultValue = r.Default;
  capsFlags = VideoProcAmp_Flags_Manual;
  return true;
}

bool TSyntheticCamera::Get(int property, int32_t& value, int32_t& flags) {
  if (property < 0 || property >= VideoProcAmpPropertyCount) return false;
  std::lock_guard<std::mutex> lock(FControls->Lock);
  value = FControls->Values[property];
  flags = VideoProcAmp_Flags_Manual;
  return true;
}

bool TSyntheticCamera::Set(int property, int32_t value, int32_t /*flags*/) {
  if (property < 0 || property >= VideoProcAmpPropertyCount) return false;
  const Range& r = kRanges[property];
  std::lock_guard<std::mutex> lock(FControls->Lock);
  // Out-of-range values are clamped, not refused, so a white balance of 9000 stores 6500 and still
  // returns true. The flags are ignored.
  FControls->Values[property] = std::clamp(value, r.Min, r.Max);
  return true;
}

int SyntheticCameraCount() {
  const char* v = std::getenv("LUMIDESK_SYNTHETIC_CAMERA");
  if (!v) return 0;
  // Only the exact strings "1" and "2" count; anything else, "3" included, lists no camera.
  if (std::strcmp(v, "1") == 0) return 1;
  if (std::strcmp(v, "2") == 0) return 2;
  return 0;
}

std::vector<TDeviceInfo> SyntheticCameraDevices() {
  std::vector<TDeviceInfo> devices;
  for (int i = 1; i <= SyntheticCameraCount(); ++i)
    devices.push_back({QStringLiteral("Synthetic Camera %1").arg(i), QStringLiteral("synthetic:%1").arg(i)});
  return devices;
}

std::unique_ptr<IVideoDevice> OpenSyntheticCamera(const TDeviceInfo& device) {
  // One set of controls per listed camera for the life of the program.
  static std::mutex lock;
  static std::map<QString, std::shared_ptr<TSyntheticControls>> controls;
  for (const TDeviceInfo& d : SyntheticCameraDevices()) {
    // Only cameras listed now can be opened. An Id that the variable no longer covers gives null.
    if (d.Id == device.Id) {
      TSyntheticCameraOptions options;
      options.Name = d.Name;
      // synthetic:2 gets the shorter format list of variant 2.
      options.Variant = d.Id.endsWith(QLatin1Char('2')) ? 2 : 1;
      // Text that is not a number parses as 0, so the page then fills the frame.
      if (const char* skew = std::getenv("LUMIDESK_SYNTHETIC_CAMERA_SKEW"))
        options.Skew = std::clamp(std::strtod(skew, nullptr), -10.0, 10.0);
      {
        std::lock_guard<std::mutex> guard(lock);
        // Entries are created on first opening and never removed, so control values survive
        // closing and reopening a camera. The static mutex keeps concurrent openings from racing
        // on the map.
        std::shared_ptr<TSyntheticControls>& shared = controls[d.Id];
        if (!shared) shared = std::make_shared<TSyntheticControls>();
        options.Controls = shared;
      }
      return std::make_unique<TSyntheticCamera>(options);
    }
  }
  return nullptr;
}

}  // namespace platform::dshow
