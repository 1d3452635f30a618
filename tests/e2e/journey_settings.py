"""The settings dialog as a user meets it, with two synthetic cameras: the
panel's gear opens it; a rotation of 180, a new capture folder and Confirm
reach config.ini at once and turn the live view, and the next still shot goes
into the new folder; the second camera picked
there is stored with its widest format; the OCR settings window greys its
preview and stores the choice; everything is still there after the exit."""
from lumie2e import Session, check, ini_values

TITLE = "환경 설정 (Lumidesk) v1.09"
OCR_TITLE = "문자 인식 설정"
PANEL_SCALE = 0.85  # the small menu of a first run


def centre(x, y, w, h):
    return x + w // 2, y + h // 2


with Session("settings") as s:
    prog = s.program_folder()
    (prog / "shots2").mkdir()
    with s.step("start"):
        lumi, view, panel = s.start_lumidesk(prog, env={"LUMIDESK_SYNTHETIC_CAMERA": "2"})

    def open_dialog():
        # The gear: 24x24 at 85,10 of the panel's face.
        s.click(panel.x + int((85 + 12) * PANEL_SCALE), panel.y + int((10 + 12) * PANEL_SCALE))
        return s.wait_window(TITLE, lumi.pid)

    # Places inside the dialog: the tab's page starts at 14,58.
    def page(x, y):
        return dlg.x + 14 + x, dlg.y + 58 + y

    confirm = lambda: s.click(dlg.x + 203, dlg.y + 563)

    with s.step("rotation and capture folder"):
        dlg = open_dialog()
        before = s.screenshot("dialog")
        s.click(*page(145 + 132, 101 + 11))            # the rotation combo
        s.click(*page(145 + 132, 101 + 22 + 1 + 2 * 19 + 9))  # its third row, "180"
        s.click(*page(180, 149 + 16 + 11))             # the capture folder box
        s.key("ctrl+a")
        s._x(["xdotool", "type", "--delay", "20", str(prog / "shots2")], check=True)
        s.screenshot("typed")
        confirm()
        s.wait_no_window(TITLE, lumi.pid)
        check(lumi.running(), "Lumidesk ended")
        config = s.wait("config.ini written at once",
                        lambda: (lambda c: c if c.get(("save", "defaultrotation")) == "2" else None)(
                            ini_values(prog / "config.ini")))
        check(config.get(("save", "path")) == str(prog / "shots2"), f"capture folder: {config.get(('save', 'path'))}")
        s.wait("the live view turned", lambda: s.screenshot().differs(before, view.rect) > 0.2, 10)

    with s.step("still shot into the new folder"):
        # The panel's capture button: 33x33 at 0,0 of its button block (8,183).
        s.click(panel.x + round((8 + 16.5) * PANEL_SCALE), panel.y + round((183 + 16.5) * PANEL_SCALE))
        shot = s.wait("a still shot in the new folder", lambda: next(iter((prog / "shots2").glob("*.jpg")), None), 10)
        check(not list((prog / "save").glob("*.jpg")), "a still shot went to the old folder")

    with s.step("second camera"):
        dlg = open_dialog()
        s.click(*page(15 + 127, 30 + 11))                      # the camera combo
        s.click(*page(15 + 127, 30 + 22 + 1 + 19 + 9))         # "Synthetic Camera 2"
        s.screenshot("second-camera")
        confirm()
        s.wait_no_window(TITLE, lumi.pid)
        config = s.wait("the camera stored at once",
                        lambda: (lambda c: c if c.get(("device", "device")) == "Synthetic Camera 2" else None)(
                            ini_values(prog / "config.ini")))
        check("1920X1080" in config.get(("device", "format"), ""), f"format: {config.get(('device', 'format'))}")

    with s.step("OCR settings"):
        dlg = open_dialog()
        s.click(*page(198 + 81 + 40, 333 + 3 + 11))  # the OCR settings button
        ocr = s.wait_window(OCR_TITLE, lumi.pid)
        # The options' column is centred between the two pictures.
        column = ocr.x + 14 + (ocr.w - 28 - 243) // 2
        s.click(column + 18, ocr.y + 34 + 164 + 20 + 9)  # greyscale
        s.click(column + 6 + 37, ocr.y + 34 + 378 + 7 + 11)  # Apply
        result = (column + 243 + 20, ocr.y + 60, (ocr.w - 28 - 243) // 2 - 40, ocr.h - 100)
        shot = s.wait("a grey preview", lambda: (lambda sh: sh if sh.is_picture(result) else None)(s.screenshot()))
        shot.save(s.shots / "ocr-preview.png")
        coloured = [p for p in shot.samples(result, 16) if max(p) - min(p) > 12]
        check(len(coloured) == 0, f"{len(coloured)} coloured pixels in the greyscale preview")
        s.click(column + 84 + 37, ocr.y + 34 + 378 + 7 + 11)  # Ok
        s.wait_no_window(OCR_TITLE, lumi.pid)
        s.wait("ocrconfig.ini written at once",
               lambda: ini_values(prog / "ocrconfig.ini").get(("ocr", "greyscale")) == "1")
        s.click(dlg.x + 208 + 139 + 40, dlg.y + 563)  # Cancel
        s.wait_no_window(TITLE, lumi.pid)

    with s.step("exit"):
        s.click(panel.x + int((124 + 12) * PANEL_SCALE), panel.y + int((10 + 12) * PANEL_SCALE))
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
        config = ini_values(prog / "config.ini")
        check(config.get(("save", "defaultrotation")) == "2", "the rotation was lost at the exit")
        check(config.get(("device", "device")) == "Synthetic Camera 2", "the camera was lost at the exit")
        check(ini_values(prog / "ocrconfig.ini").get(("ocr", "greyscale")) == "1", "the OCR option was lost")
