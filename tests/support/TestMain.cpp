// Every test program runs with one QApplication (offscreen unless told otherwise).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The program folder of this build, where the programs under test are.
  if (qEnvironmentVariableIsEmpty("LUMIDESK_TEST_BIN_DIR")) qputenv("LUMIDESK_TEST_BIN_DIR", LUMIDESK_TEST_BIN_DIR);
  // "Program Files" of this build, where the OCR engine's stand-ins are; never the system's.
  if (qEnvironmentVariableIsEmpty("LUMIDESK_PROGRAM_FILES"))
    qputenv("LUMIDESK_PROGRAM_FILES", LUMIDESK_TEST_PROGRAM_FILES);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
