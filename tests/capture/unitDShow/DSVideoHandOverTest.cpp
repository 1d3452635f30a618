/*
 * Drives TDSVideo through a fake capture backend to pin down how frames and snapshots pass from
 * the streaming side to the GUI thread. Deliver pushes a buffer into the fake device, the
 * component posts messages to its TDShowVideoWnd child, and the callbacks run only when those
 * posted messages are handled, through DeliverPosted or processEvents. The frame channel holds one
 * picture until FlushFrame, and the snapshot channel holds one until FlushSnapShot. While a
 * picture is held, later deliveries on that channel are dropped. The tests cover malformed
 * buffers, negative mode, replaced callbacks and handlers that throw.
 */
#include "tests/capture/unitDShow/FakeCapture.h"

#include <gtest/gtest.h>

#include <QThread>
#include <stdexcept>

using namespace testsupport;

namespace {

// Records what a consumer callback sees. OnGuiThread starts true and is ANDed on every call, so a
// single call off the GUI thread, or from a sender other than the owner, leaves it false for good.
struct Received {
  int Count = 0;
  platform::Bitmap32 Last;  // a copy, taken while the picture is still ours
  bool OnGuiThread = true;
  // The returned lambda captures this, so the Received must outlive every call the component makes
  // with it. With flush set, the callback releases the frame itself. Without it, the frame channel
  // stays held after the first call.
  TQueryFrameCallBack Callback(TDSVideo* owner, bool flush = false) {
    return [this, owner, flush](QObject* Sender, platform::Bitmap32* Value) {
      ++Count;
      Last.Assign(*Value);
      OnGuiThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
      OnGuiThread &= Sender == owner;
      if (flush) owner->FlushFrame();
    };
  }
};

class DSVideoHandOver : public ::testing::Test {
protected:
  // Each test starts with the small fake camera playing at the format whose short text is 64X8.
  // The ASSERT ends the test here if the graph did not start.
  void SetUp() override {
    backend = std::make_shared<FakeBackend>();
    backend->Cameras.push_back(SmallCamera());
    video = std::make_unique<TDSVideo>(nullptr, backend);
    video->SetCurrentVideoDevice("Fake Cam");
    video->SetCurrentVideoFormat(video->GetLFbySF("64X8"));
    video->Play();
    ASSERT_TRUE(video->IsPlaying());
  }
  // Handles any messages still posted before the fixture's members are destroyed, so none is left
  // queued when the component goes.
  void TearDown() override { DeliverPosted(); }
  void Deliver(const TestFrame& f) { backend->Last->Deliver(f.Buffer); }

  std::shared_ptr<FakeBackend> backend;
  std::unique_ptr<TDSVideo> video;
};

}  // namespace

TEST_F(DSVideoHandOver, FramesArriveOneAtATimeUntilFlushed) {
  Received r;
  video->SetOnFrame(r.Callback(video.get()));
  TestFrame a(64, 8, 1), b(64, 8, 2), c(64, 8, 3);
  Deliver(a);
  Deliver(b);  // dropped: the first is not released
  DeliverPosted();
  ASSERT_EQ(r.Count, 1);
  EXPECT_TRUE(r.OnGuiThread);
  EXPECT_TRUE(SamePixels(r.Last, a.Expected()));
  Deliver(c);  // still dropped
  DeliverPosted();
  EXPECT_EQ(r.Count, 1);
  // Releasing the held frame reopens the channel. Only a frame delivered after this point reaches
  // the callback, which is why c is delivered a second time.
  video->FlushFrame();
  Deliver(c);
  DeliverPosted();
  ASSERT_EQ(r.Count, 2);
  EXPECT_TRUE(SamePixels(r.Last, c.Expected()));
}

TEST_F(DSVideoHandOver, RowStrideIsHonoured) {
  Received r;
  video->SetOnFrame(r.Callback(video.get(), true));
  TestFrame padded(64, 8, 4, 24);
  // The callback must see exactly the pixels Expected gives for the padded buffer, with nothing of
  // its layout showing in the picture.
  Deliver(padded);
  DeliverPosted();
  ASSERT_EQ(r.Count, 1);
  EXPECT_TRUE(SamePixels(r.Last, padded.Expected()));
}

