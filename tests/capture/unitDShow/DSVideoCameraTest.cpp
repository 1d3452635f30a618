// The capture component over real streaming threads: the synthetic camera
// and the scripted V4L2 device.
#include "tests/capture/unitDShow/FakeCapture.h"
#include "tests/capture/unitDShow/VideoSettings.h"
#include "tests/platform/dshow/ScriptedV4L2.h"

#include "common/u_Config.h"
#include "common/u_common.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/Threads.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

using namespace testsupport;

namespace {

// Two synthetic video devices, whose ids "1" and "2" become the camera variant. Each open reads
// HasProcAmp and Still at that moment, so set them before opening. Last points at the most recent
// camera; the component owns it, so Last is valid only while that device stays open.
class SyntheticBackend final : public ICaptureBackend {
public:
  bool HasProcAmp = true;
  bool Still = false;
  TSyntheticCamera* Last = nullptr;
  std::vector<FakeAudio> Audio;

  std::vector<TDeviceInfo> VideoDevices() override {
    return {{"Synthetic Camera 1", "1"}, {"Synthetic Camera 2", "2"}};
  }
  std::unique_ptr<IVideoDevice> OpenVideoDevice(const TDeviceInfo& d) override {
    TSyntheticCameraOptions o;
    o.Name = d.Name;
    o.Variant = d.Id.toInt();
    o.HasProcAmp = HasProcAmp;
    o.Still = Still;
    // 3000 microseconds per frame is about 333 frames a second, which keeps the frame waits in
    // these tests short.
    o.FrameIntervalUs = 3000;
    auto cam = std::make_unique<TSyntheticCamera>(o);
    Last = cam.get();
    return cam;
  }
  std::vector<TDeviceInfo> AudioDevices() override {
    std::vector<TDeviceInfo> r;
    // Audio device ids are their indexes into Audio; OpenAudioDevice parses the id back into that
    // index.
    for (size_t i = 0; i < Audio.size(); ++i) r.push_back({Audio[i].Name, QString::number(i)});
    return r;
  }
  std::unique_ptr<IAudioDevice> OpenAudioDevice(const TDeviceInfo& d) override {
    return std::make_unique<FakeAudioDevice>(Audio[d.Id.toUInt()]);
  }
};

using testsupport::WaitUntil;

const QString k1280x720 = "Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1280X720, 16 bits";


}  // namespace

TEST(DSVideoSynthetic, ListsMatchTheRules) {
  auto backend = std::make_shared<SyntheticBackend>();
  TDSVideo video(nullptr, backend);
  EXPECT_EQ(video.VideoDevices(), QStringList({"Synthetic Camera 1", "Synthetic Camera 2"}));
  video.SetCurrentVideoDevice("Synthetic Camera 1");
  // The first camera offers nine formats, but only the eight YUY2 ones are listed.
  ASSERT_EQ(video.VideoFormats().size(), 8) << "the MJPG format is left out";
  EXPECT_EQ(video.VideoFormats()[3], k1280x720);
  for (const QString& f : video.VideoFormats()) EXPECT_TRUE(f.contains("YUY2")) << f.toStdString();
  EXPECT_EQ(video.VideoShortFormats().size(), 8);
  EXPECT_EQ(video.VideoShortFormats().first(), "2048X1536");
  EXPECT_EQ(video.VideoShortFormats().last(), "640X480");
  // Short formats run from widest to narrowest.
  for (int i = 1; i < video.VideoShortFormats().size(); ++i)
    EXPECT_GE(video.VideoShortFormats()[i - 1].section('X', 0, 0).toInt(),
              video.VideoShortFormats()[i].section('X', 0, 0).toInt());
  // Every short format maps to a long format and back to a valid index.
  for (const QString& s : video.VideoShortFormats()) EXPECT_EQ(video.GetSFIndex(video.GetLFbySF(s)) >= 0, true);
  video.SetCurrentVideoDevice("Synthetic Camera 2");
  EXPECT_EQ(video.VideoShortFormats(), QStringList({"1920X1080", "1280X720", "640X480"}));
}

