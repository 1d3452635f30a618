"""The panel, the live view, the board and their boxes as a desktop user meets
them under the window manager, judged from the screen's pixels: the panel
stays on screen after minimise, restore from the taskbar and a drag on the
big window behind it, and the keyboard goes back to that window (also when a
board sub-tool bar closes); the capture toast shows its own face, with no
black corners; the book window's own minimise takes the whole program to the
taskbar, and the taskbar brings the book window back with its moving picture
while the panel stays hidden; in board mode the area and its sub-tool bar
come back on top of the board after minimise and restore; two quick clicks on rotate turn twice; an area off the picture
says so and closes the OCR kind panel. One case a run, named by its argument."""
import sys
import time

from lumie2e import Panel, Session, box_of, check, drag, find_panel, ini_values, outside, panel_fill

CASES = ("restore_live", "restore_board", "restore_book", "restore_area", "toast", "quick_clicks", "area_off")
TOAST_FILL = (0xAD, 0xAA, 0xAA)  # the toast's grey face
BLACK = (0, 0, 0)
MINIMISE = (104 + 12, 10 + 12)  # the live face's window button
BOARD_MINIMISE = (91 + 18 + 10, 26 + 10)  # the board face's small command
DRAW = (8 + 34, 183 + 105 + 13)
BOARD_AREA = (6 + 76 + 16, 62 + 78 + 16)  # the board menu sits at 6, 62 of the face
SUB_ESCAPE = (112 + 20, 61 + 20)
BOOK = (8 + 105 + 16, 183 + 68 + 16)  # the panel's book button
BOOK_TITLE = "책 스캔"
# The full-screen book window (1920x1080): its "_" at the view's top right,
# its camera picture in the middle, its row of buttons in the bottom block.
BOOK_MINIMISE, BOOK_QUIT = (179 + 1741 - 48 + 10, 5 + 9), (1288, 1013)
BOOK_CAMERA = (820, 20, 460, 860)
BOOK_GREY = (0x82, 0x82, 0x82)  # the area bar's close button
# The area panel's buttons and the OCR kind panel's text button, in the panels' own units.
AREA_SAVE, AREA_OCR, OCR_TEXT = (8 + 20, 8 + 20), (60 + 20, 60 + 20), (112 + 20, 8 + 20)
AREA_PANEL, OCR_PANEL = (161, 110), (213, 55)


def same_share(shot, reference, rect, tolerance=10, step=3):
    """Share of the area's pixels that look as they did in the reference."""
    a, b = shot.samples(rect, step), reference.samples(rect, step)
    return sum(1 for p, q in zip(a, b) if all(abs(x - y) <= tolerance for x, y in zip(p, q))) / max(len(a), 1)


def start(s, prog):
    lumi, view, main = s.start_lumidesk(prog)
    return lumi, view, main, Panel(s, main)


def taskbar_window(s, lumi):
    """The program's own window in the taskbar: the only one not skipping it."""
    def found():
        for w in s.windows():
            if w.pid == lumi.pid and w.title.startswith("루미데스크"):
                return w
        return None
    return s.wait("the program's taskbar window", found, 5)


def toast_seen(s, lumi, what):
    """Waits until the toast's grey face is on the screen and returns the
    shot, the toast's place and the share of black in its corners."""
    toast = s.wait_window("FlashMsgBox", lumi.pid, timeout=5)
    inner = (toast.x + 12, toast.y + 12, toast.w - 24, toast.h - 24)
    shot = s.wait(f"the toast's face on the screen ({what})",
                  lambda: (lambda sh: sh if sh.share_near(inner, TOAST_FILL, 12) > 0.4 else None)(s.screenshot()), 3)
    # The 5-pixel ring outside the rounded face shows what lies beneath.
    x, y, w, h = toast.rect
    corners = [shot.pixel(cx, cy) for cx, cy in ((x + 1, y + 1), (x + w - 2, y + 1), (x + 1, y + h - 2),
                                                 (x + w - 2, y + h - 2))]
    margin = shot.samples((x + 20, y + 1, w - 40, 2), 4) + shot.samples((x + 1, y + 20, 2, h - 40), 4)
    black = sum(1 for p in corners + margin if all(abs(a - b) <= 8 for a, b in zip(p, BLACK)))
    return shot, toast, black / len(corners + margin)


def minimise_restore(s, lumi, panel, main, minimise):
    face = main.rect
    reference = s.screenshot("before-minimise")
    panel.click(minimise)
    s.wait("the panel gone from the screen", lambda: same_share(s.screenshot(), reference, face) < 0.5, 5)
    s.screenshot("minimised")
    # The window manager's taskbar activates the program's taskbar window.
    s._x(["wmctrl", "-i", "-a", hex(taskbar_window(s, lumi).id)], check=True)
    s.wait_window("MainForm", lumi.pid, timeout=5)
    return reference


