"""Settings files keep their owner's choices, one case each:
read_only: a config.ini its owner made read-only is named in a box at start
  and left exactly as it was at the end, while the other files are written;
link: a config.ini that is a link to a file elsewhere stays a link and the
  file it points at gets the settings;
umask: under umask 077 the settings files the program creates are the
  user's alone, and the config.ini that was there keeps its mode;
not_files: FIFOs at video.ini, SearchSite.lst and EBookConfig.ini and a
  folder at ocrconfig.ini beside the program hold up nothing: each is named
  at start, an ending signal while that box waits ends the program, and each
  is left as it was while config.ini is written;
not_files_home: the same for an installed copy, with FIFOs at config.ini and
  video.ini in ~/.config/Lumidesk."""
import os
import stat
import sys
import time

from lumie2e import Session, check

CASE = sys.argv[1]
BOX = "루미데스크"  # the caption of the program's message boxes


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


NOT_FILES = {"not_files": {"video.ini": "fifo", "SearchSite.lst": "fifo", "EBookConfig.ini": "fifo",
                            "ocrconfig.ini": "folder"},
             "not_files_home": {"config.ini": "fifo", "video.ini": "fifo"}}


def not_files(s):
    """Starts Lumidesk with something other than a file at some settings
    names; an ending signal while the start's box waits must end it."""
    if CASE == "not_files":
        prog = s.program_folder()
        folder = prog
    else:
        (s.tmp / "lib").mkdir()
        prog = s.program_folder("lib/lumidesk", synthetic_camera=False)
        (prog / "programfiles").mkdir()
        folder = s.home / ".config" / "Lumidesk"
        folder.mkdir()
    kinds = NOT_FILES[CASE]
    for name, kind in kinds.items():
        if kind == "fifo":
            os.mkfifo(folder / name)
        else:
            (folder / name).mkdir()
    with s.step("start"):
        lumi = s.start(prog / "Lumidesk")
        s.wait_window("VideoForm", lumi.pid, timeout=20)
        s.wait_window(BOX, lumi.pid, timeout=10)
        s.screenshot("told-at-start")
        log = lumi.log.read_text(errors="replace")
        for name in kinds:
            check(f"settings NOT written: {folder / name}: " in log, f"{name} not named at start:\n{log}")
    with s.step("sigterm while the box waits"):
        lumi.terminate()
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
    with s.step("files"):
        for name, kind in kinds.items():
            st = os.lstat(folder / name)
            check(stat.S_ISFIFO(st.st_mode) if kind == "fifo" else stat.S_ISDIR(st.st_mode), f"{name} was replaced")
        for name in ("config.ini", "video.ini", "ocrconfig.ini", "SearchSite.lst"):
            if name not in kinds:
                check((folder / name).is_file(), f"{name} not written")
        left = [p.name for p in folder.iterdir() if p.name.startswith(tuple(f".{n}." for n in kinds))]
        check(not left, f"temporary files left: {left}")


if CASE in NOT_FILES:
    with Session(f"settings_files_{CASE}") as s:
        not_files(s)
    sys.exit(0)

with Session(f"settings_files_{CASE}") as s:
    prog = s.program_folder()
    config = prog / "config.ini"
    before = config.read_bytes()
    if CASE == "read_only":
        config.chmod(0o444)
    elif CASE == "link":
        dotfiles = s.tmp / "dotfiles"
        dotfiles.mkdir()
        (dotfiles / "lumidesk.ini").write_bytes(before)
        config.unlink()
        config.symlink_to(os.path.relpath(dotfiles / "lumidesk.ini", prog))
    elif CASE == "umask":
        os.umask(0o077)  # handed on to the program
    config_mode = mode(config)

    with s.step("start"):
        lumi = s.start(prog / "Lumidesk")
        view = s.wait_window("VideoForm", lumi.pid)
        if CASE == "read_only":
            box = s.wait_window(BOX, lumi.pid, timeout=10)
            s.screenshot("told-at-start")
            s.activate(box)
            s.wait_focused(box)
            s.key("Return")
            s.wait_no_window(BOX, lumi.pid)
        else:
            time.sleep(2)
            check(not s.find_windows(BOX, lumi.pid), "a box was shown at start")

    with s.step("end"):
        s.close(view)
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")

    with s.step("files"):
        for name in ("video.ini", "ocrconfig.ini", "SearchSite.lst"):
            check((prog / name).is_file(), f"{name} not written")
        if CASE == "read_only":
            check(config.read_bytes() == before, f"config.ini was changed: {config.read_bytes()!r}")
            check(mode(config) == 0o444, f"config.ini mode {mode(config):o}")
        elif CASE == "link":
            check(config.is_symlink(), "config.ini is no longer a link")
            written = (dotfiles / "lumidesk.ini").read_bytes()
            check(written.startswith(before) and b"SearchSiteIndex=" in written,
                  f"the linked file holds {written!r}")
            left = [p.name for p in list(prog.iterdir()) + list(dotfiles.iterdir())
                    if p.name.startswith((".config.ini.", ".lumidesk.ini."))]
            check(not left, f"temporary files left: {left}")
        elif CASE == "umask":
            for name in ("video.ini", "ocrconfig.ini", "SearchSite.lst"):
                check(mode(prog / name) == 0o600, f"{name} created with mode {mode(prog / name):o}")
            check(mode(config) == config_mode, f"config.ini mode {config_mode:o} became {mode(config):o}")
