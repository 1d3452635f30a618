/*
 * Checks TSupraINI loading, lookup, editing and saving. The Parse helper loads raw bytes and
 * returns the flat entry list, so the rule cases can compare exact section, key and value triples
 * in file order. The later tests go through ReadString, ReadSection, WriteString, SaveToBytes and
 * the file calls. They check that a save rewrites the whole file with CR LF endings and one blank
 * line between sections, and that saved output parses back to the same entries.
 */
#include "platform/supraini/SupraINI.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <ostream>

namespace platform {
// Readable failure messages.
inline void PrintTo(const TSupraINI::Entry& e, std::ostream* os) {
  *os << "[" << e.Section.toStdString() << "] " << e.Key.toStdString() << "=" << e.Value.toStdString();
}
}  // namespace platform

using platform::TSupraINI;
using Entries = std::vector<TSupraINI::Entry>;

namespace {
// Uses a fresh object on every call, so no state carries over between cases.
Entries Parse(const QByteArray& bytes) {
  TSupraINI ini;
  ini.LoadFromBytes(bytes);
  return ini.Entries();
}
}  // namespace

TEST(SupraINI, ParsingRules) {
  // In the header case, "[T" minus its first and last characters is the empty section, and "[U]x"
  // becomes "U]". Duplicate keys stay as separate entries in order.
  const struct {
    const char* name;
    QByteArray text;
    Entries expected;
  } cases[] = {
      {"blanks around key and value", "[FILES]\r\n   a.dll   =   1.0   \r\n", {{"FILES", "a.dll", "1.0"}}},
      {"value keeps inner equals signs", "[S]\nk = a=b \n", {{"S", "k", "a=b"}}},
      {"comment, empty and no-equals lines skipped", "; c\n\n[S]\n;k=1\nnoequals\nk=2\n", {{"S", "k", "2"}}},
      {"comment only when ; is first after trimming", "[S]\n  ;k=1\nx;y=3\n", {{"S", "x;y", "3"}}},
      {"entries before a header have no section", "a=1\n[S]\nb=2\n", {{"", "a", "1"}, {"S", "b", "2"}}},
      {"header is line minus first and last character", "[ S ]\nk=1\n[T\nk=2\n[U]x\nk=3\n",
       {{"S", "k", "1"}, {"", "k", "2"}, {"U]", "k", "3"}}},
      {"CR, LF and CR LF all end lines", "[S]\ra=1\nb=2\r\nc=3", {{"S", "a", "1"}, {"S", "b", "2"}, {"S", "c", "3"}}},
      {"tabs and control characters trimmed", "[S]\n\t\x01k\t=\tv\x02\n", {{"S", "k", "v"}}},
      {"empty key and value", "[S]\n=\n", {{"S", "", ""}}},
      {"duplicates are all kept", "[S]\nk=1\nk=2\n", {{"S", "k", "1"}, {"S", "k", "2"}}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[S]\nk=\xED\x95\x9C\n", {{"S", "k", QString::fromUtf8("\xED\x95\x9C")}}},
      {"UTF-16LE byte-order mark", QByteArray("\xFF\xFE[\0S\0]\0\n\0k\0=\0v\0", 16), {{"S", "k", "v"}}},
      {"UTF-16BE byte-order mark", QByteArray("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0v", 16), {{"S", "k", "v"}}},
      {"CP949 without a mark", "[S]\nk=\xC7\xD1\n", {{"S", "k", QString::fromUtf8("\xED\x95\x9C")}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.name;
}

TEST(SupraINI, LookupIsCaseSensitiveAndFindsTheFirstEntry) {
  TSupraINI ini;
  // Sections and keys compare case-sensitively, and the first matching entry wins: "FILES"/"A"
  // gives 2, not 3, and "files" falls back to the default.
  ini.LoadFromBytes("[Files]\nA=1\n[FILES]\nA=2\nA=3\na=4\n");
  EXPECT_EQ(ini.ReadString("FILES", "A", "d"), "2");
  EXPECT_EQ(ini.ReadString("Files", "A", "d"), "1");
  EXPECT_EQ(ini.ReadString("FILES", "a", "d"), "4");
  EXPECT_EQ(ini.ReadString("files", "A", "d"), "d");
  EXPECT_EQ(ini.ReadString("FILES", "B", "d"), "d");
}

TEST(SupraINI, ListingASectionGivesItsFirstRunOnly) {
  TSupraINI ini;
  // Only the first run of [A] is listed, so w=4 in the later [A] does not appear.
  ini.LoadFromBytes("[A]\nx=1\ny=2\n[B]\nz=3\n[A]\nw=4\n");
  EXPECT_EQ(ini.ReadSection("A"), QStringList({"x", "y"}));
  EXPECT_EQ(ini.ReadSection("B"), QStringList({"z"}));
  EXPECT_TRUE(ini.ReadSection("C").isEmpty());
}

TEST(SupraINI, SavingRewritesTheWholeFileInItsOwnForm) {
  TSupraINI ini;
  // Comments are dropped and blanks are trimmed, the blank lines between sections shrink to one, a
  // final CR LF is added, and the entries with no section come first without a header.
  ini.LoadFromBytes("top=0\n; gone\n[UPDATER]\n  Updater.exe = 1.37 \n\n\n[FILES]\na.dll=1.0\nb.dll=2.0");
  EXPECT_EQ(ini.SaveToBytes(), "top=0\r\n\r\n[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\na.dll=1.0\r\nb.dll=2.0\r\n");
}

TEST(SupraINI, WritesReplaceInPlaceAndNewKeysGoToTheEnd) {
  TSupraINI ini;
  // An existing key is replaced where it stands. A new key is never merged into its section's
  // earlier run: each change of section at the end starts a new run with its own header.
  ini.LoadFromBytes("[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\na.dll=1.0\r\n");
  ini.WriteString("FILES", "a.dll", "1.1");
  ini.WriteString("UPDATER", "New.exe", "9");
  ini.WriteString("FILES", "b.dll", "2.0");
  EXPECT_EQ(ini.SaveToBytes(),
            "[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\na.dll=1.1\r\n\r\n[UPDATER]\r\nNew.exe=9\r\n\r\n[FILES]\r\n"
            "b.dll=2.0\r\n");
}

TEST(SupraINI, AnEmptySectionAfterTheStartGetsAHeader) {
  TSupraINI ini;
  ini.WriteString("S", "k", "1");
  ini.WriteString("", "n", "2");
  // A section after the start gets a header, even the empty one as "[]", so reloading puts n back
  // in section "". An empty object saves to no bytes.
  EXPECT_EQ(ini.SaveToBytes(), "[S]\r\nk=1\r\n\r\n[]\r\nn=2\r\n");
  EXPECT_EQ(Parse(ini.SaveToBytes()), ini.Entries());
  EXPECT_EQ(TSupraINI().SaveToBytes(), "");
}

TEST(SupraINI, CommasInNamesSurviveASaveAndReload) {
  TSupraINI ini;
  ini.LoadFromBytes("[a,b]\nk,1=v,2\n");
  EXPECT_EQ(ini.ReadString("a,b", "k,1", ""), "v,2");
  // A comma is part of a name, not a separator, so splitting "a,b"/"k,1" at other points finds
  // nothing.
  EXPECT_EQ(ini.ReadString("a", "b,k", "none"), "none");
  EXPECT_EQ(Parse(ini.SaveToBytes()), ini.Entries());
}

TEST(SupraINI, SavesUtf8WithoutMarkAndReadsItBack) {
  testsupport::TempDir dir;
  TSupraINI ini;
  ini.WriteString("FILES", QString::fromUtf8("한글.dll"), "1.0");
  ASSERT_TRUE(ini.SaveToFile(dir.File("v.ini")));
  EXPECT_EQ(dir.Read("v.ini"), QByteArray("[FILES]\r\n") + QString::fromUtf8("한글.dll").toUtf8() + "=1.0\r\n");
  TSupraINI back;
  ASSERT_TRUE(back.LoadFromFile(dir.File("v.ini")));
  EXPECT_EQ(back.Entries(), ini.Entries());
  EXPECT_FALSE(back.LoadFromFile(dir.File("missing.ini")));
  // The missing folder is not created, so the save reports failure.
  EXPECT_FALSE(ini.SaveToFile(dir.File("no/such/folder/v.ini")));
}
