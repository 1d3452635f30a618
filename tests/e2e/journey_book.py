"""Book scanning as a user does it, with the synthetic camera: a first run
ends without opening the book window and leaves no crop areas behind; in the
second run the panel's book button shows the book window full screen and hides the panel; a new folder
"Atlas" under Documents becomes the work folder; Save Left and Save Right
write Atlas_00000.jpg and Atlas_00001.jpg; making a PDF through the OCR reader
gives a two-page PDF titled "Atlas" whose images are those JPEGs and whose text layer holds
the page's printed line; closing brings back the panel and the moving live
picture, and the end of the program records the crop areas."""
import re
import subprocess

from lumie2e import Session, check, ini_values

SCALE = 0.85  # the small menu
BOOK_TITLE = "책 스캔"  # the book window's title
APP_TITLE = "루미데스크"
LAYOUT1 = (8, 183)
BOOK_BUTTON = (105, 68)
# Places in the full-screen book window (1920x1080): the bottom block is
# 160 high; its bar holds the work-folder button; the row of five buttons
# is centred under it.
WORK_FOLDER = (233, 932)
SAVE_LEFT, SAVE_RIGHT, MAKE_BOOK, QUIT = (808, 1013), (928, 1013), (1048, 1013), (1288, 1013)
PATH_LINE = 30  # the folder dialog's top rows, where its selected path is shown
PRINTED_LINE = "document camera looks straight down"  # a line printed on the synthetic page


def on_panel(panel, x, y):
    return panel.x + round(x * SCALE), panel.y + round(y * SCALE)


