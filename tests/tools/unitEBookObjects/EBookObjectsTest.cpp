// Crop areas, their settings file, and the page manager's folder scan and shots.
#include "tools/unitEBookObjects.h"

#include "common/u_Config.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "common/unitTools.h"
#include "platform/codecs/Codecs.h"
#include "platform/ini/IniFile.h"
#include "platform/scene/vxScene.h"
#include "platform/vcl/Application.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitUntil.h"
#include "ocr/unitOCRAssist.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <limits>
#include <memory>
#include <utility>

using testsupport::TempDir;

namespace {

// Four flat quadrants, so a crop's place shows in its colours after JPEG.
TvxBitmap Quadrants(int W, int H) {
  TvxBitmap b(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      b.SetPixel(x, y, y < H / 2 ? (x < W / 2 ? 0xFFE00000 : 0xFF00C000) : (x < W / 2 ? 0xFF0000E0 : 0xFFF0F0F0));
  return b;
}

bool Near(uint32_t A, uint32_t B, int ATol = 24) {
  for (int s : {0, 8, 16})
    if (std::abs(int((A >> s) & 0xFF) - int((B >> s) & 0xFF)) > ATol) return false;
  return true;
}

class EBook : public ::testing::Test {
protected:
  void SetUp() override {
    u_common_Init();
    AppPath = prog.Path() + "/";
    unitTools_Init();
    u_Language_Init();
    oldBox = platform::SetMessageBoxHandler([this](QWidget*, const QString& text, const QString& caption, int flags) {
      boxes << caption + "|" + text;
      return (flags & platform::mbYesNo) ? answer : platform::idOK;
    });
    root = new TvxLayout;
    root->SetSize(1000, 800);
    image = new TvxImage(root);
    root->AddObject(image);
    left = new TEBookArea(nullptr, root, eapLeft);
    right = new TEBookArea(nullptr, root, eapRight);
    manager = std::make_unique<TEBookManager>();
    list = new TvxListBox(root);
    root->AddObject(list);
    manager->Set_ListBox(list);
    manager->Set_LeftArea(left);
    manager->Set_RightArea(right);
  }
  void TearDown() override {
    manager.reset();
    delete left;
    delete right;
    delete root;
    platform::SetMessageBoxHandler(oldBox);
    u_Language_Fini();
    unitTools_Fini();
    u_common_Fini();
  }
  // The picture shown at (10, 20) in 100 by 100 view units, ABitmap behind it.
  void ShowPicture(const TvxBitmap& ABitmap) {
    image->SetBounds(10, 20, 100, 100);
    image->SetBitmap(ABitmap);
  }
  void OpenFolder(const QString& ATitle = "Atlas") {
    manager->SetWorkTitle(ATitle);
    manager->SetWorkFolder(work.Path() + "/");
  }
  QString Page(int N) const { return work.File(QString::asprintf("Atlas_%.5d.jpg", N)); }
  QStringList ListedNames() const {
    QStringList out;
    for (int i = 0; i < list->Count(); ++i)
      if (auto* item = dynamic_cast<TEBookListBoxItem*>(list->ListItems(i))) out << QFileInfo(item->ItemPath()).fileName();
    return out;
  }

  TempDir prog, work;
  platform::MessageBoxHandler oldBox;
  QStringList boxes;
  int answer = platform::idNo;
  TvxLayout* root = nullptr;
  TvxImage* image = nullptr;
  TvxListBox* list = nullptr;
  TEBookArea *left = nullptr, *right = nullptr;
  std::unique_ptr<TEBookManager> manager;
};

TEST(EBookNames, PageNumbersAndFileNames) {
  const struct {
    const char* name;
    int page;
  } cases[] = {{"Atlas_00011.jpg", 11}, {"Atlas_cover.jpg", 0}, {"x_99999.JPG", 99999}, {"12345", 12345},
               {"a.b_00007.jpg", 7},    {"short_7.jpg", 0},     {"Atlas_-0001.jpg", -1}, {".jpg", 0}};
  for (const auto& c : cases) EXPECT_EQ(EBookPageNumber(c.name), c.page) << c.name;
  EXPECT_EQ(EBookPageFileName("/b/Atlas/", "Atlas", 7), "/b/Atlas/Atlas_00007.jpg");
  EXPECT_EQ(EBookLimitText("over %s pages; PDF up to %s; %s stays", 500), "over 500 pages; PDF up to 500; %s stays");
}

TEST_F(EBook, WithoutASettingsFileAreasStartAtTheirDefaultsAndTheEndWritesBothSections) {
  for (TEBookArea* a : {left, right}) {
    EXPECT_EQ(a->Position().X, 0);
    EXPECT_EQ(a->Position().Y, 0);
    EXPECT_EQ(a->Width(), 50);
    EXPECT_EQ(a->Height(), 50);
    EXPECT_TRUE(a->Selected());
    EXPECT_EQ(a->SelPoint()->Position().X, 50);
  }
  // A fresh area shows its own colour whatever Selected says.
  EXPECT_EQ(left->Stroke().Color, vxColorFromStr("#FFFA3030"));
  EXPECT_EQ(right->Stroke().Color, vxColorFromStr("#FF55D510"));
  EXPECT_FALSE(QFileInfo::exists(EBookConfigFile()));
  {
    // Never laid out over a picture: nothing to remember.
    TEBookArea unused(nullptr, root, eapLeft);
  }
  EXPECT_FALSE(QFileInfo::exists(EBookConfigFile()));

  // Written in C notation even under a comma-decimal locale.
  const QLocale old;
  QLocale::setDefault(QLocale(QLocale::German));
  left->SetBounds(12.5f, 7, 300.25f, 400);
  right->SetSelected(false);
  left->SetLaidOut(true);
  right->SetLaidOut(true);
  delete left;
  delete right;
  left = right = nullptr;
  QLocale::setDefault(old);
  const platform::IniFile ini(EBookConfigFile());
  EXPECT_EQ(ini.ReadString("AreaInfo_0", "PositionX", ""), "12.5");
  EXPECT_EQ(ini.ReadString("AreaInfo_0", "Width", ""), "300.25");
  EXPECT_EQ(ini.ReadString("AreaInfo_0", "Type", ""), "0");
  EXPECT_EQ(ini.ReadString("AreaInfo_1", "Type", ""), "1");
  EXPECT_EQ(ini.ReadString("AreaInfo_1", "Selected", ""), "0");

  // Read back by the next areas.
  TEBookArea again(nullptr, root, eapLeft);
  EXPECT_EQ(again.Position().X, 12.5f);
  EXPECT_EQ(again.Width(), 300.25f);
}

TEST_F(EBook, UnreadableOrNonFiniteNumbersTakeTheirDefaults) {
  prog.Write("EBookConfig.ini",
             "[AreaInfo_0]\nPositionX=nan\nPositionY=inf\nWidth=1e999\nHeight=abc\nSelected=0\n"
             "[AreaInfo_1]\nPositionX=3,5\nPositionY=-2.25\nWidth=80\nHeight=90\n");
  const TEBookAreaInfo a = ReadEBookAreaInfo(EBookConfigFile(), eapLeft);
  EXPECT_EQ(a.PositionX, 0);
  EXPECT_EQ(a.PositionY, 0);
  EXPECT_EQ(a.Width, 50);
  EXPECT_EQ(a.Height, 50);
  EXPECT_FALSE(a.Selected);
  const TEBookAreaInfo b = ReadEBookAreaInfo(EBookConfigFile(), eapRight);
  EXPECT_EQ(b.PositionX, 0);  // a comma is not a decimal point in this file
  EXPECT_EQ(b.PositionY, -2.25f);
  EXPECT_EQ(b.Width, 80);
  EXPECT_TRUE(b.Selected);
}

TEST_F(EBook, GripStaysOnThePictureAndSpansTheArea) {
  ShowPicture(Quadrants(8, 8));
  left->SetBounceObject(image);
  left->SetBounds(50, 60, 20, 20);
  left->SelPoint()->SetPosition(500, 5);  // dragged far right and above the picture
  left->SelPointTrack();
  EXPECT_EQ(left->SelPoint()->Position().X, 110);
  EXPECT_EQ(left->SelPoint()->Position().Y, 20);
  // Above the corner: the rectangle's origin moves up to the grip.
  EXPECT_EQ(left->Position().X, 50);
  EXPECT_EQ(left->Position().Y, 20);
  EXPECT_EQ(left->Width(), 60);
  EXPECT_EQ(left->Height(), 40);
}

TEST_F(EBook, AFolderOfThirteenPagesListsAllAndContinuesAtTwelve) {
  const QImage page = Quadrants(64, 48).ToImage();
  for (int i = 0; i < 12; ++i) platform::SavePicture(page, Page(i));
  platform::SavePicture(page, work.File("Atlas_cover.jpg"));
  platform::SavePicture(page, work.File("Other_00050.jpg"));  // another title
  work.Write("Atlas_00070.png", "not a page");                 // another kind
  OpenFolder();
  EXPECT_EQ(manager->LastPage(), 12);
  const QStringList names = ListedNames();
  ASSERT_EQ(names.size(), 13);
  EXPECT_EQ(names.first(), "Atlas_00000.jpg");
  EXPECT_EQ(names[11], "Atlas_00011.jpg");
  EXPECT_EQ(names.last(), "Atlas_cover.jpg");
  // Thumbnails fit 200 by 200 without being enlarged.
  auto* item = dynamic_cast<TEBookListBoxItem*>(list->ListItems(0));
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(testsupport::WaitUntil([&] { return item->ItemImage().Width() == 64; }));
  EXPECT_TRUE(boxes.isEmpty());
}

// The thumbnails are made off the window's thread, one after another in the
// list's order; a page that cannot be read keeps its place, and the user is
// told which file it is.
TEST_F(EBook, AnUnreadablePageIsToldAndThumbnailsComeOffTheWindowsThread) {
  const QImage page = Quadrants(64, 48).ToImage();
  platform::SavePicture(page, Page(0));
  work.Write("Atlas_00001.jpg", "not a picture at all");
  platform::SavePicture(page, Page(2));
  OpenFolder();
  ASSERT_EQ(ListedNames(), (QStringList{"Atlas_00000.jpg", "Atlas_00001.jpg", "Atlas_00002.jpg"}));
  auto item = [&](int i) { return dynamic_cast<TEBookListBoxItem*>(list->ListItems(i)); };
  // Nothing decoded on the window's thread: no picture until its events run.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(item(i)->ItemImage().Empty()) << i;
  EXPECT_TRUE(boxes.isEmpty());
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !item(2)->ItemImage().Empty(); }));
  EXPECT_EQ(item(0)->ItemImage().Width(), 64);
  EXPECT_TRUE(item(1)->ItemImage().Empty());
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains(Page(1))) << boxes[0].toStdString();
}

