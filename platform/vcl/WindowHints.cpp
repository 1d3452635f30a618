#include "platform/vcl/WindowHints.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform {
namespace {

xcb_connection_t* Connection() {
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(r);
  return atom;
}

std::vector<xcb_atom_t> WindowStates(xcb_connection_t* c, xcb_window_t w, xcb_atom_t state) {
  std::vector<xcb_atom_t> atoms;
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 1024), nullptr);
  if (r && r->format == 32) {
    const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
    atoms.assign(data, data + xcb_get_property_value_length(r) / 4);
  }
  free(r);
  return atoms;
}

// Whether the running window manager says it understands the atom.
bool Supported(xcb_connection_t* c, xcb_window_t root, xcb_atom_t AWhat) {
  const std::vector<xcb_atom_t> atoms = WindowStates(c, root, Atom(c, "_NET_SUPPORTED"));
  return std::find(atoms.begin(), atoms.end(), AWhat) != atoms.end();
}

// Adds the skip hints to _NET_WM_STATE of the not yet mapped window; Qt
// merges its own states into what it finds there when it maps the window.
void AddSkipHints(QWidget* AWindow) {
  xcb_connection_t* c = Connection();
  if (!c) return;
  const auto w = static_cast<xcb_window_t>(AWindow->winId());
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
  std::vector<xcb_atom_t> atoms = WindowStates(c, w, state);
  for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    const xcb_atom_t a = Atom(c, name);
    if (a != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), a) == atoms.end()) atoms.push_back(a);
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                      atoms.data());
  xcb_flush(c);
}

// A box that never takes the keyboard says so to the window manager: Qt
// offers WM_TAKE_FOCUS on every window, and icewm takes a window that offers
// it but is mapped without focus for one demanding attention, which it then
// lists in its taskbar despite the skip hints.
void DropTakeFocus(QWidget* AWindow) {
  xcb_connection_t* c = Connection();
  if (!c || !AWindow->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) return;
  const auto w = static_cast<xcb_window_t>(AWindow->winId());
  const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
  const xcb_atom_t takeFocus = Atom(c, "WM_TAKE_FOCUS");
  std::vector<xcb_atom_t> atoms = WindowStates(c, w, protocols);
  const auto end = std::remove(atoms.begin(), atoms.end(), takeFocus);
  if (end == atoms.end()) return;
  atoms.erase(end, atoms.end());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, protocols, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                      atoms.data());
  xcb_flush(c);
}

class TSkipTaskbarFilter : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    // Show comes before the window is mapped.
    if (AEvent->type() == QEvent::Show && !AEvent->spontaneous()) {
      AddSkipHints(static_cast<QWidget*>(AWatched));
      DropTakeFocus(static_cast<QWidget*>(AWatched));
    }
    return false;
  }
};

}  // namespace

void SkipTaskbar(QWidget* AWindow) {
  static const char* const kInstalled = "lumidesk_skip_taskbar";
  if (!AWindow || AWindow->property(kInstalled).toBool()) return;
  AWindow->setProperty(kInstalled, true);
  AWindow->installEventFilter(new TSkipTaskbarFilter(AWindow));
  if (AWindow->isVisible()) {
    // Being shown (not yet mapped: the window manager reads the state then)
    // or already mapped: ask the window manager as the standard says.
    AddSkipHints(AWindow);
    xcb_connection_t* c = Connection();
    if (!c) return;
    const auto w = static_cast<xcb_window_t>(AWindow->winId());
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = Atom(c, "_NET_WM_STATE");
    ev.data.data32[0] = 1;  // add
    ev.data.data32[1] = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    ev.data.data32[2] = Atom(c, "_NET_WM_STATE_SKIP_PAGER");
    ev.data.data32[3] = 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
  }
}

void FloatOver(QWidget* ABox, QWidget* AOwner) {
  if (!ABox) return;
  ABox->winId();
  QWindow* owner = nullptr;
  if (AOwner) {
    AOwner->winId();
    owner = AOwner->windowHandle();
  }
  ABox->windowHandle()->setTransientParent(owner);
  if (!ABox->isVisible()) return;  // Qt writes the hint when it maps the box
  if (xcb_connection_t* c = Connection()) {
    const auto w = static_cast<xcb_window_t>(ABox->winId());
    if (owner) {
      const auto o = static_cast<xcb_window_t>(owner->winId());
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &o);
    } else {
      xcb_delete_property(c, w, XCB_ATOM_WM_TRANSIENT_FOR);
    }
    xcb_flush(c);
  }
  RaiseWindow(ABox);
}

