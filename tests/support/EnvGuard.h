#pragma once
#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

// Sets an environment variable for a scope (a null value unsets it) and puts
// the old value back afterwards.
class EnvGuard {
public:
  EnvGuard(const char* name, const QByteArray& value)
      : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~EnvGuard() {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

private:
  const char* FName;
  bool FHad;
  QByteArray FOld;
};

}  // namespace testsupport