// A list filled anew while the last one's thumbnails are still being made
// shows only its own: a thumbnail of the old list that was being decoded
// then never lands on the new one.
TEST_F(EBook, ARefilledListGetsOnlyItsOwnThumbnails) {
  QImage noise(4000, 3000, QImage::Format_RGB32);  // a noisy page takes a while to decode
  for (int y = 0; y < noise.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(noise.scanLine(y));
    for (int x = 0; x < noise.width(); ++x) row[x] = 0xFFE00000u | (quint32(x * 7919 + y * 104729) * 2654435761u >> 24);
  }
  for (int i = 0; i < 4; ++i) platform::SavePicture(noise, Page(i));
  QImage blue(64, 48, QImage::Format_RGB32);
  blue.fill(0xFF0000E0u);
  for (int i = 0; i < 3; ++i) platform::SavePicture(blue, work.File(QString::asprintf("Birds_%.5d.jpg", i)));
  OpenFolder("Atlas");
  ASSERT_EQ(list->Count(), 4);
  manager->SetWorkTitle("Birds");  // while the first page of Atlas is being decoded
  ASSERT_EQ(ListedNames(), (QStringList{"Birds_00000.jpg", "Birds_00001.jpg", "Birds_00002.jpg"}));
  auto item = [&](int i) { return dynamic_cast<TEBookListBoxItem*>(list->ListItems(i)); };
  ASSERT_TRUE(testsupport::WaitUntil([&] { return !item(2)->ItemImage().Empty(); }));
  // Time for any late thumbnail of the old list to come in.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(item(i)->ItemImage().Width(), 64) << i;
    EXPECT_TRUE(Near(item(i)->ItemImage().Pixel(10, 10), 0xFF0000E0u)) << i;
  }
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(EBook, ShotsCutTheOverlapOfAreaAndPicture) {
  OpenFolder();
  EXPECT_EQ(manager->LastPage(), 0);
  EXPECT_EQ(list->Count(), 0);
  ShowPicture(Quadrants(200, 200));  // two bitmap pixels per view unit
  // Sticks out left of the picture: only its 30 by 40 units over the picture count.
  left->SetBounds(-10, 20, 50, 40);
  ASSERT_TRUE(manager->ShotLeft(image));
  const QImage first = platform::LoadPicture(Page(0));
  EXPECT_EQ(first.size(), QSize(60, 80));
  EXPECT_TRUE(Near(first.pixel(30, 40), 0xFFE00000));
  // Wholly inside, over the bottom-right quadrant.
  right->SetBounds(70, 80, 30, 30);
  ASSERT_TRUE(manager->ShotRight(image));
  const QImage second = platform::LoadPicture(Page(1));
  EXPECT_EQ(second.size(), QSize(60, 60));
  EXPECT_TRUE(Near(second.pixel(30, 30), 0xFFF0F0F0));
  EXPECT_EQ(manager->LastPage(), 2);
  EXPECT_EQ(manager->ShotCount(), 2);
  EXPECT_EQ(ListedNames(), (QStringList{"Atlas_00000.jpg", "Atlas_00001.jpg"}));
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(EBook, RefusedShotsWriteNothingAndKeepTheNumber) {
  ShowPicture(Quadrants(200, 200));
  left->SetBounds(20, 30, 40, 40);
  // No work folder yet.
  EXPECT_FALSE(manager->ShotLeft(image));
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].endsWith(LanguageTexts->u_EBookUI().MsgNoneFolder));
  OpenFolder();
  // An area beside the picture.
  left->SetBounds(300, 300, 40, 40);
  EXPECT_FALSE(manager->ShotLeft(image));
  // Before the first frame.
  left->SetBounds(20, 30, 40, 40);
  image->SetBitmap(TvxBitmap());
  EXPECT_FALSE(manager->ShotLeft(image));
  EXPECT_EQ(boxes.size(), 3);
  EXPECT_EQ(manager->LastPage(), 0);
  EXPECT_EQ(manager->ShotCount(), 0);
  EXPECT_TRUE(QDir(work.Path()).entryList(QDir::Files).isEmpty());
}

