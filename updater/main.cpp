// OVUpdater: keeps the installed Lumidesk files current.
#include "updater/OVUpdater.h"

#include <QApplication>

int main(int argc, char** argv) {
  // X11 unless told otherwise, and window pixels equal to screen pixels.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  QApplication app(argc, argv);
  return updater::UpdaterMain(app);
}
