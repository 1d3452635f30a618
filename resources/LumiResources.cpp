#include "LumiResources.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

namespace resources {
namespace {

// Built once: the resources never change while the program runs.
const QHash<QString, QString>& Index() {
  static const QHash<QString, QString> index = [] {
    QHash<QString, QString> map;
    QStringList paths;
    QDirIterator it(QString::fromLatin1(ResourceRoot), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) paths << it.next();
    paths.sort();  // the first of two equal names wins, whatever order the tree gives
    for (const QString& path : paths) {
      const QString key = QFileInfo(path).completeBaseName().toUpper();
      if (!map.contains(key)) map.insert(key, path);
    }
    return map;
  }();
  return index;
}

}  // namespace

QString FindResource(const QString& name) {
  if (name.isEmpty()) return QString();
  return Index().value(name.toUpper());
}

QStringList ResourceNames() {
  QStringList names = Index().keys();
  names.sort();
  return names;
}

}  // namespace resources
