/*
 * With no library placed in the engine folder, loading still succeeds, OCRPath names that folder
 * and one SetInitValue call is logged.
 */
#include "tests/ocr/unitOCRAssist/OCRAssistFixture.h"

class OCRAssistBareName : public OCRAssistFixture {};

TEST_F(OCRAssistBareName, LoadedWhenNotInTheEngineFolder) {
  TOCRAssist assist;
  ASSERT_TRUE(assist.Loaded());
  EXPECT_EQ(assist.OCRPath(), FEngine + "/");
  const QList<QStringList> calls = Calls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].mid(0, 3), (QStringList{"SetInitValue", FEngine + "/Reader.exe", FEngine}));
}
