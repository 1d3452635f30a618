"""The updater's window as a user sees it, for the updater journeys: its
buttons by their faces and places, the lines of its status text, and a run
from its Update button against a loopback update server."""
UPDATE_PATH = "/App/update/Lumidesk.php"
BUTTON_FACES = ((0x3C, 0x46, 0x52), (0x4A, 0x58, 0x66))  # normal, under the mouse


def remote_list(base, *files):
    lines = ["[UPDATER]", f"Updater.exe=1.37|{base}/files/OVUpdater.exe|<INSTDIR>/OVUpdater.exe", "", "[FILES]"]
    return ("\r\n".join(lines + list(files)) + "\r\n").encode()


def button_shown(s, win, x, y):
    shot = s.screenshot()
    return any(shot.share_near((win.x + x + 2, win.y + y + 2, 76, 18), face) > 0.4 for face in BUTTON_FACES)


def end_button(s, win):
    # End and Cancel share a place and a face; only their captions differ.
    return s.screenshot().samples((win.x + 305, win.y + 107, 80, 22), step=1)


def text_lines(s, win):
    """Lines of text in the status label: bands of rows holding light pixels."""
    shot = s.screenshot()
    rows = [any(min(shot.pixel(win.x + x, win.y + y)) > 150 for x in range(28, 28 + 359))
            for y in range(37 - 4, 37 + 37 + 4)]
    bands, inside = 0, False
    for lit in rows:
        bands += lit and not inside
        inside = lit
    return bands


def open_menu(s, panel):
    """Right-clicks the icon and waits for its menu before any key is sent:
    keys sent earlier go to whichever window has focus. A balloon of the last
    check lies over the icon for its 3 s and takes the click, so it goes first."""
    below = (panel.x - 90, panel.y + panel.h // 2 + 25, 80, 16)
    light = lambda: s.screenshot().share_near(below, (240, 240, 240), tolerance=20)
    s.wait("the last balloon to go", lambda: light() < 0.1, 8)
    s.click(panel.x + panel.w // 2, panel.y + panel.h // 2, button=3)
    s.wait("the icon's menu", lambda: light() > 0.5, 5)


def open_window(s):
    """Opens the window from the icon with a double click; waits for the Update button."""
    s.wait("the updater's icon", lambda: s.tray_icon_count() == 1, 15)
    panel = s.tray_panel()
    s.click(panel.x + panel.w // 2, panel.y + panel.h // 2, repeat=2)
    win = s.wait_window("Updater - Lumidesk")
    s.wait("the Update button", lambda: button_shown(s, win, 28, 107), 10)
    return win


def run_update(s, win, server, while_running=None):
    """Presses Update and waits until the run has fetched the list again and
    ended: the Update button gone and End (not Cancel) back in its place.
    while_running, when given, is called between looks at the screen."""
    end = end_button(s, win)
    asked = len(server.requests)
    s.click(win.x + 28 + 40, win.y + 107 + 11)
    s.wait("the run to fetch the list", lambda: UPDATE_PATH in server.requests[asked:], 15)

    def ended():
        if while_running:
            while_running()
        return not button_shown(s, win, 28, 107) and end_button(s, win) == end
    s.wait("the run to end", ended, 20)
    return asked
