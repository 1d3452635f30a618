"""The program on other desktops than the usual one, judged from the screen's
pixels: a projector plugged in (RandR) shrinks the screen under the live view
and the board (everything stays on the screen, the stroke stays); the book
window covers the screen from (0, 0) under fluxbox, whose toolbar takes part
of it; icewm's taskbar lists only the program's window, also while a toast
shows, with the board's sub-tool bar open and with the book window; a 4K
desktop at double scale shows the panel and the live view's compare and area
panels at double size and the live picture and the board pixel for pixel; under
fluxbox and icewm the keyboard goes back to the big window after a restore and
after a dialog closes. One case a run, named by its
argument."""
import sys
import time

from lumie2e import AREA_PANEL, Panel, Session, box_of, check, drag, outside, panel_fill

CASES = ("projector", "book_fluxbox", "taskbar_icewm", "double_scale", "focus_fluxbox", "focus_icewm")
BLACK = (0, 0, 0)
DRAW = (8 + 34, 183 + 105 + 13)
BOARD_AREA = (6 + 76 + 16, 62 + 78 + 16)  # the board menu sits at 6, 62 of the face
BOARD_CLOSE = (91 + 36 + 10, 26 + 10)  # the board face's close command
BOOK_BUTTON = (8 + 105 + 16, 183 + 68 + 16)
BLUE = (0, 0, 255)  # the board's first pen
PANEL_FACE = (45, 56, 65)  # the panel's dark face, away from its buttons
MINIMISE = (104 + 12, 10 + 12)  # the live face's window button
SETTINGS_TITLE = "환경 설정 (Lumidesk) v1.09"
SAVE_TITLE = "다른 이름으로 저장"
BOOK_TITLE = "책 스캔"
BOARD_SAVE = (6 + 4 + 16, 62 + 39 + 16)  # the board menu's save button
CUT = (112 + 20, 8 + 20)  # the area sub-tool bar's cut button
COMPARE_CLOSE = (163 + 20, 8 + 20)  # the compare pane's close button, on its panel
AREA_CLOSE = (112 + 20, 60 + 20)  # the live view's area panel's close button, in its own units


def near(p, colour, tolerance=40):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def stroke_share(shot, x0, x1, y):
    """Share of the points along the stroke's row, a few rows either side, in the pen's blue."""
    return sum(1 for x in range(x0, x1, 4) if any(near(shot.pixel(x, y + d), BLUE) for d in range(-3, 4))) / \
        len(range(x0, x1, 4))


def workarea(s):
    out = s._x(["xprop", "-root", "_NET_WORKAREA"])
    return tuple(int(v.strip()) for v in out.split("=", 1)[1].split(",")[:4])


def taskbar_buttons(s, shot):
    """icewm's task buttons: each starts with a black edge and a white bevel
    in the row just below the taskbar's top."""
    top = workarea(s)[3]
    y = top + 4
    return sum(1 for x in range(shot.width - 1)
               if near(shot.pixel(x, y), BLACK, 8) and near(shot.pixel(x + 1, y), (255, 255, 255), 8))


def panel_box(shot, rect):
    """The panel's drawn face inside rect: the box of its dark face colour."""
    x0, y0, w, h = rect
    xs, ys = [], []
    for y in range(max(y0, 0), min(y0 + h, shot.height), 2):
        for x in range(max(x0, 0), min(x0 + w, shot.width), 2):
            if near(shot.pixel(x, y), PANEL_FACE, 12):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) - min(xs) + 2, max(ys) - min(ys) + 2) if xs else None


case = sys.argv[1] if len(sys.argv) > 1 else ""
if case not in CASES:
    sys.exit(f"usage: journey_desktops.py {{{','.join(CASES)}}}")

