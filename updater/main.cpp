// OVUpdater: keeps the installed Lumidesk files current.
#include "updater/OVUpdater.h"
#include "updater/TrayIcon.h"
#include "platform/vcl/WindowHints.h"

#include <QApplication>

int main(int argc, char** argv) {
  // X11 unless told otherwise. The window grows with the desktop's scale
  // (Xft.dpi) by the same whole factor as Lumidesk's: never above the
  // desktop's, so 1.5 gives 1.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Floor);
  platform::FontDpiFollowsWholeScale();
  QApplication app(argc, argv);
  // The window carries the tray's picture, so a taskbar shows it too.
  QApplication::setWindowIcon(updater::UpdaterIcon());
  return updater::UpdaterMain(app);
}
