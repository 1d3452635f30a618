/*
 * Checks how TDSVideo reads, writes, saves and restores camera properties against a scripted
 * FakeBackend, and how it binds track bars to those properties. Each test starts with "Fake Cam"
 * open at 64x8. Play starts the device and reads the property ranges. Stop saves the reported
 * values into VideoPropertyConfig, and calls made while stopped reach neither the camera nor the
 * saved record. Tests inspect the camera through Cam(), whose SetLog records every accepted Set,
 * and each test that reads or writes VideoPropertyConfig first declares a VideoSettings so the
 * config lives in a folder of its own.
 */
#include "tests/capture/unitDShow/FakeCapture.h"
#include "tests/capture/unitDShow/VideoSettings.h"

#include "common/u_Config.h"
#include "common/u_common.h"
#include "platform/scene/vxTrackBar.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {


class DSVideoProperties : public ::testing::Test {
protected:
  void SetUp() override {
    backend = std::make_shared<FakeBackend>();
    FakeCamera cam = SmallCamera();
    // Adds property 7, which SmallCamera lacks, with default 4600;
    // StopSavesOnlyWhatTheCameraReports reads that default back as WhiteBalance.
    cam.Ranges[7] = {2800, 6500, 10, 4600};
    backend->Cameras.push_back(cam);
    video = std::make_unique<TDSVideo>(nullptr, backend);
    video->SetCurrentVideoDevice("Fake Cam");
    // Picks the 64x8 entry of the camera's two formats.
    video->SetCurrentVideoFormat(video->GetLFbySF("64X8"));
  }
  // The reference points into backend->Cameras, which an open FakeVideoDevice also refers to, so
  // Cameras must not grow while a device is open.
  FakeCamera& Cam() { return backend->Cameras[0]; }
  std::shared_ptr<FakeBackend> backend;
  std::unique_ptr<TDSVideo> video;
};

}  // namespace

TEST_F(DSVideoProperties, ClosedCameraReadsZeroAndIgnoresEverything) {
  VideoSettings settings;
  // Play, SetBrightness(12) and Stop put 12 in the record, so a 12 at the end shows that the later
  // calls left it alone.
  video->Play();
  video->SetBrightness(12);
  video->Stop();
  ASSERT_EQ(VideoPropertyConfig->PropertyRecord.Brightness, 12);
  // After this clear, any entry found at the end can only come from calls made while stopped.
  Cam().SetLog.clear();
  EXPECT_EQ(video->Brightness(), 0);
  video->SetBrightness(30);
  video->PushProperty();
  video->PopProperty();
  video->LoadFromConfig();
  video->SaveToConfig();
  video->Stop();
  EXPECT_TRUE(Cam().SetLog.empty());
  EXPECT_EQ(VideoPropertyConfig->PropertyRecord.Brightness, 12) << "video.ini keeps the values of the last stop";
}

TEST_F(DSVideoProperties, GetAndSetGoThroughTheRunningCamera) {
  video->Play();
  video->SetContrast(70);
  // SetContrast reaches property 1, and each log entry is a (property, value) pair.
  EXPECT_EQ(Cam().SetLog.back(), std::make_pair(1, 70));
  // Writing Values directly stands for the camera changing on its own; Brightness reads -5 live
  // from the camera.
  Cam().Values[0] = -5;
  EXPECT_EQ(video->Brightness(), -5);
  EXPECT_EQ(video->PropertyInfo(0).Value, -5);
  EXPECT_EQ(video->Hue(), 0) << "a property the camera lacks gives its record";
  video->SetHue(40);
  EXPECT_EQ(video->Hue(), 40) << "the record holds the value last set";
  // Hue is property 2, which has no range on this camera, so the fake rejects the Set and stores
  // nothing.
  EXPECT_EQ(Cam().Values.count(2), 0u);
}

TEST_F(DSVideoProperties, StartReadsRangesAndPutsBoundTrackBarsOnTheDefault) {
  FakeTrackBar bar;
  int panelCalls = 0;
  bar.Change = [&](QObject* Sender) {
    ++panelCalls;
    EXPECT_EQ(Sender, &bar);
  };
  video->SyncPropertyControl(0, &bar, true);  // the panel binds before the first start
  // Binding before the first Play tags the bar with its property, but with no range read yet it
  // sets both Min and Max to 0.
  EXPECT_EQ(bar.Tag(), 0);
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 0);
  Cam().Values[0] = 25;  // the camera was left elsewhere
  panelCalls = 0;
  // Play reads property 0 as -64..64 with default 0 and moves the bar to 0, and that move sets the
  // camera from 25 to 0.
  video->Play();
  EXPECT_EQ(video->PropertyInfo(0).Min, -64);
  EXPECT_EQ(video->PropertyInfo(0).Max, 64);
  EXPECT_EQ(video->PropertyInfo(7).Max, 6500);
  EXPECT_EQ(bar.Min(), -64);
  EXPECT_EQ(bar.Max(), 64);
  EXPECT_EQ(bar.Value(), 0);
  EXPECT_EQ(Cam().Values[0], 0) << "the camera follows its track bar to the default";
  EXPECT_GE(panelCalls, 1) << "the kept handler runs after the camera is set";
}

