/*
 * Checks how TDSVideo builds and selects its device, format and audio lists from a fake backend,
 * and how Play, Pause, Stop and format changes drive the capture graph. TwoCameras supplies a
 * small camera and a wide one. The wide camera's format list mixes YUY2 sizes with an MJPG entry
 * and entries whose width or depth is zero, so filtering and sorting become visible. The
 * DSVideoGraph fixture selects the small camera and a format without starting it, then counts the
 * open and close events each operation fires.
 */
#include "tests/capture/unitDShow/FakeCapture.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Long text of a 16-bit YUY2 format at the given size, as the component lists it. For example,
// Long(640, 480) ends in "640X480, 16 bits".
QString Long(int w, int h) {
  return QStringLiteral("Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 %1X%2, 16 bits").arg(w).arg(h);
}

std::shared_ptr<FakeBackend> TwoCameras() {
  auto b = std::make_shared<FakeBackend>();
  b->Cameras.push_back(SmallCamera("Fake Cam"));
  FakeCamera wide = SmallCamera("Wide Cam");
  // Of these eight entries, only the five YUY2 ones end up listed. The MJPG entry and the two with
  // zero width or zero depth are dropped. The two 1280X720 entries differ only in their third
  // argument, so their listed texts are equal.
  wide.Formats = {Yuy2(320, 240), {FourCC_MJPG, 1920, 1080, 24, 1, 30}, Yuy2(1600, 1200), Yuy2(640, 480),
                  Yuy2(1280, 720, 30), Yuy2(1280, 720, 15), {FourCC_YUYV, 0, 480, 16, 1, 30},
                  {FourCC_YUYV, 800, 600, 0, 1, 30}};
  b->Cameras.push_back(wide);
  return b;
}

struct Counter {
  int N = 0;
  // Hands out a notify event that counts its calls. The lambda captures this, so the Counter must
  // outlive the component's use of it.
  TNotifyEvent operator()() {
    return [this](QObject*) { ++N; };
  }
};

}  // namespace

TEST(DSVideoLists, DeviceListInEnumerationOrderAndEventOnAssignment) {
  auto backend = TwoCameras();
  TDSVideo video(nullptr, backend);
  EXPECT_EQ(video.VideoDevices(), QStringList({"Fake Cam", "Wide Cam"}));
  // No device is selected until one is set, so the index is -1.
  EXPECT_EQ(video.VideoDeviceIndex(), -1);
  Counter c;
  video.SetOnVideoDeviceListChange(c());
  EXPECT_EQ(c.N, 1) << "assigning calls it at once";
  video.MakeVideoDeviceList();
  EXPECT_EQ(c.N, 2);
  EXPECT_EQ(video.AudioDevices(), QStringList());
}

TEST(DSVideoLists, FormatListKeepsYuy2WithSizeAndDepthAndSortsShortTextsWidestFirst) {
  auto backend = TwoCameras();
  TDSVideo video(nullptr, backend);
  Counter formatsChanged, selected;
  video.SetOnVideoFormatListChange(formatsChanged());
  video.SetOnVideoDeviceSelected(selected());
  video.SetCurrentVideoDevice("Wide Cam");
  EXPECT_EQ(video.VideoDeviceIndex(), 1);
  EXPECT_EQ(formatsChanged.N, 1);
  EXPECT_EQ(selected.N, 1);
  // The long list keeps the camera's order. The short list is sorted widest first: 1600X1200,
  // 1280X720 twice, 640X480, then 320X240.
  EXPECT_EQ(video.VideoFormats(),
            QStringList({Long(320, 240), Long(1600, 1200), Long(640, 480), Long(1280, 720), Long(1280, 720)}));
  EXPECT_EQ(video.VideoShortFormats(), QStringList({"1600X1200", "1280X720", "1280X720", "640X480", "320X240"}));
  // Selecting a device leaves no format selected.
  EXPECT_EQ(video.VideoFormatIndex(), -1);
  EXPECT_EQ(backend->OpenDevices, 0) << "the graph is inactive again";
}

