/*
 * Tests scene-graph controls and the widget that hosts them. Some tests drive a windowless
 * TvxSceneModel by calling its mouse methods with scene coordinates. Others show a TvxScene and
 * send real Qt events; there, popups open in windows of their own and native widgets sit over the
 * scene. Results are read from control callbacks, selection and hue state, and pixels of
 * screenshots or rendered images. Controls join a tree through AddObject, and deleting one takes
 * it out of its parent, as the list and combo box tests check.
 */
#include "platform/scene/vxColor.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxImageViewer.h"
#include "platform/scene/vxListBox.h"
#include "platform/scene/vxNonVGLayout.h"
#include "platform/scene/vxPopup.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxShapes.h"
#include "tests/platform/scene/HostScene.h"

#include "tests/support/ProcStatus.h"

#include <QCoreApplication>
#include <QFile>
#include <QPainter>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

namespace {

// A small one-colour bitmap, so a single screenshot pixel tells which picture is drawn.
TvxBitmap Solid(uint32_t color) {
  TvxBitmap b(4, 4);
  b.Clear(color);
  return b;
}

TEST(BitmapStateButton, ShowsNormalHotAndDownPictures) {
  TvxSceneModel scene;
  auto* root = new TvxBackground;
  root->SetSize(100, 100);
  auto* b = new TvxBitmapStateButton;
  b->SetBounds(10, 10, 40, 40);
  b->SetBitmaps(Solid(0xFF0000FF), Solid(0xFF00FF00), Solid(0xFFFF0000));
  root->AddObject(b);
  scene.SetRoot(root);
  // The screenshot is in the button's own coordinates: 20,20 is its middle, while scene point
  // 20,20 is 10,10 inside it.
  auto shown = [&] { return b->MakeScreenshot().Pixel(20, 20); };
  EXPECT_EQ(shown(), 0xFF0000FFu);
  // Moving over the button with nothing held shows the hot picture; pressing then shows the down
  // one.
  scene.MouseMove(0, 20, 20);
  EXPECT_EQ(shown(), 0xFF00FF00u);
  scene.MouseDown(mbLeft, ssLeft, 20, 20);
  EXPECT_EQ(shown(), 0xFFFF0000u);
  scene.MouseMove(ssLeft, 90, 90);  // dragged off while pressed: hot picture gone, not down
  EXPECT_EQ(shown(), 0xFF0000FFu);
  scene.MouseUp(mbLeft, 0, 90, 90);
  b->BitmapHot() = TvxBitmap();  // no hot picture: the normal one stands in
  scene.MouseMove(0, 20, 20);
  EXPECT_EQ(shown(), 0xFF0000FFu);
}

TEST(SceneRendering, SubtreeRendersIntoAPictureWithOpacityAndRotation) {
  auto* panel = new TvxRectangle;
  panel->SetSize(20, 10);
  panel->SetFillColor(0xFF0000FF);
  panel->SetStroke(TvxBrush::None());
  auto* child = new TvxRectangle(panel);
  child->SetBounds(0, 0, 10, 10);
  child->SetFillColor(0xFFFF0000);
  child->SetStroke(TvxBrush::None());
  panel->AddObject(child);
  // The panel is in no scene; its screenshot has the panel's own 20 by 10 size, with the red child
  // over the left half.
  TvxBitmap shot = panel->MakeScreenshot();
  ASSERT_EQ(shot.Width(), 20);
  ASSERT_EQ(shot.Height(), 10);
  EXPECT_EQ(shot.Pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(shot.Pixel(15, 5), 0xFF0000FFu);
  child->SetOpacity(0.5f);
  // At 0.5, full red over full blue gives about half of each, 128 and 127, with 2 allowed for
  // rounding.
  const uint32_t half = panel->MakeScreenshot().Pixel(5, 5);
  EXPECT_NEAR(int((half >> 16) & 0xFF), 128, 2);  // red over blue, half and half
  EXPECT_NEAR(int(half & 0xFF), 127, 2);
  child->SetOpacity(1);
  // Moved to x 5, the child spans 5 to 15, so point 10,5 lies inside it both before and after the
  // turn.
  child->SetPosition(5, 0);
  child->SetRotateAngle(90);  // a square turned about its centre covers the same place
  EXPECT_EQ(panel->MakeScreenshot().Pixel(10, 5), 0xFFFF0000u);
  // The panel was never handed to a scene, so the test deletes it.
  delete panel;
}

TEST(ListBox, SelectsByMouseAndScrollsByWheel) {
  TvxSceneModel scene;
  auto* root = new TvxBackground;
  root->SetSize(200, 200);
  auto* list = new TvxListBox;
  list->SetBounds(0, 0, 100, 57);  // three rows of 19
  root->AddObject(list);
  scene.SetRoot(root);
  // Six rows make 114 of content in a 57-high view, so the scroll range runs from 0 to 57.
  for (int i = 0; i < 6; ++i) {
    auto* item = new TvxListBoxItem(list);
    item->SetText(QString::number(i));
    list->AddObject(item);
  }
  int changes = 0;
  list->OnChange = [&](QObject*) { ++changes; };
  EXPECT_EQ(scene.ObjectAtPoint(10, 25), list);  // items are not hit themselves
  // y 25 falls in the second row, 19 to 38, so the click selects index 1 and fires OnChange once.
  scene.MouseDown(mbLeft, ssLeft, 10, 25);
  scene.MouseUp(mbLeft, 0, 10, 25);
  EXPECT_EQ(list->ItemIndex(), 1);
  EXPECT_EQ(changes, 1);
  // One notch down reaches the end of the range, and the call reports the wheel as handled.
  EXPECT_TRUE(scene.MouseWheel(0, -120, 10, 25));
  EXPECT_FLOAT_EQ(list->ScrollOffset(), 57);  // at most content minus view
  // Scrolled by 57, y 5 is content y 62, in the fourth row (57 to 76), and the press alone selects
  // it.
  scene.MouseDown(mbLeft, ssLeft, 10, 5);
  EXPECT_EQ(list->Selected()->Text(), "3");
  // Deleting the selected item takes it out of the list and clears the selection.
  delete list->ListItems(3);
  EXPECT_EQ(list->ItemIndex(), -1);
  EXPECT_EQ(list->Count(), 5);
  // An index past the last item leaves nothing selected.
  list->SetItemIndex(9);
  EXPECT_EQ(list->Selected(), nullptr);
}

TEST(HudComboBox, DropsDownInItsOwnWindowAndTakesTheChoice) {
  TvxScene host;
  auto* root = ClientRoot(host, 300, 200);
  auto* box = new TvxHudComboBox;
  box->SetBounds(20, 30, 150, 22);
  root->AddObject(box);
  for (const char* s : {"a", "b", "c"}) {
    auto* item = new TvxListBoxItem(box);
    item->SetText(s);
    box->AddObject(item);
  }
  EXPECT_EQ(box->Count(), 3);
  // Items added to the box are placed in its list box, which becomes their parent.
  EXPECT_EQ(box->ListBox()->ListItems(0)->Parent(), box->ListBox());
  host.show();
  QString chosen;
  box->OnChange = [&](QObject*) { chosen = box->Selected()->Text(); };
  // A click inside the box opens its list.
  host.Model().MouseDown(mbLeft, ssLeft, 30, 40);
  host.Model().MouseUp(mbLeft, 0, 30, 40);
  ASSERT_TRUE(box->Popup()->IsOpen());
  TvxScene* popup = box->Popup()->PopupScene();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(popup->isVisible());
  // The list window is as wide as the box and 59 high: three rows of 19 plus 2. It opens at the
  // box's left edge, just below it at y 30 + 22 = 52, in screen terms.
  EXPECT_EQ(popup->size(), QSize(150, 59));
  EXPECT_EQ(popup->pos(), host.mapToGlobal(QPoint(20, 52)));
  // The press alone picks b and closes the list.
  popup->Model().MouseDown(mbLeft, ssLeft, 10, 1 + 19 + 5);  // the second row
  EXPECT_EQ(chosen, "b");
  EXPECT_FALSE(box->Popup()->IsOpen());
  EXPECT_EQ(box->Popup()->Parent(), box);  // back home, hidden
  EXPECT_FALSE(box->Popup()->Visible());
  // Escape closes the list without a choice.
  box->DropDown();
  ASSERT_TRUE(box->Popup()->IsOpen());
  chosen.clear();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // The key goes to the popup's own window, where the open list takes its input.
  QCoreApplication::sendEvent(box->Popup()->PopupScene(), &escape);
  EXPECT_FALSE(box->Popup()->IsOpen());
  EXPECT_TRUE(chosen.isEmpty());
  EXPECT_EQ(box->Popup()->Parent(), box);
  // So does a press outside it, which the open list receives.
  box->DropDown();
  ASSERT_TRUE(box->Popup()->IsOpen());
  // A point left of and above the popup window, sent to that window.
  QMouseEvent outside(QEvent::MouseButtonPress, QPointF(-30, -40), QPointF(-30, -40), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(box->Popup()->PopupScene(), &outside);
  EXPECT_FALSE(box->Popup()->IsOpen());
  EXPECT_TRUE(chosen.isEmpty());
  // Freed while open: the popup window lets go of it cleanly.
  box->DropDown();
  // Deleting the box while its list is open also takes the box off the root.
  delete box;
  EXPECT_EQ(root->ChildrenCount(), 0);
}

TEST(Popup, APressOutsideClosesItAndAPressInsideReachesItsControls) {
  TvxScene host;
  host.resize(300, 200);
  auto* root = new TvxBackground;
  root->SetAlign(vaClient);
  host.SetRoot(root);
  auto* popup = new TvxPopup;
  popup->SetBounds(0, 0, 100, 80);
  root->AddObject(popup);
  auto* inside = new TvxRectangle;
  inside->SetBounds(0, 0, 100, 80);
  int pressed = 0;
  inside->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, float, float) { ++pressed; };
  popup->AddObject(inside);
  host.show();
  // Opens the control in a window of its own, read back through PopupScene.
  popup->Popup();
  TvxScene* window = popup->PopupScene();
  ASSERT_NE(window, nullptr);
  // Window point 50,40 is inside the 100 by 80 rectangle, so its OnMouseDown runs and the popup
  // stays open.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
  EXPECT_EQ(pressed, 1);
  EXPECT_TRUE(popup->IsOpen());
  // An open popup is handed every press, also one outside its window.
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
  // Point 150,120 lies outside the 100 by 80 window: the press reaches no control and closes the
  // popup, which returns under root.
  EXPECT_EQ(pressed, 1);
  EXPECT_FALSE(popup->IsOpen());
  EXPECT_EQ(popup->Parent(), root);
}

// Two quick presses reach a widget as Qt delivers them: press, release,
// double click (in place of the second press), release. Each press of a plain
// button is a click; only a control with a double-click action takes the
// second one as a double click.
TEST(SceneHost, QuickSecondPressClicksUnlessTheControlHasADoubleClickAction) {
  struct Case { bool dblAction; int clicks, dblClicks, downs; };
  // Without a double-click action both presses are clicks; with one, the second press is a double
  // click and only the first is a click. OnMouseDown runs for both presses either way.
  for (const Case c : {Case{false, 2, 0, 2}, Case{true, 1, 1, 2}}) {
    TvxScene host;
    TvxBackground* root = ClientRoot(host, 100, 100);
    auto* button = new TvxRectangle;
    button->SetBounds(10, 10, 40, 40);
    root->AddObject(button);
    int clicks = 0, dblClicks = 0, downs = 0;
    button->OnClick = [&](QObject*) { ++clicks; };
    button->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, float, float) { ++downs; };
    if (c.dblAction) button->OnDblClick = [&](QObject*) { ++dblClicks; };
    const QPointF at(30, 30);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
      // Press and double-click events report the left button held; releases report none.
      const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      // Sent straight to the host at 30,30, inside the button placed at 10,10 and sized 40.
      QMouseEvent e(type, at, host.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
      QCoreApplication::sendEvent(&host, &e);
    }
    EXPECT_EQ(clicks, c.clicks) << "double-click action " << c.dblAction;
    EXPECT_EQ(dblClicks, c.dblClicks) << "double-click action " << c.dblAction;
    EXPECT_EQ(downs, c.downs) << "double-click action " << c.dblAction;
  }
}

TEST(ColorControls, PickerDrivesQuadAndQuadFeedsBox) {
  TvxSceneModel scene;
  auto* root = new TvxBackground;
  root->SetSize(300, 300);
  auto* quad = new TvxColorQuad;
  quad->SetBounds(0, 0, 100, 100);
  auto* box = new TvxColorBox;
  auto* picker = new TvxColorPicker;
  picker->SetBounds(150, 0, 14, 152);
  for (TvxVisualObject* o : {static_cast<TvxVisualObject*>(quad), static_cast<TvxVisualObject*>(box),
                             static_cast<TvxVisualObject*>(picker)})
    root->AddObject(o);
  scene.SetRoot(root);
  // The picker drives the quad and the quad drives the box, so a colour set on the picker reaches
  // all three.
  quad->SetColorBox(box);
  picker->SetColorQuad(quad);
  picker->SetColor(0xFF0000FF);  // blue: hue 2/3
  EXPECT_NEAR(quad->Hue(), 2.0f / 3, 1e-3);
  // Blue as the hue, at full saturation and brightness, comes back as blue in the box.
  EXPECT_EQ(box->Color(), 0xFF0000FFu);
  int changes = 0;
  quad->OnChange = [&](QObject*) { ++changes; };
  scene.MouseDown(mbLeft, ssLeft, 0, 50);  // no saturation, half bright: grey
  EXPECT_EQ(changes, 1);
  // Half brightness gives about 128 in each channel, with blue and green equal.
  EXPECT_NEAR(int(box->Color() & 0xFF), 128, 1);
  EXPECT_EQ((box->Color() >> 8) & 0xFF, box->Color() & 0xFF);
  scene.MouseMove(ssLeft, 500, -40);  // captured: clamped to full saturation and brightness
  scene.MouseUp(mbLeft, 0, 500, -40);
  EXPECT_EQ(box->Color(), 0xFF0000FFu);
  // Turned by -90 degrees the strip lies flat; its hue still follows the pointer.
  picker->SetRotateCenter(vxPoint(0, 0));
  picker->SetRotateAngle(-90);
  picker->SetPosition(10, 200);
  // Scene point 48,195 maps back to 5 across and 38 along the strip. 38 of 152 is a quarter, so
  // hue 0.25 goes to the picker and on to the quad.
  scene.MouseDown(mbLeft, ssLeft, 10 + 38, 195);  // a quarter along the strip
  scene.MouseUp(mbLeft, 0, 10 + 38, 195);
  EXPECT_NEAR(picker->Hue(), 0.25f, 0.01f);
  EXPECT_NEAR(quad->Hue(), 0.25f, 0.01f);
}

TEST(SceneHost, HintsCursorsScaleAndHooks) {
  TvxScene host;
  auto* root = ClientRoot(host, 200, 100);
  EXPECT_EQ(root->Width(), 200);
  host.SetSceneScale(2);
  // At scale 2 each scene unit is two pixels, so the 200-wide host holds a 100-wide root.
  EXPECT_EQ(root->Width(), 100);  // the tree is drawn twice as large
  auto* b = new TvxHudButton;
  // At scale 2 the button covers pixels 20 to 80 across and 20 to 60 down, so widget point 40,40
  // is over it and 150,90 is not.
  b->SetBounds(10, 10, 30, 20);
  b->SetCursor(Qt::PointingHandCursor);
  b->SetHint("Capture");
  b->SetShowHint(true);
  root->AddObject(b);
  int clicks = 0;
  b->OnClick = [&](QObject*) { ++clicks; };

  // A hook sees the input first, then the scene.
  struct Hook : QObject {
    std::vector<QEvent::Type> seen;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease) seen.push_back(e->type());
      // Returning false lets each event go on to the scene after the hook has seen it.
      return false;
    }
  } hook;
  host.installEventFilter(&hook);
  host.show();
  QTest::mouseMove(&host, QPoint(40, 40));
  EXPECT_EQ(host.Model().Hovered(), b);
  EXPECT_EQ(host.cursor().shape(), Qt::PointingHandCursor);
  QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_EQ(clicks, 1);
  // The hook saw one press and one release, and the click still reached the button.
  EXPECT_EQ(hook.seen.size(), 2u);
  QTest::mouseMove(&host, QPoint(150, 90));
  EXPECT_EQ(host.cursor().shape(), Qt::ArrowCursor);
  // Taken off before hook, declared after host, is destroyed.
  host.removeEventFilter(&hook);
}

