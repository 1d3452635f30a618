"""The live view's area tools as a user uses them, with the synthetic camera
and the real OCR reader: the panel's area button, an area dragged over the
page's title line, the area saved under a typed name, read to a text file,
and searched on the web through a browser that only records its address."""
from lumie2e import (AREA_PANEL, AREA_SAVE as SAVE, AREA_WEB as WEB, Panel, Session, area_to_text, box_of, check, drag,
                     find_panel, outside, press)

TITLE_INK = (0x15, 0x3A, 0x8A)  # the synthetic page's title line, "Measuring the Room"


def title_ink(p):
    return all(abs(a - b) <= 40 for a, b in zip(p, TITLE_INK))


def jpeg_size(path):
    data = path.read_bytes()
    i = 2
    while i + 9 < len(data):
        marker, length = data[i + 1], int.from_bytes(data[i + 2:i + 4], "big")
        if marker in (0xC0, 0xC1, 0xC2):
            return int.from_bytes(data[i + 7:i + 9], "big"), int.from_bytes(data[i + 5:i + 7], "big")
        i += 2 + length
    return None


with Session("area") as s:
    prog = s.program_folder()
    save = prog / "save"
    # The picture unturned, so the title line reads from left to right.
    with open(prog / "config.ini", "ab") as f:
        f.write(b"[SAVE]\r\nDefaultRotation=0\r\n")

    with s.step("start"):
        lumi = s.start(prog / "Lumidesk")
        view = s.wait_window("VideoForm", lumi.pid)
        main = s.wait_window("MainForm", lumi.pid)
        panel = Panel(s, main)
        keep = outside([main.rect])
        title = s.wait("the page's title line", lambda: box_of(s.screenshot(), view.rect, title_ink, keep), 15)
        check(title[2] > title[3] * 4, f"the title line is not lying flat: {title}")

    with s.step("area"):
        panel.click(Panel.AREA)
        # The page drifts under the camera by up to 28 pixels: the area is wide enough to hold the line anywhere.
        x, y, w, h = title
        area = (x - 36, y - 32, x + w + 36, y + h + 30)
        drag(s, *area)
        area_panel = find_panel(s, view, AREA_PANEL, keep)
        s.screenshot("area-selected")

    with s.step("save"):
        press(s, area_panel, SAVE)
        dialog = s.wait_window("다른 이름으로 저장", lumi.pid)
        s.screenshot("save-dialog")
        s._x(["xdotool", "type", "--delay", "40", "title-line"], check=True)
        s.key("Return")
        s.wait_no_window(dialog.title, lumi.pid)
        saved = save / "title-line.jpg"
        s.wait_file(saved)
        s.wait("the area picture written", lambda: saved.stat().st_size > 1000, 5)
        # The live picture shows the camera's pixels one to one: the area picture is the dragged rectangle.
        size, wanted = jpeg_size(saved), (area[2] - area[0], area[3] - area[1])
        check(size and all(abs(a - b) <= 2 for a, b in zip(size, wanted)), f"area picture {size}, dragged {wanted}")

    with s.step("ocr"):
        box, text_file, text = area_to_text(s, lumi, view, main, area_panel, save)
        check("measuring" in text.lower() and "room" in text.lower(), f"the text file holds {text!r}")
        check(text_file.with_suffix(".jpg").is_file(), f"no area picture beside {text_file.name}")
        s.activate(box)
        s.key("Return")
        s.wait_no_window("OCR", lumi.pid)

    with s.step("web search"):
        before = set(save.iterdir())
        press(s, area_panel, WEB)
        url = s.wait("the browser called", lambda: next(iter(s.calls("xdg-open")), None), 60)
        check(url.startswith("http://") and " " not in url, f"address {url!r}")
        check("Measuring%20the%20Room" in url, f"the address does not hold the encoded line: {url!r}")
        new = set(save.iterdir()) - before
        check([p.suffix for p in new] == [".jpg"], f"the search left {sorted(p.name for p in new)} in save/")

    with s.step("exit"):
        panel.click(Panel.EXIT)
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
