#pragma once
// A blocking HTTP GET over libcurl, as the updater expects of its client:
// the call returns when the body has fully arrived or the transfer failed.
// Only http and https are spoken, no proxy is taken from the environment,
// redirects are not followed, and any status outside 2xx is a failure.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

namespace platform {

class HttpClient {
public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Called on the thread running Get: once when the body starts (expected
  // size, 0 when the server did not say), then with the bytes so far.
  std::function<void(qint64 expected)> OnWorkBegin;
  std::function<void(qint64 received)> OnWork;

  int ConnectTimeoutMs = 15000;
  int TimeoutMs = 600000;                  // the whole transfer
  // A transfer averaging fewer than MinBytesPerSecond over any
  // SlowWindowSeconds fails: a trickling server cannot hold a run for the
  // whole time-out.
  int MinBytesPerSecond = 1024;
  int SlowWindowSeconds = 30;
  qint64 MaxBytes = qint64(256) << 20;     // larger bodies are refused
  QByteArray UserAgent = "Lumidesk-Updater";

  // True only with a 2xx status and a complete body, which is then in body.
  // On failure body is empty.
  bool Get(const QString& url, QByteArray& body);

  // Ends the transfer under way, from any thread, within a tenth of a
  // second also while no byte arrives; Get then fails.
  void Disconnect() { FAbort = true; }

  long Status() const { return FStatus; }     // last HTTP status, 0 without a reply
  bool TooLarge() const { return FTooLarge; } // the last body was larger than MaxBytes
  // The size the last reply announced, also when it was refused; -1 when it said none.
  qint64 AnnouncedBytes() const { return FAnnounced; }
  const QString& ErrorText() const { return FError; }

  static bool IsAllowedUrl(const QString& url);

private:
  int Perform();  // the CURLcode of the transfer
  static size_t WriteCallback(char* data, size_t size, size_t count, void* self);
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* self);
  void BeginWork();

  QByteArray* FBody = nullptr;
  void* FCurl = nullptr;
  std::atomic<bool> FAbort{false};
  bool FTooLarge = false;
  bool FBegun = false;
  qint64 FAnnounced = -1;
  long FStatus = 0;
  QString FError;
};

}  // namespace platform