struct BadBuffer {
  const char* What;
  std::function<void(TFrameBuffer&)> Spoil;
};

// No spoiled buffer may reach the callback or leave the frame channel held. The good frame
// arriving at the end shows the channel is still free.
TEST_F(DSVideoHandOver, MalformedBuffersAreDroppedWithoutHoldingTheChannel) {
  Received r;
  video->SetOnFrame(r.Callback(video.get(), true));
  TestFrame f(64, 8, 5);
  for (const BadBuffer& bad : {BadBuffer{"short", [](TFrameBuffer& b) { b.Length -= 1; }},
                               BadBuffer{"null", [](TFrameBuffer& b) { b.Data = nullptr; }},
                               BadBuffer{"stride", [](TFrameBuffer& b) { b.Stride = b.Width; }},
                               BadBuffer{"empty", [](TFrameBuffer& b) { b.Height = 0; }}}) {
    TestFrame spoiled = f;
    // Points the buffer at the copy's own bytes, so spoiling and delivering it does not touch f's
    // storage.
    spoiled.Buffer.Data = spoiled.Bytes.data();
    bad.Spoil(spoiled.Buffer);
    backend->Last->Deliver(spoiled.Buffer);
    DeliverPosted();
    EXPECT_EQ(r.Count, 0) << bad.What;
  }
  Deliver(f);
  DeliverPosted();
  EXPECT_EQ(r.Count, 1);
}

TEST_F(DSVideoHandOver, NegativeIsExactly255MinusEachColourByte) {
  Received frames, snaps;
  // One delivered frame feeds both the live callback and the pending snapshot request, and both
  // must equal the inverted Expected image.
  video->SetOnFrame(frames.Callback(video.get(), true));
  video->SetVideoInvert(true);
  video->QuerySnapShot(snaps.Callback(video.get()));
  TestFrame f(64, 8, 6);
  Deliver(f);
  DeliverPosted();
  ASSERT_EQ(frames.Count, 1);
  ASSERT_EQ(snaps.Count, 1);
  const platform::Bitmap32 expected = f.Expected(true);
  EXPECT_TRUE(SamePixels(frames.Last, expected));
  EXPECT_TRUE(SamePixels(snaps.Last, expected)) << "the snapshot is the inverted frame it came from";
  // Shifting right by 24 leaves the alpha byte, which inversion must keep at 0xFF.
  EXPECT_EQ(frames.Last.Pixel(3, 3) >> 24, 0xFFu) << "alpha stays";
}

TEST_F(DSVideoHandOver, InvertFrameOnItsOwn) {
  platform::Bitmap32 b(3, 1);
  b.SetPixel(0, 0, 0xFF000000);
  b.SetPixel(1, 0, 0x80123456);
  b.SetPixel(2, 0, 0x00FFFFFF);
  TDSVideo::InvertFrame(b);
  EXPECT_EQ(b.Pixel(0, 0), 0xFFFFFFFFu);
  // Worked case: 0x80123456 keeps alpha 0x80, and its colour bytes 0x12, 0x34 and 0x56 become 255
  // minus themselves, 0xED, 0xCB and 0xA9.
  EXPECT_EQ(b.Pixel(1, 0), 0x80EDCBA9u);
  EXPECT_EQ(b.Pixel(2, 0), 0x00000000u);
}

TEST_F(DSVideoHandOver, TogglingNegativeWhileAFrameIsPendingChangesOnlyLaterFrames) {
  Received r;
  video->SetOnFrame(r.Callback(video.get()));
  TestFrame a(64, 8, 7), b(64, 8, 8);
  Deliver(a);
  // Negative mode is switched on after a is delivered but before its message is handled. Because a
  // still arrives plain, the picture is settled at delivery, not when it is handled.
  video->SetVideoInvert(true);
  DeliverPosted();
  EXPECT_TRUE(SamePixels(r.Last, a.Expected(false)));
  video->FlushFrame();
  Deliver(b);
  DeliverPosted();
  EXPECT_TRUE(SamePixels(r.Last, b.Expected(true)));
}

