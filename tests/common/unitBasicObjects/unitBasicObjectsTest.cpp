/*
 * Exercises the angle helpers, the HUD combo box fill and clear functions, the mouse-driven object
 * dragger and the grid shape. Angles use a centre point with 0 degrees toward larger Y and 90
 * toward larger X. The dragger tests share DragScene, which builds a small object tree in a scene
 * and hooks a TvxObjectDragger to it. They then feed real mouse press, move and release events
 * through the scene and check panel positions, clicks and track bar values. The grid shape tests
 * render screenshots and probe single pixels for line, bitmap and opacity behaviour.
 */
#include "common/unitBasicObjects.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxTrackBar.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPointer>
#include <QTest>

namespace {

// ------------------------------------------------------------------ angles

TEST(AngleHelpers, QuadrantsAndBaseAngles) {
  // Around the centre 10,10: points to the right are quadrant 1, below (larger Y) 2, left 3, above
  // 4, and the centre itself 0.
  struct Case { float x, y; int q; };
  const Case cases[] = {{20, 10, 1}, {20, 5, 1},  {10, 20, 2}, {15, 20, 2}, {0, 10, 3},
                        {0, 15, 3},  {10, 0, 4},  {5, 0, 4},   {10, 10, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetQuadrant(c.x, c.y, 10, 10), c.q) << c.x << "," << c.y;
  // Base angles follow the same compass: quadrant 2 (below) starts at 0, 1 (right) at 90, 4
  // (above) at 180, 3 (left) at 270, and the centre case falls back to 0.
  EXPECT_EQ(QuadrantBaseAngle(1), 90);
  EXPECT_EQ(QuadrantBaseAngle(2), 0);
  EXPECT_EQ(QuadrantBaseAngle(3), 270);
  EXPECT_EQ(QuadrantBaseAngle(4), 180);
  EXPECT_EQ(QuadrantBaseAngle(0), 0);
}

// Each case gives the angle of a point around centre 10,10, e.g. 20,20 lies halfway between below
// (0) and right (90), so 45; 0,0 is halfway between above (180) and left (270), so 225.
TEST(AngleHelpers, AnglesDistancesAndRotation) {
  struct Case { float x, y, angle; };
  const Case cases[] = {{10, 20, 0}, {20, 10, 90}, {10, 0, 180}, {0, 10, 270}, {20, 20, 45}, {0, 0, 225},
                        {10, 10, 0}};
  for (const Case& c : cases) EXPECT_NEAR(GetAngle(c.x, c.y, 10, 10), c.angle, 1e-4) << c.x << "," << c.y;
  // A 3-4-5 triangle: the offsets 3 and 4 from the centre give exactly 5.
  EXPECT_FLOAT_EQ(GetDistance(13, 14, 10, 10), 5);
  // 10,20 sits at angle 0 and distance 10; adding 90 swings it to the right of the centre, 20,10.
  const TvxPoint p = RotatePoint(10, 20, 10, 10, 90);
  EXPECT_NEAR(p.X, 20, 1e-4);
  EXPECT_NEAR(p.Y, 10, 1e-4);
  // Angle 180 points toward smaller Y, so distance 2 from the origin lands at 0,-2.
  const TvxPoint q = PolarToPoint(0, 0, 180, 2);
  EXPECT_NEAR(q.X, 0, 1e-5);
  EXPECT_NEAR(q.Y, -2, 1e-5);
  // The sum is not reduced: 270 + 180 still lands above... at 450 = right.
  const TvxPoint r = RotatePoint(0, 10, 10, 10, 180);
  EXPECT_NEAR(r.X, 20, 1e-4);
  EXPECT_NEAR(r.Y, 10, 1e-4);
}

// ------------------------------------------------------------ combo filling

TEST(HudComboFilling, FillReplacesAndCentres) {
  TvxHudComboBox box;
  // An empty list leaves the box empty instead of failing.
  FillHudComboBox(&box, {});
  EXPECT_EQ(box.Count(), 0);
  const QStringList list{"640X480", "1280X720", "1600X1200"};
  FillHudComboBox(&box, list);
  // Filling a second time replaces the items, so the count stays 3 rather than 6.
  FillHudComboBox(&box, list);
  ASSERT_EQ(box.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(box.ListBox()->ListItems(i)->Text(), list[i]);
    EXPECT_EQ(box.ListBox()->ListItems(i)->TextAlign(), vtaCenter);
    EXPECT_EQ(box.ListBox()->ListItems(i)->parent(), &box);  // owned by the box
  }
  EXPECT_EQ(box.ItemIndex(), -1);  // selection untouched
  box.SetItemIndex(1);
  EXPECT_EQ(box.Selected()->Text(), "1280X720");
  // Clearing also drops the selection made just above.
  ClearHudComboBox(&box);
  EXPECT_EQ(box.Count(), 0);
  EXPECT_EQ(box.Selected(), nullptr);
  EXPECT_EQ(box.ItemIndex(), -1);
}

// ----------------------------------------------------------------- dragger

// A 400x300 scene: a registered panel (100,100 200x100) holding a picture
// button (10,10 40x40), a label (60,10 50x20) and a track bar; an
// unregistered panel elsewhere.
struct DragScene {
  TvxScene scene;
  TvxBackground* root = new TvxBackground;
  TvxRectangle* panel = new TvxRectangle;
  TvxBitmapStateButton* button = new TvxBitmapStateButton;
  TvxText* label = new TvxText;
  TvxTrackBar* track = new TvxTrackBar;
  TvxRectangle* other = new TvxRectangle;
  // Created in the constructor with the scene as its Qt parent; HookIsRemovedOnDestruction deletes
  // it early.
  TvxObjectDragger* dragger;
  // Counts the button's OnClick calls, to show that presses reach the controls under the dragger.
  int clicks = 0;

  DragScene() {
    scene.resize(400, 300);
    root->SetAlign(vaClient);
    scene.SetRoot(root);
    panel->SetBounds(100, 100, 200, 100);
    // Child bounds are relative to the panel, so in scene terms the button covers 110..150 on both
    // axes, the label 160..210 by 110..130 and the track bar 160..260 by 160..175.
    button->SetBounds(10, 10, 40, 40);
    label->SetBounds(60, 10, 50, 20);
    track->SetBounds(60, 60, 100, 15);
    other->SetBounds(320, 10, 50, 50);
    root->AddObject(panel);
    panel->AddObject(button);
    panel->AddObject(label);
    panel->AddObject(track);
    root->AddObject(other);
    button->OnClick = [this](QObject*) { ++clicks; };
    // Built after the tree is complete; only the panel is registered, so the unregistered panel at
    // 320,10 serves as the object that must never move.
    dragger = new TvxObjectDragger(&scene, root, &scene);
    dragger->RegistObject(panel);
  }
  void Press(int x, int y) { QTest::mousePress(&scene, Qt::LeftButton, {}, QPoint(x, y)); }
  // The move event is built by hand so the held left button is carried in its buttons field, as in
  // a real drag.
  void Move(int x, int y) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, y), scene.mapToGlobal(QPointF(x, y)), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(&scene, &e);
  }
  void Release(int x, int y) { QTest::mouseRelease(&scene, Qt::LeftButton, {}, QPoint(x, y)); }
  TvxPoint Pos(TvxVisualObject* o) { return o->Position(); }
};