TEST(NonVGLayout, NativeWidgetFollowsItsHost) {
  TvxScene host;
  auto* root = ClientRoot(host, 300, 200);
  auto* panel = new TvxLayout;
  panel->SetBounds(50, 40, 200, 100);
  root->AddObject(panel);
  auto* lay = new TvxNonVGLayout;
  lay->SetBounds(10, 20, 120, 30);
  panel->AddObject(lay);
  QLineEdit edit;
  lay->SetNonVGControl(&edit);
  host.show();
  EXPECT_EQ(edit.parentWidget(), &host);
  // The edit becomes a child of the host, placed at 50 + 10 and 40 + 20: the offsets of the layout
  // and its panel add up.
  EXPECT_EQ(edit.geometry(), QRect(60, 60, 120, 30));
  EXPECT_TRUE(edit.isVisible());
  panel->SetVisible(false);
  // Visibility and geometry follow once the event loop runs, not at once.
  QCoreApplication::processEvents();
  EXPECT_FALSE(edit.isVisible());
  panel->SetVisible(true);
  panel->SetPosition(0, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(edit.geometry(), QRect(10, 20, 120, 30));
  delete lay;
  // Deleting the layout hides the edit, which it does not own.
  EXPECT_FALSE(edit.isVisible());
  // Detaches the stack-owned edit from the host before the test's locals are destroyed.
  edit.setParent(nullptr);
}

TEST(RadioButton, OneCheckedPerGroup) {
  TvxLayout parent;
  auto* a = new TvxRadioButton;
  auto* b = new TvxRadioButton;
  auto* other = new TvxRadioButton;
  a->SetGroupName("grpOCR");
  b->SetGroupName("grpOCR");
  other->SetGroupName("x");
  for (auto* r : {a, b, other}) parent.AddObject(r);
  a->SetIsChecked(true);
  other->SetIsChecked(true);
  TvxCheckBox* asBase = b;
  // Checking b through its base type still applies the group rule and unchecks a.
  asBase->SetIsChecked(true);
  EXPECT_FALSE(a->IsChecked());
  EXPECT_TRUE(b->IsChecked());
  // The button in the other group is left alone.
  EXPECT_TRUE(other->IsChecked());
}

}  // namespace

