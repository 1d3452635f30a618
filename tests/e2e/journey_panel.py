"""The floating control panel driven as a user drives it, with the synthetic
camera: it stays above the live view, its capture button writes a turned JPEG
of 300 dpi into save/ and toasts its name, rotate turns the live picture and
is remembered, the zoom buttons change the percentage shown, iconising leaves
only the icon until a double click on it, and its exit button ends the program
with every settings file written."""
import struct

from lumie2e import Session, check, ini_values

SCALE = 0.85  # the small menu: config.ini holds no menu size
BACKGROUND = (0x1E, 0x1E, 0x1E)  # the live view's empty area
LAYOUT1 = (8, 183)


def on_screen(panel, x, y):
    """A point of the panel's face (its own units) on the screen."""
    return panel.x + round(x * SCALE), panel.y + round(y * SCALE)


def face_rect(panel, x, y, w, h):
    left, top = on_screen(panel, x, y)
    return left, top, round(w * SCALE), round(h * SCALE)


def layout_button(panel, x, y, w=33, h=33):
    return on_screen(panel, LAYOUT1[0] + x + w / 2, LAYOUT1[1] + y + h / 2)


def jpeg_facts(path):
    """(width, height, JFIF density unit, x density, y density) of a JPEG."""
    data = path.read_bytes()
    check(data[:2] == b"\xff\xd8" and data[6:11] == b"JFIF\0", f"{path.name} is not a JFIF JPEG")
    unit, xd, yd = data[13], *struct.unpack(">HH", data[14:18])
    i = 2
    while i < len(data):
        marker, length = data[i + 1], struct.unpack(">H", data[i + 2:i + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            h, w = struct.unpack(">HH", data[i + 5:i + 9])
            return w, h, unit, xd, yd
        i += 2 + length
    raise AssertionError(f"{path.name} has no frame header")


def bright_share(shot, rect):
    px = shot.samples(rect, 4)
    return sum(1 for r, g, b in px if r + g + b > 600) / max(len(px), 1)


def stacking(s):
    out = s._x(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
    return [int(w.strip().rstrip(","), 16) for w in out.split("#", 1)[1].split(",")] if "#" in out else []


with Session("panel") as s:
    prog = s.program_folder()
    save = prog / "save"

    with s.step("start"):
        lumi = s.start(prog / "Lumidesk")
        view = s.wait_window("VideoForm", lumi.pid)
        panel = s.wait_window("MainForm", lumi.pid)
        check((panel.w, panel.h) == (170, 326), f"panel size {panel.w}x{panel.h}")
        s.wait("a picture in the live view", lambda: s.screenshot().is_picture(view.rect))
        # A click into the live view activates it; the panel stays above it.
        # (Not the middle of the screen: the pointer starts there, and a move to it never ends.)
        s.click(view.x + view.w // 2 + 101, view.y + view.h // 2 + 77)
        s.wait("the panel above the live view", lambda: stacking(s).index(panel.id) > stacking(s).index(view.id), 5)
        s.screenshot("panel-and-live-view")

    with s.step("capture"):
        s.click(*layout_button(panel, 0, 0))
        shot_file = s.wait("a still shot in save/", lambda: next(iter(save.glob("*.jpg")), None), 10)
        s.wait("the file written", lambda: shot_file.stat().st_size > 1000, 5)
        w, h, unit, xd, yd = jpeg_facts(shot_file)
        # The default rotation is 90 degrees: the 1280x720 camera picture stands upright.
        check((w, h) == (720, 1280), f"still shot {w}x{h}")
        check((unit, xd, yd) == (1, 300, 300), f"density unit {unit}, {xd}x{yd}")
        s.wait_window("FlashMsgBox", lumi.pid, timeout=5)
        s.screenshot("toast")

    with s.step("zoom"):
        # While the picture stands upright its thumbnail leaves the text alone.
        text = face_rect(panel, 12 + 2, 46 + 68, 39, 16)
        before = s.screenshot()
        s.click(*layout_button(panel, 0, 35))
        s.wait("the zoom percentage to change", lambda: s.screenshot().differs(before, text, step=1) > 0.02, 5)
        s.screenshot("zoomed-in")
        s.click(*layout_button(panel, 37, 35))
        s.wait("the zoom percentage to return", lambda: s.screenshot().differs(before, text, step=1) == 0, 5)

    with s.step("rotate"):
        # Turned upright the page leaves the band left of the middle empty;
        # one more quarter turn lays it across.
        band = (view.x + view.w // 2 - 520, view.y + view.h // 2 - 50, 100, 100)
        check(bright_share(s.screenshot(), band) < 0.1, "the upright page already covers the band")
        s.click(*layout_button(panel, 37, 0))
        s.wait("the live picture to turn", lambda: bright_share(s.screenshot(), band) > 0.5, 5)

    with s.step("iconise"):
        lower = face_rect(panel, 10, 100, 140, 200)
        check(s.screenshot().share_near(lower, BACKGROUND, 2) < 0.5, "the panel's face does not show")
        s.click(*layout_button(panel, 69, 105, 69, 27))
        s.wait("only the icon to remain", lambda: s.screenshot().share_near(lower, BACKGROUND, 2) > 0.95, 5)
        s.screenshot("iconised")
        icon = on_screen(panel, 35, 29)
        check(s.screenshot().share_near((icon[0] - 10, icon[1] - 10, 20, 20), BACKGROUND, 2) < 0.5,
              "no icon shows")
        s.click(*icon, repeat=2)
        s.wait("the whole panel back", lambda: s.screenshot().share_near(lower, BACKGROUND, 2) < 0.5, 5)

    with s.step("exit"):
        s.click(*on_screen(panel, 124 + 12, 10 + 12))
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
        for name in ("config.ini", "video.ini", "ocrconfig.ini", "SearchSite.lst"):
            check((prog / name).is_file(), f"{name} not written")
        rotation = ini_values(prog / "config.ini").get(("save", "defaultrotation"))
        check(rotation == "2", f"DefaultRotation={rotation}, not the 180 degrees turned to")
