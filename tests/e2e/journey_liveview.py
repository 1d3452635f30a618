"""The panel's picture commands seen in the live picture itself: rotate lays
the page flat, four zoom clicks grow it by about 10 % and four shrink it back,
negative inverts it and turns back."""
from lumie2e import Panel, Session, check

PAGE = (242, 240, 230)  # the synthetic camera's paper
PAGE_NEGATIVE = tuple(255 - c for c in PAGE)


def page_box(shot, rect, colour=PAGE):
    """Extent (w, h) of the paper in the live view, or None: the columns and
    rows where paper is common, so the panel's small thumbnail of it does not
    count."""
    x0, y0, w, h = rect
    cols, rows = {}, {}
    for y in range(y0, y0 + h, 6):
        for x in range(x0, x0 + w, 6):
            if all(abs(a - b) <= 16 for a, b in zip(shot.pixel(x, y), colour)):
                cols[x] = cols.get(x, 0) + 1
                rows[y] = rows.get(y, 0) + 1
    if not cols:
        return None
    xs = [x for x, n in cols.items() if n >= max(cols.values()) / 4]
    ys = [y for y, n in rows.items() if n >= max(rows.values()) / 4]
    return (max(xs) - min(xs), max(ys) - min(ys))


with Session("liveview") as s:
    prog = s.program_folder()
    with s.step("start"):
        lumi = s.start(prog / "Lumidesk")
        view = s.wait_window("VideoForm", lumi.pid)
        panel = Panel(s, s.wait_window("MainForm", lumi.pid))
        # The first start turns the picture by 90 degrees: the paper stands upright.
        box = s.wait("the upright paper", lambda: (lambda b: b if b and b[1] > b[0] else None)(
            page_box(s.screenshot(), view.rect)))

    with s.step("rotate"):
        panel.click(Panel.ROTATE)
        flat = s.wait("the paper to lie flat", lambda: (lambda b: b if b and b[0] > b[1] * 1.3 else None)(
            page_box(s.screenshot("rotated"), view.rect)))

    with s.step("zoom"):
        # Each click zooms by 2.5 %: wait for each before the next.
        width = flat[0]
        for i in range(4):
            panel.click(Panel.ZOOM_IN)
            width = s.wait(f"the paper to grow after click {i + 1}", lambda: (lambda b: b and b[0] > width and b[0])(
                page_box(s.screenshot(), view.rect)))
        check(width > flat[0] * 1.06, f"the paper grew from {flat[0]} to only {width} pixels")
        for i in range(4):
            panel.click(Panel.ZOOM_OUT)
            width = s.wait(f"the paper to shrink after click {i + 1}", lambda: (lambda b: b and b[0] < width and b[0])(
                page_box(s.screenshot(), view.rect)))
        check(abs(width - flat[0]) <= 12, f"the paper is {width} pixels wide after zooming back, not {flat[0]}")

    with s.step("negative"):
        panel.click(Panel.NEGATIVE)
        s.wait("the paper in negative", lambda: (lambda sh: sh.share_near(view.rect, PAGE_NEGATIVE, 16, 6) > 0.2 and
                                                 sh.share_near(view.rect, PAGE, 16, 6) < 0.01)(s.screenshot("negative")))
        panel.click(Panel.NEGATIVE)
        s.wait("the paper back in positive", lambda: s.screenshot().share_near(view.rect, PAGE, 16, 6) > 0.2)

    with s.step("end"):
        panel.click(Panel.EXIT)
        check(s.wait_exit(lumi) == 0, "Lumidesk did not exit with status 0")