TEST_F(DSVideoHandOver, TwoRequestsBeforeAFrameGiveOneSnapshotToTheSecondCallback) {
  Received first, second;
  video->QuerySnapShot(first.Callback(video.get()));
  // The second request replaces the first callback rather than queueing beside it.
  video->QuerySnapShot(second.Callback(video.get()));
  TestFrame f(64, 8, 9);
  Deliver(f);
  DeliverPosted();
  EXPECT_EQ(first.Count, 0);
  ASSERT_EQ(second.Count, 1);
  EXPECT_TRUE(SamePixels(second.Last, f.Expected()));
  // The snapshot counts as held until FlushSnapShot, and WaitSnapShotFlush reports that as true.
  EXPECT_TRUE(video->WaitSnapShotFlush());
  video->FlushSnapShot();
  video->FlushFrame();
  Deliver(f);
  DeliverPosted();
  EXPECT_EQ(second.Count, 1) << "one snapshot per request";
}

TEST_F(DSVideoHandOver, RequestWhileTheLastSnapshotIsHeldIsAnsweredByALaterFrame) {
  Received snaps;
  video->SetOnFrame([this](QObject*, platform::Bitmap32*) { video->FlushFrame(); });
  video->QuerySnapShot(snaps.Callback(video.get()));
  TestFrame a(64, 8, 10), b(64, 8, 11), c(64, 8, 12);
  Deliver(a);
  DeliverPosted();
  ASSERT_EQ(snaps.Count, 1);
  // Asked again while the first snapshot is unreleased, so b cannot answer it even though the
  // frame channel is free.
  video->QuerySnapShot(snaps.Callback(video.get()));
  Deliver(b);
  DeliverPosted();
  EXPECT_EQ(snaps.Count, 1) << "the first snapshot is not flushed yet";
  video->FlushSnapShot();
  Deliver(c);
  DeliverPosted();
  ASSERT_EQ(snaps.Count, 2);
  EXPECT_TRUE(SamePixels(snaps.Last, c.Expected()));
}

TEST_F(DSVideoHandOver, SnapshotWaitsWhileTheFrameChannelIsPending) {
  Received frames, snaps;
  video->SetOnFrame(frames.Callback(video.get()));  // does not flush
  TestFrame a(64, 8, 13), b(64, 8, 14);
  Deliver(a);
  DeliverPosted();
  video->QuerySnapShot(snaps.Callback(video.get()));
  // b arrives while a is still held, so b is dropped and the snapshot request waits along with it.
  Deliver(b);
  DeliverPosted();
  EXPECT_EQ(snaps.Count, 0);
  video->FlushFrame();
  // Delivering b again after the release serves the snapshot request as well.
  Deliver(b);
  DeliverPosted();
  ASSERT_EQ(snaps.Count, 1);
  EXPECT_TRUE(SamePixels(snaps.Last, b.Expected()));
}

TEST_F(DSVideoHandOver, SnapshotRequestedWhileStoppedComesWithTheFirstFrameAfterTheNextStart) {
  Received old, latest;
  video->Stop();
  // Requests made while stopped are kept across Play. Only the latest callback gets the first
  // frame.
  video->QuerySnapShot(old.Callback(video.get()));
  video->QuerySnapShot(latest.Callback(video.get()));
  video->Play();
  TestFrame f(64, 8, 15);
  Deliver(f);
  DeliverPosted();
  EXPECT_EQ(old.Count, 0);
  ASSERT_EQ(latest.Count, 1);
  EXPECT_TRUE(SamePixels(latest.Last, f.Expected()));
}

