// Profile-INI parsing of arbitrary bytes: reading never fails, the text
// written back parses to the same sections and values, and a written key
// reads back as written.
#include "platform/ini/IniFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  platform::IniFile ini(QStringLiteral("fuzz.ini"), bytes);
  const QStringList sections = ini.ReadSections();
  for (const QString& s : sections)
    for (const QString& k : ini.ReadSection(s)) {
      (void)ini.ReadInteger(s, k, 0);
      (void)ini.ReadFloat(s, k, 0);
    }

  // Written back the way UpdateFile writes it: an 8-bit file unchanged gives
  // its own bytes back.
  platform::TextEncoding encoding;
  platform::DecodeText(bytes, &encoding);
  const QByteArray written = ini.Bytes();
  if (encoding != platform::TextEncoding::Utf16LE && written != bytes) std::abort();
  platform::IniFile again(QStringLiteral("fuzz.ini"), written);
  if (again.ReadSections().size() != sections.size()) std::abort();
  for (const QString& s : sections)
    for (const QString& k : ini.ReadSection(s))
      if (again.ReadString(s, k, QStringLiteral("\x01")) != ini.ReadString(s, k, QStringLiteral("\x01"))) std::abort();

  ini.WriteString(QStringLiteral("Fuzz"), QStringLiteral("Key"), QStringLiteral("value 1"));
  if (ini.ReadString(QStringLiteral("fuzz"), QStringLiteral("KEY"), QString()) != QStringLiteral("value 1")) std::abort();
  return 0;
}
