/*
 * Drives EnumerateV4L2Devices and TV4L2Device through a ScriptedV4L2Io, whose Nodes describe each
 * node's capabilities, formats and controls. Frames are fed with PushFrame, each giving a first
 * luma byte and optionally buffer flags and a byte count, and FrameLog records what the streaming
 * thread's callback saw. Each streaming test follows Open, SetFormat, Start, pushes, then Stop,
 * and afterwards expects the io's Mapped, OpenCount and Violations counters at zero.
 */
#include "tests/platform/dshow/ScriptedV4L2.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>

using namespace platform::dshow;
using testsupport::ScriptedCamera;
using testsupport::ScriptedV4L2Io;

namespace {

// Shared so that TV4L2Device::Open can hold the io while the test keeps reading its counters.
std::shared_ptr<ScriptedV4L2Io> OneCamera() {
  auto io = std::make_shared<ScriptedV4L2Io>();
  io->Nodes.push_back(ScriptedCamera());
  return io;
}

// Collects frames from the streaming thread.
struct FrameLog {
  std::mutex M;
  std::condition_variable Cv;
  struct Seen {
    int Width, Height, Stride;
    size_t Length;
    // Each row's first byte is read through Stride, so row padding beyond Width*2 is skipped.
    std::vector<uint8_t> FirstBytesOfRows;  // luma of pixel 0 in each row
    // Compared against the thread that constructed the FrameLog, the test thread.
    bool OnCallerThread;
  };
  std::vector<Seen> Frames;
  std::thread::id Caller = std::this_thread::get_id();

  TFrameCallback Callback() {
    return [this](const TFrameBuffer& b) {
      // Copies what it needs before taking the lock, since the buffer is only valid during the
      // call.
      Seen s{b.Width, b.Height, b.Stride, b.Length, {}, std::this_thread::get_id() == Caller};
      // E.g. with stride 1344, row 97's first byte is at offset 130368.
      for (int y = 0; y < b.Height; ++y) s.FirstBytesOfRows.push_back(b.Data[static_cast<size_t>(y) * b.Stride]);
      std::lock_guard<std::mutex> l(M);
      Frames.push_back(std::move(s));
      Cv.notify_all();
    };
  }
  // Waits at most five seconds and returns false on timeout.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> l(M);
    return Cv.wait_for(l, std::chrono::seconds(5), [&] { return Frames.size() >= n; });
  }
  size_t Count() {
    std::lock_guard<std::mutex> l(M);
    return Frames.size();
  }
};

}  // namespace

TEST(V4L2Enumeration, ListsOnlyNodesThatCaptureVideo) {
  ScriptedV4L2Io io;
  io.Nodes.push_back(ScriptedCamera("/dev/video0", "Scripted Cam"));
  auto meta = ScriptedCamera("/dev/video1", "Scripted Cam");
  // The per-node DeviceCaps win over node-wide Capabilities, so this metadata node is dropped.
  meta.DeviceCaps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;  // the node-wide caps still say video
  io.Nodes.push_back(meta);
  auto locked = ScriptedCamera("/dev/video2", "Locked Cam");
  // A node that fails to open is left out rather than ending enumeration.
  locked.OpenFails = true;
  io.Nodes.push_back(locked);
  auto old = ScriptedCamera("/dev/video3", "Old Driver Cam");
  // With DeviceCaps zero the node-wide Capabilities decide, so this node is kept.
  old.Capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;  // no per-node caps
  old.DeviceCaps = 0;
  io.Nodes.push_back(old);
  auto output = ScriptedCamera("/dev/video4", "Output Only");
  output.DeviceCaps = V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING;
  io.Nodes.push_back(output);

  const std::vector<TDeviceInfo> devices = EnumerateV4L2Devices(io);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].Name, "Scripted Cam");
  EXPECT_EQ(devices[0].Id, "/dev/video0");
  EXPECT_EQ(devices[1].Name, "Old Driver Cam");
  EXPECT_EQ(devices[1].Id, "/dev/video3");
  EXPECT_EQ(io.OpenCount(), 0) << "enumeration closes every node it opened";
  EXPECT_EQ(io.Violations(), 0);
}

TEST(V4L2Device, ListsEveryFormatSizeAndFrameRate) {
  auto io = OneCamera();
  auto device = TV4L2Device::Open(io, {"Scripted Cam", "/dev/video0"});
  ASSERT_TRUE(device);
  const std::vector<TVideoFormat> formats = device->Formats();
  // Each frame rate is its own entry, so 640x480 appears once at 30 and once at 15.
  const std::vector<TVideoFormat> expected = {{FourCC_YUYV, 640, 480, 16, 1, 30},
                                              {FourCC_YUYV, 640, 480, 16, 1, 15},
                                              {FourCC_YUYV, 1280, 720, 16, 1, 10},
                                              {FourCC_MJPG, 1920, 1080, 24, 1, 30}};
  EXPECT_EQ(formats, expected);
}

