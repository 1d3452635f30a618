"""End-to-end journeys: the built programs on their own virtual X display with a
real window manager, started the way a user starts them, driven only through
synthetic input (xdotool) and judged only from outside (screenshots, files,
exit status, the window manager's window list).

A journey is a small script:

    from lumie2e import Session
    with Session("first_start") as s:
        prog = s.program_folder()
        lumi = s.start(prog / "Lumidesk")
        win = s.wait_window("VideoForm")
        ...

Anything that goes wrong raises; the session then keeps a screenshot, the
window list and every program's output under the artefact folder
($LUMIDESK_E2E_ARTEFACTS/<journey>) and the script exits non-zero.
"""

import contextlib
import ctypes
import http.server
import os
import re
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from pathlib import Path

SCREEN_W, SCREEN_H = 1920, 1080
# A stored choice of the synthetic camera at 1280x720, so journeys start at a known size.
SYNTHETIC_CONFIG = (
    "[DEVICE]\r\nDevice=Synthetic Camera 1\r\n"
    "Format=Major Type: Video - Sub Type: YUY2 Format: VideoInfo YUY2 1280X720, 16 bits\r\n"
)
SETTINGS_FILES = ("config.ini", "video.ini", "ocrconfig.ini", "SearchSite.lst")
# What a user's program folder never holds before the first start.
_NOT_COPIED = set(SETTINGS_FILES) | {"version.ini", "EBookConfig.ini"}


class JourneyFailed(Exception):
    pass


