#include "common/u_Config.h"
#include "common/u_common.h"
#include "platform/vcl/Application.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <cerrno>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;

namespace {
// Points the program folder at a fresh temporary folder for one test.
struct ProgramFolder {
  TempDir dir;
  ProgramFolder() { AppPath = dir.Path() + "/"; }
  ~ProgramFolder() { AppPath.clear(); }
};
}  // namespace

TEST(Config, FreshFolderGetsDefaultsAndEveryKeyWrittenBack) {
  ProgramFolder pf;
  {
    TConfig c;
    EXPECT_EQ(c.DefaultConfig.SaveResolution, crNone);
    EXPECT_EQ(c.DefaultConfig.RecordResolution, cr640x480);
    EXPECT_EQ(c.DefaultConfig.SaveImageFormat, cfJPG);
    EXPECT_EQ(c.DefaultConfig.DefaultRotation, rvRotate90);
    EXPECT_EQ(c.DefaultConfig.OCRLanguage, ocrKorean);
    EXPECT_FALSE(c.DefaultConfig.MenuSizeLarge);
    EXPECT_EQ(c.DefaultConfig.SavePath, AppPath + "save");
    EXPECT_EQ(c.DefaultConfig.TTSEnglishPath, AppPath + "save");
    EXPECT_TRUE(QDir(AppPath + "save").exists());
  }
  const QString expected = QString(
      "[DEVICE]\r\nDevice=\r\nFormat=\r\n\r\n"
      "[SAVE]\r\nResolution=0\r\nRecordResolution=2\r\nPath=%1save\r\nImageFormat=0\r\nBoardSavePath=\r\n"
      "DefaultRotation=1\r\n\r\n"
      "[LINK]\r\nImageEditor=\r\nTTSEnglishPath=%1save\r\n\r\n"
      "[OTHER]\r\nMenuSize=0\r\nOCROption=0\r\nSearchSiteIndex=0\r\n").arg(AppPath);
  EXPECT_EQ(QString::fromUtf8(pf.dir.Read("config.ini")), expected);
}

TEST(Config, StoredValuesAndOutOfRangeFallbacks) {
  struct Case { const char* body; TRotateValue rotation; TCaptureFormat format; TCaptureResolution res; bool large; };
  const Case cases[] = {
      {"[SAVE]\nDefaultRotation=3\nImageFormat=2\nResolution=6\n[OTHER]\nMenuSize=2\n", rvRotate270, cfPNG,
       cr2048x1536, true},
      {"[SAVE]\nDefaultRotation=-1\nImageFormat=7\nResolution=9\n", rvRotate90, cfJPG, crNone, false},
      {"[save]\ndefaultrotation=0\nImageFormat=abc\nResolution=0x2\n", rvRotate0, cfJPG, cr640x480, false},
      {"[SAVE]\nDefaultRotation=256\n", rvRotate0, cfJPG, crNone, false},  // low eight bits
  };
  for (const Case& c : cases) {
    ProgramFolder pf;
    pf.dir.Write("config.ini", c.body);
    TConfig cfg;
    EXPECT_EQ(cfg.DefaultConfig.DefaultRotation, c.rotation) << c.body;
    EXPECT_EQ(cfg.DefaultConfig.SaveImageFormat, c.format) << c.body;
    EXPECT_EQ(cfg.DefaultConfig.SaveResolution, c.res) << c.body;
    EXPECT_EQ(cfg.DefaultConfig.MenuSizeLarge, c.large) << c.body;
  }
}

TEST(Config, MenuSizeTwoIsWrittenBackAsOne) {
  ProgramFolder pf;
  pf.dir.Write("config.ini", "[OTHER]\nMenuSize=2\n");
  { TConfig c; }
  EXPECT_TRUE(pf.dir.Read("config.ini").contains("MenuSize=1\n"));
}

