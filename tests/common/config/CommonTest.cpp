#include "common/u_common.h"
#include "common/unitDefine.h"
#include "platform/registry/Registry.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>

using testsupport::TempDir;

namespace {
QByteArray JfifJpegHead() {
  // SOI, APP0 length 16, "JFIF\0", version 1.1, units 0, density 1x1, no thumbnail, then EOI.
  return QByteArray::fromHex("FFD8FFE000104A46494600010100000100010000FFD9");
}
}  // namespace

TEST(SetJpegDensity, WritesUnitsAndDensityBigEndian) {
  TempDir dir;
  dir.Write("a.jpg", JfifJpegHead());
  SetJpegDensity(dir.File("a.jpg"), 300, 300);
  const QByteArray after = dir.Read("a.jpg");
  ASSERT_EQ(after.size(), JfifJpegHead().size());
  EXPECT_EQ(after.mid(13, 5), QByteArray::fromHex("01012C012C"));
  EXPECT_EQ(after.mid(11, 2), QByteArray::fromHex("0101"));  // version untouched
  EXPECT_EQ(after.mid(18), JfifJpegHead().mid(18));

  SetJpegDensity(dir.File("a.jpg"), 65836, 72);  // only the low 16 bits count
  EXPECT_EQ(dir.Read("a.jpg").mid(13, 5), QByteArray::fromHex("01012C0048"));
}

TEST(SetJpegDensity, FilesWithoutAnEarlyTagAreUnchanged) {
  const QByteArray png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452");
  const QByteArray bmp = QByteArray("BM") + QByteArray(60, '\0');
  const QByteArray late = QByteArray::fromHex("FFD8FFE1") + QByteArray(60, 'x') + JfifJpegHead().mid(6);
  const QByteArray shortTag = QByteArray::fromHex("FFD8FFE000104A4649460001");  // ends inside the header
  for (const QByteArray& content : {png, bmp, late, shortTag, QByteArray()}) {
    TempDir dir;
    dir.Write("f", content);
    SetJpegDensity(dir.File("f"), 300, 300);
    EXPECT_EQ(dir.Read("f"), content);
  }
}

TEST(SetJpegDensity, UnopenableFileRaises) {
  TempDir dir;
  EXPECT_THROW(SetJpegDensity(dir.File("missing.jpg"), 300, 300), std::runtime_error);
}

// ctest runs it as an unprivileged user also when run as root.
TEST(SetJpegDensity, ReadOnlyFileRaises) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes every file";
  TempDir dir;
  dir.Write("ro.jpg", JfifJpegHead());
  ::chmod(dir.File("ro.jpg").toLocal8Bit().constData(), 0444);
  EXPECT_THROW(SetJpegDensity(dir.File("ro.jpg"), 300, 300), std::runtime_error);
  EXPECT_EQ(dir.Read("ro.jpg"), JfifJpegHead());
}

TEST(Common, AppPathIsTheExecutableFolderWithASlash) {
  u_common_Init();
  EXPECT_TRUE(AppPath.endsWith('/'));
  EXPECT_TRUE(QFile::exists(AppPath + "config_test"));
  EXPECT_EQ(TtsVoiceNames[2], QString::fromUtf8("영어 여"));
  u_common_Fini();
  unitDefine_Init();
  EXPECT_EQ(BoardMenuType, 2);
  EXPECT_EQ(ProductVariant, 0);
  EXPECT_EQ(OCRFileExt[ocrPDF], ".pdf");
  EXPECT_EQ(OCRLanguageCode[ocrKorean], 48);
}

TEST(Common, RecordInstallPathPointsTheUpdaterAtThisFolder) {
  testsupport::TempDir home;
  testsupport::EnvGuard config("XDG_CONFIG_HOME", home.Path().toUtf8());
  u_common_Init();
  const QString folder = AppPath.chopped(1);
  const QString hive = home.File("Quorin/registry/HKEY_CURRENT_USER.ini");
  const auto pathValue = [&] {
    platform::Registry reg;
    return reg.OpenKeyReadOnly("\\software\\Quorin\\Lumidesk") ? reg.ReadString("PATH") : QString("(no key)");
  };

  ASSERT_TRUE(RecordInstallPath());
  EXPECT_EQ(pathValue(), folder);

  // Another copy that still holds the program keeps its place: a build tree
  // or a test run does not take the installed updater away from it.
  testsupport::TempDir installed;
  installed.Write(QFileInfo(QCoreApplication::applicationFilePath()).fileName(), "program");
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\software\\Quorin\\Lumidesk", true));
    ASSERT_TRUE(reg.WriteString("PATH", installed.Path()));
    ASSERT_TRUE(reg.WriteString("UpdateServer", "http://127.0.0.1:9"));
  }
  ASSERT_TRUE(RecordInstallPath());
  EXPECT_EQ(pathValue(), installed.Path());

  // A recorded folder that no longer holds the program is replaced; the
  // key's other values stay.
  {
    platform::Registry reg;
    ASSERT_TRUE(reg.OpenKey("\\software\\Quorin\\Lumidesk", true));
    ASSERT_TRUE(reg.WriteString("PATH", installed.File("gone")));
  }
  ASSERT_TRUE(RecordInstallPath());
  EXPECT_EQ(pathValue(), folder);
  platform::Registry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\software\\Quorin\\Lumidesk"));
  EXPECT_EQ(reg.ReadString("UpdateServer"), "http://127.0.0.1:9");

  // A registry that cannot be written is reported, never thrown.
  QFile::remove(hive);
  ASSERT_TRUE(QDir(home.File("Quorin/registry")).removeRecursively());
  QFile blocker(home.File("Quorin/registry"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(RecordInstallPath());
  u_common_Fini();
}
