"""The updater's files and folders on an ordinary desktop and under attack.
others_home: run as root with another user's HOME (as sudo -E gives), whose
cache folder is his: the run keeps its downloads out of it, so swapping what
he finds there for his script or a link to his folder changes nothing, and the
real file is installed. missing_folders, as an ordinary user: a Documents
folder not made yet is made for its entry; an updater entry whose folder is
not there is left out and the files are installed, the updater running on;
a file of another user's at a target gives its mode to nothing; a desktop
folder that is ~/.config, UpdaterTmp.exe and a key holding a line separator
are left out, named on one line."""
import os
import stat
import sys
import time

from lumie2e import LoopbackServer, Session, check, ini_values
from updater_hud import UPDATE_PATH, button_shown, open_menu, open_window, remote_list, run_update, text_lines

case = sys.argv[1]
OTHER_UID = int(os.environ.get("LUMIDESK_TEST_UID", "47260"))


def as_other(uid, action):
    """Runs action in a child that is that user, as his own program would; true when it succeeded."""
    pid = os.fork()
    if pid == 0:
        ok = False
        try:
            os.setgroups([])
            os.setgid(uid)
            os.setuid(uid)
            ok = action()
        except OSError as e:
            print(f"as uid {uid}: {e}", file=sys.stderr, flush=True)
        finally:
            os._exit(0 if ok else 1)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status) == 0


def chown_tree(path, uid):
    for root, dirs, files in os.walk(path):
        for name in [*dirs, *files]:
            os.lchown(os.path.join(root, name), uid, uid)
    os.lchown(path, uid, uid)


if case == "others_home":
    if os.geteuid() != 0:
        print("needs root: the run is root's, with another user's HOME")
        sys.exit(0)
    with Session("updater_folders.others_home", tray=True) as s, LoopbackServer() as server:
        prog = s.program_folder(synthetic_camera=False)
        (prog / "version.ini").write_bytes(b"[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\n")
        s.register_install(prog)
        pwned = s.tmp / "pwned"
        script = f"#!/bin/sh\nid > {pwned}\n".encode()
        # His home, his cache folder as his own updater left it, and a folder of his letters.
        cache = s.home / ".cache" / "lumidesk"
        cache.mkdir(parents=True, mode=0o700)
        letters = s.home / "letters"
        letters.mkdir()
        (letters / "0").write_bytes(script)
        (letters / "0").chmod(0o755)
        (letters / "dear.txt").write_bytes(b"dear\n")
        chown_tree(s.home, OTHER_UID)
        os.chmod(s.tmp, 0o711)
        tool = b"#!/bin/sh\nexit 0\n"
        server.files["/files/tool"] = tool
        server.files["/files/slow"] = b"s" * 200
        server.slow["/files/slow"] = 100

        def serve(version):
            server.files[UPDATE_PATH] = remote_list(
                server.base, f"tool={version}|{server.base}/files/tool|<INSTDIR>/tool.exe",
                f"slow={version}|{server.base}/files/slow|<INSTDIR>/slow.dat")

        with s.step("start as root with his HOME"):
            serve("1.0")
            upd = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env={"LUMIDESK_UPDATE_SERVER": server.base})
            check(os.stat(f"/proc/{upd.pid}").st_uid == 0, "the updater does not run as root")
            win = open_window(s)

        def swap_file(staging):
            os.rename(staging, f"{staging}.moved")
            os.mkdir(staging, 0o777)
            (staging / "0").write_bytes(script)
            os.chmod(staging / "0", 0o755)
            return True

        def swap_link(staging):
            os.rename(staging, f"{staging}.moved")
            os.symlink(letters, staging)
            return True

        for version, how, swap in (("1.0", "file 0 for his script", swap_file),
                                   ("1.1", "the folder for a link to his letters", swap_link)):
            with s.step(f"he swaps {how} in his cache folder during the run"):
                if version != "1.0":
                    # A new check from the icon's menu (Open, Update, -, Close) offers the new version.
                    serve(version)
                    asked = len(server.requests)
                    open_menu(s, s.tray_panel())
                    s.key("Down", "Down", "Return")
                    s.wait("the new list", lambda: UPDATE_PATH in server.requests[asked:], 15)
                    s.wait("the Update button", lambda: button_shown(s, win, 28, 107), 10)
                found = []

                def attack():
                    if "/files/slow" not in server.requests:
                        return
                    for staging in cache.glob(".OVUpdater-staging-*"):
                        if staging.name.endswith(".moved") or staging.name in found:
                            continue
                        found.append(staging.name)
                        check(as_other(OTHER_UID, lambda: swap(staging)), f"the other user could not swap {staging}")

                run_update(s, win, server, while_running=attack)
                s.screenshot(f"run-{version}")
                time.sleep(1)  # what the run started has had time to run
                check(not pwned.exists(), f"his script ran: {pwned.read_text() if pwned.exists() else ''}")
                check((prog / "tool.exe").read_bytes() == tool, "tool.exe is not the file that was served")
                check((letters / "dear.txt").exists() and (letters / "0").exists(),
                      "the run's clean-up emptied a folder of his")
                check(not found, f"the run kept its downloads in a folder of his: {found}")
                check(ini_values(prog / "version.ini").get(("files", "tool")) == version,
                      f"version.ini does not record tool {version}")
                check(text_lines(s, win) == 1, f"status shows {text_lines(s, win)} lines, not the end text alone")
                check(upd.running(), "the updater ended")
