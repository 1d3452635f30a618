"""The board at its edges, as a user meets them: in area mode a click without
a drag still shows the area's tool bar, but its save asks for no file and its
cut floats nothing and loses nothing; a PNG whose pixels are all transparent
opens as white paper, and the pen draws its own colour over it. A picture
opened while a cut piece floats is seen at once under the piece, and the
piece is then pasted onto it. The largest picture the board takes opens with
the program under a gigabyte."""
import struct
import time
import zlib

from lumie2e import Panel, Session, check

SCALE = 0.85  # the small menu: config.ini holds no menu size
BLUE = (0, 0, 255)
WHITE = (255, 255, 255)
RED = (255, 0, 0)
GREY = (0x66, 0x66, 0x66)
# The area's tool bar (161 x 110): its buttons' middles on the bar.
SAVE, CUT = (8 + 20, 8 + 20), (112 + 20, 8 + 20)


def board_button(panel, x, y):
    """A board button's middle: the board menu sits at 6, 62 of the panel."""
    return panel.x + round((6 + x + 16.5) * SCALE), panel.y + round((62 + y + 16.5) * SCALE)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def transparent_png(path, w, h):
    """A w x h RGBA PNG, black with alpha 0 everywhere."""
    rows = b"".join(b"\0" + b"\0\0\0\0" * w for _ in range(h))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def solid_png(path, w, h, rgb):
    """A w x h RGB PNG of one colour."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    rows = b"".join(b"\0" + bytes(rgb) * w for _ in range(h))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                     + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def outside_of(shot, rect, skip):
    """Sample points of rect that lie in none of the skip rectangles."""
    x0, y0, w, h = rect
    return [(x, y) for x in range(x0, x0 + w, 16) for y in range(y0, y0 + h, 16)
            if not any(sx <= x < sx + sw and sy <= y < sy + sh for sx, sy, sw, sh in skip)]


with Session("board_edges") as s:
    prog = s.program_folder()
    save = prog / "save"
    clear = prog / "clear.png"
    transparent_png(clear, 400, 300)
    red = prog / "red.png"
    solid_png(red, 600, 400, RED)

    with s.step("start"):
        lumi, view, panel = s.start_lumidesk(prog)
        saved_before = sorted(p.name for p in save.iterdir()) if save.is_dir() else []

    with s.step("open the board"):
        s.click(panel.x + round((8 + 34) * SCALE), panel.y + round((183 + 105 + 13) * SCALE))  # the draw button
        board = s.wait_window("Board", lumi.pid)
        s.wait_no_window("VideoForm", lumi.pid)
        cx, cy = board.x + board.w // 2, board.y + board.h // 2
        middle = (cx - 150, cy - 150, 300, 300)
        s.wait("the frozen picture on the board", lambda: s.screenshot().is_picture(middle), 10)

    with s.step("click-only area"):
        s.click(*board_button(panel, 76, 78))  # the area button; the board's click below queues behind it
        before = s.screenshot("before-click")
        s.click(cx + 200, cy + 100)
        bar = s.wait_window("서브툴", lumi.pid)
        s.screenshot("area-bar")

    with s.step("save asks for nothing"):
        s.click(bar.x + SAVE[0], bar.y + SAVE[1])
        time.sleep(2)
        check(not s.find_windows("다른 이름으로 저장", lumi.pid), "a save dialog opened for an empty area")
        now = sorted(p.name for p in save.iterdir()) if save.is_dir() else []
        check(now == saved_before, f"save/ holds {now}")

    with s.step("cut floats nothing and loses nothing"):
        s.click(bar.x + CUT[0], bar.y + CUT[1])
        time.sleep(1.5)
        after = s.screenshot("after-cut")
        skip = [panel.rect, bar.rect, (cx + 190, cy + 90, 20, 20)]
        points = outside_of(after, (board.x, board.y, board.w, board.h), skip)
        off = sum(1 for x, y in points if any(abs(a - b) > 24 for a, b in zip(after.pixel(x, y), before.pixel(x, y))))
        check(off <= 0.02 * len(points), f"the board changed at {off} of {len(points)} points after the cut")
        s.click(*board_button(panel, 76, 78))  # area mode off again
        s.wait_no_window("서브툴", lumi.pid)

    with s.step("open a transparent picture"):
        s.click(*board_button(panel, 4, 0))  # the open button
        s.wait_focused(s.wait_window("열기", lumi.pid))
        s._x(["xdotool", "type", "--delay", "20", str(clear)], check=True)
        s.key("Return")
        s.wait_no_window("열기", lumi.pid)
        paper = (cx - 150, cy - 100, 300, 200)
        s.wait("the picture as white paper", lambda: s.screenshot().share_near(paper, WHITE, 8) > 0.95, 10)
        s.screenshot("transparent-opened")

    with s.step("draw over it"):
        s.drag([(x, cy) for x in range(cx - 150, cx + 151, 30)])
        line = (cx - 140, cy - 1, 280, 3)
        s.wait("the blue line over the picture", lambda: s.screenshot().share_near(line, BLUE, 40, 1) > 0.9, 5)
        s.screenshot("drawn")

    # The piece: the paper with the blue line, 120 x 90 around the middle; it
    # floats centred, over the grey of the cleared board.
    piece = (cx - 50, cy - 35, 100, 70)
    beside = [(cx - 290, cy - 190, 200, 380), (cx + 90, cy - 190, 200, 380), (cx - 80, cy - 190, 160, 130)]

    with s.step("cut a piece"):
        s.click(*board_button(panel, 76, 78))  # the area button
        time.sleep(1)
        s.drag([(cx - 60, cy - 45), (cx, cy), (cx + 60, cy + 45)])
        bar = s.wait_window("서브툴", lumi.pid)
        s.click(bar.x + CUT[0], bar.y + CUT[1])
        s.wait_no_window("서브툴", lumi.pid)
        s.wait("grey around the floating piece",
               lambda: all(s.screenshot().share_near(r, GREY, 8) > 0.95 for r in beside), 10)
        s.screenshot("piece-floats")

    with s.step("open a picture while the piece floats"):
        s.click(*board_button(panel, 4, 0))  # the open button
        s.wait_focused(s.wait_window("열기", lumi.pid))
        s._x(["xdotool", "type", "--delay", "20", str(red)], check=True)
        s.key("Return")
        s.wait_no_window("열기", lumi.pid)
        s.wait("the opened picture around the piece",
               lambda: all(s.screenshot().share_near(r, RED, 8) > 0.95 for r in beside), 10)
        shot = s.screenshot("opened-under-piece")
        check(shot.share_near(piece, WHITE, 12) > 0.5, "the floating piece is not over the opened picture")

    with s.step("paste the piece onto it"):
        s.click(cx, cy, repeat=2)
        time.sleep(1.5)
        shot = s.screenshot("pasted")
        for r in beside:
            check(shot.share_near(r, RED, 8) > 0.95, f"the opened picture is gone at {r} after the paste")
        check(shot.share_near(piece, WHITE, 12) > 0.5, "the pasted piece is not on the picture")
        check(any(shot.share_near((cx - 40, y, 80, 1), BLUE, 40, 1) > 0.9 for y in range(cy - 5, cy + 6)),
              "the piece's blue line is not there")

    with s.step("open the largest picture the board takes"):
        # 196 million black pixels: the most memory a picture may take to open. The program stays under a gigabyte.
        biggest = s.tmp / "biggest.png"
        z = zlib.compressobj(6)
        row = b"\x04" + bytes(14000 * 3)
        biggest.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 14000, 14000, 8, 2, 0, 0, 0)) +
                            chunk(b"IDAT", b"".join(z.compress(row) for _ in range(14000)) + z.flush()) +
                            chunk(b"IEND", b""))
        with open(f"/proc/{lumi.pid}/clear_refs", "w") as refs:
            refs.write("5")
        s.click(*board_button(panel, 4, 0))  # the open button
        s.wait_focused(s.wait_window("열기", lumi.pid))
        s._x(["xdotool", "type", "--delay", "20", str(biggest)], check=True)
        s.key("Return")
        s.wait_no_window("열기", lumi.pid)
        paper = (cx - 150, cy - 100, 300, 200)
        s.wait("the black picture", lambda: s.screenshot().share_near(paper, (0, 0, 0), 16) > 0.95, 60)
        s.screenshot("biggest-opened")
        peak = next(int(line.split()[1]) for line in open(f"/proc/{lumi.pid}/status") if line.startswith("VmHWM:"))
        print(f"the largest picture opened on the board with a peak of {peak} kB", flush=True)
        check(peak < 1000 * 1000, f"opening it took the program's peak to {peak} kB")

    with s.step("exit"):
        s.click(panel.x + round((91 + 36 + 10) * SCALE), panel.y + round((26 + 10) * SCALE))  # close the board
        s.wait_window("VideoForm", lumi.pid)
        Panel(s, s.wait_window("MainForm", lumi.pid)).click(Panel.EXIT)
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
