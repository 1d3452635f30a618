#include "platform/http/HttpClient.h"
#include "tests/platform/http/LoopbackHttpServer.h"

#include "tests/support/EnvGuard.h"
#include "tests/support/WaitUntil.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

using platform::HttpClient;
using testhttp::LoopbackHttpServer;
using testhttp::Reply;

TEST(HttpClient, ReturnsTheBodyOfA200) {
  LoopbackHttpServer server;
  // Eleven bytes with a zero inside: the body must not end at the first zero.
  server.Set("/a", QByteArray("hello\0world", 11));
  HttpClient http;
  QByteArray body;
  ASSERT_TRUE(http.Get(server.Url("/a"), body)) << http.ErrorText().toStdString();
  EXPECT_EQ(body, QByteArray("hello\0world", 11));
  EXPECT_EQ(http.Status(), 200);
}

TEST(HttpClient, AnyStatusOutside2xxFailsWithAnEmptyBody) {
  LoopbackHttpServer server;
  for (int status : {301, 302, 400, 404, 500, 503}) {
    // The redirects 301 and 302 are not followed; like the other statuses, they fail.
    server.Set("/s", Reply{status, "error page", -1, 0});
    HttpClient http;
    // The buffer starts with stale text, so the test shows a failing Get empties it.
    QByteArray body = "stale";
    EXPECT_FALSE(http.Get(server.Url("/s"), body)) << status;
    EXPECT_TRUE(body.isEmpty()) << status;
    EXPECT_EQ(http.Status(), status);
  }
}

TEST(HttpClient, ABodyShorterThanAnnouncedFails) {
  LoopbackHttpServer server;
  // Content-Length announces 1000 bytes, but only nine arrive before the server closes its side.
  server.Set("/short", Reply{200, "only part", 1000, 0});
  HttpClient http;
  QByteArray body;
  EXPECT_FALSE(http.Get(server.Url("/short"), body));
  EXPECT_TRUE(body.isEmpty());
}

TEST(HttpClient, ABodyOverTheCapIsRefused) {
  LoopbackHttpServer server;
  server.Set("/big", QByteArray(5000, 'x'));
  server.Set("/fits", QByteArray(4096, 'y'));
  HttpClient http;
  // The cap includes its bound: 5000 bytes are refused, exactly 4096 pass.
  http.MaxBytes = 4096;
  QByteArray body;
  EXPECT_FALSE(http.Get(server.Url("/big"), body));
  EXPECT_TRUE(body.isEmpty());
  EXPECT_TRUE(http.Get(server.Url("/fits"), body));
  EXPECT_EQ(body.size(), 4096);
}

TEST(HttpClient, OnlyHttpAndHttpsUrlsAreFetched) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {{"http://127.0.0.1/x", true},  {"https://example.org/x", true}, {"HTTP://127.0.0.1/x", true},
               {"file:///etc/passwd", false}, {"ftp://127.0.0.1/x", false},    {"gopher://127.0.0.1/", false},
               {"/etc/passwd", false},        {"", false},                     {"http://", false},
               {"dict://127.0.0.1:1/", false}};
  for (const auto& c : cases) EXPECT_EQ(HttpClient::IsAllowedUrl(QString::fromUtf8(c.url)), c.allowed) << c.url;

  HttpClient http;
  QByteArray body;
  // A file URL fails without any fetch and leaves the body empty.
  EXPECT_FALSE(http.Get(QStringLiteral("file:///etc/hostname"), body));
  EXPECT_TRUE(body.isEmpty());
}

TEST(HttpClient, ReportsProgressUpToTheWholeBody) {
  LoopbackHttpServer server;
  const QByteArray payload(200000, 'p');
  server.Set("/p", payload);
  HttpClient http;
  qint64 expected = -1, last = -1;
  int begins = 0;
  // OnWorkBegin must fire once with the announced 200000 bytes; OnWork must never go backwards and
  // must end at the full size.
  http.OnWorkBegin = [&](qint64 e) {
    ++begins;
    expected = e;
  };
  http.OnWork = [&](qint64 r) {
    EXPECT_GE(r, last);
    last = r;
  };
  QByteArray body;
  ASSERT_TRUE(http.Get(server.Url("/p"), body));
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(expected, payload.size());
  EXPECT_EQ(last, payload.size());
}

