/*
 * Exercises the synthetic camera: its YUY2 size list, how the LUMIDESK_SYNTHETIC_CAMERA variable
 * decides how many devices SyntheticCameraDevices lists and whether the system backend puts one
 * first, which formats SetFormat accepts, and frame delivery on a separate thread. Several tests
 * start and stop a camera once so its page exists, then call RenderFrame directly and inspect the
 * YUY2 bytes, where even offsets hold luma and odd offsets chroma. Property tests go through Set,
 * Get and GetRange, checking clamping and that each property changes the picture. Unplug must end
 * the streaming thread by itself and block any later Start.
 */
#include "platform/dshow/SyntheticCamera.h"

#include "tests/support/EnvGuard.h"
#include "tests/support/Threads.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

using namespace platform::dshow;

namespace {

// Sets Still and a 2000 microsecond frame interval; each caller starts and stops the camera once
// before rendering.
TSyntheticCamera StillCamera() {
  TSyntheticCameraOptions o;
  o.Still = true;
  o.FrameIntervalUs = 2000;
  return TSyntheticCamera(o);
}

// The synthetic camera renders its page when it starts; RenderFrame needs that.
std::vector<uint8_t> Render(TSyntheticCamera& cam, uint64_t n) {
  std::vector<uint8_t> out;
  cam.RenderFrame(n, out);
  return out;
}

// Sets the synthetic camera variable for a scope; null unsets it.
struct CameraVariable : testsupport::EnvGuard {
  explicit CameraVariable(const char* value)
      : EnvGuard("LUMIDESK_SYNTHETIC_CAMERA", value ? QByteArray(value) : QByteArray()) {}
};

}  // namespace

TEST(SyntheticCamera, OffersTheEightYuy2SizesAndOneOtherFormat) {
  TSyntheticCamera cam;
  std::vector<QString> yuy2, other;
  // Splits by FourCC; the YUY2 names must come out in exactly the listed order.
  for (const TVideoFormat& f : cam.Formats()) (f.FourCC == FourCC_YUYV ? yuy2 : other).push_back(FormatShortText(f));
  EXPECT_EQ(yuy2, std::vector<QString>({"640X480", "800X600", "1024X768", "1280X720", "1280X1024", "1600X1200",
                                        "1920X1080", "2048X1536"}));
  EXPECT_EQ(other.size(), 1u);
}

// Value is the variable's text, or null to leave it unset; Names are the device names expected for
// it.
struct EnvCase {
  const char* Value;
  std::vector<QString> Names;
};

class SyntheticDeviceList : public ::testing::TestWithParam<EnvCase> {};

TEST_P(SyntheticDeviceList, FollowsTheVariable) {
  CameraVariable env(GetParam().Value);
  std::vector<QString> names;
  for (const TDeviceInfo& d : SyntheticCameraDevices()) names.push_back(d.Name);
  EXPECT_EQ(names, GetParam().Names);
  // Each listed device must also open, so listing and opening agree for every value.
  for (const TDeviceInfo& d : SyntheticCameraDevices()) EXPECT_TRUE(OpenSyntheticCamera(d));
}

// Unset, "0" and "yes" all list nothing; "1" and "2" list that many numbered cameras.
INSTANTIATE_TEST_SUITE_P(Values, SyntheticDeviceList,
                         ::testing::Values(EnvCase{nullptr, {}}, EnvCase{"0", {}}, EnvCase{"yes", {}},
                                           EnvCase{"1", {"Synthetic Camera 1"}},
                                           EnvCase{"2", {"Synthetic Camera 1", "Synthetic Camera 2"}}));

TEST(SyntheticCamera, SecondDeviceOffersOtherSizes) {
  CameraVariable env("2");
  const auto devices = SyntheticCameraDevices();
  // Indexing 0 and 1 relies on the variable "2" listing two devices.
  auto a = OpenSyntheticCamera(devices[0]);
  auto b = OpenSyntheticCamera(devices[1]);
  EXPECT_NE(a->Formats().size(), b->Formats().size());
  EXPECT_EQ(b->Name(), "Synthetic Camera 2");
}

