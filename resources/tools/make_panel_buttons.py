#!/usr/bin/env python3
"""Writes the pictures of the control panel and of the live view's floating
panels into panel/.

Buttons are rounded tiles with a white pictogram drawn on a 24-unit grid and
scaled into the button: N is the normal state, O the hover state (lighter),
D the pressed state (darker, the pictogram one pixel lower and to the right).
Each file has the button's pixel size, so it is used as it is decoded.
"""
import os

STATES = {
    "N": {"fill": "#3A414C", "edge": "#5B6573", "shift": 0},
    "O": {"fill": "#3F78B8", "edge": "#8CB8E8", "shift": 0},
    "D": {"fill": "#244F80", "edge": "#5B8FC8", "shift": 1},
}
W = ('fill="none" stroke="#FFFFFF" stroke-width="2" stroke-linecap="round" '
     'stroke-linejoin="round"')
THICK = W.replace('stroke-width="2"', 'stroke-width="2.6"')
THIN = W.replace('stroke-width="2"', 'stroke-width="1.5"')
SOLID = 'fill="#FFFFFF"'
FONT = ('font-family="DejaVu Sans, sans-serif" font-weight="bold" text-anchor="middle" '
        'fill="#FFFFFF"')

GLYPHS = {
    "CAPTURE": f'<rect x="2.5" y="7" width="19" height="13" rx="2" {W}/>'
               f'<path d="M8 7 L9.5 4.5 H14.5 L16 7" {W}/><circle cx="12" cy="13.5" r="3.8" {W}/>',
    "ROTATE": f'<path d="M18.8 9 A7.5 7.5 0 1 0 19.5 13.5" {W}/><path d="M19.5 3.8 V9.3 H14" {W}/>',
    "NEGATIVE": f'<circle cx="12" cy="12" r="8" {W}/><path d="M12 4 A8 8 0 0 1 12 20 Z" {SOLID}/>',
    "OPEN": f'<path d="M3 6 H9.5 L11.5 8 H21 V19 H3 Z" {W}/>',
    "ZOOMIN": f'<circle cx="10" cy="10" r="6" {W}/><path d="M14.5 14.5 L20.5 20.5 M7 10 H13 M10 7 V13" {W}/>',
    "ZOOMOUT": f'<circle cx="10" cy="10" r="6" {W}/><path d="M14.5 14.5 L20.5 20.5 M7 10 H13" {W}/>',
    "COMPARE": f'<rect x="2.5" y="5" width="8.5" height="14" rx="1" {W}/>'
               f'<rect x="13" y="5" width="8.5" height="14" rx="1" {W}/>',
    "AREA": f'<rect x="4" y="5" width="16" height="14" {W} stroke-dasharray="3 2.5"/>'
            f'<rect x="2.5" y="3.5" width="3" height="3" {SOLID}/><rect x="18.5" y="17.5" width="3" height="3" {SOLID}/>',
    "EDITOR": f'<rect x="2.5" y="6" width="13" height="13" rx="1" {W}/>'
              f'<path d="M10 17 L11 13 L19 5 L22 8 L14 16 Z" fill="#FFFFFF" stroke="{{fill}}" stroke-width="1"/>',
    "NDRIVE": f'<path d="M7 19 H17.5 A3.8 3.8 0 0 0 17.8 11.4 A5.5 5.5 0 0 0 7.3 10.2 A4.4 4.4 0 0 0 7 19 Z" {W}/>'
              f'<path d="M12 17 V12.5 M9.8 14.5 L12 12.3 L14.2 14.5" {W}/>',
    "OCR": f'<path d="M3 8 V3 H8 M16 3 H21 V8 M21 16 V21 H16 M8 21 H3 V16" {W}/>'
           f'<path d="M8 8 H16 M12 8 V17" {W}/>',
    "PICASA": f'<rect x="3" y="5" width="18" height="14" rx="1" {W}/>'
              f'<path d="M5 17 L10 11 L13 14.5 L15.5 12 L19 17 Z" {SOLID}/><circle cx="16.5" cy="8.8" r="1.6" {SOLID}/>',
    "EBOOK": f'<path d="M12 6.5 C9.5 4.8 6 4.6 3 5.3 V19 C6 18.3 9.5 18.5 12 20 Z" {W}/>'
             f'<path d="M12 6.5 C14.5 4.8 18 4.6 21 5.3 V19 C18 18.3 14.5 18.5 12 20 Z" {W}/>',
    "TTS": f'<path d="M3.5 9.5 H7.5 L12.5 5 V19 L7.5 14.5 H3.5 Z" {SOLID}/>'
           f'<path d="M15.5 9 A4 4 0 0 1 15.5 15 M18 6.5 A7.5 7.5 0 0 1 18 17.5" {W}/>',
    "EXIT": f'<path d="M6.5 6.5 L17.5 17.5 M17.5 6.5 L6.5 17.5" {THICK}/>',
    "MINIMIZE": f'<path d="M6 17.5 H18" {THICK}/>',
    "SETTING": "".join(f'<rect x="10.5" y="2" width="3" height="5" rx="0.8" {SOLID} transform="rotate({a} 12 12)"/>'
                       for a in range(0, 360, 45)) + f'<circle cx="12" cy="12" r="6" {SOLID}/>'
                       f'<circle cx="12" cy="12" r="2.5" fill="{{fill}}"/>',
    "DRAW": f'<path d="M3 20 C5 16 7 21 9.5 17" {W}/>'
            f'<path d="M8.5 15.5 L9.5 11.5 L18 3 L21 6 L12.5 14.5 Z" {W}/>',
    "ICON": f'<path d="M3.5 3.5 L9.5 9.5 M9.5 4.5 V9.5 H4.5 M20.5 20.5 L14.5 14.5 M14.5 19.5 V14.5 H19.5" {W}/>',
    "SAVE": f'<path d="M4 4 H17 L20 7 V20 H4 Z" {W}/><path d="M8 4 V9 H15 V4 M7.5 20 V14 H16.5 V20" {W}/>',
    "COPY": f'<rect x="8.5" y="7.5" width="11.5" height="13.5" rx="1.5" {W}/>'
            f'<path d="M5 17 V4.5 A1.5 1.5 0 0 1 6.5 3 H15" {W}/>',
    "CUT": f'<circle cx="6.5" cy="17.5" r="3" {W}/><circle cx="17.5" cy="17.5" r="3" {W}/>'
           f'<path d="M8.3 15.2 L17 3 M15.7 15.2 L7 3" {W}/>',
    "WEB": f'<circle cx="12" cy="12" r="9" {W}/><ellipse cx="12" cy="12" rx="4" ry="9" {W}/>'
           f'<path d="M3 12 H21 M4.8 7 H19.2 M4.8 17 H19.2" {THIN}/>',
}