TEST_F(EBook, AnExistingPageIsReplacedOnlyAfterYes) {
  ShowPicture(Quadrants(200, 200));
  left->SetBounds(10, 20, 40, 40);
  work.Write("Atlas_00007.jpg", "old page");
  OpenFolder();
  EXPECT_EQ(manager->LastPage(), 8);
  manager->SetLastPage(7);
  EXPECT_FALSE(manager->ShotLeft(image));  // No
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].contains("'Atlas_00007.jpg' " + LanguageTexts->u_EBookUI().MsgFileExists));
  EXPECT_EQ(work.Read("Atlas_00007.jpg"), "old page");
  EXPECT_EQ(manager->LastPage(), 8);
  ASSERT_TRUE(manager->ShotLeft(image));
  EXPECT_TRUE(QFileInfo::exists(Page(8)));

  // Yes over a page the list does not hold still writes and lists it.
  answer = platform::idYes;
  work.Write("Atlas_00009.jpg", "old page");
  const int listed = list->Count();
  ASSERT_TRUE(manager->ShotLeft(image));
  EXPECT_EQ(platform::LoadPicture(Page(9)).size(), QSize(80, 80));
  EXPECT_EQ(list->Count(), listed + 1);
  // Yes over a listed page keeps its place in the list.
  manager->SetLastPage(7);
  ASSERT_TRUE(manager->ShotLeft(image));
  EXPECT_EQ(platform::LoadPicture(Page(7)).size(), QSize(80, 80));
  EXPECT_EQ(list->Count(), listed + 1);
  EXPECT_EQ(ListedNames().indexOf("Atlas_00007.jpg"), 0);
}

