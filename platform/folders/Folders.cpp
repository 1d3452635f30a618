#include "Folders.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {
namespace {
QString Clean(const QString& path) {
  if (path.isEmpty()) return QString();
  return QDir::cleanPath(path);
}
}  // namespace

QString DocumentsFolder() { return Clean(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)); }

QString DesktopFolder() { return Clean(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)); }

QString ProgramFilesFolder() {
  const QString env = qEnvironmentVariable("LUMIDESK_PROGRAM_FILES");
  return env.isEmpty() ? QStringLiteral("/opt") : Clean(env);
}

QString WindowsFolder() { return QStringLiteral("/usr"); }

QStringList PaintProgramNames() {
  // Simple painters first, as the system paint program is a simple one.
  return {QStringLiteral("kolourpaint"), QStringLiteral("pinta"), QStringLiteral("drawing"),
          QStringLiteral("mtpaint"), QStringLiteral("gimp"), QStringLiteral("krita")};
}

QString SystemPaintProgram() {
  for (const QString& name : PaintProgramNames()) {
    const QString path = QStandardPaths::findExecutable(name);
    if (!path.isEmpty()) return path;
  }
  return QString();
}

}  // namespace platform