def document(label):
    return (f'<path d="M3.5 2.5 H15 L20.5 8 V21.5 H3.5 Z" {W}/><path d="M15 2.5 V8 H20.5" {W}/>'
            f'<text x="12" y="17.5" font-size="5.6" {FONT}>{label}</text>')


# The board face's own pictograms.
GLYPHS["MOVE"] = (f'<path d="M12 2.5 V21.5 M2.5 12 H21.5" {W}/>'
                  f'<path d="M9 5.5 L12 2.5 L15 5.5 M9 18.5 L12 21.5 L15 18.5 M5.5 9 L2.5 12 L5.5 15 '
                  f'M18.5 9 L21.5 12 L18.5 15" {W}/>')
GLYPHS["PEN"] = f'<path d="M4 20 L5 15.5 L16 4.5 L19.5 8 L8.5 19 Z M13.5 7 L17 10.5" {W}/>'
GLYPHS["SHAPE"] = (f'<rect x="2.5" y="3" width="10" height="10" {W}/><circle cx="15.5" cy="15.5" r="5.5" {W}/>')
GLYPHS["ERASER"] = (f'<path d="M3.5 15.5 L13 6 L20 13 L13.5 19.5 H7.5 Z" {W}/>'
                    f'<path d="M8.5 10.5 L15.5 17.5 M13.5 19.5 H21" {W}/>')
GLYPHS["THICKNESS"] = (f'<path d="M3.5 5.5 H20.5" stroke="#FFFFFF" stroke-width="1.2" stroke-linecap="round"/>'
                       f'<path d="M3.5 11 H20.5" stroke="#FFFFFF" stroke-width="2.6" stroke-linecap="round"/>'
                       f'<path d="M3.5 17.5 H20.5" stroke="#FFFFFF" stroke-width="4.4" stroke-linecap="round"/>')
