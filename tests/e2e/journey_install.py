"""cmake --install into a staging folder: the program folder, the command, the
desktop entry and icon land where a Linux user expects them; the installed
program started through its command keeps its settings in its program folder
and records that folder for the updater, which then finds the installed
versions and asks the server."""
import os
import subprocess
from pathlib import Path

from lumie2e import LoopbackServer, Session, check, ini_values

with Session("install") as s, LoopbackServer() as server:
    dest = s.tmp / "dest"
    prefix = "/usr/local"
    root = Path(str(dest) + prefix)
    appdir = root / "lib" / "lumidesk"
    with s.step("install"):
        r = subprocess.run([os.environ["LUMIDESK_E2E_CMAKE"], "--install", os.environ["LUMIDESK_E2E_BUILD"],
                            "--prefix", prefix], env={**os.environ, "DESTDIR": str(dest)},
                           capture_output=True, text=True)
        check(r.returncode == 0, f"cmake --install failed: {r.stdout}{r.stderr}")
        for name in ("Lumidesk", "OVUpdater.exe"):
            check(os.access(appdir / name, os.X_OK), f"{name} not installed as a program")
        check((appdir / "Shutter.wav").read_bytes()[:4] == b"RIFF", "Shutter.wav not installed")
        versions = ini_values(appdir / "version.ini")
        check(versions.get(("updater", "updater.exe")) == "1.37", "version.ini lacks the updater's version")
        check(os.path.realpath(root / "bin" / "lumidesk") == str(appdir / "Lumidesk"), "bin/lumidesk is not the program")
        check((root / "share/icons/hicolor/scalable/apps/lumidesk.svg").is_file(), "no icon")
        entry = ini_values(root / "share/applications/lumidesk.desktop")
        check(entry.get(("desktop entry", "exec")) == f'"{prefix}/lib/lumidesk/Lumidesk"', f"Exec: {entry}")
        check(entry.get(("desktop entry", "icon")) == "lumidesk", "desktop entry without the icon")
        built_ocr = Path(os.environ["LUMIDESK_E2E_BUILD"]) / "programfiles" / "Quorin" / "OCR"
        if built_ocr.is_dir():
            for f in built_ocr.iterdir():
                check((dest / "opt/Quorin/OCR" / f.name).is_file(), f"{f.name} not installed under /opt/Quorin/OCR")

    with s.step("first start through the command"):
        lumi = s.start(root / "bin" / "lumidesk", cwd=s.home, env={"LUMIDESK_PROGRAM_FILES": dest / "opt"})
        view = s.wait_window("VideoForm", lumi.pid)
        s.close(view)
        check(s.wait_exit(lumi) == 0, "the installed Lumidesk did not exit with status 0")
        check((appdir / "config.ini").is_file() and (appdir / "save").is_dir(), "settings not in the program folder")
        hive = ini_values(s.home / ".config/Quorin/registry/HKEY_CURRENT_USER.ini")
        check(hive.get(("software\\quorin\\lumidesk", "path")) == str(appdir), f"install folder not recorded: {hive}")

    with s.step("the updater finds the install"):
        server.files["/App/update/Lumidesk.php"] = b"[UPDATER]\r\nUpdater.exe=1.37|x|<INSTDIR>/OVUpdater.exe\r\n"
        s.start(appdir / "OVUpdater.exe", synthetic_camera=False, cwd=s.home,
                env={"LUMIDESK_UPDATE_SERVER": server.base})
        # Without the install folder or version.ini the check stops before asking.
        s.wait("the updater to ask for the version list", lambda: "/App/update/Lumidesk.php" in server.requests, 15)
