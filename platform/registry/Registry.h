#pragma once
// The registry, kept as one INI file per hive: a section is a key path
// without its leading backslash, a line Name=value a string value. Key paths
// and value names match without regard to case.
#include <QString>
#include <memory>

namespace platform {

class IniFile;

enum class RootKey { CurrentUser, LocalMachine };

class Registry {
public:
  // hiveFile empty: the standard file of the hive (HiveFile()).
  explicit Registry(RootKey root = RootKey::CurrentUser, const QString& hiveFile = QString());
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // $XDG_CONFIG_HOME/Quorin/registry/HKEY_CURRENT_USER.ini (~/.config when unset) or
  // /etc/xdg/Quorin/registry/HKEY_LOCAL_MACHINE.ini.
  static QString HiveFile(RootKey root);

  // Opens a key; without create, fails when the key does not exist.
  bool OpenKey(const QString& keyPath, bool create);
  bool OpenKeyReadOnly(const QString& keyPath) { return OpenKey(keyPath, false); }
  bool KeyExists(const QString& keyPath) const;
  void CloseKey();
  const QString& CurrentPath() const { return FCurrentPath; }

  // Values of the open key; a missing value reads as an empty text.
  bool ValueExists(const QString& name) const;
  QString ReadString(const QString& name) const;
  // Writes the hive file at once; false when it cannot be written.
  bool WriteString(const QString& name, const QString& value);

  const QString& FileName() const { return FFileName; }

private:
  static QString NormalizeKey(const QString& keyPath);

  QString FFileName;
  std::unique_ptr<IniFile> FIni;
  QString FCurrentPath;
  bool FOpen = false;
};

}  // namespace platform
