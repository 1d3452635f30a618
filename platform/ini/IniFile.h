#pragma once
// Profile-INI files as the Windows private-profile functions see them:
// names match without regard to case, blanks and one pair of quotes around a
// value are trimmed, values are cut at 2047 characters, a UTF-16LE BOM makes
// the file UTF-16. The file is parsed once; writes change the lines in memory
// (keys replaced where they stand, missing keys and sections added, every
// other line kept) and UpdateFile() writes the whole file through a
// temporary file and rename.
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace platform {

class IniWriteError : public std::runtime_error {
public:
  IniWriteError(const QString& fileName, int error);
  QString FileName;
  int Error;  // why: an errno value or a code of ReadFile.h
};

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Cp949 };

// Decodes bytes of a text file: UTF-16LE BOM, UTF-8 BOM, valid UTF-8, else CP949.
QString DecodeText(const QByteArray& bytes, TextEncoding* detected = nullptr);
QByteArray EncodeText(const QString& text, TextEncoding encoding);

// Reads a settings file only when it is a regular one, without ever blocking:
// 0, ENOENT when nothing is there, kNotRegularFile or an errno value.
int ReadRegularFile(const QString& fileName, QByteArray& bytes);

// Writes bytes to a file whole: a temporary file beside it, then rename.
// Returns false (and leaves the old file alone) on any failure, with its
// reason in error.
bool WriteFileAtomically(const QString& fileName, const QByteArray& bytes, int* error = nullptr);

class IniFile {
public:
  static constexpr int MaxValueLength = 2047;

  explicit IniFile(const QString& fileName);
  // Takes content as the file's bytes instead of reading it.
  IniFile(const QString& fileName, const QByteArray& content);

  const QString& FileName() const { return FFileName; }
  bool Exists() const { return FExists; }

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal after "0x"; anything else, or a missing key, gives def.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // Any non-zero integer is true.
  bool ReadBool(const QString& section, const QString& key, bool def) const;
  double ReadFloat(const QString& section, const QString& key, double def) const;

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSection(const QString& section) const;  // key names, in file order
  QStringList ReadSections() const;

  // A value that the reader would trim or unquote is written in quotes; one
  // with a line break is refused (false) and the old value stays.
  bool WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value);
  void WriteBool(const QString& section, const QString& key, bool value);
  void WriteFloat(const QString& section, const QString& key, double value);
  void DeleteKey(const QString& section, const QString& key);
  void EraseSection(const QString& section);

  bool Modified() const { return FModified; }
  // Writes the file when something changed; throws IniWriteError on failure.
  void UpdateFile();

  // The text as it would be written now, and its bytes: every line the
  // program did not change as the file held it.
  QString Text() const;
  QByteArray Bytes() const;

private:
  struct Line {
    QString raw;      // the line as read (without its line end)
    int kind = 0;     // 0 other, 1 section header, 2 key
    QString name;     // section or key name, trimmed
    QString value;    // key value, trimmed and unquoted
    bool fromFile = false;  // read from the file: keeps its own line end
    bool ended = true;      // had a line end (only a last line may lack one)
    bool crlf = false;      // ended in CR LF
    bool hasBytes = false;  // bytes hold the line as read (8-bit files, unchanged lines)
    QByteArray bytes;
  };
  QString LineEnd(size_t i) const;
  void Parse(const QByteArray& bytes);
  int FindSection(const QString& section) const;
  int FindKey(int sectionLine, const QString& key) const;
  int SectionEnd(int sectionLine) const;  // index past the section's last line

  QString FFileName;
  bool FExists = false;
  bool FModified = false;
  bool FUnreadable = false;  // present on disk but could not be read
  int FReadError = 0;
  TextEncoding FEncoding = TextEncoding::Utf8;
  QString FLineEnd = QStringLiteral("\r\n");
  std::vector<Line> FLines;
};

}  // namespace platform
