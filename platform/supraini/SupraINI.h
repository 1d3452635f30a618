#pragma once
// The INI unit of the updater's version lists. Unlike the profile-INI reader
// its keys are case-sensitive, entries are held as one flat list in file
// order, and saving rewrites the whole file from that list: comments and
// blank lines of the read file are not kept.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace platform {

class TSupraINI {
public:
  struct Entry {
    QString Section;
    QString Key;
    QString Value;
    bool operator==(const Entry&) const = default;
  };

  // Adds the entries of an INI text to the list (BOM-decoded, else UTF-8 or CP949).
  void LoadFromBytes(const QByteArray& bytes);
  // The text of an INI file's bytes, decoded as LoadFromBytes does.
  static QString DecodeBytes(const QByteArray& bytes);
  void LoadFromText(const QString& text);
  // False when the file cannot be read; the list is then unchanged.
  bool LoadFromFile(const QString& fileName);

  // First entry of section and key; def when there is none.
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Replaces the first matching entry's value, or appends a new entry at the end.
  void WriteString(const QString& section, const QString& key, const QString& value);
  // Keys of the first consecutive run of the section's entries.
  QStringList ReadSection(const QString& section) const;

  const std::vector<Entry>& Entries() const { return FEntries; }
  void Clear() { FEntries.clear(); }

  // The file text: UTF-8 without BOM, CR LF after every line.
  QByteArray SaveToBytes() const;
  // Through a temporary file and rename; false (old file untouched) on failure.
  bool SaveToFile(const QString& fileName) const;

private:
  std::vector<Entry> FEntries;
};

}  // namespace platform
