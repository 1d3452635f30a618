#include "PictureLoad.h"

#include "Codecs.h"
#include "platform/gr32/Bitmap32.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace platform {

namespace {

// One thread decodes every whole picture opened, one after another. Only
// standard locks pass the work across, so the thread checker sees every
// hand-over.
class TWholePictureWorker {
public:
  static TWholePictureWorker& Instance() {
    static TWholePictureWorker worker;
    return worker;
  }
  void Add(std::function<void()> AJob) {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FJobs.push_back(std::move(AJob));
    }
    FWake.notify_one();
  }
  // At the program's end: a picture being decoded is finished first.
  ~TWholePictureWorker() {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FEnd = true;
    }
    FWake.notify_one();
    FThread.join();
  }

private:
  TWholePictureWorker() : FThread([this] { Run(); }) {}
  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [this] { return FEnd || !FJobs.empty(); });
        if (FEnd) return;
        job = std::move(FJobs.front());
        FJobs.pop_front();
      }
      job();
    }
  }

  std::mutex FLock;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FJobs;
  bool FEnd = false;
  std::thread FThread;  // last: it starts once the rest is made
};

// What a load gives, passed from the worker under its own lock.
template <typename TPicture>
struct TOutcome {
  std::mutex Lock;
  bool Done = false;
  bool Abandoned = false;  // nobody waits for it any more
  TPicture Picture;
  std::exception_ptr Error;
};

template <typename TPicture>
void Later(const QString& AFileName, QObject* AContext, std::function<void(TPicture&&, std::exception_ptr)> ADone) {
  const auto outcome = std::make_shared<TOutcome<TPicture>>();
  TWholePictureWorker::Instance().Add([outcome, name = AFileName] {
    {
      const std::lock_guard<std::mutex> lock(outcome->Lock);
      if (outcome->Abandoned) return;
    }
    TPicture picture;
    std::exception_ptr error;
    try {
      if constexpr (std::is_same_v<TPicture, QImage>)
        picture = LoadPicture(name);
      else
        LoadPicture(name, picture);
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(outcome->Lock);
    outcome->Picture = std::move(picture);
    outcome->Error = error;
    outcome->Done = true;
  });
  // The wait is shown until the picture comes, or until nobody waits for it any more.
  QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
  const auto waiting = std::make_shared<bool>(true);
  const auto endWait = [waiting] {
    if (*waiting) QGuiApplication::restoreOverrideCursor();
    *waiting = false;
  };
  // The window's thread looks for the picture now and then, as it does for the book's thumbnails.
  auto* poll = new QTimer(AContext);
  poll->setInterval(15);
  QObject::connect(poll, &QObject::destroyed, [outcome, endWait] {
    endWait();
    const std::lock_guard<std::mutex> lock(outcome->Lock);
    outcome->Abandoned = true;
  });
  QObject::connect(poll, &QTimer::timeout, AContext, [poll, outcome, endWait, done = std::move(ADone)] {
    TPicture picture;
    std::exception_ptr error;
    {
      const std::lock_guard<std::mutex> lock(outcome->Lock);
      if (!outcome->Done) return;
      picture = std::move(outcome->Picture);
      error = outcome->Error;
    }
    poll->stop();
    poll->deleteLater();
    endWait();
    done(std::move(picture), error);
  });
  poll->start();
}

}  // namespace

void LoadPictureLater(const QString& AFileName, QObject* AContext,
                      std::function<void(QImage&&, std::exception_ptr)> ADone) {
  Later<QImage>(AFileName, AContext, std::move(ADone));
}

void LoadPictureLater(const QString& AFileName, QObject* AContext,
                      std::function<void(Bitmap32&&, std::exception_ptr)> ADone) {
  Later<Bitmap32>(AFileName, AContext, std::move(ADone));
}

}  // namespace platform
