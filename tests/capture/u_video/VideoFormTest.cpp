// The live-view window: layout, hooks, frame display, zoom, wheel, drag,
// navigation and the synthetic camera end to end.
#include "capture/u_video.h"

#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "tests/capture/u_video/QuadrantFrame.h"
#include "tests/capture/u_video/VideoSuite.h"
#include "tests/platform/codecs/PictureFixtures.h"
#include "tests/support/FakeFileDialog.h"
#include "tests/support/ProcStatus.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QWheelEvent>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace {

// Colour the scene shows where no picture covers it; it is compared with Rgb() reads, which also
// carry a forced full alpha byte.
constexpr uint32_t kBackground = 0xFF1E1E1E;
// Device name the synthetic camera is listed under; the tests that open it first assert that the
// capture component lists it.
const QString kCamera = QStringLiteral("Synthetic Camera 1");
// Full format string as the capture component lists it. Opening with it makes the frame 1280 by
// 720 and makes Resolution() report "1280X720".
const QString kFormat720 = QStringLiteral("Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1280X720, 16 bits");

using testsupport::WaitUntil;

// Forces the alpha byte on, so a pixel read from a grab compares equal to the opaque colour
// constants whatever alpha the image stores.
uint32_t Rgb(const QImage& img, int x, int y) { return img.pixel(x, y) | 0xFF000000u; }

// Compares only the low three bytes (shifts 0, 8 and 16), each within tol, and ignores alpha. With
// tol 8, channels 0x10 and 0x18 match but 0x10 and 0x19 do not. It is used where scaling can blend
// colours at a sample point.
bool Near(uint32_t a, uint32_t b, int tol = 8) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 0xFF) - int((b >> s) & 0xFF)) > tol) return false;
  return true;
}

// Fixture that builds a fresh, shown form for each test and drives its scene with mouse and wheel
// events sent straight to the scene widget, so no real pointer or event queue is involved.
class VideoForm : public VideoSuite {
protected:
  // The geometry is recorded after the first event pass and before the resize, so it holds where
  // the form placed itself on showing; every later expected place assumes the 800 by 600 size.
  void SetUp() override {
    form = std::make_unique<TVideoForm>();
    form->show();
    QCoreApplication::processEvents();
    shownGeometry = form->geometry();
    // A fixed size keeps the expected places readable; the screen's size is checked once.
    form->resize(800, 600);
    // The panel hides the grid overlay right after creating the window.
    form->GridShape()->SetVisible(false);
  }
  // Destroys the form before the next test builds one, so a camera opened by a test goes away with
  // its form.
  void TearDown() override { form.reset(); }

