#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A fresh folder per test, removed afterwards; Path() ends without a slash.
class TempDir {
public:
  TempDir() : FDir(QDir::tempPath() + "/lumidesk-test-XXXXXX") {}
  QString Path() const { return FDir.path(); }
  QString File(const QString& name) const { return FDir.path() + "/" + name; }
  void Write(const QString& name, const QByteArray& bytes) const {
    QFile f(File(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
  }
  QByteArray Read(const QString& name) const {
    QFile f(File(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

private:
  QTemporaryDir FDir;
};

}  // namespace testsupport