struct RoundCase {
  float Position;
  int32_t Set;
};

TEST_F(DSVideoProperties, TrackBarValuesRoundHalfToEven) {
  FakeTrackBar bar;
  video->SyncPropertyControl(9, &bar, true);
  video->Play();
  // Property 9 spans 0..100, so after Play the bar, which starts at 0..10, can take these
  // positions; 12.5 and 0.5 go down to the even neighbour, while 13.5 and 1.5 go up.
  for (const RoundCase& c : {RoundCase{12.5f, 12}, RoundCase{13.5f, 14}, RoundCase{12.4f, 12}, RoundCase{12.6f, 13},
                             RoundCase{0.5f, 0}, RoundCase{1.5f, 2}}) {
    bar.SetValue(c.Position);
    EXPECT_EQ(Cam().Values[9], c.Set) << c.Position;
  }
}

TEST_F(DSVideoProperties, RebindingKeepsTheFirstHandlerSoTheChainStaysOneLevelDeep) {
  FakeTrackBar bar;
  int panelCalls = 0;
  bar.Change = [&](QObject*) { ++panelCalls; };
  video->SyncPropertyControl(1, &bar, true);
  video->Play();
  video->SyncPropertyControl(1, &bar, false);
  video->SyncPropertyControl(1, &bar, true);  // would chain the binding to itself
  panelCalls = 0;
  // After an unbind and a rebind, one move must call the panel handler exactly once and set the
  // camera exactly once.
  bar.SetValue(33);
  EXPECT_EQ(panelCalls, 1);
  EXPECT_EQ(Cam().Values[1], 33);
}

TEST_F(DSVideoProperties, MovingABoundTrackBarWhileClosedOnlyRunsTheKeptHandler) {
  FakeTrackBar bar;
  int panelCalls = 0;
  bar.Change = [&](QObject*) { ++panelCalls; };
  video->SyncPropertyControl(0, &bar, true);
  panelCalls = 0;
  // With the camera closed the bar still runs its handler: SetMax(50) fires once, and SetValue(20)
  // fires again because 20 is in range only after Max was raised from 10.
  bar.SetMax(50);
  bar.SetValue(20);
  EXPECT_EQ(panelCalls, 2);
  EXPECT_TRUE(Cam().SetLog.empty());
}

TEST_F(DSVideoProperties, LockedBindingLeavesTrackBarsAlone) {
  FakeTrackBar bar;
  int panelCalls = 0;
  bar.Change = [&](QObject*) { ++panelCalls; };
  bar.SetMax(5);
  bar.SetValue(3);
  // While locked, SyncPropertyControl leaves the bar's range, value, Tag (still the fake's -1) and
  // handler untouched.
  video->LockPropertySync();
  video->SyncPropertyControl(0, &bar, true);
  video->Play();
  EXPECT_EQ(video->PropertyInfo(0).Max, 64) << "the ranges are still read";
  EXPECT_EQ(bar.Max(), 5);
  EXPECT_EQ(bar.Value(), 3);
  EXPECT_EQ(bar.Tag(), -1);
  panelCalls = 0;
  bar.SetValue(4);
  EXPECT_EQ(panelCalls, 1);
  EXPECT_TRUE(Cam().SetLog.empty()) << "the handler is still the panel's own";
  video->UnLockPropertySync();
  // Once unlocked, the same call applies the -64..64 range that Play read.
  video->SyncPropertyControl(0, &bar, true);
  EXPECT_EQ(bar.Max(), 64);
}

TEST_F(DSVideoProperties, PushChangePopRestoresTheCameraButNotTheTrackBar) {
  FakeTrackBar bar;
  video->SyncPropertyControl(0, &bar, true);
  video->Play();
  video->SetBrightness(10);
  video->PushProperty();
  bar.SetValue(-30);
  ASSERT_EQ(Cam().Values[0], -30);
  // PopProperty restores the 10 saved at PushProperty but moves only the camera, so the bar stays
  // at -30.
  video->PopProperty();
  EXPECT_EQ(Cam().Values[0], 10);
  EXPECT_EQ(bar.Value(), -30);
  video->PopProperty();
  EXPECT_EQ(Cam().Values[0], 10) << "pop can run any number of times";
}