TEST(V4L2Device, OpeningAMissingOrLockedNodeGivesNull) {
  auto io = OneCamera();
  io->Nodes[0].OpenFails = true;
  EXPECT_FALSE(TV4L2Device::Open(io, {"Scripted Cam", "/dev/video0"}));
  // A path with no node at all also gives null.
  EXPECT_FALSE(TV4L2Device::Open(io, {"Nobody", "/dev/video9"}));
}

TEST(V4L2Device, SetFormatTakesTheSizeTheDriverChose) {
  auto io = OneCamera();
  auto device = TV4L2Device::Open(io, {"Scripted Cam", "/dev/video0"});
  // 1000x700 is requested but the node answers 960x700, and ActiveFormat reports the driver's
  // answer; the 1/15 interval reaches the driver unchanged.
  ASSERT_TRUE(device->SetFormat({FourCC_YUYV, 1000, 700, 16, 1, 15}));
  const TVideoFormat active = device->ActiveFormat();
  EXPECT_EQ(active.Width, 960);
  EXPECT_EQ(active.Height, 700);
  EXPECT_EQ(io->LastInterval(), std::make_pair(1u, 15u));
  EXPECT_EQ(active.IntervalDenominator, 15u);
}

TEST(V4L2Device, SetFormatRefusesAPixelFormatTheDriverReplaced) {
  auto io = OneCamera();
  auto device = TV4L2Device::Open(io, {"Scripted Cam", "/dev/video0"});
  // When the driver answers with another pixel format, SetFormat fails instead of running a format
  // not asked for.
  EXPECT_FALSE(device->SetFormat({MakeFourCC('R', 'G', 'B', '3'), 640, 480, 24, 0, 0}));
}

TEST(V4L2Device, ControlsGiveRangesValuesAndNotSupported) {
  auto io = OneCamera();
  auto device = TV4L2Device::Open(io, {"Scripted Cam", "/dev/video0"});
  IVideoProcAmp* amp = device->ProcAmp();
  ASSERT_TRUE(amp);
  int32_t min = 0, max = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
  ASSERT_TRUE(amp->GetRange(VideoProcAmp_Contrast, min, max, step, def, caps));
  EXPECT_EQ(std::vector<int32_t>({min, max, step, def}), std::vector<int32_t>({0, 95, 1, 32}));
  // The Auto flag still stores the value, as Get reads back 20.
  ASSERT_TRUE(amp->Set(VideoProcAmp_Brightness, 20, VideoProcAmp_Flags_Auto));
  ASSERT_TRUE(amp->Get(VideoProcAmp_Brightness, value, flags));
  EXPECT_EQ(value, 20);
  ASSERT_TRUE(amp->Set(VideoProcAmp_Gain, 500, VideoProcAmp_Flags_Manual));
  ASSERT_TRUE(amp->Get(VideoProcAmp_Gain, value, flags));
  EXPECT_EQ(value, 100) << "the driver clamps";
  // For properties with no control all three calls fail and leave the output untouched.
  for (int p : {VideoProcAmp_Hue, VideoProcAmp_Sharpness, VideoProcAmp_ColorEnable, VideoProcAmp_WhiteBalance}) {
    value = 77;
    EXPECT_FALSE(amp->GetRange(p, min, max, step, def, caps)) << p;
    EXPECT_FALSE(amp->Get(p, value, flags)) << p;
    EXPECT_FALSE(amp->Set(p, 1, VideoProcAmp_Flags_Manual)) << p;
    EXPECT_EQ(value, 77) << "a missing control leaves the output alone";
  }
  // Indices below zero or at the count are refused.
  EXPECT_FALSE(amp->Get(-1, value, flags));
  EXPECT_FALSE(amp->Get(VideoProcAmpPropertyCount, value, flags));
}

TEST(V4L2Device, ColourSwitchStandsOnTheColourEffect) {
  auto io = OneCamera();
  // With a colour effect control present, ColorEnable maps onto it: range 0 to 1, default 1, and 0
  // writes V4L2_COLORFX_BW.
  io->Nodes[0].Controls.push_back({V4L2_CID_COLORFX, 0, 15, 1, V4L2_COLORFX_NONE, V4L2_COLORFX_NONE});
  auto device = TV4L2Device::Open(io, {"Scripted Cam", "/dev/video0"});
  IVideoProcAmp* amp = device->ProcAmp();
  int32_t min, max, step, def, caps, value, flags;
  ASSERT_TRUE(amp->GetRange(VideoProcAmp_ColorEnable, min, max, step, def, caps));
  EXPECT_EQ(std::vector<int32_t>({min, max, def}), std::vector<int32_t>({0, 1, 1}));
  ASSERT_TRUE(amp->Set(VideoProcAmp_ColorEnable, 0, VideoProcAmp_Flags_Auto));
  EXPECT_EQ(io->Nodes[0].Controls.back().Value, V4L2_COLORFX_BW);
  ASSERT_TRUE(amp->Get(VideoProcAmp_ColorEnable, value, flags));
  EXPECT_EQ(value, 0);
}