TEST(Config, SavePathFolderIsCreatedAndEmptyPathFallsBack) {
  {
    ProgramFolder pf;
    const QString nested = pf.dir.Path() + "/a/b/c";
    pf.dir.Write("config.ini", ("[SAVE]\nPath=" + nested + "\n").toUtf8());
    TConfig c;
    EXPECT_TRUE(QDir(nested).exists());
    EXPECT_EQ(c.DefaultConfig.TTSEnglishPath, nested);
  }
  {
    ProgramFolder pf;
    pf.dir.Write("config.ini", "[SAVE]\nPath=\n");
    TConfig c;
    EXPECT_EQ(c.DefaultConfig.SavePath, AppPath + "save");
    EXPECT_TRUE(QDir(AppPath + "save").exists());
  }
}

TEST(Config, CommentsUnknownKeysAndSectionCaseSurviveWriteBack) {
  ProgramFolder pf;
  const QByteArray before =
      "; kept comment\r\n[device]\r\nDevice=Cam A\r\nVendorKey=42\r\n\r\n[other]\r\n; another\r\n"
      "SearchSiteIndex=3\r\nMenuSize=1\r\nOCROption=1\r\n";
  pf.dir.Write("config.ini", before);
  {
    TConfig c;
    EXPECT_EQ(c.DefaultConfig.VideoDevice, "Cam A");
    EXPECT_EQ(c.DefaultConfig.SearchSiteIndex, 3);
    EXPECT_EQ(c.DefaultConfig.OCRLanguage, ocrEnglish);
    c.DefaultConfig.VideoDevice = "Cam B";
  }
  const QString after = QString::fromUtf8(pf.dir.Read("config.ini"));
  EXPECT_TRUE(after.startsWith("; kept comment\r\n[device]\r\nDevice=Cam B\r\nVendorKey=42\r\nFormat=\r\n\r\n"
                               "[other]\r\n; another\r\nSearchSiteIndex=3\r\nMenuSize=1\r\nOCROption=1\r\n"))
      << after.toStdString();
  EXPECT_TRUE(after.contains("[SAVE]\r\n"));
  EXPECT_TRUE(after.contains("[LINK]\r\n"));
}

TEST(VideoConfig, ContrastIsReadFromItsOwnKeyOnly) {
  ProgramFolder pf;
  pf.dir.Write("video.ini", "[VideoProperty]\nCONTRAST=12\nBRIGHTNESS=0x10\nGAIN=-3\n");
  TVideoPropertyConfig v;
  EXPECT_EQ(v.PropertyRecord.Contrast, VideoPropertyUnset);
  EXPECT_EQ(v.PropertyRecord.Brightness, 16);
  EXPECT_EQ(v.PropertyRecord.Gain, -3);
  EXPECT_EQ(v.PropertyRecord.Hue, VideoPropertyUnset);
}

TEST(OCRConfig, DefaultsAndValues) {
  ProgramFolder pf;
  {
    TOCRConfig o;
    EXPECT_FALSE(o.Value.UseOption);
    EXPECT_EQ(o.Value.Dilate, 1);
    o.Value.Rotation = 3;
    o.Value.Deskew = true;
  }
  TOCRConfig again;
  EXPECT_EQ(again.Value.Rotation, 3);
  EXPECT_TRUE(again.Value.Deskew);
  EXPECT_EQ(pf.dir.Read("ocrconfig.ini"),
            QByteArray("[OCR]\r\nUseOption=0\r\nDeskew=1\r\nGreyscale=0\r\nRemoveLines=0\r\nRotation=3\r\n"
                       "Dilate=1\r\nMinPixel=0\r\n"));
}

