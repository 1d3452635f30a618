/*
 * Tests TSearchSite, which keeps five search-address templates in a default block and a custom
 * block read from SearchSite.lst in the program folder, and writes both back when destroyed. The
 * fixture points AppPath at a fresh temporary folder, and SearchSiteIndex in the global config
 * picks which site CurrentValue returns. A TvxHudComboTextBox can be attached: Apply takes its
 * items and edited text into the sites, SetWithDefault copies the defaults in, and Push and Pop
 * keep and restore the current values. Further cases cover encodings, malformed lines, unreadable
 * paths, the other edition and the unit's global instance.
 */
#include "common/unitBasicObjects.h"
#include "common/u_Config.h"
#include "common/u_common.h"
#include "common/unitDefine.h"
#include "platform/scene/vxComboTextBox.h"
#include "tests/support/EndsInTime.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <memory>
#include <sys/stat.h>

using testsupport::TempDir;

namespace {

// The built-in templates. At reads sites 0 to 4 in the order google, naver, daum, nate, yahoo, the
// key names used in the file.
const QString kGoogle = "http://www.google.co.kr/search?hl=ko&source=hp&biw=1264&bih=593&q=<#KEYWORD#>&aqi=g10&aql=&oq=";
const QString kNaver = "http://search.naver.com/search.naver?where=nexearch&query=<#KEYWORD#>&fbm=1";
const QString kDaum = "http://search.daum.net/search?w=tot&t__nil_searchbox=btn&q=<#KEYWORD#>";
const QString kNate = "http://search.nate.com/search/all.html?s=&sc=&afc=&j=&thr=sbma&nq=&q=<#KEYWORD#>";

// Every line, the last included, ends in CRLF, the form in which the list is written.
QByteArray Crlf(const QStringList& ALines) { return (ALines.join("\r\n") + "\r\n").toUtf8(); }

// A complete file whose two blocks differ, so tests can tell them apart.
QStringList CompleteFile() {
  // Default URLs end in /d and custom ones in /c. Index 6 is the !custom header, so index 7 is its
  // google line, 8 its naver line and 10 its nate line.
  return {"!default",          "google = http://g.example/d?q=<#KEYWORD#>", "naver = http://n.example/d",
          "daum = http://d.example/d", "nate = http://t.example/d",             "yahoo = http://y.example/d",
          "!custom",           "google = http://g.example/c?q=<#KEYWORD#>", "naver = http://n.example/c",
          "daum = http://d.example/c", "nate = http://t.example/c",             "yahoo = http://y.example/c"};
}

// Program folder in a fresh temporary folder, with settings whose search
// index the tests set, and the edition that writes the file.
class SearchSiteTest : public ::testing::Test {
protected:
  void SetUp() override {
    AppPath = dir.Path() + "/";
    // The variant is a global, so it is saved here and restored in TearDown for later tests.
    FOldVariant = ProductVariant;
    ProductVariant = 0;
    Config = new TConfig;
  }
  void TearDown() override {
    // AppPath is reset first, because FailedWriteAtExitIsReportedNotThrown redirects it, and
    // cleared only after Config is gone.
    AppPath = dir.Path() + "/";
    delete Config;
    Config = nullptr;
    ProductVariant = FOldVariant;
    AppPath.clear();
  }
  // CurrentValue reads the index from the global config when called, so At sets the index and
  // reads in one step.
  QString At(TSearchSite& ASite, int AIndex) {
    Config->DefaultConfig.SearchSiteIndex = AIndex;
    return ASite.CurrentValue();
  }
  // Returns the five sites in index order and leaves SearchSiteIndex at 4.
  QStringList Urls(TSearchSite& ASite) {
    QStringList r;
    for (int i = 0; i < 5; ++i) r << At(ASite, i);
    return r;
  }
  static QStringList Items(TvxHudComboTextBox& ABox) {
    QStringList r;
    for (int i = 0; i < ABox.Count(); ++i) r << ABox.ListBox()->ListItems(i)->Text();
    return r;
  }
  QByteArray Saved() { return dir.Read("SearchSite.lst"); }