TEST(SyntheticCamera, SystemBackendListsItFirst) {
  CameraVariable env("1");
  auto backend = SystemCaptureBackend();
  const auto devices = backend->VideoDevices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0].Name, "Synthetic Camera 1");
  auto cam = backend->OpenVideoDevice(devices[0]);
  ASSERT_TRUE(cam);
  EXPECT_EQ(cam->Name(), "Synthetic Camera 1");
}

TEST(SyntheticCamera, RefusesFormatsItCannotProduce) {
  TSyntheticCamera cam;
  // MJPG is refused even at 1280x720, a size offered in YUY2, and 320x240 is refused because it is
  // not in the size list.
  EXPECT_FALSE(cam.SetFormat({FourCC_MJPG, 1280, 720, 24, 1, 30}));
  EXPECT_FALSE(cam.SetFormat({FourCC_YUYV, 320, 240, 16, 1, 30}));
  // Both SetFormat calls above failed, so no format is set and Start must fail.
  EXPECT_FALSE(cam.Start([](const TFrameBuffer&) {})) << "no format set";
  EXPECT_TRUE(cam.SetFormat({FourCC_YUYV, 1280, 720, 16, 1, 30}));
}

TEST(SyntheticCamera, DeliversFramesOfTheActiveSizeOnItsOwnThreadAndTheyMove) {
  TSyntheticCameraOptions o;
  o.FrameIntervalUs = 1000;
  TSyntheticCamera cam(o);
  ASSERT_TRUE(cam.SetFormat({FourCC_YUYV, 800, 600, 16, 1, 30}));
  std::mutex m;
  std::vector<std::vector<uint8_t>> frames;
  std::atomic<bool> wrongThread{false};
  const auto caller = std::this_thread::get_id();
  ASSERT_TRUE(cam.Start([&](const TFrameBuffer& b) {
    // Stride 1600 is 800 pixels at 2 bytes per YUY2 pixel; the flag also catches a wrong size, not
    // only a wrong thread.
    if (std::this_thread::get_id() == caller || b.Width != 800 || b.Height != 600 || b.Stride != 1600) wrongThread = true;
    std::lock_guard<std::mutex> l(m);
    // Only the first 40 frames are copied; later ones keep arriving until Stop but are dropped.
    if (frames.size() < 40) frames.emplace_back(b.Data, b.Data + b.Length);
  }));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return cam.FramesDelivered() >= 40; }));
  cam.Stop();
  EXPECT_FALSE(wrongThread);
  ASSERT_EQ(frames.size(), 40u);
  // The first delivered frame equals RenderFrame(0), so delivery numbers frames from zero and the
  // same number renders the same bytes.
  EXPECT_EQ(frames[0], Render(cam, 0));
  EXPECT_NE(frames[0], frames[39]) << "the page drifts";
}

TEST(SyntheticCamera, PageCarriesDarkPrintOnLightPaper) {
  auto cam = StillCamera();
  ASSERT_TRUE(cam.SetFormat({FourCC_YUYV, 1280, 720, 16, 1, 30}));
  ASSERT_TRUE(cam.Start([](const TFrameBuffer&) {}));
  cam.Stop();
  const std::vector<uint8_t> f = Render(cam, 0);
  size_t dark = 0, light = 0;
  // Steps by 2 to read luma only; at 1280x720 that is 921600 pixels, so the 2% floor needs over
  // 18432 dark ones.
  for (size_t i = 0; i < f.size(); i += 2) {
    if (f[i] < 90) ++dark;
    if (f[i] > 200) ++light;
  }
  const double n = f.size() / 2.0;
  EXPECT_GT(dark / n, 0.02);
  EXPECT_LT(dark / n, 0.4);
  EXPECT_GT(light / n, 0.4);
}

