// Windows on a screen whose work area starts below a panel at the top and
// beside one at the left: the offscreen screen is given that area's place and
// size before the test main makes its application.
#include "capture/u_video.h"
#include "common/u_Language.h"
#include "common/u_common.h"
#include "shell/DlgWaitFor.h"
#include "shell/FlashMsgBox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const QRect kWork(40, 30, 984, 738);  // panels at the top and the left
const QString kConfig = QDir::temp().filePath(QStringLiteral("lumidesk-workarea-%1.json").arg(getpid()));

bool UseScreenBelowAPanel() {
  const QString& file = kConfig;
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(QStringLiteral(R"({"screens": [{"name": "below-panel", "x": %1, "y": %2, "width": %3, "height": %4,
                                           "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
              .arg(kWork.x()).arg(kWork.y()).arg(kWork.width()).arg(kWork.height()).toUtf8());
  f.close();
  // Also when the program only lists its tests.
  static const std::string path = file.toStdString();
  std::atexit([] { std::remove(path.c_str()); });
  return qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file).toUtf8());
}
const bool kScreen = UseScreenBelowAPanel();

class UnderATopPanel : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    QFile::remove(kConfig);  // read when the application was made
    qputenv("LUMIDESK_SYNTHETIC_CAMERA", "1");
    u_common_Init();
    u_Language_Init();
  }
  static void TearDownTestSuite() {
    u_Language_Fini();
    u_common_Fini();
  }
  void SetUp() override {
    ASSERT_TRUE(kScreen);
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), kWork);
  }
};

TEST_F(UnderATopPanel, ToastsAndWaitBoxesAreCentredOnTheWorkArea) {
  TFlashMsgBox toast;
  toast.ShowMsg(QStringLiteral("저장되었습니다"), 1.5f);
  TDlgWaitFor wait;
  wait.OpenMsg(QStringLiteral("PDF 변환 중입니다"));
  for (QWidget* box : {static_cast<QWidget*>(&toast), static_cast<QWidget*>(&wait)}) {
    const QPoint off = box->geometry().center() - kWork.center();
    EXPECT_LE(std::abs(off.x()), 1) << box->metaObject()->className();
    EXPECT_LE(std::abs(off.y()), 1) << box->metaObject()->className();
  }
  wait.close();
}

TEST_F(UnderATopPanel, TheLiveViewCoversTheWorkAreaFromItsTopLeft) {
  TVideoForm view;
  view.show();
  EXPECT_EQ(view.geometry(), kWork);
  // A panel moved to the left edge: the view follows the new area.
  const QRect beside(60, 0, 964, 768);
  view.FollowWorkArea(beside);
  EXPECT_EQ(view.geometry(), beside);
  EXPECT_EQ(view.LayoutFrame->Width(), beside.width());
  EXPECT_EQ(view.LayoutFrame->Height(), beside.height());
}

}  // namespace
