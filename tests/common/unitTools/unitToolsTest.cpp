#include "common/unitTools.h"

#include "common/u_common.h"
#include "platform/registry/Registry.h"
#include "platform/scene/vxControls.h"
#include "platform/scene/vxObject.h"
#include "platform/sound/Sound.h"
#include "resources/LumiResources.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <cfenv>
#include <gtest/gtest.h>

using testsupport::EnvGuard;
using testsupport::TempDir;

namespace {


// Sorting both sides makes list comparisons ignore the order of directory listing.
QStringList Sorted(QStringList l) {
  l.sort();
  return l;
}

void Touch(const QString& path) {
  QFile f(path);
  // ASSERT inside a void helper only returns from the helper; the test itself goes on.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("x");
}

class WorkToolTest : public ::testing::Test {
protected:
  // A fresh tool and an empty temporary folder for each test.
  TWorkTool FTool;
  TempDir FDir;
};

TEST_F(WorkToolTest, FileListsMatchExtensionsInsideTheListAndNamesWithCase) {
  // Covers prefix case, extension case, missing extensions, a trailing dot and a name without the
  // prefix.
  for (const char* name : {"Title_00001.jpg", "Title_00002.JPG", "title_00003.jpg", "Title_00004.jpeg",
                           "Title_00005.jpe", "Title_00006.png", "Title_00007", "notes.", "Other.jpg"})
    Touch(FDir.File(name));
  // Folders whose names end in an extension, to show which listings include folders.
  QDir(FDir.Path()).mkdir("Album.jpg");
  QDir(FDir.Path()).mkdir("Title_folder");

  struct Case {
    const char* like;  // nullptr: GetFileList
    const char* exts;
    QStringList expected;
  };
  // The file's extension is looked for inside the list text, so ".jpeg" also accepts ".jpe", and
  // ".jpg.jpeg" needs no separator. For GetFileList this includes the folder Album.jpg. The prefix
  // is case-sensitive ("title_" finds only one file) while the extension is not. An empty list or
  // "." matches nothing, not even "notes.".
  const Case cases[] = {
      {"Title_", ".jpg", {"Title_00001.jpg", "Title_00002.JPG"}},
      {"Title_", ".JPG", {"Title_00001.jpg", "Title_00002.JPG"}},
      {"title_", ".jpg", {"title_00003.jpg"}},
      {"Title_", ".jpg;.png", {"Title_00001.jpg", "Title_00002.JPG", "Title_00006.png"}},
      {nullptr, ".jpeg", {"Title_00004.jpeg", "Title_00005.jpe"}},
      {nullptr, ".jpg.jpeg",
       {"Album.jpg", "Other.jpg", "Title_00001.jpg", "Title_00002.JPG", "Title_00004.jpeg", "Title_00005.jpe",
        "title_00003.jpg"}},
      {nullptr, "", {}},
      {nullptr, ".", {}},
  };
  for (const Case& c : cases) {
    // The stale entry checks that each call clears the list before filling it.
    QStringList list{"left over"};
    if (c.like)
      FTool.GetFileListLike(list, FDir.Path() + "/", c.like, c.exts);
    else
      FTool.GetFileList(list, FDir.Path() + "/", c.exts);
    EXPECT_EQ(Sorted(list), Sorted(c.expected)) << (c.like ? c.like : "(all)") << " " << c.exts;
  }
}

TEST_F(WorkToolTest, FolderListHoldsPlainFoldersOnly) {
  QDir d(FDir.Path());
  d.mkdir("Book A");
  d.mkdir("Book B.jpg");
  d.mkdir(".hidden");
  Touch(FDir.File("file.txt"));
  // The symlink to a folder, the hidden folder and the plain file must all be left out.
  ASSERT_TRUE(QFile::link(FDir.File("Book A"), FDir.File("link")));
  QStringList list{"left over"};
  FTool.GetFolderList(list, FDir.Path() + "/");
  EXPECT_EQ(Sorted(list), QStringList({"Book A", "Book B.jpg"}));
}

TEST_F(WorkToolTest, ListsOfAMissingFolderAreEmpty) {
  QStringList list{"left over"};
  FTool.GetFileList(list, FDir.File("nothing/"), ".jpg");
  EXPECT_TRUE(list.isEmpty());
  list = QStringList{"left over"};
  // An empty folder path gives an empty list.
  FTool.GetFileListLike(list, QString(), "a", ".jpg");
  EXPECT_TRUE(list.isEmpty());
  list = QStringList{"left over"};
  FTool.GetFolderList(list, FDir.File("nothing/"));
  EXPECT_TRUE(list.isEmpty());
}

TEST_F(WorkToolTest, HexText) {
  const struct {
    int value;
    const char* hex;
  } bytes[] = {{0, "00"}, {10, "0A"}, {0x7F, "7F"}, {0xA5, "A5"}, {255, "FF"}};
  for (const auto& b : bytes) {
    EXPECT_EQ(FTool.ByteToHex(uint8_t(b.value)), b.hex);
    EXPECT_EQ(FTool.HexToByte(b.hex), b.value);
  }
  const struct {
    const char* text;
    int value;
  } reads[] = {{"0a", 10}, {"ffxyz", 255}, {"C0FFEE", 0xC0}, {"G1", 0}, {"1G", 0}, {"1", 0}, {"", 0}, {"가나", 0}};
  for (const auto& r : reads) EXPECT_EQ(FTool.HexToByte(QString::fromUtf8(r.text)), r.value) << r.text;

  // Alpha is the two digits after the '#'; with none present the result is 0.
  EXPECT_EQ(FTool.AlphaOf("#80A0B0C0"), 128);
  EXPECT_EQ(FTool.AlphaOf("#FFA0B0C0"), 255);
  EXPECT_EQ(FTool.AlphaOf("#"), 0);
  EXPECT_EQ(FTool.ColorWithAlpha("#FFA0B0C0", 128), "#80A0B0C0");
  EXPECT_EQ(FTool.ColorWithAlpha("#00000000", 255), "#FF000000");
  // The two digits after '#' are replaced even when nothing follows them, so "#FF" with 16 becomes
  // "#10".
  EXPECT_EQ(FTool.ColorWithAlpha("#FF", 16), "#10");
}

TEST_F(WorkToolTest, ScrambledTextComesBack) {
  // Includes empty text and bytes with embedded zero and high bytes, which must all survive the
  // round trip.
  const QByteArray texts[] = {QByteArray(), QByteArray("a"), QByteArray("password 123"),
                              QByteArray("\x00\xff\x80 mixed", 10)};
  for (const QByteArray& t : texts) {
    for (uint16_t key : {uint16_t(0), uint16_t(1234), uint16_t(65535)}) {
      const QByteArray enc = FTool.EncodeStr(t, key);
      // Each byte becomes two upper-case characters, so the output is twice the input length.
      EXPECT_EQ(enc.size(), t.size() * 2);
      EXPECT_EQ(enc, enc.toUpper());
      EXPECT_EQ(FTool.DecodeStr(enc, key), t);
    }
  }
  // The key changes the output, and decoding with the wrong key does not restore the text.
  EXPECT_NE(FTool.EncodeStr("same text", 1), FTool.EncodeStr("same text", 2));
  EXPECT_NE(FTool.DecodeStr(FTool.EncodeStr("same text", 1), 2), "same text");
  // An odd length or non-hex characters decode to empty text.
  EXPECT_TRUE(FTool.DecodeStr("ABC", 7).isEmpty());
  EXPECT_TRUE(FTool.DecodeStr("ZZ", 7).isEmpty());
}

TEST_F(WorkToolTest, FolderOperations) {
  QDir d(FDir.Path());
  d.mkpath("src/inner");
  Touch(FDir.File("src/inner/a.txt"));
  d.mkdir("dest");

  // Into an existing folder the copy lands inside it; elsewhere it takes the new name.
  EXPECT_TRUE(FTool.DirCopy(FDir.File("src/"), FDir.File("dest")));
  EXPECT_TRUE(QFile::exists(FDir.File("dest/src/inner/a.txt")));
  EXPECT_TRUE(FTool.DirCopy(FDir.File("src"), FDir.File("copy")));
  EXPECT_TRUE(QFile::exists(FDir.File("copy/inner/a.txt")));
  EXPECT_TRUE(QFile::exists(FDir.File("src/inner/a.txt")));

  // A folder never goes into itself.
  EXPECT_FALSE(FTool.DirCopy(FDir.File("src"), FDir.File("src/inner")));
  EXPECT_FALSE(FTool.DirMove(FDir.File("src"), FDir.File("src/inner/deeper")));
  EXPECT_FALSE(QFile::exists(FDir.File("src/inner/src")));

  EXPECT_TRUE(FTool.DirRename(FDir.File("copy"), FDir.File("renamed")));
  EXPECT_TRUE(QFile::exists(FDir.File("renamed/inner/a.txt")));
  EXPECT_FALSE(FTool.DirRename(FDir.File("renamed"), FDir.File("dest")));  // target taken

  // Moving into an existing folder nests the source inside it and removes the original.
  EXPECT_TRUE(FTool.DirMove(FDir.File("renamed"), FDir.File("dest")));
  EXPECT_TRUE(QFile::exists(FDir.File("dest/renamed/inner/a.txt")));
  EXPECT_FALSE(QFile::exists(FDir.File("renamed")));

  // The trailing slash is accepted; a second delete of the now missing folder, or an empty path,
  // returns false.
  EXPECT_TRUE(FTool.DirDelete(FDir.File("dest/")));
  EXPECT_FALSE(QFile::exists(FDir.File("dest")));
  EXPECT_FALSE(FTool.DirDelete(FDir.File("dest")));
  EXPECT_FALSE(FTool.DirDelete(QString()));
  EXPECT_FALSE(FTool.DirCopy(FDir.File("missing"), FDir.File("x")));
}

TEST_F(WorkToolTest, SpecialFoldersEndWithASlash) {
  {
    EnvGuard env("LUMIDESK_PROGRAM_FILES", FDir.Path().toUtf8());
    EXPECT_EQ(FTool.GetProgramFiles(), FDir.Path() + "/");
  }
  {
    // An empty override falls back to /opt/.
    EnvGuard env("LUMIDESK_PROGRAM_FILES", "");
    EXPECT_EQ(FTool.GetProgramFiles(), "/opt/");
  }
  TempDir home;
  // HOME and XDG_CONFIG_HOME both point into a fresh temporary folder, and the expected result is
  // HOME plus Documents/.
  EnvGuard h("HOME", home.Path().toUtf8());
  EnvGuard c("XDG_CONFIG_HOME", home.File("config").toUtf8());
  EXPECT_EQ(FTool.GetMyDocuments(), home.Path() + "/Documents/");
  EXPECT_TRUE(FTool.GetWindowsDir().endsWith('/'));
}

// The words that take three states; SAVEIN and STARTPAGE are added below with their N state only.
const char* const BookWords[] = {"CONFIG",   "CREATEEBOOK", "CREATEORVIXZOOM", "CREATEPDF",
                                  "EXIT",     "FILEOPEN",    "SAVELEFT",        "SAVERIGHT"};

TEST_F(WorkToolTest, BookWindowPicturesResolveFromTheLanguageName) {
  QStringList names;
  for (const char* word : BookWords)
    for (const char* state : {"N", "O", "D"}) names << QStringLiteral("English") + "RES_PNG_" + state + "_" + word;
  names << "EnglishRES_PNG_N_SAVEIN"
        << "EnglishRES_PNG_N_STARTPAGE";
  // 8 words times 3 states is 24, plus the 2 single-state names makes 26.
  ASSERT_EQ(names.size(), 26);
  for (const QString& name : names) {
    platform::Bitmap32 bmp;
    ASSERT_NO_THROW(FTool.LoadRes(name, bmp)) << name.toStdString();
    EXPECT_EQ(bmp.Width(), 64) << name.toStdString();
    EXPECT_EQ(bmp.Height(), 64) << name.toStdString();
    const uint32_t centre = bmp.Pixel(32, 32), corner = bmp.Pixel(0, 0);
    // Each picture is 64 by 64 with a transparent corner and a visible centre.
    EXPECT_EQ(corner >> 24, 0u) << "rounded corner is transparent: " << name.toStdString();
    EXPECT_NE(centre >> 24, 0u) << name.toStdString();
  }
  const QStringList registered = resources::ResourceNames();
  // Registered names are upper case, while the lookups above use mixed case.
  for (const QString& n : names) EXPECT_TRUE(registered.contains(n.toUpper())) << n.toStdString();
  EXPECT_TRUE(QFile(":/lumidesk/buttons/ENGLISHRES_PNG_N_CONFIG.svg").exists());
}

TEST_F(WorkToolTest, StatesOfOneButtonLookDifferent) {
  QImage n, o, d;
  // The same picture loads whatever the case of the name, and the three states must differ.
  FTool.LoadRes("englishres_png_n_exit", n);
  FTool.LoadRes("ENGLISHRES_PNG_O_EXIT", o);
  FTool.LoadRes("EnglishRes_Png_D_Exit", d);
  EXPECT_NE(n, o);
  EXPECT_NE(n, d);
  EXPECT_NE(o, d);
}

TEST_F(WorkToolTest, UnknownPicturesRaiseResourceNotFound) {
  // An unknown language, a missing state of SAVEIN, an empty word, an empty name and a non-picture
  // name each throw EResNotFound.
  for (const char* name : {"KoreanRES_PNG_N_CONFIG", "EnglishRES_PNG_O_SAVEIN", "ENGLISHRES_PNG_N_", "", "Shutter"}) {
    platform::Bitmap32 bmp;
    EXPECT_THROW(FTool.LoadRes(name, bmp), EResNotFound) << name;
  }
}

TEST_F(WorkToolTest, PressedPictureIsTheHoverPictureOnePixelDown) {
  platform::Bitmap32 hover(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) hover.SetPixel(x, y, 0xFF000000u | uint32_t(y * 3 + x + 1));
  platform::Bitmap32 down(7, 1);
  // The output is resized to the input's 3 by 3, ignoring its earlier 7 by 1.
  FTool.ConvertDownBmp(hover, down);
  ASSERT_EQ(down.Width(), 3);
  ASSERT_EQ(down.Height(), 3);
  // The picture shifts one pixel right and down: the top row and left column become transparent,
  // down(1,1) takes hover(0,0) = 1, down(1,2) takes hover(0,1) = 4, and the last row and column
  // are dropped.
  const uint32_t expected[3][3] = {{0, 0, 0}, {0, 0xFF000001u, 0xFF000002u}, {0, 0xFF000004u, 0xFF000005u}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(down.Pixel(x, y), expected[y][x]) << x << "," << y;
  platform::Bitmap32 empty, out;
  FTool.ConvertDownBmp(empty, out);
  EXPECT_TRUE(out.Empty());
}

TEST_F(WorkToolTest, PressedPictureOfAButtonComesFromItsHoverPicture) {
  TvxBitmapStateButton button;
  button.BitmapHot().SetSize(2, 2);
  button.BitmapHot().Clear(0xFF112233u);
  button.BitmapDown().SetSize(5, 5);
  button.BitmapDown().Clear(0xFFFFFFFFu);
  // The down picture is rebuilt from the hot one, so its 5 by 5 white content is replaced by a 2
  // by 2 copy where only pixel 1,1 keeps the colour.
  FTool.ConvertDownBmp(&button);
  ASSERT_EQ(button.BitmapDown().Width(), 2);
  EXPECT_EQ(button.BitmapDown().Pixel(0, 0), 0u);
  EXPECT_EQ(button.BitmapDown().Pixel(1, 0), 0u);
  EXPECT_EQ(button.BitmapDown().Pixel(0, 1), 0u);
  EXPECT_EQ(button.BitmapDown().Pixel(1, 1), 0xFF112233u);
}

TEST_F(WorkToolTest, RemovingChildrenKeepsThemAlive) {
  TvxObject root;
  // Qt owns the children through root, and QPointer shows that they still exist after removal.
  QPointer<TvxObject> a = new TvxObject(&root), b = new TvxObject(&root);
  root.AddObject(a);
  root.AddObject(b);
  ASSERT_EQ(root.ChildrenCount(), 2);
  FTool.vgRemoveChildren(&root);
  EXPECT_EQ(root.ChildrenCount(), 0);
  EXPECT_FALSE(a.isNull());
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(b->Parent(), nullptr);
  // A null object is accepted.
  FTool.vgRemoveChildren(nullptr);
}

TEST_F(WorkToolTest, ObjectListsFreeFromTheEnd) {
  QList<QObject*> list;
  QStringList order;
  for (const char* n : {"a", "b", "c"}) {
    auto* o = new QObject;
    o->setObjectName(n);
    QObject::connect(o, &QObject::destroyed, [&order, n] { order << n; });
    list << o;
  }
  // A null entry in the middle is skipped.
  list.insert(1, nullptr);
  // Without deletion the list is left untouched: all 4 entries remain and nothing is destroyed.
  FTool.ObjectListClear(list, false);
  EXPECT_EQ(list.size(), 4);
  EXPECT_TRUE(order.isEmpty());
  FTool.ObjectListClear(list, true);
  EXPECT_TRUE(list.isEmpty());
  // Objects are deleted from the last entry to the first and the list is emptied.
  EXPECT_EQ(order, QStringList({"c", "b", "a"}));

  TStringObjectList strings;
  QPointer<QObject> kept = new QObject;
  strings.append({"one", kept.data()});
  strings.append({"two", nullptr});
  // Without deletion the pairs are dropped but the object survives.
  FTool.StringObjectListClear(strings, false);
  EXPECT_TRUE(strings.isEmpty());
  EXPECT_FALSE(kept.isNull());
  strings.append({"one", kept.data()});
  FTool.StringObjectListClear(strings, true);
  EXPECT_TRUE(kept.isNull());
}

TEST_F(WorkToolTest, ShutdownCallsTheSystemCommand) {
  TempDir bin;
  const QString log = bin.File("args.txt");
  bin.Write("shutdown", ("#!/bin/sh\necho \"$@\" >> '" + log + "'\n").toUtf8());
  QFile::setPermissions(bin.File("shutdown"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EnvGuard path("PATH", bin.Path().toUtf8());
  EXPECT_TRUE(FTool.ShutdownComputer(0, true, false));
  EXPECT_TRUE(FTool.ShutdownComputer(61, false, true));
  EXPECT_TRUE(FTool.ShutdownComputer(120, false, false));
  // The delay is in seconds rounded up to whole minutes: 0 gives "now", 61 and 120 both give "+2".
  // The reboot flag picks -r instead of -h.
  EXPECT_EQ(bin.Read("args.txt"), "-h now\n-r +2\n-h +2\n");
}

TEST_F(WorkToolTest, ShutdownWithoutTheCommandFails) {
  TempDir bin;
  // PATH holds only an empty folder, so the command cannot be found.
  EnvGuard path("PATH", bin.Path().toUtf8());
  EXPECT_FALSE(FTool.ShutdownComputer(0, false, false));
}

TEST_F(WorkToolTest, FloatingPointMaskingIsUndone) {
  // The floating-point environment is per-thread state shared with other tests, so it is restored
  // at the end.
  const int before = fegetround();
  ASSERT_EQ(fesetround(FE_UPWARD), 0);
  // Disabling sets round-to-nearest and leaves no exception enabled; enabling restores the
  // rounding in force before, here upward.
  FTool.Disable8087();
  EXPECT_EQ(fegetround(), FE_TONEAREST);
  EXPECT_EQ(fegetexcept(), 0);
  FTool.Enable8087();
  EXPECT_EQ(fegetround(), FE_UPWARD);
  FTool.Enable8087();  // a second restore changes nothing
  EXPECT_EQ(fegetround(), FE_UPWARD);
  fesetround(before);
}

TEST_F(WorkToolTest, FontListIsSortedAndAppended) {
  QStringList items{"zzz first"};
  // Font names are appended after the existing item, and only the appended part is sorted.
  FTool.vgMakeFontList(items);
  ASSERT_GT(items.size(), 1);
  EXPECT_EQ(items.first(), "zzz first");
  const QStringList fonts = items.mid(1);
  EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end()));
  EXPECT_TRUE(fonts.contains("NanumGothic"));
}

TEST_F(WorkToolTest, ScreenShotHasTheScreenSize) {
  const QSize max = FTool.GetMaxMonitorSize();
  const platform::Bitmap32& shot = FTool.DesktopScreenShot();
  EXPECT_GT(shot.Width(), 0);
  EXPECT_LE(shot.Width(), max.width());
  EXPECT_LE(shot.Height(), max.height());
  // Both accessors return the same bitmap object.
  EXPECT_EQ(&shot, &FTool.GetDesktopScreenShot());
}

TEST(unitTools, InitSetsTheShutterSoundBesideTheProgram) {
  // Creates the global WorkTool; unitTools_Fini below sets it back to nullptr.
  unitTools_Init();
  ASSERT_NE(WorkTool, nullptr);
  EXPECT_EQ(WorkTool->BinaryFolder, ExecutableFolder());
  EXPECT_TRUE(WorkTool->BinaryFolder.endsWith('/'));
  // The shutter sound is looked for in the program's folder, which ends with a slash.
  EXPECT_EQ(WorkTool->ShutterSound, WorkTool->BinaryFolder + "Shutter.wav");
  unitTools_Fini();
  EXPECT_EQ(WorkTool, nullptr);
}

TEST(unitTools, ShippedShutterSoundIsAShortPlayableWav) {
  const QString bin = qEnvironmentVariable("LUMIDESK_TEST_BIN_DIR");
  ASSERT_FALSE(bin.isEmpty());
  QFile f(bin + "/Shutter.wav");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  platform::WavSound sound;
  ASSERT_TRUE(platform::ParseWav(f.readAll(), sound));
  // The sound must last over a twentieth of a second but under one: at 44100 Hz, between 2205 and
  // 44100 frames.
  EXPECT_GT(sound.FrameCount(), sound.SampleRate / 20);
  EXPECT_LT(sound.FrameCount(), sound.SampleRate);  // under a second
}

}  // namespace

TEST_F(WorkToolTest, StartAtLogInNeedsAnExistingRunKey) {
  const QString hive = platform::Registry::HiveFile(platform::RootKey::LocalMachine);
  platform::Registry reg(platform::RootKey::LocalMachine);
  // An existing Run key would make registration succeed, so the test cannot check the failure path
  // on such a machine.
  if (reg.KeyExists("Software\\Microsoft\\Windows\\CurrentVersion\\Run"))
    GTEST_SKIP() << "this machine has a Run key already";
  const bool hiveExisted = QFile::exists(hive);
  EXPECT_FALSE(FTool.RegisterToStartProgram());
  // Registration fails without creating the key, so the hive file neither appears nor disappears.
  EXPECT_EQ(QFile::exists(hive), hiveExisted);  // the key is opened, never created
}