TEST_F(DSVideoHandOver, PendingFrameGoesToWhoeverIsTheConsumerWhenItIsHandled) {
  Received live, book;
  video->SetOnFrame(live.Callback(video.get(), true));
  TestFrame f(64, 8, 16);
  Deliver(f);
  TQueryFrameCallBack kept = video->OnFrame();
  // The consumer is looked up when the message is handled, so swapping it between Deliver and
  // DeliverPosted sends the pending frame to book.
  video->SetOnFrame(book.Callback(video.get(), true));
  DeliverPosted();
  EXPECT_EQ(live.Count, 0);
  EXPECT_EQ(book.Count, 1);
  video->SetOnFrame(kept);
  Deliver(f);
  DeliverPosted();
  EXPECT_EQ(live.Count, 1);
}

TEST_F(DSVideoHandOver, WithoutAConsumerTheFrameIsNeverReleased) {
  TestFrame f(64, 8, 17);
  // With no consumer, nothing releases this frame. It stays held, so even a consumer set later
  // gets nothing until FlushFrame.
  Deliver(f);
  DeliverPosted();
  Received late;
  video->SetOnFrame(late.Callback(video.get(), true));
  Deliver(f);
  DeliverPosted();
  EXPECT_EQ(late.Count, 0);
  video->FlushFrame();
  Deliver(f);
  DeliverPosted();
  EXPECT_EQ(late.Count, 1);
}

TEST_F(DSVideoHandOver, FailingHandlersStillReleaseTheirPicture) {
  int frames = 0, snaps = 0;
  // The first call throws before FlushFrame, yet a second frame still arrives, so the channel is
  // released around a throwing handler. The throwing snapshot handler likewise leaves nothing
  // held.
  video->SetOnFrame([&](QObject*, platform::Bitmap32*) {
    if (++frames == 1) throw std::runtime_error("consumer failed");
    video->FlushFrame();
  });
  video->QuerySnapShot([&](QObject*, platform::Bitmap32*) {
    ++snaps;
    throw std::runtime_error("saving failed");
  });
  TestFrame f(64, 8, 18);
  Deliver(f);
  auto* wnd = video->findChild<TDShowVideoWnd*>();
  ASSERT_TRUE(wnd);
  // Handle the two posted messages here, so the exceptions reach the test.
  QCoreApplication::removePostedEvents(wnd);
  // Calling event directly with both message types lets the exceptions escape into EXPECT_THROW
  // instead of into the event loop.
  QEvent frameMsg(TDShowVideoWnd::WM_VIDEOFRAME), snapMsg(TDShowVideoWnd::WM_VIDEOSNAPSHOT);
  EXPECT_THROW(wnd->event(&frameMsg), std::runtime_error);
  EXPECT_THROW(wnd->event(&snapMsg), std::runtime_error);
  EXPECT_FALSE(video->WaitSnapShotFlush());
  video->QuerySnapShot([&](QObject*, platform::Bitmap32*) {
    ++snaps;
    video->FlushSnapShot();
  });
  Deliver(f);
  DeliverPosted();
  EXPECT_EQ(frames, 2) << "delivery goes on after a failed handler";
  EXPECT_EQ(snaps, 2);
}

TEST_F(DSVideoHandOver, SnapshotRequestWithoutACallbackIsReleased) {
  video->SetOnFrame([this](QObject*, platform::Bitmap32*) { video->FlushFrame(); });
  // A null callback still counts as a request. Once the frame is handled, no snapshot may be left
  // held.
  video->QuerySnapShot(nullptr);
  TestFrame f(64, 8, 19);
  Deliver(f);
  DeliverPosted();
  EXPECT_FALSE(video->WaitSnapShotFlush());
}

TEST_F(DSVideoHandOver, MessagesPostedBeforeTheLoopRunsAreHandledWhenItRuns) {
  Received r;
  video->SetOnFrame(r.Callback(video.get(), true));
  TestFrame f(64, 8, 20);
  Deliver(f);
  EXPECT_EQ(r.Count, 0) << "nothing runs on the streaming thread's side";
  QCoreApplication::processEvents();
  EXPECT_EQ(r.Count, 1);
}