TEST(Config, AnUnwritableFileDoesNotStopTheOthers) {
  ProgramFolder pf;
  ASSERT_TRUE(QDir().mkpath(pf.dir.File("config.ini")));  // a folder where the file should be
  u_Config_Init();
  VideoPropertyConfig->PropertyRecord.Brightness = 7;
  EXPECT_NO_THROW(u_Config_Fini());
  EXPECT_EQ(Config, nullptr);
  EXPECT_TRUE(pf.dir.Read("video.ini").contains("BRIGHTNESS=7"));
  EXPECT_TRUE(pf.dir.Read("ocrconfig.ini").contains("[OCR]"));

  // The user is told once, in one box naming the file, not only on stderr.
  QStringList boxes;
  platform::MessageBoxHandler old = platform::SetMessageBoxHandler(
      [&](QWidget*, const QString& text, const QString& caption, int) {
        EXPECT_EQ(caption, QString::fromUtf8("루미데스크"));  // the application's title, as everywhere
        boxes << text;
        return platform::idOK;
      });
  EXPECT_TRUE(TellSettingsNotSaved());
  EXPECT_FALSE(TellSettingsNotSaved());
  SettingsNotSaved(pf.dir.File("config.ini"));  // the next failing write of the same file
  EXPECT_FALSE(TellSettingsNotSaved());
  platform::SetMessageBoxHandler(old);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains(pf.dir.File("config.ini"))) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains(QString::fromUtf8("파일이 아닙니다"))) << boxes[0].toStdString();  // why
  EXPECT_FALSE(boxes[0].contains("video.ini"));
  // After an ending signal nobody is there to click: stderr only.
  SettingsNotSaved(pf.dir.File("video.ini"), ENOSPC);
  platform::SetMessageBoxHandler([&](QWidget*, const QString& text, const QString&, int) {
    boxes << text;
    return platform::idOK;
  });
  EXPECT_FALSE(TellSettingsNotSaved(false));
  platform::SetMessageBoxHandler(old);
  EXPECT_EQ(boxes.size(), 1);
  pf.dir.Write("kept.ini", "[S]\n");
  ASSERT_EQ(::chmod(pf.dir.File("kept.ini").toLocal8Bit().constData(), 0444), 0);  // read-only, also for root
  EXPECT_EQ(UnwritableFiles({pf.dir.File("config.ini"), pf.dir.File("video.ini"), pf.dir.File("new.ini"),
                             pf.dir.File("kept.ini")}),
            (QStringList{pf.dir.File("config.ini"), pf.dir.File("kept.ini")}));
}

// An install for every user: the program folder cannot be written, so the
// settings go to the user's configuration folder and pictures to the user's
// pictures folder, both created; nothing is written in the program folder.
TEST(Config, UnwritableProgramFolderUsesTheUsersFolders) {
  TempDir top;
  testsupport::EnvGuard config("XDG_CONFIG_HOME", top.File("cfg").toUtf8());
  testsupport::EnvGuard pictures("XDG_PICTURES_DIR", top.File("pics").toUtf8());
  // Not a folder at all: unwritable even for root, who may write anywhere else.
  top.Write("prog", "a file");
  AppPath = top.File("prog") + "/";
  u_Config_Init();
  EXPECT_EQ(Config->FileName(), top.File("cfg/Lumidesk/config.ini"));
  EXPECT_EQ(Config->DefaultConfig.SavePath, top.File("pics/Lumidesk"));
  EXPECT_EQ(Config->DefaultConfig.TTSEnglishPath, top.File("pics/Lumidesk"));
  EXPECT_TRUE(QDir(top.File("pics/Lumidesk")).exists());
  Config->DefaultConfig.DefaultRotation = rvRotate180;
  VideoPropertyConfig->PropertyRecord.Gain = 5;
  u_Config_Fini();
  EXPECT_FALSE(TellSettingsNotSaved());
  for (const char* name : {"config.ini", "video.ini", "ocrconfig.ini"})
    EXPECT_TRUE(QFile::exists(top.File(QString("cfg/Lumidesk/") + name))) << name;
  u_Config_Init();
  EXPECT_EQ(Config->DefaultConfig.DefaultRotation, rvRotate180);
  EXPECT_EQ(VideoPropertyConfig->PropertyRecord.Gain, 5);
  u_Config_Fini();
  AppPath.clear();
}