TEST(HttpClient, DisconnectFromAProgressHandlerFailsTheTransfer) {
  LoopbackHttpServer server;
  server.Set("/p", QByteArray(300000, 'p'));
  HttpClient http;
  // Disconnect inside a progress handler ends this Get only; the next Get below succeeds.
  http.OnWork = [&](qint64) { http.Disconnect(); };
  QByteArray body;
  EXPECT_FALSE(http.Get(server.Url("/p"), body));
  EXPECT_TRUE(body.isEmpty());
  // The next transfer is not affected.
  http.OnWork = nullptr;
  EXPECT_TRUE(http.Get(server.Url("/p"), body));
}

TEST(HttpClient, TakesNoProxyFromTheEnvironment) {
  LoopbackHttpServer server;
  server.Set("/a", QByteArray("direct"));
  // Both proxy variables point at a second server, which must record no request.
  LoopbackHttpServer proxy;  // would answer 404 to every proxied request
  testsupport::EnvGuard lower("http_proxy", proxy.BaseUrl().toUtf8());
  testsupport::EnvGuard upper("HTTP_PROXY", proxy.BaseUrl().toUtf8());
  HttpClient http;
  QByteArray body;
  EXPECT_TRUE(http.Get(server.Url("/a"), body));
  EXPECT_EQ(body, "direct");
  EXPECT_TRUE(proxy.Requests().isEmpty());
}

TEST(HttpClient, AClosedPortAndASlowServerFail) {
  int port;
  {
    LoopbackHttpServer gone;
    port = gone.Port();
  }
  HttpClient http;
  QByteArray body;
  EXPECT_FALSE(http.Get(QStringLiteral("http://127.0.0.1:%1/x").arg(port), body));
  EXPECT_EQ(http.Status(), 0);

  LoopbackHttpServer slow;
  // The answer comes after 1500 ms, well past the 300 ms time-out.
  slow.Set("/slow", Reply{200, "late", -1, 1500});
  http.TimeoutMs = 300;
  EXPECT_FALSE(http.Get(slow.Url("/slow"), body));
}

TEST(HttpClient, ATricklingBodyFailsAtTheSpeedFloor) {
  // 4 bytes a second for 1000 s; the whole-transfer time-out alone would wait 600 s.
  LoopbackHttpServer server;
  // The fifth field makes the server send 4000 bytes one at a time at 4 a second, far below the
  // 64-a-second floor over a 2-second window.
  server.Set("/trickle", Reply{200, QByteArray(4000, 't'), -1, 0, 4});
  HttpClient http;
  http.MinBytesPerSecond = 64;
  http.SlowWindowSeconds = 2;
  QByteArray body;
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(http.Get(server.Url("/trickle"), body));
  EXPECT_LT(t.elapsed(), 20000);
  EXPECT_TRUE(body.isEmpty());
}

TEST(HttpClient, DisconnectFromAnotherThreadEndsATransferThatReceivesNothing) {
  LoopbackHttpServer server;
  // The server sleeps 3000 ms before sending anything, so the transfer receives nothing.
  server.Set("/still", Reply{200, "late", -1, 3000});
  HttpClient http;
  QByteArray body;
  bool ok = true;
  qint64 afterDisconnect = -1;
  QElapsedTimer t;
  // The timer starts only once the request is seen, so afterDisconnect measures from Disconnect to
  // the end of Get and must stay well under the server's 3000 ms delay.
  std::thread worker([&] { ok = http.Get(server.Url("/still"), body); afterDisconnect = t.elapsed(); });
  // The request is out: the transfer waits for an answer.
  EXPECT_TRUE(testsupport::WaitUntil([&] { return server.Requests().contains("/still"); }, 2500));
  t.start();
  http.Disconnect();
  worker.join();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(body.isEmpty());
  EXPECT_LT(afterDisconnect, 1000);
}