// Without a compositor a translucent window shows a partly covered pixel
// over black: the window's shape holds only pixels its face covers at least
// half, and a translucent face (0xF0, as the sub-tool bars) stays whole.
TEST(SceneHost, ATranslucentWindowShowsNoFaintEdgePixels) {
  struct Case {
    float Radius;
    TvxColor Fill;
  };
  // Two radii with an opaque fill, and one with alpha 0xF0. That alpha is 240, above the half
  // mark, so the face must stay whole in the shape.
  for (const Case c : {Case{3, 0xFF343434}, Case{12, 0xFF343434}, Case{3, 0xF0262A30}}) {
    SCOPED_TRACE(testing::Message() << "radius " << c.Radius << ", fill " << std::hex << c.Fill);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.resize(250, 125);
    TvxScene scene(&window);
    scene.setGeometry(window.rect());
    scene.SetTransparency(true);
    TvxBackground* root = ClientRoot(scene, 250, 125);
    auto* face = new TvxRectangle(root);
    face->SetAlign(vaClient);
    face->SetXRadius(c.Radius);
    face->SetYRadius(c.Radius);
    face->SetFillColor(c.Fill);
    face->SetStroke(TvxBrush::None());
    root->AddObject(face);
    window.show();
    // Sets the window's shape from the face once the window is shown; the mask is read back below.
    scene.ClipWindowToFace();
    QImage painted(window.size(), QImage::Format_ARGB32_Premultiplied);
    painted.fill(Qt::transparent);
    // The scene is rendered into a cleared off-screen image, so coverage can be read as alpha
    // pixel by pixel.
    scene.render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRegion shape = window.mask();
    ASSERT_FALSE(shape.isEmpty());
    int faint = 0;
    for (const QRect& r : shape)
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) faint += qAlpha(painted.pixel(x, y)) < 128;
    // Every pixel inside the shape must be at least half covered.
    EXPECT_EQ(faint, 0);
    // The face itself is all there: its middle and its straight edges.
    for (const QPoint in : {QPoint(125, 62), QPoint(0, 62), QPoint(249, 62), QPoint(125, 0), QPoint(125, 124)})
      EXPECT_TRUE(shape.contains(in)) << in.x() << "," << in.y();
    // The rounded corner leaves 0,0 outside the shape, for radius 3 as for 12.
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
  }
}

