#!/usr/bin/python3
"""Reader.exe against the engine's own program over the whole set of camera frames.

    camera_set.py READER [FRAME_DIR] [NAME... | --held-out]

For each frame (made by tests/outside/ocr-reader/camera_frames.py when
FRAME_DIR lacks it): the engine's program with --psm 3 and --psm 6, and the
reader's text and PDF (its text layer through pdftotext -raw), each scored as the
difflib ratio of the whitespace-free NFKC text against the truth. One OpenMP
thread each; the engine's two runs and the reader's text run follow each
other, so the machine's load falls on all three alike, and the reader's CPU
time (user + system of the child) is compared with each of the engine's.
--held-out: the held-out frames (other fonts, texts and seeds, which no
decision of the reader is tuned on), their goal rows named so.
Prints the table, then the speed rows: the camera frames, one-line areas,
and every page the engine reads (score > 0.5), each as the sum of the
reader's CPU time over the engine's, against --psm 3 (the goal's yardstick:
the engine's own page layout) and against --psm 6. A page counts against a
mode only where that mode reads it: on a camera frame --psm 3 often takes
the page for a picture and reads little of it, in a fraction of the time.
"""
import difflib
import os
import resource
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(HERE, "..", "..", "tests", "outside", "ocr-reader", "camera_frames.py")
ENV = dict(os.environ, OMP_THREAD_LIMIT="1")


def score(truth, got):
    a = "".join(unicodedata.normalize("NFKC", truth).split())
    b = "".join(unicodedata.normalize("NFKC", got).split())
    return difflib.SequenceMatcher(None, a, b, autojunk=False).ratio()


def run(argv):
    """Exit status and CPU seconds of the child."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    code = subprocess.run(argv, env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return code, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def read(path):
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    reader = argv[1]
    frames = argv[2] if len(argv) > 2 else tempfile.mkdtemp(prefix="camera-set-")
    held_out = argv[3:] == ["--held-out"]
    names = [] if held_out else argv[3:]
    names = names or subprocess.run(["/usr/bin/python3", GENERATOR, "--list-held-out" if held_out else "--list"],
                                    check=True, capture_output=True, text=True).stdout.split()
    label = "held-out " if held_out else ""
    missing = [n for n in names if not os.path.exists(f"{frames}/{n}.jpg")]
    if missing:
        subprocess.run(["/usr/bin/python3", GENERATOR, frames] + missing, check=True)
    work = tempfile.mkdtemp(prefix="camera-set-out-")
    print("| frame | psm 3 | psm 6 | reader text | reader PDF | reader exit | CPU reader/psm 3 | CPU reader/psm 6 |")
    print("|---|---|---|---|---|---|---|---|")
    modes = ("3", "6")
    # Per yardstick: the reader's CPU seconds and the engine's, summed; the worst frame's ratio.
    camera = {m: [0.0, 0.0] for m in modes}
    worst = {m: (0.0, "") for m in modes}
    groups = {m: {"one-line areas": [0.0, 0.0], f"pages --psm {m} reads (> 0.5)": [0.0, 0.0]} for m in modes}
    for name in names:
        src = f"{frames}/{name}.jpg"
        truth = read(f"{frames}/{name}.truth")
        psm = {}
        for mode in ("3", "6"):
            base = f"{work}/{name}.psm{mode}"
            code, cpu = run(["tesseract", src, base, "--psm", mode, "-l", "kor+eng"])
            psm[mode] = (score(truth, read(base + ".txt")), cpu)
        out = f"{work}/{name}.txt"
        code, cpu = run([reader, "48", "2", src, out])
        text = score(truth, read(out))
        pdf = f"{work}/{name}.pdf"
        run([reader, "48", "1", src, pdf])
        # The layer in the order it is drawn: the order search and copy follow.
        layer = subprocess.run(["pdftotext", "-raw", pdf, "-"], capture_output=True, text=True).stdout \
            if os.path.exists(pdf) else ""
        for m in modes:
            engine = psm[m][1]
            group = "one-line areas" if name.startswith(("line-", "area-cut-")) else \
                f"pages --psm {m} reads (> 0.5)" if psm[m][0] > 0.5 else None
            if group:
                groups[m][group][0] += cpu
                groups[m][group][1] += engine
            if not name.startswith(("clean-", "line-", "area-", "held-clean-")):
                camera[m][0] += cpu
                camera[m][1] += engine
                # Against --psm 3 only the frames it reads: where it reads little its time says nothing.
                if engine > 0 and (m == "6" or psm[m][0] > 0.5):
                    worst[m] = max(worst[m], (cpu / engine, name))
        ratios = " | ".join(f"{cpu:.2f}/{psm[m][1]:.2f} s = {cpu / psm[m][1] if psm[m][1] > 0 else 0:.2f}"
                            for m in modes)
        print(f"| {name} | {psm['3'][0]:.3f} | {psm['6'][0]:.3f} | {text:.3f} | {score(truth, layer):.3f} | {code} "
              f"| {ratios} |", flush=True)
    print()
    for m in modes:
        if camera[m][1] > 0:
            goal_row(f"ocr: Reader.exe / tesseract --psm {m}, {label}camera frames, text, CPU",
                     camera[m][0] / camera[m][1], 1.3)
            which = "worst frame" if m == "6" else "worst frame it reads"
            goal_row(f"ocr: Reader.exe / tesseract --psm {m}, {label}{which} ({worst[m][1]})", worst[m][0], 1.6)
        for group, (reader_cpu, engine_cpu) in groups[m].items():
            if engine_cpu > 0:
                goal_row(f"ocr: Reader.exe / tesseract --psm {m}, {label}{group}, CPU", reader_cpu / engine_cpu, 1.3)
    return 0


def goal_row(what, value, goal):
    """A row of scripts/bench.sh's table of goals, as the benchmark programs print them."""
    print(f"goal | {what:<64} | {value:9.3f}    | <= {goal:<7g}    | {'met' if value <= goal else 'NOT met'}")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