// The variable lays the page slightly turned on a dark desk: the frame's
// corners are desk, its middle paper, and the paper's top edge climbs or
// falls across the frame.
TEST(SyntheticCamera, TheSkewVariableLaysThePageTurnedOnADesk) {
  // The skew is set before the device list is read, and 3 is in degrees, as the tan(3°) check
  // below shows.
  testsupport::EnvGuard skew("LUMIDESK_SYNTHETIC_CAMERA_SKEW", "3");
  CameraVariable one("1");
  const std::vector<TDeviceInfo> devices = SyntheticCameraDevices();
  ASSERT_EQ(devices.size(), 1u);
  std::unique_ptr<IVideoDevice> device = OpenSyntheticCamera(devices[0]);
  // The cast is needed because RenderFrame belongs to TSyntheticCamera, not to IVideoDevice.
  auto* cam = dynamic_cast<TSyntheticCamera*>(device.get());
  ASSERT_NE(cam, nullptr);
  const int w = 1280, h = 720;
  ASSERT_TRUE(cam->SetFormat({FourCC_YUYV, w, h, 16, 1, 30}));
  ASSERT_TRUE(cam->Start([](const TFrameBuffer&) {}));
  cam->Stop();
  std::vector<uint8_t> f;
  cam->RenderFrame(0, f);
  // Row y starts at y*w*2 bytes and pixel x's luma sits at the even byte 2x within it.
  auto luma = [&](int x, int y) { return f[(static_cast<size_t>(y) * w + x) * 2]; };
  // Points 4 pixels in from each corner must all be dark desk.
  for (const auto& [x, y] : {std::pair{4, 4}, {w - 5, 4}, {4, h - 5}, {w - 5, h - 5}}) EXPECT_LT(luma(x, y), 90) << x << "," << y;
  // Row 360 - 240 = 120 on the middle column must already be paper.
  EXPECT_GT(luma(w / 2, h / 2 - h / 3), 150);
  // The first light row from the top at a quarter and at three quarters of the width.
  auto topEdge = [&](int x) {
    int y = 0;
    while (y < h && luma(x, y) < 150) ++y;
    return y;
  };
  // The two sample columns are w/2 = 640 apart, so a 3° turn moves the edge by about tan(3°)×640 ≈
  // 33.5 rows; a positive drop means the edge falls to the right.
  const int drop = topEdge(w * 3 / 4) - topEdge(w / 4);
  EXPECT_NEAR(drop, std::tan(3 * M_PI / 180) * w / 2, 6) << topEdge(w / 4) << " " << topEdge(w * 3 / 4);
}

// Each parameter is a property index and the value to set it to.
class SyntheticProperty : public ::testing::TestWithParam<std::pair<int, int32_t>> {};

TEST_P(SyntheticProperty, ChangesThePicture) {
  auto cam = StillCamera();
  ASSERT_TRUE(cam.SetFormat({FourCC_YUYV, 640, 480, 16, 1, 30}));
  ASSERT_TRUE(cam.Start([](const TFrameBuffer&) {}));
  cam.Stop();
  const std::vector<uint8_t> before = Render(cam, 0);
  const auto [property, value] = GetParam();
  // Get must return exactly the value set, so every value in the list lies inside its property's
  // range.
  ASSERT_TRUE(cam.Set(property, value, VideoProcAmp_Flags_Manual));
  int32_t got = 0, flags = 0;
  ASSERT_TRUE(cam.Get(property, got, flags));
  EXPECT_EQ(got, value);
  const std::vector<uint8_t> after = Render(cam, 0);
  size_t changed = 0;
  // More than 2% of bytes must differ; at 640x480 that is over 12288 of 614400.
  for (size_t i = 0; i < before.size(); ++i) changed += before[i] != after[i];
  EXPECT_GT(changed, before.size() / 50) << VideoProcAmpPropertyName(property).toStdString();
}

// Indices 0 to 9, one value each.
INSTANTIATE_TEST_SUITE_P(AllTen, SyntheticProperty,
                         ::testing::Values(std::make_pair(0, 40), std::make_pair(1, 90), std::make_pair(2, 90),
                                           std::make_pair(3, 100), std::make_pair(4, 10), std::make_pair(5, 200),
                                           std::make_pair(6, 0), std::make_pair(7, 2800), std::make_pair(8, 2),
                                           std::make_pair(9, 60)));

