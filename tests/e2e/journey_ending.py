"""Every way a user ends Lumidesk writes the settings and exits with status 0.
Case (first argument): alt_f4, close (the window manager's close, as from the
taskbar), exit (the panel's exit button) or sigterm (session end, kill).

sigterm_full_disk: an ending signal while the settings cannot be written (a
full disk) ends Lumidesk at once: no box waits for a click, stderr names each
file that was not written with the reason, and the old files stay exactly as
they were, with no temporary file left beside them. The program folder is a
small tmpfs of the journey's own (a private mount namespace), filled while
Lumidesk runs."""
import errno
import os
import signal
import sys
from pathlib import Path

from lumie2e import Panel, Session, check, ini_values

case = sys.argv[1]

OLD = {
    "video.ini": b"[VideoProperty]\r\nBRIGHTNESS=5\r\n",
    "ocrconfig.ini": b"[OCR]\r\nDilate=2\r\n",
    "EBookConfig.ini": b"[AreaInfo_0]\r\nWidth=40\r\n",
}
# Mounts the tmpfs over the program folder, copies the program in, runs it,
# and when it has ended copies out what the folder holds: the mount goes
# with the namespace.
SCRIPT = r'''
mount -t tmpfs -o size=128m tmpfs "$1" || exit 97
cp -a "$2/." "$1/" || exit 98
cd "$1"
"$1/Lumidesk"
rc=$?
rm -f "$1/filler"
ls -A "$1" > "$3/listing"
for f in config.ini video.ini ocrconfig.ini SearchSite.lst EBookConfig.ini; do
  if [ -e "$1/$f" ]; then cp -a "$1/$f" "$3/"; fi
done
exit $rc
'''

def full_disk(s):
    """sigterm_full_disk: see the top."""
    src = s.program_folder("src")
    for name, data in OLD.items():
        (src / name).write_bytes(data)
    old = {p.name: p.read_bytes() for p in src.iterdir() if p.name in (*OLD, "config.ini")}
    prog, out = s.tmp / "prog", s.tmp / "out"
    prog.mkdir()
    out.mkdir()
    with s.step("start"):
        runner = s.start(Path("/usr/bin/unshare"), args=["-Urm", "sh", "-c", SCRIPT, "sh", str(prog), str(src), str(out)],
                         cwd=s.tmp)
        view = s.wait_window("VideoForm", timeout=30)
        s.wait("a picture in the live view", lambda: s.screenshot().is_picture(view.rect))
    with s.step("fill the disk"):
        # The folder as the program sees it, inside its own mount namespace.
        inside = Path(f"/proc/{view.pid}/root{prog}")
        check((inside / "Lumidesk").is_file(), f"the program folder is not seen at {inside}")
        with open(inside / "filler", "wb") as f:
            try:
                while True:
                    f.write(b"\0" * (1 << 20))
                    f.flush()
            except OSError as e:
                check(e.errno == errno.ENOSPC, f"filling ended with {e}")
    with s.step("sigterm"):
        os.kill(view.pid, signal.SIGTERM)
        rc = s.wait_exit(runner, timeout=15)
        check(rc == 0, f"exit status {rc}")
    with s.step("stderr"):
        log = runner.log.read_text(errors="replace")
        for name in ("config.ini", "video.ini", "ocrconfig.ini"):
            check(any(str(prog / name) in line and "No space left on device" in line for line in log.splitlines()),
                  f"stderr does not name {name} with the reason:\n{log}")
    with s.step("files"):
        for name, data in old.items():
            check((out / name).read_bytes() == data, f"{name} was changed: {(out / name).read_bytes()!r}")
        listing = (out / "listing").read_text().split()
        left = [n for n in listing if n.startswith(".") and not n.startswith(".Lumidesk")]
        check(not left, f"temporary files left: {left}")


if case == "sigterm_full_disk":
    with Session(f"ending-{case}") as s:
        full_disk(s)
    sys.exit(0)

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