// Press, move and release: the row says whether the press grabs and where
// the panels end. The dragger never swallows a message, so a button under the
// press still clicks, grabbed or not.
TEST(ObjectDragger, APressDragsItsRegisteredPanelUnlessAControlTakesIt) {
  // Fields after panel take defaults, so most rows stop early; the defaults are buttons excepted,
  // controls not grabbed and root not registered.
  struct Case {
    const char* what;
    QPoint press, move;
    bool dragging;
    TvxPoint panel;
    int clicks = 0;
    bool trackMoved = false;
    bool exceptButton = true, grabAll = false, rootRegistered = false;
  };
  // A button press is not a grab, yet the release at 130,130 is still over it (110..150) and
  // clicks once. With buttons not excepted the panel moves to 105 and the button to 115..155, so
  // the release at 125,120 still clicks.
  const Case cases[] = {
      // Moved by the mouse delta, either way.
      {"panel background", {250, 180}, {263, 171}, true, vxPoint(113, 91)},
      {"panel background, back past the start", {250, 180}, {240, 200}, true, vxPoint(90, 120)},
      // Pressed 10,5 into the panel: the pointer at -20,-15 puts it at -30,-20.
      {"past the window's top-left corner", {110, 105}, {-20, -15}, true, vxPoint(-30, -20)},
      {"a label on the panel", {170, 115}, {180, 125}, true, vxPoint(110, 110)},
      {"a button", {120, 120}, {130, 130}, false, vxPoint(100, 100), 1},
      {"a button, buttons not excepted", {120, 120}, {125, 120}, true, vxPoint(105, 100), 1, false, false},
      {"a track bar", {170, 167}, {200, 167}, false, vxPoint(100, 100), 0, true},
      // The track bar moves with its panel, so the pointer stays on the same value.
      {"a track bar, all controls grabbed", {170, 167}, {171, 168}, true, vxPoint(101, 101), 0, false, true, true},
      {"an unregistered panel", {330, 20}, {340, 40}, false, vxPoint(100, 100)},
      // The registered root itself is never found by walking up.
      {"an unregistered panel, the root registered", {330, 20}, {340, 40}, false, vxPoint(100, 100), 0, false, true,
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row builds a fresh scene, so a moved panel or a changed track bar never leaks into the
    // next row.
    DragScene s;
    s.dragger->SetExceptButton(c.exceptButton);
    s.dragger->SetGrabAllControl(c.grabAll);
    if (c.rootRegistered) s.dragger->RegistObject(s.root);
    s.Press(c.press.x(), c.press.y());
    EXPECT_EQ(s.dragger->IsDragging(), c.dragging);
    s.Move(c.move.x(), c.move.y());
    EXPECT_EQ(s.Pos(s.panel), c.panel);
    s.Release(c.move.x(), c.move.y());
    EXPECT_FALSE(s.dragger->IsDragging());
    s.Move(10, 10);  // released: nothing follows any more
    EXPECT_EQ(s.Pos(s.panel), c.panel);
    EXPECT_EQ(s.Pos(s.other), vxPoint(320, 10));  // never registered
    EXPECT_EQ(s.Pos(s.label), vxPoint(60, 10));  // children ride along in place
    EXPECT_EQ(s.clicks, c.clicks);
    // Only a press the dragger leaves to the track bar changes its value; when the panel is
    // grabbed instead, the bar stays at 0.
    EXPECT_EQ(s.track->Value() > 0, c.trackMoved);
  }
}

TEST(ObjectDragger, OnMoveToCanClampOrHoldAnAxis) {
  DragScene s;
  // The first float holds the proposed left edge and can be rewritten; setting the last flag to
  // false keeps Y where it is.
  s.dragger->OnMoveTo = [&](QObject* sender, float& dx, float&, bool&, bool& by) {
    EXPECT_EQ(sender, s.panel);
    dx = std::min(dx, 150.0f);
    by = false;
  };
  s.Press(250, 180);
  s.Move(280, 220);
  // 100 plus the 30 pixel delta gives 130, under the 150 limit; the 40 pixel Y delta is held back.
  EXPECT_EQ(s.Pos(s.panel), vxPoint(130, 100));
  s.Move(400, 250);
  // The pointer is now 150 right of the press, so the proposed edge is 250 and the callback clamps
  // it to 150.
  EXPECT_EQ(s.Pos(s.panel), vxPoint(150, 100));
  s.Release(400, 250);
}

TEST(ObjectDragger, PausedObjectsAndHandles) {
  DragScene s;
  s.dragger->Pause(s.panel, true);
  // Pausing twice and resuming once leaves the panel free, so paused objects behave as a set, not
  // a counter.
  s.dragger->Pause(s.panel, true);
  EXPECT_TRUE(s.dragger->IsPaused(s.panel));
  s.Press(250, 180);
  EXPECT_FALSE(s.dragger->IsDragging());
  s.Release(250, 180);
  s.dragger->Pause(s.panel, false);
  EXPECT_FALSE(s.dragger->IsPaused(s.panel));  // added once, removed once

  // Pausing the grabbed object ends the drag.
  s.Press(250, 180);
  ASSERT_TRUE(s.dragger->IsDragging());
  s.dragger->Pause(s.panel, true);
  EXPECT_FALSE(s.dragger->IsDragging());
  s.Release(250, 180);

  // A handle drags its object even when that is paused or unregistered.
  s.dragger->RegistObjectByCaption(s.other, s.button);
  s.Press(120, 120);
  s.Move(110, 125);
  s.Release(110, 125);
  EXPECT_EQ(s.Pos(s.other), vxPoint(310, 15));
}

TEST(ObjectDragger, FreedObjectsAreForgotten) {
  DragScene s;
  s.Press(250, 180);
  ASSERT_TRUE(s.dragger->IsDragging());
  // Deleting the grabbed object must drop the dragger's reference, or the following move would
  // touch a freed object.
  delete s.panel;
  EXPECT_FALSE(s.dragger->IsDragging());
  EXPECT_EQ(s.dragger->DragObject(), nullptr);
  s.Move(260, 190);  // nothing to move, nothing touched
  s.Release(260, 190);
}

TEST(ObjectDragger, WithoutASceneItWatchesNothing) {
  TvxBackground root;
  root.SetSize(100, 100);
  auto* p = new TvxRectangle;
  p->SetBounds(10, 10, 20, 20);
  root.AddObject(p);
  // With no scene there is no mouse hook, so the test drives Grab, MoveTo and Release directly.
  TvxObjectDragger d(nullptr, &root, nullptr);
  d.RegistObject(p);
  d.Grab(15, 15);
  // The pointer moves by 10,15 from the grab point, so the panel goes from 10,10 to 20,25.
  d.MoveTo(25, 30);
  EXPECT_EQ(p->Position(), vxPoint(20, 25));
  d.Release();
  d.MoveTo(0, 0);
  EXPECT_EQ(p->Position(), vxPoint(20, 25));
}

TEST(ObjectDragger, HookIsRemovedOnDestruction) {
  DragScene s;
  // Once the dragger is gone the same press and move that drag the panel elsewhere leave it at
  // 100,100.
  delete s.dragger;
  s.Press(250, 180);
  s.Move(260, 190);
  s.Release(260, 190);
  EXPECT_EQ(s.Pos(s.panel), vxPoint(100, 100));
}

// -------------------------------------------------------------- grid shape

TEST(GridShape, DefaultsAndCountsAtLeastOne) {
  TGridShape g;
  EXPECT_TRUE(g.AutoAdjust());
  EXPECT_TRUE(g.ShowGrid());
  EXPECT_TRUE(g.ShowBitmap());
  EXPECT_EQ(g.GridColCount(), 3);
  EXPECT_EQ(g.GridRowCount(), 3);
  ASSERT_NE(g.Bitmap(), nullptr);
  EXPECT_TRUE(g.Bitmap()->Empty());
  // Zero and negative counts are raised to 1, so the grid always has at least one cell per axis.
  g.SetGridColCount(0);
  g.SetGridRowCount(-4);
  EXPECT_EQ(g.GridColCount(), 1);
  EXPECT_EQ(g.GridRowCount(), 1);
}

TEST(GridShape, ThreeByThreeDividesIntoThirds) {
  TGridShape g;
  g.SetStrokeColor(0xFFFF0000);
  g.SetStrokeThickness(1);
  g.SetFillColor(0xFF00FF00);  // the fill is not drawn
  // 90 by 60 split three ways puts the vertical lines at x 30 and 60 and the horizontal lines at y
  // 20 and 40.
  g.SetSize(90, 60);
  const TvxBitmap shot = g.MakeScreenshot();
  // A pixel counts as red when its colour is pure red and its alpha is above half, which allows
  // for antialiased edges.
  auto red = [&](int x, int y) { return (shot.Pixel(x, y) & 0xFFFFFF) == 0xFF0000 && (shot.Pixel(x, y) >> 24) > 0x80; };
  for (int y : {5, 15, 45}) {
    EXPECT_TRUE(red(30, y)) << y;
    EXPECT_TRUE(red(60, y)) << y;
    // 15 and 45 are mid-cell, away from any vertical line.
    EXPECT_FALSE(red(15, y)) << y;
    EXPECT_FALSE(red(45, y)) << y;
  }
  for (int x : {5, 45, 80}) {
    EXPECT_TRUE(red(x, 20)) << x;
    EXPECT_TRUE(red(x, 40)) << x;
    EXPECT_FALSE(red(x, 10)) << x;
  }
  // 15,10 is inside the top-left cell and 0,0 is the corner, so both stay fully transparent.
  EXPECT_EQ(shot.Pixel(15, 10), 0u);  // no outline, no fill
  EXPECT_EQ(shot.Pixel(0, 0), 0u);

  // With one column there is no inner vertical line, so x 30 no longer shows red.
  g.SetGridColCount(1);
  g.SetShowGrid(true);
  const TvxBitmap one = g.MakeScreenshot();
  EXPECT_FALSE((one.Pixel(30, 5) & 0xFFFFFF) == 0xFF0000);  // no vertical lines left
}

TEST(GridShape, BitmapIsStretchedOverTheShape) {
  TGridShape g;
  g.SetSize(40, 20);
  g.SetShowGrid(false);
  // A 2 by 1 bitmap over 40 by 20: its left pixel fills x 0..19 and its right pixel x 20..39.
  g.Bitmap()->SetSize(2, 1);
  g.Bitmap()->SetPixel(0, 0, 0xFF0000FF);
  g.Bitmap()->SetPixel(1, 0, 0xFFFFFF00);
  const TvxBitmap shot = g.MakeScreenshot();
  EXPECT_EQ(shot.Pixel(2, 10), 0xFF0000FFu);
  EXPECT_EQ(shot.Pixel(37, 10), 0xFFFFFF00u);
  g.SetShowBitmap(false);
  EXPECT_EQ(g.MakeScreenshot().Pixel(2, 10), 0u);
}

TEST(GridShape, BitmapIsOpaqueWhileLinesFollowTheShapeOpacity) {
  TGridShape g;
  g.SetSize(90, 60);
  // Opacity 0.5 is applied only to the lines, as the two checks below show.
  g.SetOpacity(0.5f);
  g.SetStrokeColor(0xFFFF0000);
  g.Bitmap()->SetSize(1, 1);
  g.Bitmap()->SetPixel(0, 0, 0xFF0000FF);
  const TvxBitmap withBitmap = g.MakeScreenshot();
  // The 1 by 1 bitmap is stretched over the whole shape, and 15,10 lies on no line, so the raw
  // blue comes through at full alpha.
  EXPECT_EQ(withBitmap.Pixel(15, 10), 0xFF0000FFu);
  g.SetShowBitmap(false);
  const uint32_t line = g.MakeScreenshot().Pixel(30, 10);
  EXPECT_NEAR(int(line >> 24), 128, 3);  // half-transparent red line
}

}  // namespace
