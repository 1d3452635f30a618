/*
 * Exercises TObjectSelector, a frame with four corner grips, a rotation grip and a close button
 * placed over scene content. It is driven two ways: through a scene model that routes presses and
 * moves by position, and through a real TvxScene widget that receives Qt mouse events.
 * ModelFixture checks the frame's geometry after drags, turns and resizes, and where its grips are
 * parented; GroupFixture checks TObjectSelectorGroup's list and which frame is active.
 * SceneFixture checks the chain of window procedures that rotation grips hook into the scene,
 * which must stay linked as frames are added, closed or removed. The last tests cover
 * TvxCanvasObject, which places a Qt panel for a scene object.
 */
#include "common/unitBasicObjects.h"
#include "platform/scene/vxScene.h"
#include "platform/scene/vxSceneModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>

namespace {

// Tolerance for positions that come out of float arithmetic in moves and turns.
constexpr float kEps = 1e-3f;
// Angles read back from turned corners carry the helpers' acos rounding.
constexpr float kAngleEps = 0.05f;

// AWhat names the checked object, so a failing case shows which corner was wrong.
void ExpectAt(const TvxVisualObject* AObj, float X, float Y, const char* AWhat) {
  EXPECT_NEAR(AObj->Position().X, X, kEps) << AWhat;
  EXPECT_NEAR(AObj->Position().Y, Y, kEps) << AWhat;
}

// A frame at (100, 100), 50 by 40, shown on a 1000 by 1000 root of a windowless scene.
struct ModelFixture : ::testing::Test {
  // Root is handed to Model in SetUp, and the fixture itself never deletes it.
  TvxSceneModel Model;
  TvxBackground* Root = new TvxBackground;
  // Tests that take Frame off Root delete it themselves, as ParentTakesTheGripsAndGivesThemBack
  // does.
  TObjectSelector* Frame = nullptr;