if case == "projector":
    SMALL = (1024, 768)  # a classroom projector

    def fits(title, size):
        def test():
            w = s.wait_window(title, lumi.pid)
            return w if (w.x, w.y, w.w, w.h) == (0, 0, *size) else None
        return test

    def panel_inside(size):
        main = s.wait_window("MainForm", lumi.pid)
        return main if 0 <= main.x and main.x + main.w <= size[0] and 0 <= main.y and main.y + main.h <= size[1] \
            else None

    with Session("desktops-projector", nested=True, screen=(1920, 1080)) as s:
        prog = s.program_folder()
        with s.step("start on the big screen"):
            lumi, view, main = s.start_lumidesk(prog)
            # The panel far right, where the projector's screen leaves it outside.
            s._x(["xdotool", "search", "--name", "^MainForm$", "windowmove", "1600", "600"], check=True)
            main = s.wait("the panel moved", lambda: (lambda m: m if m.x == 1600 else None)(
                s.wait_window("MainForm", lumi.pid)), 5)
            face = s.wait("the panel's face", lambda: panel_box(s.screenshot(), main.rect), 5)
        with s.step("the projector, with the live view"):
            s.resize_screen(*SMALL)
            view = s.wait("the live view as large as the new screen", fits("VideoForm", SMALL), 5)
            main = s.wait("the panel inside the new screen", lambda: panel_inside(SMALL), 5)
            shot = s.screenshot("live-small")
            check(shot.is_picture((300, 150, 424, 468)), "no live picture in the middle of the smaller screen")
            box = s.wait("the panel's face on the screen", lambda: panel_box(s.screenshot(), main.rect), 5)
            check(abs(box[2] - face[2]) <= 4 and abs(box[3] - face[3]) <= 4,
                  f"only part of the panel's face shows: {box[2]}x{box[3]}, not {face[2]}x{face[3]}")
        with s.step("the board on the big screen, a stroke"):
            s.resize_screen(1920, 1080)
            s.wait("the live view as large as the big screen", fits("VideoForm", (1920, 1080)), 5)
            main = s.wait_window("MainForm", lumi.pid)
            Panel(s, main).click(DRAW)
            s.wait_window("Board", lumi.pid)
            time.sleep(1)
            s.drag([(x, 500) for x in range(300, 901, 30)])
            time.sleep(0.5)
            share = stroke_share(s.screenshot("board-big"), 310, 890, 500)
            check(share > 0.9, f"the stroke covers {share:.0%} of its row on the board")
        with s.step("the projector, with the board"):
            s.resize_screen(*SMALL)
            s.wait("the board as large as the new screen", fits("Board", SMALL), 5)
            s.wait("the panel inside the new screen", lambda: panel_inside(SMALL), 5)
            time.sleep(0.5)
            share = stroke_share(s.screenshot("board-small"), 310, 890, 500)
            check(share > 0.9, f"the stroke covers {share:.0%} of its row on the smaller board")
        with s.step("back to the big screen: the stroke is kept"):
            s.resize_screen(1920, 1080)
            s.wait("the board as large as the big screen", fits("Board", (1920, 1080)), 5)
            time.sleep(0.5)
            share = stroke_share(s.screenshot("board-back"), 310, 890, 500)
            check(share > 0.9, f"the stroke covers {share:.0%} of its row after the screen grew again")

elif case == "book_fluxbox":
    with Session("desktops-book-fluxbox", wm="fluxbox", screen=(1366, 768)) as s:
        prog = s.program_folder()
        with s.step("start"):
            lumi, view, main = s.start_lumidesk(prog)
        with s.step("open the book window"):
            Panel(s, main).click(BOOK_BUTTON)
            book = s.wait("the book window", lambda: next(
                (w for w in s.windows() if w.pid == lumi.pid and w.w >= 1300 and w.title not in ("VideoForm", "Board")),
                None), 10)
            time.sleep(1)
            shot = s.screenshot("book")
            check((book.x, book.y, book.w, book.h) == (0, 0, 1366, 768),
                  f"the book window is not the full screen: {book}")
            # The minimise and quit buttons at the view's top right: dark
            # picture buttons on the window's grey, below the screen's top.
            grey = (0x82, 0x82, 0x82)
            top_right = shot.samples((1366 - 70, 0, 70, 30), 1)
            check(sum(1 for p in top_right if not near(p, grey, 10)) > 40,
                  "the book window's title buttons are not on the screen")
        with s.step("its title"):
            check(book.title not in ("", "FormEbook") and any("\uac00" <= c <= "\ud7a3" for c in book.title),
                  f"the book window's title is {book.title!r}")

