"""The X server ends under a running Lumidesk (the desktop session ends, the
server dies): the program cannot close a window any more, but it writes
every settings file, with what was changed in this run, says on stderr once
which files were written and which were not, and exits with its own status
for a lost display. Cases: live (the live view; one settings file cannot be
written), board (in board mode: its temporary folder goes as well)."""
import sys

from lumie2e import Panel, Session, check, ini_values

EXIT_DISPLAY_LOST = 69
CASE = sys.argv[1]

with Session(f"display_lost.{CASE}") as s:
    prog = s.program_folder()
    tmp = s.tmp / "lumi-tmp"
    tmp.mkdir()
    with s.step("start and rotate"):
        lumi, view, panel_window = s.start_lumidesk(prog, env={"TMPDIR": tmp})
        panel = Panel(s, panel_window)
        shown = s.screenshot()
        panel.click(Panel.ROTATE)
        s.wait("the live picture to turn", lambda: s.screenshot().differs(shown, view.rect) > 0.2, 5)
        check(not (prog / "video.ini").exists(), "video.ini written before the end")
    if CASE == "board":
        with s.step("board mode"):
            s.click(panel_window.x + round((8 + 34) * 0.85), panel_window.y + round((183 + 105 + 13) * 0.85))
            s.wait_window("Board", lumi.pid)
            check(any(tmp.glob("lumidesk-board-*")), f"no board folder in {tmp}: {list(tmp.iterdir())}")
    else:
        # Even root cannot put a file where a folder stands.
        (prog / "ocrconfig.ini").mkdir()
    with s.step("the X server ends"):
        s.end_display()
        status = s.wait_exit(lumi)
        check(status == EXIT_DISPLAY_LOST, f"exit status {status}, not {EXIT_DISPLAY_LOST}")
        if CASE == "board":
            check(not any(tmp.glob("lumidesk-board-*")), f"left in the temporary folder: {list(tmp.iterdir())}")
        log = lumi.log.read_text(errors="replace")
        check("X display connection ended" in log, "no word of why on stderr")
        written = [line for line in log.splitlines() if line.startswith("settings written: ")]
        failed = [line for line in log.splitlines() if line.startswith("settings NOT written: ")]
        names = ("config.ini", "video.ini", "SearchSite.lst") + (("ocrconfig.ini",) if CASE == "board" else ())
        check(len(written) == 1 and all(f"{prog}/{n}" in written[0] for n in names), f"written: {log!r}")
        if CASE == "board":
            check(not failed, f"a failure told: {log!r}")
        else:
            check(len(failed) == 1 and f"{prog}/ocrconfig.ini" in failed[0], f"not written: {log!r}")
            check(log.count("ocrconfig.ini") == 1, f"ocrconfig.ini named more than once: {log!r}")
    with s.step("settings"):
        for name in names:
            check((prog / name).is_file(), f"{name} not written")
        config = ini_values(prog / "config.ini")
        check(config.get(("save", "defaultrotation")) == "2", f"the rotation of this run is lost: {config}")
        check(config.get(("device", "device")) == "Synthetic Camera 1", "config.ini lost the camera")
        check(ini_values(prog / "video.ini").get(("videoproperty", "brightness"), "-999") != "-999",
              "video.ini holds no camera brightness")
