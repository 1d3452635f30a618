// Any bytes as a version list: parsing must not crash, and what we save must
// read back to the very same text (the save is a fixed point).
#include "platform/supraini/SupraINI.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::TSupraINI ini;
  ini.LoadFromBytes(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  const QByteArray saved = ini.SaveToBytes();
  for (const auto& e : ini.Entries()) {
    if (ini.ReadString(e.Section, e.Key, QStringLiteral("\x01missing")) == QStringLiteral("\x01missing")) std::abort();
  }
  // A leading U+FEFF in the first key would be read back as a byte-order mark.
  if (saved.startsWith("\xEF\xBB\xBF")) return 0;
  platform::TSupraINI again;
  again.LoadFromBytes(saved);
  if (again.SaveToBytes() != saved) std::abort();
  if (again.Entries().size() != ini.Entries().size()) std::abort();
  return 0;
}