TEST(DSVideoLists, CameraWithoutYuy2GivesEmptyLists) {
  auto backend = std::make_shared<FakeBackend>();
  FakeCamera mjpg = SmallCamera("Mjpg Cam");
  mjpg.Formats = {{FourCC_MJPG, 1280, 720, 24, 1, 30}, {MakeFourCC('R', 'G', 'B', '3'), 640, 480, 24, 1, 30}};
  backend->Cameras.push_back(mjpg);
  TDSVideo video(nullptr, backend);
  video.SetVideoDeviceIndex(0);
  EXPECT_TRUE(video.VideoFormats().isEmpty());
  EXPECT_TRUE(video.VideoShortFormats().isEmpty());
}

TEST(DSVideoLists, SelectingTheCurrentDeviceDoesNothingButLetterCaseSelectsAgain) {
  auto backend = TwoCameras();
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Fake Cam");
  video.SetCurrentVideoFormat(Long(64, 8));
  video.Play();
  ASSERT_TRUE(video.IsPlaying());
  Counter formatsChanged;
  video.SetOnVideoFormatListChange(formatsChanged());
  video.SetCurrentVideoDevice("Fake Cam");
  EXPECT_EQ(formatsChanged.N, 0);
  EXPECT_TRUE(video.IsPlaying()) << "the graph keeps running";
  // Device names match regardless of letter case, but only an exactly equal text counts as the
  // current one. A case-only difference therefore selects again and rebuilds the format list.
  video.SetCurrentVideoDevice("fake cam");
  EXPECT_EQ(formatsChanged.N, 1);
  EXPECT_EQ(video.CurrentVideoDevice(), "Fake Cam") << "the listed text is taken";
  EXPECT_FALSE(video.IsPlaying()) << "a rebuilt format list stops the camera first";
}

TEST(DSVideoLists, UnlistedTextsLeaveTheSelectionAlone) {
  auto backend = TwoCameras();
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Wide Cam");
  video.SetCurrentVideoFormat(Long(640, 480));
  video.SetCurrentVideoDevice("No Such Cam");
  EXPECT_EQ(video.CurrentVideoDevice(), "Wide Cam");
  video.SetCurrentVideoFormat(Long(999, 999));
  EXPECT_EQ(video.CurrentVideoFormat(), Long(640, 480));
  // 640X480 is third in the long list, after 320X240 and 1600X1200, so its index is 2.
  EXPECT_EQ(video.VideoFormatIndex(), 2);
  // 99 is past the five-entry format list and -1 names no device, so both calls are ignored.
  video.SetVideoFormatIndex(99);
  video.SetVideoDeviceIndex(-1);
  EXPECT_EQ(video.VideoFormatIndex(), 2);
  EXPECT_EQ(video.VideoDeviceIndex(), 1);
}

TEST(DSVideoLists, RescanForgetsTheIndexButKeepsTheName) {
  auto backend = TwoCameras();
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Wide Cam");
  // Rescanning resets the index to -1 but keeps the name. Selecting the same name afterwards is a
  // no-op that leaves the index at -1 and fires no format event.
  video.MakeVideoDeviceList();
  EXPECT_EQ(video.VideoDeviceIndex(), -1);
  EXPECT_EQ(video.CurrentVideoDevice(), "Wide Cam");
  Counter formatsChanged;
  video.SetOnVideoFormatListChange(formatsChanged());
  video.SetCurrentVideoDevice("Wide Cam");
  EXPECT_EQ(video.VideoDeviceIndex(), -1) << "the same name is a no-op";
  EXPECT_EQ(formatsChanged.N, 0);
}

struct LookupCase {
  const char* Short;
  QString Long;
};