def stacking(s):
    out = s._x(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"])
    return [int(w.strip().rstrip(","), 16) for w in out.split("#", 1)[1].split(",")] if "#" in out else []


def run(argv):
    r = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    check(r.returncode == 0, f"{argv[0]} failed: {r.stderr.strip()}")
    return r.stdout


with Session("book") as s:
    prog = s.program_folder()
    documents = s.home / "Documents"
    atlas = documents / "Atlas"

    with s.step("a first run that never opens the book window"):
        first_run = s.start(prog / "Lumidesk")
        first_view = s.wait_window("VideoForm", first_run.pid)
        s.wait_window("MainForm", first_run.pid)
        s.wait("a picture in the live view", lambda: s.screenshot().is_picture(first_view.rect))
        s.close(first_view)
        check(s.wait_exit(first_run) == 0, "the first run did not exit with status 0")
        areas = ini_values(prog / "EBookConfig.ini") if (prog / "EBookConfig.ini").exists() else {}
        check(not any(section.startswith("areainfo") for section, _ in areas),
              f"areas never laid out were recorded: {areas}")

    with s.step("open the book window"):
        lumi, view, panel = s.start_lumidesk(prog)
        s.click(*on_panel(panel, LAYOUT1[0] + BOOK_BUTTON[0] + 16, LAYOUT1[1] + BOOK_BUTTON[1] + 16))
        book = s.wait_window(BOOK_TITLE, lumi.pid)
        check((book.x, book.y, book.w, book.h) == (0, 0, 1920, 1080), f"book window at {book}")
        s.wait_no_window("MainForm", lumi.pid)
        camera = (820, 20, 460, 860)
        first = s.wait("the live picture in the book window",
                       lambda: (lambda sh: sh if sh.is_picture(camera) else None)(s.screenshot()))
        s.wait("the book window's picture to move", lambda: s.screenshot().differs(first, camera) > 0.01, 10)
        s.screenshot("book-window")

    with s.step("work folder"):
        atlas.mkdir()  # made beforehand, as in a file manager
        s.click(*WORK_FOLDER)
        # Captioned with the application's title, as the program's other boxes are.
        dialog = s.wait_window(APP_TITLE, lumi.pid)
        s.activate(dialog)  # keys go where the keyboard focus is
        # The folder dialog opens on Documents, its path shown above the tree.
        # Right opens Documents (or steps into it when already open); its
        # folders are read in the background, so the name is typed until the
        # search lands on Atlas and the path above the tree changes.
        path = (dialog.x, dialog.y, dialog.w, PATH_LINE)
        on_documents = s.screenshot()
        s.key("Right")

        def on_atlas():
            if s.screenshot().differs(on_documents, path, 1) > 0:
                return True
            s._x(["xdotool", "type", "--delay", "60", "Atlas"], check=True)
            return False
        s.wait("Atlas chosen in the folder dialog", on_atlas, 10, interval=0.5)
        s.screenshot("folder-dialog")
        s.key("Return")
        s.wait_no_window(APP_TITLE, lumi.pid)
        # The book window's buttons are what the user clicks next: it must be back on top, not under the
        # live view that the window manager may hand the keyboard to when the dialog goes.
        buttons = (SAVE_LEFT[0] - 48, SAVE_LEFT[1] - 24, QUIT[0] - SAVE_LEFT[0] + 96, 48)
        s.wait("the book window's buttons on the screen", lambda: s.screenshot().differs(first, buttons, 4) < 0.05, 5)

    with s.step("shoot both pages"):
        s.click(*SAVE_LEFT)
        s.wait_file(atlas / "Atlas_00000.jpg")
        s.click(*SAVE_RIGHT)
        s.wait_file(atlas / "Atlas_00001.jpg")
        s.wait("both pages written", lambda: all(p.stat().st_size > 10000 for p in atlas.glob("*.jpg")), 5)
        check(sorted(p.name for p in atlas.iterdir()) == ["Atlas_00000.jpg", "Atlas_00001.jpg"],
              f"work folder holds {sorted(p.name for p in atlas.iterdir())}")
        s.screenshot("two-pages")

    with s.step("make the PDF"):
        s.click(*MAKE_BOOK)
        select = s.wait_window("FormEbookSelect", lumi.pid)
        s.click(select.x + 20 + 48, select.y + 45 + 34)
        s.activate(s.wait_window("PDF", lumi.pid))
        s._x(["xdotool", "type", "--delay", "20", str(documents / "atlas")], check=True)
        s.key("Return")
        pdf = documents / "atlas.pdf"
        # The wait box shows above the full-screen book window while the reader works.
        seen = s.wait("the wait box or the PDF",
                      lambda: s.find_windows("Waiting for a finish", lumi.pid) or pdf.exists(), 120)
        if seen is not True:
            order = stacking(s)
            if seen[0].id in order:
                check(order.index(seen[0].id) > order.index(book.id), "the wait box is below the book window")
                s.screenshot("wait-box")
        s.wait_file(pdf, timeout=120)
        s.wait("the wait box to go", lambda: not s.find_windows("Waiting for a finish", lumi.pid), 30)
        s.screenshot("after-pdf")
        info = run(["pdfinfo", str(pdf)])
        check("Pages:           2" in info, f"pdfinfo: {info}")
        check(re.search(r"^Title:\s+Atlas$", info, re.M), f"pdfinfo: {info}")
        images = run(["pdfimages", "-list", str(pdf)]).splitlines()[2:]
        check(len(images) == 2 and all(" jpeg " in line for line in images), f"pdfimages: {images}")
        text = run(["pdftotext", "-raw", str(pdf), "-"]).lower()
        check(PRINTED_LINE in text, f"no printed line in the text layer: {text[:200]!r}")

    with s.step("close"):
        s.click(*QUIT)
        s.wait_no_window(BOOK_TITLE, lumi.pid)
        s.wait_window("MainForm", lumi.pid, timeout=5)
        back = s.screenshot("panel-back")
        s.wait("the live picture to move again", lambda: s.screenshot().differs(back, view.rect) > 0.01, 10)

    with s.step("end"):
        s.close(view)
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
        areas = ini_values(prog / "EBookConfig.ini")
        for section in ("areainfo_0", "areainfo_1"):
            check(float(areas.get((section, "width"), "0")) > 100, f"{section} not recorded: {areas}")