  TvxScene* Scene() { return form->vxScene; }
  // Records the button as held, so later Move and Wheel calls report it in their buttons state, as
  // a real drag would.
  void Press(QPointF p, Qt::MouseButton b = Qt::LeftButton) {
    QMouseEvent e(QEvent::MouseButtonPress, p, Scene()->mapToGlobal(p), b, b, Qt::NoModifier);
    held = b;
    QApplication::sendEvent(Scene(), &e);
  }
  // Sends no changed button and the held set from the last Press, which is what makes a move count
  // as a drag.
  void Move(QPointF p) {
    QMouseEvent e(QEvent::MouseMove, p, Scene()->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
    QApplication::sendEvent(Scene(), &e);
  }
  // Clears held before sending, so the release event and any later move report no button down.
  void Release(QPointF p, Qt::MouseButton b = Qt::LeftButton) {
    held = Qt::NoButton;
    QMouseEvent e(QEvent::MouseButtonRelease, p, Scene()->mapToGlobal(p), b, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Scene(), &e);
  }
  // The delta goes into the vertical angle delta, where 120 is one notch. The pixel delta stays
  // empty, and the held buttons are passed so a wheel turned during a press can be told apart.
  void Wheel(QPointF p, int delta) {
    QWheelEvent e(p, Scene()->mapToGlobal(p), QPoint(), QPoint(0, delta), held, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(Scene(), &e);
  }
  // Shows a frame as the capture component would hand it over.
  void Deliver(const TvxBitmap& frame, bool first) {
    // The form gets its own copy, so the caller's frame stays unchanged and can be delivered
    // again.
    TvxBitmap copy;
    copy.Assign(frame);
    // The flag is set before the call because the form reads it while handling the frame; the
    // first-frame test shows that it centres the picture and that the form clears it.
    form->DSVideo()->FirstFrameFlag = first;
    form->DSVideoFrame(form->DSVideo(), &copy);
  }
  // Sets the picture size before delivering, then delivers as a first frame, so the picture comes
  // out centred in the 800 by 600 area.
  void ShowFrame(int w, int h) {
    form->ImgFrame->SetSize(w, h);
    Deliver(QuadrantFrame(w, h), true);
  }
  // Renders the scene widget into an image and converts it to 32-bit RGB, so pixel reads line up
  // with the colour constants.
  QImage Grab() { return Scene()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  std::unique_ptr<TVideoForm> form;
  // Geometry right after the first showing, before SetUp resizes the form to 800 by 600.
  QRect shownGeometry;
  // Buttons currently down as far as the helpers know; passed with every move and wheel event.
  Qt::MouseButtons held = Qt::NoButton;
};

// --- layout

TEST_F(VideoForm, CoversTheWorkAreaWithTheComparePaneHiddenAtFirst) {
  // The first showing must cover the work area exactly; the resize then lets the widths below be
  // checked against it.
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(shownGeometry, work);
  form->resize(work.size());
  EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(form->objectName(), "VideoForm");
  EXPECT_FALSE(form->DualScreen());
  EXPECT_FALSE(form->LayoutDual->Visible());
  // With the compare pane hidden, the live view starts at the left edge and spans the full width.
  EXPECT_EQ(form->sbVideo->Position().X, 0);
  EXPECT_EQ(form->sbVideo->Width(), work.width());
  EXPECT_EQ(form->LayoutFrame->Width(), work.width());
  EXPECT_EQ(form->LayoutFrame->Height(), work.height());
  EXPECT_EQ(form->NavigationWidth(), 10);
  EXPECT_EQ(form->NavigationHeight(), 10);
  EXPECT_FALSE(form->ModeArea());
  for (TvxVisualObject* p : {static_cast<TvxVisualObject*>(form->pnlAreaLDesk), static_cast<TvxVisualObject*>(form->pnlAreaPagewell),
                             static_cast<TvxVisualObject*>(form->pnlOCRSub), static_cast<TvxVisualObject*>(form->AreaSelection)})
    EXPECT_FALSE(p->Visible()) << p->Name().toStdString();

  // Showing the compare pane moves the live view right by the pane's 479 plus a 9-pixel gap, 488
  // in all, and narrows the frame by the same amount.
  form->SetDualScreen(true);
  EXPECT_TRUE(form->LayoutDual->Visible());
  EXPECT_EQ(form->sbVideo->Position().X, 479 + 9);
  EXPECT_EQ(form->LayoutFrame->Width(), work.width() - 488);
  // Showing again does not hide it: only the first showing does.
  form->hide();
  form->show();
  EXPECT_TRUE(form->DualScreen());
}

// The grid hangs on Root1 and spans its width; with HitTest off, presses pass through it to
// whatever lies below.
TEST_F(VideoForm, GridOverlayIsThreeByThreeAndTakesNoHits) {
  TGridShape* g = form->GridShape();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->ParentVisual(), form->Root1);
  EXPECT_EQ(g->GridColCount(), 3);
  EXPECT_EQ(g->GridRowCount(), 3);
  EXPECT_EQ(g->StrokeThickness(), 3);
  EXPECT_EQ(g->Stroke().Color, 0xFF6666FFu);
  EXPECT_FALSE(g->HitTest());
  EXPECT_EQ(g->Width(), form->Root1->Width());
}

// One row per tool button: object name, parent panel name, tag and expected position inside the
// panel.
struct ButtonCase {
  const char* name;
  const char* panel;
  int tag;
  float x, y;
};

TEST_F(VideoForm, ToolButtonsCarryTagHintHandCursorAndPlace) {
  // Buttons sit on a 52-pixel pitch from an 8-pixel margin (8, 60, 112, 164, 216), with the last
  // button of some panels at 163. The e-book panel's second row starts at y 60.
  const ButtonCase cases[] = {
      {"vxBtnCompareOpen", "pnlCompare", 1, 8, 8},      {"vxBtnCompareZoomIn", "pnlCompare", 2, 60, 8},
      {"vxBtnCompareZoomOut", "pnlCompare", 3, 112, 8}, {"vxBtnCompareEscape", "pnlCompare", 4, 163, 8},
      {"vxBtnAreaEbookSave", "pnlAreaLDesk", 14, 8, 8}, {"vxBtnAreaEbookCopy", "pnlAreaLDesk", 15, 60, 8},
      {"vxBtnAreaEbookCut", "pnlAreaLDesk", 16, 112, 8}, {"vxBtnAreaEbookInternet", "pnlAreaLDesk", 17, 8, 60},
      {"vxBtnAreaEbookOCR", "pnlAreaLDesk", 18, 60, 60}, {"vxBtnAreaEbookEscape", "pnlAreaLDesk", 19, 112, 60},
      {"vxBtnAreaTTSSave", "pnlAreaPagewell", 20, 8, 8}, {"vxBtnAreaTTSCopy", "pnlAreaPagewell", 21, 60, 8},
      {"vxBtnAreaTTSCut", "pnlAreaPagewell", 22, 112, 8}, {"vxBtnAreaTTSTTS", "pnlAreaPagewell", 25, 164, 8},
      {"vxBtnAreaTTSEscape", "pnlAreaPagewell", 26, 216, 8}, {"vxBtnPDF", "pnlOCRSub", 27, 8, 8},
      {"vxBtnWord", "pnlOCRSub", 28, 60, 8},             {"vxBtnText", "pnlOCRSub", 29, 112, 8},
      {"vxBtnOCRSubEscape", "pnlOCRSub", 30, 163, 8},
  };
  const auto& c = LanguageTexts->Hint_SubCompare();
  const auto& e = LanguageTexts->Hint_SubAreaEBook();
  const auto& t = LanguageTexts->Hint_SubAreaTTS();
  const auto& o = LanguageTexts->Hint_OCR();
  // Index-aligned with cases: both hold 19 entries, and the i-th hint belongs to the i-th button,
  // so reordering one list needs the same change in the other.
  const QString hints[] = {c.BtnOpen, c.BtnZoomIn, c.BtnZoomOut, c.BtnExit, e.BtnSave, e.BtnCopy, e.BtnCut,
                           e.BtnInternet, e.BtnOCR, e.BtnExit, t.BtnSave, t.BtnCopy, t.BtnCut, t.BtnTTS, t.BtnExit,
                           o.OCR_PDF, o.OCR_DOC, o.OCR_TXT, o.OCR_ESCAPE};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    // findChild looks the button up by object name among all the form's children, so each name
    // must be unique there.
    auto* b = form->findChild<TvxBitmapStateButton*>(cases[i].name);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ParentVisual()->Name(), cases[i].panel);
    EXPECT_EQ(b->Tag(), cases[i].tag);
    EXPECT_EQ(b->Position().X, cases[i].x);
    EXPECT_EQ(b->Position().Y, cases[i].y);
    EXPECT_EQ(b->Width(), 40);
    EXPECT_EQ(b->Height(), 40);
    EXPECT_FALSE(hints[i].isEmpty());
    EXPECT_EQ(b->Hint(), hints[i]);
    EXPECT_TRUE(b->ShowHint());
    EXPECT_EQ(b->Cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(b->Bitmap().Empty());
    EXPECT_TRUE(b->OnClick);
  }
}

TEST_F(VideoForm, ClickHandlerHandsExitCommandsToTheirEvents) {
  // Each case says how often the parent command and the OCR event must see the sender. Exit tags
  // 4, 13, 19 and 26 go to the parent, 30 goes to OCR, and 0, 5 and 31 go to neither.
  struct Case {
    int tag;
    int parent, ocr;
  } cases[] = {{4, 1, 0}, {13, 1, 0}, {19, 1, 0}, {26, 1, 0}, {30, 0, 1}, {0, 0, 0}, {5, 0, 0}, {31, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.tag);
    int parent = 0, ocr = 0;
    TvxLayout sender;
    sender.SetTag(k.tag);
    // Both handlers are replaced for each case and count only calls that carry this sender, so a
    // call made with another object does not count.
    form->SetCallParentCommand([&](QObject* s) { parent += s == &sender; });
    form->OnOCRCommand = [&](QObject* s) { ocr += s == &sender; };
    form->SubToolButtonClick(&sender);
    EXPECT_EQ(parent, k.parent);
    EXPECT_EQ(ocr, k.ocr);
  }
}

TEST_F(VideoForm, CompareZoomButtonsKeepTheViewerScaleInRange) {
  // Each click steps the compare scale by 0.05 and clamps it to 0.01..10. For example, 0.03 - 0.05
  // = -0.02 is raised to 0.01, and 9.98 + 0.05 = 10.03 is cut to 10.
  struct Case {
    float start;
    TvxBitmapStateButton* button;
    float expected;
  } cases[] = {{1, form->vxBtnCompareZoomIn, 1.05f}, {1, form->vxBtnCompareZoomOut, 0.95f},
               {0.03f, form->vxBtnCompareZoomOut, 0.01f}, {9.98f, form->vxBtnCompareZoomIn, 10}};
  for (const Case& k : cases) {
    form->imgCompare->SetBitmapScale(k.start);
    form->SubToolButtonClick(k.button);
    EXPECT_NEAR(form->imgCompare->BitmapScale(), k.expected, 1e-6);
  }
}

// Opening a compare picture lets a large one shown go first: two large
// pictures are never held at once. In a child process, the peak stays below
// what is resident with the old picture plus half of the new one's 256 MB.
TEST_F(VideoForm, OpeningAComparePictureNeverHoldsTwo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "sanitizers hold freed memory back and add their own";
#endif
  testsupport::TempDir dir;
  // PngBomb's file decodes to 8000 by 8000, the same size as the grey picture the child sets
  // first.
  dir.Write("big.png", testsupport::PngBomb(8000, true));
  // The picture is decoded on a worker: the child starts afresh rather than from a copy of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code only. It exits 0 when writing "5" to
  // /proc/self/clear_refs reset the peak resident figure, the new picture is shown, and VmHWM grew
  // less than 128 * 1024 kB over the resident size measured before the open. The pixel check tells
  // the new picture from the grey old one, and std::_Exit ends the child without running the
  // form's or the dialog's destructors.
  EXPECT_EXIT(
      {
        const auto field = testsupport::OwnStatusKb;
        TvxBitmap old(8000, 8000);
        old.Clear(0xFF808080u);
        form->imgCompare->SetBitmap(std::move(old));
        testsupport::TScriptedFileDialog dialog;
        dialog.Pick(dir.File("big.png"));
        QFile reset("/proc/self/clear_refs");
        const bool resettable = reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
        reset.close();
        const qint64 before = field("VmRSS:");
        form->SubToolButtonClick(form->vxBtnCompareOpen);
        testsupport::WaitUntil([&] { return form->imgCompare->Bitmap().Width() == 8000; }, 60000);
        const qint64 grownKb = field("VmHWM:") - before;
        const bool shown = form->imgCompare->Bitmap().Width() == 8000 && form->imgCompare->Bitmap().Pixel(5, 5) == 0xFF000000u;
        std::fprintf(stderr, "grew %lld kB; shown %d\n", static_cast<long long>(grownKb), int(shown));
        std::_Exit(resettable && shown && grownKb < 128 * 1024 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(VideoForm, SplitterResizesTheComparePaneDownToItsMinimum) {
  form->SetDualScreen(true);
  // 479 + 4 is the middle of the 9-pixel gap between the compare pane and the live view, where the
  // splitter is grabbed.
  const float x = 479 + 4;
  Press(QPointF(x, 300));
  Move(QPointF(x + 50, 300));
  // Dragging 50 to the right widens the pane from 479 to 529 and moves the live view with it, to
  // 529 + 9.
  EXPECT_EQ(form->LayoutDual->Width(), 529);
  EXPECT_EQ(form->sbVideo->Position().X, 529 + 9);
  // Pulling the splitter to x 10 would make the pane narrower than its minimum, so the width stops
  // at 100.
  Move(QPointF(10, 300));
  EXPECT_EQ(form->LayoutDual->Width(), 100);
  Release(QPointF(10, 300));
}

// --- hooks

TEST_F(VideoForm, PressesOnTheScreenEdgesNeverReachTheScene) {
  // The form is as large as the whole screen, so its outermost pixel rows and columns are the
  // screen's edges.
  const QSize s = QGuiApplication::primaryScreen()->geometry().size();
  form->resize(s);
  form->ImgFrame->SetHitTest(false);  // let LayoutFrame take every press
  int downs = 0;
  // Counts only presses that reach the frame; each case compares the count before and after one
  // press and release.
  form->LayoutFrame->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, float, float) { ++downs; };
  // Several presses are swallowed: left presses on the top row, the left column and the right
  // column, and right presses on the bottom and top rows. One pixel inward they all reach the
  // frame, and a middle press on the top row passes through.
  struct Case {
    QPointF p;
    Qt::MouseButton b;
    bool reaches;
  } cases[] = {
      {{100, 0}, Qt::LeftButton, false},           {{100, 1}, Qt::LeftButton, true},
      {{0, 100}, Qt::LeftButton, false},           {{1, 100}, Qt::LeftButton, true},
      {{qreal(s.width() - 1), 100}, Qt::LeftButton, false}, {{qreal(s.width() - 2), 100}, Qt::LeftButton, true},
      {{100, qreal(s.height() - 1)}, Qt::RightButton, false}, {{100, qreal(s.height() - 2)}, Qt::RightButton, true},
      {{100, 0}, Qt::RightButton, false},          {{100, 0}, Qt::MiddleButton, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.p.x() << "," << k.p.y() << " button " << k.b);
    const int before = downs;
    Press(k.p, k.b);
    Release(k.p, k.b);
    EXPECT_EQ(downs - before, k.reaches ? 1 : 0);
  }
}

TEST_F(VideoForm, DraggerSeesAnEdgePressBeforeTheEdgeFilter) {
  form->pnlOCRSub->SetVisible(true);
  form->pnlOCRSub->SetPosition(0, 0);
  // y = 0 is swallowed for the scene, but the dragger in front still grabs the panel.
  Press(QPointF(5, 0));
  EXPECT_TRUE(form->Dragger()->IsDragging());
  Move(QPointF(45, 30));
  Release(QPointF(45, 30));
  // The panel started at the origin and moves by the pointer's (40, 30).
  EXPECT_EQ(form->pnlOCRSub->Position().X, 40);
  EXPECT_EQ(form->pnlOCRSub->Position().Y, 30);
}

TEST_F(VideoForm, FloatingPanelsMoveByTheirBackgroundButNotByTheirButtons) {
  // Each floating panel is shown in turn. The compare panel is tested with the compare pane on,
  // the others with it off.
  for (TvxRectangle* p : {form->pnlCompare, form->pnlAreaLDesk, form->pnlAreaPagewell, form->pnlOCRSub}) {
    SCOPED_TRACE(p->Name().toStdString());
    form->SetDualScreen(p == form->pnlCompare);
    p->SetVisible(true);
    // A point 3 pixels into the panel's corner lies on its background, clear of buttons placed
    // from 8, 8.
    const TvxPoint abs = p->LocalToAbsolute(vxPoint(3, 3));
    const TvxPoint before = p->Position();
    Press(QPointF(abs.X, abs.Y));
    Move(QPointF(abs.X + 20, abs.Y + 10));
    Release(QPointF(abs.X + 20, abs.Y + 10));
    EXPECT_EQ(p->Position().X, before.X + 20);
    EXPECT_EQ(p->Position().Y, before.Y + 10);
    // A press on a button leaves the panel where it is.
    auto* button = dynamic_cast<TvxVisualObject*>(p->Children(0));
    const TvxPoint b = button->LocalToAbsolute(vxPoint(20, 20));
    Press(QPointF(b.X, b.Y));
    Move(QPointF(b.X + 20, b.Y + 10));
    Release(QPointF(b.X + 20, b.Y + 10));
    EXPECT_EQ(p->Position().X, before.X + 20);
    // Hidden again so it does not cover the next panel's press points.
    p->SetVisible(false);
  }
}

// --- zoom

TEST_F(VideoForm, ZoomClampsAndReportsOnlyRealChanges) {
  int changes = 0;
  // Counts only change reports whose sender is the form itself.
  form->Callback_Change = [&](QObject* s) { changes += s == form.get(); };
  // Writes are clamped to 0.1..4, and a report comes only when the clamped value differs from the
  // current one. So 5 gives 4 with one report, a second 5 gives none, 0.01 while at 0.1 gives
  // none, and -3 from 2 gives 0.1 with one report.
  struct Case {
    float write, expected;
    int events;
  } cases[] = {{5, 4, 1}, {5, 4, 0}, {4, 4, 0}, {0.05f, 0.1f, 1}, {0.1f, 0.1f, 0}, {0.01f, 0.1f, 0},
               {2, 2, 1},  {2, 2, 0}, {-3, 0.1f, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.write);
    changes = 0;
    form->SetZoom(k.write);
    EXPECT_FLOAT_EQ(form->Zoom(), k.expected);
    // The picture's vertical scale follows the zoom, so the clamp also applies to what is drawn.
    EXPECT_FLOAT_EQ(form->ImgFrame->Scale().Y, k.expected);
    EXPECT_EQ(changes, k.events);
  }
}

TEST_F(VideoForm, ZoomIgnoresANotANumberWrite) {
  form->SetZoom(2);
  form->ImgFrame->SetPosition(30, 40);
  int changes = 0;
  form->Callback_Change = [&](QObject*) { ++changes; };
  // A NaN write leaves the zoom, the place and the reports untouched. ZoomBy afterwards adds 0.5
  // to 2, which shows the stored zoom was not replaced by NaN.
  form->SetZoom(std::nanf(""));
  EXPECT_EQ(form->Zoom(), 2);
  EXPECT_EQ(form->ImgFrame->Position().X, 30);
  EXPECT_EQ(form->ImgFrame->Position().Y, 40);
  EXPECT_EQ(changes, 0);
  form->ZoomBy(0.5f);
  EXPECT_FLOAT_EQ(form->Zoom(), 2.5f);
}

TEST_F(VideoForm, ZoomKeepsTheWheelPointInPlace) {
  ShowFrame(640, 480);
  form->ImgFrame->SetPosition(0, 0);
  Wheel(QPointF(100, 100), 120);  // sets the zoom's fixed point
  EXPECT_EQ(form->Criteria().X, 100);
  EXPECT_EQ(form->Criteria().Y, 100);
  form->ImgFrame->SetScale(vxPoint(1, 1));
  form->ImgFrame->SetPosition(0, 0);
  // The zoom goes from 1 to 2 about the fixed point (100, 100), with the picture at the origin.
  // For that point to stay put, the picture moves to 100 - 100 * 2 = -100 on each axis.
  form->SetZoom(2);
  EXPECT_FLOAT_EQ(form->ImgFrame->Position().X, -100);
  EXPECT_FLOAT_EQ(form->ImgFrame->Position().Y, -100);

  // Turned and anywhere: the picture point under the wheel stays under it.
  for (float angle : {0.f, 90.f, 180.f, 270.f}) {
    SCOPED_TRACE(angle);
    form->SetRotateAngle(angle);
    form->ImgFrame->SetScale(vxPoint(1, 1));
    form->ImgFrame->SetPosition(37, 12);
    const QPointF at(300, 250);
    // The picture-local point under the pointer is taken before zooming. After five notches and a
    // jump to 3.5, it must map back to the same screen point within 0.01.
    const TvxPoint local = form->ImgFrame->AbsoluteToLocal(vxPoint(at.x(), at.y()));
    for (int i = 0; i < 5; ++i) Wheel(at, 120);
    form->SetZoom(3.5f);
    const TvxPoint back = form->ImgFrame->LocalToAbsolute(local);
    EXPECT_NEAR(back.X, at.x(), 1e-2);
    EXPECT_NEAR(back.Y, at.y(), 1e-2);
  }
}

TEST_F(VideoForm, WheelNotchZoomsOnceForEachObjectItReaches) {
  ShowFrame(200, 100);  // centred: (300, 250) to (500, 350)
  // Over the picture the step of 0.05 is twice the empty-area step of 0.025, and the sign follows
  // the delta. A delta of -15, less than a notch, still gives a full -0.025 step. A button held on
  // the picture gives only 0.025 over it.
  struct Case {
    const char* where;
    QPointF p;
    int delta;
    bool holdOnPicture;
    float step;
  } cases[] = {
      {"over the picture", {400, 300}, 120, false, 0.05f},
      {"over the picture, down", {400, 300}, -120, false, -0.05f},
      {"over the empty area", {100, 100}, 120, false, 0.025f},
      {"over the empty area, down", {100, 100}, -15, false, -0.025f},
      {"button held on the picture", {400, 300}, 120, true, 0.025f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.where);
    // Scale and place are reset for each case, so every wheel starts from the picture at scale 1
    // with (400, 300) on it.
    form->ImgFrame->SetScale(vxPoint(1, 1));
    form->ImgFrame->SetPosition(300, 250);
    if (k.holdOnPicture) Press(QPointF(400, 300));
    const float before = form->Zoom();
    Wheel(k.p, k.delta);
    EXPECT_NEAR(form->Zoom() - before, k.step, 1e-6);
    if (k.holdOnPicture) Release(QPointF(400, 300));
  }
}

TEST_F(VideoForm, WheelPointIsTakenInTheLivePictureArea) {
  form->SetDualScreen(true);
  form->ImgFrame->SetPosition(2000, 2000);  // out of the way
  Wheel(QPointF(600, 200), 120);
  // With the compare pane shown, the fixed point is in live-area coordinates: x 600 minus the
  // pane's 479 and the 9-pixel gap gives 112, while y stays 200. Placing the picture at 2000 keeps
  // it away from the pointer.
  EXPECT_EQ(form->Criteria().X, 600 - 479 - 9);
  EXPECT_EQ(form->Criteria().Y, 200);
}

// --- drag

TEST_F(VideoForm, LeftDragMovesThePictureByTheMouseMovement) {
  // The 200 by 100 picture is centred at (300, 250)-(500, 350), so (400, 300) lies on it.
  ShowFrame(200, 100);
  const TvxPoint start = form->ImgFrame->Position();
  Press(QPointF(400, 300));
  Move(QPointF(430, 280));
  Move(QPointF(450, 275));
  // The two moves add up: (430 - 400) + (450 - 430) = 50 across, and (280 - 300) + (275 - 280) =
  // -25 down.
  EXPECT_EQ(form->ImgFrame->Position().X, start.X + 50);
  EXPECT_EQ(form->ImgFrame->Position().Y, start.Y - 25);
  Release(QPointF(450, 275));
  // After the release, a move without a held button leaves the picture where it is.
  Move(QPointF(500, 500));
  EXPECT_EQ(form->ImgFrame->Position().X, start.X + 50);

  // Zoomed and turned alike; the right button does not drag.
  form->SetRotateAngle(90);
  form->SetZoom(2);
  form->ImgFrame->SetPosition(150, 100);
  const TvxPoint p = form->ImgFrame->Position();
  const TexRect shown = form->ShownImageRect();
  // The middle of the picture as shown turned and zoomed, so the press lands on it.
  const QPointF inside(shown.X + shown.CX / 2, shown.Y + shown.CY / 2);
  Press(inside);
  Move(inside + QPointF(-7, 9));
  Release(inside + QPointF(-7, 9));
  // The picture moves by exactly the pointer's (-7, 9) on screen, whatever the turn and zoom.
  EXPECT_EQ(form->ImgFrame->Position().X, p.X - 7);
  EXPECT_EQ(form->ImgFrame->Position().Y, p.Y + 9);
  // Awkward zoom, turn and place: the picture still moves by whole pixels.
  form->SetRotateAngle(270);
  form->ImgFrame->SetScale(vxPoint(0.3f, 0.3f));
  form->ImgFrame->SetPosition(37.3f, 12.7f);
  const TexRect odd = form->ShownImageRect();
  // Pixel centres a third of the way into the shown picture, so the press lands inside even at
  // scale 0.3 with a fractional place.
  const QPointF at(std::floor(odd.X + odd.CX / 3) + 0.5, std::floor(odd.Y + odd.CY / 3) + 0.5);
  const TvxPoint o = form->ImgFrame->Position();
  Press(at);
  Move(at + QPointF(1, 0));
  Move(at + QPointF(1, 3));
  Release(at + QPointF(1, 3));
  EXPECT_EQ(form->ImgFrame->Position().X, o.X + 1);
  EXPECT_EQ(form->ImgFrame->Position().Y, o.Y + 3);
  // Restores the turn, zoom and place of the earlier check, so inside again lies on the picture
  // for the right-button press.
  form->SetRotateAngle(90);
  form->ImgFrame->SetScale(vxPoint(2, 2));
  form->ImgFrame->SetPosition(p.X - 7, p.Y + 9);

  const TvxPoint q = form->ImgFrame->Position();
  Press(inside, Qt::RightButton);
  Move(inside + QPointF(30, 30));
  Release(inside + QPointF(30, 30), Qt::RightButton);
  // A right-button drag of (30, 30) leaves the place unchanged.
  EXPECT_EQ(form->ImgFrame->Position().X, q.X);
}

// A change of the screen (a projector, a panel added or moved): the view
// covers the new work area from its top-left, the live picture area with it,
// and the picture keeps its place seen from the middle: a centred picture
// stays centred, one dragged aside keeps its distance from the middle.
TEST_F(VideoForm, FollowsAChangeOfTheWorkArea) {
  ShowFrame(200, 100);
  // Distance from the picture's middle to the live area's middle; the first frame starts it at
  // zero.
  const auto centreOffset = [&] {
    const TexRect r = form->ImageRect();
    return QPointF(r.X + r.CX / 2 - form->LayoutFrame->Width() / 2, r.Y + r.CY / 2 - form->LayoutFrame->Height() / 2);
  };
  ASSERT_EQ(centreOffset(), QPointF(0, 0));
  // The last work area has odd sides, so halving them leaves half pixels, which the 0.5 tolerance
  // absorbs.
  const QRect areas[] = {{0, 0, 1024, 768}, {0, 30, 1920, 1050}, {48, 0, 1232, 1024}, {0, 0, 801, 601}};
  for (const QRect& work : areas) {
    form->FollowWorkArea(work);
    // The form takes the work area exactly, including an offset top-left corner.
    EXPECT_EQ(form->geometry(), work);
    EXPECT_EQ(form->LayoutFrame->Width(), work.width());
    EXPECT_EQ(form->LayoutFrame->Height(), work.height());
    const QPointF off = centreOffset();
    EXPECT_NEAR(off.x(), 0, 0.5) << work.width() << "x" << work.height();
    EXPECT_NEAR(off.y(), 0, 0.5) << work.width() << "x" << work.height();
  }
  form->FollowWorkArea(QRect(0, 0, 1024, 768));
  // Moves the picture 150 left and 40 down. The next area must keep that offset from its middle
  // rather than re-centre the picture.
  form->ImgFrame->SetPosition(form->ImgFrame->Position().X - 150, form->ImgFrame->Position().Y + 40);
  form->FollowWorkArea(QRect(0, 30, 1920, 1050));
  const QPointF aside = centreOffset();
  EXPECT_NEAR(aside.x(), -150, 0.5);
  EXPECT_NEAR(aside.y(), 40, 0.5);
}

// --- frames

TEST_F(VideoForm, FirstFrameCentresLaterFramesKeepThePlace) {
  form->ImgFrame->SetSize(200, 100);
  // At zoom 0.5 the 200 by 100 frame shows as 100 by 50, so centring it in 800 by 600 puts it at
  // (350, 275).
  form->SetZoom(0.5f);  // criteria (0, 0)
  Deliver(QuadrantFrame(200, 100), true);
  // The form clears the flag after the first frame, so only that frame centres.
  EXPECT_FALSE(form->DSVideo()->FirstFrameFlag);
  EXPECT_FLOAT_EQ(form->ImgFrame->Position().X, (800 - 100) / 2.0f);
  EXPECT_FLOAT_EQ(form->ImgFrame->Position().Y, (600 - 50) / 2.0f);
  form->ImgFrame->SetPosition(10, 20);
  Deliver(QuadrantFrame(200, 100), false);
  EXPECT_EQ(form->ImgFrame->Position().X, 10);
  EXPECT_EQ(form->ImgFrame->Position().Y, 20);
  // The later frame still replaced the bitmap: (150, 80) lies in its bottom-right quadrant, which
  // is white.
  EXPECT_EQ(form->ImgFrame->Bitmap().Pixel(150, 80), kWhite);
}

TEST_F(VideoForm, GrabShowsThePictureTurnedClockwise) {
  ShowFrame(200, 100);  // centred at (400, 300)
  form->SetRotateAngle(90);
  const QImage img = Grab();
  // Turned clockwise: 100 wide, 200 high around the centre.
  EXPECT_EQ(Rgb(img, 437, 225), kRed);    // top-left of the frame is now top-right
  EXPECT_EQ(Rgb(img, 437, 375), kGreen);  // top-right is now bottom-right
  EXPECT_EQ(Rgb(img, 362, 225), kBlue);
  EXPECT_EQ(Rgb(img, 362, 375), kWhite);
  // x 345 and 455 lie 5 pixels outside the turned picture's sides at 350 and 450. y 205 is just
  // inside its top at 200, and 195 is just outside.
  EXPECT_EQ(Rgb(img, 345, 300), kBackground);
  EXPECT_EQ(Rgb(img, 455, 300), kBackground);
  EXPECT_NE(Rgb(img, 400, 205), kBackground);
  EXPECT_EQ(Rgb(img, 400, 195), kBackground);
}

TEST_F(VideoForm, GrabMatchesTheSceneTransformAtEveryTurnZoomAndPlace) {
  ShowFrame(240, 160);
  struct Place {
    float zoom, x, y;
  } places[] = {{1, 280, 220}, {2.5f, 100, -50}, {0.3f, 500, 400}, {4, -300, -200}, {1.7f, -150, 300}};
  // Middles of the four 120 by 80 quadrants of the 240 by 160 frame, in picture-local coordinates,
  // paired by index with the colours below.
  const TvxPoint quadrants[] = {{60, 40}, {180, 40}, {60, 120}, {180, 120}};
  const uint32_t colours[] = {kRed, kGreen, kBlue, kWhite};
  for (float angle : {0.f, 90.f, 180.f, 270.f})
    for (const Place& pl : places) {
      SCOPED_TRACE(testing::Message() << "angle " << angle << " zoom " << pl.zoom << " at " << pl.x << "," << pl.y);
      form->SetRotateAngle(angle);
      form->ImgFrame->SetScale(vxPoint(pl.zoom, pl.zoom));
      form->ImgFrame->SetPosition(pl.x, pl.y);
      const QImage img = Grab();
      int checked = 0;
      for (int q = 0; q < 4; ++q)
        for (float dx : {-20.f, 0.f, 20.f}) {
          // Each sample is mapped to the screen through the picture's own transform and floored to
          // a pixel; samples that fall off the grab are skipped.
          const TvxPoint s = form->ImgFrame->LocalToAbsolute(vxPoint(quadrants[q].X + dx, quadrants[q].Y));
          const int x = int(std::floor(s.X)), y = int(std::floor(s.Y));
          if (x < 0 || y < 0 || x >= img.width() || y >= img.height()) continue;
          // Near allows for colours blended by non-whole zooms.
          EXPECT_TRUE(Near(Rgb(img, x, y), colours[q])) << "quadrant " << q << " at " << x << "," << y;
          ++checked;
        }
      // A point just outside the picture shows the background.
      const TexRect r = form->ShownImageRect();
      // A point 3 pixels right of the shown picture at its mid-height; it is checked only when it
      // falls inside the grab.
      const int ox = int(std::floor(r.X + r.CX + 3)), oy = int(std::floor(r.Y + r.CY / 2));
      if (ox >= 0 && ox < img.width() && oy >= 0 && oy < img.height()) {
        EXPECT_EQ(Rgb(img, ox, oy), kBackground);
      }
      // At least one sample must land on the grab for each turn and place, so a case that skipped
      // every sample fails.
      EXPECT_GT(checked, 0);
    }
}

// --- navigation

TEST_F(VideoForm, NavigationThumbnailFollowsTheTurnedPicture) {
  form->SetNavigationWidth(64);
  form->SetNavigationHeight(56);
  // Scaled to width 64, the 640 by 480 frame gives 64 by 48, and a quarter turn swaps that to 48
  // by 64. Corner colours follow a clockwise turn: at 90 the blue bottom-left comes to the top
  // left and the red top-left goes to the top right.
  struct Case {
    float angle;
    int w, h;
    uint32_t topLeft, topRight;
  } cases[] = {{0, 64, 48, kRed, kGreen}, {90, 48, 64, kBlue, kRed}, {180, 64, 48, kWhite, kBlue},
               {270, 48, 64, kGreen, kWhite}};
  ShowFrame(640, 480);  // centred: (80, 60), 640 x 480
  for (const Case& k : cases) {
    SCOPED_TRACE(k.angle);
    form->SetRotateAngle(k.angle);
    int calls = 0;
    TvxBitmap thumb;
    TexRect view, shown;
    // Each delivery must report exactly once, handing over the thumbnail, the view rectangle and
    // the placed picture.
    form->Callback_Navigation = [&](const TvxBitmap& b, TexRect v, TexRect s) {
      ++calls;
      thumb.Assign(b);
      view = v;
      shown = s;
    };
    Deliver(QuadrantFrame(640, 480), false);
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(thumb.Width(), k.w);
    EXPECT_EQ(thumb.Height(), k.h);
    // Samples 2 pixels in from the corners, so blending at the edges does not affect the check.
    EXPECT_EQ(thumb.Pixel(2, 2), k.topLeft);
    EXPECT_EQ(thumb.Pixel(k.w - 3, 2), k.topRight);
    // The view is the whole 800 by 600 live area.
    EXPECT_TRUE(exRectsEqual(view, TexRect{0, 0, 800, 600}));
    // The placed rectangle is the picture as it shows: turned about its centre.
    const bool turned = k.angle == 90 || k.angle == 270;
    EXPECT_FLOAT_EQ(shown.CX, turned ? 480 : 640);
    EXPECT_FLOAT_EQ(shown.CY, turned ? 640 : 480);
    EXPECT_FLOAT_EQ(shown.X + shown.CX / 2, 400);
    EXPECT_FLOAT_EQ(shown.Y + shown.CY / 2, 300);
  }
  // The height follows the frame, whatever NavigationHeight holds.
  form->SetRotateAngle(0);
  form->SetNavigationWidth(160);
  TvxBitmap thumb;
  form->Callback_Navigation = [&](const TvxBitmap& b, TexRect, TexRect) { thumb.Assign(b); };
  Deliver(QuadrantFrame(640, 480), false);
  EXPECT_EQ(thumb.Width(), 160);
  // 480 * 160 / 640 = 120, whatever the 56 set as NavigationHeight.
  EXPECT_EQ(thumb.Height(), 120);
}

TEST_F(VideoForm, NavigationThumbnailHeightRoundsHalfToEven) {
  struct Case {
    // The thumbnail height is frameH * navW / frameW, rounded to the nearest whole number with
    // halves going to even. For example, 720 * 64 / 1280 = 36.
    int frameW, frameH, navW, h;
  } cases[] = {
      {128, 5, 64, 2},      // 2.5 goes to the even 2
      {128, 7, 64, 4},      // 3.5 goes to the even 4
      {128, 9, 64, 4},      // 4.5 goes to the even 4
      {640, 480, 64, 48},   {1280, 720, 64, 36}, {2048, 1536, 64, 48},
      {640, 360, 10, 6},    // 5.625
      {300, 100, 64, 21},   // 21.33
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.frameW << "x" << k.frameH << " to " << k.navW);
    form->SetNavigationWidth(k.navW);
    form->ImgFrame->SetSize(k.frameW, k.frameH);
    TvxBitmap thumb;
    form->Callback_Navigation = [&](const TvxBitmap& b, TexRect, TexRect) { thumb.Assign(b); };
    Deliver(QuadrantFrame(k.frameW, k.frameH), true);
    EXPECT_EQ(thumb.Width(), k.navW);
    EXPECT_EQ(thumb.Height(), k.h);
  }
}

TEST_F(VideoForm, SetImagePositionBringsTheFramedPartIntoView) {
  ShowFrame(640, 480);
  TvxHudPanel panel;
  panel.SetSize(64, 56);
  TvxImage image;
  TvxRectangle finder;
  struct Case {
    // For quarter turns the thumbnail is 42 by 56: the turned 48 by 64 thumbnail scaled to fill
    // the panel's height of 56, since 48 * 56 / 64 = 42.
    float angle, zoom;
    float iw, ih;  // thumbnail placed in the panel
  } cases[] = {{0, 1, 64, 48}, {90, 1, 42, 56}, {90, 2.5f, 42, 56}, {270, 0.5f, 42, 56}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.angle << " " << k.zoom);
    form->SetRotateAngle(k.angle);
    form->ImgFrame->SetScale(vxPoint(k.zoom, k.zoom));
    form->ImgFrame->SetPosition(15, 25);
    // The thumbnail image is centred in the 64 by 56 panel.
    image.SetBounds((64 - k.iw) / 2, (56 - k.ih) / 2, k.iw, k.ih);
    // The view-finder's corner a quarter into the thumbnail: that part of
    // the turned picture comes to the area's top-left corner.
    finder.SetBounds(image.Position().X + k.iw / 4, image.Position().Y + k.ih / 4, 20, 20);
    form->SetImagePosition(&panel, &image, &finder);
    const TexRect shown = form->ShownImageRect();
    // The quarter point of the shown picture must land on the live area's top-left corner,
    // whatever the turn and zoom, so the shown X is -CX / 4.
    EXPECT_NEAR(shown.X, -shown.CX / 4, 1e-3);
    EXPECT_NEAR(shown.Y, -shown.CY / 4, 1e-3);
  }
  // A view-finder over the whole panel leaves the picture alone.
  form->ImgFrame->SetPosition(15, 25);
  // A finder covering the whole panel asks for no move.
  finder.SetBounds(0, 0, 64, 56);
  form->SetImagePosition(&panel, &image, &finder);
  EXPECT_EQ(form->ImgFrame->Position().X, 15);
  EXPECT_EQ(form->ImgFrame->Position().Y, 25);
}

TEST_F(VideoForm, FrameIsAcknowledgedEvenWhenTheReportFails) {
  // A failing receiver must not stop the camera: the scope guard flushes.
  ASSERT_TRUE(form->DSVideo()->IsHasTheVideoDevice(kCamera));
  int frames = 0;
  bool fail = true;
  // The receiver throws on its first call only; later calls just count frames.
  form->Callback_Navigation = [&](const TvxBitmap&, TexRect, TexRect) {
    ++frames;
    if (fail) {
      fail = false;
      throw std::runtime_error("receiver failed");
    }
  };
  TvxBitmap frame = QuadrantFrame(64, 48);
  // The exception reaches the caller of DSVideoFrame. The camera opened afterwards must still
  // deliver at least four frames, so the failed frame did not stall the frame flow.
  EXPECT_THROW(form->DSVideoFrame(form->DSVideo(), &frame), std::runtime_error);
  form->OpenVideoWith(kCamera, kFormat720);
  EXPECT_TRUE(WaitUntil([&] { return frames >= 4; }));
}

// --- the synthetic camera end to end

TEST_F(VideoForm, OpensTheSyntheticCameraAndShowsItsPageTurned) {
  ASSERT_TRUE(form->DSVideo()->IsHasTheVideoDevice(kCamera));
  int changes = 0, reports = 0;
  form->Callback_Change = [&](QObject*) { ++changes; };
  form->Callback_Navigation = [&](const TvxBitmap&, TexRect, TexRect) { ++reports; };
  form->SetRotateAngle(90);
  // At zoom 0.4 with a quarter turn, the 1280 by 720 frame shows as 512 by 288, turned to 288 by
  // 512.
  form->SetZoom(0.4f);
  // Reset so only reports caused by opening the camera are counted; exactly one is expected.
  changes = 0;
  form->OpenVideoWith(kCamera, kFormat720);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(form->DSVideo()->CurrentVideoFormat(), kFormat720);
  EXPECT_EQ(form->Resolution(), "1280X720");
  EXPECT_EQ(form->ImgFrame->Width(), 1280);
  EXPECT_EQ(form->ImgFrame->Height(), 720);
  // Waits for three reports, so frames are flowing before the place and the grab are checked.
  ASSERT_TRUE(WaitUntil([&] { return reports >= 3; }));
  // Centring uses the unturned width: (800 - 512) / 2 = 144.
  EXPECT_FLOAT_EQ(form->ImgFrame->Position().X, (800 - 1280 * 0.4f) / 2);

  // The page shows 288 wide and 512 high around the centre.
  const QImage img = Grab();
  // Bounding box of every non-background pixel; it must match the turned page within 2 pixels and
  // centre on x 400.
  int left = img.width(), right = -1, top = img.height(), bottom = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (Rgb(img, x, y) != kBackground) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  EXPECT_NEAR(right - left + 1, 288, 2);
  EXPECT_NEAR(bottom - top + 1, 512, 2);
  EXPECT_NEAR((left + right) / 2.0, 400, 2);

  form->close();
  // Closing the form stops the capture.
  EXPECT_FALSE(form->DSVideo()->IsPlaying());
}

TEST_F(VideoForm, OpenVideoOpensTheConfiguredCameraAndFormat) {
  testsupport::TempDir dir;
  // The config is set up in a temporary directory so the app's own config is not touched. Only
  // EXPECT checks run before AppPath is restored at the end, so it is restored even when one of
  // them fails.
  const QString savedAppPath = AppPath;
  AppPath = dir.Path() + "/";
  u_Config_Init();
  Config->DefaultConfig.VideoDevice = kCamera;
  Config->DefaultConfig.VideoFormat = kFormat720;
  int changes = 0;
  form->Callback_Change = [&](QObject* s) { changes += s == form.get(); };
  // OpenVideo takes the device and the format from the configured defaults and reports exactly one
  // change.
  form->OpenVideo();
  EXPECT_TRUE(form->DSVideo()->IsPlaying());
  EXPECT_EQ(form->DSVideo()->CurrentVideoDevice(), kCamera);
  EXPECT_EQ(form->DSVideo()->CurrentVideoFormat(), kFormat720);
  EXPECT_EQ(form->ImgFrame->Width(), 1280);
  EXPECT_EQ(form->ImgFrame->Height(), 720);
  EXPECT_EQ(changes, 1);
  form->CloseVideo();
  EXPECT_FALSE(form->DSVideo()->IsPlaying());
  u_Config_Fini();
  AppPath = savedAppPath;
}

TEST_F(VideoForm, UnlistedDeviceChangesNothing) {
  int changes = 0;
  form->Callback_Change = [&](QObject*) { ++changes; };
  // An unlisted device must cause no report and no capture, keep this 320 by 240 size, and leave
  // no current device.
  form->ImgFrame->SetSize(320, 240);
  form->OpenVideoWith(QStringLiteral("No Such Camera"), kFormat720);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(form->DSVideo()->IsPlaying());
  EXPECT_EQ(form->ImgFrame->Width(), 320);
  EXPECT_TRUE(form->DSVideo()->CurrentVideoDevice().isEmpty());
}

TEST_F(VideoForm, ActivationKeepsTheOwnerOnTop) {
  QWidget owner;
  owner.show();
  form->hWndOwner = &owner;
  QApplication::setActiveWindow(&owner);
  // Waits up to 2 seconds for the window system to activate the owner; at that point it must not
  // yet have the stay-on-top flag.
  ASSERT_TRUE(WaitUntil([&] { return owner.isActiveWindow(); }, 2000));
  EXPECT_FALSE(owner.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(WaitUntil([&] { return form->isActiveWindow(); }, 2000));
  // Activating the form sets the stay-on-top flag on its owner and keeps the owner visible.
  EXPECT_TRUE(owner.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(owner.isVisible());
  // The owner is left as it was otherwise: its later showings activate it as before.
  EXPECT_FALSE(owner.testAttribute(Qt::WA_ShowWithoutActivating));
}

}  // namespace