_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Runs in the child before exec: whatever ends the journey (ctest's time
    # limit included) ends the servers and programs it started too.
    _libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def _open_to_all(path):
    """Every folder from / down to path may be passed through by any user."""
    path = Path(path).resolve()
    return all(os.stat(p).st_mode & stat.S_IXOTH for p in [path, *path.parents])


def _env_path(name):
    value = os.environ.get(name)
    if not value:
        raise JourneyFailed(f"{name} is not set: run the journeys through ctest")
    return Path(value)


def _display_pool():
    # A list like "17-19" or "150,151": parallel runs each take the first
    # number whose Xvfb starts (Xvfb's own lock file settles any race).
    pool = os.environ.get("LUMIDESK_E2E_DISPLAYS", "150-199")
    numbers = []
    for item in pool.split(","):
        lo, _, hi = item.strip().partition("-")
        numbers.extend(range(int(lo), int(hi or lo) + 1))
    return numbers


class Shot:
    """A screenshot of the whole screen as raw RGB."""

    def __init__(self, data, width=SCREEN_W, height=SCREEN_H):
        self.data, self.width, self.height = data, width, height

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def samples(self, rect, step=8):
        x0, y0, w, h = rect
        x1, y1 = min(x0 + w, self.width), min(y0 + h, self.height)
        return [self.pixel(x, y) for y in range(max(y0, 0), y1, step) for x in range(max(x0, 0), x1, step)]

    def is_picture(self, rect):
        """True when the area holds a real picture: several colours, spread
        brightness, not one flat fill."""
        px = self.samples(rect)
        if not px:
            return False
        lum = [(r * 299 + g * 587 + b * 114) // 1000 for r, g, b in px]
        mean = sum(lum) / len(lum)
        spread = (sum((v - mean) ** 2 for v in lum) / len(lum)) ** 0.5
        buckets = {}
        for r, g, b in px:
            key = (r >> 5, g >> 5, b >> 5)
            buckets[key] = buckets.get(key, 0) + 1
        common = sum(1 for n in buckets.values() if n >= len(px) / 100)
        return spread > 20 and common >= 3

    def share_near(self, rect, colour, tolerance=12, step=2):
        """Share of the area's pixels within tolerance of colour."""
        px = self.samples(rect, step)
        if not px:
            return 0.0
        near = sum(1 for p in px if all(abs(a - b) <= tolerance for a, b in zip(p, colour)))
        return near / len(px)

    def differs(self, other, rect, step=8):
        a, b = self.samples(rect, step), other.samples(rect, step)
        return sum(1 for p, q in zip(a, b) if p != q) / max(len(a), 1)

    def save(self, path):
        subprocess.run(["convert", "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-", f"png:{path}"],
                       input=self.data, check=True)


class Window:
    def __init__(self, wid, pid, x, y, w, h, title):
        self.id, self.pid, self.x, self.y, self.w, self.h, self.title = wid, pid, x, y, w, h, title

    @property
    def rect(self):
        return (self.x, self.y, self.w, self.h)

    def __repr__(self):
        return f"<{self.title!r} {self.id} pid {self.pid} {self.w}x{self.h}+{self.x}+{self.y}>"


class Program:
    def __init__(self, name, popen, log):
        self.name, self.popen, self.log = name, popen, log

    @property
    def pid(self):
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def terminate(self):
        self.popen.send_signal(signal.SIGTERM)


class Session:
    """One journey: a temporary home, a display with a window manager, the
    programs it starts, and the artefacts it leaves when it fails."""

    def __init__(self, journey, tray=False, wm="openbox", screen=(SCREEN_W, SCREEN_H), nested=False, xresources="",
                 unprivileged=False):
        """wm: "openbox", "icewm" or "fluxbox". nested: the desktop runs in a
        resizeable Xephyr window inside the Xvfb, so resize_screen() can change
        its size as plugging in a projector does. xresources: loaded into the
        desktop's resource database before any program starts (Xft.dpi...).
        unprivileged: when the journey runs as root, the programs it starts run
        as the tests' throwaway user ($LUMIDESK_TEST_UID, else 47260), whose
        processes no other run on the machine ends by name; its files become
        that user's at each start."""
        self.journey = journey
        self.run_uid = int(os.environ.get("LUMIDESK_TEST_UID", "47260")) if unprivileged and os.geteuid() == 0 else None
        self.wm, self.screen_size, self.nested, self.xresources = wm, screen, nested, xresources
        self.bin = _env_path("LUMIDESK_E2E_BIN")
        self.artefacts = _env_path("LUMIDESK_E2E_ARTEFACTS") / journey
        self.want_tray = tray
        # Working files stay in the build tree, away from other people's clean-ups of /tmp.
        work = Path(os.environ.get("LUMIDESK_E2E_BUILD", tempfile.gettempdir())) / "e2e-work"
        work.mkdir(parents=True, exist_ok=True)
        if self.run_uid is not None and not _open_to_all(work):
            # A build tree the throwaway user cannot reach (a clone in a private folder).
            work = Path(tempfile.gettempdir())
        self.tmp = Path(tempfile.mkdtemp(prefix=f"{journey}-", dir=work))
        self.logs = self.tmp / "logs"
        self.shots = self.tmp / "shots"
        self.fakebin = self.tmp / "fakebin"
        for d in (self.logs, self.shots, self.fakebin):
            d.mkdir()
        self.home = self.tmp / "home"
        self.runtime = self.tmp / "runtime"
        self.runtime.mkdir(mode=0o700)
        (self.home / ".config").mkdir(parents=True)
        (self.home / "Documents").mkdir()
        (self.home / "Desktop").mkdir()
        # "Program Files" holds what the build put there (the OCR stand-ins).
        self.program_files = self.tmp / "programfiles"
        built = Path(os.environ.get("LUMIDESK_E2E_BUILD", "/nonexistent")) / "programfiles"
        if built.is_dir():
            shutil.copytree(built, self.program_files, symlinks=True)
        else:
            self.program_files.mkdir()
        self.display = None
        self._servers = []  # Xvfb, window manager, tray, newest last
        self._programs = []
        self._timed_out = set()  # programs this runner killed after their time limit
        self._steps = []
        self._t0 = time.monotonic()
        self._fake("xdg-open")

    # ---- set-up and tear-down

    def __enter__(self):
        attempt = int(os.environ.get("LUMIDESK_E2E_ATTEMPT", "1"))
        if attempt == 1:
            for old in self.artefacts.parent.glob(f"{self.journey}*"):
                shutil.rmtree(old, ignore_errors=True)
        elif self.artefacts.exists():  # an earlier attempt's, kept beside
            self.artefacts.rename(self.artefacts.parent / f"{self.journey}-attempt{attempt - 1}")
        try:
            self._start_display()
        except BaseException:
            self._fail(sys.exc_info())
            self._stop_all()
            raise
        return self

    def __exit__(self, kind, value, tb):
        failed = kind is not None
        attempt = int(os.environ.get("LUMIDESK_E2E_ATTEMPT", "1"))
        # A program ended by SIGKILL: by this runner once it outlived its time
        # limit (a loaded machine may only be slow), and then the journey
        # starts again; or from outside (the out-of-memory killer, someone's
        # clean-up), which is a failure a second try must not hide.
        killed = [p.name for p in self._programs if p.popen.poll() == -signal.SIGKILL]
        ours = [name for name in killed if name in self._timed_out]
        outside = [name for name in killed if name not in self._timed_out]
        again = failed and bool(ours) and not outside and attempt < 3
        if failed:
            notes = []
            if ours:
                notes.append(f"killed by the runner after its time limit: {', '.join(ours)}")
            if outside:
                notes.append(f"killed by SIGKILL from outside the journey: {', '.join(outside)}")
            if killed:
                notes.append(f"the journey starts again (attempt {attempt + 1})" if again else
                             f"the journey is not started again (attempt {attempt})")
            self._fail((kind, value, tb), notes)
            for note in notes:
                print(note, flush=True)
        self._stop_all()
        total = time.monotonic() - self._t0
        steps = ", ".join(f"{name} {secs:.1f} s" for name, secs in self._steps)
        print(f"journey {self.journey}: {'FAILED' if failed else 'passed'} in {total:.1f} s ({steps})")
        if not os.environ.get("LUMIDESK_E2E_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)
        if failed:
            if again:
                print(f"{', '.join(ours)} killed after its time limit; starting the journey again", flush=True)
                os.environ["LUMIDESK_E2E_ATTEMPT"] = str(attempt + 1)
                os.execv(sys.executable, [sys.executable] + sys.argv)
            print(f"artefacts kept in {self.artefacts}")
            sys.exit(1)
        return False

    def _free_display(self, argv_of, ready_what):
        """Starts an X server on the first free number of the pool; argv_of(n)
        gives its command line (with -displayfd 3 ...). Returns the number."""
        for n in _display_pool():
            # Numbers with a lock file or socket, even a stale one, are someone else's.
            if Path(f"/tmp/.X{n}-lock").exists() or Path(f"/tmp/.X11-unix/X{n}").exists():
                continue
            rfd, wfd = os.pipe()
            log = open(self.logs / f"X-{n}.log", "wb")
            argv = [a if a != "<fd>" else str(wfd) for a in argv_of(n)]
            p = subprocess.Popen(argv, pass_fds=(wfd,), stdout=log, stderr=log, env=self.env(),
                                 start_new_session=True, preexec_fn=_die_with_parent)
            os.close(wfd)
            ready = b""
            deadline = time.monotonic() + 10
            while b"\n" not in ready and time.monotonic() < deadline:
                r, _, _ = select.select([rfd], [], [], 0.2)
                if r:
                    chunk = os.read(rfd, 64)
                    if not chunk:
                        break  # the server ended: the display is taken
                    ready += chunk
            os.close(rfd)
            if ready.strip() == str(n).encode():
                self._servers.append(p)
                return n
            self._end_process(p)
        raise JourneyFailed(f"no free X display for {ready_what} in the pool " +
                            os.environ.get("LUMIDESK_E2E_DISPLAYS", "150-199"))

    def _start_display(self):
        w, h = self.screen_size
        if self.nested:
            # Room around the nested screen, so it can also grow.
            n = self._free_display(lambda n: ["Xvfb", f":{n}", "-screen", "0", "3840x2160x24", "-nolisten", "tcp",
                                              "-displayfd", "<fd>"], "the outer screen")
            self.display = f":{n}"
            self.wait("the outer X server", lambda: subprocess.run(
                ["xprop", "-root", "-len", "0"], env=self.env(), capture_output=True).returncode == 0, 10)
            n = self._free_display(lambda n: ["Xephyr", f":{n}", "-resizeable", "-screen", f"{w}x{h}x24",
                                              "-nolisten", "tcp", "-noreset", "-displayfd", "<fd>"],
                                   "the nested screen")
            self.display = f":{n}"
        else:
            n = self._free_display(lambda n: ["Xvfb", f":{n}", "-screen", "0", f"{w}x{h}x24", "-nolisten", "tcp",
                                              "-displayfd", "<fd>"], "the screen")
            self.display = f":{n}"
        print(f"display {self.display}, files in {self.tmp}", flush=True)

        # The server may still turn a first client away just after it says it is ready.
        self.wait("the X server", lambda: subprocess.run(["xprop", "-root", "-len", "0"], env=self.env(),
                                                        capture_output=True).returncode == 0, 10)
        wm_argv = {"openbox": ["openbox", "--sm-disable"],
                   "icewm": ["icewm", "--config=" + str(self._icewm_preferences())],
                   "fluxbox": ["fluxbox"]}[self.wm]
        self._start_server("the window manager", wm_argv,
                           lambda: "window id" in self._x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]))
        if self.xresources:
            # What xrdb -merge leaves on the root window, where programs read
            # it; set while the window manager keeps the server from resetting.
            subprocess.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER",
                            self.xresources], env=self.env(), check=True)
        if self.want_tray:
            self.start_tray()

    def _icewm_preferences(self):
        # A plain taskbar at the bottom: task buttons only, nothing that changes by itself.
        prefs = self.tmp / "icewm-preferences"
        prefs.write_text("TaskBarShowClock=0\nTaskBarShowAPMStatus=0\nTaskBarShowCPUStatus=0\n"
                         "TaskBarShowNetStatus=0\nTaskBarShowMEMStatus=0\nTaskBarShowMailboxStatus=0\n"
                         "TaskBarShowWorkspaces=0\nTaskBarShowStartMenu=0\nTaskBarShowWindowListMenu=0\n"
                         "TaskBarShowTray=0\nShowTaskBar=1\nTaskBarAtTop=0\nTaskBarAutoHide=0\n")
        return prefs

    def resize_screen(self, w, h):
        """Changes the nested screen's size as plugging in a projector does:
        through RandR (xrandr), which tells every program; w x h must be one
        of the nested server's sizes (1024x768, 1280x1024, its first size...).
        Resizing the Xephyr window on the outer screen changes the size too,
        but tells no program or window manager."""
        self._x(["xrandr", "-s", f"{w}x{h}"], check=True)
        self.wait(f"the screen at {w}x{h}", lambda: self.root_size() == (w, h), 10)
        self.screen_size = (w, h)

    def root_size(self):
        m = re.search(r"Width:\s+(\d+).*?Height:\s+(\d+)", self._x(["xwininfo", "-root"]), re.S)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def start_tray(self):
        """Starts the notification area (at the start, or later in a journey)."""
        self._start_server("the notification area", [
            "trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "32",
            "--transparent", "false", "--tint", "0x303030", "--SetDockType", "true"],
            lambda: self.tray_panel() is not None)

    def _start_server(self, what, argv, ready, timeout=10):
        """Starts a desktop program and waits until ready() holds, starting it
        again should it end on the way (a young X server may turn it away)."""
        proc = None

        def up():
            nonlocal proc
            if proc is None or proc.poll() is not None:
                proc = self._spawn(argv[0], argv)
                self._servers.append(proc)
            return ready()
        self.wait(what, up, timeout)

    def _spawn(self, name, argv, env=None, cwd=None, uid=None):
        log = open(self.logs / f"{name}.log", "ab")
        as_user = {} if uid is None else {"user": uid, "group": uid, "extra_groups": []}
        return subprocess.Popen(argv, env=env or self.env(), cwd=cwd, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=_die_with_parent,
                                **as_user)

    def _hand_over_files(self):
        """The journey's files become the throwaway user's, so its programs can use them."""
        for root, dirs, files in os.walk(self.tmp):
            for name in [*dirs, *files]:
                os.lchown(os.path.join(root, name), self.run_uid, self.run_uid)
        os.chown(self.tmp, self.run_uid, self.run_uid)

    def _stop_all(self):
        for prog in reversed(self._programs):
            self._end_process(prog.popen)
        for p in reversed(self._servers):
            self._end_process(p)

    @staticmethod
    def _end_process(p):
        """SIGTERM, then SIGKILL after 5 s; true when it took the SIGKILL."""
        if p.poll() is None:
            with contextlib.suppress(ProcessLookupError):
                os.killpg(p.pid, signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                with contextlib.suppress(ProcessLookupError):
                    os.killpg(p.pid, signal.SIGKILL)
                p.wait()
                return True
        return False

    def _fail(self, exc_info, notes=()):
        try:
            self.artefacts.mkdir(parents=True, exist_ok=True)
            status = [f"{p.name} (pid {p.pid}): " + ("running" if p.popen.poll() is None else
                      f"exit status {p.popen.returncode}") for p in self._programs]
            (self.artefacts / "failure.txt").write_text("".join(traceback.format_exception(*exc_info)) +
                                                        "\n".join(["", "programs:"] + status + list(notes)) + "\n")
            if self.display:
                with contextlib.suppress(Exception):
                    self.screenshot().save(self.artefacts / "failure.png")
                with contextlib.suppress(Exception):
                    (self.artefacts / "windows.txt").write_text(self._x(["wmctrl", "-l", "-p", "-G"]) + "\n" +
                                                               self._x(["xwininfo", "-root", "-tree"]))
            for src in (self.shots, self.logs):
                for f in src.iterdir():
                    shutil.copy2(f, self.artefacts / f.name)
        except Exception:
            traceback.print_exc()
        sys.stderr.write("".join(traceback.format_exception(*exc_info)))

    def end_display(self):
        """Ends the X server, as the end of a desktop session or a crash of
        the server does; the window manager goes with it."""
        xvfb = self._servers[0]
        xvfb.kill()
        xvfb.wait()
        # A killed server leaves its socket, which would keep the number from later journeys.
        for stale in (f"/tmp/.X11-unix/X{self.display[1:]}", f"/tmp/.X{self.display[1:]}-lock"):
            with contextlib.suppress(FileNotFoundError):
                os.unlink(stale)

    # ---- the user's environment

    def env(self, **extra):
        """A desktop session's environment: own home, runtime folder and
        display; the programs choose their X11 platform themselves."""
        env = {
            "PATH": f"{self.fakebin}:/usr/local/bin:/usr/bin:/bin",
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_RUNTIME_DIR": str(self.runtime),
            "LANG": "C.UTF-8",
            "LUMIDESK_PROGRAM_FILES": str(self.program_files),
        }
        if self.display:
            env["DISPLAY"] = self.display
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def _fake(self, name):
        """A program on PATH that only records its arguments, one call a line."""
        record = self.tmp / f"{name}.calls"
        script = self.fakebin / name
        script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{record}"\n')
        script.chmod(0o755)
        return record

    def calls(self, name):
        record = self.tmp / f"{name}.calls"
        return record.read_text().splitlines() if record.exists() else []

    def register_install(self, folder):
        """Records the install folder where the updater looks for it."""
        hive = self.home / ".config" / "Quorin" / "registry" / "HKEY_CURRENT_USER.ini"
        hive.parent.mkdir(parents=True, exist_ok=True)
        hive.write_text(f"[software\\Quorin\\Lumidesk]\nPATH={folder}\n")

    def program_folder(self, name="prog", synthetic_camera=True):
        """A fresh program folder holding copies of the built programs and their
        data files, and, unless asked not to, the synthetic camera chosen in
        config.ini."""
        folder = self.tmp / name
        folder.mkdir()
        for f in self.bin.iterdir():
            if f.is_file() and f.name not in _NOT_COPIED:
                shutil.copy2(f, folder / f.name)
        if synthetic_camera:
            (folder / "config.ini").write_bytes(SYNTHETIC_CONFIG.encode())
        return folder

    def start_lumidesk(self, prog, **kwargs):
        """Starts Lumidesk from its program folder and waits for its live view,
        its panel and a picture in the view; returns the three."""
        lumi = self.start(Path(prog) / "Lumidesk", **kwargs)
        view = self.wait_window("VideoForm", lumi.pid)
        panel = self.wait_window("MainForm", lumi.pid)
        # On a large screen the picture fills only the middle of the view.
        middle = (view.x + view.w // 2 - 300, view.y + view.h // 2 - 300, 600, 600)
        self.wait("a picture in the live view",
                  lambda: (lambda sh: sh.is_picture(view.rect) or sh.is_picture(middle))(self.screenshot()))
        return lumi, view, panel

    def start(self, exe, args=(), synthetic_camera=True, env=None, cwd=None):
        """Starts a program as a user does from a terminal in its folder."""
        exe = Path(exe)
        extra = {"LUMIDESK_SYNTHETIC_CAMERA": "1"} if synthetic_camera else {}
        extra.update(env or {})
        name = f"{exe.name}-{len(self._programs) + 1}"
        if self.run_uid is not None:
            self._hand_over_files()
        p = self._spawn(name, [str(exe), *args], env=self.env(**extra), cwd=cwd or exe.parent, uid=self.run_uid)
        prog = Program(name, p, self.logs / f"{name}.log")
        self._programs.append(prog)
        return prog

    # ---- waiting and steps

    @contextlib.contextmanager
    def step(self, name):
        print(f"-- {name}", flush=True)
        t = time.monotonic()
        try:
            yield
        except JourneyFailed as e:
            raise JourneyFailed(f"{name}: {e}") from None
        finally:
            self._steps.append((name, time.monotonic() - t))

    def wait(self, what, fn, timeout=15, interval=0.1):
        """Polls fn until it gives something true; fails after timeout seconds."""
        deadline = time.monotonic() + timeout
        while True:
            result = fn()
            if result:
                return result
            if time.monotonic() > deadline:
                raise JourneyFailed(f"waited {timeout} s for {what}")
            time.sleep(interval)

    def wait_exit(self, prog, timeout=20):
        try:
            return prog.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            if self._end_process(prog.popen):
                self._timed_out.add(prog.name)
            raise JourneyFailed(f"{prog.name} still running after {timeout} s") from None

    def wait_file(self, path, timeout=15):
        return self.wait(f"{path}", lambda: Path(path).exists(), timeout)

    # ---- looking at the screen

    def _x(self, argv, check=False):
        r = subprocess.run(argv, env=self.env(), capture_output=True, text=True, timeout=20)
        if check and r.returncode != 0:
            raise JourneyFailed(f"{' '.join(argv)} failed: {r.stderr.strip()}")
        return r.stdout

    def windows(self):
        """The window manager's list of managed windows."""
        wins = []
        for line in self._x(["wmctrl", "-l", "-p", "-G"]).splitlines():
            parts = line.split(None, 8)
            if len(parts) < 8:
                continue
            wid, _desk, pid, x, y, w, h, _host = parts[:8]
            title = parts[8] if len(parts) > 8 else ""
            wins.append(Window(int(wid, 16), int(pid), int(x), int(y), int(w), int(h), title))
        return wins

    def find_windows(self, title, pid=None):
        return [w for w in self.windows() if w.title == title and (pid is None or w.pid == pid)]

    def wait_window(self, title, pid=None, timeout=15):
        """Waits until the window is managed and viewable."""
        def shown():
            for w in self.find_windows(title, pid):
                if "IsViewable" in self._x(["xwininfo", "-id", str(w.id)]):
                    return w
            return None
        return self.wait(f"the window {title!r}", shown, timeout)

    def wait_no_window(self, title, pid=None, timeout=10):
        self.wait(f"the window {title!r} to go", lambda: not self.find_windows(title, pid), timeout)

    def screenshot(self, name=None):
        r = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env(),
                           capture_output=True, timeout=30)
        m = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", r.stdout)
        if r.returncode != 0 or not m or len(r.stdout) != m.end() + int(m.group(1)) * int(m.group(2)) * 3:
            raise JourneyFailed(f"screenshot failed: {r.stderr.decode(errors='replace').strip()}")
        shot = Shot(r.stdout[m.end():], int(m.group(1)), int(m.group(2)))
        if name:
            shot.save(self.shots / f"{len(list(self.shots.iterdir())) + 1:02d}-{name}.png")
        return shot

    def tray_panel(self):
        """The notification area's window, or None. Found in the window tree,
        not the window manager's list: a dock may be left unmanaged."""
        for line in self._x(["xwininfo", "-root", "-tree"]).splitlines():
            if '("panel" "trayer")' in line:
                m = re.search(r"0x([0-9a-f]+) .*\)\s+(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+\+(-?\d+)\+(-?\d+)", line)
                if m:
                    wid, w, h, x, y = m.groups()
                    return Window(int(wid, 16), 0, int(x), int(y), int(w), int(h), "panel")
        return None

    def tray_icon_count(self):
        """Icons docked in the notification area: the empty area is 2 pixels
        wide, each icon adds 22."""
        panel = self.tray_panel()
        return 0 if panel is None else max(0, (panel.w - 2) // 22)

    # ---- synthetic input

    def click(self, x, y, button=1, repeat=1):
        # The move waits until the pointer has arrived; a move to where the
        # pointer already is would wait for ever, so it is left out then.
        here = self._x(["xdotool", "getmouselocation"])
        move = [] if f"x:{x} y:{y} " in here else ["mousemove", "--sync", str(x), str(y)]
        self._x(["xdotool", *move, "click", "--repeat", str(repeat), "--delay", "80", str(button)], check=True)

    def move(self, x, y):
        self._x(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)

    def drag(self, path):
        """A left-button drag through the points, at a hand's pace."""
        x, y = path[0]
        self._x(["xdotool", "mousemove", "--sync", str(x), str(y), "mousedown", "1"], check=True)
        for x, y in path[1:]:
            self._x(["xdotool", "sleep", "0.05", "mousemove", "--sync", str(x), str(y)], check=True)
        self._x(["xdotool", "sleep", "0.1", "mouseup", "1"], check=True)

    def key(self, *keys, window=None):
        argv = ["xdotool", "key", "--clearmodifiers"]
        if window is not None:
            argv += ["--window", str(window.id)]
        self._x(argv + list(keys), check=True)

    def activate(self, window):
        self._x(["wmctrl", "-i", "-a", hex(window.id)], check=True)
        self.wait_focused(window)

    def popups(self, wm_class="Lumidesk"):
        """The program's open menus and completion lists: viewable windows the
        window manager does not manage, tooltips aside. One holds the pointer
        while it is open."""
        found = []
        for line in self._x(["xwininfo", "-root", "-children"]).splitlines():
            m = re.match(rf'\s+(0x[0-9a-f]+) .*\("{wm_class}" "{wm_class}"\)', line)
            if m and "IsViewable" in self._x(["xwininfo", "-id", m.group(1)]) and \
                    "TOOLTIP" not in self._x(["xprop", "-id", m.group(1), "_NET_WM_WINDOW_TYPE"]):
                found.append(int(m.group(1), 16))
        return found

    def wait_focused(self, window, timeout=5):
        """Waits until the window has the keyboard, so typed keys reach it."""
        self.wait(f"{window.title!r} focused",
                  lambda: self._x(["xdotool", "getactivewindow"]).strip() == str(window.id), timeout)

    def close(self, window):
        """Asks the window manager to close the window, as its close button
        or the taskbar's Close does."""
        self._x(["wmctrl", "-i", "-c", hex(window.id)], check=True)


class LoopbackServer:
    """An HTTP server on 127.0.0.1 at a free port serving fixed bodies by path;
    it records every path asked for. A path in slow (bytes per second) has its
    body trickle out, until it is done or the client has gone."""

    def __init__(self):
        self.files, self.requests, self.slow = {}, [], {}
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests.append(self.path)
                body = outer.files.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                rate = outer.slow.get(self.path)
                if not rate:
                    self.wfile.write(body)
                    return
                try:
                    for i in range(len(body)):
                        self.wfile.write(body[i:i + 1])
                        self.wfile.flush()
                        time.sleep(1 / rate)
                except OSError:
                    pass

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.httpd.server_address[1]}"
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()
        return False


class Panel:
    """The control panel as a user sees it: its picture buttons by their place
    on the face (the face is drawn at 0.85 of its size unless the large menu
    is chosen in the settings)."""

    EXIT = (124 + 12, 10 + 12)
    SETTING = (85 + 12, 10 + 12)
    # Buttons of the lower block, which sits at 8, 183 on the face.
    CAPTURE, ROTATE, NEGATIVE, OPEN = ((8 + x + 16, 183 + 16) for x in (0, 37, 70, 105))
    ZOOM_IN, ZOOM_OUT, COMPARE, AREA = ((8 + x + 16, 183 + 35 + 16) for x in (0, 37, 70, 105))

    def __init__(self, session, window, scale=0.85):
        self.s, self.window, self.scale = session, window, scale

    def click(self, button):
        """Clicks a button, a few pixels off its centre by turns, so quick
        clicks on one button are not taken for a double click."""
        x, y = button
        self.clicks = getattr(self, "clicks", 0) + 1
        nudge = 3 if self.clicks % 2 else -3
        self.s.click(self.window.x + round(x * self.scale) + nudge, self.window.y + round(y * self.scale))


def check(condition, message):
    if not condition:
        raise JourneyFailed(message)


def ini_values(path):
    """{(section, key): value} of an INI file, names in lower case."""
    values, section = {}, ""
    for line in Path(path).read_text(encoding="utf-8", errors="replace").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1].strip().lower()
        elif "=" in line and not line.startswith(";"):
            k, _, v = line.partition("=")
            values[(section, k.strip().lower())] = v.strip()
    return values