void RaiseWindow(QWidget* AWindow) {
  if (!AWindow || !AWindow->isVisible()) return;
  xcb_connection_t* c = Connection();
  const xcb_window_t root = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data->root : 0;
  const xcb_atom_t restack = c ? Atom(c, "_NET_RESTACK_WINDOW") : xcb_atom_t(XCB_ATOM_NONE);
  if (!c || restack == XCB_ATOM_NONE || !Supported(c, root, restack)) {
    AWindow->raise();
    return;
  }
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = static_cast<xcb_window_t>(AWindow->winId());
  ev.type = restack;
  ev.data.data32[0] = 2;  // from a pager: the user's own wish
  // Above its owner: a request for the top of the stack is again taken as
  // one wanting attention.
  const QWindow* owner = AWindow->windowHandle() ? AWindow->windowHandle()->transientParent() : nullptr;
  ev.data.data32[1] = owner && owner->isVisible() ? static_cast<uint32_t>(owner->winId()) : XCB_NONE;
  ev.data.data32[2] = XCB_STACK_MODE_ABOVE;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&ev));
  xcb_flush(c);
}

bool HasSkipTaskbarHint(QWidget* AWindow) {
  xcb_connection_t* c = Connection();
  if (!c || !AWindow) return false;
  const std::vector<xcb_atom_t> atoms =
      WindowStates(c, static_cast<xcb_window_t>(AWindow->winId()), Atom(c, "_NET_WM_STATE"));
  const xcb_atom_t skip = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
  return std::find(atoms.begin(), atoms.end(), skip) != atoms.end();
}

void FollowWorkArea(QObject* AContext, std::function<void(const QRect& AWork)> AChanged) {
  auto follow = [AContext, AChanged](QScreen* AScreen) {
    if (!AScreen) return;
    auto changed = [AScreen, AChanged] {
      // Only the screen the windows are placed on counts.
      if (AScreen == QGuiApplication::primaryScreen()) AChanged(AScreen->availableGeometry());
    };
    QObject::connect(AScreen, &QScreen::availableGeometryChanged, AContext, changed);
    QObject::connect(AScreen, &QScreen::geometryChanged, AContext, changed);
  };
  follow(QGuiApplication::primaryScreen());
  QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, AContext, [follow, AChanged](QScreen* AScreen) {
    follow(AScreen);
    if (AScreen) AChanged(AScreen->availableGeometry());
  });
}

namespace {
QPointer<QWidget> HomeWindow;
}  // namespace

void SetHomeWindow(QWidget* AWindow) { HomeWindow = AWindow; }

QScreen* HomeScreen() {
  if (HomeWindow && HomeWindow->isVisible()) {
    // Where the window's middle is: the panel dragged onto another monitor.
    if (QScreen* s = QGuiApplication::screenAt(HomeWindow->geometry().center())) return s;
    if (QScreen* s = HomeWindow->screen()) return s;
  }
  return QGuiApplication::primaryScreen();
}

void CentreOnWorkArea(QWidget* AWindow) {
  if (const QScreen* s = HomeScreen())
    AWindow->move(s->availableGeometry().center() - AWindow->rect().center());
}

double XftDpiOf(const QByteArray& AResources) {
  for (const QByteArray& line : AResources.split('\n')) {
    const int colon = line.indexOf(':');
    if (colon < 0 || line.left(colon).trimmed() != "Xft.dpi") continue;
    bool ok = false;
    const double dpi = line.mid(colon + 1).trimmed().toDouble(&ok);
    return ok && dpi > 0 ? dpi : 0;
  }
  return 0;
}

int WholeScaleFontDpi(double AXftDpi) {
  return 96 * std::max(1, int(std::floor(AXftDpi / 96 + 1e-6)));
}

void FontDpiFollowsWholeScale() {
  if (!qEnvironmentVariableIsEmpty("QT_FONT_DPI") || qgetenv("QT_QPA_PLATFORM") != "xcb") return;
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  QByteArray resources;
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20), nullptr);
  if (r) resources = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
  free(r);
  xcb_disconnect(c);
  // Without Xft.dpi the windows take scale 1 and the screen's own dpi is left to Qt.
  if (const double dpi = XftDpiOf(resources); dpi > 0) qputenv("QT_FONT_DPI", QByteArray::number(WholeScaleFontDpi(dpi)));
}

float ScaleToFit(const QSize& ASize, const QRect& AWork) {
  if (ASize.isEmpty() || AWork.isEmpty()) return 1.0f;
  return std::min({1.0f, float(AWork.width()) / float(ASize.width()), float(AWork.height()) / float(ASize.height())});
}

void KeepInside(QWidget* AWindow, const QRect& AWork) {
  if (!AWindow || AWork.isEmpty()) return;
  QRect frame = AWindow->frameGeometry();
  // A window manager still framing the window (right after a screen change)
  // can report a frame smaller than the window itself: the window's own
  // rectangle is then the better guess.
  if (frame.width() < AWindow->width() || frame.height() < AWindow->height()) frame = AWindow->geometry();
  const int x = std::max(AWork.left(), std::min(frame.left(), AWork.right() + 1 - frame.width()));
  const int y = std::max(AWork.top(), std::min(frame.top(), AWork.bottom() + 1 - frame.height()));
  if (x != frame.left() || y != frame.top()) AWindow->move(x, y);
}

}  // namespace platform
