/*
 * Downloads one URL at a time over libcurl into a caller's QByteArray, with limits on protocol,
 * size, time and speed. Get resets the state of each request, checks the URL, sets up the easy
 * handle and runs it through Perform, a multi-interface loop that checks FAbort between short
 * polls. WriteCallback appends to FBody, which points at the caller's buffer only during Perform,
 * enforces MaxBytes and fires OnWorkBegin once through BeginWork and OnWork per chunk;
 * HeaderCallback records the announced length. Get then turns the curl result and status into
 * success or an error text, emptying the body on failure.
 */
#include "platform/http/HttpClient.h"

#include <QUrl>

#include <curl/curl.h>
#include <algorithm>
#include <mutex>

namespace platform {

namespace {
std::once_flag gCurlInit;
}

HttpClient::HttpClient() {
  // Global setup runs once per process before the first handle; a null handle is reported by Get.
  std::call_once(gCurlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  FCurl = curl_easy_init();
}

HttpClient::~HttpClient() {
  if (FCurl) curl_easy_cleanup(static_cast<CURL*>(FCurl));
}

bool HttpClient::IsAllowedUrl(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid() || u.host().isEmpty()) return false;
  const QString scheme = u.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

void HttpClient::BeginWork() {
  // FBegun makes OnWorkBegin fire once per request; an unknown size is given as 0.
  if (FBegun) return;
  FBegun = true;
  curl_off_t expected = -1;
  curl_easy_getinfo(static_cast<CURL*>(FCurl), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
  if (OnWorkBegin) OnWorkBegin(expected > 0 ? static_cast<qint64>(expected) : 0);
}

size_t HttpClient::WriteCallback(char* data, size_t size, size_t count, void* selfPtr) {
  auto* self = static_cast<HttpClient*>(selfPtr);
  const size_t n = size * count;
  // Returning fewer bytes than given makes libcurl stop the transfer with a write error.
  if (self->FAbort) return 0;
  // Checked before appending, so the body never exceeds MaxBytes; e.g. 900 held plus a 200-byte
  // chunk with MaxBytes 1000 stops with none of the chunk kept.
  if (static_cast<qint64>(self->FBody->size()) + static_cast<qint64>(n) > self->MaxBytes) {
    self->FTooLarge = true;
    return 0;
  }
  self->BeginWork();
  self->FBody->append(data, static_cast<qsizetype>(n));
  if (self->OnWork) self->OnWork(self->FBody->size());
  // A handler may have asked to disconnect.
  return self->FAbort ? 0 : n;
}

size_t HttpClient::HeaderCallback(char* data, size_t size, size_t count, void* selfPtr) {
  // Read here: a body refused for its announced size never reaches the body's callback.
  auto* self = static_cast<HttpClient*>(selfPtr);
  const size_t n = size * count;
  const QByteArray line = QByteArray(data, static_cast<qsizetype>(n)).trimmed();
  if (line.toLower().startsWith("http/")) self->FAnnounced = -1;  // a new reply (after 100 Continue)
  const qsizetype colon = line.indexOf(':');
  // Header names compare without case; a negative or unreadable length leaves FAnnounced as it
  // was.
  if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length") {
    bool ok = false;
    const qint64 v = line.mid(colon + 1).trimmed().toLongLong(&ok);
    if (ok && v >= 0) self->FAnnounced = v;
  }
  return n;
}

int HttpClient::Perform() {
  // The multi interface wakes at least every 100 ms, so a disconnect is seen
  // while the server sends nothing at all.
  CURL* c = static_cast<CURL*>(FCurl);
  CURLM* m = curl_multi_init();
  if (!m) return CURLE_OUT_OF_MEMORY;
  curl_multi_add_handle(m, c);
  // Returned as is when FAbort ends the loop before curl finishes.
  CURLcode rc = CURLE_ABORTED_BY_CALLBACK;
  int running = 1;
  while (!FAbort) {
    if (curl_multi_perform(m, &running) != CURLM_OK) {
      rc = CURLE_RECV_ERROR;
      break;
    }
    int queued = 0;
    // The transfer's own result comes from its completion message.
    if (CURLMsg* msg = curl_multi_info_read(m, &queued); msg && msg->msg == CURLMSG_DONE) {
      rc = msg->data.result;
      break;
    }
    // Nothing running and no message is taken as a receive error.
    if (running == 0) {
      rc = CURLE_RECV_ERROR;
      break;
    }
    // Waits at most 100 ms for socket activity, then loops to check FAbort again.
    curl_multi_poll(m, nullptr, 0, 100, nullptr);
  }
  curl_multi_remove_handle(m, c);
  curl_multi_cleanup(m);
  return rc;
}

bool HttpClient::Get(const QString& url, QByteArray& body) {
  body.clear();
  FStatus = 0;
  FError.clear();
  FAbort = false;
  FTooLarge = false;
  FBegun = false;
  FAnnounced = -1;
  if (!FCurl) {
    FError = QStringLiteral("no HTTP client");
    return false;
  }
  if (!IsAllowedUrl(url)) {
    FError = QStringLiteral("refused URL: %1").arg(url);
    return false;
  }
  CURL* c = static_cast<CURL*>(FCurl);
  // Clears the previous request's options so each Get starts from the same settings.
  curl_easy_reset(c);
  const QByteArray u = QUrl(url).toEncoded();
  curl_easy_setopt(c, CURLOPT_URL, u.constData());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are not followed, so a 3xx reply fails with its HTTP status.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty proxy turns off the *_proxy environment variables too.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectTimeoutMs));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(TimeoutMs));
  // At least 1, so a zero or negative setting never switches the speed check off.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(std::max(1, MinBytesPerSecond)));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, SlowWindowSeconds)));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxBytes));
  curl_easy_setopt(c, CURLOPT_USERAGENT, UserAgent.constData());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &HttpClient::WriteCallback);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HttpClient::HeaderCallback);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
  // Valid only while Perform runs; the callbacks write straight into the caller's body.
  FBody = &body;
  const CURLcode rc = static_cast<CURLcode>(Perform());
  FBody = nullptr;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &FStatus);

  // Only a finished transfer with a 2xx status succeeds.
  bool ok = rc == CURLE_OK && FStatus >= 200 && FStatus < 300;
  if (ok) {
    // A body shorter than announced is never taken as the file.
    curl_off_t expected = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
    if (expected >= 0 && expected != static_cast<curl_off_t>(body.size())) {
      ok = false;
      FError = QStringLiteral("short body");
    }
  } else if (FAbort) {
    FError = QStringLiteral("disconnected");
  } else if (FTooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
    FTooLarge = true;
    FError = QStringLiteral("body larger than %1 bytes").arg(MaxBytes);
  } else if (rc != CURLE_OK) {
    FError = QString::fromUtf8(curl_easy_strerror(rc));
  } else {
    FError = QStringLiteral("HTTP status %1").arg(FStatus);
  }
  if (ok) {
    // Again here so a success with an empty body still fires OnWorkBegin once.
    BeginWork();
  } else {
    body.clear();
  }
  return ok;
}

}  // namespace platform