TEST(DSVideoLists, LongAndShortTextLookups) {
  auto backend = TwoCameras();
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Wide Cam");
  // Short-text lookup is exact: an empty text, an unlisted size and a lower-case x all give an
  // empty long text.
  for (const LookupCase& c : {LookupCase{"1280X720", Long(1280, 720)}, LookupCase{"320X240", Long(320, 240)},
                              LookupCase{"", QString()}, LookupCase{"1024X768", QString()},
                              LookupCase{"1280x720", QString()}})
    EXPECT_EQ(video.GetLFbySF(c.Short), c.Long) << c.Short;
  // GetSFIndex returns the position in the sorted short list, not the long one. 640X480 sits at 3,
  // after 1600X1200 and the two 1280X720 entries, while 1600X1200 is at 0.
  EXPECT_EQ(video.GetSFIndex(Long(640, 480)), 3);
  EXPECT_EQ(video.GetSFIndex(Long(1600, 1200)), 0);
  EXPECT_EQ(video.GetSFIndex("Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1024X768, 16 bits"), -1);
  EXPECT_TRUE(video.IsHasTheVideoFormat(Long(640, 480)));
  EXPECT_FALSE(video.IsHasTheVideoFormat(Long(1920, 1080)));
  // Device lookup ignores letter case, as selection does.
  EXPECT_TRUE(video.IsHasTheVideoDevice("wide cam"));
  EXPECT_FALSE(video.IsHasTheVideoDevice("Other"));
}

TEST(DSVideoLists, FormatStringByWidthAndHeightOnlyWhileClosed) {
  auto backend = TwoCameras();
  TDSVideo video(nullptr, backend);
  video.SetCurrentVideoDevice("Wide Cam");
  EXPECT_EQ(video.GetFormatStringBy(1280, 720), Long(1280, 720));
  // The lookup also finds the unlisted MJPG 1920X1080 entry, with its own sub type and depth. A
  // size the camera lacks gives an empty text.
  EXPECT_EQ(video.GetFormatStringBy(1920, 1080),
            "Major Type: Video - Sub Type: MJPG Format: VideoInfo MJPG 1920X1080, 24 bits");
  EXPECT_EQ(video.GetFormatStringBy(1, 1), "");
  EXPECT_EQ(video.VideoFormats().size(), 5) << "the listed formats stay";
  video.SetCurrentVideoFormat(Long(640, 480));
  video.Play();
  ASSERT_TRUE(video.IsPlaying());
  // Once the camera is playing, the lookup gives an empty text even for a listed size.
  EXPECT_EQ(video.GetFormatStringBy(1280, 720), "");
}

TEST(DSVideoLists, AudioDeviceFormatsAndInputLines) {
  auto backend = TwoCameras();
  FakeAudio mic;
  mic.Name = "Mic Array";
  mic.Formats = {{44100, 2, 16}, {22050, 1, 16}};
  mic.Lines = {{"Mic", true}, {"Line In", false}, {"Rear Mic", true}, {QString(200, 'x'), false}};
  backend->Audio.push_back(mic);
  TDSVideo video(nullptr, backend);
  Counter audioList, audioFormats, audioSelected;
  video.SetOnAudioDeviceListChange(audioList());
  EXPECT_EQ(audioList.N, 1);
  video.SetOnAudioFormatListChange(audioFormats());
  video.SetOnAudioDeviceSelected(audioSelected());
  video.SetAudioDeviceIndex(0);
  EXPECT_EQ(video.CurrentAudioDevice(), "Mic Array");
  EXPECT_EQ(audioSelected.N, 1);
  EXPECT_EQ(audioFormats.N, 0) << "the audio format list is rebuilt without its event";
  EXPECT_EQ(video.AudioFormats(),
            QStringList({"Major Type: Audio - Sub Type: PCM Format: WaveFormatEx 44100 Hz, 16 bits, 2 channels",
                         "Major Type: Audio - Sub Type: PCM Format: WaveFormatEx 22050 Hz, 16 bits, 1 channels"}));
  ASSERT_EQ(video.InputLines().size(), 4);
  // The 200-character line name comes back cut to 128 characters.
  EXPECT_EQ(video.InputLines()[3].size(), 128);
  EXPECT_EQ(video.InputLineIndex(), 2) << "the last enabled line";
  video.SetAudioFormatIndex(1);
  EXPECT_EQ(video.CurrentAudioFormat(), video.AudioFormats()[1]);
  // Starting the camera gives the audio device its format and line.
  video.SetCurrentVideoDevice("Fake Cam");
  video.SetCurrentVideoFormat(Long(32, 4));
  video.Play();
  EXPECT_EQ(backend->Audio[0].SetTo, TAudioFormat({22050, 1, 16}));
  EXPECT_EQ(backend->Audio[0].EnabledLine, 2);
}

