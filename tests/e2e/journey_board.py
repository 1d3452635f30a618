"""The board as a user reaches it from the panel, with the synthetic camera:
the draw button freezes the live picture onto a full-screen board, the pen
draws where the mouse goes in blue, a colour picked in the colour popup draws
in that colour, the eraser takes a line away again, zoom changes the view and
comes back, the board's save writes the whole picture with the line in it,
and the close command brings back the playing live view with save/ holding
only the file the user saved."""
import struct
import time

from lumie2e import Session, check

SCALE = 0.85  # the small menu: config.ini holds no menu size
BLUE = (0, 0, 255)
ORANGE = (0xFF, 0x80, 0x00)


def on_screen(panel, x, y):
    return panel.x + round(x * SCALE), panel.y + round(y * SCALE)


def board_button(panel, x, y):
    """A board button's middle: the board menu sits at 6, 62 of the panel."""
    return on_screen(panel, 6 + x + 16.5, 62 + y + 16.5)


def command_button(panel, x):
    """One of the three small commands, which sit at 91, 26."""
    return on_screen(panel, 91 + x + 10, 26 + 10)


def near(p, colour, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(p, colour))


def line_share(shot, x0, x1, y, colour, tolerance=40):
    """Share of the points along a horizontal line that have the colour."""
    px = [shot.pixel(x, y) for x in range(x0, x1, 4)]
    return sum(1 for p in px if near(p, colour, tolerance)) / len(px)


