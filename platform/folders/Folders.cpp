/*
 * Each function returns a folder taken from an environment variable, from Qt's standard locations
 * or from a fixed place. Clean collapses "." and ".." parts and extra slashes, and keeps an empty
 * path empty, so an unknown folder stays empty.
 */
#include "Folders.h"

#include <QDir>
#include <QFileInfo>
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

QString ConfigFolder() {
  const QString env = qEnvironmentVariable("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative value.
  return QDir::isAbsolutePath(env) ? Clean(env) : QDir::homePath() + QStringLiteral("/.config");
}

QString PicturesFolder() {
  const QString env = qEnvironmentVariable("XDG_PICTURES_DIR");
  if (QDir::isAbsolutePath(env)) return Clean(env);
  const QString named = Clean(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
  return named.isEmpty() ? QDir::homePath() + QStringLiteral("/Pictures") : named;
}

QString ProgramFilesFolder() {
  const QString env = qEnvironmentVariable("LUMIDESK_PROGRAM_FILES");
  if (!env.isEmpty()) return Clean(env);
  // The link target of /proc/self/exe is the running program, so /usr/lib/app/bin/prog gives
  // /usr/lib/app/bin/programfiles.
  const QString beside =
      QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() + QStringLiteral("/programfiles");
  return QFileInfo(beside).isDir() ? beside : QStringLiteral("/opt");
}

QString WindowsFolder() { return QStringLiteral("/usr"); }

QStringList PaintProgramNames() {
  // Simple painters first, as the system paint program is a simple one.
  return {QStringLiteral("kolourpaint"), QStringLiteral("pinta"), QStringLiteral("drawing"),
          QStringLiteral("mtpaint"), QStringLiteral("gimp"), QStringLiteral("krita")};
}

QString SystemPaintProgram() {
  // The first name found on PATH wins, in the order of PaintProgramNames().
  for (const QString& name : PaintProgramNames()) {
    const QString path = QStandardPaths::findExecutable(name);
    if (!path.isEmpty()) return path;
  }
  return QString();
}

}  // namespace platform
