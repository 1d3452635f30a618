"""Every way a user ends Lumidesk writes the settings and exits with status 0.
Case (first argument): alt_f4, close (the window manager's close, as from the
taskbar), exit (the panel's exit button) or sigterm (session end, kill)."""
import sys

from lumie2e import Panel, Session, check, ini_values

case = sys.argv[1]

with Session(f"ending-{case}") as s:
    prog = s.program_folder()
    with s.step("start"):
        lumi = s.start(prog / "Lumidesk")
        view = s.wait_window("VideoForm", lumi.pid)
        s.wait("a picture in the live view", lambda: s.screenshot().is_picture(view.rect))
        # Settings are written when the program ends, not before.
        check(not (prog / "video.ini").exists(), "video.ini written before the end")
    with s.step(case):
        if case == "alt_f4":
            s.activate(view)
            s.key("alt+F4")
        elif case == "exit":
            Panel(s, s.wait_window("MainForm", lumi.pid)).click(Panel.EXIT)
        elif case == "close":
            s.close(view)
        elif case == "sigterm":
            lumi.terminate()
        else:
            raise SystemExit(f"unknown case {case}")
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
        check(not [w for w in s.windows() if w.pid == lumi.pid], "a window of Lumidesk is still listed")
    with s.step("settings"):
        for name in ("config.ini", "video.ini", "ocrconfig.ini", "SearchSite.lst"):
            check((prog / name).is_file(), f"{name} not written")
        check(ini_values(prog / "config.ini").get(("save", "path")) == str(prog / "save"), "config.ini incomplete")
        check(ini_values(prog / "video.ini").get(("videoproperty", "brightness"), "-999") != "-999",
              "video.ini holds no camera brightness")
