"""cmake --install into a prefix, run as a Linux user runs it: the program
folder, the command, the desktop entry, the icon and the OCR engine's
stand-ins all land under the prefix. A normal user (an unused uid with a
fresh home, through setpriv) cannot write the program folder, so the
installed program keeps its settings in ~/.config/Lumidesk and its pictures
in ~/Pictures/Lumidesk: a still shot lands there, a rotation and the camera
chosen at the first start survive a restart, nothing is written under the
prefix, and the updater finds the install the program recorded."""
import os
import subprocess
from pathlib import Path

from lumie2e import LoopbackServer, Panel, Session, check, ini_values

USER = 47251  # no account on the machine: a user with nothing but a fresh home


def tree(root):
    """Every path under root with its size and modification time."""
    out = {}
    for dirpath, dirs, files in os.walk(root):
        for name in dirs + files:
            p = Path(dirpath) / name
            st = p.lstat()
            out[str(p)] = (st.st_size, st.st_mtime_ns)
    return out


with Session("install") as s, LoopbackServer() as server:
    # Staged through DESTDIR, so a fault that installs outside the prefix
    # shows in the staging folder instead of reaching the machine's own folders.
    stage = s.tmp / "stage"
    prefix_name = s.tmp / "prefix"
    prefix = Path(str(stage) + str(prefix_name))
    appdir = prefix / "lib" / "lumidesk"
    with s.step("install"):
        r = subprocess.run([os.environ["LUMIDESK_E2E_CMAKE"], "--install", os.environ["LUMIDESK_E2E_BUILD"],
                            "--prefix", str(prefix_name)], env={**os.environ, "DESTDIR": str(stage)},
                           capture_output=True, text=True)
        check(r.returncode == 0, f"cmake --install failed: {r.stdout}{r.stderr}")
        placed = [line.split(": ", 1)[1] for line in r.stdout.splitlines()
                  if line.startswith(("-- Installing: ", "-- Up-to-date: "))]
        outside = [p for p in placed if not p.startswith(str(prefix) + "/")]
        check(placed and not outside, f"installed outside the prefix: {outside}")
        for name in ("Lumidesk", "OVUpdater.exe"):
            check(os.access(appdir / name, os.X_OK), f"{name} not installed as a program")
        check((appdir / "Shutter.wav").read_bytes()[:4] == b"RIFF", "Shutter.wav not installed")
        versions = ini_values(appdir / "version.ini")
        check(versions.get(("updater", "updater.exe")) == "1.37", "version.ini lacks the updater's version")
        check(os.path.realpath(prefix / "bin" / "lumidesk") == str(appdir / "Lumidesk"), "bin/lumidesk is not the program")
        check((prefix / "share/icons/hicolor/scalable/apps/lumidesk.svg").is_file(), "no icon")
        entry = ini_values(prefix / "share/applications/lumidesk.desktop")
        check(entry.get(("desktop entry", "exec")) == f'"{prefix_name}/lib/lumidesk/Lumidesk"', f"Exec: {entry}")
        check(entry.get(("desktop entry", "icon")) == "lumidesk", "desktop entry without the icon")
        r = subprocess.run(["desktop-file-validate", str(prefix / "share/applications/lumidesk.desktop")],
                           capture_output=True, text=True)
        check(r.returncode == 0 and not (r.stdout + r.stderr).strip(),
              f"desktop-file-validate: {r.returncode} {r.stdout}{r.stderr}")
        built_ocr = Path(os.environ["LUMIDESK_E2E_BUILD"]) / "programfiles" / "Quorin" / "OCR"
        for f in built_ocr.iterdir() if built_ocr.is_dir() else []:
            check((appdir / "programfiles/Quorin/OCR" / f.name).is_file(), f"{f.name} not installed with the program")

    # The user's own home, runtime folder and nothing else; the journey's
    # folder is opened for reading so the user reaches the prefix.
    os.chmod(s.tmp, 0o755)
    home = s.tmp / "user-home"
    runtime = s.tmp / "user-runtime"
    home.mkdir()
    runtime.mkdir(mode=0o700)
    for d in (home, runtime):
        os.chown(d, USER, USER)
    user_env = {"HOME": home, "XDG_CONFIG_HOME": home / ".config", "XDG_RUNTIME_DIR": runtime,
                "LUMIDESK_PROGRAM_FILES": ""}
    as_user = ["--reuid", str(USER), "--regid", str(USER), "--clear-groups", "--"]
    before = tree(prefix)

    def start_lumidesk():
        return s.start("/usr/bin/setpriv", [*as_user, str(prefix / "bin" / "lumidesk")], cwd=home, env=user_env)

    pictures = home / "Pictures" / "Lumidesk"
    settings = home / ".config" / "Lumidesk"
    with s.step("first start as a user: capture and rotate"):
        lumi = start_lumidesk()
        view = s.wait_window("VideoForm", lumi.pid)
        panel = Panel(s, s.wait_window("MainForm", lumi.pid))
        s.wait("a picture in the live view", lambda: s.screenshot().is_picture(view.rect))
        if built_ocr.is_dir():
            # Found beside the program, with LUMIDESK_PROGRAM_FILES empty.
            ocr = str(appdir / "programfiles/Quorin/OCR/ocrassist.dll")
            check(ocr in Path(f"/proc/{lumi.pid}/maps").read_text(), "the OCR library of the install is not loaded")
        panel.click(Panel.CAPTURE)
        shot = s.wait("a still shot in ~/Pictures/Lumidesk", lambda: next(iter(pictures.glob("*.jpg")), None), 10)
        s.wait("the still shot written", lambda: shot.stat().st_size > 1000, 5)
        check(shot.stat().st_uid == USER, "the still shot does not belong to the user")
        panel.click(Panel.ROTATE)
        s.close(view)
        check(s.wait_exit(lumi) == 0, "the installed Lumidesk did not exit with status 0")
        config = ini_values(settings / "config.ini")
        check(config.get(("save", "defaultrotation")) == "2", f"rotation not kept: {config}")
        check(config.get(("save", "path")) == str(pictures), f"capture folder: {config.get(('save', 'path'))}")
        device = config.get(("device", "device"))
        check(device == "Synthetic Camera 1", f"camera not kept: {device}")
        for name in ("video.ini", "ocrconfig.ini", "SearchSite.lst"):
            check((settings / name).is_file(), f"{name} not in ~/.config/Lumidesk")

    with s.step("restart as the user"):
        lumi = start_lumidesk()
        view = s.wait_window("VideoForm", lumi.pid)
        s.wait("the stored camera's picture", lambda: s.screenshot().is_picture(view.rect))
        s.close(view)
        check(s.wait_exit(lumi) == 0, "the second run did not exit with status 0")
        again = ini_values(settings / "config.ini")
        for key in (("save", "defaultrotation"), ("device", "device"), ("device", "format")):
            check(again.get(key) == config.get(key), f"{key} changed over a restart: {again.get(key)}")

    with s.step("nothing written under the prefix"):
        after = tree(prefix)
        changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
        check(not changed, f"written under the prefix: {changed}")
        hive = ini_values(home / ".config/Quorin/registry/HKEY_CURRENT_USER.ini")
        check(hive.get(("software\\quorin\\lumidesk", "path")) == str(appdir), f"install folder not recorded: {hive}")

    with s.step("the updater finds the install"):
        server.files["/App/update/Lumidesk.php"] = b"[UPDATER]\r\nUpdater.exe=1.37|x|<INSTDIR>/OVUpdater.exe\r\n"
        s.start("/usr/bin/setpriv", [*as_user, str(appdir / "OVUpdater.exe")], synthetic_camera=False, cwd=home,
                env={**user_env, "LUMIDESK_UPDATE_SERVER": server.base})
        # Without the install folder or version.ini the check stops before asking.
        s.wait("the updater to ask for the version list", lambda: "/App/update/Lumidesk.php" in server.requests, 15)

    # The user installs for himself (cmake --install ... --prefix ~/.local):
    # he can write the program folder, yet his settings and pictures go to
    # his own folders as with any install, and the program folder stays as
    # installed.
    writer = s.tmp / "writer-home"
    local = writer / ".local"
    with s.step("an install the user can write"):
        r = subprocess.run([os.environ["LUMIDESK_E2E_CMAKE"], "--install", os.environ["LUMIDESK_E2E_BUILD"],
                            "--prefix", str(local)], capture_output=True, text=True)
        check(r.returncode == 0, f"cmake --install failed: {r.stdout}{r.stderr}")
        subprocess.run(["chown", "-R", f"{USER}:{USER}", str(writer)], check=True)
        mine = local / "lib" / "lumidesk"
        installed = tree(mine)
        writer_env = {**user_env, "HOME": writer, "XDG_CONFIG_HOME": writer / ".config"}
        lumi = s.start("/usr/bin/setpriv", [*as_user, str(local / "bin" / "lumidesk")], cwd=writer, env=writer_env)
        view = s.wait_window("VideoForm", lumi.pid)
        panel = Panel(s, s.wait_window("MainForm", lumi.pid))
        s.wait("a picture in the live view", lambda: s.screenshot().is_picture(view.rect))
        panel.click(Panel.CAPTURE)
        s.wait("a still shot in ~/Pictures/Lumidesk",
               lambda: next(iter((writer / "Pictures" / "Lumidesk").glob("*.jpg")), None), 10)
        s.close(view)
        check(s.wait_exit(lumi) == 0, "the user's own install did not exit with status 0")
        for name in ("config.ini", "video.ini", "ocrconfig.ini", "SearchSite.lst"):
            check((writer / ".config" / "Lumidesk" / name).is_file(), f"{name} not in ~/.config/Lumidesk")
        after = tree(mine)
        changed = sorted(p for p in set(installed) | set(after) if installed.get(p) != after.get(p))
        check(not changed, f"written in the user's program folder: {changed}")
