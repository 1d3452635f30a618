/*
 * Puts the updater's icon in the desktop's notification area and turns its clicks into the
 * program's own events. Add stores the image, tip and handler, docks at once when a tray is there,
 * and otherwise retries every second until one appears. Remove stops that retrying and drops the
 * icon and handler, so no event reaches the caller afterwards.
 */
#include "updater/TrayIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>

namespace updater {

namespace {

class SystemTrayIcon : public ITrayIcon {
public:
  // True only when docked at once; on false the watch keeps trying with the same image, tip and
  // handler.
  bool Add(const QIcon& icon, const QString& tip, std::function<void(Event)> onEvent) override {
    FIconImage = icon;
    FTip = tip;
    FOnEvent = std::move(onEvent);
    if (Dock()) return true;
    // The notification area may start after us (a session still coming up):
    // look for it until it is there.
    FWatch = std::make_unique<QTimer>();
    FWatch->setInterval(WatchIntervalMs);
    QObject::connect(FWatch.get(), &QTimer::timeout, FWatch.get(), [this] {
      if (Dock()) FWatch->stop();  // not freed here: it is still inside its own signal
    });
    FWatch->start();
    return false;
  }

  // A tray that goes away after docking makes this false while FIcon stays.
  bool Docked() const override { return FIcon && QSystemTrayIcon::isSystemTrayAvailable(); }

  bool ShowBalloon(const QString& title, const QString& text, int timeoutMs) override {
    // Before docking there is no icon to show it on, so the balloon is dropped.
    if (!FIcon) return false;
    FIcon->showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
    return true;
  }

  void Remove() override {
    // The timer goes first so it cannot dock a new icon after removal.
    FWatch.reset();
    if (FIcon) FIcon->hide();
    FIcon.reset();
    FOnEvent = nullptr;
  }

  ~SystemTrayIcon() override { Remove(); }

private:
  static constexpr int WatchIntervalMs = 1000;

  // The connections belong to FIcon, so they go with it.
  bool Dock() {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    FIcon = std::make_unique<QSystemTrayIcon>(FIconImage);
    FIcon->setToolTip(FTip);
    QObject::connect(FIcon.get(), &QSystemTrayIcon::activated, FIcon.get(),
                     [this](QSystemTrayIcon::ActivationReason r) {
                       if (!FOnEvent) return;
                       // Trigger is a single left click; other reasons are ignored.
                       switch (r) {
                         case QSystemTrayIcon::Context: FOnEvent(Event::RightClick); break;
                         case QSystemTrayIcon::DoubleClick: FOnEvent(Event::LeftDoubleClick); break;
                         case QSystemTrayIcon::Trigger: FOnEvent(Event::LeftClick); break;
                         default: break;
                       }
                     });
    QObject::connect(FIcon.get(), &QSystemTrayIcon::messageClicked, FIcon.get(), [this] {
      if (FOnEvent) FOnEvent(Event::BalloonClick);
    });
    FIcon->show();
    return true;
  }

  QIcon FIconImage;
  QString FTip;
  std::unique_ptr<QSystemTrayIcon> FIcon;
  std::unique_ptr<QTimer> FWatch;
  std::function<void(Event)> FOnEvent;
};

}  // namespace

std::unique_ptr<ITrayIcon> CreateSystemTrayIcon() { return std::make_unique<SystemTrayIcon>(); }

QIcon UpdaterIcon() {
  QIcon icon;
  for (int size : {16, 22, 32, 48}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1e, 0x88, 0xe5));
    p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    // A downward arrow: the updater fetches.
    const qreal s = size / 32.0;
    QPainterPath arrow;
    arrow.moveTo(13 * s, 7 * s);
    arrow.lineTo(19 * s, 7 * s);
    arrow.lineTo(19 * s, 16 * s);
    arrow.lineTo(24 * s, 16 * s);
    arrow.lineTo(16 * s, 25 * s);
    arrow.lineTo(8 * s, 16 * s);
    arrow.lineTo(13 * s, 16 * s);
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

}  // namespace updater
