/*
 * Checks the platform folder lookups against environment set with EnvGuard: program files from
 * LUMIDESK_PROGRAM_FILES, else /opt, with a trailing slash dropped; documents and desktop from
 * user-dirs.dirs under XDG_CONFIG_HOME with $HOME expanded; and the paint program as the earliest
 * PaintProgramNames entry found runnable on PATH.
 */
#include "platform/folders/Folders.h"

#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

using testsupport::EnvGuard;

namespace {


// Writes a tiny shell script readable, writable and runnable by its owner only; a failed open
// returns early through ASSERT.
void MakeExecutable(const QString& path) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\nexit 0\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(Folders, ProgramFilesFollowsTheVariableElseOpt) {
  struct Case {
    QByteArray value;
    QString expected;
  };
  // Unset and empty both give /opt, and a trailing slash is removed.
  const Case cases[] = {
      {QByteArray(), "/opt"},
      {QByteArray(""), "/opt"},
      {"/srv/programs", "/srv/programs"},
      {"/srv/programs/", "/srv/programs"},
  };
  for (const Case& c : cases) {
    EnvGuard env("LUMIDESK_PROGRAM_FILES", c.value);
    EXPECT_EQ(platform::ProgramFilesFolder(), c.expected) << c.value.constData();
  }
}

TEST(Folders, DocumentsAndDesktopComeFromTheXdgUserFolders) {
  testsupport::TempDir home;
  testsupport::TempDir config;
  config.Write("user-dirs.dirs",
               "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_DESKTOP_DIR=\"$HOME/Table\"\n");
  EnvGuard h("HOME", home.Path().toUtf8());
  EnvGuard c("XDG_CONFIG_HOME", config.Path().toUtf8());
  EXPECT_EQ(platform::DocumentsFolder(), home.Path() + "/Papers");
  EXPECT_EQ(platform::DesktopFolder(), home.Path() + "/Table");
  // Looking the folders up does not create them.
  EXPECT_FALSE(QFile::exists(home.Path() + "/Papers"));
}

TEST(Folders, PaintProgramIsTheFirstEditorOnPath) {
  testsupport::TempDir bin;
  const QStringList names = platform::PaintProgramNames();
  ASSERT_GE(names.size(), 3);
  EnvGuard path("PATH", bin.Path().toUtf8());
  EXPECT_TRUE(platform::SystemPaintProgram().isEmpty());

  // names[2] alone is found; once names[1] also exists it wins, so list order decides, not which
  // was made first.
  MakeExecutable(bin.File(names[2]));
  EXPECT_EQ(platform::SystemPaintProgram(), bin.File(names[2]));
  MakeExecutable(bin.File(names[1]));
  EXPECT_EQ(platform::SystemPaintProgram(), bin.File(names[1]));
}

TEST(Folders, APlainFileOnPathIsNoEditor) {
  testsupport::TempDir bin;
  const QStringList names = platform::PaintProgramNames();
  // A file without the execute bit is not taken as an editor.
  bin.Write(names[0], "not a program");
  EnvGuard path("PATH", bin.Path().toUtf8());
  EXPECT_TRUE(platform::SystemPaintProgram().isEmpty());
}

}  // namespace
