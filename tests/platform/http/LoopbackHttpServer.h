#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 for tests: one thread, one request per
// connection, replies set per path. It binds a free port, serves until
// Stop() or destruction, and never reads more than a bounded request head.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testhttp {

struct Reply {
  int status = 200;
  QByteArray body;
  qint64 declaredLength = -1;  // Content-Length to announce; -1: the body's size
  int delayMs = 0;             // wait before answering
  int bytesPerSecond = 0;      // > 0: the body trickles out at this rate
};

class LoopbackHttpServer {
public:
  LoopbackHttpServer() {
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FListen, 16);
    socklen_t len = sizeof a;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FRunning = true;
    FThread = std::thread([this] { Serve(); });
  }
  ~LoopbackHttpServer() { Stop(); }

  void Set(const QByteArray& path, const Reply& reply) {
    std::lock_guard<std::mutex> l(FMutex);
    FReplies[path] = reply;
  }
  void Set(const QByteArray& path, const QByteArray& body) { Set(path, Reply{200, body, -1, 0}); }

  int Port() const { return FPort; }
  QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }
  QString Url(const QString& path) const { return BaseUrl() + path; }

  // A list of its own, not one sharing the server's storage: the server
  // thread appends while the test reads, and a shared list's detach would
  // read that storage outside the lock.
  QList<QByteArray> Requests() const {
    std::lock_guard<std::mutex> l(FMutex);
    QList<QByteArray> copy;
    copy.reserve(FRequests.size());
    for (const QByteArray& r : FRequests) copy.append(r);
    return copy;
  }

  void Stop() {
    if (!FRunning.exchange(false)) return;
    FThread.join();
    ::close(FListen);
  }

private:
  void Serve() {
    while (FRunning) {
      pollfd p{FListen, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      Handle(c);
      ::close(c);
    }
  }

  void Handle(int c) {
    QByteArray head;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!head.contains("\r\n\r\n") && head.size() < 16384 && std::chrono::steady_clock::now() < deadline) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buf[2048];
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<qsizetype>(n));
    }
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    const QByteArray path = first.value(1);
    Reply r{404, "not found", -1, 0};
    {
      std::lock_guard<std::mutex> l(FMutex);
      FRequests << path;
      if (FReplies.contains(path)) r = FReplies.value(path);
    }
    if (r.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
    const qint64 length = r.declaredLength >= 0 ? r.declaredLength : r.body.size();
    const QByteArray reply = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Length: " +
                            QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
    if (r.bytesPerSecond > 0) {
      // One byte at a time until the body is out, the client has gone or the server stops.
      bool ok = SendAll(c, reply);
      const auto pause = std::chrono::microseconds(1000000 / r.bytesPerSecond);
      for (qsizetype i = 0; ok && i < r.body.size() && FRunning; ++i) {
        std::this_thread::sleep_for(pause);
        ok = SendAll(c, r.body.mid(i, 1));
      }
    } else {
      SendAll(c, reply + r.body);
    }
    ::shutdown(c, SHUT_WR);
  }

  static bool SendAll(int c, const QByteArray& out) {
    qsizetype sent = 0;
    while (sent < out.size()) {
      const ssize_t n = ::send(c, out.constData() + sent, static_cast<size_t>(out.size() - sent), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += n;
    }
    return true;
  }

  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FRunning{false};
  std::thread FThread;
  mutable std::mutex FMutex;
  QMap<QByteArray, Reply> FReplies;
  QList<QByteArray> FRequests;
};

}  // namespace testhttp