TEST(DSVideoSynthetic, PlayDeliversFramesOnTheGuiThreadOneAtATime) {
  auto backend = std::make_shared<SyntheticBackend>();
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Synthetic Camera 1");
  video.SetCurrentVideoFormat(k1280x720);
  int frames = 0;
  bool gui = true, sized = true, overlapped = false, inside = false;
  // The inside flag catches a second call while one is still running. FlushFrame at the end
  // releases the frame, so the next one can be posted.
  video.SetOnFrame([&](QObject* Sender, platform::Bitmap32* Value) {
    overlapped |= inside;
    inside = true;
    ++frames;
    gui &= QThread::currentThread() == QCoreApplication::instance()->thread() && Sender == &video;
    sized &= Value->Width() == 1280 && Value->Height() == 720;
    inside = false;
    video.FlushFrame();
  });
  video.Play();  // no window exists at all: the message object needs none
  ASSERT_TRUE(video.IsPlaying());
  EXPECT_EQ(video.VideoWidth(), 1280);
  ASSERT_TRUE(WaitUntil([&] { return frames >= 5; }));
  video.Stop();
  EXPECT_TRUE(gui);
  EXPECT_TRUE(sized);
  EXPECT_FALSE(overlapped);
}

TEST(DSVideoSynthetic, SnapshotArrivesOncePerRequestAndNegativeIsExact) {
  auto backend = std::make_shared<SyntheticBackend>();
  backend->Still = true;  // every frame the same picture, so frames can be compared
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Synthetic Camera 1");
  video.SetCurrentVideoFormat(video.GetLFbySF("640X480"));
  platform::Bitmap32 positive, negative;
  int frames = 0, sinceInvert = 0;
  video.SetOnFrame([&](QObject*, platform::Bitmap32* Value) {
    ++frames;
    // The first frame handled after the switch may have been copied before it.
    if (!video.VideoInvert())
      positive.Assign(*Value);
    else if (++sinceInvert >= 2)
      negative.Assign(*Value);
    video.FlushFrame();
  });
  int snaps = 0;
  platform::Bitmap32 snap;
  video.Play();
  ASSERT_TRUE(WaitUntil([&] { return frames >= 2; }));
  // The snapshot callback must run exactly once per request, even while five more frames go by
  // afterwards.
  video.QuerySnapShot([&](QObject*, platform::Bitmap32* Value) {
    ++snaps;
    snap.Assign(*Value);
    video.FlushSnapShot();
  });
  ASSERT_TRUE(WaitUntil([&] { return snaps == 1; }));
  const int at = frames;
  ASSERT_TRUE(WaitUntil([&] { return frames >= at + 5; }));
  EXPECT_EQ(snaps, 1);
  EXPECT_TRUE(SamePixels(snap, positive));
  video.SetVideoInvert(true);
  ASSERT_TRUE(WaitUntil([&] { return !negative.Empty(); }));
  video.Stop();
  DeliverPosted();
  // Inverting the negative again must give back the positive, pixel for pixel.
  ASSERT_TRUE(SamePixels(positive, [&] {
    platform::Bitmap32 b;
    b.Assign(negative);
    TDSVideo::InvertFrame(b);
    return b;
  }()));
  bool someDark = false;
  // Each colour channel is 255 minus the original and alpha is untouched. Example: p = 0xFF1040F0
  // gives n = 0xFFEFBF0F.
  for (int i = 0; i < 640 * 480; ++i) {
    const uint32_t p = positive.Bits()[i], n = negative.Bits()[i];
    ASSERT_EQ(n & 0xFF, 255 - (p & 0xFF));
    ASSERT_EQ((n >> 8) & 0xFF, 255 - ((p >> 8) & 0xFF));
    ASSERT_EQ((n >> 16) & 0xFF, 255 - ((p >> 16) & 0xFF));
    ASSERT_EQ(n >> 24, p >> 24);
    someDark |= (p & 0xFF) < 60;
  }
  EXPECT_TRUE(someDark) << "the picture is the printed page";
}

