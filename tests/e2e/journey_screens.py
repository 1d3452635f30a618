"""Every window follows the screen, judged from the screen's pixels: the book window after a projector shrinks the
screen lays its picture out again and its quit button is hit, the guides recorded stay on the page; guides recorded
at a larger screen are fitted onto the page at the next start; at Xft.dpi 144 the settings dialog fits the screen
and its Confirm is hit; the settings dialog moves inside the smaller screen; the updater's window grows with the
desktop's scale at 288; the live view and the board start below a top panel and leave it seen, and the toast is
centred on the area below it; under icewm the taskbar shows the program's icon and the settings dialog adds no
entry; the board opened after the screen shrinks lays its picture out for the new size; the updater's window comes
back inside the smaller screen and its End button is hit; the book window's OCR settings window takes the smaller
screen and its Close button is hit; at Xft.dpi 192 on 1920x1080 the settings dialog is laid out small enough to fit
and its Confirm is hit; on a portrait screen the book window's page and its guides' grips stay clear of the screen's
right edge; a message box at Xft.dpi 144 (scale 1) is as large as at 96; the large panel at scale 2 on 1366x768
shows its last row; with two monitors the settings dialog and the capture toast open on the panel's monitor; the
board's open dialog at scale 2 on 1366x768 lies inside the work area, its buttons drawn. One case a run, named by its
argument."""
import re
import sys
import time

from lumie2e import Panel, Session, check, ini_values

CASES = ("book_shrink", "book_stored", "settings_shrink", "dpi_144", "updater_288", "top_panel", "icons_icewm",
         "board_shrink", "updater_shrink", "ocr_shrink", "dpi_192", "book_portrait",
         "box_144", "large_panel_192", "two_monitors", "board_open_192")
SETTINGS_TITLE = "환경 설정 (Lumidesk) v1.09"
CONFIRM = (203, 563)  # the settings dialog's confirm button
BOOK_TITLE = "책 스캔"
APP_TITLE = "루미데스크"  # the boxes' caption
OCR_TITLE = "문자 인식 설정"
BOOK_GREY = (0x82, 0x82, 0x82)  # the book window's background
BOOK_BUTTON = (8 + 105 + 16, 183 + 68 + 16)
DRAW = (8 + 34, 183 + 105 + 13)
SMALL = (1024, 768)
# The book window: a 179-wide page list at the left, a 160-high block at the
# bottom whose row of five 96x69 buttons (120 apart, quit last) is centred
# below its 25-high bar; the view above it keeps 5 pixels of margin.
LIST_W, BOTTOM_H, BAR_H = 179, 160, 25
HUD_FACE = (0x20, 0x24, 0x2A)  # the updater window's background
UPDATER_FACES = ((0x3C, 0x46, 0x52), (0x4A, 0x58, 0x66))  # its buttons, normal and under the mouse
ICON_BLUE = (0x1E, 0x88, 0xE5)  # the program's icon's camera arm
UPDATE_PATH = "/App/update/Lumidesk.php"