elif case == "taskbar_icewm":
    with Session("desktops-taskbar-icewm", wm="icewm") as s:
        prog = s.program_folder()
        with s.step("start"):
            lumi, view, main = s.start_lumidesk(prog)
            time.sleep(1)
            n = taskbar_buttons(s, s.screenshot("start"))
            check(n == 1, f"{n} buttons in the taskbar after the start")
        with s.step("a toast"):
            Panel(s, main).click(Panel.CAPTURE)
            s.wait_window("FlashMsgBox", lumi.pid, timeout=5)
            time.sleep(0.3)
            n = taskbar_buttons(s, s.screenshot("toast"))
            check(n == 1, f"{n} buttons in the taskbar while the toast shows")
        with s.step("the board with a sub-tool bar"):
            s.wait_no_window("FlashMsgBox", lumi.pid, timeout=10)
            Panel(s, main).click(DRAW)
            s.wait_window("Board", lumi.pid)
            time.sleep(0.5)
            Panel(s, main).click(BOARD_AREA)
            time.sleep(0.3)
            cx, cy = 960, 540
            drag(s, cx - 100, cy - 220, cx + 100, cy - 120)
            s.wait_window("서브툴", lumi.pid, timeout=5)
            time.sleep(0.3)
            n = taskbar_buttons(s, s.screenshot("subtool"))
            check(n == 1, f"{n} buttons in the taskbar with the board's sub-tool bar")
        with s.step("the book window"):
            Panel(s, main).click(BOARD_CLOSE)
            s.wait_window("VideoForm", lumi.pid)
            time.sleep(0.5)
            Panel(s, main).click(BOOK_BUTTON)
            book = s.wait_window(BOOK_TITLE, lumi.pid)
            time.sleep(0.5)
            check((book.x, book.y, book.w, book.h) == (0, 0, 1920, 1080),
                  f"the book window is not the full screen: {book}")
            # Full screen, it covers the taskbar: what the taskbar would list is
            # read from the window's state instead.
            state = s._x(["xprop", "-id", str(book.id), "_NET_WM_STATE"])
            check("_NET_WM_STATE_SKIP_TASKBAR" in state and "_NET_WM_STATE_DEMANDS_ATTENTION" not in state,
                  f"the book window would be listed in the taskbar: {state.strip()}")