TEST(DSVideoSynthetic, BrightnessFromTheTrackBarIsStoredAtStopAndSetAgainAtTheNextStart) {
  VideoSettings settings;
  auto backend = std::make_shared<SyntheticBackend>();
  FakeTrackBar brightness;
  {
    TDSVideo video(nullptr, backend);
    // Property 0 is tied to the track bar before the camera opens; the next lines show it then
    // reads the camera's range, with a minimum of -64.
    video.SyncPropertyControl(0, &brightness, true);
    video.SetCurrentVideoDevice("Synthetic Camera 1");
    video.SetCurrentVideoFormat(video.GetLFbySF("640X480"));
    video.Play();
    ASSERT_TRUE(video.IsPlaying());
    EXPECT_EQ(brightness.Min(), -64);
    brightness.SetValue(23);
    int32_t v = 0, f = 0;
    // Get reads straight from the camera, proving the track bar value reached it.
    backend->Last->Get(0, v, f);
    EXPECT_EQ(v, 23);
    video.Stop();
  }
  // Restart writes the settings file and reads it back, as between two runs.
  settings.Restart();  // video.ini written at the end, read at the next start
  EXPECT_TRUE(settings.Text().contains("BRIGHTNESS=23")) << settings.Text().toStdString();
  EXPECT_EQ(VideoPropertyConfig->PropertyRecord.Brightness, 23);

  FakeTrackBar again;
  TDSVideo video(nullptr, backend);
  video.SyncPropertyControl(0, &again, true);
  // What the panel does when the camera opens: stored values go onto the track bars.
  video.OnVideoOpen = [&](QObject*) {
    if (VideoPropertyConfig->PropertyRecord.Brightness != VideoPropertyUnset)
      again.SetValue(static_cast<float>(VideoPropertyConfig->PropertyRecord.Brightness));
  };
  video.SetCurrentVideoDevice("Synthetic Camera 1");
  video.SetCurrentVideoFormat(video.GetLFbySF("640X480"));
  video.Play();
  int32_t v = 0, f = 0;
  ASSERT_TRUE(backend->Last->Get(0, v, f));
  EXPECT_EQ(v, 23);
  EXPECT_EQ(video.Brightness(), 23);
}

TEST(DSVideoSynthetic, UnpluggedCameraStopsDeliveringAndStopsCleanly) {
  VideoSettings settings;
  auto backend = std::make_shared<SyntheticBackend>();
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Synthetic Camera 1");
  video.SetCurrentVideoFormat(video.GetLFbySF("640X480"));
  int frames = 0;
  video.SetOnFrame([&](QObject*, platform::Bitmap32*) {
    ++frames;
    video.FlushFrame();
  });
  // Threads are listed before Play, so the streaming thread can be told apart below.
  const std::set<pid_t> before = ThreadIds();
  video.Play();
  ASSERT_TRUE(WaitUntil([&] { return frames >= 2; }));
  const std::set<pid_t> stream = NewThreads(before);
  ASSERT_EQ(stream.size(), 1u) << "only the camera's streaming thread";
  backend->Last->Unplug();
  const int atUnplug = frames;
  // The streaming thread ends by itself. A frame is posted only once the last
  // one is flushed, and nothing is flushed while the event loop stands, so at
  // most one was still on its way.
  ASSERT_TRUE(WaitForThreadEnd(*stream.begin()));
  DeliverPosted();
  EXPECT_LE(frames, atUnplug + 1);
  EXPECT_NO_THROW(video.Stop());
  EXPECT_FALSE(video.IsPlaying());
}

// The second camera opened without picture properties must still play, stop, play again, and be
// destroyed while playing, all without throwing.
TEST(DSVideoSynthetic, CameraWithoutPropertiesStartsAndStops) {
  VideoSettings settings;
  auto backend = std::make_shared<SyntheticBackend>();
  backend->HasProcAmp = false;
  auto video = std::make_unique<TDSVideo>(nullptr, backend);
  video->SetCurrentVideoDevice("Synthetic Camera 2");
  video->SetCurrentVideoFormat(video->GetLFbySF("640X480"));
  EXPECT_NO_THROW(video->Play());
  EXPECT_TRUE(video->IsPlaying());
  EXPECT_NO_THROW(video->Stop());
  video->Play();
  EXPECT_NO_THROW(video.reset());
}