def read_bmp(path):
    """(width, height, pixel(x, y) -> (r, g, b)) of an uncompressed 24 or 32-bit BMP."""
    data = path.read_bytes()
    check(data[:2] == b"BM", f"{path.name} is not a BMP")
    offset = struct.unpack("<I", data[10:14])[0]
    w, h = struct.unpack("<ii", data[18:26])
    bpp = struct.unpack("<H", data[28:30])[0]
    check(bpp in (24, 32), f"{path.name}: {bpp} bits per pixel")
    stride = (w * bpp // 8 + 3) & ~3
    bottom_up = h > 0
    h = abs(h)

    def pixel(x, y):
        row = h - 1 - y if bottom_up else y
        i = offset + row * stride + x * (bpp // 8)
        b, g, r = data[i:i + 3]
        return r, g, b
    return w, h, pixel


def stroke(x0, x1, y):
    return [(x, y) for x in range(x0, x1 + 1, 30)]


with Session("board") as s:
    prog = s.program_folder()
    save = prog / "save"

    with s.step("start"):
        lumi, view, panel = s.start_lumidesk(prog)
        saved_before = sorted(p.name for p in save.iterdir()) if save.is_dir() else []

    # The middle of the screen holds the picture; the lines go right of the panel.
    cx, cy = view.x + view.w // 2, view.y + view.h // 2
    middle = (cx - 150, cy - 150, 300, 300)

    with s.step("open the board"):
        live = s.screenshot("live")
        s.click(*on_screen(panel, 8 + 34, 183 + 105 + 13))  # the draw button
        board = s.wait_window("Board", lumi.pid)
        s.wait_no_window("VideoForm", lumi.pid)
        check(board.w >= 1900 and board.h >= 1000, f"board {board.w}x{board.h} is not full screen")
        first = s.wait("the frozen picture on the board",
                       lambda: (lambda sh: sh if sh.is_picture(middle) else None)(s.screenshot()), 10)
        time.sleep(1)
        second = s.screenshot("board")
        check(second.differs(first, middle, 2) == 0, "the board's picture still moves")
        # The page drifts a little under the camera, so the board's picture is
        # the live one near where it was: the same paper-coloured share.
        paper = (0xF0, 0xF0, 0xE6)
        share_live, share_board = live.share_near(middle, paper, 24), second.share_near(middle, paper, 24)
        check(abs(share_live - share_board) < 0.15, f"paper share {share_board:.2f} on the board, "
                                                    f"{share_live:.2f} live")

    with s.step("pen"):
        y_blue = cy - 60
        before = s.screenshot()
        s.drag(stroke(cx - 150, cx + 150, y_blue))
        shot = s.wait("the blue line", lambda: (lambda sh: sh if line_share(sh, cx - 140, cx + 140, y_blue, BLUE)
                                                > 0.9 else None)(s.screenshot()), 5)
        shot.save(s.shots / "pen.png")
        # Only where the mouse went: a little above and below the picture is untouched.
        check(shot.differs(before, (cx - 140, y_blue - 30, 280, 20), 2) == 0, "the pen drew above its line")
        check(shot.differs(before, (cx - 140, y_blue + 12, 280, 20), 2) == 0, "the pen drew below its line")

    with s.step("colour"):
        s.click(*board_button(panel, 112, 39))
        # The popup opens right of the colour button, unscaled; its hue strip
        # lies across at 11..163, 118..132, hue 0 on the left: 30 degrees is
        # 12.7 units along.
        left, top = on_screen(panel, 6 + 112 + 33, 62 + 39)
        s.wait("the colour popup", lambda: s.screenshot().share_near((left + 110, top + 14, 52, 60), BLUE, 30) > 0.9, 5)
        s.click(left + 11 + 13, top + 125)
        s.wait("the colour box turned orange",
               lambda: s.screenshot().share_near((left + 115, top + 20, 40, 50), ORANGE, 24) > 0.9, 5)
        s.screenshot("colour-popup")
        # The hex text and the box agree; the pen then draws in the box's colour.
        shown = s.screenshot().pixel(left + 130, top + 40)
        check(near(shown, ORANGE, 8), f"the colour box shows {shown}")
        # A click outside closes the popup; the board's empty corner is a harmless place.
        s.click(board.x + board.w - 40, board.y + board.h - 40)
        s.wait("the popup closed", lambda: s.screenshot().share_near((left + 115, top + 20, 40, 50), shown, 8) < 0.2, 5)
        y_orange = cy + 60
        s.drag(stroke(cx - 150, cx + 150, y_orange))
        shot = s.wait("the orange line", lambda: (lambda sh: sh if line_share(sh, cx - 140, cx + 140, y_orange,
                                                                              shown, 6) > 0.9 else None)(s.screenshot()), 5)
        shot.save(s.shots / "orange.png")

    with s.step("eraser"):
        s.click(*board_button(panel, 40, 39))
        s.wait("the eraser menu", lambda: s.screenshot().differs(shot, (panel.x, panel.y, 400, 400), 4) > 0.01, 5)
        s.key("Down", "Return")  # its first item: the eraser
        s.wait("the eraser menu closed", lambda: not s.popups(), 5)  # the pointer is the board's again
        s.drag(stroke(cx - 170, cx + 170, y_blue))
        erased = s.wait("the blue line gone", lambda: (lambda sh: sh if line_share(sh, cx - 140, cx + 140, y_blue,
                                                                                    BLUE) < 0.02 else None)(s.screenshot()), 5)
        erased.save(s.shots / "erased.png")
        band = (cx - 140, y_blue - 6, 280, 12)
        off = sum(1 for p, q in zip(erased.samples(band, 2), before.samples(band, 2)) if not near(p, q, 40))
        check(off < 0.05 * len(before.samples(band, 2)), f"the picture under the line is not back at {off} points")
        check(line_share(erased, cx - 140, cx + 140, y_orange, ORANGE, 24) > 0.9, "the orange line went too")

    with s.step("zoom"):
        s.click(*board_button(panel, 4, 78))
        s.wait("the board zoomed in", lambda: s.screenshot().differs(erased, middle, 4) > 0.3, 5)
        s.screenshot("zoomed")
        s.click(*board_button(panel, 40, 78))
        s.wait("the board back at 100 %", lambda: s.screenshot().differs(erased, middle, 4) < 0.02, 5)

    with s.step("save"):
        s.click(*board_button(panel, 4, 39))
        dialog = s.wait_window("다른 이름으로 저장", lumi.pid)
        target = save / "board.bmp"
        s.activate(dialog)  # the name goes where the keyboard focus is
        s._x(["xdotool", "type", "--delay", "20", str(target)], check=True)
        s.key("Return")
        s.wait_no_window("다른 이름으로 저장", lumi.pid)
        s.wait_file(target, 10)
        s.wait("the file written", lambda: target.stat().st_size > 100000, 5)
        w, h, pixel = read_bmp(target)
        # The orange line in the file, as long as it was drawn.
        row = [x for x in range(w) if near(pixel(x, 0), ORANGE, 24)]
        ys = [y for y in range(0, h, 2) if near(pixel(w // 2, y), ORANGE, 24)]
        check(ys, "no orange line in the saved picture")
        fy = ys[len(ys) // 2]
        xs = [x for x in range(w) if near(pixel(x, fy), ORANGE, 24)]
        check(280 <= max(xs) - min(xs) <= 320, f"the saved line is {max(xs) - min(xs)} pixels long")
        # The whole picture: the file matches the board on screen, shifted by where the canvas lies.
        dx, dy = (cx - 150) - min(xs), y_orange - fy
        screen = s.screenshot()
        points = [(x, y) for x in range(0, w, max(w // 12, 1)) for y in range(0, h, max(h // 12, 1))
                  if 0 <= x + dx < 1920 and 0 <= y + dy < 1080 and not panel.x <= x + dx < panel.x + panel.w + 200]
        same = sum(1 for x, y in points if near(pixel(x, y), screen.pixel(x + dx, y + dy), 24))
        check(same >= 0.9 * len(points), f"the saved picture differs from the board at {len(points) - same} of "
                                          f"{len(points)} points")

    with s.step("close"):
        s.click(*command_button(panel, 36))
        view = s.wait_window("VideoForm", lumi.pid)
        s.wait_no_window("Board", lumi.pid)
        s.wait("a picture in the live view", lambda: s.screenshot().is_picture(view.rect))
        a = s.screenshot("live-again")
        s.wait("the camera playing", lambda: s.screenshot().differs(a, middle, 2) > 0.01, 10)
        now = sorted(p.name for p in save.iterdir())
        check(now == sorted(saved_before + ["board.bmp"]), f"save/ holds {now}")