  // Size is set before position, and active is set last. With LT at (100,100), the other corners
  // land at RT (150,100), LB (100,140) and RB (150,140), the starting points later tests rely on.
  void SetUp() override {
    Root->SetSize(1000, 1000);
    Model.SetRoot(Root);
    Frame = new TObjectSelector(Root, nullptr);
    Frame->SetParent(Root);
    Frame->SetSelectorSize(TexSize{50, 40});
    Frame->SetSelectorPosition(TexPoint{100, 100});
    Frame->SetSelectorActive(true);
  }
  // The single move goes straight to the end point, so tests see only the final state, and the
  // release must end tracking before the next drag.
  void Drag(float X0, float Y0, float X1, float Y1) {
    Model.MouseDown(mbLeft, ssLeft, X0, Y0);
    Model.MouseMove(ssLeft, X1, Y1);
    Model.MouseUp(mbLeft, 0, X1, Y1);
  }
};

// A frame with no parent and no scene starts hidden and inactive. Its grips carry tags 1 to 5 in
// the order rotation, LT, LB, RT, RB.
TEST_F(ModelFixture, CreatedHiddenWithOutlineLookAndTaggedGrips) {
  TObjectSelector f(nullptr, nullptr);
  EXPECT_TRUE(f.SelectionMode());
  EXPECT_FALSE(f.Visible());
  EXPECT_FALSE(f.SelectorActive());
  EXPECT_EQ(f.Stroke().Kind, vbkSolid);
  EXPECT_EQ(f.Stroke().Color, 0xFF00008Fu);
  EXPECT_EQ(f.Fill().Kind, vbkNone);
  EXPECT_EQ(f.RotateCenter().X, 0);
  EXPECT_EQ(f.RotateCenter().Y, 0);
  EXPECT_EQ(f.AngleSelection()->Tag(), 1);
  EXPECT_EQ(f.GripLT()->Tag(), 2);
  EXPECT_EQ(f.GripLB()->Tag(), 3);
  EXPECT_EQ(f.GripRT()->Tag(), 4);
  EXPECT_EQ(f.GripRB()->Tag(), 5);
  for (TvxVisualObject* g : {static_cast<TvxVisualObject*>(f.AngleSelection()), static_cast<TvxVisualObject*>(f.GripLT()),
                             static_cast<TvxVisualObject*>(f.GripRB())})
    EXPECT_FALSE(g->Visible());
  // Corners start a grip's size apart, so every side has a direction.
  const float w = f.GripLT()->Width(), h = f.GripLT()->Height();
  // Without a positive grip width every corner would sit at (0,0), and the three position checks
  // below would pass trivially.
  ASSERT_GT(w, 0);
  ExpectAt(f.GripLB(), 0, h, "LB");
  ExpectAt(f.GripRT(), w, 0, "RT");
  ExpectAt(f.GripRB(), w, h, "RB");
  ASSERT_NE(f.CloseButton(), nullptr);
  // Unlike the grips, the close button is a child of the frame itself rather than of the frame's
  // parent.
  EXPECT_EQ(f.CloseButton()->Parent(), &f);
  EXPECT_FALSE(f.CloseButton()->Visible());
  EXPECT_EQ(f.CloseButton()->Text(), "X");
  EXPECT_EQ(f.CloseButton()->Position().X, 3);
  EXPECT_EQ(f.CloseButton()->Width(), 18);
  EXPECT_EQ(f.CloseButton()->Height(), 18);
}

// SetParent hands all five grips to the frame's new parent. Detaching with null takes them back
// off, leaving each grip without a parent and Root with no children.
TEST_F(ModelFixture, ParentTakesTheGripsAndGivesThemBack) {
  for (TvxVisualObject* g : {static_cast<TvxVisualObject*>(Frame->AngleSelection()),
                             static_cast<TvxVisualObject*>(Frame->GripLT()), static_cast<TvxVisualObject*>(Frame->GripLB()),
                             static_cast<TvxVisualObject*>(Frame->GripRT()), static_cast<TvxVisualObject*>(Frame->GripRB())})
    EXPECT_EQ(g->Parent(), Root);
  // Active: the corners and then the frame on top.
  const int n = Root->ChildrenCount();
  // Only the frame at n - 1, RB at n - 2 and LT at n - 5 are checked. The frame being last means a
  // press on the part it overlaps reaches the frame before the grips.
  EXPECT_EQ(Root->Children(n - 1), Frame);
  EXPECT_EQ(Root->Children(n - 2), Frame->GripRB());
  EXPECT_EQ(Root->Children(n - 5), Frame->GripLT());
  Frame->SetParent(nullptr);
  EXPECT_EQ(Root->ChildrenCount(), 0);
  EXPECT_EQ(Frame->GripLT()->Parent(), nullptr);
  EXPECT_EQ(Frame->AngleSelection()->Parent(), nullptr);
  // Frame is no longer under Root, so the test frees it.
  delete Frame;
}

TEST_F(ModelFixture, DraggingACornerKeepsTheOppositeOneAndTheSideDirections) {
  struct Case {
    const char* name;
    float fromX, fromY, toX, toY;
    float lt[2], lb[2], rt[2], rb[2];
  };
  // Each case drags one corner: the diagonal one stays fixed, and each neighbour takes one
  // coordinate from the dragged corner. For example, RB dragged from (150,140) to (200,180) keeps
  // LT at (100,100) and makes RT (200,100) and LB (100,180), a 100 by 80 frame.
  const Case cases[] = {
      {"RB", 150, 140, 200, 180, {100, 100}, {100, 180}, {200, 100}, {200, 180}},
      {"LT", 100, 100, 80, 90, {80, 90}, {80, 140}, {150, 90}, {150, 140}},
      {"LB", 100, 140, 90, 160, {90, 100}, {90, 160}, {150, 100}, {150, 160}},
      {"RT", 150, 100, 170, 70, {100, 70}, {100, 140}, {170, 70}, {170, 140}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the fixture's 50 by 40 frame at (100,100), so one case's result does
    // not feed into the next.
    Frame->SetSelectorSize(TexSize{50, 40});
    Frame->SetSelectorPosition(TexPoint{100, 100});
    // The frame lies over a quarter of each grip: press on the outer part.
    const float ox = c.fromX == 100 ? -1.0f : 1.0f, oy = c.fromY == 100 ? -1.0f : 1.0f;
    Drag(c.fromX + ox, c.fromY + oy, c.toX, c.toY);
    ExpectAt(Frame->GripLT(), c.lt[0], c.lt[1], "LT");
    ExpectAt(Frame->GripLB(), c.lb[0], c.lb[1], "LB");
    ExpectAt(Frame->GripRT(), c.rt[0], c.rt[1], "RT");
    ExpectAt(Frame->GripRB(), c.rb[0], c.rb[1], "RB");
    ExpectAt(Frame, c.lt[0], c.lt[1], "frame");
    EXPECT_NEAR(Frame->Width(), c.rt[0] - c.lt[0], kEps);
    EXPECT_NEAR(Frame->Height(), c.lb[1] - c.lt[1], kEps);
    EXPECT_FALSE(Frame->IsTracking());
  }
}

// GripTrack changes the frame only while a grip is tracking a press. A grip placed by SetPosition
// leaves RT and LB at their fixture positions.
TEST_F(ModelFixture, CornerMovesWithoutAPressChangeNothingElse) {
  // A grip moved by code, not by a press, resizes nothing.
  Frame->GripRB()->SetPosition(300, 300);
  Frame->GripTrack(Frame->GripRB());
  ExpectAt(Frame->GripRT(), 150, 100, "RT");
  ExpectAt(Frame->GripLB(), 100, 140, "LB");
}

// The picture fills the frame, so the press at (110,110) lands on it. The (+10,+5) move shifts the
// frame and every corner equally: LT goes from (100,100) to (110,105) and RB from (150,140) to
// (160,145).
TEST_F(ModelFixture, DraggingThePictureOrTheFrameMovesEverything) {
  auto* picture = new TvxImage(Frame);
  picture->SetBounds(0, 0, 50, 40);
  Frame->AddObject(picture);
  EXPECT_EQ(Frame->Children(Frame->ChildrenCount() - 1), Frame->CloseButton());  // button stays on top
  Drag(110, 110, 120, 115);
  ExpectAt(Frame->GripLT(), 110, 105, "LT");
  ExpectAt(Frame->GripRB(), 160, 145, "RB");
  ExpectAt(Frame, 110, 105, "frame");
  EXPECT_FALSE(Frame->IsDragging());
  // Content placed off the frame's origin drags by the pointer's offset too.
  picture->SetBounds(20, 10, 20, 20);
  Drag(135, 120, 130, 140);
  ExpectAt(Frame->GripLT(), 105, 125, "LT after offset content");
  // A turned frame still follows the pointer in the parent's directions.
  Frame->SetRotationAngle(90);
  const TexPoint before = Frame->SelectorPosition();
  // The local point (5,35) is mapped through the turn so the press lands inside the rotated frame.
  // The drag still moves SelectorPosition by the unturned (+10,+5).
  const TvxPoint inside = Frame->LocalToAbsolute(vxPoint(5, 35));
  Drag(inside.X, inside.Y, inside.X + 10, inside.Y + 5);
  EXPECT_NEAR(Frame->SelectorPosition().X, before.X + 10, kEps);
  EXPECT_NEAR(Frame->SelectorPosition().Y, before.Y + 5, kEps);
}

// Turning 90 degrees moves each corner about the centre (125,120). LT is offset (-25,-20) and
// becomes (+20,-25), landing at (145,95); RB's (+25,+20) becomes (-20,+25), landing at (105,145).
// Width and Height stay 50 and 40, because the turn is kept as an angle.
TEST_F(ModelFixture, RotationTurnsTheCornersAboutTheMiddle) {
  // Unturned: the rotation grip three grip sizes above the top edge's middle.
  ExpectAt(Frame->AngleSelection(), 125, 100 - 3 * Frame->AngleSelection()->GripSize(), "angle grip");
  Frame->SetRotationAngle(90);
  ExpectAt(Frame->GripLT(), 145, 95, "LT");
  ExpectAt(Frame->GripRT(), 145, 145, "RT");
  ExpectAt(Frame->GripLB(), 105, 95, "LB");
  ExpectAt(Frame->GripRB(), 105, 145, "RB");
  EXPECT_EQ(Frame->RotateAngle(), 90);
  EXPECT_NEAR(Frame->Width(), 50, kEps);
  EXPECT_NEAR(Frame->Height(), 40, kEps);
  // The drawn frame and its grips agree.
  const TvxPoint rb = Frame->LocalToAbsolute(vxPoint(50, 40));
  EXPECT_NEAR(rb.X, 105, kEps);
  EXPECT_NEAR(rb.Y, 145, kEps);
  ExpectAt(Frame->AngleSelection(), 145 + 3 * Frame->AngleSelection()->GripSize(), 120, "angle grip");
  // Resizing a turned frame keeps its angle.
  Frame->SetSelectorSize(TexSize{60, 20});
  ExpectAt(Frame->GripRT(), 145, 155, "RT resized");
  ExpectAt(Frame->GripLB(), 125, 95, "LB resized");
  ExpectAt(Frame->GripRB(), 125, 155, "RB resized");
  Frame->SetRotationAngle(0);
  // Back at angle 0 the top edge is level again, so RT and LT share a Y.
  EXPECT_NEAR(Frame->GripRT()->Position().Y, Frame->GripLT()->Position().Y, kEps);
}

// Size zero puts every corner on LT. The sides' directions must survive the collapse so that a
// later size can grow them back.
TEST_F(ModelFixture, SizeZeroThenASizeGrowsBackIntoARectangle) {
  Frame->SetSelectorSize(TexSize{0, 0});
  for (TvxSelectionPoint* g : {Frame->GripLB(), Frame->GripRT(), Frame->GripRB()}) ExpectAt(g, 100, 100, "collapsed");
  EXPECT_EQ(Frame->SelectorSize().CX, 0);
  Frame->SetSelectorSize(TexSize{50, 40});
  ExpectAt(Frame->GripRT(), 150, 100, "RT");
  ExpectAt(Frame->GripLB(), 100, 140, "LB");
  ExpectAt(Frame->GripRB(), 150, 140, "RB");
  // Collapsed at an angle, the sides grow back along that angle.
  Frame->SetRotationAngle(90);
  const TexPoint lt = Frame->SelectorPosition();
  Frame->SetSelectorSize(TexSize{0, 0});
  Frame->SetSelectorSize(TexSize{30, 20});
  ExpectAt(Frame->GripRT(), lt.X, lt.Y + 30, "turned RT");
  ExpectAt(Frame->GripLB(), lt.X - 20, lt.Y, "turned LB");
  // A collapsed frame can be pulled open by a corner as well.
  Frame->SetRotationAngle(0);
  Frame->SetSelectorPosition(TexPoint{100, 100});
  Frame->SetSelectorSize(TexSize{0, 0});
  Model.MouseDown(mbLeft, ssLeft, 100, 100);  // the frame has no area: the topmost grip, RB
  Model.MouseMove(ssLeft, 140, 130);
  Model.MouseUp(mbLeft, 0, 140, 130);
  // Dragging RB from (100,100) to (140,130) opens the frame to 40 by 30 while LT stays put.
  EXPECT_NEAR(Frame->Width(), 40, kEps);
  EXPECT_NEAR(Frame->Height(), 30, kEps);
}

TEST_F(ModelFixture, GripSizeGoesToAllFiveGrips) {
  // One call sets the size of the rotation grip and all four corners.
  Frame->SetSelectorGripSize(7);
  EXPECT_EQ(Frame->SelectorGripSize(), 7);
  for (TvxSelectionPoint* g : {static_cast<TvxSelectionPoint*>(Frame->AngleSelection()), Frame->GripLT(), Frame->GripLB(),
                               Frame->GripRT(), Frame->GripRB()})
    EXPECT_EQ(g->GripSize(), 7);
}

// SetShowGrip(true) still leaves the rotation grip hidden. Turning grips off hides the corners but
// not the frame. SetSelectorActive hides or shows the frame, and switching it on shows the corners
// again.
TEST_F(ModelFixture, ShowGripAndActiveLeaveTheRotationGripHidden) {
  Frame->AngleSelection()->SetVisible(true);
  Frame->SetShowGrip(true);
  EXPECT_TRUE(Frame->ShowGrip());
  EXPECT_FALSE(Frame->AngleSelection()->Visible());
  Frame->SetShowGrip(false);
  EXPECT_FALSE(Frame->ShowGrip());
  EXPECT_FALSE(Frame->GripRB()->Visible());
  EXPECT_TRUE(Frame->Visible());
  Frame->SetSelectorActive(false);
  EXPECT_FALSE(Frame->Visible());
  Frame->SetSelectorActive(true);
  EXPECT_TRUE(Frame->Visible());
  EXPECT_TRUE(Frame->GripLT()->Visible());
}

TEST_F(ModelFixture, SelectionModeSwitchesBetweenPictureAndOutline) {
  // Selection mode draws the frame as a stretched bitmap fill with no stroke. Switching it off
  // returns to the solid outline with no fill.
  Frame->SetSelectionMode(true);
  EXPECT_EQ(Frame->Stroke().Kind, vbkNone);
  EXPECT_EQ(Frame->Fill().Kind, vbkBitmap);
  EXPECT_EQ(Frame->Fill().WrapMode, vwmTileStretch);
  Frame->SetSelectionMode(false);
  EXPECT_FALSE(Frame->SelectionMode());
  EXPECT_EQ(Frame->Stroke().Kind, vbkSolid);
  EXPECT_EQ(Frame->Stroke().Color, 0xFF00008Fu);
  EXPECT_EQ(Frame->Fill().Kind, vbkNone);
}

// LoadImageFrom puts the bitmap into the fill and sizes the frame to it. The differing far-corner
// pixel shows the whole picture arrived.
TEST_F(ModelFixture, PicturesSetTheFillAndTheSize) {
  TvxBitmap bmp(30, 20);
  bmp.Clear(0xFF112233);
  bmp.SetPixel(29, 19, 0xFF445566);
  Frame->LoadImageFrom(bmp);
  EXPECT_EQ(Frame->SelectorSize().CX, 30);
  EXPECT_EQ(Frame->SelectorSize().CY, 20);
  ASSERT_EQ(Frame->Fill().Bitmap.Width(), 30);
  EXPECT_EQ(Frame->Fill().Bitmap.Pixel(29, 19), 0xFF445566u);

  QTemporaryDir dir;
  const QString missing = dir.filePath("none.png");
  // A missing file leaves size and fill as they were. The saved 12 by 8 picture then replaces
  // both.
  Frame->LoadImageFromFile(missing);
  EXPECT_EQ(Frame->SelectorSize().CX, 30);
  EXPECT_EQ(Frame->Fill().Bitmap.Width(), 30);
  const QString path = dir.filePath("p.png");
  QImage img(12, 8, QImage::Format_ARGB32);
  img.fill(0xFF00FF00);
  ASSERT_TRUE(img.save(path));
  Frame->LoadImageFromFile(path);
  EXPECT_EQ(Frame->SelectorSize().CX, 12);
  EXPECT_EQ(Frame->SelectorSize().CY, 8);
  EXPECT_EQ(Frame->Fill().Bitmap.Pixel(0, 0), 0xFF00FF00u);
}

// IsChild is true for the frame, its grips, its close button and any content without children of
// its own, even when nested in a layout. It is false for a layout that has children, an unrelated
// object, the frame's parent and null.
TEST_F(ModelFixture, IsChildCountsPartsAndLeaves) {
  auto* box = new TvxLayout(Frame);
  Frame->AddObject(box);
  auto* leaf = new TvxRectangle(box);
  box->AddObject(leaf);
  auto* flat = new TvxImage(Frame);
  Frame->AddObject(flat);
  TvxRectangle stranger;
  struct Case { const TvxObject* obj; bool expected; const char* name; };
  const Case cases[] = {
      {Frame, true, "frame"},          {Frame->AngleSelection(), true, "angle"}, {Frame->GripLT(), true, "LT"},
      {Frame->GripRB(), true, "RB"},   {Frame->CloseButton(), true, "close"},    {flat, true, "leaf content"},
      {leaf, true, "nested leaf"},     {box, false, "content with children"},    {&stranger, false, "stranger"},
      {Root, false, "parent"},         {nullptr, false, "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(Frame->IsChild(c.obj), c.expected) << c.name;
}

TEST_F(ModelFixture, DoubleClickHandsTheFrameOverForPasting) {
  int calls = 0;
  // gotParent starts as Root, so a null afterwards proves the callback wrote it.
  TvxObject* gotParent = Root;
  TvxVisualObject* gotObject = nullptr;
  Frame->CallBackOnPaste = [&](TvxObject*& AParent, TvxVisualObject* AObject) {
    ++calls;
    gotParent = AParent;
    gotObject = AObject;
  };
  Frame->CloseButton()->SetVisible(true);
  // After the hand-over the grips and close button are hidden and the frame takes no hits, so the
  // model finds Root under (130,130).
  Model.DblClick(mbLeft, ssLeft, 130, 130);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(gotObject, Frame);
  EXPECT_EQ(gotParent, nullptr);
  EXPECT_FALSE(Frame->ShowGrip());
  EXPECT_FALSE(Frame->CloseButton()->Visible());
  EXPECT_FALSE(Frame->HitTest());
  EXPECT_EQ(Model.ObjectAtPoint(130, 130), Root);
}

// --------------------------------------------------------------- groups

struct GroupFixture : ModelFixture {
  TObjectSelectorGroup Group;
};

TEST_F(GroupFixture, NewItemsAreParentedButListedOnlyWhenAdded) {
  // NewItem makes the group the frame's QObject parent and puts the frame and its grips under
  // Root. Only AddItem and AddNewItem list it, each with empty Text.
  TObjectSelector* a = Group.NewItem(Root, nullptr);
  EXPECT_EQ(a->parent(), &Group);
  EXPECT_EQ(a->Parent(), Root);
  EXPECT_EQ(a->GripLT()->Parent(), Root);
  EXPECT_TRUE(Group.ObjectList().isEmpty());
  Group.AddItem(a);
  TObjectSelector* b = Group.AddNewItem(Root, nullptr);
  ASSERT_EQ(Group.ObjectList().size(), 2);
  EXPECT_EQ(Group.ObjectList()[0].Object, a);
  EXPECT_EQ(Group.ObjectList()[1].Object, b);
  EXPECT_TRUE(Group.ObjectList()[1].Text.isEmpty());
  QPointer<TObjectSelector> pa = a;
  // RemoveItem both delists the frame and destroys it, which the QPointer going null shows.
  Group.RemoveItem(a);
  EXPECT_TRUE(pa.isNull());
  ASSERT_EQ(Group.ObjectList().size(), 1);
  Group.HideItems();
  EXPECT_FALSE(b->Visible());
  Group.ShowItems();
  EXPECT_TRUE(b->Visible());
}

// ActiveWith finds the frame owning the given object, whether content or a grip. It activates that
// frame and deactivates and hides every other frame along with its grips.
TEST_F(GroupFixture, ActiveWithShowsOnlyTheFrameHoldingTheObject) {
  TObjectSelector* a = Group.AddNewItem(Root, nullptr);
  TObjectSelector* b = Group.AddNewItem(Root, nullptr);
  auto* content = new TvxImage(b);
  b->AddObject(content);
  Group.ActiveWith(content);
  EXPECT_FALSE(a->SelectorActive());
  EXPECT_FALSE(a->Visible());
  EXPECT_FALSE(a->GripLT()->Visible());
  EXPECT_TRUE(b->SelectorActive());
  EXPECT_TRUE(b->GripRB()->Visible());
  Group.ActiveWith(a->GripRT());
  EXPECT_TRUE(a->SelectorActive());
  EXPECT_FALSE(b->SelectorActive());
}

// Deleting the layout holding a frame destroys the frame, and the group drops it from its list
// rather than keeping a dangling entry.
TEST_F(GroupFixture, AFrameFreedWithItsParentLeavesTheList) {
  auto* holder = new TvxLayout(Root);
  holder->SetParent(Root);
  QPointer<TObjectSelector> a = Group.AddNewItem(holder, nullptr);
  Group.AddNewItem(Root, nullptr);
  delete holder;
  EXPECT_TRUE(a.isNull());
  ASSERT_EQ(Group.ObjectList().size(), 1);
  Group.ClearItems();
  EXPECT_TRUE(Group.ObjectList().isEmpty());
}

// ------------------------------------------------------- scene hooks

// Records what reaches the scene widget after every grip has seen it.
class Sentinel : public QObject {
public:
  int Moves = 0;
  std::vector<int>* Order = nullptr;
  // Returning false lets the event go on to the widget. A 0 in Order marks the scene's own turn,
  // after the grips' numbers.
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::MouseMove) {
      ++Moves;
      // Order stays null unless a fixture sets it, so the filter can count moves without recording
      // them.
      if (Order) Order->push_back(0);
    }
    return false;
  }
};

void SendMouse(QWidget* AWidget, QEvent::Type AType, QPointF APos, Qt::MouseButton AButton, Qt::MouseButtons AButtons) {
  // The global position is derived from the widget so both coordinates agree. sendEvent delivers
  // at once, so results can be checked right after the call.
  QMouseEvent e(AType, APos, AWidget->mapToGlobal(APos), AButton, AButtons, Qt::NoModifier);
  QCoreApplication::sendEvent(AWidget, &e);
}

struct SceneFixture : ::testing::Test {
  TvxScene Scene;
  TvxBackground* Root = new TvxBackground;
  Sentinel Before;
  std::vector<int> Order;
  // Group is declared last, so it is destroyed first, while the Scene, Before and Order its grips'
  // hooks use still exist.
  TObjectSelectorGroup Group;

  void SetUp() override {
    Scene.resize(400, 400);
    Root->SetAlign(vaClient);
    Scene.SetRoot(Root);
    Before.Order = &Order;
    Scene.installEventFilter(&Before);
    // Closing a frame takes its list from this callback, here the group's own.
    Group.GetNextSelectorGroupCallBack = [this](TSelectorList*& AList) { AList = &Group.ObjectList(); };
  }
  // Every frame's grip tracks and records its number when the scene sees a move.
  std::vector<TObjectSelector*> MakeFrames(int ACount) {
    std::vector<TObjectSelector*> frames;
    for (int i = 1; i <= ACount; ++i) {
      TObjectSelector* f = Group.AddNewItem(Root, &Scene);
      // A left press starts tracking on the rotation grip. The handler set next then records the
      // frame's number, counting from 1, whenever the scene sees a move.
      f->AngleSelection()->MouseDown(mbLeft, ssLeft, 0, 0);
      f->AngleSelection()->SetMouseTracking([this, i](QObject*, TShiftState, float, float, float, float) { Order.push_back(i); });
      frames.push_back(f);
    }
    return frames;
  }
  std::vector<int> MoveOrder() {
    // A left release anywhere ends tracking: hold every listed grip again.
    for (const TSelectorListEntry& e : Group.ObjectList()) e.Object->AngleSelection()->MouseDown(mbLeft, ssLeft, 0, 0);
    Order.clear();
    // The event has no button of its own, but its buttons say left is held, which tracking needs.
    SendMouse(&Scene, QEvent::MouseMove, QPointF(300, 300), Qt::NoButton, Qt::LeftButton);
    return Order;
  }
};

// Each new rotation grip takes the scene's window procedure and keeps the previous one as
// OldWndProc. A move therefore reaches frames 3, 2 and 1 in that order before the scene (0).
// ClearItems frees all frames and unhooks them, so only 0 remains.
TEST_F(SceneFixture, NewestGripSeesTheSceneFirstAndClearingUnwindsAll) {
  auto frames = MakeFrames(3);
  EXPECT_EQ(TAngleSelection::WindowProcOf(&Scene), frames[2]->AngleSelection()->MyWndProc());
  EXPECT_TRUE(frames[0]->AngleSelection()->OldWndProc().isNull());
  EXPECT_EQ(frames[1]->AngleSelection()->OldWndProc(), frames[0]->AngleSelection()->MyWndProc());
  EXPECT_EQ(frames[2]->AngleSelection()->OldWndProc(), frames[1]->AngleSelection()->MyWndProc());
  EXPECT_EQ(MoveOrder(), (std::vector<int>{3, 2, 1, 0}));
  std::vector<QPointer<TObjectSelector>> alive(frames.begin(), frames.end());
  Group.ClearItems();
  for (auto& p : alive) EXPECT_TRUE(p.isNull());
  EXPECT_TRUE(TAngleSelection::WindowProcOf(&Scene).isNull());
  EXPECT_EQ(MoveOrder(), (std::vector<int>{0}));
}

TEST_F(SceneFixture, ClosingAnyFrameKeepsTheRestOfTheChain) {
  struct Case { int close; std::vector<int> order; };
  // Closing the first, middle or last frame relinks the rest. For example, closing index 1 leaves
  // frames 1 and 3, and frame 3's OldWndProc must then be frame 1's procedure.
  const Case cases[] = {{0, {3, 2, 0}}, {1, {3, 1, 0}}, {2, {2, 1, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.close);
    auto frames = MakeFrames(3);
    TObjectSelector* closing = frames[static_cast<size_t>(c.close)];
    // Placing the frame at (100,100) with size 60 puts the click at (112,112) on its close button,
    // which starts 3 units in and is 18 wide.
    closing->SetSelectorSize(TexSize{60, 60});
    closing->SetSelectorPosition(TexPoint{100, 100});
    closing->SetSelectorActive(true);
    closing->CloseButton()->SetVisible(true);
    QPointer<TObjectSelector> watch = closing;
    int freed = 0;
    // The group's own OnFree handler is kept and called from the wrapper, so counting does not
    // replace the group's bookkeeping.
    const TNotifyEvent groupHandler = closing->OnFree();
    closing->SetOnFree([&](QObject* s) { ++freed; groupHandler(s); });
    // A click on the close button, through the widget.
    SendMouse(&Scene, QEvent::MouseButtonPress, QPointF(112, 112), Qt::LeftButton, Qt::LeftButton);
    SendMouse(&Scene, QEvent::MouseButtonRelease, QPointF(112, 112), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(freed, 1);
    // Deletion is deferred, so the frame is checked only after posted DeferredDelete events are
    // processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    ASSERT_EQ(Group.ObjectList().size(), 2);
    EXPECT_EQ(MoveOrder(), c.order);
    // Each remaining grip displaced exactly the one below it.
    const TSelectorList& l = Group.ObjectList();
    EXPECT_TRUE(l[0].Object->AngleSelection()->OldWndProc().isNull());
    EXPECT_EQ(l[1].Object->AngleSelection()->OldWndProc(), l[0].Object->AngleSelection()->MyWndProc());
    EXPECT_EQ(TAngleSelection::WindowProcOf(&Scene), l[1].Object->AngleSelection()->MyWndProc());
    Group.ClearItems();
    EXPECT_TRUE(TAngleSelection::WindowProcOf(&Scene).isNull());
  }
}

// With no callback, closing falls back to the group's own list. Closing frame 1 leaves only frame
// 2 hooked ahead of the scene.
TEST_F(SceneFixture, ClosingWithoutAnOwnerListUsesTheGroupsOwn) {
  Group.GetNextSelectorGroupCallBack = nullptr;
  auto frames = MakeFrames(2);
  QPointer<TObjectSelector> first = frames[0];
  frames[0]->CloseButtonClick(frames[0]->CloseButton());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  ASSERT_EQ(Group.ObjectList().size(), 1);
  EXPECT_EQ(MoveOrder(), (std::vector<int>{2, 0}));
}

TEST_F(SceneFixture, RemovingAnOldFrameDirectlyKeepsTheChain) {
  auto frames = MakeFrames(3);
  // Removing the oldest frame leaves the next grip with no previous procedure. Removing the newest
  // hands the scene's procedure back to frame 2.
  Group.RemoveItem(frames[0]);
  EXPECT_TRUE(frames[1]->AngleSelection()->OldWndProc().isNull());
  EXPECT_EQ(MoveOrder(), (std::vector<int>{3, 2, 0}));
  Group.RemoveItem(frames[2]);
  EXPECT_EQ(TAngleSelection::WindowProcOf(&Scene), frames[1]->AngleSelection()->MyWndProc());
  EXPECT_EQ(MoveOrder(), (std::vector<int>{2, 0}));
}

// Only a left press on the rotation grip starts tracking. While the button is held, the angle
// follows the pointer's direction from the centre (125,120): straight right at (300,120) reads 90.
// After the release, moves change nothing.
TEST_F(SceneFixture, RotationGripFollowsTheHeldMouse) {
  TObjectSelector* f = Group.AddNewItem(Root, &Scene);
  f->SetSelectorSize(TexSize{50, 40});
  f->SetSelectorPosition(TexPoint{100, 100});
  f->SetSelectorActive(true);
  f->AngleSelection()->SetVisible(true);  // only an owner shows it
  const TvxPoint g = f->AngleSelection()->Position();
  // A right press does not start tracking.
  SendMouse(&Scene, QEvent::MouseButtonPress, QPointF(g.X, g.Y), Qt::RightButton, Qt::RightButton);
  EXPECT_FALSE(f->AngleSelection()->IsTracking());
  SendMouse(&Scene, QEvent::MouseButtonRelease, QPointF(g.X, g.Y), Qt::RightButton, Qt::NoButton);
  SendMouse(&Scene, QEvent::MouseButtonPress, QPointF(g.X, g.Y), Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(f->AngleSelection()->IsTracking());
  // Right of the middle (125, 120): turned a quarter clockwise.
  SendMouse(&Scene, QEvent::MouseMove, QPointF(300, 120), Qt::NoButton, Qt::LeftButton);
  EXPECT_NEAR(f->RotateAngle(), 90, kEps);
  ExpectAt(f->GripLT(), 145, 95, "LT");
  // Left of the window, the position stays negative.
  SendMouse(&Scene, QEvent::MouseMove, QPointF(-40, 120), Qt::NoButton, Qt::LeftButton);
  EXPECT_NEAR(f->RotateAngle(), -90, kAngleEps);
  SendMouse(&Scene, QEvent::MouseButtonRelease, QPointF(-40, 120), Qt::LeftButton, Qt::NoButton);
  EXPECT_FALSE(f->AngleSelection()->IsTracking());
  SendMouse(&Scene, QEvent::MouseMove, QPointF(125, 300), Qt::NoButton, Qt::NoButton);
  EXPECT_NEAR(f->RotateAngle(), -90, kAngleEps);
}

// Scale 2 halves widget pixels before the angle is taken. Taken unscaled, (250,500) would lie
// right of and below the centre and give a different angle.
TEST(AngleSelection, ScaledSceneConvertsPixelsToTheParent) {
  TvxScene scene;
  scene.resize(400, 400);
  auto* root = new TvxBackground;
  root->SetAlign(vaClient);
  scene.SetRoot(root);
  scene.SetSceneScale(2);
  TObjectSelector f(nullptr, &scene);
  f.SetParent(root);
  f.SetSelectorSize(TexSize{50, 40});
  f.SetSelectorPosition(TexPoint{100, 100});
  f.AngleSelection()->MouseDown(mbLeft, ssLeft, 0, 0);
  // Pixels (250, 500) are scene units (125, 250): straight below the middle.
  SendMouse(&scene, QEvent::MouseMove, QPointF(250, 500), Qt::NoButton, Qt::LeftButton);
  EXPECT_NEAR(f.RotateAngle(), 180, kEps);
  f.SetParent(nullptr);
}

// ---------------------------------------------------------- canvas host

TEST(CanvasObject, CarriesAPanelAndPlacesIt) {
  TvxScene scene;
  scene.resize(300, 200);
  auto* root = new TvxBackground;
  root->SetSize(300, 200);
  scene.SetRoot(root);
  QWidget other;
  // The host becomes root's child, aligned to fill and hidden. Its panel starts under the given
  // widget, and NonVGControl returns that same panel.
  auto* host = new TvxCanvasObject(root, &other);
  QPointer<QWidget> panel = host->CanvasObject();
  ASSERT_FALSE(panel.isNull());
  EXPECT_EQ(host->parent(), root);
  EXPECT_EQ(host->Parent(), root);
  EXPECT_EQ(host->Align(), vaClient);
  EXPECT_FALSE(host->Visible());
  EXPECT_EQ(panel->parentWidget(), &other);
  EXPECT_EQ(host->NonVGControl(), panel.data());

  host->SetAlign(vaNone);
  host->SetPos(10.5f, 11.5f);
  EXPECT_EQ(host->Position().X, 10.5f);
  EXPECT_EQ(panel->pos(), QPoint(10, 12));  // halves go to the even neighbour
  host->SetSize(100.5f, 50.5f);
  EXPECT_EQ(host->Width(), 100.5f);
  EXPECT_EQ(panel->size(), QSize(100, 50));

  scene.show();
  host->Show();
  EXPECT_TRUE(host->Visible());
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->parentWidget(), &scene);  // the scene host carries it while shown
  host->Close();
  EXPECT_FALSE(host->Visible());
  EXPECT_FALSE(panel->isVisible());
  // Deleting the host also destroys the panel.
  delete host;
  EXPECT_TRUE(panel.isNull());
}

// Once the widget holding the panel is freed, CanvasObject reads null, and Show, SetPos, SetSize
// and Close still run without a panel.
TEST(CanvasObject, PanelFreedByItsWindowLeavesNoDanglingPointer) {
  auto* window = new QWidget;
  TvxBackground root;
  TvxCanvasObject host(&root, window);
  delete window;
  EXPECT_EQ(host.CanvasObject(), nullptr);
  host.Show();
  host.SetPos(1, 2);
  host.SetSize(3, 4);
  host.Close();
  EXPECT_FALSE(host.Visible());
}

}  // namespace
