/*
 * Tests the scene model's hit testing, mouse routing and object tree. Tree builds three nested
 * named objects that log every mouse event in local coordinates, and each test drives
 * TvxSceneModel with absolute coordinates, then compares the log or the result of ObjectAtPoint.
 * The hit tests cover z-order, visibility, the HitTest flag, rotation, scale and clipping. The
 * input tests cover capture, clicks, double-clicks and wheel bubbling. The tree tests check that
 * deleting, removing, owning and aligning objects keep the scene's pointers and layout consistent.
 */
#include "platform/scene/vxSceneModel.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <string>
#include <vector>

namespace {

// root 400x300 with panel (100,100 200x100) holding a child (10,10 50x50).
struct Tree {
  TvxSceneModel scene;
  TvxVisualObject* root = new TvxVisualObject;
  TvxVisualObject* panel = new TvxVisualObject;
  TvxVisualObject* child = new TvxVisualObject;
  std::vector<std::string> log;

  // The panel spans absolute (100,100)..(300,200) and the child (110,110)..(160,160).
  Tree() {
    root->SetName("root");
    panel->SetName("panel");
    child->SetName("child");
    root->SetSize(400, 300);
    panel->SetBounds(100, 100, 200, 100);
    child->SetBounds(10, 10, 50, 50);
    root->AddObject(panel);
    panel->AddObject(child);
    scene.SetRoot(root);
    // Each handler logs the object's name and event, with coordinates cut to int.
    for (TvxVisualObject* o : {root, panel, child}) {
      const std::string n = o->Name().toStdString();
      o->OnMouseDown = [this, n](QObject*, TMouseButton, TShiftState, float x, float y) {
        log.push_back(n + " down " + std::to_string(int(x)) + "," + std::to_string(int(y)));
      };
      o->OnMouseMove = [this, n](QObject*, TShiftState, float x, float y, float, float) {
        log.push_back(n + " move " + std::to_string(int(x)) + "," + std::to_string(int(y)));
      };
      o->OnMouseUp = [this, n](QObject*, TMouseButton, TShiftState, float, float) { log.push_back(n + " up"); };
      o->OnClick = [this, n](QObject*) { log.push_back(n + " click"); };
      o->OnDblClick = [this, n](QObject*) { log.push_back(n + " dblclick"); };
    }
  }
  // Returns "none" when no object is under the point.
  std::string Hit(float x, float y) {
    TvxVisualObject* o = scene.ObjectAtPoint(x, y);
    return o ? o->Name().toStdString() : "none";
  }
};

TEST(SceneHitTest, TopmostVisibleHitTestableObject) {
  Tree t;
  auto* sibling = new TvxVisualObject;
  sibling->SetName("sibling");
  // The sibling spans (150,150)..(250,250) and is added after the panel, so it is above it where
  // they overlap.
  sibling->SetBounds(150, 150, 100, 100);  // drawn over part of panel
  t.root->AddObject(sibling);

  struct Case { float x, y; const char* expected; };
  const Case cases[] = {
      {5, 5, "root"},         {115, 115, "child"},   {110, 110, "child"},  // left/top edges are inside
      {200, 140, "panel"},    {170, 170, "sibling"}, {299, 120, "panel"},
      {300, 120, "root"},     {-1, 5, "none"},       {400, 10, "none"},
  };
  // child covers 110..160 absolute; 160 is already outside it
  for (const Case& c : cases) EXPECT_EQ(t.Hit(c.x, c.y), c.expected) << c.x << "," << c.y;

  // With hit testing off, the sibling lets the point through to the panel beneath.
  sibling->SetHitTest(false);
  EXPECT_EQ(t.Hit(170, 170), "panel");
  t.panel->SetVisible(false);  // hides its child too
  EXPECT_EQ(t.Hit(115, 115), "root");
  t.panel->SetVisible(true);
  // BringToFront on the panel places it after the sibling among root's children.
  t.child->BringToFront();
  sibling->SetHitTest(true);
  t.panel->BringToFront();  // panel now above sibling
  EXPECT_EQ(t.Hit(170, 170), "panel");
  // Root is not hit-testable, so (5,5) hits nothing even though root covers it.
  t.root->SetHitTest(false);
  EXPECT_EQ(t.Hit(5, 5), "none");
}

TEST(SceneHitTest, FollowsRotationAndScale) {
  Tree t;
  // Turn the panel by 90 degrees clockwise about its centre (200,150):
  // it then covers x 150..250, y 50..250.
  t.panel->SetRotateAngle(90);
  // (160,60) is inside the turned panel, while (120,150) is outside it because it now starts at x
  // 150.
  EXPECT_EQ(t.Hit(160, 60), "panel");
  EXPECT_EQ(t.Hit(120, 150), "root");
  // The panel's local origin went to its top-right corner.
  const TvxPoint a = t.panel->LocalToAbsolute(vxPoint(0, 0));
  EXPECT_NEAR(a.X, 250, 1e-3);
  EXPECT_NEAR(a.Y, 50, 1e-3);
  const TvxPoint back = t.panel->AbsoluteToLocal(a);
  EXPECT_NEAR(back.X, 0, 1e-3);
  EXPECT_NEAR(back.Y, 0, 1e-3);
  // child at local (10..60, 10..60) -> absolute x 190..240, y 60..110
  EXPECT_EQ(t.Hit(230, 65), "child");

  // At scale 2, host point (460,130) maps to scene (230,65), the same child point as before.
  t.scene.SetScale(2);  // host pixels are twice the scene units
  EXPECT_EQ(t.Hit(460, 130), "child");
}

TEST(SceneHitTest, ClippingParentHidesOutsideChildren) {
  Tree t;
  // The child now spans absolute x 280..330; (310,120) is beyond the panel's right edge at 300.
  t.child->SetPosition(180, 10);  // sticks out of the panel's right edge to 330
  EXPECT_EQ(t.Hit(310, 120), "child");
  t.panel->SetClipChildren(true);
  EXPECT_EQ(t.Hit(310, 120), "root");
}

TEST(SceneInput, PressedObjectCapturesMovesAndRelease) {
  Tree t;
  // The press at (120,120) lands on the child, which captures the mouse until release.
  t.scene.MouseDown(mbLeft, ssLeft, 120, 120);
  EXPECT_EQ(t.scene.Captured(), t.child);
  // The move goes to the captured child in its own coordinates: 350-110 = 240 and 250-110 = 140.
  t.scene.MouseMove(ssLeft, 350, 250);  // outside everything but the root
  t.scene.MouseUp(mbLeft, 0, 350, 250);
  EXPECT_EQ(t.scene.Captured(), nullptr);
  // Local coordinates of the child; no click since released outside.
  EXPECT_EQ(t.log, (std::vector<std::string>{"child down 10,10", "child move 240,140", "child up"}));

  t.log.clear();
  t.scene.MouseDown(mbLeft, ssLeft, 120, 120);
  // Releasing at (125,130), still over the child, counts as a click.
  t.scene.MouseUp(mbLeft, 0, 125, 130);
  EXPECT_EQ(t.log, (std::vector<std::string>{"child down 10,10", "child up", "child click"}));

  t.log.clear();
  // (250,180) is panel-local (150,80).
  t.scene.MouseMove(0, 250, 180);  // nothing pressed: the hovered object gets the move
  EXPECT_EQ(t.log, (std::vector<std::string>{"panel move 150,80"}));
  EXPECT_EQ(t.scene.Hovered(), t.panel);
  EXPECT_TRUE(t.panel->IsMouseOver());
}

TEST(SceneInput, RightButtonDoesNotClickAndDoubleClickFiresOnce) {
  Tree t;
  // The right button gives down and up but never a click.
  t.scene.MouseDown(mbRight, ssRight, 250, 180);
  t.scene.MouseUp(mbRight, 0, 250, 180);
  EXPECT_EQ(t.log, (std::vector<std::string>{"panel down 150,80", "panel up"}));
  t.log.clear();
  t.scene.MouseDown(mbLeft, ssLeft, 250, 180);
  t.scene.MouseUp(mbLeft, 0, 250, 180);
  // After one full click, DblClick delivers a down and a dblclick; the following up adds no second
  // click.
  t.scene.DblClick(mbLeft, ssLeft, 250, 180);
  t.scene.MouseUp(mbLeft, 0, 250, 180);
  EXPECT_EQ(t.log, (std::vector<std::string>{"panel down 150,80", "panel up", "panel click", "panel down 150,80",
                                             "panel dblclick", "panel up"}));
}

TEST(SceneInput, WheelBubblesUntilHandled) {
  Tree t;
  std::vector<std::string> seen;
  t.child->OnMouseWheel = [&](QObject*, TShiftState, int, bool& handled) {
    seen.push_back("child");
    handled = false;
  };
  t.panel->OnMouseWheel = [&](QObject*, TShiftState, int delta, bool& handled) {
    seen.push_back("panel " + std::to_string(delta));
    handled = delta > 0;
  };
  t.root->OnMouseWheel = [&](QObject*, TShiftState, int, bool&) { seen.push_back("root"); };

  // The wheel starts at the child under (120,120) and climbs parents until one sets handled: +120
  // stops at the panel, while -120 reaches root, whose handler leaves the flag as it was, so the
  // call returns false.
  EXPECT_TRUE(t.scene.MouseWheel(0, 120, 120, 120));
  EXPECT_EQ(seen, (std::vector<std::string>{"child", "panel 120"}));
  seen.clear();
  EXPECT_FALSE(t.scene.MouseWheel(0, -120, 120, 120));
  EXPECT_EQ(seen, (std::vector<std::string>{"child", "panel -120", "root"}));
  EXPECT_FALSE(t.scene.MouseWheel(0, 120, 500, 500));  // over nothing
}

TEST(SceneTree, DeletingAnObjectClearsEveryPointerToIt) {
  Tree t;
  // The press both captures and hovers the child.
  t.scene.MouseDown(mbLeft, ssLeft, 120, 120);
  ASSERT_EQ(t.scene.Captured(), t.child);
  ASSERT_EQ(t.scene.Hovered(), t.child);
  delete t.panel;  // frees its child as well
  EXPECT_EQ(t.scene.Captured(), nullptr);
  EXPECT_EQ(t.scene.Hovered(), nullptr);
  EXPECT_EQ(t.root->ChildrenCount(), 0);
  // With capture cleared, the release goes to the object under (121,121), which is now root.
  t.scene.MouseMove(ssLeft, 121, 121);
  t.scene.MouseUp(mbLeft, 0, 121, 121);
  EXPECT_EQ(t.log.back(), "root up");
}

TEST(SceneTree, ObjectFreedInsideItsOwnHandler) {
  Tree t;
  // The handler deletes its own sender during the click, while the scene still has it captured.
  t.child->OnClick = [&](QObject* s) { delete static_cast<TvxVisualObject*>(s); };
  QPointer<TvxVisualObject> child = t.child;
  t.scene.MouseDown(mbLeft, ssLeft, 120, 120);
  t.scene.MouseUp(mbLeft, 0, 120, 120);
  EXPECT_TRUE(child.isNull());
  EXPECT_EQ(t.scene.Captured(), nullptr);
  EXPECT_EQ(t.Hit(120, 120), "panel");
}

TEST(SceneTree, OwnerAndSceneParentAreSeparate) {
  Tree t;
  // Owned by the root, placed inside the panel.
  auto* owned = new TvxVisualObject(t.root);
  t.panel->AddObject(owned);
  QPointer<TvxVisualObject> watch = owned;
  t.panel->RemoveObject(owned);  // leaves the scene, still alive
  EXPECT_FALSE(watch.isNull());
  EXPECT_EQ(owned->Scene(), nullptr);
  t.panel->AddObject(owned);
  EXPECT_EQ(owned->Scene(), &t.scene);
  delete t.panel;  // the scene parent frees its children, whoever owns them
  EXPECT_TRUE(watch.isNull());

  // The owner frees what it owns, wherever it is placed.
  auto* owner = new QObject;
  // An owner outside the scene tree.
  auto* floating = new TvxVisualObject(owner);
  t.root->AddObject(floating);
  EXPECT_EQ(t.root->ChildrenCount(), 1);
  delete owner;
  EXPECT_EQ(t.root->ChildrenCount(), 0);
}

TEST(SceneTree, NoCycles) {
  Tree t;
  // Placing an object under its own descendant, or under itself, is refused and the tree stays as
  // it was.
  t.child->AddObject(t.panel);
  EXPECT_EQ(t.panel->Parent(), t.root);
  t.child->AddObject(t.child);
  EXPECT_EQ(t.child->Parent(), t.panel);
}

TEST(SceneTree, AlignLaysOutChildrenWithMarginsAndPadding) {
  TvxSceneModel scene;
  auto* root = new TvxVisualObject;
  // Margins of 5 on every side; the size is set after SetRoot, so the resize lays out the aligned
  // children.
  root->SetMargins(vxBounds(5, 5, 5, 5));
  auto* top = new TvxVisualObject;
  top->SetHeight(20);
  top->SetAlign(vaTop);
  auto* right = new TvxVisualObject;
  right->SetWidth(30);
  right->SetAlign(vaRight);
  right->SetPadding(vxBounds(0, 10, 10, 10));
  auto* client = new TvxVisualObject;
  client->SetAlign(vaClient);
  root->AddObject(top);
  root->AddObject(right);
  root->AddObject(client);
  scene.SetRoot(root);
  root->SetSize(200, 100);
  auto bounds = [](TvxVisualObject* o) {
    return std::vector<float>{o->Position().X, o->Position().Y, o->Width(), o->Height()};
  };
  // Inside the margins the area is 190x90; top takes (5,5,190,20). Right, with padding 10 on the
  // top, right and bottom, gets x 195-10-30 = 155, y 25+10 = 35 and height 70-20 = 50. Client
  // fills x 5..155, y 25..95.
  EXPECT_EQ(bounds(top), (std::vector<float>{5, 5, 190, 20}));
  EXPECT_EQ(bounds(right), (std::vector<float>{155, 35, 30, 50}));
  EXPECT_EQ(bounds(client), (std::vector<float>{5, 25, 150, 70}));
  // A hidden top no longer takes its band, so the client starts at y 5 with height 90.
  top->SetVisible(false);
  EXPECT_EQ(bounds(client), (std::vector<float>{5, 5, 150, 90}));
}

}  // namespace