  TempDir dir;
  int32_t FOldVariant = 0;
};

// No file exists until the object is destroyed. A second object then reads it back, and both
// blocks must hold the built-in five in order. Yahoo's URL is taken from what was read, so the
// exact written text can be compared.
TEST_F(SearchSiteTest, WithoutAFileTheBuiltInTemplatesFillBothBlocksAndAreWrittenAtExit) {
  {
    TSearchSite site;
    EXPECT_EQ(At(site, 1), kNaver);
    EXPECT_EQ(At(site, 0), kGoogle);
    EXPECT_EQ(At(site, 2), kDaum);
    EXPECT_EQ(At(site, 3), kNate);
    const QString yahoo = At(site, 4);
    EXPECT_TRUE(yahoo.startsWith("http://")) << yahoo.toStdString();
    const qsizetype path = yahoo.indexOf('/', 7);
    ASSERT_GT(path, 7);
    EXPECT_TRUE(yahoo.mid(path).startsWith("/search;"));
    EXPECT_TRUE(yahoo.endsWith("?p=<#KEYWORD#>&toggle=1&cop=mss&ei=UTF-8&fr=yfp-t-714"));
    EXPECT_FALSE(QFile::exists(dir.File("SearchSite.lst"))) << "written only at exit";
  }
  Config->DefaultConfig.SearchSiteIndex = 4;
  TSearchSite again;  // reads what was written
  const QString yahoo = again.CurrentValue();
  QStringList lines;
  for (const QString& header : {QString("!default"), QString("!custom")}) {
    lines << header;
    for (const QString& line : {"google = " + kGoogle, "naver = " + kNaver, "daum = " + kDaum,
                                "nate = " + kNate, "yahoo = " + yahoo})
      lines << line;
  }
  EXPECT_EQ(Saved(), Crlf(lines));
}

TEST_F(SearchSiteTest, EntriesMatchWithoutCaseAndBlanksAndAreWrittenBackAsRead) {
  dir.Write("SearchSite.lst", Crlf({"; my sites", "!DEFAULT", "yahoo = http://y/d", "daum = http://d/d",
                                    "google = http://g/d", "nate = http://t/d", "naver = http://n/d", "!Custom",
                                    "NAVER=http://n/c?q=<#KEYWORD#>", "other = http://o", "  daum \t=  http://d/c  ",
                                    "Google = http://g/first", "google = http://g/second", "nate = http://t/c = 2",
                                    "yahoo=", "trailer"}));
  {
    TSearchSite site;
    EXPECT_EQ(Urls(site), QStringList({"http://g/first", "http://n/c?q=<#KEYWORD#>", "http://d/c", "http://t/c = 2", ""}));
    site.SetWithDefault();
    EXPECT_EQ(Urls(site), QStringList({"http://g/d", "http://n/d", "http://d/d", "http://t/d", "http://y/d"}));
    site.Pop();  // nothing pushed: nothing to restore
    EXPECT_EQ(At(site, 0), "http://g/d");
  }
  // After SetWithDefault both blocks are rewritten in the fixed order, each line as lowercase key,
  // ' = ' and value.
  EXPECT_EQ(Saved(), Crlf({"!default", "google = http://g/d", "naver = http://n/d", "daum = http://d/d",
                           "nate = http://t/d", "yahoo = http://y/d", "!custom", "google = http://g/d",
                           "naver = http://n/d", "daum = http://d/d", "nate = http://t/d", "yahoo = http://y/d"}));
}

// An unchanged line is written back exactly as it was read, capitals and missing blanks included.
TEST_F(SearchSiteTest, CustomLineInCapitalsWithoutBlanksIsKeptUnchanged) {
  QStringList file = CompleteFile();
  file[8] = "NAVER=http://n.example/x?query=<#KEYWORD#>";
  dir.Write("SearchSite.lst", Crlf(file));
  {
    TSearchSite site;
    EXPECT_EQ(At(site, 1), "http://n.example/x?query=<#KEYWORD#>");
  }
  EXPECT_EQ(Saved(), Crlf(file));
}

// Lines that are no usable entry, or blocks that are missing, give the site
// its name and " = ", so its URL is empty.
TEST_F(SearchSiteTest, MissingHeadersAndEntriesGiveEmptyUrls) {
  // Each case checks the custom block, then the defaults after SetWithDefault, then a fresh read.
  // The fresh read finds the defaults, because SetWithDefault made both blocks equal before the
  // write at exit.
  struct Case {
    const char* what;
    QStringList file;
    QStringList defaults, customs;  // URLs
  };
  const QStringList none = {"", "", "", "", ""};
  const QStringList d = {"http://g.example/d?q=<#KEYWORD#>", "http://n.example/d", "http://d.example/d",
                         "http://t.example/d", "http://y.example/d"};
  QStringList noCustom = CompleteFile().mid(0, 6);
  QStringList blankHeader = CompleteFile();
  // A header with a leading blank is not recognised, so the custom block counts as missing.
  blankHeader[6] = " !custom";
  QStringList shortDefault = CompleteFile();
  shortDefault.removeAt(2);  // no naver in the default block; the custom block's is not taken
  QStringList badLines = {"!default", "=http://g", "naver", "daum http://d", "", "nate ", "!custom"};
  const Case cases[] = {
      {"no custom header", noCustom, d, none},
      {"header with blanks", blankHeader, d, none},
      {"empty file", {}, none, none},
      {"only a header", {"!default"}, none, none},
      {"no '=' or '=' first", badLines, none, none},
      {"site missing from the default block", shortDefault,
       {d[0], "", d[2], d[3], d[4]},
       {"http://g.example/c?q=<#KEYWORD#>", "http://n.example/c", "http://d.example/c", "http://t.example/c",
        "http://y.example/c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("SearchSite.lst", Crlf(c.file));
    {
      TSearchSite site;
      EXPECT_EQ(Urls(site), c.customs);
      site.SetWithDefault();
      EXPECT_EQ(Urls(site), c.defaults);
      site.Pop();
    }
    TSearchSite reread;  // the complete blocks were written at exit
    EXPECT_EQ(Urls(reread), c.defaults);
  }
}

TEST_F(SearchSiteTest, FileWithoutCustomBlockGetsACompleteOneAtExit) {
  dir.Write("SearchSite.lst", Crlf(CompleteFile().mid(0, 6)));
  { TSearchSite site; }
  QStringList expected = CompleteFile().mid(0, 6);
  // A missing block is written with each key and ' = ' and nothing after.
  expected << "!custom" << "google = " << "naver = " << "daum = " << "nate = " << "yahoo = ";
  EXPECT_EQ(Saved(), Crlf(expected));
}

// A single custom naver entry with non-ASCII text reads the same from UTF-8 with or without a
// byte-order mark, from UTF-16 in either byte order, and from CP949, with CRLF, LF or CR line
// ends. Google stays empty because the file has no google line.
TEST_F(SearchSiteTest, ReadsEveryEncodingAndLineEnd) {
  const QString url = QString::fromUtf8("http://n.example/검색?q=<#KEYWORD#>");
  const QStringList file = {"!custom", "naver = " + url};
  auto encode = [](const QString& text, QStringConverter::Encoding e) {
    QStringEncoder enc(e, QStringConverter::Flag::WriteBom);
    return QByteArray(enc(text));
  };
  QStringEncoder cp949("CP949");
  // Encoders by name depend on the codecs available, so a missing codec fails here once rather
  // than in every case.
  ASSERT_TRUE(cp949.isValid());
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  const QString crlf = file.join("\r\n"), lf = file.join("\n"), cr = file.join("\r");
  const Case cases[] = {
      {"utf-8 crlf", crlf.toUtf8()},
      {"utf-8 lf, no last line end", lf.toUtf8()},
      {"utf-8 cr", (cr + "\r").toUtf8()},
      {"utf-8 bom", encode(crlf, QStringConverter::Utf8)},
      {"utf-16le bom", encode(crlf, QStringConverter::Utf16LE)},
      {"utf-16be bom", encode(crlf, QStringConverter::Utf16BE)},
      {"cp949", QByteArray(cp949(crlf))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("SearchSite.lst", c.bytes);
    TSearchSite site;
    EXPECT_EQ(At(site, 1), url);
    EXPECT_EQ(At(site, 0), "");
  }
  // Written as UTF-8 without a byte-order mark.
  EXPECT_TRUE(Saved().contains(("naver = " + url + "\r\n").toUtf8()));
  EXPECT_FALSE(Saved().startsWith("\xEF\xBB\xBF"));
}

// Any index outside 0 to 4, both int extremes included, gives an empty string.
TEST_F(SearchSiteTest, IndexOutsideTheFiveSitesGivesNoAddress) {
  TSearchSite site;
  for (int index : {5, -1, 6, 255, -2147483647 - 1, 2147483647}) EXPECT_EQ(At(site, index), "") << index;
  EXPECT_EQ(At(site, 4).isEmpty(), false);
}

// SetSyncObject fills the box with the five custom URLs. Null is ignored and keeps the previous
// box, and setting the same box again leaves five items, not ten.
TEST_F(SearchSiteTest, SyncObjectIsFilledAndNothingIsIgnored) {
  dir.Write("SearchSite.lst", Crlf(CompleteFile()));
  TSearchSite site;
  EXPECT_EQ(site.SyncObject(), nullptr);
  TvxHudComboTextBox box;
  site.SetSyncObject(&box);
  EXPECT_EQ(site.SyncObject(), &box);
  EXPECT_EQ(Items(box), QStringList({"http://g.example/c?q=<#KEYWORD#>", "http://n.example/c", "http://d.example/c",
                                     "http://t.example/c", "http://y.example/c"}));
  site.SetSyncObject(nullptr);
  EXPECT_EQ(site.SyncObject(), &box);
  site.SetSyncObject(&box);  // assigning again does not double the items
  EXPECT_EQ(box.Count(), 5);
}

// SetWithDefault drops an applied edit, refills the box with the defaults and selects item 0, so
// the box text is the first default.
TEST_F(SearchSiteTest, SetWithDefaultTakesTheFilesDefaultsAndSelectsTheFirst) {
  dir.Write("SearchSite.lst", Crlf(CompleteFile()));
  TSearchSite site;
  TvxHudComboTextBox box;
  site.SetSyncObject(&box);
  box.SetItemIndex(2);
  box.SetText("http://edited");
  site.Apply();
  EXPECT_EQ(At(site, 2), "http://edited");
  site.SetWithDefault();
  const QStringList d = {"http://g.example/d?q=<#KEYWORD#>", "http://n.example/d", "http://d.example/d",
                         "http://t.example/d", "http://y.example/d"};
  EXPECT_EQ(Urls(site), d);
  EXPECT_EQ(Items(box), d);
  EXPECT_EQ(box.ItemIndex(), 0);
  EXPECT_EQ(box.Text(), d[0]);
}

// Apply stores the trimmed text as the site's URL but leaves the list item as typed. The saved
// line keeps the typed text after ' = ', giving three spaces.
TEST_F(SearchSiteTest, ApplyWritesTheEditedTextIntoTheSelectedSite) {
  dir.Write("SearchSite.lst", Crlf(CompleteFile()));
  {
    TSearchSite site;
    TvxHudComboTextBox box;
    site.SetSyncObject(&box);
    box.SetItemIndex(3);
    EXPECT_EQ(box.Text(), "http://t.example/c");
    box.SetText("  http://t.example/new?q=<#KEYWORD#>  ");
    site.Apply();
    EXPECT_EQ(box.ListBox()->ListItems(3)->Text(), "  http://t.example/new?q=<#KEYWORD#>  ");
    EXPECT_EQ(At(site, 3), "http://t.example/new?q=<#KEYWORD#>");
    EXPECT_EQ(At(site, 0), "http://g.example/c?q=<#KEYWORD#>");
  }
  QStringList expected = CompleteFile();
  expected[10] = "nate =   http://t.example/new?q=<#KEYWORD#>  ";
  EXPECT_EQ(Saved(), Crlf(expected));
}

// Without a box, or with text typed but no item chosen, Apply leaves both the sites and the list
// items as they were.
TEST_F(SearchSiteTest, ApplyWithoutComboBoxOrSelectionChangesNothing) {
  dir.Write("SearchSite.lst", Crlf(CompleteFile()));
  TSearchSite site;
  const QStringList before = Urls(site);
  site.Apply();  // no combo box
  EXPECT_EQ(Urls(site), before);
  TvxHudComboTextBox box;
  site.SetSyncObject(&box);
  box.SetText("http://typed");
  site.Apply();  // nothing selected
  EXPECT_EQ(Urls(site), before);
  EXPECT_EQ(box.ListBox()->ListItems(0)->Text(), before[0]);
}

// Line breaks in edited text are removed rather than turned into spaces, so the value and its
// saved line stay one line and cannot add a header or entry when the file is read again.
TEST_F(SearchSiteTest, ApplyKeepsEveryEntryOnOneLine) {
  dir.Write("SearchSite.lst", Crlf(CompleteFile()));
  {
    TSearchSite site;
    TvxHudComboTextBox box;
    site.SetSyncObject(&box);
    box.SetItemIndex(0);
    box.SetText("http://a\r\n!custom\nnaver = http://evil");
    site.Apply();
    EXPECT_EQ(At(site, 0), "http://a!customnaver = http://evil");
  }
  QStringList expected = CompleteFile();
  expected[7] = "google = http://a!customnaver = http://evil";
  EXPECT_EQ(Saved(), Crlf(expected));
}

// Apply takes every item into the site of the same index and the edited text into the selected
// one. Sites 2 to 4, which have no item, keep their file values.
TEST_F(SearchSiteTest, ApplyWithFewerItemsKeepsTheSitesWithoutAnItem) {
  dir.Write("SearchSite.lst", Crlf(CompleteFile()));
  TSearchSite site;
  TvxHudComboTextBox box;
  site.SetSyncObject(&box);
  FillHudComboBox(&box, {"http://one", "http://two"});
  box.SetItemIndex(1);
  box.SetText("http://TWO");
  site.Apply();
  EXPECT_EQ(Urls(site), QStringList({"http://one", "http://TWO", "http://d.example/c", "http://t.example/c",
                                     "http://y.example/c"}));
}

// Push keeps the five URLs. Pop restores them over a later Apply and SetWithDefault, refills the
// box and selects item 0.
TEST_F(SearchSiteTest, PopRestoresWhatPushKept) {
  dir.Write("SearchSite.lst", Crlf(CompleteFile()));
  TSearchSite site;
  TvxHudComboTextBox box;
  site.SetSyncObject(&box);
  box.SetItemIndex(1);
  box.SetText("http://n.example/applied");
  site.Apply();
  site.Push();
  const QStringList kept = Urls(site);
  box.SetItemIndex(4);
  box.SetText("http://y.example/edited");
  site.Apply();
  site.SetWithDefault();
  EXPECT_NE(Urls(site), kept);
  site.Pop();
  EXPECT_EQ(Urls(site), kept);
  EXPECT_EQ(Items(box), kept);
  EXPECT_EQ(box.ItemIndex(), 0);
}

// Once the box is destroyed, SyncObject reads null and every call runs without it. Pop then
// restores the file's custom URL.
TEST_F(SearchSiteTest, ComboBoxFreedFirstIsNoLongerTouched) {
  dir.Write("SearchSite.lst", Crlf(CompleteFile()));
  TSearchSite site;
  auto box = std::make_unique<TvxHudComboTextBox>();
  site.SetSyncObject(box.get());
  box.reset();
  EXPECT_EQ(site.SyncObject(), nullptr);
  site.Push();
  site.SetWithDefault();
  site.Apply();
  site.Pop();
  EXPECT_EQ(At(site, 1), "http://n.example/c");
}

// With ProductVariant 1 a missing file is not created and an existing one is not rewritten, even
// after SetWithDefault, so the comment line survives.
TEST_F(SearchSiteTest, OtherEditionNeverWritesTheFile) {
  ProductVariant = 1;
  { TSearchSite site; }
  EXPECT_FALSE(QFile::exists(dir.File("SearchSite.lst")));
  QStringList file = CompleteFile();
  file.insert(1, "; comment");
  dir.Write("SearchSite.lst", Crlf(file));
  {
    TSearchSite site;
    site.SetWithDefault();
  }
  EXPECT_EQ(Saved(), Crlf(file));
}

// AppPath names a folder that does not exist. Reading falls back to the built-ins, and the failed
// write at exit does not create the folder.
TEST_F(SearchSiteTest, FailedWriteAtExitIsReportedNotThrown) {
  AppPath = dir.Path() + "/missing/";
  auto* site = new TSearchSite;
  EXPECT_EQ(At(*site, 1), kNaver);
  delete site;  // a throw here would end the process
  EXPECT_FALSE(QFileInfo::exists(dir.File("missing")));
}

// A folder at the file's name is neither read nor replaced. The built-ins are used, and the folder
// and its content survive the write at exit.
TEST_F(SearchSiteTest, UnreadableFileIsLeftAsItIs) {
  ASSERT_TRUE(QDir(dir.Path()).mkdir("SearchSite.lst"));
  dir.Write("SearchSite.lst/keep", "x");
  {
    TSearchSite site;
    EXPECT_EQ(At(site, 1), kNaver);
  }
  EXPECT_TRUE(QFileInfo(dir.File("SearchSite.lst")).isDir());
  EXPECT_EQ(dir.Read("SearchSite.lst/keep"), "x");
}

// unitBasicObjects_Init creates the global SearchSite. Fini destroys it, which writes the file,
// and sets the global back to null.
TEST_F(SearchSiteTest, UnitInitCreatesAndFiniSavesTheGlobal) {
  ASSERT_EQ(SearchSite, nullptr);
  unitBasicObjects_Init();
  ASSERT_NE(SearchSite, nullptr);
  EXPECT_EQ(At(*SearchSite, 2), kDaum);
  unitBasicObjects_Fini();
  EXPECT_EQ(SearchSite, nullptr);
  EXPECT_TRUE(Saved().startsWith("!default\r\ngoogle = "));
}

// Choosing an item copies its text into the edit and fires OnChange. Typing changes only the edit,
// not the item.
TEST(HudComboTextBox, ChoosingAnItemTakesItsTextAndEditingLeavesTheItems) {
  TvxHudComboTextBox box;
  FillHudComboBox(&box, {"a", "b"});
  QString seen;
  box.OnChange = [&](QObject*) { seen = box.Text(); };
  EXPECT_EQ(box.Text(), "");
  box.SetItemIndex(1);
  EXPECT_EQ(box.Text(), "b");
  EXPECT_EQ(seen, "b");
  box.SetText("typed");
  EXPECT_EQ(box.Text(), "typed");
  EXPECT_EQ(box.ListBox()->ListItems(1)->Text(), "b");
  box.SetItemIndex(0);
  EXPECT_EQ(box.Text(), "a");
}

}  // namespace

// A FIFO at the list's name neither holds up the start nor is replaced.
TEST_F(SearchSiteTest, AFifoReadsAsNoFileAndIsLeftAlone) {
  const QByteArray fifo = dir.File("SearchSite.lst").toLocal8Bit();
  ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
  // Opening a FIFO for reading waits for a writer, so EndsInTime bounds how long the constructor
  // may take.
  ASSERT_TRUE(testsupport::EndsInTime([this] {
    TSearchSite site;
    return At(site, 1) == kNaver;
  }));
  struct stat st {};
  // lstat reports the name itself, showing the FIFO was not replaced by a regular file at exit.
  ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