// --- graph control

class DSVideoGraph : public ::testing::Test {
protected:
  // Selects the small camera at 64X8 without playing it. The open and close counters let each test
  // check how often those events fire.
  void SetUp() override {
    backend = TwoCameras();
    video = std::make_unique<TDSVideo>(nullptr, backend);
    video->SetCurrentVideoDevice("Fake Cam");
    video->SetCurrentVideoFormat(Long(64, 8));
    video->OnVideoOpen = [this](QObject*) { ++opened; };
    video->OnVideoClose = [this](QObject*) { ++closed; };
  }
  std::shared_ptr<FakeBackend> backend;
  std::unique_ptr<TDSVideo> video;
  int opened = 0, closed = 0;
};

TEST_F(DSVideoGraph, PlayStartsOnceAndFiresOpenEveryTime) {
  video->Play();
  ASSERT_TRUE(video->IsPlaying());
  EXPECT_TRUE(video->FirstFrameFlag);
  EXPECT_EQ(video->VideoWidth(), 64);
  EXPECT_EQ(video->VideoHeight(), 8);
  ASSERT_TRUE(backend->Last);
  EXPECT_EQ(backend->Last->Active, Yuy2(64, 8));
  const int opens = backend->Opened;
  // A second Play while running starts nothing new but fires the open event again, so opened
  // reaches 2.
  video->Play();
  EXPECT_EQ(backend->Opened, opens) << "nothing new is started";
  EXPECT_EQ(opened, 2);
  EXPECT_NE(video->VideoSourceFilter(), nullptr);
  // Stop releases the source filter, closes the device and fires the close event once.
  video->Stop();
  EXPECT_FALSE(video->IsPlaying());
  EXPECT_EQ(video->VideoSourceFilter(), nullptr);
  EXPECT_EQ(backend->OpenDevices, 0);
  EXPECT_EQ(closed, 1);
}

TEST_F(DSVideoGraph, PlayAfterPauseResumesAndChangeFormatThenDoesNotPause) {
  video->Play();
  video->Pause();
  EXPECT_TRUE(backend->Last->Paused);
  video->Play();
  EXPECT_FALSE(backend->Last->Paused);
  EXPECT_TRUE(video->IsPlaying());
  // With true, the change keeps the camera playing and unpaused after a resume, and fires no open
  // event.
  video->ChangeVideoFormat(Long(32, 4), true);
  ASSERT_TRUE(video->IsPlaying());
  EXPECT_FALSE(backend->Last->Paused);
  EXPECT_EQ(video->VideoWidth(), 32);
  EXPECT_EQ(opened, 2) << "a format change fires no open event";
}

TEST_F(DSVideoGraph, ChangeFormatKeepsAPausedCameraPausedAndAClosedOneClosed) {
  video->Play();
  video->Pause();
  // A paused camera stays paused through the change.
  video->ChangeVideoFormat(Long(32, 4), true);
  ASSERT_TRUE(video->IsPlaying());
  EXPECT_TRUE(backend->Last->Paused);
  video->Stop();
  // A stopped camera stays stopped, though the format text still changes.
  video->ChangeVideoFormat(Long(64, 8), true);
  EXPECT_FALSE(video->IsPlaying());
  EXPECT_EQ(video->CurrentVideoFormat(), Long(64, 8));
  video->Play();
  // With false, a playing camera ends up stopped.
  video->ChangeVideoFormat(Long(32, 4), false);
  EXPECT_FALSE(video->IsPlaying());
}

TEST_F(DSVideoGraph, StopOnANeverPlayedComponentFiresCloseOnly) {
  // Each Stop fires the close event, even on a component that never played.
  video->Stop();
  video->Stop();
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(opened, 0);
}

