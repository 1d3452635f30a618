"""The updater against a loopback update server: a newer file is installed from
its window's Update button, a hostile list is refused with nothing written, a
second instance is refused, and Close in the icon's menu ends it."""
from lumie2e import LoopbackServer, Session, check, ini_values

UPDATE_PATH = "/App/update/Lumidesk.php"
BUTTON_FACES = ((0x3C, 0x46, 0x52), (0x4A, 0x58, 0x66))  # normal, under the mouse


def remote_list(base, *files):
    lines = ["[UPDATER]", f"Updater.exe=1.37|{base}/files/OVUpdater.exe|<INSTDIR>/OVUpdater.exe", "", "[FILES]"]
    return ("\r\n".join(lines + list(files)) + "\r\n").encode()


def button_shown(s, win, x, y):
    shot = s.screenshot()
    return any(shot.share_near((win.x + x + 2, win.y + y + 2, 76, 18), face) > 0.4 for face in BUTTON_FACES)


def end_button(s, win):
    # End and Cancel share a place and a face; only their captions differ.
    return s.screenshot().samples((win.x + 305, win.y + 107, 80, 22), step=1)


def run_update(s, win, server):
    """Presses Update and waits until the run has fetched the list again and
    ended: the Update button gone and End (not Cancel) back in its place."""
    end = end_button(s, win)
    asked = len(server.requests)
    s.click(win.x + 28 + 40, win.y + 107 + 11)
    s.wait("the run to fetch the list", lambda: UPDATE_PATH in server.requests[asked:], 15)
    s.wait("the run to end", lambda: not button_shown(s, win, 28, 107) and end_button(s, win) == end, 20)
    return asked


with Session("updater", tray=True) as s, LoopbackServer() as server:
    prog = s.program_folder(synthetic_camera=False)
    (prog / "version.ini").write_bytes(b"[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\nnotes=1.0\r\n")
    s.register_install(prog)
    server.files[UPDATE_PATH] = remote_list(server.base, f"notes=1.1|{server.base}/files/notes.txt|<INSTDIR>/doc/notes.txt")
    server.files["/files/notes.txt"] = b"new notes\n"

    def window_shows_update():
        win = s.wait_window("Updater - Lumidesk")
        s.wait("the Update button", lambda: button_shown(s, win, 28, 107), 10)
        return win

    with s.step("start and check"):
        upd = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env={"LUMIDESK_UPDATE_SERVER": server.base})
        s.wait("the updater's icon", lambda: s.tray_icon_count() == 1, 15)
        s.wait("the version list to be fetched", lambda: UPDATE_PATH in server.requests, 15)
        check(not s.find_windows("Updater - Lumidesk"), "the updater's window showed before it was asked for")

    with s.step("open from the icon"):
        panel = s.tray_panel()
        s.click(panel.x + panel.w // 2, panel.y + panel.h // 2, repeat=2)
        win = window_shows_update()
        s.screenshot("newer-file-offered")

    with s.step("install the newer file"):
        run_update(s, win, server)
        s.screenshot("newer-file-installed")
        check((prog / "doc" / "notes.txt").read_bytes() == b"new notes\n", "doc/notes.txt not installed")
        check(ini_values(prog / "version.ini").get(("files", "notes")) == "1.1", "version.ini does not record 1.1")
        check(s.calls("xdg-open") == [str(prog / "doc" / "notes.txt")], f"opened: {s.calls('xdg-open')}")

    with s.step("refuse a hostile list"):
        before = {p: p.read_bytes() for p in prog.rglob("*") if p.is_file()}
        server.files[UPDATE_PATH] = remote_list(
            server.base, f"notes=1.2|{server.base}/files/notes2.txt|<INSTDIR>/doc/notes.txt",
            f"evil=1.0|{server.base}/files/evil.txt|<INSTDIR>/../escaped/evil.txt")
        server.files["/files/notes2.txt"] = b"hostile notes\n"
        server.files["/files/evil.txt"] = b"evil\n"
        asked = len(server.requests)
        # A new check from the icon's menu: Open, Update, -, Close.
        s.click(panel.x + panel.w // 2, panel.y + panel.h // 2, button=3)
        s.key("Down", "Down", "Return")
        s.wait("the new list to be fetched", lambda: UPDATE_PATH in server.requests[asked:], 15)
        s.wait("the Update button", lambda: button_shown(s, win, 28, 107), 10)
        asked = run_update(s, win, server)
        s.screenshot("hostile-list-refused")
        after = {p: p.read_bytes() for p in prog.rglob("*") if p.is_file()}
        check(after == before, f"files changed: {sorted(set(after.items()) ^ set(before.items()))}")
        check(not (s.tmp / "escaped").exists(), "a file was written outside the install folder")
        check(not any(r.startswith("/files/") for r in server.requests[asked:]), "a hostile entry was downloaded")
        check(len(s.calls("xdg-open")) == 1, "something was opened after a refused list")

    with s.step("second instance"):
        second = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env={"LUMIDESK_UPDATE_SERVER": server.base})
        check(s.wait_exit(second, 10) == 0, "the second updater did not end with status 0")
        check(s.tray_icon_count() == 1, "a second icon joined the notification area")
        check(len(s.find_windows("Updater - Lumidesk")) == 1, "a second updater window showed")
        check(upd.running(), "the first updater ended")

    with s.step("close from the icon's menu"):
        s.click(panel.x + panel.w // 2, panel.y + panel.h // 2, button=3)
        s.key("Down", "Down", "Down", "Return")
        check(s.wait_exit(upd, 10) == 0, "the updater did not end with status 0")
        s.wait("the icon to go", lambda: s.tray_icon_count() == 0, 5)
