"""The updater against a loopback update server: a newer file is installed from
its window's Update button; a hostile entry is left out while the good one is
installed; a list whose first download fails opens and changes nothing; a slow
download shows its progress and Cancel ends it at once; a reply that is no
list shows the error; a script served under a text name is installed but
neither handed to xdg-open nor run; a new updater that cannot start is
reported while the old one runs on; a second instance is refused, and Close
in the icon's menu ends it."""
import os
import random
import time

from lumie2e import LoopbackServer, Session, check, ini_values
from updater_hud import BUTTON_FACES, UPDATE_PATH, button_shown, end_button, open_menu, remote_list, run_update, text_lines

PROGRESS_CHUNK = (0x1E, 0x88, 0xE5)


def progress_share(s, win):
    return s.screenshot().share_near((win.x + 29, win.y + 94, 357, 7), PROGRESS_CHUNK, step=1)


with Session("updater", tray=True, unprivileged=True) as s, LoopbackServer() as server:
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
        if s.run_uid is not None:
            check(os.stat(f"/proc/{upd.pid}").st_uid == s.run_uid, "the updater does not run as the throwaway user")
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

    def check_from_menu():
        asked = len(server.requests)
        # The icon's menu: Open, Update, -, Close.
        open_menu(s, panel)
        s.key("Down", "Down", "Return")
        s.wait("the new list to be fetched", lambda: UPDATE_PATH in server.requests[asked:], 15)

    def files_now():
        return {p: p.read_bytes() for p in prog.rglob("*") if p.is_file()}

    with s.step("leave out a hostile entry, install the good one"):
        server.files[UPDATE_PATH] = remote_list(
            server.base, f"evil=1.0|{server.base}/files/evil.txt|<INSTDIR>/../escaped/evil.txt",
            f"notes=1.2|{server.base}/files/notes2.txt|<INSTDIR>/doc/notes.txt")
        server.files["/files/notes2.txt"] = b"notes 1.2\n"
        server.files["/files/evil.txt"] = b"evil\n"
        check_from_menu()
        s.wait("the Update button", lambda: button_shown(s, win, 28, 107), 10)
        s.screenshot("good-entry-offered")
        asked = run_update(s, win, server)
        s.screenshot("hostile-entry-left-out")
        check((prog / "doc" / "notes.txt").read_bytes() == b"notes 1.2\n", "the good entry was not installed")
        check(ini_values(prog / "version.ini").get(("files", "notes")) == "1.2", "version.ini does not record 1.2")
        check(not (s.tmp / "escaped").exists(), "a file was written outside the install folder")
        check("/files/evil.txt" not in server.requests[asked:], "the hostile entry was downloaded")
        check(len(s.calls("xdg-open")) == 2, f"opened: {s.calls('xdg-open')}")
        # The end text and a line naming what was left out.
        check(text_lines(s, win) == 2, f"status shows {text_lines(s, win)} lines, not the end text and the left-out entry")

    with s.step("a first download that fails opens and changes nothing"):
        before = files_now()
        server.files[UPDATE_PATH] = remote_list(
            server.base, f"notes=1.3|{server.base}/files/missing.txt|<INSTDIR>/doc/notes.txt",
            f"tool=1.0|{server.base}/files/tool.sh|<INSTDIR>/tool.sh")
        server.files["/files/tool.sh"] = b"#!/bin/sh\ntouch ran\n"
        check_from_menu()
        s.wait("the Update button", lambda: button_shown(s, win, 28, 107), 10)
        asked = run_update(s, win, server)
        s.screenshot("first-download-failed")
        check(files_now() == before, "files changed after a failed download")
        check("/files/tool.sh" not in server.requests[asked:], "the run went on past the failed download")
        check(len(s.calls("xdg-open")) == 2, f"something was opened after a failed download: {s.calls('xdg-open')}")

    with s.step("a slow download shows progress and Cancel ends it"):
        before = files_now()
        server.files[UPDATE_PATH] = remote_list(server.base, f"notes=1.4|{server.base}/files/slow.txt|<INSTDIR>/doc/notes.txt")
        server.files["/files/slow.txt"] = b"s" * 400
        server.slow["/files/slow.txt"] = 40
        check_from_menu()
        s.wait("the Update button", lambda: button_shown(s, win, 28, 107), 10)
        end = end_button(s, win)
        s.click(win.x + 28 + 40, win.y + 107 + 11)
        s.wait("the slow download to start", lambda: "/files/slow.txt" in server.requests, 15)
        s.wait("progress to show", lambda: progress_share(s, win) > 0.05, 10)
        first = progress_share(s, win)
        s.wait("progress to grow", lambda: progress_share(s, win) > first + 0.05, 10)
        # The bar paints itself; the button's hover face needs a window that takes input.
        s.move(win.x + 305 + 40, win.y + 107 + 11)
        s.wait("the Cancel button to answer the pointer",
               lambda: s.screenshot().share_near((win.x + 307, win.y + 109, 76, 18), BUTTON_FACES[1]) > 0.4, 5)
        s.screenshot("slow-download-progress")
        check(progress_share(s, win) < 0.9, "the slow download was nearly done before Cancel")
        s.click(win.x + 305 + 40, win.y + 107 + 11)
        t = time.monotonic()
        s.wait("Cancel to end the run", lambda: end_button(s, win) == end, 5)
        print(f"run ended {time.monotonic() - t:.2f} s after the Cancel click (screenshot polling included)")
        s.screenshot("slow-download-cancelled")
        check(files_now() == before, "files changed after Cancel")
        check(len(s.calls("xdg-open")) == 2, "something was opened after Cancel")

    with s.step("a reply that is no version list shows the error"):
        current = remote_list(server.base, f"notes=1.2|{server.base}/files/notes2.txt|<INSTDIR>/doc/notes.txt")
        for name, body in (("an HTML page", b"<!DOCTYPE html>\n<html><body><p>Maintenance</p></body></html>\n"),
                           ("random bytes", random.Random(26).randbytes(3000))):
            server.files[UPDATE_PATH] = current
            check_from_menu()
            s.wait("the one-line text of an install that is current", lambda: text_lines(s, win) == 1, 10)
            server.files[UPDATE_PATH] = body
            check_from_menu()
            s.wait(f"the two-line error text after {name}", lambda: text_lines(s, win) == 2, 10)
            s.screenshot(f"no-list-{name.replace(' ', '-')}")
            check(not button_shown(s, win, 28, 107), f"an Update button after {name}")

    with s.step("a script under a text name is installed, never opened or run"):
        mark = s.tmp / "script-ran"
        readme = s.home / "Desktop" / "readme.txt"
        server.files[UPDATE_PATH] = remote_list(
            server.base, f"notes=1.2|{server.base}/files/notes2.txt|<INSTDIR>/doc/notes.txt",
            f"readme=1.0|{server.base}/files/readme.txt|<DESKTOP>/readme.txt")
        server.files["/files/readme.txt"] = f"#!/bin/sh\ntouch '{mark}'\n".encode()
        opened = len(s.calls("xdg-open"))
        check_from_menu()
        s.wait("the Update button", lambda: button_shown(s, win, 28, 107), 10)
        run_update(s, win, server)
        s.screenshot("text-name-installed")
        check(readme.read_bytes() == server.files["/files/readme.txt"], "readme.txt not installed")
        check(readme.stat().st_mode & 0o111 == 0, f"readme.txt is executable: {oct(readme.stat().st_mode)}")
        # A desktop's opener may take a script by its bytes and run it: it is not handed over.
        time.sleep(1)
        check(s.calls("xdg-open")[opened:] == [], f"handed to xdg-open: {s.calls('xdg-open')[opened:]}")
        check(not mark.exists(), "the script served as readme.txt ran")

    with s.step("a new updater that cannot start is reported; the old one runs on"):
        server.files[UPDATE_PATH] = (
            f"[UPDATER]\r\nUpdater.exe=1.38|{server.base}/files/OVUpdater-new.exe|<INSTDIR>/OVUpdater.exe\r\n").encode()
        server.files["/files/OVUpdater-new.exe"] = b"<html><body>Bad gateway</body></html>\n"
        check_from_menu()
        s.wait("the Update button", lambda: button_shown(s, win, 28, 107), 10)
        offered = s.screenshot().samples((win.x + 28, win.y + 37, 359, 37), step=2)
        run_update(s, win, server)
        s.screenshot("new-updater-refused")
        check("/files/OVUpdater-new.exe" in server.requests, "the new updater was not fetched")
        check(upd.running(), "the updater ended with a new updater that cannot start")
        check(not (prog / "UpdaterTmp.exe").exists(), "the broken copy was left in the program folder")
        check(s.screenshot().samples((win.x + 28, win.y + 37, 359, 37), step=2) != offered,
              "the status text did not change after the failed self-update")

    with s.step("second instance"):
        second = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env={"LUMIDESK_UPDATE_SERVER": server.base})
        check(s.wait_exit(second, 10) == 0, "the second updater did not end with status 0")
        check(s.tray_icon_count() == 1, "a second icon joined the notification area")
        check(len(s.find_windows("Updater - Lumidesk")) == 1, "a second updater window showed")
        check(upd.running(), "the first updater ended")

    with s.step("close from the icon's menu"):
        open_menu(s, panel)
        s.key("Down", "Down", "Down", "Return")
        check(s.wait_exit(upd, 10) == 0, "the updater did not end with status 0")
        s.wait("the icon to go", lambda: s.tray_icon_count() == 0, 5)