// Where the settings and pictures go by the program folder's layout, each
// folder writable: only an installed copy (lib/lumidesk with its programfiles)
// uses the user's folders; a build tree or a copy elsewhere keeps them beside
// the program.
TEST(Config, AnInstalledCopyUsesTheUsersFoldersAlsoWhenWritable) {
  struct Case { const char* folder; bool programfiles; bool userFolders; };
  const Case cases[] = {
      {"prefix/lib/lumidesk", true, true},
      {"prefix/lib/lumidesk", false, false},  // no install layout
      {"build/run/bin", false, false},
      {"copy/lumidesk", true, false},          // a program folder copied elsewhere
      {"prefix/lib/lumidesk-old", true, false},
  };
  for (const Case& c : cases) {
    TempDir top;
    testsupport::EnvGuard config("XDG_CONFIG_HOME", top.File("cfg").toUtf8());
    testsupport::EnvGuard pictures("XDG_PICTURES_DIR", top.File("pics").toUtf8());
    const QString folder = top.File(c.folder);
    ASSERT_TRUE(QDir().mkpath(c.programfiles ? folder + "/programfiles" : folder));
    AppPath = folder + "/";
    EXPECT_EQ(SettingsPath().toStdString(), (c.userFolders ? top.File("cfg/Lumidesk/") : AppPath).toStdString())
        << c.folder;
    EXPECT_EQ(DefaultSavePath().toStdString(),
              (c.userFolders ? top.File("pics/Lumidesk") : AppPath + "save").toStdString())
        << c.folder;
  }
  AppPath.clear();
}

// ~/.config/Lumidesk a link whose folder is not made yet (a dotfiles store
// not filled in): the folder it names is made, as a missing folder is, and
// the settings are written there, the link kept.
TEST(Config, ASettingsFolderLinkedToAMissingFolderGetsItMade) {
  struct Case { const char* what; QString link; };
  const Case cases[] = {
      {"relative, two folders missing", "../dotfiles/lumidesk"},
      {"absolute", QString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir top;
    testsupport::EnvGuard config("XDG_CONFIG_HOME", top.File("cfg").toUtf8());
    testsupport::EnvGuard pictures("XDG_PICTURES_DIR", top.File("pics").toUtf8());
    ASSERT_TRUE(QDir().mkpath(top.File("cfg")));
    const QString to = c.link.isEmpty() ? top.File("dotfiles/lumidesk") : c.link;
    ASSERT_EQ(::symlink(to.toLocal8Bit().constData(), top.File("cfg/Lumidesk").toLocal8Bit().constData()), 0);
    top.Write("prog", "a file");  // a program folder that holds no settings
    AppPath = top.File("prog") + "/";
    u_Config_Init();
    Config->DefaultConfig.DefaultRotation = rvRotate180;
    u_Config_Fini();
    EXPECT_FALSE(TellSettingsNotSaved(false));
    EXPECT_TRUE(QFileInfo(top.File("cfg/Lumidesk")).isSymLink());
    for (const char* name : {"config.ini", "video.ini", "ocrconfig.ini"})
      EXPECT_TRUE(QFileInfo(top.File(QString("dotfiles/lumidesk/") + name)).isFile()) << name;
    AppPath.clear();
  }
}

// A capture folder stored in another code page than UTF-8 (as a Korean
// Windows wrote it) is written back with its own bytes at the end, the
// settings that changed beside it.
TEST(Config, AFolderNameInAnotherCodePageIsWrittenBackAsItWas) {
  ProgramFolder pf;
  const QByteArray path = pf.dir.Path().toLocal8Bit() + "/\xBB\xE7\xC1\xF8";  // "사진" in CP949
  pf.dir.Write("config.ini", "[SAVE]\r\nPath=" + path + "\r\nImageFormat=0\r\n");
  u_Config_Init();
  Config->DefaultConfig.SaveImageFormat = cfPNG;
  u_Config_Fini();
  const QByteArray after = pf.dir.Read("config.ini");
  EXPECT_TRUE(after.startsWith("[SAVE]\r\nPath=" + path + "\r\nImageFormat=2\r\n")) << after.toStdString();
}
