#pragma once
#include "common/u_common.h"
#include "tests/support/EnvGuard.h"
#include "tests/support/TempDir.h"
#include "ocr/unitOCRAssist.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

using testsupport::EnvGuard;

// A program folder and a Program Files folder of their own, the recording
// library's log, and AppPath pointing at the program folder.
class OCRAssistFixture : public ::testing::Test {
protected:
  testsupport::TempDir FRoot;
  testsupport::EnvGuard FLog{"FAKE_OCRASSIST_LOG", FRoot.File("calls.log").toUtf8()};
  testsupport::EnvGuard FMode{"FAKE_OCRASSIST_MODE", QByteArray()};
  testsupport::EnvGuard FCache{"XDG_CACHE_HOME", FRoot.File("cache").toUtf8()};
  // Names outside ASCII reach the library intact (UTF-8 and UTF-16).
  QString FProgramFiles = FRoot.File("프로그램 파일");
  QString FEngine = FProgramFiles + "/Quorin/OCR";
  testsupport::EnvGuard FPf{"LUMIDESK_PROGRAM_FILES", FProgramFiles.toUtf8()};
  QString FSavedAppPath = AppPath;
  QString FCurrent = QDir::currentPath();

  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(FEngine));
    ASSERT_TRUE(QDir().mkpath(FRoot.File("앱")));
    AppPath = FRoot.File("앱") + "/";
  }
  void TearDown() override {
    EXPECT_EQ(QDir::currentPath(), FCurrent);
    AppPath = FSavedAppPath;
  }
  // One line per library call, split into its fields.
  QList<QStringList> Calls() const {
    QList<QStringList> calls;
    for (const QString& line : QString::fromUtf8(FRoot.Read("calls.log")).split('\n', Qt::SkipEmptyParts))
      calls << line.split('\t');
    return calls;
  }
  QStringList TempFiles() const { return QDir(AppPath + "temp").entryList(QDir::Files | QDir::Hidden); }
};