// A stored format text the camera no longer lists (here: left over from
// another camera): the component runs a listed one, the same size when there
// is one, and the panel sees its size; a camera with nothing to run does not
// report itself open.
TEST_F(DSVideoGraph, StoredFormatTheCameraNoLongerListsGivesWayToAListedOne) {
  FakeCamera mjpg = SmallCamera("Mjpg Cam");
  mjpg.Formats = {{FourCC_MJPG, 1920, 1080, 24, 1, 30}};
  FakeCamera old = SmallCamera("Old Cam");
  old.Formats = {{FourCC_YUYV, 640, 480, 12, 1, 30}};
  backend->Cameras.push_back(mjpg);
  backend->Cameras.push_back(old);
  video->MakeVideoDeviceList();
  // Old Cam lists its 640X480 entry with depth 12, so its long text is the 16-bit text with the
  // depth swapped.
  const QString old640 = QString(Long(640, 480)).replace("16 bits", "12 bits");
  const struct {
    const char* From;
    QString Stored;
    const char* To;
    QString Running;  // empty: nothing runs
    QString Size;     // what the panel shows
  } kCases[] = {
      {"Fake Cam", Long(64, 8), "Wide Cam", Long(320, 240), "320X240"},  // size gone: the first listed
      {"Old Cam", old640, "Wide Cam", Long(640, 480), "640X480"},        // the same size
      {"Fake Cam", Long(64, 8), "Mjpg Cam", QString(), QString()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.To) + " / " + c.Stored.toStdString());
    video->SetCurrentVideoDevice(c.From);
    video->SetCurrentVideoFormat(c.Stored);
    video->SetCurrentVideoDevice(c.To);  // the text stays, as a stale config.ini value does
    ASSERT_EQ(video->CurrentVideoFormat(), c.Stored);
    // Reset so that each case counts only the open events of its own Play.
    opened = 0;
    EXPECT_NO_THROW(video->Play());
    EXPECT_EQ(video->IsPlaying(), !c.Running.isEmpty());
    if (c.Running.isEmpty()) {
      EXPECT_EQ(backend->OpenDevices, 0) << "no half-open device";
      EXPECT_EQ(opened, 0) << "nothing opened, so no open event";
    } else {
      EXPECT_EQ(video->CurrentVideoFormat(), c.Running);
      EXPECT_EQ(QString::asprintf("%dX%d", video->VideoWidth(), video->VideoHeight()), c.Size);
      EXPECT_EQ(opened, 1);
    }
    video->Stop();
  }
}

TEST_F(DSVideoGraph, MissingCameraStartsNothing) {
  video->SetCurrentVideoDevice("Wide Cam");
  video->SetCurrentVideoFormat(Long(640, 480));
  // With every camera gone, the stored name has nothing behind it after the rescan. Play then
  // opens no device, although the open event still fires once.
  backend->Cameras.clear();
  video->MakeVideoDeviceList();
  video->Play();
  EXPECT_FALSE(video->IsPlaying());
  EXPECT_EQ(backend->OpenDevices, 0);
  EXPECT_EQ(opened, 1);
}

TEST_F(DSVideoGraph, CameraRefusingTheFormatIsNotReportedAsPlaying) {
  // The camera refuses the format, so Play must leave no device open and not report playing.
  backend->Cameras[0].AcceptsFormat = false;
  video->Play();
  EXPECT_FALSE(video->IsPlaying());
  EXPECT_EQ(backend->OpenDevices, 0);
}

TEST_F(DSVideoGraph, RecordOperationsNeedAPlayingCamera) {
  // RecordPlay on a stopped component starts neither recording nor playback. RecordStop while
  // playing leaves playback running.
  video->RecordPlay();
  EXPECT_FALSE(video->IsRecording());
  EXPECT_FALSE(video->IsPlaying());
  video->Play();
  video->RecordStop();
  EXPECT_TRUE(video->IsPlaying());
  EXPECT_FALSE(video->IsRecording());
}

TEST_F(DSVideoGraph, DestructorStopsAndReleasesTheCamera) {
  video->Play();
  // Destroying a playing component closes its device and fires the close event exactly once.
  video.reset();
  EXPECT_EQ(backend->OpenDevices, 0);
  EXPECT_EQ(closed, 1);
}
