#include "platform/vcl/Application.h"
#include "platform/vcl/UserError.h"

#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <csignal>
#include <functional>
#include <QFile>
#include <QRegularExpression>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// The Yes button's text of every message box.
QString YesText() { return QCoreApplication::translate("QPlatformTheme", "&Yes"); }

TEST(QtTranslator, KoreanTextsFromTheFolderThatHoldsThem) {
  const QString installed = platform::QtTranslationsFolder() + "/qtbase_ko.qm";
  if (!QFile::exists(installed)) GTEST_SKIP() << "qt6-translations-l10n is not installed (scripts/deps.sh)";
  testsupport::TempDir dir;
  ASSERT_TRUE(QFile::copy(installed, dir.File("qtbase_ko.qm")));
  ASSERT_EQ(YesText(), "&Yes");
  QTranslator* translator = platform::InstallQtTranslator(*QCoreApplication::instance(), dir.Path());
  ASSERT_NE(translator, nullptr);
  EXPECT_NE(YesText(), "&Yes");
  EXPECT_TRUE(YesText().contains(QChar(0xC608)));  // 예
  QCoreApplication::removeTranslator(translator);
  delete translator;
  EXPECT_EQ(YesText(), "&Yes");
}

TEST(QtTranslator, MissingOrBrokenFileLeavesQtsTexts) {
  testsupport::TempDir dir;
  EXPECT_EQ(platform::InstallQtTranslator(*QCoreApplication::instance(), dir.Path()), nullptr);
  dir.Write("qtbase_ko.qm", "not a translation file");
  EXPECT_EQ(platform::InstallQtTranslator(*QCoreApplication::instance(), dir.Path()), nullptr);
  EXPECT_EQ(YesText(), "&Yes");
}

}  // namespace

namespace {

// A message box shows Korean: an error's own user text, or a general Korean
// text for an English one, also one that Qt's Korean reason was appended to.
TEST(UserTextOf, KoreanForTheUserWhateverTheErrorSays) {
  const platform::EUserError user(QStringLiteral("그림 파일을 읽을 수 없습니다."), QStringLiteral("Cannot read picture"));
  EXPECT_EQ(platform::UserTextOf(user), QStringLiteral("그림 파일을 읽을 수 없습니다."));
  const std::runtime_error mixed(QStringLiteral("Cannot open file \"a.ini\". 파일을 열 수 없음").toStdString());
  const QString shown = platform::UserTextOf(mixed);
  EXPECT_FALSE(shown.isEmpty());
  EXPECT_FALSE(shown.contains(QRegularExpression("[A-Za-z]"))) << shown.toStdString();
}

}  // namespace

namespace {

// Qt drops a quit asked while no loop runs; the program's start (forms, a
// box, an event pass) comes before its loop, and an ending asked there must
// end the loop as soon as it runs, once.
TEST(Application, AnEndingAskedBeforeTheLoopEndsItWhenItRuns) {
  platform::TApplication::EndLoopOnTerminationSignals();
  struct Case {
    const char* what;
    std::function<void()> beforeLoop;
  };
  const Case cases[] = {
      {"asked in code", [] { platform::TApplication::Terminate(); }},
      {"signal seen by an event pass", [] {
         ASSERT_EQ(std::raise(SIGTERM), 0);
         for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
       }},
      {"signal while a box waits", [] {
         QEventLoop box;
         QTimer::singleShot(0, [] { std::raise(SIGTERM); });
         QTimer::singleShot(5000, &box, [&box] { box.exit(9); });
         EXPECT_EQ(box.exec(), 0);  // the box goes too
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.beforeLoop();
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(5000);
    EXPECT_EQ(platform::TApplication::exec(), 0);
    guard.stop();
  }
  // Used once: the next loop runs until it is ended.
  QTimer::singleShot(50, [] { QCoreApplication::exit(3); });
  EXPECT_EQ(platform::TApplication::exec(), 3);
}

}  // namespace