TEST(DSVideoSynthetic, RecordingWritesAnAviWithVideoAndSound) {
  testsupport::TempDir dir;
  auto backend = std::make_shared<SyntheticBackend>();
  FakeAudio mic;
  mic.Name = "Mic";
  mic.Formats = {{8000, 1, 16}};
  // Two 320-byte audio chunks, so exactly two audio chunks end up in the file.
  mic.Chunks = {std::vector<uint8_t>(320, 1), std::vector<uint8_t>(320, 2)};
  backend->Audio.push_back(mic);
  TDSVideo video(nullptr, backend);
  video.SetAudioDeviceIndex(0);
  video.SetAudioFormatIndex(0);
  video.SetCurrentVideoDevice("Synthetic Camera 1");
  video.SetCurrentVideoFormat(video.GetLFbySF("640X480"));
  video.SetRecordFile(dir.File("rec.avi"));
  int frames = 0;
  video.SetOnFrame([&](QObject*, platform::Bitmap32*) {
    ++frames;
    video.FlushFrame();
  });
  video.Play();
  video.RecordPlay();
  ASSERT_TRUE(video.IsRecording());
  ASSERT_TRUE(WaitUntil([&] { return frames >= 4; }));
  video.RecordStop();
  EXPECT_FALSE(video.IsRecording());
  EXPECT_TRUE(video.IsPlaying());
  video.Stop();
  const QByteArray avi = dir.Read("rec.avi");
  // The file must hold more than one 640 x 480 frame at 2 bytes per pixel.
  ASSERT_GT(avi.size(), 640 * 480 * 2);
  EXPECT_EQ(avi.left(4), "RIFF");
  EXPECT_EQ(avi.mid(8, 4), "AVI ");
  // In an AVI, "00db" marks stream 0's uncompressed video chunks and "01wb" stream 1's audio
  // chunks.
  EXPECT_GT(avi.count("00db"), 2);
  // Two audio chunks plus their two idx1 entries give the count of 4.
  EXPECT_EQ(avi.count("01wb"), 4) << "two chunks and their index entries";
  EXPECT_TRUE(avi.contains("idx1"));
}

TEST(DSVideoSynthetic, RecordingToAnUnwritablePlaceIsNotReportedAsRecording) {
  testsupport::TempDir dir;
  auto backend = std::make_shared<SyntheticBackend>();
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Synthetic Camera 1");
  video.SetCurrentVideoFormat(video.GetLFbySF("640X480"));
  // The folder does not exist, so the file cannot be opened; playing goes on but recording must
  // not start.
  video.SetRecordFile(dir.File("no/such/folder/rec.avi"));
  video.Play();
  video.RecordPlay();
  EXPECT_TRUE(video.IsPlaying());
  EXPECT_FALSE(video.IsRecording());
}

// --- the scripted V4L2 device behind the component

namespace {

// Video devices come from the scripted V4L2 io and open through TV4L2Device; there is no audio.
class ScriptedBackend final : public ICaptureBackend {
public:
  explicit ScriptedBackend(std::shared_ptr<ScriptedV4L2Io> io) : Io(std::move(io)) {}
  std::vector<TDeviceInfo> VideoDevices() override { return EnumerateV4L2Devices(*Io); }
  std::unique_ptr<IVideoDevice> OpenVideoDevice(const TDeviceInfo& d) override { return TV4L2Device::Open(Io, d); }
  std::vector<TDeviceInfo> AudioDevices() override { return {}; }
  std::unique_ptr<IAudioDevice> OpenAudioDevice(const TDeviceInfo&) override { return nullptr; }
  std::shared_ptr<ScriptedV4L2Io> Io;
};

}  // namespace