def panel_still_seen(s, reference, main, what):
    s.wait(f"the panel on the screen {what}", lambda: same_share(s.screenshot(), reference, main.rect) > 0.9, 5)
    time.sleep(0.5)  # a window lifted late would cover it now
    shot = s.screenshot(what.replace(" ", "-"))
    check(same_share(shot, reference, main.rect) > 0.9, f"the panel is covered {what}")


case = sys.argv[1] if len(sys.argv) > 1 else ""
if case not in CASES:
    sys.exit(f"usage: journey_windows.py {{{','.join(CASES)}}}")

with Session(f"windows-{case}") as s:
    prog = s.program_folder()
    with s.step("start"):
        lumi, view, main, panel = start(s, prog)
    cx, cy = view.x + view.w // 2, view.y + view.h // 2

    if case in ("restore_live", "restore_board"):
        if case == "restore_live":
            big, minimise, gesture = view, MINIMISE, ("a drag on the live picture", (cx + 101, cy + 77, cx + 201, cy + 127))
        else:
            with s.step("open the board"):
                panel.click(DRAW)
                big = s.wait_window("Board", lumi.pid)
                s.wait_no_window("VideoForm", lumi.pid)
                s.wait("the frozen picture on the board", lambda: s.screenshot().is_picture((cx - 150, cy - 150, 300, 300)), 10)
            minimise, gesture = BOARD_MINIMISE, ("a pen stroke", (cx - 150, cy, cx + 150, cy))
        with s.step("minimise and restore"):
            reference = minimise_restore(s, lumi, panel, main, minimise)
            s.wait_window(big.title, lumi.pid, timeout=5)
            panel_still_seen(s, reference, main, "after the restore")
            active = s._x(["xdotool", "getactivewindow"]).strip()
        with s.step(gesture[0]):
            drag(s, *gesture[1])
            panel_still_seen(s, reference, main, "after " + gesture[0])
        with s.step("keyboard after the restore"):
            check(active == str(big.id), f"the keyboard was with window {active}, not {big.title} {big.id}")
        if case == "restore_board":
            with s.step("a sub-tool bar closed"):
                panel.click(BOARD_AREA)  # the drag below queues behind it
                drag(s, cx - 100, cy - 220, cx + 100, cy - 120)
                bar = s.wait_window("서브툴", lumi.pid, timeout=5)
                s.click(bar.x + SUB_ESCAPE[0], bar.y + SUB_ESCAPE[1])
                s.wait_no_window("서브툴", lumi.pid, timeout=5)
                deadline = time.monotonic() + 3
                while (active := s._x(["xdotool", "getactivewindow"]).strip()) != str(big.id) and \
                        time.monotonic() < deadline:
                    time.sleep(0.1)
                check(active == str(big.id), f"the keyboard is with window {active}, not {big.title} {big.id}")

    elif case == "restore_book":
        with s.step("open the book window"):
            panel.click(BOOK)
            book = s.wait_window(BOOK_TITLE, lumi.pid)
            first = s.wait("the live picture in the book window",
                           lambda: (lambda sh: sh if sh.is_picture(BOOK_CAMERA) else None)(s.screenshot()))
            s.wait("the book window's picture to move", lambda: s.screenshot().differs(first, BOOK_CAMERA) > 0.01, 10)
        with s.step("the book window's minimise"):
            s.click(*BOOK_MINIMISE)
            # The whole program goes: neither the book window's grey nor the live view behind it is left.
            view_grey = (200, 40, 560, 700)  # the view's grey left of the page
            s.wait("the book window gone from the screen",
                   lambda: s.screenshot().share_near(view_grey, BOOK_GREY, 6) < 0.5, 5)
            s.wait("nothing of the program on the screen",
                   lambda: not s.screenshot().is_picture(BOOK_CAMERA), 5)
            s.screenshot("book-minimised")
            taskbar = taskbar_window(s, lumi)
            state = s._x(["xprop", "-id", str(taskbar.id), "_NET_WM_STATE"])
            check("_NET_WM_STATE_HIDDEN" in state, f"the program's taskbar entry is not minimised: {state.strip()}")
        with s.step("restore from the taskbar"):
            s._x(["wmctrl", "-i", "-a", hex(taskbar.id)], check=True)
            back = s.wait("the book window's live picture back",
                          lambda: (lambda sh: sh if sh.is_picture(BOOK_CAMERA) and
                                   sh.share_near(view_grey, BOOK_GREY, 6) > 0.5 else None)(s.screenshot()), 10)
            s.wait("the picture to move after the restore",
                   lambda: s.screenshot().differs(back, BOOK_CAMERA) > 0.01, 10)
            time.sleep(0.5)  # a panel mapped late would show now
            check(same_share(s.screenshot("book-restored"), first, main.rect) > 0.5,
                  "the panel or another window covers the book window after the restore")
            check(not any(w.title == "MainForm" and "IsViewable" in s._x(["xwininfo", "-id", str(w.id)])
                          for w in s.find_windows("MainForm", lumi.pid)), "the panel shows over the book window")
        with s.step("close the book window"):
            s.click(*BOOK_QUIT)
            s.wait_no_window(BOOK_TITLE, lumi.pid)
            s.wait_window("MainForm", lumi.pid, timeout=5)

    elif case == "restore_area":
        with s.step("an area on the board"):
            panel.click(DRAW)
            s.wait_window("Board", lumi.pid)
            s.wait("the frozen picture on the board", lambda: s.screenshot().is_picture((cx - 150, cy - 150, 300, 300)), 10)
            panel.click(BOARD_AREA)
            drag(s, cx - 100, cy - 220, cx + 100, cy - 120)
            bar = s.wait_window("서브툴", lumi.pid, timeout=5)
            time.sleep(0.5)
            before = s.screenshot("area")
        with s.step("minimise and restore"):
            minimise_restore(s, lumi, panel, main, BOARD_MINIMISE)
            s.wait_window("Board", lumi.pid, timeout=5)
        with s.step("the sub-tool bar on top of the board again"):
            s.wait("the sub-tool bar seen at its place",
                   lambda: same_share(s.screenshot(), before, bar.rect) > 0.9, 5)
            time.sleep(0.5)  # a board lifted late would cover it now
            check(same_share(s.screenshot("restored"), before, bar.rect) > 0.9, "the board covers the sub-tool bar")

    elif case == "toast":
        with s.step("capture"):
            # The live view has the keyboard, as after any click into it.
            s.click(cx + 101, cy + 77)
            s.wait("the live view active", lambda: s._x(["xdotool", "getactivewindow"]).strip() == str(view.id), 5)
            panel.click(Panel.CAPTURE)
            shot, toast, black = toast_seen(s, lumi, "after the capture")
            shot.save(s.shots / "toast.png")
            check(black < 0.2, f"{black:.0%} of the toast's corners and margins are black")

    elif case == "quick_clicks":
        with s.step("two quick clicks on rotate"):
            x, y = Panel.ROTATE
            s.click(main.x + round(x * panel.scale), main.y + round(y * panel.scale), repeat=1)
            time.sleep(1)  # the first turn alone, so the pair below starts from rest
            s._x(["xdotool", "click", "--repeat", "2", "--delay", "150", "1"], check=True)
        with s.step("exit"):
            panel.click(Panel.EXIT)
            check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
            rotation = ini_values(prog / "config.ini").get(("save", "defaultrotation"))
            # 90 degrees to start with, then three quarter turns.
            check(rotation == "0", f"DefaultRotation={rotation} after three clicks, not 0")

    elif case == "area_off":
        with s.step("an area off the picture"):
            panel.click(Panel.AREA)
            # Left of the upright page, right of the panel: the live view's empty margin.
            left = main.x + main.w + 60
            drag(s, left, cy - 100, left + 200, cy + 40)
            s.screenshot("area-drawn")
            area_panel = find_panel(s, view, AREA_PANEL, outside([main.rect]))
        with s.step("save"):
            s.click(area_panel[0] + AREA_SAVE[0], area_panel[1] + AREA_SAVE[1])
            shot, _, _ = toast_seen(s, lumi, "for save")
            shot.save(s.shots / "toast-save.png")
            check(not s.find_windows("다른 이름으로 저장", lumi.pid), "a save dialog opened for an empty area")
        with s.step("ocr"):
            s.wait_no_window("FlashMsgBox", lumi.pid, timeout=5)
            s.click(area_panel[0] + AREA_OCR[0], area_panel[1] + AREA_OCR[1])
            ocr_panel = find_panel(s, view, OCR_PANEL, outside([main.rect, area_panel]))
            s.click(ocr_panel[0] + OCR_TEXT[0], ocr_panel[1] + OCR_TEXT[1])
            shot, _, _ = toast_seen(s, lumi, "for the OCR")
            shot.save(s.shots / "toast-ocr.png")
            s.wait("the OCR kind panel closed", lambda: box_of(s.screenshot(), ocr_panel, panel_fill,
                                                               outside([]), share=0.5) is None, 5)
