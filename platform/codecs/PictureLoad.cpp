#include "PictureLoad.h"

#include "Codecs.h"
#include "platform/gr32/Bitmap32.h"

#include <QCoreApplication>
#include <QCursor>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>
#include <type_traits>
#include <utility>

namespace platform {

namespace {

QThreadPool* WholePicturePool() {
  static QPointer<QThreadPool> pool;  // dies with the application, waiting for its worker
  if (!pool) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setMaxThreadCount(1);
  }
  return pool;
}

// The picture travels in a shared block: a future's result is copied, and a
// copy of a picture of hundreds of megabytes is one too many.
template <typename TPicture>
void Later(const QString& AFileName, QObject* AContext,
           std::function<void(TPicture&&, std::exception_ptr)> ADone) {
  struct TResult {
    TPicture Picture;
    std::exception_ptr Error;
  };
  using TShared = std::shared_ptr<TResult>;
  // The wait is shown until the picture comes, or until nobody waits for it any more.
  QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
  const auto waiting = std::make_shared<bool>(true);
  const auto endWait = [waiting] {
    if (*waiting) QGuiApplication::restoreOverrideCursor();
    *waiting = false;
  };
  auto* watcher = new QFutureWatcher<TShared>(AContext);
  QObject::connect(watcher, &QObject::destroyed, endWait);
  QObject::connect(watcher, &QFutureWatcher<TShared>::finished, AContext,
                   [watcher, endWait, done = std::move(ADone)] {
                     watcher->deleteLater();
                     endWait();
                     const TShared result = watcher->result();
                     done(std::move(result->Picture), result->Error);
                   });
  watcher->setFuture(QtConcurrent::run(WholePicturePool(), [AFileName] {
    auto result = std::make_shared<TResult>();
    try {
      if constexpr (std::is_same_v<TPicture, QImage>)
        result->Picture = LoadPicture(AFileName);
      else
        LoadPicture(AFileName, result->Picture);
    } catch (...) {
      result->Error = std::current_exception();
    }
    return result;
  }));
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