TEST(DSVideoV4L2, DriverAdjustedSizeShapesTheFrames) {
  auto io = std::make_shared<ScriptedV4L2Io>();
  io->Nodes.push_back(ScriptedCamera());
  // The scripted driver answers every requested size with 320 x 240.
  io->Nodes[0].Adjust = [](uint32_t, uint32_t) { return std::make_pair(320u, 240u); };
  auto backend = std::make_shared<ScriptedBackend>(io);
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Scripted Cam");
  EXPECT_EQ(video.VideoShortFormats(), QStringList({"1280X720", "640X480", "640X480"}));
  video.SetCurrentVideoFormat(video.GetLFbySF("1280X720"));
  platform::Bitmap32 got;
  video.SetOnFrame([&](QObject*, platform::Bitmap32* Value) {
    got.Assign(*Value);
    video.FlushFrame();
  });
  const std::set<pid_t> before = ThreadIds();
  video.Play();
  ASSERT_TRUE(video.IsPlaying());
  // The running size follows the driver's answer, not the 1280 x 720 that was asked for.
  EXPECT_EQ(video.VideoWidth(), 320);
  EXPECT_EQ(video.VideoHeight(), 240);
  // A buffer flagged with V4L2_BUF_FLAG_ERROR comes first, then a plain one; a frame must still
  // arrive.
  io->PushFrame({16, V4L2_BUF_FLAG_ERROR});
  io->PushFrame({0});
  ASSERT_TRUE(WaitUntil([&] { return !got.Empty(); }));
  EXPECT_EQ(got.Width(), 320);
  EXPECT_EQ(got.Height(), 240);
  // Grey rows whose brightness climbs by row: padding bytes never show.
  for (int y = 1; y < 240; ++y) EXPECT_GE(got.Pixel(0, y) & 0xFF, got.Pixel(0, y - 1) & 0xFF) << y;
  EXPECT_EQ(got.Pixel(0, 0), got.Pixel(319, 0));
  // Unplugged while streaming: the stream ends by itself, then Stop frees it all.
  const std::set<pid_t> stream = NewThreads(before);
  ASSERT_EQ(stream.size(), 1u) << "only the camera's streaming thread";
  io->Unplug();
  ASSERT_TRUE(WaitUntil([&] { return ThreadEnded(*stream.begin()); }));
  video.Stop();
  // After Stop, no buffer stays mapped, no handle stays open and the scripted io counted no
  // violations.
  EXPECT_EQ(io->Mapped(), 0);
  EXPECT_EQ(io->OpenCount(), 0);
  EXPECT_EQ(io->Violations(), 0);
}

TEST(DSVideoV4L2, ControlsBecomeProperties) {
  auto io = std::make_shared<ScriptedV4L2Io>();
  io->Nodes.push_back(ScriptedCamera());
  auto backend = std::make_shared<ScriptedBackend>(io);
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Scripted Cam");
  video.SetCurrentVideoFormat(video.GetLFbySF("640X480"));
  video.Play();
  // The scripted camera's control ranges and values show through PropertyInfo and the getters.
  EXPECT_EQ(video.PropertyInfo(1).Max, 95);
  EXPECT_EQ(video.Contrast(), 32);
  video.SetBrightness(-10);
  // SetBrightness writes through to the first scripted control.
  EXPECT_EQ(io->Nodes[0].Controls[0].Value, -10);
  EXPECT_EQ(video.Brightness(), -10);
  video.Stop();
}

// A still shot at another size switches the format and back; a camera keeps
// its picture controls through that, as a UVC driver does. Both device
// kinds the program opens: the synthetic camera as the program lists it, and
// the V4L2 path.
TEST(DSVideoCameras, PictureControlsSurviveAFormatSwitch) {
  VideoSettings settings;
  // The environment variable is set only for this test, so the system backend also lists the
  // synthetic camera.
  EnvGuard env("LUMIDESK_SYNTHETIC_CAMERA", "1");
  auto io = std::make_shared<ScriptedV4L2Io>();
  io->Nodes.push_back(ScriptedCamera());
  const std::pair<QString, std::shared_ptr<ICaptureBackend>> cameras[] = {
      {"Synthetic Camera 1", SystemCaptureBackend()}, {"Scripted Cam", std::make_shared<ScriptedBackend>(io)}};
  for (const auto& [name, backend] : cameras) {
    SCOPED_TRACE(name.toStdString());
    TDSVideo video(nullptr, backend);
    FakeTrackBar brightness;
    video.SyncPropertyControl(0, &brightness, true);
    video.SetCurrentVideoDevice(name);
    video.SetCurrentVideoFormat(video.GetLFbySF("640X480"));
    video.Play();
    ASSERT_TRUE(video.IsPlaying());
    brightness.SetValue(40);
    ASSERT_EQ(video.Brightness(), 40);
    // The brightness set before the switch must still be on the camera and on the track bar at the
    // new size.
    video.ChangeVideoFormat(video.GetLFbySF("1280X720"), true);
    ASSERT_TRUE(video.IsPlaying());
    EXPECT_EQ(video.VideoWidth(), 1280);
    EXPECT_EQ(video.Brightness(), 40) << "the camera lost the value";
    EXPECT_EQ(brightness.Value(), 40);
    video.ChangeVideoFormat(video.GetLFbySF("640X480"), true);
    EXPECT_EQ(video.Brightness(), 40);
    video.Stop();
    // On stop, the settings take the value the camera reports, not just the last one written.
    EXPECT_EQ(VideoPropertyConfig->PropertyRecord.Brightness, 40) << "video.ini gets what the camera has";
  }
}