TEST_F(EBook, StartPageIsClampedToFiveDigits) {
  const struct {
    int in, out;
  } cases[] = {{-3, 0}, {0, 0}, {42, 42}, {99999, 99999}, {100000, 99999}, {INT_MAX, 99999}};
  for (const auto& c : cases) {
    manager->SetLastPage(c.in);
    EXPECT_EQ(manager->LastPage(), c.out) << c.in;
  }
}

TEST_F(EBook, ThePageLimitWarnsWithFiveHundredTwiceAndStillWrites) {
  ShowPicture(Quadrants(200, 200));
  left->SetBounds(10, 20, 40, 40);
  OpenFolder();
  manager->SetLastPage(499);
  ASSERT_TRUE(manager->ShotLeft(image));
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith("PDF|"));
  EXPECT_EQ(boxes[0].count("500"), 2);
  EXPECT_FALSE(boxes[0].contains("%s"));
  EXPECT_TRUE(QFileInfo::exists(Page(499)));
}

TEST_F(EBook, TheCloseButtonDeletesThePageButNotItsNumber) {
  ShowPicture(Quadrants(200, 200));
  left->SetBounds(10, 20, 40, 40);
  OpenFolder();
  ASSERT_TRUE(manager->ShotLeft(image));
  ASSERT_TRUE(manager->ShotLeft(image));
  auto* item = dynamic_cast<TEBookListBoxItem*>(list->ListItems(0));
  ASSERT_NE(item, nullptr);
  item->CloseButton()->Click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(QFileInfo::exists(Page(0)));
  EXPECT_EQ(ListedNames(), QStringList{"Atlas_00001.jpg"});
  EXPECT_EQ(manager->LastPage(), 2);
}

