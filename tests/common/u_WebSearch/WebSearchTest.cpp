// The search address made from recognised text, and what may be opened.
#include "common/u_WebSearch.h"

#include "platform/process/Process.h"

#include <gtest/gtest.h>

namespace {

const QString kNaver = "http://search.naver.com/search.naver?where=nexearch&query=<#KEYWORD#>&fbm=1";

TEST(MakeSearchURL, TextIsTrimmedJoinedAndEncoded) {
  struct Case {
    QString text, query;
  } cases[] = {
      {"  hello world\r\n", "hello%20world"},
      {"line one\nline two\r\n\r\nthree", "line%20one%20line%20two%20three"},
      {"a&b=c#d?e/f+g%h", "a%26b%3Dc%23d%3Fe%2Ff%2Bg%25h"},
      {QString::fromUtf8("한글 검색"), "%ED%95%9C%EA%B8%80%20%EA%B2%80%EC%83%89"},
      {"\t\n", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text.toStdString());
    EXPECT_EQ(MakeSearchURL(kNaver, k.text),
              "http://search.naver.com/search.naver?where=nexearch&query=" + k.query + "&fbm=1");
  }
  // Every placeholder, matched exactly.
  EXPECT_EQ(MakeSearchURL("http://h/?a=<#KEYWORD#>&b=<#KEYWORD#>&c=<#keyword#>", "x y"),
            "http://h/?a=x%20y&b=x%20y&c=<#keyword#>");
}

TEST(MakeSearchURL, LongTextIsCutOnACharacterBoundary) {
  const QString url = MakeSearchURL("http://h/?q=<#KEYWORD#>", QString(1000, 'a'));
  EXPECT_EQ(url, "http://h/?q=" + QString(MaxSearchTextLength, 'a'));
  // A character outside the basic plane at the cut is dropped whole.
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString text = QString(MaxSearchTextLength - 1, 'b') + face;
  const QString cut = MakeSearchURL("<#KEYWORD#>", text);
  EXPECT_EQ(cut, QString(MaxSearchTextLength - 1, 'b'));
}

TEST(OpenSearchURL, OnlyWebAddressesWithAHostReachTheShell) {
  QStringList opened;
  const auto old = platform::SetShellOpenHandler([&](const QString& p, const QStringList&, const QString&) {
    opened << p;
    return true;
  });
  struct Case {
    QString url;
    bool opens;
  } cases[] = {
      {"http://search.naver.com/search.naver?query=a%20b", true},
      {"HTTPS://www.google.com/search?q=x", true},
      {"", false},
      {"/usr/bin/xterm", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"http:///no-host", false},
      {"ftp://host/x", false},
      {"search.naver.com/?q=x", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.url.toStdString());
    opened.clear();
    EXPECT_EQ(OpenSearchURL(k.url), k.opens);
    EXPECT_EQ(opened.size(), k.opens ? 1 : 0);
  }
  platform::SetShellOpenHandler(old);
}

}  // namespace