TEST(V4L2Device, StreamsOnItsOwnThreadHonouringRowStrideAndSkippingBadBuffers) {
  auto io = OneCamera();
  auto device = TV4L2Device::Open(io, {"Scripted Cam", "/dev/video0"});
  ASSERT_TRUE(device->SetFormat({FourCC_YUYV, 640, 480, 16, 1, 30}));
  // 640 × 2 + 64 = 1344: the node pads each row by 64 bytes.
  ASSERT_EQ(io->LastStride(), 640u * 2 + 64);
  FrameLog log;
  ASSERT_TRUE(device->Start(log.Callback()));
  // Of four frames only 10 and 40 arrive: the error-flagged one and the 128000-byte one, shorter
  // than 1344 × 480 = 645120, are skipped.
  io->PushFrame({10});
  io->PushFrame({20, V4L2_BUF_FLAG_ERROR});                  // error buffer
  io->PushFrame({30, 0, static_cast<int>(640 * 2 * 100)});   // short buffer
  io->PushFrame({40});
  ASSERT_TRUE(log.WaitFor(2));
  device->Stop();
  ASSERT_EQ(log.Count(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& f = log.Frames[i];
    const uint8_t luma = i == 0 ? 10 : 40;
    EXPECT_EQ(f.Width, 640);
    EXPECT_EQ(f.Height, 480);
    EXPECT_EQ(f.Stride, 640 * 2 + 64);
    EXPECT_FALSE(f.OnCallerThread);
    ASSERT_EQ(f.FirstBytesOfRows.size(), 480u);
    // Row y's first byte is luma + y, wrapping in uint8_t: rows 0, 97, 194, 291 and 388 are
    // checked, e.g. 40 + 388 wraps to 172.
    for (int y = 0; y < 480; y += 97) EXPECT_EQ(f.FirstBytesOfRows[y], static_cast<uint8_t>(luma + y)) << y;
  }
  EXPECT_EQ(io->Mapped(), 0);
  EXPECT_EQ(io->Violations(), 0);
}

TEST(V4L2Device, PausedStreamDeliversNothingAndResumes) {
  auto io = OneCamera();
  auto device = TV4L2Device::Open(io, {"Scripted Cam", "/dev/video0"});
  ASSERT_TRUE(device->SetFormat({FourCC_YUYV, 640, 480, 16, 1, 30}));
  FrameLog log;
  ASSERT_TRUE(device->Start(log.Callback()));
  // Paused before any frame is pushed; the loop below waits up to 5 seconds for both frames to be
  // taken and all three buffers queued again.
  device->Pause(true);
  io->PushFrame({1});
  io->PushFrame({2});
  // Both frames taken and their buffers handed back: the paused thread is done with them.
  for (int i = 0; i < 2500 && (io->PendingFrames() != 0 || io->QueuedBuffers() != 3); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(io->PendingFrames(), 0u);
  ASSERT_EQ(io->QueuedBuffers(), 3u);
  EXPECT_EQ(log.Count(), 0u);
  device->Pause(false);
  io->PushFrame({3});
  ASSERT_TRUE(log.WaitFor(1));
  device->Stop();
  // The first frame delivered after resuming is frame 3, not one held back from the pause.
  EXPECT_EQ(log.Frames[0].FirstBytesOfRows[0], 3);
}

TEST(V4L2Device, UnplugEndsTheStreamAndStopStaysClean) {
  auto io = OneCamera();
  auto device = TV4L2Device::Open(io, {"Scripted Cam", "/dev/video0"});
  ASSERT_TRUE(device->SetFormat({FourCC_YUYV, 640, 480, 16, 1, 30}));
  FrameLog log;
  ASSERT_TRUE(device->Start(log.Callback()));
  io->PushFrame({5});
  ASSERT_TRUE(log.WaitFor(1));
  io->Unplug();
  // Polls Lost for up to one second.
  for (int i = 0; i < 500 && !device->Lost(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(device->Lost());
  // Pushed after loss, this frame must not be delivered, so the count stays 1.
  io->PushFrame({6});
  device->Stop();
  // Destroying the device must close its node, which OpenCount confirms.
  device.reset();
  EXPECT_EQ(log.Count(), 1u);
  EXPECT_EQ(io->Mapped(), 0);
  EXPECT_EQ(io->OpenCount(), 0);
  EXPECT_EQ(io->Violations(), 0);
}

TEST(V4L2Device, StopWithoutFramesThenStartsAgainAtAnotherSize) {
  auto io = OneCamera();
  auto device = TV4L2Device::Open(io, {"Scripted Cam", "/dev/video0"});
  ASSERT_TRUE(device->SetFormat({FourCC_YUYV, 640, 480, 16, 1, 30}));
  FrameLog log;
  ASSERT_TRUE(device->Start(log.Callback()));
  // Stop with no frame delivered must still unmap everything, and the device must accept a new
  // size and start again.
  device->Stop();
  EXPECT_EQ(io->Mapped(), 0);
  ASSERT_TRUE(device->SetFormat({FourCC_YUYV, 1280, 720, 16, 1, 10}));
  ASSERT_TRUE(device->Start(log.Callback()));
  io->PushFrame({7});
  ASSERT_TRUE(log.WaitFor(1));
  device->Stop();
  EXPECT_EQ(log.Frames[0].Width, 1280);
  EXPECT_EQ(io->Violations(), 0);
}