GLYPHS["COLOR"] = (f'<circle cx="8" cy="9" r="5" fill="#FF4040"/><circle cx="16" cy="9" r="5" fill="#40C040"/>'
                   f'<circle cx="12" cy="16" r="5" fill="#4080FF"/>')
GLYPHS["LINE"] = f'<path d="M4 20 L20 4" {W}/>'
GLYPHS["RECT"] = f'<rect x="4" y="6" width="16" height="12" {W}/>'
GLYPHS["CIRCLE"] = f'<circle cx="12" cy="12" r="8" {W}/>'
GLYPHS["FILLRECT"] = f'<rect x="4" y="6" width="16" height="12" {SOLID}/>'
GLYPHS["ERASER_RECT"] = (f'<rect x="3" y="4" width="18" height="16" {W} stroke-dasharray="3 2.5"/>'
                         f'<path d="M8 16 L13 9 L17 13 L14 16 Z" {SOLID}/>')
GLYPHS["ERASER_ALL"] = (f'<rect x="3" y="4" width="18" height="16" rx="1" {W}/>'
                        f'<path d="M8 8.5 L16 15.5 M16 8.5 L8 15.5" {W}/>')

GLYPHS["PDF"] = document("PDF")
GLYPHS["DOC"] = document("DOC")
GLYPHS["TXT"] = document("TXT")

# name -> (width, height, glyph); PANEL_ buttons are the control panel's,
# VIEW_ buttons the live view's floating panels'.
BUTTONS = {}
for n in ["CAPTURE", "ROTATE", "NEGATIVE", "OPEN", "ZOOMIN", "ZOOMOUT", "COMPARE", "AREA", "EDITOR", "NDRIVE",
          "OCR", "PICASA", "EBOOK", "TTS"]:
    BUTTONS["PANEL_%s_" + n] = (33, 33, n)
for n in ["EXIT", "MINIMIZE", "SETTING"]:
    BUTTONS["PANEL_%s_" + n] = (24, 24, n)
BUTTONS["PANEL_%s_DRAW"] = (68, 27, "DRAW")
BUTTONS["PANEL_%s_ICON"] = (69, 27, "ICON")
for n, g in [("OPEN", "OPEN"), ("ZOOMIN", "ZOOMIN"), ("ZOOMOUT", "ZOOMOUT"), ("ESCAPE", "EXIT"), ("SAVE", "SAVE"),
             ("COPY", "COPY"), ("CUT", "CUT"), ("WEB", "WEB"), ("OCR", "OCR"), ("TTS", "TTS"), ("PDF", "PDF"),
             ("DOC", "DOC"), ("TXT", "TXT")]:
    BUTTONS["VIEW_%s_" + n] = (40, 40, g)
# The board face: twelve tiles, three small command tiles.
for n, g in [("OPEN", "OPEN"), ("MOVE", "MOVE"), ("PEN", "PEN"), ("SHAPE", "SHAPE"), ("SAVE", "SAVE"),
             ("ERASER", "ERASER"), ("THICKNESS", "THICKNESS"), ("COLOR", "COLOR"), ("ZOOMIN", "ZOOMIN"),
             ("ZOOMOUT", "ZOOMOUT"), ("AREA", "AREA"), ("ESCAPE", "EXIT")]:
    BUTTONS["BOARD_%s_" + n] = (33, 33, g)
for n, g in [("CONFIG", "SETTING"), ("MINIMIZE", "MINIMIZE"), ("CLOSE", "EXIT")]:
    BUTTONS["BOARD_%s_CMD_" + n] = (20, 20, g)

# The board popups' item pictures: 16 x 16, a dark pictogram.
POPUP_ITEMS = {"MENUBOX_POP_THICKNESS%d" % (i + 1): f'<path d="M3 12 H21" stroke="#20242A" stroke-width="{w}" '
                                                   f'stroke-linecap="round"/>'
               for i, w in enumerate([1, 2, 3.2, 4.4, 5.6, 7])}
for name, glyph in [("LINE", "LINE"), ("RECTANGLE", "RECT"), ("CIRCLE", "CIRCLE"), ("FILLRECT", "FILLRECT"),
                    ("ERASER", "ERASER"), ("ERASER_RECT", "ERASER_RECT"), ("ERASER_ALL", "ERASER_ALL")]:
    POPUP_ITEMS["MENUBOX_POP_" + name] = GLYPHS[glyph].replace("#FFFFFF", "#20242A")


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'{body}</svg>\n')