TEST_F(DSVideoProperties, LoadFromConfigSkipsTheUnsetMark) {
  VideoSettings settings;
  TVideoPropertyRecord& r = VideoPropertyConfig->PropertyRecord;
  // The unset mark means no stored value, so Brightness keeps the 9 already on the camera, while
  // Contrast 80 goes to property 1 and Gain 7 to property 9.
  r.Brightness = VideoPropertyUnset;
  r.Contrast = 80;
  r.Gain = 7;
  video->Play();
  Cam().Values[0] = 9;
  Cam().SetLog.clear();
  video->LoadFromConfig();
  EXPECT_EQ(Cam().Values[0], 9);
  EXPECT_EQ(Cam().Values[1], 80);
  EXPECT_EQ(Cam().Values[9], 7);
  for (const auto& [p, v] : Cam().SetLog) EXPECT_NE(v, VideoPropertyUnset) << p;
}

TEST_F(DSVideoProperties, StopSavesOnlyWhatTheCameraReports) {
  VideoSettings settings;
  TVideoPropertyRecord& r = VideoPropertyConfig->PropertyRecord;
  r.Hue = 15;  // from another camera that has hue
  video->Play();
  Cam().Values[0] = -12;
  Cam().Values[1] = 61;
  video->Stop();
  EXPECT_EQ(r.Brightness, -12);
  EXPECT_EQ(r.Contrast, 61);
  // Values never set read back as range defaults: Gain 0 from property 9 and WhiteBalance 4600
  // from property 7. Sharpness has no range and stays at the fresh record's unset mark.
  EXPECT_EQ(r.Gain, 0);
  EXPECT_EQ(r.WhiteBalance, 4600);
  EXPECT_EQ(r.Hue, 15) << "the camera has no hue to report";
  EXPECT_EQ(r.Sharpness, VideoPropertyUnset);
}

TEST_F(DSVideoProperties, CameraWithoutPropertyInterfaceNeverThrows) {
  VideoSettings settings;
  // ProcAmp() then returns nullptr, so no property call has an interface to use.
  Cam().HasProcAmp = false;
  FakeTrackBar bar;
  video->SyncPropertyControl(0, &bar, true);
  EXPECT_NO_THROW(video->Play());
  ASSERT_TRUE(video->IsPlaying());
  EXPECT_EQ(video->Brightness(), 0);
  EXPECT_NO_THROW(video->SetBrightness(4));
  EXPECT_NO_THROW(video->PushProperty());
  EXPECT_NO_THROW(video->PopProperty());
  EXPECT_NO_THROW(video->LoadFromConfig());
  EXPECT_NO_THROW(video->Stop());
  EXPECT_EQ(VideoPropertyConfig->PropertyRecord.Brightness, VideoPropertyUnset) << "nothing to save";
  video->Play();
  // Destroying the video while it plays must not throw either.
  EXPECT_NO_THROW(video.reset());
}

TEST_F(DSVideoProperties, ApplyingTheSettingsDialogSavesWhilePlaying) {
  VideoSettings settings;
  video->Play();
  video->SetGain(42);
  // SaveToConfig writes the record without stopping the stream.
  video->SaveToConfig();
  EXPECT_EQ(VideoPropertyConfig->PropertyRecord.Gain, 42);
  EXPECT_TRUE(video->IsPlaying());
}

TEST_F(DSVideoProperties, SceneTrackBarPlugsInThroughTheBinding) {
  TvxTrackBar bar;
  // The binding gives TvxTrackBar the same binding calls as FakeTrackBar, and Sender is still the
  // bar itself.
  TTrackBarBinding<TvxTrackBar> binding(&bar);
  int panelCalls = 0;
  bar.OnChange = [&](QObject* Sender) {
    ++panelCalls;
    EXPECT_EQ(Sender, &bar);
  };
  video->SyncPropertyControl(0, &binding, true);
  video->Play();
  EXPECT_EQ(bar.Tag(), 0);
  EXPECT_EQ(bar.Min(), -64);
  EXPECT_EQ(bar.Max(), 64);
  panelCalls = 0;
  // 12.5 rounds half to even, so the camera gets 12, and the panel handler runs once.
  bar.SetValue(12.5f);
  EXPECT_EQ(Cam().Values[0], 12);
  EXPECT_EQ(panelCalls, 1);
}