TEST_F(DSVideoHandOver, DestroyingTheComponentDropsQueuedMessages) {
  int calls = 0;
  video->SetOnFrame([&](QObject*, platform::Bitmap32*) { ++calls; });
  TestFrame f(64, 8, 21);
  Deliver(f);
  // Destroying the component before its posted message is handled must drop that message, so the
  // callback never runs.
  video.reset();
  DeliverPosted();
  EXPECT_EQ(calls, 0);
}

TEST_F(DSVideoHandOver, AConsumerThatReleasesAndThenFailsLeavesTheNextFrameHeld) {
  TestFrame a(64, 8, 22), b(64, 8, 23), c(64, 8, 24);
  int calls = 0;
  platform::Bitmap32 second;
  // On the first call the frame is released and b is delivered at once, before the throw. The
  // throw must neither release nor overwrite b, so c is dropped and the second call sees b.
  video->SetOnFrame([&](QObject*, platform::Bitmap32* Value) {
    if (++calls == 1) {
      video->FlushFrame();
      Deliver(b);  // the streaming thread takes the next frame at once
      throw std::runtime_error("display failed");
    }
    second.Assign(*Value);
    video->FlushFrame();
  });
  Deliver(a);
  auto* wnd = video->findChild<TDShowVideoWnd*>();
  ASSERT_TRUE(wnd);
  QCoreApplication::removePostedEvents(wnd);
  QEvent frameMsg(TDShowVideoWnd::WM_VIDEOFRAME);
  EXPECT_THROW(wnd->event(&frameMsg), std::runtime_error);
  Deliver(c);  // b is still pending, so c is dropped
  DeliverPosted();
  ASSERT_EQ(calls, 2);
  EXPECT_TRUE(SamePixels(second, b.Expected())) << "the pending frame was not overwritten";
}

TEST_F(DSVideoHandOver, ASnapshotCallbackThatAsksForTheNextSnapshotRunsToItsEnd) {
  std::vector<int> order;
  video->SetOnFrame([this](QObject*, platform::Bitmap32*) { video->FlushFrame(); });
  // Captures large enough to live on the heap, so a replaced callback would be freed under it.
  const std::vector<int> tags = {1, 2, 3, 4};
  const QString name = QStringLiteral("first");
  // The callback releases its snapshot and installs a replacement while still running, so its own
  // captures must stay alive to its end. tags holds 4 entries and name 5 characters, so it records
  // 4*10+5=45, and the replacement then records 99 on the next frame.
  video->QuerySnapShot([this, &order, tags, name](QObject*, platform::Bitmap32*) {
    video->FlushSnapShot();
    video->QuerySnapShot([&order](QObject*, platform::Bitmap32*) { order.push_back(99); });
    order.push_back(static_cast<int>(tags.size()) * 10 + static_cast<int>(name.size()));
  });
  TestFrame f(64, 8, 25), g(64, 8, 26);
  Deliver(f);
  DeliverPosted();
  Deliver(g);
  DeliverPosted();
  EXPECT_EQ(order, std::vector<int>({45, 99}));
}

TEST_F(DSVideoHandOver, AFrameConsumerThatHandsTheEventOnRunsToItsEnd) {
  std::vector<int> order;
  const std::vector<int> tags = {7, 8, 9};
  const QString name = QStringLiteral("book");
  // The consumer replaces itself mid-call and must still finish with its captures intact. 3 tags
  // and the 4-character name give 3*10+4=34, and the replacement records 0 on the next frame.
  video->SetOnFrame([this, &order, tags, name](QObject*, platform::Bitmap32*) {
    video->SetOnFrame([this, &order](QObject*, platform::Bitmap32*) {
      order.push_back(0);
      video->FlushFrame();
    });
    order.push_back(static_cast<int>(tags.size()) * 10 + static_cast<int>(name.size()));
    video->FlushFrame();
  });
  TestFrame f(64, 8, 27);
  Deliver(f);
  DeliverPosted();
  Deliver(f);
  DeliverPosted();
  EXPECT_EQ(order, std::vector<int>({34, 0}));
}
