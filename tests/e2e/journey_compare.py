"""The compare pane opens a hostile picture: a GIF of a few dozen bytes whose
screen claims 16000 x 16000 pixels. Lumidesk says at once that it cannot read
it, without taking the gigabytes the header asks for, and the live picture
goes on."""
import struct
import time

from lumie2e import Panel, Session, check

# Where the compare pane's open button sits in the live view (pane at 263, 1; button 40 x 40 at 8, 8).
COMPARE_OPEN = (263 + 8 + 20, 1 + 8 + 20)


def gif_claiming(side):
    return (b"GIF89a" + struct.pack("<HH", side, side) + b"\x80\x00\x00" + b"\x00\x00\x00\xff\xff\xff" +
            b"\x2c" + struct.pack("<HHHH", 0, 0, 1, 1) + b"\x00" + b"\x02\x02\x44\x01\x00\x3b")


def memory_kb(pid, field):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith(field + ":"):
            return int(line.split()[1])
    return 0


with Session("compare") as s:
    prog = s.program_folder()
    hostile = s.tmp / "screen.gif"
    hostile.write_bytes(gif_claiming(16000))

    with s.step("start"):
        lumi = s.start(prog / "Lumidesk")
        view = s.wait_window("VideoForm", lumi.pid)
        panel = Panel(s, s.wait_window("MainForm", lumi.pid))
        s.wait("a picture in the live view", lambda: s.screenshot().is_picture(view.rect))

    with s.step("open the hostile picture"):
        panel.click(Panel.COMPARE)
        time.sleep(1.5)
        s.screenshot("compare")
        known = {w.id for w in s.windows()}
        s.click(view.x + COMPARE_OPEN[0], view.y + COMPARE_OPEN[1])
        dialog = s.wait("the open dialog", lambda: next(
            (w for w in s.windows() if w.pid == lumi.pid and w.id not in known), None))
        known.add(dialog.id)
        time.sleep(0.5)
        resident = memory_kb(lumi.pid, "VmRSS")
        s._x(["xdotool", "type", "--delay", "20", str(hostile)], check=True)
        s.key("Return")
        started = time.monotonic()
        message = s.wait("the message that the picture cannot be read", lambda: next(
            (w for w in s.windows() if w.pid == lumi.pid and w.id not in known), None), 20)
        took = time.monotonic() - started
        s.screenshot("refused")
        peak = memory_kb(lumi.pid, "VmHWM")
        print(f"refused after {took:.2f} s; resident {resident} kB before, peak {peak} kB", flush=True)
        check(took < 3, f"the refusal took {took:.1f} s")
        check(peak - resident < 256 * 1024, f"opening it took the peak from {resident} to {peak} kB")
        s.key("Return")
        s.wait_no_window(message.title, lumi.pid)

    with s.step("live picture goes on"):
        a = s.screenshot()
        middle = (view.x + view.w // 2, view.y + 100, view.w // 2 - 10, view.h - 200)
        s.wait("the camera playing", lambda: s.screenshot().differs(a, middle, 2) > 0.01, 10)

    with s.step("end"):
        panel.click(Panel.EXIT)
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