# ---- the live view's floating panels and drags, shared by journeys

def outside(rects):
    def test(x, y):
        return not any(rx <= x < rx + rw and ry <= y < ry + rh for rx, ry, rw, rh in rects)
    return test


def box_of(shot, rect, is_wanted, keep, step=2, share=0.3):
    """Bounding box (x, y, w, h) of the rows and columns where wanted pixels
    are common, or None."""
    x0, y0, w, h = rect
    cols, rows = {}, {}
    for y in range(max(y0, 0), min(y0 + h, shot.height), step):
        for x in range(max(x0, 0), min(x0 + w, shot.width), step):
            if keep(x, y) and is_wanted(shot.pixel(x, y)):
                cols[x] = cols.get(x, 0) + 1
                rows[y] = rows.get(y, 0) + 1
    if not cols:
        return None
    xs = [x for x, n in cols.items() if n >= max(cols.values()) * share]
    ys = [y for y, n in rows.items() if n >= max(rows.values()) * share]
    return min(xs), min(ys), max(xs) - min(xs) + step, max(ys) - min(ys) + step


def panel_fill(p):
    # The panels' translucent dark blue-grey over whatever lies beneath.
    r, g, b = p
    return 30 <= r <= 110 and r <= g <= b and 5 <= b - r <= 18


