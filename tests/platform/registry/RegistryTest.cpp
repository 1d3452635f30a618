/*
 * Tests the INI-style registry: where each root key's hive file lies, how key paths and value
 * names match, when a key opens, and that writes create the hive and keep earlier keys. Each test
 * either names a hive file in a temporary folder or uses ConfigHome to point the current user's
 * hive at one.
 */
#include "platform/registry/Registry.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using platform::Registry;
using platform::RootKey;

namespace {
// Points XDG_CONFIG_HOME at a test folder for the test's lifetime.
struct ConfigHome : testsupport::EnvGuard {
  explicit ConfigHome(const QString& dir) : EnvGuard("XDG_CONFIG_HOME", dir.toUtf8()) {}
};
}  // namespace

TEST(Registry, HiveFilesFollowXdgConfigHome) {
  testsupport::TempDir dir;
  ConfigHome home(dir.Path());
  EXPECT_EQ(Registry::HiveFile(RootKey::CurrentUser), dir.Path() + "/Quorin/registry/HKEY_CURRENT_USER.ini");
  // The local machine hive lies in a fixed system folder whatever XDG_CONFIG_HOME says.
  EXPECT_EQ(Registry::HiveFile(RootKey::LocalMachine), "/etc/xdg/Quorin/registry/HKEY_LOCAL_MACHINE.ini");
  // A relative XDG_CONFIG_HOME is not used: the path falls back to a .config folder and stays
  // absolute.
  qputenv("XDG_CONFIG_HOME", "relative/path");
  EXPECT_TRUE(Registry::HiveFile(RootKey::CurrentUser).endsWith("/.config/Quorin/registry/HKEY_CURRENT_USER.ini"));
  EXPECT_TRUE(Registry::HiveFile(RootKey::CurrentUser).startsWith("/"));
}

TEST(Registry, KeysAndNamesMatchWithoutRegardToCase) {
  testsupport::TempDir dir;
  ConfigHome home(dir.Path());
  // The stored section has no leading backslash, its value name is upper case, and its lines end
  // in CRLF.
  dir.Write("hive.ini", "[software\\Quorin\\Lumidesk]\r\nPATH=/opt/Lumidesk\r\n");
  Registry reg(RootKey::CurrentUser, dir.File("hive.ini"));
  // A leading, a missing or a trailing backslash, and any letter case, all reach the same section.
  for (const char* key : {"\\software\\Quorin\\Lumidesk", "SOFTWARE\\quorin\\LUMIDESK", "\\Software\\Quorin\\Lumidesk\\"}) {
    ASSERT_TRUE(reg.OpenKeyReadOnly(QString::fromLatin1(key))) << key;
    EXPECT_EQ(reg.ReadString("path"), "/opt/Lumidesk") << key;
    EXPECT_TRUE(reg.ValueExists("Path"));
    EXPECT_FALSE(reg.ValueExists("Other"));
    EXPECT_EQ(reg.ReadString("Other"), "");
  }
}

TEST(Registry, AMissingKeyOrHiveDoesNotOpenWithoutCreate) {
  testsupport::TempDir dir;
  Registry none(RootKey::CurrentUser, dir.File("absent.ini"));
  EXPECT_FALSE(none.OpenKeyReadOnly("\\software\\Quorin\\Lumidesk"));
  EXPECT_EQ(none.ReadString("PATH"), "");
  dir.Write("hive.ini", "[software\\Other]\r\nPATH=x\r\n");
  Registry other(RootKey::CurrentUser, dir.File("hive.ini"));
  EXPECT_FALSE(other.OpenKeyReadOnly("\\software\\Quorin\\Lumidesk"));
  // A key that is only the start of a stored section's path does not open on its own.
  EXPECT_FALSE(other.OpenKeyReadOnly("\\software"));
}

TEST(Registry, WritingCreatesTheHiveAndKeepsOtherKeys) {
  testsupport::TempDir dir;
  ConfigHome home(dir.Path());
  {
    // A default Registry uses the current user's hive, here under the temporary folder.
    Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\software\\Quorin\\Lumidesk", true));
    ASSERT_TRUE(reg.WriteString("PATH", "/opt/Lumidesk"));
    ASSERT_TRUE(reg.OpenKey("\\software\\Quorin\\Other", true));
    ASSERT_TRUE(reg.WriteString("X", "1"));
  }
  // A new object reads the hive after the first is gone, so both values must have reached the
  // file, each under its own section.
  Registry again;
  ASSERT_TRUE(again.OpenKeyReadOnly("\\Software\\Quorin\\Lumidesk"));
  EXPECT_EQ(again.ReadString("PATH"), "/opt/Lumidesk");
  ASSERT_TRUE(again.OpenKeyReadOnly("\\software\\quorin\\other"));
  EXPECT_EQ(again.ReadString("x"), "1");
}
