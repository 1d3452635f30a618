"""Area OCR of a page lying skewed on the desk, as a document camera sees it:
the synthetic camera's page turned 2.5 degrees on a dark desk, an area
dragged over the whole live picture, read to a text file by the real OCR
reader. The text must hold the page's sentences whole, not only words of it."""
import re

from lumie2e import AREA_PANEL, Panel, Session, area_to_text, check, drag, find_panel, outside

# Sentences of the synthetic camera's page, each on two or three lines of it.
SENTENCES = [
    "A document camera looks straight down on the desk.",
    "It shows a printed page, a book or a small object to a whole class at once, "
    "and it keeps a still picture of whatever lies under it.",
    "The picture arrives as a stream of frames.",
    "Each frame is handed to the screen only after the previous one has been shown, "
    "so a slow screen drops frames instead of falling behind.",
    "Brightness and contrast change how light and dark the page looks.",
]


def squeezed(text):
    return re.sub(r"\s+", "", text)


with Session("area_skew") as s:
    prog = s.program_folder()
    save = prog / "save"
    with open(prog / "config.ini", "ab") as f:
        f.write(b"[SAVE]\r\nDefaultRotation=0\r\n")

    with s.step("start"):
        lumi, view, main = s.start_lumidesk(prog, env={"LUMIDESK_SYNTHETIC_CAMERA_SKEW": "2.5"})
        panel = Panel(s, main)
        keep = outside([main.rect])

    with s.step("area"):
        panel.click(Panel.AREA)
        # The whole picture (1280 x 720, shown one to one in the middle of the
        # view), pressed at the corner the control panel leaves free.
        x, y, w, h = view.rect
        px, py = x + (w - 1280) // 2, y + (h - 720) // 2
        corners = [(px + 8, py + 8), (px + 1280 - 9, py + 720 - 9)]
        if not keep(*corners[0]):
            corners.reverse()
        check(keep(*corners[0]), f"both corners of the live view lie under the panel {main.rect}")
        drag(s, *corners[0], *corners[1])
        area_panel = find_panel(s, view, AREA_PANEL, keep)
        s.screenshot("area-selected")

    with s.step("ocr"):
        box, _, text = area_to_text(s, lumi, view, main, area_panel, save, timeout=90)
        text = squeezed(text)
        missing = [t for t in SENTENCES if squeezed(t) not in text]
        check(not missing, f"sentences not read whole: {missing}; the text holds {text!r}")
        s.activate(box)
        s.key("Return")
        s.wait_no_window("OCR", lumi.pid)

    with s.step("exit"):
        panel.click(Panel.EXIT)
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