// Pages pre-processed by the built pre-processing library, left area 120 by 60 bitmap pixels.
class EBookPreProcessed : public EBook {
protected:
  testsupport::EnvGuard pf{"LUMIDESK_PROGRAM_FILES", LUMIDESK_TEST_PROGRAM_FILES};
  testsupport::EnvGuard cache{"XDG_CACHE_HOME", (prog.Path() + "/cache").toUtf8()};
  void SetUp() override {
    EBook::SetUp();
    u_Config_Init();
    unitOCRAssist_Init();
    ASSERT_TRUE(OCRAssist->Loaded());
    OCRConfig->Value.UseOption = true;
    ShowPicture(Quadrants(200, 200));
    left->SetBounds(10, 20, 60, 30);
    OpenFolder();
  }
  void TearDown() override {
    unitOCRAssist_Fini();
    u_Config_Fini();
    EBook::TearDown();
  }
};

TEST_F(EBookPreProcessed, EachPageIsTurnedExactlyOnce) {
  OCRConfig->Value.Rotation = 1;  // a quarter turn
  ASSERT_TRUE(manager->ShotLeft(image));
  ASSERT_TRUE(manager->ShotLeft(image));
  for (int page : {0, 1}) EXPECT_EQ(platform::LoadPicture(Page(page)).size(), QSize(60, 120)) << page;
  // The list shows the page as written, turned, with the written page's colours.
  auto* item = dynamic_cast<TEBookListBoxItem*>(list->ListItems(1));
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(QSize(item->ItemImage().Width(), item->ItemImage().Height()), QSize(60, 120));
  const QImage written = platform::LoadPicture(Page(1));
  for (const QPoint at : {QPoint(15, 30), QPoint(45, 30), QPoint(15, 90), QPoint(45, 90)})
    EXPECT_TRUE(Near(item->ItemImage().Pixel(at.x(), at.y()), written.pixel(at))) << at.x() << "," << at.y();
}

TEST_F(EBookPreProcessed, AHandEditedRotationIsClampedBeforeItIsTurnedIntoDegrees) {
  // The largest value is three quarter turns, the smallest none.
  const std::pair<int32_t, QSize> cases[] = {{std::numeric_limits<int32_t>::max(), QSize(60, 120)},
                                             {std::numeric_limits<int32_t>::min(), QSize(120, 60)},
                                             {-1, QSize(120, 60)}};
  int page = 0;
  for (const auto& [rotation, size] : cases) {
    OCRConfig->Value.Rotation = rotation;
    ASSERT_TRUE(manager->ShotLeft(image));
    EXPECT_EQ(platform::LoadPicture(Page(page++)).size(), size) << rotation;
  }
}

}  // namespace
