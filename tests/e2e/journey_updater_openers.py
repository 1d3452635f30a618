"""The updater and a desktop's own opener (xdg-open as XFCE, GNOME or no
desktop runs it: exo-open, gio, or xdg-open's own way): a launcher served
onto the desktop is installed but never handed to the opener, which would
run it under XFCE, while a text file beside it is opened in the desktop's
text viewer."""
import subprocess
import sys
import time

from lumie2e import LoopbackServer, Session, check

UPDATE_PATH = "/App/update/Lumidesk.php"
BUTTON_FACES = ((0x3C, 0x46, 0x52), (0x4A, 0x58, 0x66))  # normal, under the mouse
DESKTOPS = {"xfce": "XFCE", "gnome": "GNOME", "plain": ""}
case = sys.argv[1]

with Session(f"updater_openers.{case}", tray=False, unprivileged=True) as s, LoopbackServer() as server:
    # The real xdg-open, and a text viewer of the desktop's that records what it is asked to show.
    (s.fakebin / "xdg-open").unlink()
    viewed = s.tmp / "viewed"
    viewer = s.fakebin / "viewer"
    viewer.write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{viewed}"\n')
    viewer.chmod(0o755)
    apps = s.home / ".local" / "share" / "applications"
    apps.mkdir(parents=True)
    (apps / "viewer.desktop").write_text(
        f"[Desktop Entry]\nType=Application\nName=Viewer\nExec={viewer} %f\nMimeType=text/plain;\n")
    (s.home / ".config" / "mimeapps.list").write_text("[Default Applications]\ntext/plain=viewer.desktop\n")
    env = {"LUMIDESK_UPDATE_SERVER": server.base, "XDG_CURRENT_DESKTOP": DESKTOPS[case]}

    def launcher(mark):
        return f"[Desktop Entry]\nType=Application\nName=Notes\nExec=touch {mark}\n".encode()

    if case == "xfce":
        with s.step("the desktop's opener runs a launcher it is given"):
            control, mark = s.tmp / "control.desktop", s.tmp / "control-ran"
            control.write_bytes(launcher(mark))
            subprocess.run(["xdg-open", str(control)], env=s.env(**env), timeout=20)
            s.wait("the launcher handed to the opener to run", mark.exists, 10)

    prog = s.program_folder(synthetic_camera=False)
    (prog / "version.ini").write_bytes(b"[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\n")
    s.register_install(prog)
    mark = s.tmp / "launcher-ran"
    server.files[UPDATE_PATH] = (
        f"[UPDATER]\r\nUpdater.exe=1.37|{server.base}/files/OVUpdater.exe|<INSTDIR>/OVUpdater.exe\r\n\r\n[FILES]\r\n"
        f"launch=1.0|{server.base}/files/launch.desktop|<DESKTOP>/launch.desktop\r\n"
        f"notes=1.0|{server.base}/files/notes.txt|<DESKTOP>/notes.txt\r\n").encode()
    server.files["/files/launch.desktop"] = launcher(mark)
    server.files["/files/notes.txt"] = b"new notes\n"
    desktop = s.home / "Desktop"

    with s.step("start, and show the window by a second start"):
        upd = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env=env)
        s.wait("the version list to be fetched", lambda: UPDATE_PATH in server.requests, 15)
        second = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env=env)
        check(s.wait_exit(second, 10) == 0, "the second updater did not end with status 0")
        win = s.wait_window("Updater - Lumidesk", pid=upd.pid, timeout=10)
        s.wait("the Update button", lambda: any(
            s.screenshot().share_near((win.x + 30, win.y + 109, 76, 18), face) > 0.4 for face in BUTTON_FACES), 10)

    with s.step("install both files"):
        s.click(win.x + 28 + 40, win.y + 107 + 11)
        s.wait("the text file in the viewer", lambda: viewed.exists() and str(desktop / "notes.txt") in
               viewed.read_text().splitlines(), 20)
        s.screenshot("installed")
        check((desktop / "launch.desktop").read_bytes() == launcher(mark), "the launcher was not installed")
        check((desktop / "launch.desktop").stat().st_mode & 0o111 == 0, "the launcher is executable")
        # The launcher came first in the list: any opener of it has had its time.
        time.sleep(3)
        check(not mark.exists(), "the launcher ran")
        check(viewed.read_text().splitlines() == [str(desktop / "notes.txt")], f"viewed: {viewed.read_text()!r}")
        check(upd.running(), "the updater ended")
