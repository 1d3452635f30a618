#!/usr/bin/env python3
"""Writes the English button pictures of the book windows into buttons/.

Each picture is a 64 by 64 rounded tile with a white pictogram. N is the
normal state, O the hover state (lighter), D the pressed state (darker, the
pictogram one pixel lower and to the right).
"""
import os

SIZE = 64
STATES = {
    "N": {"fill": "#2F6FA8", "edge": "#1F4F7A", "shift": 0},
    "O": {"fill": "#4A8ACB", "edge": "#2F6FA8", "shift": 0},
    "D": {"fill": "#225784", "edge": "#173C5C", "shift": 1},
}
W = 'fill="none" stroke="#FFFFFF" stroke-width="3.5" stroke-linecap="round" stroke-linejoin="round"'
SOLID = 'fill="#FFFFFF"'
FONT = 'font-family="DejaVu Sans, sans-serif" font-weight="bold" text-anchor="middle" fill="#FFFFFF"'


def gear():
    teeth = "".join(
        f'<rect x="29" y="10" width="6" height="10" rx="1.5" {SOLID} transform="rotate({a} 32 32)"/>'
        for a in range(0, 360, 45))
    return teeth + f'<circle cx="32" cy="32" r="14" {SOLID}/><circle cx="32" cy="32" r="6" fill="{{fill}}"/>'


def open_book():
    return (f'<path d="M32 20 C26 15 18 15 12 17 L12 47 C18 45 26 45 32 50 Z" {W}/>'
            f'<path d="M32 20 C38 15 46 15 52 17 L52 47 C46 45 38 45 32 50 Z" {W}/>')


def book_zoom():
    return (f'<path d="M28 22 C23 18 16 18 11 20 L11 46 C16 44 23 44 28 48 Z" {W}/>'
            f'<path d="M28 22 C31 19 35 18 38 18" {W}/>'
            f'<circle cx="41" cy="33" r="9" {W}/><path d="M47.5 39.5 L54 46" {W}/>')


def pdf():
    return (f'<path d="M18 10 L38 10 L48 20 L48 54 L18 54 Z" {W}/><path d="M38 10 L38 20 L48 20" {W}/>'
            f'<text x="33" y="43" font-size="13" {FONT}>PDF</text>')


def cross():
    thick = W.replace('stroke-width="3.5"', 'stroke-width="5"')
    return f'<path d="M20 20 L44 44 M44 20 L20 44" {thick}/>'


def folder():
    return f'<path d="M10 20 L26 20 L30 25 L54 25 L54 48 L10 48 Z" {W}/>'


def two_pages(left_marked):
    mark_x = 12 if left_marked else 33
    return (f'<rect x="{mark_x}" y="14" width="19" height="28" {SOLID} opacity="0.35"/>'
            f'<rect x="12" y="14" width="19" height="28" {W}/><rect x="33" y="14" width="19" height="28" {W}/>'
            f'<path d="M{mark_x + 9.5} 44 L{mark_x + 9.5} 55 M{mark_x + 4.5} 50 L{mark_x + 9.5} 55 '
            f'L{mark_x + 14.5} 50" {W}/>')


def save_in():
    return folder() + f'<path d="M32 29 L32 43 M26 37 L32 43 L38 37" {W}/>'


def start_page():
    return (f'<path d="M18 10 L38 10 L48 20 L48 54 L18 54 Z" {W}/><path d="M38 10 L38 20 L48 20" {W}/>'
            f'<text x="33" y="46" font-size="20" {FONT}>1</text>')


PICTURES = {
    "CONFIG": (gear, "NOD"),
    "CREATEEBOOK": (open_book, "NOD"),
    "CREATEORVIXZOOM": (book_zoom, "NOD"),
    "CREATEPDF": (pdf, "NOD"),
    "EXIT": (cross, "NOD"),
    "FILEOPEN": (folder, "NOD"),
    "SAVELEFT": (lambda: two_pages(True), "NOD"),
    "SAVERIGHT": (lambda: two_pages(False), "NOD"),
    "SAVEIN": (save_in, "N"),
    "STARTPAGE": (start_page, "N"),
}


def tile(body, state):
    s = STATES[state]
    body = body.replace("{fill}", s["fill"])
    shift = s["shift"]
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
            f'viewBox="0 0 {SIZE} {SIZE}">'
            f'<rect x="1" y="1" width="62" height="62" rx="10" fill="{s["fill"]}" stroke="{s["edge"]}" '
            f'stroke-width="2"/>'
            f'<g transform="translate({shift} {shift})">{body}</g></svg>\n')


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "buttons")
    os.makedirs(out, exist_ok=True)
    for name, (draw, states) in PICTURES.items():
        for state in states:
            with open(os.path.join(out, f"ENGLISHRES_PNG_{state}_{name}.svg"), "w") as f:
                f.write(tile(draw(), state))


if __name__ == "__main__":
    main()
