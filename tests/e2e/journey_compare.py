"""The compare pane's open dialog: a large picture under the cursor is
previewed while the live picture goes on moving; then a hostile picture, a
GIF of a few dozen bytes whose screen claims 16000 x 16000 pixels, is opened.
Lumidesk says at once that it cannot read it, without taking the gigabytes
the header asks for, and the live picture goes on. So it does for a GIF as
small whose screen claims 15000 x 15000, within the pixel budget: its bytes
cannot fill that, and for a JPEG of many tiny scans, each a pass over all
its blocks. The largest picture the pane takes opens with the program under
a gigabyte, the live picture moving while it is decoded."""
import struct
import time
import zlib

from lumie2e import Panel, Session, check

# Where the compare pane's open button sits in the live view (pane at 263, 1; button 40 x 40 at 8, 8).
COMPARE_OPEN = (263 + 8 + 20, 1 + 8 + 20)


def gif_claiming(side):
    return (b"GIF89a" + struct.pack("<HH", side, side) + b"\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff" +
            b"\x2c" + struct.pack("<HHHH", 0, 0, 1, 1) + b"\x00" + b"\x02\x02\x44\x01\x00\x3b")


def png_chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))


def blank_png(side):
    """A complete black RGB picture: small on disk, a second or more to decode."""
    z = zlib.compressobj(6)
    row = b"\x04" + bytes(side * 3)  # every row Paeth-filtered: the decoder works for each byte
    idat = b"".join(z.compress(row) for _ in range(side)) + z.flush()
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
            png_chunk(b"IDAT", idat) + png_chunk(b"IEND", b""))


