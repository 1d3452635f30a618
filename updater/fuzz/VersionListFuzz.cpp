// Any bytes as a remote list: every entry goes through the field split, the
// version comparison, placeholder expansion and the target check, and what
// the check lets through must lie inside an allowed folder.
#include "platform/supraini/SupraINI.h"
#include "updater/UpdateInfo.h"

#include <QDir>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace updater;
  platform::TSupraINI ini;
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  const QString text = platform::TSupraINI::DecodeBytes(bytes);
  // Whatever the list check lets through must hold no control character but tab and line ends.
  if (IsVersionListText(text))
    for (QChar c : text)
      if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') std::abort();
  ini.LoadFromText(text);
  const TPathFolders folders{QStringLiteral("/nonexistent-fuzz/install"), QStringLiteral("/nonexistent-fuzz/programs"),
                             QString(), QString(), QStringLiteral("/nonexistent-fuzz/home/Documents"),
                             QStringLiteral("/nonexistent-fuzz/home/Desktop")};
  const QStringList roots = AllowedRoots(folders);
  QString previous;
  for (const auto& e : ini.Entries()) {
    const QStringList fields = SplitDelimitedText(e.Value);
    for (const QString& f : fields)
      if (f.contains(u'\0')) std::abort();
    const QString ver = fields.value(0);
    if (CompareOrdinal(ver, previous) != -CompareOrdinal(previous, ver)) std::abort();
    if (IsNewerVersion(ver, previous) && IsNewerVersion(previous, ver)) std::abort();
    if (CompareOrdinal(ver, ver) != 0) std::abort();
    previous = ver;
    const QString target = ExpandPlaceholders(fields.value(2), folders);
    if (target.contains(u'\\')) std::abort();
    if (IsSafeTarget(target, roots)) {
      const QString clean = QDir::cleanPath(target);
      bool inside = false;
      for (const QString& r : roots)
        if (clean.startsWith(r + u'/')) inside = true;
      if (!inside || target.contains(QStringLiteral("/../")) || target.endsWith(u'/')) std::abort();
    }
    IsAllowedUrl(fields.value(1));
    FileNamePart(fields.value(1));
  }
  return 0;
}
