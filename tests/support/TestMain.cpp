// Every test program runs with one QApplication (offscreen unless told otherwise).
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The program folder of this build, where the programs under test are.
  if (qEnvironmentVariableIsEmpty("LUMIDESK_TEST_BIN_DIR")) qputenv("LUMIDESK_TEST_BIN_DIR", LUMIDESK_TEST_BIN_DIR);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
