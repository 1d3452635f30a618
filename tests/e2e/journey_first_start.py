"""First start in an empty program folder with the synthetic camera and no
config.ini written beforehand: the first listed camera opens by itself, the
panel and the live picture show, the picture moves; after the window is
closed the settings files exist and hold the camera chosen."""
from lumie2e import Session, check, ini_values

with Session("first_start") as s:
    prog = s.program_folder(synthetic_camera=False)
    check(not (prog / "config.ini").exists(), "the program folder is not empty of settings")
    with s.step("start"):
        lumi = s.start(prog / "Lumidesk")
        view = s.wait_window("VideoForm", lumi.pid)
        # The invisible main window owns the taskbar entry under the product's title. The
        # live view is shown while the panel is created, a moment before the main window.
        s.wait_window("루미데스크 v1.09", lumi.pid, timeout=5)
        panel = s.wait_window("MainForm", lumi.pid)
        s.wait("the panel's face", lambda: s.screenshot().is_picture(panel.rect))
    with s.step("live picture"):
        first = s.wait("a picture in the live view", lambda: (lambda sh: sh if sh.is_picture(view.rect) else None)(
            s.screenshot()))
        first.save(s.shots / "live-1.png")
        s.wait("the live picture to move", lambda: s.screenshot().differs(first, view.rect) > 0.01, 10)
    with s.step("end"):
        s.close(view)
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
    with s.step("settings"):
        for name in ("config.ini", "video.ini", "ocrconfig.ini", "SearchSite.lst"):
            check((prog / name).is_file(), f"{name} not written")
        check((prog / "save").is_dir(), "save folder not created")
        config = ini_values(prog / "config.ini")
        check(config.get(("save", "path")) == str(prog / "save"), f"config.ini save path: {config.get(('save', 'path'))}")
        check(config.get(("device", "device")) == "Synthetic Camera 1", "config.ini lost the chosen camera")
        check("YUY2" in config.get(("device", "format"), ""), f"no format stored: {config.get(('device', 'format'))}")
        video = ini_values(prog / "video.ini")
        check(video.get(("videoproperty", "brightness"), "-999") != "-999", "video.ini holds no camera brightness")
