"""scripts/run.sh as a user runs it with no display: it starts a virtual X
display of its own on a free number, says which, starts Lumidesk on it, and
ends the server when Lumidesk ends, whether Lumidesk ends by itself
(program_ends: a session manager's SIGTERM to the program), the script is
told to end (script_ends: SIGTERM to the script, passed on to Lumidesk) or
the user presses Ctrl+C in its terminal (interrupt: SIGINT to the script's
process group, which leaves its X server to the script to end). When
Xvfb cannot start (xvfb_fails), the script shows Xvfb's own words and starts
nothing. The script runs in a copy of the source tree's layout whose deps.sh
and cmake do nothing, over a program folder of the built Lumidesk: the build
it would do is not what is checked here."""
import os
import re
import shutil
import signal
import subprocess
import sys
from pathlib import Path

from lumie2e import Session, check

CASE = sys.argv[1]
SOURCE = Path(__file__).resolve().parents[2]


def children(pid):
    try:
        return [int(c) for c in Path(f"/proc/{pid}/task/{pid}/children").read_text().split()]
    except OSError:
        return []


def exe(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return ""


def alive(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().split(") ")[1][0] != "Z"
    except (OSError, IndexError):
        return False


with Session(f"run_script.{CASE}") as s:
    repo = s.tmp / "repo"
    (repo / "scripts").mkdir(parents=True)
    shutil.copy2(SOURCE / "scripts" / "run.sh", repo / "scripts" / "run.sh")
    (repo / "scripts" / "deps.sh").write_text("exit 0\n")
    (repo / "build" / "run").mkdir(parents=True)
    prog = s.program_folder()
    prog.rename(repo / "build" / "run" / "bin")
    lumidesk = str(repo / "build" / "run" / "bin" / "Lumidesk")
    s._fake("cmake")
    if CASE == "xvfb_fails":
        (s.fakebin / "Xvfb").write_text("#!/bin/sh\necho 'Fatal server error: (fake) cannot open the lock file' >&2\n"
                                        "exit 1\n")
        (s.fakebin / "Xvfb").chmod(0o755)

    with s.step("run.sh with no display"):
        script = s.start(repo / "scripts" / "run.sh", env={"DISPLAY": ""}, cwd=repo)

    if CASE == "xvfb_fails":
        with s.step("Xvfb's own words, and no Lumidesk"):
            status = s.wait_exit(script)
            out = script.log.read_text(errors="replace")
            check(status not in (0, 134), f"run.sh exit status {status}")
            check("(fake) cannot open the lock file" in out, f"Xvfb's error not shown: {out!r}")
            check("could not connect" not in out, f"Lumidesk was started without a display: {out!r}")
    else:
        with s.step("a display of its own, and Lumidesk on it"):
            said = s.wait("the display named", lambda: re.search(r"virtual X display :(\d+)",
                                                                  script.log.read_text(errors="replace")), 30)
            n = said.group(1)
            socket = Path(f"/tmp/.X11-unix/X{n}")
            check(socket.exists(), f"no {socket}")
            xvfb = s.wait("the script's Xvfb", lambda: next(
                (p for p in children(script.pid) if exe(p).endswith("/Xvfb")), None), 5)
            lumi = s.wait("Lumidesk running", lambda: next((p for p in [script.pid, *children(script.pid)]
                                                            if exe(p) == lumidesk), None), 15)
            s.wait("Lumidesk's live view on that display", lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^VideoForm$"],
                env={**s.env(), "DISPLAY": f":{n}"}, capture_output=True).returncode == 0, 20)

        with s.step("Lumidesk ends"):
            if CASE == "interrupt":
                os.killpg(script.pid, signal.SIGINT)  # Ctrl+C in the terminal: the whole foreground group
            else:
                os.kill(script.pid if CASE == "script_ends" else lumi, signal.SIGTERM)
            status = s.wait_exit(script, 30)
            check(status == 0, f"run.sh exit status {status}")
            check(not alive(lumi), "Lumidesk still running")
            s.wait("the script's Xvfb gone", lambda: not alive(xvfb), 10)
            check(not socket.exists(), f"{socket} left behind")
            check(len(s.calls("cmake")) == 2, f"cmake calls: {s.calls('cmake')}")
