"""The X server ends under a running Lumidesk (the desktop session ends, the
server dies): the program cannot close a window any more, but it writes
every settings file, with what was changed in this run, and exits with its
own status for a lost display."""
from lumie2e import Panel, Session, check, ini_values

EXIT_DISPLAY_LOST = 69

with Session("display_lost") as s:
    prog = s.program_folder()
    with s.step("start and rotate"):
        lumi, view, panel = s.start_lumidesk(prog)
        panel = Panel(s, panel)
        shown = s.screenshot()
        panel.click(Panel.ROTATE)
        s.wait("the live picture to turn", lambda: s.screenshot().differs(shown, view.rect) > 0.2, 5)
        check(not (prog / "video.ini").exists(), "video.ini written before the end")
    with s.step("the X server ends"):
        s.end_display()
        status = s.wait_exit(lumi)
        check(status == EXIT_DISPLAY_LOST, f"exit status {status}, not {EXIT_DISPLAY_LOST}")
        check("X display connection ended" in lumi.log.read_text(errors="replace"), "no word of why on stderr")
    with s.step("settings"):
        for name in ("config.ini", "video.ini", "ocrconfig.ini", "SearchSite.lst"):
            check((prog / name).is_file(), f"{name} not written")
        config = ini_values(prog / "config.ini")
        check(config.get(("save", "defaultrotation")) == "2", f"the rotation of this run is lost: {config}")
        check(config.get(("device", "device")) == "Synthetic Camera 1", "config.ini lost the camera")
        check(ini_values(prog / "video.ini").get(("videoproperty", "brightness"), "-999") != "-999",
              "video.ini holds no camera brightness")