# The live view's floating area panel (161 x 110) and OCR kind panel (213 x 55):
# their buttons by their place on the panel, in the panel's own units.
AREA_PANEL = (161, 110)
AREA_SAVE, AREA_WEB, AREA_OCR = (8 + 20, 8 + 20), (8 + 20, 60 + 20), (60 + 20, 60 + 20)
OCR_PANEL = (213, 55)
OCR_TEXT = (112 + 20, 8 + 20)


def press(s, panel, button):
    """Clicks a button of a floating panel found at panel (x, y)."""
    s.click(panel[0] + button[0], panel[1] + button[1])


def area_to_text(s, lumi, view, main, area_panel, save, timeout=60):
    """The area panel's OCR button, then the text kind: waits for the result
    box and gives it with the one text file written in save/ and its text."""
    press(s, area_panel, AREA_OCR)
    ocr_panel = find_panel(s, view, OCR_PANEL, outside([main.rect, area_panel]))
    press(s, ocr_panel, OCR_TEXT)
    box = s.wait_window("OCR", lumi.pid, timeout=timeout)
    s.screenshot("ocr-result")
    texts = list(Path(save).glob("*.txt"))
    check(len(texts) == 1, f"text files in save/: {texts}")
    return box, texts[0], texts[0].read_text(encoding="utf-8", errors="replace")


def find_panel(s, view, size, keep):
    """The floating panel of the given size in the live view, once it shows."""
    def found():
        box = box_of(s.screenshot(), view.rect, panel_fill, keep, share=0.5)
        return box if box and abs(box[2] - size[0]) <= 8 and abs(box[3] - size[1]) <= 8 else None
    return s.wait(f"a {size[0]}x{size[1]} panel in the live view", found, 10)


def drag(s, x0, y0, x1, y1):
    s._x(["xdotool", "mousemove", "--sync", str(x0), str(y0), "mousedown", "1",
          "mousemove", "--sync", str((x0 + x1) // 2), str((y0 + y1) // 2),
          "mousemove", "--sync", str(x1), str(y1), "mouseup", "1"], check=True)
