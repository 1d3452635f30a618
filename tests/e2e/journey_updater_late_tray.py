"""The updater started before the notification area: while it has no icon a
second start shows its window instead of ending silently, and its icon docks
as soon as the notification area starts."""
from lumie2e import LoopbackServer, Session, check

UPDATE_PATH = "/App/update/Lumidesk.php"
HUD_FACE = (0x20, 0x24, 0x2A)  # the window's background


def hud_seen(s, win):
    """The window is on screen: its background fills most of its middle."""
    return s.screenshot().share_near((win.x + 10, win.y + 30, 397, 70), HUD_FACE, tolerance=16) > 0.5


with Session("updater_late_tray", tray=False, unprivileged=True) as s, LoopbackServer() as server:
    prog = s.program_folder(synthetic_camera=False)
    (prog / "version.ini").write_bytes(b"[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\n")
    s.register_install(prog)
    server.files[UPDATE_PATH] = (f"[UPDATER]\r\nUpdater.exe=1.37|{server.base}/files/OVUpdater.exe|"
                                 "<INSTDIR>/OVUpdater.exe\r\n\r\n[FILES]\r\n").encode()
    env = {"LUMIDESK_UPDATE_SERVER": server.base}

    with s.step("start before the notification area"):
        upd = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env=env)
        s.wait("the version list to be fetched", lambda: UPDATE_PATH in server.requests, 15)
        check(not s.find_windows("Updater - Lumidesk"), "the updater's window showed before it was asked for")

    with s.step("a second start shows the running updater"):
        second = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env=env)
        check(s.wait_exit(second, 10) == 0, "the second updater did not end with status 0")
        win = s.wait_window("Updater - Lumidesk", pid=upd.pid, timeout=10)
        s.wait("the updater's window on screen", lambda: hud_seen(s, win), 5)
        s.screenshot("shown-by-second-start")
        check(upd.running(), "the first updater ended")

    with s.step("the icon docks when the notification area starts"):
        s.click(win.x + 305 + 40, win.y + 107 + 11)  # End hides the window
        s.wait("the window to hide", lambda: not hud_seen(s, win), 5)
        s.start_tray()
        s.wait("the updater's icon", lambda: s.tray_icon_count() == 1, 10)
        panel = s.tray_panel()
        s.click(panel.x + panel.w // 2, panel.y + panel.h // 2, repeat=2)
        s.wait("the window opened from the icon", lambda: hud_seen(s, win), 10)
        s.screenshot("opened-from-late-icon")

    with s.step("with an icon a second start stays silent"):
        s.click(win.x + 305 + 40, win.y + 107 + 11)
        s.wait("the window to hide", lambda: not hud_seen(s, win), 5)
        third = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env=env)
        check(s.wait_exit(third, 10) == 0, "the third updater did not end with status 0")
        check(not hud_seen(s, win), "a second start showed the window although the icon is there")
        check(s.tray_icon_count() == 1, "a second icon joined the notification area")

    with s.step("close from the icon's menu"):
        s.click(panel.x + panel.w // 2, panel.y + panel.h // 2, button=3)
        s.key("Down", "Down", "Down", "Return")
        check(s.wait_exit(upd, 10) == 0, "the updater did not end with status 0")