def many_scans_jpeg(side, scans):
    """A grey side x side progressive JPEG, flat mid-grey: its first scan gives every block its one DC bit,
    then the same tiny scan of end-of-band runs over all blocks follows scans times. A few hundred kilobytes
    that ask the decoder for a pass over millions of blocks per scan."""
    def segment(marker, body):
        return b"\xff" + bytes([marker]) + struct.pack(">H", len(body) + 2) + body

    def stuffed(bits):
        bits += "1" * (-len(bits) % 8)
        data = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        return data.replace(b"\xff", b"\xff\x00")

    blocks = ((side + 7) // 8) ** 2
    runs, left = "", blocks
    while left:  # end-of-band runs: EOB14 (code 00) up to 32767 blocks, EOB13 (code 01) up to 16383
        run = min(left, 32767)
        runs += "00" + format(run - 16384, "014b") if run >= 16384 else "01" + format(run - 8192, "013b")
        left -= run
    head = (b"\xff\xd8" + segment(0xDB, b"\x00" + b"\x01" * 64) +
            segment(0xC2, struct.pack(">BHHB", 8, side, side, 1) + b"\x01\x11\x00") +
            segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00") +  # DC: category 0, code 0
            segment(0xC4, b"\x10" + bytes([0, 2] + [0] * 14) + b"\xe0\xd0"))  # AC: EOB14, EOB13
    first = segment(0xDA, b"\x01\x01\x00\x00\x00\x00") + stuffed("0" * blocks)
    band = segment(0xDA, b"\x01\x01\x00\x01\x3f\x00") + stuffed(runs)
    return head + first + band * scans + b"\xff\xd9"


SELECTED = (48, 140, 198)  # the file list's highlight


def selected_row(shot, window):
    """The middle of the highlighted row in the dialog's file list, or None."""
    hits = [(x, y) for y in range(window.y, window.y + window.h, 3) for x in range(window.x, window.x + window.w, 6)
            if all(abs(a - b) <= 12 for a, b in zip(shot.pixel(x, y), SELECTED))]
    if len(hits) < 10:
        return None
    ys = sorted(y for _, y in hits)
    return (min(x for x, _ in hits) + 40, ys[len(ys) // 2])


def longest_still(s, rect, seconds):
    """The longest time, in seconds, that the live picture in rect stood still."""
    last, changed, longest = s.screenshot(), time.monotonic(), 0.0
    end = changed + seconds
    while time.monotonic() < end:
        shot = s.screenshot()
        now = time.monotonic()
        if shot.differs(last, rect, 2) > 0.01:
            longest, changed = max(longest, now - changed), now
        last = shot
    return max(longest, time.monotonic() - changed)


def memory_kb(pid, field):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


with Session("compare") as s:
    prog = s.program_folder()
    hostile = s.tmp / "screen.gif"
    hostile.write_bytes(gif_claiming(16000))
    tiny = s.tmp / "tiny.gif"
    tiny.write_bytes(gif_claiming(15000))
    large = blank_png(12000)  # 144 million black pixels: within the budget

    with s.step("start"):
        lumi, view, panel = s.start_lumidesk(prog)
        panel = Panel(s, panel)
        # Where the open dialog starts, so typing its name selects it in the list.
        (prog / "save").mkdir(exist_ok=True)
        (prog / "save" / "large.png").write_bytes(large)

    def open_dialog():
        """Clicks the compare pane's open button; the dialog that comes is then one of the known windows."""
        known.clear()
        known.update(w.id for w in s.windows())
        s.click(view.x + COMPARE_OPEN[0], view.y + COMPARE_OPEN[1])
        dialog = s.wait("the open dialog", lambda: next(
            (w for w in s.windows() if w.pid == lumi.pid and w.id not in known), None))
        known.add(dialog.id)
        s.wait_focused(dialog)
        return dialog

    with s.step("open the hostile picture"):
        panel.click(Panel.COMPARE)  # the pane comes at once: the click on its button below queues behind
        s.screenshot("compare")
        known = set()
        dialog = open_dialog()

    with s.step("preview a large picture"):
        live = (view.x + view.w // 2, view.y + 100, view.w // 2 - 10, view.h - 200)
        # How long it stands still in this run without a preview (the screenshots and a busy machine take
        # their part): the preview is judged against that.
        baseline = longest_still(s, live, 4)
        # Typing the name highlights it; clicks on the shot above it and back make it the file under the cursor.
        s._x(["xdotool", "type", "--delay", "20", "large.png"], check=True)
        row = s.wait("the file highlighted in the list", lambda: selected_row(s.screenshot(), dialog), 5)
        s.click(row[0], row[1] - 18)
        s.wait("the name's completion list closed", lambda: not s.popups(), 5)  # it took that click and the pointer
        s.click(*row)
        still = longest_still(s, live, 4)
        preview = (dialog.x + dialog.w - 220, dialog.y + 40, 180, 160)
        s.wait("the black preview", lambda: s.screenshot().share_near(preview, (0, 0, 0), 16, 4) > 0.3, 20)
        s.screenshot("large-previewed")
        # A preview decoded on the window's thread stops it for the whole decoding (over a second here).
        most = 2 * baseline + 0.3
        print(f"the live picture stood still for at most {still:.2f} s while the preview was made, "
              f"{baseline:.2f} s without it (at most {most:.2f} s allowed)", flush=True)
        check(still < most, f"the live picture stood still for {still:.2f} s while the preview was made, "
                            f"{baseline:.2f} s without it")
        s.key("alt+n", "ctrl+a", "BackSpace")  # back in the file name field, emptied; the keys typed next queue behind

    def refused(path, shot, most_kb):
        """Opens path from the dialog's name field; the box saying it cannot be read comes at once, the
        resident peak rising by less than most_kb."""
        with open(f"/proc/{lumi.pid}/clear_refs", "w") as refs:
            refs.write("5")  # the peak starts again from what is resident now
        resident = memory_kb(lumi.pid, "VmRSS")
        s._x(["xdotool", "type", "--delay", "20", str(path)], check=True)
        s.key("Return")
        started = time.monotonic()
        message = s.wait(f"the message that {path.name} cannot be read", lambda: next(
            (w for w in s.windows() if w.pid == lumi.pid and w.id not in known), None), 20)
        took = time.monotonic() - started
        s.screenshot(shot)
        peak = memory_kb(lumi.pid, "VmHWM")
        print(f"{path.name} refused after {took:.2f} s in a box titled {message.title!r}; resident {resident} kB "
              f"before, peak {peak} kB", flush=True)
        check("루미데스크" in message.title, f"the box is titled {message.title!r}, not the application's title")
        check(took < 3, f"the refusal took {took:.1f} s")
        check(peak - resident < most_kb, f"opening it took the peak from {resident} to {peak} kB")
        s.key("Return")
        s.wait_no_window(message.title, lumi.pid)

    with s.step("open the hostile picture"):
        refused(hostile, "refused", 256 * 1024)

    with s.step("open a tiny picture claiming a size within the budget"):
        open_dialog()
        refused(tiny, "tiny-refused", 64 * 1024)

    with s.step("open a picture of many tiny scans"):
        # 225 million pixels in 990 scans: decoding went over 3.5 million blocks for each of them.
        scans = s.tmp / "scans.jpg"
        scans.write_bytes(many_scans_jpeg(15000, 989))
        open_dialog()
        refused(scans, "scans-refused", 64 * 1024)

    with s.step("open the largest picture the pane takes"):
        # 196 million pixels: the most memory a picture may take to open. The program stays under a gigabyte.
        biggest = s.tmp / "biggest.png"
        biggest.write_bytes(blank_png(14000))
        open_dialog()
        with open(f"/proc/{lumi.pid}/clear_refs", "w") as refs:
            refs.write("5")
        s._x(["xdotool", "type", "--delay", "20", str(biggest)], check=True)
        s.key("Return")
        # Decoded beside the live picture, which goes on meanwhile (on the window's thread it stood still
        # for the whole decoding, about two seconds).
        s.screenshot("biggest-opening")
        still = longest_still(s, live, 3)
        most = 2 * baseline + 0.3
        print(f"the live picture stood still for at most {still:.2f} s while the largest picture opened, "
              f"{baseline:.2f} s without it (at most {most:.2f} s allowed)", flush=True)
        check(still < most, f"the live picture stood still for {still:.2f} s while the largest picture opened, "
                            f"{baseline:.2f} s without it")
        pane = (view.x + 20, view.y + 100, 400, view.h - 200)  # the pane, at the left edge, below its buttons
        s.wait("the black picture in the compare pane",
               lambda: s.screenshot().share_near(pane, (0, 0, 0), 16, 4) > 0.9, 60)
        s.screenshot("biggest-shown")
        peak = memory_kb(lumi.pid, "VmHWM")
        print(f"the largest picture shown with a peak of {peak} kB", flush=True)
        check(peak < 1000 * 1000, f"showing it took the program's peak to {peak} kB")

    with s.step("live picture goes on"):
        a = s.screenshot()
        middle = (view.x + view.w // 2, view.y + 100, view.w // 2 - 10, view.h - 200)
        s.wait("the camera playing", lambda: s.screenshot().differs(a, middle, 2) > 0.01, 10)

    with s.step("end"):
        panel.click(Panel.EXIT)
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