elif case == "double_scale":
    with Session("desktops-double-scale", screen=(3840, 2160), xresources="Xft.dpi:\t192\n") as s:
        prog = s.program_folder()
        with s.step("start"):
            lumi, view, main = s.start_lumidesk(prog)
            time.sleep(1)
            shot = s.screenshot()
            box = panel_box(shot, (main.x - 10, main.y - 10, main.w + 20, main.h + 20))
            check(box is not None, "no panel face on the screen")
            # At scale 1 the same measure gives 132x276 (the window is 170x326).
            check(abs(box[2] - 264) <= 12 and abs(box[3] - 552) <= 12,
                  f"the panel's face is {box[2]}x{box[3]} at double scale, not about 264x552")
        with s.step("the live picture pixel for pixel"):
            # The synthetic camera's 1280x720 page, turned upright: 720x1280 screen pixels.
            page = box_of(shot, view.rect, lambda p: min(p) > 200, lambda x, y: True, step=4, share=0.5)
            check(page is not None and abs(page[2] - 720) <= 8 and abs(page[3] - 1280) <= 8,
                  f"the live page is {page and page[2]}x{page and page[3]} screen pixels, not 720x1280")
        with s.step("the compare pane: its buttons' panel at twice its size, its close button hit"):
            s.click(main.x + round(Panel.COMPARE[0] * 0.85 * 2), main.y + round(Panel.COMPARE[1] * 0.85 * 2))
            time.sleep(1)
            # The pane's buttons' panel is 214x55 at (263, 1) at scale 1 (the compare journey clicks it there).
            pane = (view.x, view.y, 1200, 400)
            found = box_of(s.screenshot("compare"), pane, panel_fill, outside([main.rect]), share=0.5)
            check(found is not None and abs(found[2] - 428) <= 8 and abs(found[3] - 110) <= 8,
                  f"the compare pane's panel is {found and found[2]}x{found and found[3]} at double scale, "
                  f"not about 428x110")
            s.click(found[0] + COMPARE_CLOSE[0] * 2, found[1] + COMPARE_CLOSE[1] * 2)
            s.wait("the compare pane closed by its close button",
                   lambda: box_of(s.screenshot(), found, panel_fill, outside([]), share=0.5) is None, 5)
            time.sleep(0.5)
            page = box_of(s.screenshot(), view.rect, lambda p: min(p) > 200, lambda x, y: True, step=4, share=0.5)
        with s.step("an area on the live picture: its panel at twice its size, its buttons hit"):
            s.click(main.x + round(Panel.AREA[0] * 0.85 * 2), main.y + round(Panel.AREA[1] * 0.85 * 2))
            time.sleep(0.5)
            drag(s, page[0] + 100, page[1] + 300, page[0] + 400, page[1] + 500)

            def area_panel():
                return box_of(s.screenshot(), view.rect, panel_fill, outside([main.rect]), share=0.5)

            found = s.wait("the area panel", area_panel, 10)
            time.sleep(0.5)
            found = area_panel()
            s.screenshot("area-panel")
            # The panel is 161x110 at scale 1 (the area journeys find it by that size).
            check(abs(found[2] - AREA_PANEL[0] * 2) <= 8 and abs(found[3] - AREA_PANEL[1] * 2) <= 8,
                  f"the area panel is {found[2]}x{found[3]} at double scale, not about "
                  f"{AREA_PANEL[0] * 2}x{AREA_PANEL[1] * 2}")
            s.click(found[0] + AREA_CLOSE[0] * 2, found[1] + AREA_CLOSE[1] * 2)
            s.wait("the area panel closed by its close button",
                   lambda: box_of(s.screenshot(), found, panel_fill, outside([]), share=0.5) is None, 5)
        with s.step("the board shows the picture where and as large as the live view did"):
            # The panel is drawn at twice its size: its buttons lie twice as far in.
            s.click(main.x + round(DRAW[0] * 0.85 * 2), main.y + round(DRAW[1] * 0.85 * 2))
            board = s.wait_window("Board", lumi.pid)
            time.sleep(1)
            on_board = box_of(s.screenshot("board"), board.rect, lambda p: min(p) > 200, lambda x, y: True, step=4,
                              share=0.5)
            check(on_board is not None and all(abs(a - b) <= 8 for a, b in zip(on_board, page)),
                  f"the page is at {on_board} on the board, at {page} in the live view")
        with s.step("a pen stroke on the board is as thin on the screen as the pen"):
            # Across the page's white, on an odd row: the board's pixels are the
            # screen's, so the 3-pixel pen is about 3 rows thick where the pointer went.
            y = on_board[1] + 301
            x0, x1 = on_board[0] + 100, on_board[0] + 600
            s.drag([(x, y) for x in range(x0, x1 + 1, 25)])
            time.sleep(0.5)
            shot = s.screenshot("stroke")
            rows = [[y + d for d in range(-12, 13) if near(shot.pixel(x, y + d), BLUE, 60)]
                    for x in range(x0 + 20, x1 - 20, 10)]
            thick = sorted(len(r) for r in rows)[len(rows) // 2]
            check(1 <= thick <= 4, f"the 3-pixel pen draws {thick} screen rows thick at double scale")
            middle = sorted(sum(r) / len(r) for r in rows if r)[len(rows) // 2]
            check(abs(middle - y) <= 1, f"the stroke runs along row {middle}, the pointer along row {y}")
        with s.step("an area around the stroke: its sub-tool bar beside it, its cut as large as it was"):
            s.click(main.x + round(BOARD_AREA[0] * 0.85 * 2), main.y + round(BOARD_AREA[1] * 0.85 * 2))
            time.sleep(0.5)
            area = (x0 + 50, y - 40, 300, 80)
            drag(s, area[0], area[1], area[0] + area[2], area[1] + area[3])

            def beside(bar):
                gap = max(area[1] - (bar.y + bar.h), bar.y - (area[1] + area[3]))
                return 0 <= gap <= 24 and bar.x < area[0] + area[2] and bar.x + bar.w > area[0]

            bar = s.wait_window("서브툴", lumi.pid, timeout=5)
            deadline = time.monotonic() + 3  # shown first, then moved beside the area
            while not beside(bar) and time.monotonic() < deadline:
                time.sleep(0.1)
                bar = s.wait_window("서브툴", lumi.pid, timeout=5)
            check(beside(bar), f"the sub-tool bar is at {bar.rect}, the area at {area}")
            time.sleep(0.3)
            s.click(bar.x + CUT[0] * 2, bar.y + CUT[1] * 2)
            time.sleep(1)
            shot = s.screenshot("cut")
            # The piece floats in the board's middle, its stroke along its middle row.
            cx, cy = board.x + board.w // 2, board.y + board.h // 2
            rows = [[cy + d for d in range(-30, 31) if near(shot.pixel(x, cy + d), BLUE, 60)]
                    for x in range(cx - 100, cx + 100, 10)]
            thick = sorted(len(r) for r in rows)[len(rows) // 2]
            check(1 <= thick <= 4, f"the cut stroke floats {thick} screen rows thick at double scale")

elif case in ("focus_fluxbox", "focus_icewm"):
    wm = case.split("_")[1]

    def keyboard_with(window, what):
        deadline = time.monotonic() + 3
        while (active := s._x(["xdotool", "getactivewindow"]).strip()) != str(window.id) and \
                time.monotonic() < deadline:
            time.sleep(0.1)
        check(active == str(window.id), f"{what}: the keyboard is with window {active}, not {window.title} {window.id}")

    with Session(f"desktops-focus-{wm}", wm=wm) as s:
        prog = s.program_folder()
        with s.step("start"):
            lumi, view, main = s.start_lumidesk(prog)
            panel = Panel(s, main)
        with s.step("minimise and restore"):
            panel.click(MINIMISE)
            time.sleep(1)
            taskbar = next(w for w in s.windows() if w.pid == lumi.pid and w.title.startswith("루미데스크"))
            # The user goes to the taskbar, which asks for the program's window.
            s.move(960, 1075)
            s._x(["wmctrl", "-i", "-a", hex(taskbar.id)], check=True)
            s.wait_window("MainForm", lumi.pid, timeout=5)
            view = s.wait_window("VideoForm", lumi.pid, timeout=5)
            keyboard_with(view, "after the restore")
        with s.step("the settings dialog closed"):
            panel.click(Panel.SETTING)
            dialog = s.wait_window(SETTINGS_TITLE, lumi.pid)
            time.sleep(0.5)
            s.click(dialog.x + 203, dialog.y + 563)  # its confirm button
            s.wait_no_window(SETTINGS_TITLE, lumi.pid, timeout=5)
            keyboard_with(view, "after the settings dialog")
        with s.step("the board's save dialog closed"):
            panel.click(DRAW)
            board = s.wait_window("Board", lumi.pid)
            time.sleep(0.5)
            panel.click(BOARD_SAVE)
            dialog = s.wait_window(SAVE_TITLE, lumi.pid)
            time.sleep(0.5)
            s.move(dialog.x + dialog.w // 2, dialog.y + dialog.h // 2)
            s.key("Escape")
            s.wait_no_window(SAVE_TITLE, lumi.pid, timeout=5)
            keyboard_with(board, "after the board's save dialog")