else:
    with Session("updater_folders.missing_folders", tray=True, unprivileged=True) as s, LoopbackServer() as server:
        prog = s.program_folder(synthetic_camera=False)
        (prog / "version.ini").write_bytes(b"[UPDATER]\r\nUpdater.exe=1.37\r\n\r\n[FILES]\r\n")
        (prog / "doc").mkdir()
        s.register_install(prog)
        docs = s.home / "Documents"
        docs.rmdir()
        # The desktop folder set to the configuration folder, as a careless user-dirs.dirs has it.
        (s.home / ".config" / "user-dirs.dirs").write_text('XDG_DESKTOP_DIR="$HOME/.config"\n')
        server.files[UPDATE_PATH] = (
            f"[UPDATER]\r\nUpdater.exe=1.38|{server.base}/files/OVUpdater-new.exe|<INSTDIR>/nofolder/OVUpdater.exe\r\n"
            f"\r\n[FILES]\r\n"
            # A key whose own line separator would put a line of its own into the status.
            f"two\u2028lines=1.0|{server.base}/files/notes.txt|/etc/two-lines\r\n"
            f"manual=1.0|{server.base}/files/manual.txt|<MYDOCUMENT>/manual.txt\r\n"
            f"notes=1.0|{server.base}/files/notes.txt|<INSTDIR>/doc/notes.txt\r\n"
            f"evil=1.0|{server.base}/files/evil.desktop|<DESKTOP>/autostart/evil.desktop\r\n"
            f"copy=1.0|{server.base}/files/OVUpdater-new.exe|<INSTDIR>/UpdaterTmp.exe\r\n").encode()
        server.files["/files/OVUpdater-new.exe"] = b"#!/bin/sh\nexit 0\n"
        server.files["/files/evil.desktop"] = b"[Desktop Entry]\nType=Application\nName=Evil\nExec=true\n"
        server.files["/files/manual.txt"] = b"the manual\n"
        server.files["/files/notes.txt"] = b"new notes\n"

        with s.step("start without a Documents folder"):
            upd = s.start(prog / "OVUpdater.exe", synthetic_camera=False, env={"LUMIDESK_UPDATE_SERVER": server.base})
            # Another user's file at a target, world-writable (a group member's hard link, say).
            notes = prog / "doc" / "notes.txt"
            notes.write_bytes(b"old notes\n")
            if s.run_uid is not None:
                os.chown(notes, s.run_uid + 1, s.run_uid + 1)
            notes.chmod(0o666)
            win = open_window(s)
            s.screenshot("offered")

        with s.step("update: the folder is made, the updater entry left out, no mode taken over"):
            run_update(s, win, server)
            s.screenshot("installed")
            check(upd.running(), "the updater ended")
            check(docs.is_dir() and (docs / "manual.txt").read_bytes() == b"the manual\n",
                  "Documents/manual.txt was not installed")
            umask = os.umask(0o022)  # the journey's own, which its programs inherit
            os.umask(umask)
            check(stat.S_IMODE(docs.stat().st_mode) == 0o777 & ~umask, f"Documents made {oct(docs.stat().st_mode)}")
            check(notes.read_bytes() == b"new notes\n", "doc/notes.txt was not installed")
            check(stat.S_IMODE(notes.stat().st_mode) == 0o666 & ~umask,
                  f"doc/notes.txt took the other user's mode: {oct(notes.stat().st_mode)}")
            check("/files/OVUpdater-new.exe" not in server.requests,
                  "the updater entry without a folder, or one for UpdaterTmp.exe, was fetched")
            check(not (prog / "UpdaterTmp.exe").exists(), "a copy of the new updater was written")
            check(not (s.home / ".config" / "autostart").exists(), "an autostart entry was written through the desktop folder")
            values = ini_values(prog / "version.ini")
            check(values.get(("files", "manual")) == "1.0" and values.get(("files", "notes")) == "1.0",
                  f"version.ini records {values}")
            # The end text and one line naming the left-out entries.
            check(text_lines(s, win) == 2, f"status shows {text_lines(s, win)} lines, not the end text and the left-out entries")
