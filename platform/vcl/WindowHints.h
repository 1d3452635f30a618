#pragma once
// Window-manager hints that Qt has no switch for, and the screen's work area.
#include <functional>

class QObject;
class QByteArray;
class QRect;
class QScreen;
class QSize;
class QWidget;

namespace platform {

// Keeps a top-level window out of the taskbar and the window switcher: only
// the invisible main window stands for the program there. The hint is put
// on before every showing, since a window manager drops it when the window
// is hidden. Does nothing on platforms other than X11.
void SkipTaskbar(QWidget* AWindow);

// Lifts a mapped window above its owner (its transient parent; without one,
// to the top) by asking the window manager as a pager does
// (_NET_RESTACK_WINDOW). A plain raise to the top is a request from the
// program itself, which icewm answers by marking the window as demanding
// attention, and such a window is listed in its taskbar whatever its skip
// hints say. Falls back to QWidget::raise where there is no such window
// manager; a hidden window is left alone (mapping puts it on top).
void RaiseWindow(QWidget* AWindow);

// Whether the window carries the hint now (X11 only; false elsewhere).
bool HasSkipTaskbarHint(QWidget* AWindow);

// Makes ABox a transient of AOwner's window (none: of no window), so the
// window manager stacks it above AOwner. A box already on screen is told
// at once and raised: the window manager reads the owner when the box is
// mapped, and forgets it when the owner is unmapped.
void FloatOver(QWidget* ABox, QWidget* AOwner);

// Calls AChanged with the primary screen's work area each time its size or
// place changes (a projector plugged in, a panel added), for as long as
// AContext lives. Windows sized or placed from the screen follow it.
void FollowWorkArea(QObject* AContext, std::function<void(const QRect& AWork)> AChanged);

// The window the user drives the program from (the panel): dialogs and boxes
// open on its monitor, where the user just clicked, not on the primary one.
void SetHomeWindow(QWidget* AWindow);
// The home window's screen; the primary screen without one.
QScreen* HomeScreen();

// Centres AWindow on the home screen's work area.
void CentreOnWorkArea(QWidget* AWindow);

// Called before the application is made: text follows the whole scale the
// windows take from the desktop's Xft.dpi (144 gives scale 1 and text at 96
// dpi, not at 1.5 times the size in the boxes and dialogs while the program's
// own windows draw at 1). Does nothing where QT_FONT_DPI is set or the
// display cannot be read.
void FontDpiFollowsWholeScale();

// The font dpi for a desktop's Xft.dpi: 96 times its whole factor (never below 1).
int WholeScaleFontDpi(double AXftDpi);

// The Xft.dpi line of an X resource string, 0 without one.
double XftDpiOf(const QByteArray& AResources);

// The scale, at most 1, at which a window designed at ASize fits AWork (both
// in the same window pixels): a window of a whole desktop scale that would
// not fit is laid out smaller rather than cut.
float ScaleToFit(const QSize& ASize, const QRect& AWork);

// AWindow's frame moved back inside AWork where it sticks out (it keeps its
// size; a window larger than the area keeps its top left corner inside).
void KeepInside(QWidget* AWindow, const QRect& AWork);

}  // namespace platform
