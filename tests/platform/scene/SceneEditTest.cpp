// Keyboard focus, text editing and the HUD containers.
#include "platform/scene/vxComboTextBox.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxHudControls.h"
#include "platform/scene/vxScene.h"
#include "tests/platform/scene/HostScene.h"
#include "platform/scene/vxTextBox.h"

#include <gtest/gtest.h>

#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QTest>
#include <string>
#include <vector>

namespace {

// A 400x300 root with a text box (10,10 200x22) and a button (10,50 80x22).
struct Form {
  // The log gets one entry per event in firing order, so tests compare whole sequences; exit and
  // change entries carry the box's text at the moment they fire.
  TvxSceneModel scene;
  TvxBackground* root = new TvxBackground;
  TvxHudTextBox* edit = new TvxHudTextBox;
  TvxHudButton* button = new TvxHudButton;
  std::vector<std::string> log;

  // Handlers are attached only after the tree is built, so setup logs nothing; a press at (15,20)
  // lands in the text box and one at (20,60) on the button.
  Form() {
    root->SetSize(400, 300);
    edit->SetBounds(10, 10, 200, 22);
    button->SetBounds(10, 50, 80, 22);
    root->AddObject(edit);
    root->AddObject(button);
    scene.SetRoot(root);
    edit->OnEnter = [this](QObject*) { log.push_back("enter"); };
    edit->OnExit = [this](QObject*) { log.push_back("exit " + edit->Text().toStdString()); };
    edit->OnChange = [this](QObject*) { log.push_back("change " + edit->Text().toStdString()); };
    button->OnClick = [this](QObject*) { log.push_back("click"); };
  }
  // A full left click at one point: the down carries ssLeft and the up no shift, so the object
  // under the point gets a click.
  void Press(float x, float y) {
    scene.MouseDown(mbLeft, ssLeft, x, y);
    scene.MouseUp(mbLeft, 0, x, y);
  }
  // Each character goes in as its own key-down with Qt::Key_unknown and the character as text,
  // which is how typed characters reach the box.
  void Type(const QString& s) {
    for (QChar c : s) scene.KeyDown(Qt::Key_unknown, QString(c), 0);
  }
  // Sends a key with no text; the result tells whether the scene used the key, which lets tests
  // check keys left for the window.
  bool Key(int k, TShiftState shift = 0) { return scene.KeyDown(k, QString(), shift); }
};

TEST(TextBox, TypingSelectionAndClipboardKeys) {
  Form f;
  f.Press(15, 20);
  ASSERT_TRUE(f.edit->IsFocused());
  f.Type("hello world");
  EXPECT_EQ(f.edit->Text(), "hello world");
  // Two Left presses put the caret after "hello wor", at index 9 of 11, so Shift+Home selects from
  // 9 back to 0.
  f.Key(Qt::Key_Left);
  f.Key(Qt::Key_Left);
  f.Key(Qt::Key_Home, ssShift);  // selects "hello wor"
  EXPECT_EQ(f.edit->SelStart(), 0);
  EXPECT_EQ(f.edit->SelText(), "hello wor");
  // With a selection, Backspace removes only the selected text, which leaves "ld".
  f.Key(Qt::Key_Backspace);
  EXPECT_EQ(f.edit->Text(), "ld");
  // Ctrl+A and Ctrl+C copy "ld"; End drops the selection, so Ctrl+V appends instead of replacing,
  // giving "ldld".
  f.Key(Qt::Key_A, ssCtrl);
  f.Key(Qt::Key_C, ssCtrl);
  f.Key(Qt::Key_End);
  f.Key(Qt::Key_V, ssCtrl);
  EXPECT_EQ(f.edit->Text(), "ldld");
  f.Key(Qt::Key_Home);
  f.Key(Qt::Key_Delete);
  EXPECT_EQ(f.edit->Text(), "dld");
  EXPECT_EQ(f.edit->CaretPosition(), 0);
  // Line breaks pasted or typed never enter the one line; MaxLength holds.
  f.edit->SetMaxLength(5);
  f.Key(Qt::Key_End);
  f.Type("xyz");
  EXPECT_EQ(f.edit->Text(), "dldxy");
  // When read-only, both deleting and typing leave the text unchanged.
  f.edit->SetReadOnly(true);
  f.Key(Qt::Key_Backspace);
  f.Type("q");
  EXPECT_EQ(f.edit->Text(), "dldxy");
  // Keys the box does not use are left for the window.
  EXPECT_FALSE(f.Key(Qt::Key_Escape));
  EXPECT_FALSE(f.Key(Qt::Key_Return));
}

TEST(TextBox, FocusLossCommitsBeforeAButtonActs) {
  Form f;
  f.edit->SetText("C:/old");
  // Ctrl+A and typing replace "C:/old" with "new" in the box, but OnChange waits for a commit.
  f.Press(15, 20);
  f.Key(Qt::Key_A, ssCtrl);
  f.Type("new");
  EXPECT_EQ(f.log, (std::vector<std::string>{"enter"}));  // no change until committed
  // Clicking the button takes focus from the box first, so change and exit are logged before
  // click.
  f.Press(20, 60);
  EXPECT_EQ(f.log, (std::vector<std::string>{"enter", "change new", "exit new", "click"}));
  EXPECT_EQ(f.scene.Focused(), nullptr);  // a button takes no focus
  // Enter commits once; a focus loss without an edit reports no change.
  f.log.clear();
  // A second press re-enters the box; Return commits "new!" once, so the later press on bare root
  // at (300,200) logs only the exit.
  f.Press(15, 20);
  f.Key(Qt::Key_End);
  f.Type("!");
  f.Key(Qt::Key_Return);
  f.Press(300, 200);
  EXPECT_EQ(f.log, (std::vector<std::string>{"enter", "change new!", "exit new!"}));
}

TEST(TextBox, HiddenDisabledOrFreedFocusedObjectsLetGo) {
  Form f;
  f.edit->SetFocus();
  f.log.clear();
  // Hiding the focused box drops focus and fires OnExit; the box's text is empty here, so the
  // entry is "exit ".
  f.edit->SetVisible(false);
  EXPECT_EQ(f.scene.Focused(), nullptr);
  EXPECT_EQ(f.log, (std::vector<std::string>{"exit "}));
  f.edit->SetVisible(true);
  f.edit->SetFocus();
  f.root->SetEnabled(false);  // a disabled ancestor is enough
  EXPECT_EQ(f.scene.Focused(), nullptr);
  f.log.clear();
  // While root is disabled, neither press reaches an object: the box gains no focus and the button
  // logs no click.
  f.Press(15, 20);
  f.Press(20, 60);
  EXPECT_TRUE(f.log.empty());  // no focus, no click
  f.root->SetEnabled(true);
  f.edit->SetFocus();
  f.log.clear();
  // Deleting the focused box clears the scene's focus without calling OnExit; a later key then has
  // no target and goes unused.
  delete f.edit;  // freed while focused: no event reaches a half-freed object
  EXPECT_EQ(f.scene.Focused(), nullptr);
  EXPECT_TRUE(f.log.empty());
  EXPECT_FALSE(f.Key(Qt::Key_A));
}

TEST(TextBox, TabCyclesThroughFocusableObjects) {
  Form f;
  // A second box sits below the button, and a hidden box is added last, to show which objects Tab
  // stops on.
  auto* second = new TvxTextBox;
  second->SetBounds(10, 90, 100, 22);
  f.root->AddObject(second);
  auto* hidden = new TvxTextBox;
  hidden->SetVisible(false);
  f.root->AddObject(hidden);
  f.edit->SetFocus();
  // Tab is used, so it returns true, and it moves focus in child order from edit to second.
  EXPECT_TRUE(f.Key(Qt::Key_Tab));
  EXPECT_EQ(f.scene.Focused(), second);
  f.Key(Qt::Key_Tab);
  EXPECT_EQ(f.scene.Focused(), f.edit);  // the hidden one and the button are skipped
  // Backtab goes the other way, wrapping from edit back to second.
  f.Key(Qt::Key_Backtab);
  EXPECT_EQ(f.scene.Focused(), second);
}

TEST(TextBox, RealKeysAndComposedTextReachTheFocusedBox) {
  // This test drives a real TvxScene window with Qt events instead of calling the model directly;
  // objects go under the root that ClientRoot returns.
  TvxScene host;
  auto* root = ClientRoot(host, 300, 100);
  auto* edit = new TvxHudTextBox;
  edit->SetBounds(10, 10, 200, 22);
  root->AddObject(edit);
  host.show();
  // Host pixel (20,20) is inside the box's 10..210 by 10..32 bounds, so the click focuses it.
  QTest::mouseClick(&host, Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_TRUE(edit->IsFocused());
  QTest::keyClicks(&host, "abc");
  // Shift+Left selects the final "c", and Backspace removes it, leaving "ab".
  QTest::keyClick(&host, Qt::Key_Left, Qt::ShiftModifier);
  QTest::keyClick(&host, Qt::Key_Backspace);
  // An input-method commit inserts its whole string of composed Hangul at the caret in one event.
  QInputMethodEvent composed;
  composed.setCommitString(QString::fromUtf8("한글"));
  QCoreApplication::sendEvent(&host, &composed);
  EXPECT_EQ(edit->Text(), QString::fromUtf8("ab한글"));
}

TEST(ComboTextBox, TextIsEditedAndTheArrowDropsTheList) {
  TvxScene host;
  auto* root = ClientRoot(host, 300, 100);
  auto* box = new TvxHudComboTextBox;
  box->SetBounds(10, 10, 200, 22);
  root->AddObject(box);
  // Two list items are created with the box as their owner and added as its children.
  for (const char* s : {"http://a/?q=<#KEYWORD#>", "http://b/"}) {
    auto* item = new TvxListBoxItem(box);
    item->SetText(s);
    box->AddObject(item);
  }
  host.show();
  // Choosing item 1 copies that item's text into the edit field.
  box->SetItemIndex(1);
  EXPECT_EQ(box->Text(), "http://b/");
  // x=30 is on the text part of the 200-wide box, so the press focuses the editor and leaves the
  // list closed.
  host.Model().MouseDown(mbLeft, ssLeft, 30, 20);  // on the text
  host.Model().MouseUp(mbLeft, 0, 30, 20);
  EXPECT_TRUE(box->IsFocused());
  EXPECT_FALSE(box->Popup()->IsOpen());
  host.Model().KeyDown(Qt::Key_End, QString(), 0);
  host.Model().KeyDown(Qt::Key_unknown, "x", 0);
  EXPECT_EQ(box->Text(), "http://b/x");
  // Editing the field does not write back into the chosen item.
  EXPECT_EQ(box->ListBox()->ListItems(1)->Text(), "http://b/");  // the item keeps its text
  // x=203 lies near the right end of the box (10..210), where the arrow is, so this press opens
  // the popup.
  host.Model().MouseDown(mbLeft, ssLeft, 203, 20);  // on the arrow
  host.Model().MouseUp(mbLeft, 0, 203, 20);
  EXPECT_TRUE(box->Popup()->IsOpen());
  // Closes the popup before the host goes out of scope.
  box->CloseUp();
}

TEST(ComboTextBox, DropsDownWhereTheClickSaysTheWindowIs) {
  TvxScene host;
  auto* root = ClientRoot(host, 300, 100);
  auto* box = new TvxHudComboBox;
  box->SetBounds(20, 30, 150, 22);
  root->AddObject(box);
  host.show();
  // Just after a window is shown Qt may not know yet where the window
  // manager put it; the click's screen position comes from the X server.
  const QPointF local(30, 40), global(1000 + 30, 500 + 40);
  // Local (30,40) and global (1030,540) put the window origin at (1000,500); the box's left edge
  // is at 20 and its bottom at 30+22, so the popup opens at (1020,552).
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&host, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, {}, {});
  QCoreApplication::sendEvent(&host, &release);
  ASSERT_TRUE(box->Popup()->IsOpen());
  EXPECT_EQ(box->Popup()->PopupScene()->pos(), QPoint(1000 + 20, 500 + 52));
  box->CloseUp();
}

TEST(SpinBox, TypedWheelArrowAndKeyValuesStayInRange) {
  TvxSceneModel scene;
  auto* root = new TvxBackground;
  root->SetSize(300, 100);
  auto* spin = new TvxHudSpinBox;
  spin->SetBounds(10, 10, 80, 22);
  root->AddObject(spin);
  scene.SetRoot(root);
  spin->SetMin(1);
  spin->SetMax(10);
  int changes = 0;
  spin->OnChange = [&](QObject*) { ++changes; };
  EXPECT_EQ(spin->Value(), 1);  // raised into the range when the minimum was set
  struct Case { const char* typed; double value; };
  // Each case clears the text with Ctrl+A, types, then commits: blanks are trimmed, values clamp
  // into 1..10, "abc" leaves 1, empty text keeps 6, and halves round to even (5.5→6, 6.5→6).
  const Case cases[] = {
      {"7", 7}, {" 4 ", 4}, {"25", 10}, {"-3", 1}, {"abc", 1}, {"5.5", 6}, {"6.5", 6},  // halves to even
      {"", 6},
  };
  for (const Case& c : cases) {
    spin->SetFocus();
    scene.KeyDown(Qt::Key_A, QString(), ssCtrl);
    for (QChar ch : QString(c.typed)) scene.KeyDown(Qt::Key_unknown, QString(ch), 0);
    scene.SetFocused(nullptr);  // focus loss commits
    EXPECT_EQ(spin->Value(), c.value) << c.typed;
    EXPECT_EQ(spin->Text(), QString::number(c.value)) << c.typed;
  }
  changes = 0;
  // The arrows sit at the right end of the 80-wide box (x 10..90); y=12 is in the upper half of
  // 10..32 and y=28 in the lower half, moving 6→7→6.
  scene.MouseDown(mbLeft, ssLeft, 85, 12);  // upper arrow
  scene.MouseUp(mbLeft, 0, 85, 12);
  EXPECT_EQ(spin->Value(), 7);
  scene.MouseDown(mbLeft, ssLeft, 85, 28);  // lower arrow
  scene.MouseUp(mbLeft, 0, 85, 28);
  EXPECT_EQ(spin->Value(), 6);
  // A +120 wheel step over the box at (30,20) raises the value by one and is reported as handled.
  EXPECT_TRUE(scene.MouseWheel(0, 120, 30, 20));
  EXPECT_EQ(spin->Value(), 7);
  spin->SetFocus();
  scene.KeyDown(Qt::Key_Down, QString(), 0);
  EXPECT_EQ(spin->Value(), 6);
  // Both arrow clicks, the wheel step and the Down key each fire OnChange once, giving 4.
  EXPECT_EQ(changes, 4);
  // Values outside the range clamp to Max 10, and a NaN leaves the value unchanged.
  spin->SetValue(100);
  EXPECT_EQ(spin->Value(), 10);
  spin->SetValue(std::nan(""));
  EXPECT_EQ(spin->Value(), 10);
}

TEST(TabControl, OnlyTheChosenPageShowsAndTakesInput) {
  TvxSceneModel scene;
  auto* root = new TvxBackground;
  root->SetSize(400, 300);
  auto* tabs = new TvxHudTabControl;
  tabs->SetBounds(0, 0, 300, 200);
  root->AddObject(tabs);
  scene.SetRoot(root);
  auto* first = new TvxTabItem;
  first->SetText("one");
  auto* second = new TvxTabItem;
  second->SetText("two");
  tabs->AddObject(first);
  tabs->AddObject(second);
  auto* button = new TvxHudButton;
  button->SetBounds(10, 10, 80, 22);  // on the second page
  second->AddObject(button);
  // The first tab added is chosen, so only its page shows; pages start below the tab strip at
  // TabHeight.
  EXPECT_EQ(tabs->TabIndex(), 0);
  EXPECT_TRUE(first->Visible());
  EXPECT_FALSE(second->Visible());
  EXPECT_EQ(first->Position().Y, TvxHudTabControl::TabHeight);
  // (20,40) is where the button sits on page two, but hidden pages are skipped, so the tab control
  // itself is hit.
  EXPECT_EQ(scene.ObjectAtPoint(20, 40), tabs);  // the hidden page's button is not hit
  int changes = 0;
  tabs->OnChange = [&](QObject*) { ++changes; };
  // Clicking the centre of tab 1's header chooses it, fires OnChange once and shows the button
  // under (20,40).
  const QRectF r = tabs->TabRect(1);
  scene.MouseDown(mbLeft, ssLeft, r.center().x(), r.center().y());
  scene.MouseUp(mbLeft, 0, r.center().x(), r.center().y());
  EXPECT_EQ(tabs->TabIndex(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(scene.ObjectAtPoint(20, 40), button);
  delete second;  // the chosen tab goes: its neighbour is chosen
  EXPECT_EQ(tabs->TabIndex(), 0);
  EXPECT_TRUE(first->Visible());
  // An index past the one remaining tab leaves the choice at 0.
  tabs->SetTabIndex(5);
  EXPECT_EQ(tabs->TabIndex(), 0);
}

TEST(HudWindow, CloseButtonTitleAndMargins) {
  TvxSceneModel scene;
  auto* window = new TvxHudWindow;
  window->SetSize(300, 200);
  window->SetMargins(vxBounds(14, 34, 14, 14));
  window->SetText("Title");
  scene.SetRoot(window);
  auto* client = new TvxLayout;
  client->SetAlign(vaClient);
  window->AddObject(client);
  // The client fills the window less its margins: x 14, y 34, width 300-14-14 = 272, height
  // 200-34-14 = 152.
  EXPECT_EQ(client->Position(), vxPoint(14, 34));
  EXPECT_EQ(client->Width(), 272);
  EXPECT_EQ(client->Height(), 152);
  auto* label = new TvxHudLabel;
  label->SetText("skew");
  label->SetBounds(10, 10, 100, 15);
  client->AddObject(label);
  // The label is at client (10,10), absolute (24,44)..(124,59), so (30,50) is over it, yet it is
  // not hit.
  EXPECT_NE(scene.ObjectAtPoint(30, 50), label);  // labels take no input
  int closes = 0;
  window->OnCloseClick = [&](QObject*) { ++closes; };
  const QPointF c = window->CloseButtonRect().center();
  scene.MouseDown(mbLeft, ssLeft, c.x(), c.y());
  scene.MouseUp(mbLeft, 0, c.x(), c.y());
  // (40,15) lies in the 34-high top margin where the title is drawn, away from the close button.
  scene.MouseDown(mbLeft, ssLeft, 40, 15);  // the title: no close
  scene.MouseUp(mbLeft, 0, 40, 15);
  EXPECT_EQ(closes, 1);
  // Once hidden, the close button ignores clicks at its old rectangle.
  window->SetShowCloseButton(false);
  scene.MouseDown(mbLeft, ssLeft, c.x(), c.y());
  scene.MouseUp(mbLeft, 0, c.x(), c.y());
  EXPECT_EQ(closes, 1);
  // The title is drawn: bright pixels in the title band.
  const TvxBitmap shot = window->MakeScreenshot();
  int bright = 0;
  for (int y = 2; y < 28; ++y)
    for (int x = 14; x < 286; ++x) bright += (shot.Pixel(x, y) & 0xFF) > 0xC0;
  EXPECT_GT(bright, 10);
}

TEST(GroupBox, ChildrenTakeInputThroughIt) {
  TvxSceneModel scene;
  auto* root = new TvxBackground;
  root->SetSize(300, 200);
  auto* group = new TvxHudGroupBox;
  group->SetBounds(10, 10, 200, 100);
  group->SetText("Deskew");
  root->AddObject(group);
  auto* check = new TvxCheckBox;
  check->SetBounds(10, 20, 120, 19);
  group->AddObject(check);
  scene.SetRoot(root);
  // The group sits at (10,10) and the check at (10,20) inside it, so the check spans absolute
  // (20,30)..(140,49) and (25,38) toggles it.
  scene.MouseDown(mbLeft, ssLeft, 25, 38);
  scene.MouseUp(mbLeft, 0, 25, 38);
  EXPECT_TRUE(check->IsChecked());
  // (150,90) is inside the group's 200x100 frame but off its children, so the hit falls through to
  // root.
  EXPECT_EQ(scene.ObjectAtPoint(150, 90), root);  // the frame itself is not hit
}

}  // namespace