def near(p, colour, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def icon_share(s, window_id, colour, tolerance=40):
    """The share of a window's icon pixels (_NET_WM_ICON, every size) near a colour; Qt gives a window
    without an icon of its own a grey stand-in, so the property alone proves nothing."""
    out = s._x(["xprop", "-id", str(window_id), "-f", "_NET_WM_ICON", "32c", " = $0+\n", "_NET_WM_ICON"])
    values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
    pixels, i = [], 0
    while i + 2 <= len(values):
        w, h = values[i], values[i + 1]
        pixels += values[i + 2:i + 2 + w * h]
        i += 2 + w * h
    opaque = [p for p in pixels if p >> 24 > 0x80]
    hits = sum(1 for p in opaque if near(((p >> 16) & 255, (p >> 8) & 255, p & 255), colour, tolerance))
    return hits / len(opaque) if opaque else 0.0


def workarea(s):
    out = s._x(["xprop", "-root", "_NET_WORKAREA"])
    return tuple(int(v.strip()) for v in out.split("=", 1)[1].split(",")[:4])


def taskbar_buttons(s, shot):
    """icewm's task buttons: each starts with a black edge and a white bevel
    in the row just below the taskbar's top."""
    y = workarea(s)[3] + 4
    return sum(1 for x in range(shot.width - 1)
               if near(shot.pixel(x, y), (0, 0, 0), 8) and near(shot.pixel(x + 1, y), (255, 255, 255), 8))


def updater_window(s, server, prog):
    """The updater started as Lumidesk starts it, its window shown by a second start."""
    (prog / "version.ini").write_bytes(b"[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\n")
    s.register_install(prog)
    server.files[UPDATE_PATH] = (f"[UPDATER]\r\nUpdater.exe=1.37|{server.base}/files/OVUpdater.exe|"
                                 "<INSTDIR>/OVUpdater.exe\r\n\r\n[FILES]\r\n").encode()
    env = {"LUMIDESK_UPDATE_SERVER": server.base}
    upd = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env=env)
    s.wait("the version list to be fetched", lambda: UPDATE_PATH in server.requests, 15)
    second = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env=env)
    check(s.wait_exit(second, 10) == 0, "the second updater did not end with status 0")
    return upd, s.wait_window("Updater - Lumidesk", pid=upd.pid, timeout=10)


def updater_end(win, scale=1):
    """The updater's End button (its window's own units times the scale)."""
    return win.x + 305 * scale, win.y + 107 * scale, 80 * scale, 22 * scale


def end_button_seen(shot, end):
    """Whether the End button's face, normal or under the mouse, is in the shot at its place."""
    return any(shot.share_near((end[0] + 6, end[1] + 6, end[2] - 12, end[3] - 12), f) > 0.4 for f in UPDATER_FACES)


def book_button(size, at):
    """A button of the book window's bottom row, by its place in the row."""
    w, h = size
    row = LIST_W + (w - LIST_W - 576) / 2
    return round(row + at + 48), round(h - BOTTOM_H + BAR_H + (BOTTOM_H - BAR_H) / 2)


def book_quit(size):
    return book_button(size, 480)


def ocr_close(size):
    """The OCR settings window's Close button: the 243-wide column of options
    is centred in the window's frame (margins 14, 34, 14, 14); the buttons'
    row lies 378 down the column, Close last at 162."""
    w, _ = size
    return round(14 + (w - 28 - 243) / 2 + 162 + 37), 34 + 378 + 7 + 11


