#include "platform/vcl/Application.h"

#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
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