def tile(w, h, glyph, state):
    s = STATES[state]
    size = min(w, h) * (0.66 if min(w, h) < 30 else 0.68)
    k = size / 24
    x = (w - size) / 2 + s["shift"]
    y = (h - size) / 2 + s["shift"]
    r = min(w, h) / 5
    # The three small buttons overlap by a few pixels; their tiles keep clear.
    m = 3 if w < 30 else 0.75
    body = GLYPHS[glyph].replace("{fill}", s["fill"])
    return svg(w, h, f'<rect x="{m}" y="{m}" width="{w - 2 * m}" height="{h - 2 * m}" rx="{r:.1f}" '
                     f'fill="{s["fill"]}" stroke="{s["edge"]}" stroke-width="1.5"/>'
                     f'<g transform="translate({x:.2f} {y:.2f}) scale({k:.4f})">{body}</g>')


def background():
    # The live face: 158 x 326, the title band, the navigation well and the
    # marks of the two track bars.
    sun = (f'<circle cx="0" cy="0" r="2.6" {SOLID}/>' +
           "".join(f'<path d="M0 -4.2 V-5.6" stroke="#FFFFFF" stroke-width="1.2" stroke-linecap="round" '
                   f'transform="rotate({a})"/>' for a in range(0, 360, 45)))
    contrast = (f'<circle cx="0" cy="0" r="4.6" fill="none" stroke="#FFFFFF" stroke-width="1.2"/>'
                f'<path d="M0 -4.6 A4.6 4.6 0 0 1 0 4.6 Z" {SOLID}/>')
    return svg(158, 326,
               '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="#39414D"/><stop offset="1" stop-color="#1B1F25"/></linearGradient>'
               '</defs>'
               '<rect x="1" y="1" width="156" height="324" rx="12" fill="url(#g)" stroke="#6C7786" '
               'stroke-width="2"/>'
               '<path d="M2 38 H156" stroke="#56606E" stroke-width="1"/>'
               '<rect x="11" y="45" width="136" height="86" rx="4" fill="#0E1115" stroke="#56606E"/>'
               f'<g transform="translate(15 154.5)">{sun}</g><g transform="translate(15 168.5)">{contrast}</g>')


def board_face():
    # The board face: 186 x 208 with 12 clear units on the left, where the
    # live face's left edge is, so both faces share the panel's left edge.
    return svg(186, 208,
               '<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="#39414D"/><stop offset="1" stop-color="#1B1F25"/></linearGradient>'
               '</defs>'
               '<rect x="13" y="16" width="156" height="190" rx="12" fill="url(#g)" stroke="#6C7786" '
               'stroke-width="2"/><path d="M14 52 H168" stroke="#56606E" stroke-width="1"/>')


def title(w, h, text):
    return svg(w, h, f'<text x="{w / 2}" y="{h - 1}" font-size="{h}" {FONT}>{text}</text>')


def iconized():
    # The iconised panel: 70 x 58, a rounded tile with the camera.
    k = 34 / 24
    return svg(70, 58, '<rect x="1" y="1" width="68" height="56" rx="12" fill="#2F3640" stroke="#8CB8E8" '
                       f'stroke-width="2"/><g transform="translate(18 12) scale({k:.4f})">{GLYPHS["CAPTURE"]}</g>')


def main():
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "panel")
    os.makedirs(out, exist_ok=True)
    files = {}
    for pattern, (w, h, glyph) in BUTTONS.items():
        for state in STATES:
            files[pattern % state] = tile(w, h, glyph, state)
    files["PANEL_BACKGROUND"] = background()
    files["PANEL_TITLE_LDESK"] = title(62, 10, "LUMIDESK")
    files["PANEL_TITLE_PAGEWELL"] = title(66, 10, "PAGEWELL")
    files["PANEL_ICONIZE"] = iconized()
    files["PANEL_BOARD"] = board_face()
    for name, body in POPUP_ITEMS.items():
        files[name] = svg(16, 16, f'<g transform="scale(0.6667)">{body}</g>')
    for name, text in files.items():
        with open(os.path.join(out, name + ".svg"), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
