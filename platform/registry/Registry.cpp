/*
 * Maps registry calls onto an IniFile. The constructor chooses and opens the hive file, OpenKey
 * records a normalized section name as the current key, and value calls work within it. Reads give
 * empty and writes fail while no key is open. Each write updates the IniFile and then writes the
 * whole file out.
 */
#include "platform/registry/Registry.h"

#include "platform/folders/Folders.h"
#include "platform/ini/IniFile.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

Registry::Registry(RootKey root, const QString& hiveFile)
    : FFileName(hiveFile.isEmpty() ? HiveFile(root) : hiveFile), FIni(std::make_unique<IniFile>(FFileName)) {}

Registry::~Registry() = default;

QString Registry::HiveFile(RootKey root) {
  if (root == RootKey::LocalMachine) return QStringLiteral("/etc/xdg/Quorin/registry/HKEY_LOCAL_MACHINE.ini");
  return ConfigFolder() + QStringLiteral("/Quorin/registry/HKEY_CURRENT_USER.ini");
}

QString Registry::NormalizeKey(const QString& keyPath) {
  QString k = keyPath;
  while (k.startsWith(u'\\')) k.remove(0, 1);
  while (k.endsWith(u'\\')) k.chop(1);
  return k;
}

bool Registry::KeyExists(const QString& keyPath) const { return FIni->SectionExists(NormalizeKey(keyPath)); }

bool Registry::OpenKey(const QString& keyPath, bool create) {
  const QString key = NormalizeKey(keyPath);
  // With create, nothing is written to the file here; only the current path is set.
  if (!create && !FIni->SectionExists(key)) return false;
  FCurrentPath = key;
  FOpen = true;
  return true;
}

void Registry::CloseKey() {
  FOpen = false;
  FCurrentPath.clear();
}

bool Registry::ValueExists(const QString& name) const { return FOpen && FIni->ValueExists(FCurrentPath, name); }

QString Registry::ReadString(const QString& name) const {
  return FOpen ? FIni->ReadString(FCurrentPath, name, QString()) : QString();
}

bool Registry::WriteString(const QString& name, const QString& value) {
  if (!FOpen) return false;
  FIni->WriteString(FCurrentPath, name, value);
  // The value is already in memory when this fails, so a later read still sees it.
  if (!QDir().mkpath(QFileInfo(FFileName).absolutePath())) return false;
  try {
    FIni->UpdateFile();
  } catch (const IniWriteError&) {
    return false;
  }
  return true;
}

}  // namespace platform