def open_book(s, lumi, main, size):
    Panel(s, main).click(BOOK_BUTTON)
    book = s.wait_window(BOOK_TITLE, lumi.pid)
    s.wait_no_window("MainForm", lumi.pid)
    # The page shows once the camera's picture has been laid out.
    s.wait("the page in the book window",
           lambda: s.screenshot().is_picture((LIST_W + (size[0] - LIST_W) // 2 - 100, 200, 200, 300)), 10)
    return book


def leave_book(s, lumi, size):
    """The book window's own quit button brings the panel back."""
    s.screenshot("book-before-quit")
    s.click(*book_quit(size))
    s.wait("the book window to close by its quit button",
           lambda: not s.find_windows(BOOK_TITLE, lumi.pid) or
           "IsViewable" not in s._x(["xwininfo", "-id", str(s.find_windows(BOOK_TITLE, lumi.pid)[0].id)]), 5)
    return s.wait_window("MainForm", lumi.pid, timeout=5)


def end_and_check_guides(s, lumi, view, prog, size):
    """Ends the program and reads the guides it recorded: each inside the view
    above the bottom block (the guides count from the view's corner)."""
    s.close(view)
    check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
    values = ini_values(prog / "EBookConfig.ini")
    view_w, view_h = size[0] - LIST_W, size[1] - BOTTOM_H
    for n in (0, 1):
        x, y, w, h = (float(values[(f"areainfo_{n}", k)]) for k in ("positionx", "positiony", "width", "height"))
        check(0 <= x and 0 <= y and x + w <= view_w + 0.5 and y + h <= view_h + 0.5,
              f"guide {n} recorded at {x:.0f},{y:.0f} {w:.0f}x{h:.0f}, outside the {view_w}x{view_h} view")


case = sys.argv[1] if len(sys.argv) > 1 else ""
if case not in CASES:
    sys.exit(f"usage: journey_screens.py {{{','.join(CASES)}}}")

if case == "book_shrink":
    with Session("screens-book-shrink", nested=True, screen=(1920, 1080)) as s:
        prog = s.program_folder()
        with s.step("the book window on the big screen"):
            lumi, view, main = s.start_lumidesk(prog)
            open_book(s, lumi, main, (1920, 1080))
        with s.step("the projector: the page laid out again, its quit button hit"):
            s.resize_screen(*SMALL)
            s.wait("the book window as large as the new screen", lambda: (lambda b: b and (b.w, b.h) == SMALL)(
                s.wait_window(BOOK_TITLE, lumi.pid)), 5)
            time.sleep(1)
            leave_book(s, lumi, SMALL)
        with s.step("the guides recorded inside the view"):
            end_and_check_guides(s, lumi, view, prog, SMALL)

elif case == "book_stored":
    with Session("screens-book-stored", nested=True, screen=(1920, 1080)) as s:
        prog = s.program_folder()
        with s.step("a run with the book window on the big screen"):
            lumi, view, main = s.start_lumidesk(prog)
            open_book(s, lumi, main, (1920, 1080))
            leave_book(s, lumi, (1920, 1080))
            end_and_check_guides(s, lumi, view, prog, (1920, 1080))
        with s.step("the next run on a smaller screen"):
            # Its page overlaps where the big screen's guides were.
            smaller = (1280, 1024)
            s.resize_screen(*smaller)
            lumi, view, main = s.start_lumidesk(prog)
            open_book(s, lumi, main, smaller)
            time.sleep(1)
            leave_book(s, lumi, smaller)
        with s.step("the guides recorded inside the view"):
            end_and_check_guides(s, lumi, view, prog, smaller)

elif case == "settings_shrink":
    with Session("screens-settings-shrink", nested=True, screen=(1920, 1080)) as s:
        prog = s.program_folder()
        with s.step("the settings dialog on the big screen"):
            lumi, view, main = s.start_lumidesk(prog)
            Panel(s, main).click(Panel.SETTING)
            dialog = s.wait_window(SETTINGS_TITLE, lumi.pid)
            s._x(["wmctrl", "-i", "-r", hex(dialog.id), "-e", "0,1400,400,-1,-1"], check=True)
            s.wait("the dialog moved", lambda: s.wait_window(SETTINGS_TITLE, lumi.pid).x >= 1300, 5)
        with s.step("the projector: the dialog inside the smaller screen, Confirm hit"):
            s.resize_screen(*SMALL)

            def inside():
                d = s.wait_window(SETTINGS_TITLE, lumi.pid)
                return d if d.x >= 0 and d.y >= 0 and d.x + d.w <= SMALL[0] and d.y + d.h <= SMALL[1] else None

            dialog = s.wait("the dialog inside the smaller screen", inside, 5)
            time.sleep(0.5)
            s.screenshot("dialog-small")
            s.click(dialog.x + CONFIRM[0], dialog.y + CONFIRM[1])
            s.wait_no_window(SETTINGS_TITLE, lumi.pid, timeout=5)

elif case in ("dpi_144", "dpi_192"):
    dpi = int(case[4:])
    with Session(f"screens-dpi-{dpi}", screen=(1920, 1080), xresources=f"Xft.dpi:\t{dpi}\n") as s:
        prog = s.program_folder()
        with s.step("start"):
            lumi, view, main = s.start_lumidesk(prog)
        with s.step("the settings dialog fits the screen, Confirm hit"):
            # The panel's face at 0.85 of its size, times the program's scale
            # (its window is 170 wide at scale 1).
            Panel(s, main, scale=0.85 * main.w / 170).click(Panel.SETTING)
            dialog = s.wait_window(SETTINGS_TITLE, lumi.pid)
            time.sleep(0.5)
            s.screenshot("dialog")
            check(dialog.y >= 0 and dialog.y + dialog.h <= 1080 and dialog.x + dialog.w <= 1920,
                  f"the settings dialog at {dialog.rect} does not fit the 1920x1080 screen")
            # Laid out at the largest scale that fits (453 wide at scale 1).
            k = dialog.w / 453
            s.click(dialog.x + round(CONFIRM[0] * k), dialog.y + round(CONFIRM[1] * k))
            s.wait_no_window(SETTINGS_TITLE, lumi.pid, timeout=5)

elif case == "updater_288":
    from lumie2e import LoopbackServer
    with Session("screens-updater-288", screen=(1920, 1080), xresources="Xft.dpi:\t288\n") as s, \
            LoopbackServer() as server:
        prog = s.program_folder(synthetic_camera=False)
        with s.step("the window, shown by a second start"):
            upd, win = updater_window(s, server, prog)
            time.sleep(0.5)
            shot = s.screenshot("updater")
        with s.step("three times its size, its End button there and hit"):
            check(abs(win.w - 417 * 3) <= 3 and abs(win.h - 150 * 3) <= 3,
                  f"the updater's window is {win.w}x{win.h} at triple scale, not about {417 * 3}x{150 * 3}")
            check(0 <= win.x and win.x + win.w <= 1920 and 0 <= win.y and win.y + win.h <= 1080,
                  f"the updater's window at {win.rect} is not on the screen")
            check(icon_share(s, win.id, ICON_BLUE) > 0.2, "the updater's window does not carry its own icon")
            end = updater_end(win, 3)
            check(end_button_seen(shot, end), "no End button where it belongs at triple scale")
            s.click(end[0] + end[2] // 2, end[1] + end[3] // 2)
            s.wait("the window to hide", lambda: s.screenshot().share_near(
                (win.x + 30, win.y + 90, 1100, 200), HUD_FACE, tolerance=16) < 0.3, 5)

elif case == "top_panel":
    with Session("screens-top-panel", wm="icewm", screen=(1920, 1080)) as s:
        prog = s.program_folder()
        with s.step("a panel along the top"):
            s._start_server("the top panel", [
                "trayer", "--edge", "top", "--align", "left", "--widthtype", "percent", "--width", "100",
                "--height", "32", "--transparent", "false", "--tint", "0x303030", "--SetDockType", "true",
                "--SetPartialStrut", "true"], lambda: workarea(s)[1] == 32)
            time.sleep(0.5)
            strip = (0, 0, 1920, 32)
            before = s.screenshot("panel")
        with s.step("the live view below it"):
            lumi, view, main = s.start_lumidesk(prog)
            time.sleep(1)
            work = workarea(s)
            check((view.x, view.y, view.w, view.h) == work, f"the live view at {view.rect}, the work area {work}")
            shot = s.screenshot("live")
            check(shot.differs(before, strip, step=4) < 0.05, "the live view covers the top panel")
            middle = (work[0] + work[2] // 2 - 200, work[1] + work[3] // 2 - 200, 400, 400)
            check(shot.is_picture(middle), "no live picture in the middle of the work area")
        with s.step("the capture toast centred on the work area, not the screen"):
            Panel(s, main).click(Panel.CAPTURE)
            toast = s.wait_window("FlashMsgBox", lumi.pid, timeout=5)
            centre = (toast.x + toast.w / 2, toast.y + toast.h / 2)
            check(abs(centre[0] - (work[0] + work[2] / 2)) <= 2 and abs(centre[1] - (work[1] + work[3] / 2)) <= 2,
                  f"the toast at {toast.rect}, the work area {work}")
            s.wait_no_window("FlashMsgBox", lumi.pid, timeout=5)
        with s.step("the board below it"):
            Panel(s, main).click(DRAW)
            board = s.wait_window("Board", lumi.pid)
            time.sleep(1)
            check((board.x, board.y, board.w, board.h) == work, f"the board at {board.rect}, the work area {work}")
            check(s.screenshot("board").differs(before, strip, step=4) < 0.05, "the board covers the top panel")

elif case == "icons_icewm":
    with Session("screens-icons-icewm", wm="icewm") as s:
        prog = s.program_folder()
        with s.step("the program's icon in the taskbar"):
            lumi, view, main = s.start_lumidesk(prog)
            time.sleep(1)
            top = workarea(s)[3]
            shot = s.screenshot("taskbar")
            blue = sum(1 for y in range(top, shot.height) for x in range(0, 400) if near(shot.pixel(x, y), ICON_BLUE))
            check(blue >= 6, f"{blue} pixels of the program's icon in the taskbar")
        with s.step("every window carries the icon"):
            for w in [w for w in s.windows() if w.pid == lumi.pid]:
                check(icon_share(s, w.id, ICON_BLUE) > 0.05, f"the window {w.title!r} has not the program's icon")
        with s.step("the settings dialog stays off the taskbar"):
            Panel(s, main).click(Panel.SETTING)
            dialog = s.wait_window(SETTINGS_TITLE, lumi.pid)
            time.sleep(0.5)
            state = s._x(["xprop", "-id", str(dialog.id), "_NET_WM_STATE"])
            s.screenshot("dialog")
            n = taskbar_buttons(s, s.screenshot("dialog-taskbar"))
            check(n == 1 and "_NET_WM_STATE_SKIP_TASKBAR" in state,
                  f"{n} buttons in the taskbar with the settings dialog open ({state.strip()})")
            check(icon_share(s, dialog.id, ICON_BLUE) > 0.05, "the settings dialog has not the program's icon")

elif case == "board_shrink":
    with Session("screens-board-shrink", nested=True, screen=(1920, 1080)) as s:
        prog = s.program_folder()
        with s.step("start on the big screen"):
            lumi, view, main = s.start_lumidesk(prog)
        with s.step("the projector, then the board"):
            s.resize_screen(*SMALL)
            s.wait("the live view as large as the new screen",
                   lambda: (lambda v: (v.w, v.h) == SMALL)(s.wait_window("VideoForm", lumi.pid)), 5)
            main = s.wait_window("MainForm", lumi.pid)
            Panel(s, main).click(DRAW)
            board = s.wait_window("Board", lumi.pid)
            check((board.w, board.h) == SMALL, f"the board at {board.rect} on the {SMALL} screen")
        with s.step("the board's picture in the middle of the smaller screen"):
            # The frozen picture is centred on the board as a fresh start at this size lays it out: its
            # left part lies right of the panel, where the big screen's layout left only the board's grey.
            middle = (main.x + main.w + 40, SMALL[1] // 2 - 150, 200, 300)
            shot = s.wait("the frozen picture on the board",
                          lambda: (lambda sh: sh if sh.is_picture(middle) else None)(s.screenshot()), 10)
            shot.save(s.shots / "board-small.png")

elif case == "updater_shrink":
    from lumie2e import LoopbackServer
    with Session("screens-updater-shrink", nested=True, screen=(1920, 1080)) as s, LoopbackServer() as server:
        prog = s.program_folder(synthetic_camera=False)
        with s.step("the window at the big screen's corner"):
            upd, win = updater_window(s, server, prog)
            check(win.x + win.w > SMALL[0] and win.y + win.h > SMALL[1], f"the updater's window at {win.rect}")
        with s.step("the projector: the window inside the smaller screen, its End button hit"):
            s.resize_screen(*SMALL)

            def inside():
                w = s.wait_window("Updater - Lumidesk", pid=upd.pid)
                return w if w.x >= 0 and w.y >= 0 and w.x + w.w <= SMALL[0] and w.y + w.h <= SMALL[1] else None

            win = s.wait("the updater's window inside the smaller screen", inside, 5)
            time.sleep(0.5)
            shot = s.screenshot("updater-small")
            end = updater_end(win)
            check(end_button_seen(shot, end), "no End button where it belongs after the shrink")
            s.click(end[0] + end[2] // 2, end[1] + end[3] // 2)
            s.wait("the window to hide", lambda: s.screenshot().share_near(
                (win.x + 10, win.y + 30, win.w - 20, 60), HUD_FACE, tolerance=16) < 0.3, 5)

elif case == "ocr_shrink":
    with Session("screens-ocr-shrink", nested=True, screen=(1920, 1080)) as s:
        prog = s.program_folder()
        with s.step("the OCR settings window over the book window on the big screen"):
            lumi, view, main = s.start_lumidesk(prog)
            open_book(s, lumi, main, (1920, 1080))
            s.click(*book_button((1920, 1080), 360))
            ocr = s.wait_window(OCR_TITLE, lumi.pid)
            check((ocr.w, ocr.h) == (1920, 1080), f"the OCR settings window at {ocr.rect}")
        with s.step("the projector: the window as large as the smaller screen, its Close button hit"):
            s.resize_screen(*SMALL)
            s.wait("the OCR settings window on the smaller screen",
                   lambda: (lambda w: w.x >= 0 and w.y >= 0 and w.x + w.w <= SMALL[0] and w.y + w.h <= SMALL[1])(
                       s.wait_window(OCR_TITLE, lumi.pid)), 5)
            time.sleep(0.5)
            s.screenshot("ocr-small")
            s.click(*ocr_close(SMALL))
            s.wait_no_window(OCR_TITLE, lumi.pid, timeout=5)

elif case == "book_portrait":
    portrait = (1080, 1920)
    with Session("screens-book-portrait", screen=portrait) as s:
        prog = s.program_folder()
        with s.step("the book window on a portrait screen"):
            lumi, view, main = s.start_lumidesk(prog)
            open_book(s, lumi, main, portrait)
            time.sleep(1)
            shot = s.screenshot("book-portrait")
        with s.step("the page and the right guide's grip inside the view"):
            # The guides' grips reach 10 pixels past the page's corner, and the
            # view keeps its 5-pixel margin; the window's own buttons sit in its top 30 rows.
            edge = (portrait[0] - 15, 30, 15, portrait[1] - BOTTOM_H - 30)
            grey = shot.share_near(edge, BOOK_GREY, 6, 1)
            check(grey > 0.99, f"only {grey:.0%} of the strip along the screen's right edge is the window's grey")

elif case == "box_144":
    sizes = {}
    for dpi in (96, 144):
        with Session(f"screens-box-{dpi}", screen=(1920, 1080), xresources=f"Xft.dpi:\t{dpi}\n") as s:
            prog = s.program_folder(synthetic_camera=False)
            with s.step(f"the no-camera box of capture at Xft.dpi {dpi}"):
                lumi = s.start(prog / "Lumidesk", synthetic_camera=False)
                main = s.wait_window("MainForm", lumi.pid)
                time.sleep(1)
                for w in s.find_windows(APP_TITLE, lumi.pid):  # a box from the start, if any
                    s.close(w)
                s.wait_no_window(APP_TITLE, lumi.pid, timeout=5)
                Panel(s, main).click(Panel.CAPTURE)
                box = s.wait_window(APP_TITLE, lumi.pid, timeout=5)
                time.sleep(0.3)
                s.screenshot(f"box-{dpi}")
                sizes[dpi] = (box.w, box.h)
            if dpi == 144:
                with s.step("one text size per scale"):
                    check(all(abs(a - b) <= 2 for a, b in zip(sizes[96], sizes[144])),
                          f"the box is {sizes[144]} at Xft.dpi 144, {sizes[96]} at 96: its text is drawn larger "
                          "at the same scale")

elif case == "large_panel_192":
    with Session("screens-large-panel-192", screen=(1366, 768), xresources="Xft.dpi:\t192\n") as s:
        prog = s.program_folder()
        with (prog / "config.ini").open("ab") as f:
            f.write(b"\r\n[OTHER]\r\nMenuSize=1\r\n")
        with s.step("the large panel at twice its size"):
            lumi, view, main = s.start_lumidesk(prog)
            time.sleep(0.5)
            main = s.wait_window("MainForm", lumi.pid)
            shot = s.screenshot("panel")
        with s.step("its whole face on the screen, the last row too"):
            check(main.y >= 0 and main.y + main.h <= 768, f"the panel at {main.rect} on the 1366x768 screen")
            # The face's lowest row of buttons, in the face's own units at the panel's scale.
            k = main.w / 170
            row = (main.x + round(8 * k), main.y + round(290 * k), round(140 * k), round(25 * k))
            check(shot.is_picture(row), "no buttons in the panel's last row")

elif case == "two_monitors":
    with Session("screens-two-monitors", screen=(3840, 1080)) as s:
        prog = s.program_folder()
        with s.step("two monitors side by side, the panel moved onto the right one"):
            s._x(["xrandr", "--setmonitor", "left", "1920/508x1080/286+0+0", "screen"], check=True)
            s._x(["xrandr", "--setmonitor", "right", "1920/508x1080/286+1920+0", "none"], check=True)
            lumi, view, main = s.start_lumidesk(prog)
            s._x(["wmctrl", "-i", "-r", hex(main.id), "-e", "0,2400,200,-1,-1"], check=True)
            main = s.wait("the panel on the right monitor",
                          lambda: (lambda m: m if m.x >= 1920 else None)(s.wait_window("MainForm", lumi.pid)), 5)
            time.sleep(0.5)
        with s.step("the settings dialog on the panel's monitor"):
            Panel(s, main).click(Panel.SETTING)
            dialog = s.wait_window(SETTINGS_TITLE, lumi.pid)
            time.sleep(0.3)
            s.screenshot("dialog")
            check(dialog.x >= 1920 and dialog.x + dialog.w <= 3840, f"the settings dialog at {dialog.rect}")
            s.close(dialog)
            s.wait_no_window(SETTINGS_TITLE, lumi.pid, timeout=5)
        with s.step("the capture toast on the panel's monitor"):
            Panel(s, main).click(Panel.CAPTURE)
            toast = s.wait_window("FlashMsgBox", lumi.pid, timeout=5)
            s.screenshot("toast")
            check(toast.x >= 1920 and toast.x + toast.w <= 3840, f"the toast at {toast.rect}")

elif case == "board_open_192":
    with Session("screens-board-open-192", screen=(1366, 768), xresources="Xft.dpi:\t192\n") as s:
        prog = s.program_folder()
        with s.step("the board at scale 2"):
            lumi, view, main = s.start_lumidesk(prog)
            time.sleep(0.5)
            main = s.wait_window("MainForm", lumi.pid)
            panel = Panel(s, main, scale=0.85 * main.w / 170)  # the small face in a window 170 wide at scale 1
            panel.click(DRAW)
            s.wait_window("Board", lumi.pid)
            time.sleep(0.5)
        with s.step("its open dialog"):
            panel.click((6 + 4 + 16.5, 62 + 16.5))  # the board menu's open button
            dialog = s.wait_window("열기", lumi.pid)
            s.wait_focused(dialog)
            time.sleep(1)
            shot = s.screenshot("open-dialog")
        with s.step("the dialog with its frame inside the work area, its buttons drawn"):
            left, top, width, height = workarea(s)
            info = s._x(["xwininfo", "-id", str(dialog.id)])
            x, y, w, h = (int(re.search(rf"{k}:\s+(-?\d+)", info).group(1))
                          for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
            extents = s._x(["xprop", "-id", str(dialog.id), "_NET_FRAME_EXTENTS"])
            fl, fr, ft, fb = (int(v) for v in re.findall(r"-?\d+", extents.partition("=")[2])[:4]) \
                if "=" in extents else (0, 0, 0, 0)
            frame = (x - fl, y - ft, w + fl + fr, h + ft + fb)
            check(frame[0] >= left and frame[1] >= top and frame[0] + frame[2] <= left + width
                  and frame[1] + frame[3] <= top + height,
                  f"the open dialog's frame at {frame} does not fit the work area {(left, top, width, height)}")
            # The rows of the file name and the filter with the Open and Cancel buttons, the dialog's lowest,
            # left of the preview: text, fields and buttons, not a flat fill.
            check(shot.is_picture((x, y + h - 130, w * 2 // 3, 126)), "nothing drawn in the open dialog's lowest rows")
        with s.step("closed again"):
            s.key("Escape")
            s.wait_no_window("열기", lumi.pid)
