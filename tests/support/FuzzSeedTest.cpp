// Runs a libFuzzer entry point over its seed corpus and a few hand-made
// inputs, so the fuzz targets build and hold in every ordinary build.
#include <QDir>
#include <QFile>
#include <cstdint>
#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {
int Feed(const QByteArray& b) { return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(b.constData()), static_cast<size_t>(b.size())); }
}  // namespace

TEST(FUZZ_SUITE, CorpusFilesPass) {
  const QDir dir(QStringLiteral(FUZZ_CORPUS_DIR));
  const QStringList files = dir.entryList(QDir::Files);
  ASSERT_FALSE(files.isEmpty());
  for (const QString& name : files) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    EXPECT_EQ(Feed(f.readAll()), 0) << name.toStdString();
  }
}

TEST(FUZZ_SUITE, EdgeInputsPass) {
  for (const QByteArray& b : {QByteArray(), QByteArray("\xFF\xFE"), QByteArray("\xFE\xFF\xD8"), QByteArray("[", 1),
                              QByteArray("\0\0\0=", 4), QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "k=v"),
                              QByteArray("[FILES]\nx=\"|\"\"|<INSTDIR>/../a|"), QByteArray(5000, '[')})
    EXPECT_EQ(Feed(b), 0);
}
