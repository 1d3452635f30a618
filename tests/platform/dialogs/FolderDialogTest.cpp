/*
 * Checks that SelectDirectoryEx asks the installed folder dialog service. The scripted dialog
 * records each request and answers from its queue of picks and cancels, and nested scripted
 * dialogs take over and then give back in turn.
 */
#include "common/selectdir.h"

#include "tests/support/FakeFolderDialog.h"

#include <gtest/gtest.h>

TEST(FolderDialog, SelectDirectoryExGoesThroughTheInstalledDialog) {
  testsupport::TScriptedFolderDialog script;
  script.Pick("/tmp/books");
  QWidget owner;
  QString dir = "stale";
  SelectDirectoryEx("/start", 0, &owner, "Lumidesk", "새폴더", "폴더 만들기", "이름", dir);
  EXPECT_EQ(dir, "/tmp/books");
  ASSERT_EQ(script.Requests.size(), 1u);
  const platform::TFolderDialogRequest& r = script.Requests[0];
  EXPECT_EQ(r.InitialDir, "/start");
  // Flags 0 is passed, yet the request is expected to carry BIF_RETURNONLYFSDIRS.
  EXPECT_EQ(r.Flags, BIF_RETURNONLYFSDIRS);
  EXPECT_EQ(r.Owner, &owner);
  EXPECT_EQ(r.Caption, "Lumidesk");
  EXPECT_EQ(r.ButtonText, "새폴더");
  EXPECT_EQ(r.InputTitle, "폴더 만들기");
  EXPECT_EQ(r.QueryText, "이름");

  // A cancel empties dir instead of leaving the earlier folder in it.
  script.Cancel();
  SelectDirectoryEx("/start", 0, nullptr, "c", "b", "t", "q", dir);
  EXPECT_TRUE(dir.isEmpty());
}

TEST(FolderDialog, ScriptedDialogsNestAndRestore) {
  testsupport::TScriptedFolderDialog outer;
  outer.Pick("/outer");
  {
    // The inner script answers while it exists; after its scope ends, the outer one answers again.
    testsupport::TScriptedFolderDialog inner;
    inner.Pick("/inner");
    QString dir;
    SelectDirectoryEx("", 0, nullptr, "", "", "", "", dir);
    EXPECT_EQ(dir, "/inner");
  }
  QString dir;
  SelectDirectoryEx("", 0, nullptr, "", "", "", "", dir);
  EXPECT_EQ(dir, "/outer");
}