TEST(SyntheticCamera, ColourOffLeavesOnlyGrey) {
  auto cam = StillCamera();
  ASSERT_TRUE(cam.SetFormat({FourCC_YUYV, 640, 480, 16, 1, 30}));
  ASSERT_TRUE(cam.Start([](const TFrameBuffer&) {}));
  cam.Stop();
  bool anyColour = false;
  const std::vector<uint8_t> colour = Render(cam, 0);
  // Odd bytes are chroma, where 128 is neutral, so any other value means colour.
  for (size_t i = 1; i < colour.size(); i += 2) anyColour |= colour[i] != 128;
  EXPECT_TRUE(anyColour) << "the page has coloured marks";
  // No restart follows; RenderFrame reflects the new property at once.
  cam.Set(VideoProcAmp_ColorEnable, 0, VideoProcAmp_Flags_Manual);
  const std::vector<uint8_t> grey = Render(cam, 0);
  for (size_t i = 1; i < grey.size(); i += 2) ASSERT_EQ(grey[i], 128) << i;
}

TEST(SyntheticCamera, RangesAndClampingOfEveryProperty) {
  TSyntheticCamera cam;
  // For every property the initial value is the default, and a value 1000 above the maximum is
  // clamped to the maximum.
  for (int p = 0; p < VideoProcAmpPropertyCount; ++p) {
    int32_t min, max, step, def, caps, value, flags;
    ASSERT_TRUE(cam.GetRange(p, min, max, step, def, caps));
    EXPECT_LT(min, max);
    EXPECT_TRUE(def >= min && def <= max);
    ASSERT_TRUE(cam.Get(p, value, flags));
    EXPECT_EQ(value, def);
    cam.Set(p, max + 1000, VideoProcAmp_Flags_Manual);
    cam.Get(p, value, flags);
    EXPECT_EQ(value, max);
  }
  int32_t a, b, c, d, e;
  // Index 10 lies past the indices 0 to 9 and must be refused.
  EXPECT_FALSE(cam.GetRange(10, a, b, c, d, e));
}

TEST(SyntheticCamera, SwitchRemovesThePropertyInterface) {
  TSyntheticCameraOptions o;
  o.HasProcAmp = false;
  TSyntheticCamera cam(o);
  // With HasProcAmp off, ProcAmp returns null; a default camera has one.
  EXPECT_EQ(cam.ProcAmp(), nullptr);
  TSyntheticCamera normal;
  EXPECT_NE(normal.ProcAmp(), nullptr);
}

TEST(SyntheticCamera, UnplugEndsTheStreamAndStopStillJoins) {
  TSyntheticCameraOptions o;
  o.FrameIntervalUs = 1000;
  TSyntheticCamera cam(o);
  ASSERT_TRUE(cam.SetFormat({FourCC_YUYV, 640, 480, 16, 1, 30}));
  std::atomic<int> n{0};
  // The callback records the kernel thread id so the test can later see that thread end.
  std::atomic<pid_t> stream{0};
  ASSERT_TRUE(cam.Start([&](const TFrameBuffer&) {
    stream = testsupport::CurrentThreadId();
    ++n;
  }));
  ASSERT_TRUE(testsupport::WaitUntil([&] { return n >= 3; }));
  cam.Unplug();
  // Frames counted at Unplug; at most one more, already in progress, may follow.
  const int atUnplug = n;
  // The streaming thread ends by itself; only a frame already under way still arrives.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return testsupport::ThreadEnded(stream); }));
  EXPECT_LE(n, atUnplug + 1);
  cam.Stop();
  // Stop still works after the thread ended by itself, but Start must fail for good.
  EXPECT_FALSE(cam.Start([](const TFrameBuffer&) {})) << "an unplugged camera does not start again";
}