// A large picture handed to a viewer (the compare pane's) is taken, not
// copied, and showing it at any scale holds no copy of it either: in a child
// process, the peak grows by less than the picture's 256 MB.
TEST(ImageViewer, TakesAndShowsALargePictureWithoutACopy) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The check rests on the peak resident size, which these tools change.
  GTEST_SKIP() << "sanitizers hold freed memory back and add their own";
#endif
  // EXPECT_EXIT runs the body in a child process, so VmHWM, the peak resident size, counts only
  // this body. 8000 by 8000 at 4 bytes is 256,000,000 bytes, about 250,000 kB, and a copy would
  // pass the 65,536 kB limit. before > 0 shows the reading worked, and _Exit turns the verdict
  // into the exit code.
  EXPECT_EXIT(
      {
        TvxImageViewer viewer;
        viewer.SetBounds(0, 0, 800, 600);
        QImage shown(800, 600, QImage::Format_ARGB32_Premultiplied);
        TvxBitmap picture(8000, 8000);
        picture.Clear(0xFF2040E0u);
        const qint64 before = testsupport::OwnStatusKb("VmHWM:");
        viewer.SetBitmap(std::move(picture));
        bool right = viewer.Bitmap().Width() == 8000;
        for (const float scale : {1.0f, 0.05f, 10.0f}) {
          // Each scale, 1, 0.05 and 10, is painted in turn, and the centre pixel must be the fill
          // colour every time.
          viewer.SetBitmapScale(scale);
          QPainter painter(&shown);
          viewer.Paint(painter);
          painter.end();
          right = right && shown.pixel(400, 300) == 0xFF2040E0u;
        }
        const qint64 grownKb = testsupport::OwnStatusKb("VmHWM:") - before;
        std::fprintf(stderr, "grew %lld kB\n", static_cast<long long>(grownKb));
        std::_Exit(right && before > 0 && grownKb < 64 * 1024 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}
