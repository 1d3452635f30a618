#pragma once
#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace testsupport {

// A figure in kB from this process's /proc status ("VmHWM:", "VmSize:", ...);
// -1 where it cannot be read.
inline qint64 OwnStatusKb(const char* field) {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong();
  return -1;
}

}  // namespace testsupport
