#!/usr/bin/python3
"""Pages as a document camera sees them, with the text they carry.

    camera_frames.py OUT_DIR [NAME...]   writes NAME.jpg and NAME.truth (its text) for each frame
    camera_frames.py --list              names every frame of the set
    camera_frames.py --list-held-out     names the held-out frames (other fonts, texts and seeds)

A page of our own sentences is drawn at 300 dpi, then laid on a dark noisy
desk the way a camera above the desk frames it: turned, slightly skewed,
filling 85-90 % of the frame, lit unevenly, a little blurred, JPEG 85, no
density. "clean-*" pages are the 300 dpi page itself, with its density.
A name always gives the same file, whatever frames are made with it: the
grain of the desk and the sensor noise come from the C library's generator
(Pillow's noise), which is seeded from the name before each frame.
"""
import ctypes
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

FONTS = "/usr/share/fonts/truetype/"
SERIF_KO = FONTS + "nanum/NanumMyeongjo.ttf"
SANS_KO = FONTS + "nanum/NanumGothic.ttf"
SERIF_EN = FONTS + "dejavu/DejaVuSerif.ttf"
SANS_EN_BOLD = FONTS + "dejavu/DejaVuSans-Bold.ttf"
DPI = 300
PAPER = {"A4": (210, 297), "B5": (176, 250), "A5": (148, 210), "A4 across": (297, 210)}

# Korean prose, one sentence a line; the reader's tests draw the first twenty.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "korean_sentences.txt"), encoding="utf-8") as f:
    KOREAN = f.read().splitlines()

ENGLISH = [
    "The morning train was late again, so most of us read the paper on the platform.",
    "A small library at the end of our street opens every weekend and lends old maps.",
    "She wrote the recipe on the back of an envelope and left it by the kettle.",
    "Students in the second year prepare their projects long before the spring exams.",
    "The new museum shows how farmers lived in the valley two hundred years ago.",
    "While waiting for the bus he decided to write a short letter to his brother.",
    "Last year the company sold more bicycles than ever and hired twelve new people.",
    "In autumn the hills turn red and yellow and walkers come from every town nearby.",
    "Our teacher told us to think slowly whenever a problem looked too hard at first.",
    "Every morning my grandfather sweeps the yard and waters the plants by the gate.",
    "The council met on Tuesday to hear what people think about the traffic downtown.",
    "Before the journey they checked the maps and packed two extra pairs of socks.",
    "Children played in the park until the sun went down behind the old water tower.",
    "Regular exercise and a varied diet matter more than any single expensive habit.",
    "The harvest fair sells local apples, honey and bread at very reasonable prices.",
    "Looking through the old album, he remembered the summer they spent by the sea.",
    "The research team built a lighter frame from a material nobody had tried before.",
    "During the winter holiday our family visited cousins in a quiet fishing village.",
    "The meeting ran long, so lunch was a quick sandwich eaten at the desk.",
    "The novel follows ordinary people through one hard year with warmth and humour.",
]

MIXED = [
    "2024년 3월 15일 오후 2시에 본관 301호에서 Project Kickoff 회의가 열린다.",
    "참가 신청은 www.example.org 에서 받으며 정원은 120명이다.",
    "새 모델 LX-500의 무게는 1.8 kg이고 배터리는 약 12시간 간다.",
    "Python 3.11 버전부터 오류 메시지가 더 자세하게 표시된다.",
    "이번 분기 매출은 4억 7천만 원으로 지난 분기보다 8.5% 늘었다.",
    "서울에서 부산까지 KTX로 2시간 40분쯤 걸린다.",
    "회의 자료는 PDF 파일로 정리해서 금요일까지 Email로 보내 주세요.",
    "도서관은 평일 09:00부터 21:00까지, 주말에는 18:00까지 연다.",
    "USB 메모리에 저장된 사진 350장을 노트북으로 옮겼다.",
    "제품 번호 A-1024와 B-2048은 같은 공장에서 만들어졌다.",
    "온도가 영하 5도 아래로 내려가면 Water Pipe가 얼 수 있다.",
    "이 강의는 Data Science 입문 과정으로 모두 16주 동안 진행된다.",
    "택배 상자의 크기는 40 x 30 x 25 cm이고 무게는 3kg 이하이다.",
    "Open Source 프로그램을 쓰면 비용을 30% 넘게 줄일 수 있다.",
    "버스 7번과 152번이 시청 앞 정류장에 선다.",
    "2층 회의실의 Wi-Fi 이름은 Meeting-Room-2 이다.",
]


def font(path, points):
    return ImageFont.truetype(path, round(points * DPI / 72))


def wrap(draw, text, fnt, width):
    """Lines of text no wider than width, broken at blanks."""
    lines, line = [], ""
    for word in text.split(" "):
        trial = word if not line else line + " " + word
        if draw.textlength(trial, font=fnt) <= width or not line:
            line = trial
        else:
            lines.append(line)
            line = word
    if line:
        lines.append(line)
    return lines


def blank_page(paper):
    w, h = (round(mm / 25.4 * DPI) for mm in PAPER[paper])
    return Image.new("RGB", (w, h), "white")


def text_page(paper, sentences, fontpath, points, columns=1, spacing=1.6, margin_mm=22, heading=None,
              heading_font=None, heading_scale=2, gutter_mm=8, balanced=False):
    """Sentences as running paragraphs (three sentences each) in one or more columns, under a heading
    across them all where one is given (in its own font and size if given); balanced: the columns
    share the lines evenly, as a newspaper's do, instead of each filling the page; returns page, truth."""
    page = blank_page(paper)
    d = ImageDraw.Draw(page)
    fnt = font(fontpath, points)
    margin = round(margin_mm / 25.4 * DPI)
    top = margin
    if heading:
        big = font(heading_font or fontpath, points * heading_scale)
        while d.textlength(heading, font=big) > page.width - 2 * margin:
            big = font(heading_font or fontpath, big.size * 72 / DPI - 1)
        d.text((margin, margin), heading, font=big, fill=(20, 20, 20))
        top = margin + 2 * big.size
    gutter = round(gutter_mm / 25.4 * DPI)
    colw = (page.width - 2 * margin - (columns - 1) * gutter) // columns
    step = round(points * DPI / 72 * spacing)
    lines = []
    for p in range(0, len(sentences), 3):
        lines += wrap(d, " ".join(sentences[p:p + 3]), fnt, colw)
        lines.append("")
    per_column = (page.height - top - margin) // step
    if balanced:
        per_column = min(per_column, -(-len(lines) // columns))
    truth = [heading] if heading else []
    for c in range(columns):
        chunk = lines[c * per_column:(c + 1) * per_column]
        x = margin + c * (colw + gutter)
        for i, line in enumerate(chunk):
            d.text((x, top + i * step), line, font=fnt, fill=(20, 20, 20))
        truth += chunk
    return page, "\n".join(truth)


def one_line_page(paper, sentence, fontpath, points):
    """A sheet holding one line of print across its middle."""
    page = blank_page(paper)
    d = ImageDraw.Draw(page)
    fnt = font(fontpath, points)
    while d.textlength(sentence, font=fnt) > page.width * 0.85:
        points -= 1
        fnt = font(fontpath, points)
    x = (page.width - d.textlength(sentence, font=fnt)) / 2
    d.text((x, page.height * 0.45), sentence, font=fnt, fill=(20, 20, 20))
    return page, sentence


def table_page(paper):
    page = blank_page(paper)
    d = ImageDraw.Draw(page)
    fnt = font(SANS_KO, 12)
    head = font(SANS_KO, 16)
    margin = round(20 / 25.4 * DPI)
    truth = ["2024년 지역별 판매 현황"]
    d.text((margin, margin), truth[0], font=head, fill="black")
    rows = [["지역", "품목", "수량", "금액(원)"]]
    items = [("서울", "Notebook", "120", "15,600,000"), ("부산", "Monitor", "85", "8,925,000"),
             ("대구", "Keyboard", "240", "2,160,000"), ("인천", "Mouse", "310", "1,240,000"),
             ("광주", "Printer", "42", "6,090,000"), ("대전", "Camera", "57", "9,405,000"),
             ("울산", "Speaker", "96", "2,880,000"), ("수원", "Tablet", "73", "11,680,000"),
             ("창원", "Router", "64", "3,200,000"), ("전주", "Scanner", "38", "4,560,000")]
    rows += [list(r) for r in items]
    colx = [0, 0.22, 0.52, 0.70, 1.0]
    width = page.width - 2 * margin
    top = margin + round(head.size * 2.2)
    rowh = round(fnt.size * 2.4)
    for r, row in enumerate(rows):
        y = top + r * rowh
        for c, cell in enumerate(row):
            d.text((margin + colx[c] * width + fnt.size * 0.6, y + rowh * 0.25), cell, font=fnt, fill="black")
        truth.append(" ".join(row))
    for r in range(len(rows) + 1):
        d.line([(margin, top + r * rowh), (margin + width, top + r * rowh)], fill="black", width=3)
    for x in colx:
        d.line([(margin + x * width, top), (margin + x * width, top + len(rows) * rowh)], fill="black", width=3)
    y = top + len(rows) * rowh + rowh
    for line in wrap(d, " ".join(MIXED[:6]), fnt, width):
        d.text((margin, y), line, font=fnt, fill="black")
        truth.append(line)
        y += round(fnt.size * 1.7)
    return page, "\n".join(truth)


def heading_picture_page(paper):
    page = blank_page(paper)
    d = ImageDraw.Draw(page)
    margin = round(22 / 25.4 * DPI)
    head = font(SANS_EN_BOLD, 22)
    title = "Notes from the River Valley"
    d.text((margin, margin), title, font=head, fill="black")
    # A picture: a sky, hills and a sun, in the page's top half.
    top = margin + round(head.size * 2)
    pw, ph = page.width - 2 * margin, round(page.height * 0.28)
    pic = Image.new("RGB", (pw, ph))
    pd = ImageDraw.Draw(pic)
    for y in range(ph):
        pd.line([(0, y), (pw, y)], fill=(110 + y * 100 // ph, 150 + y * 60 // ph, 200))
    pd.ellipse([pw * 0.7, ph * 0.1, pw * 0.85, ph * 0.1 + pw * 0.15], fill=(250, 220, 90))
    pd.polygon([(0, ph), (pw * 0.3, ph * 0.45), (pw * 0.6, ph), ], fill=(60, 110, 60))
    pd.polygon([(pw * 0.35, ph), (pw * 0.7, ph * 0.55), (pw, ph * 0.8), (pw, ph)], fill=(40, 90, 50))
    page.paste(pic, (margin, top))
    fnt = font(SERIF_EN, 11)
    y = top + ph + round(fnt.size * 1.5)
    truth = [title]
    for p in range(0, 12, 3):
        for line in wrap(d, " ".join(ENGLISH[p:p + 3]), fnt, pw):
            d.text((margin, y), line, font=fnt, fill=(20, 20, 20))
            truth.append(line)
            y += round(fnt.size * 1.6)
        y += round(fnt.size * 1.6)
    return page, "\n".join(truth)


def page_of(kind):
    if kind == "eng":
        return text_page("A4", ENGLISH, SERIF_EN, 11)
    if kind == "kor":
        return text_page("B5", KOREAN, SERIF_KO, 12)
    if kind == "korA4":
        return text_page("A4", KOREAN, SERIF_KO, 11)
    if kind == "mixed":
        return text_page("B5", MIXED, SANS_KO, 12)
    if kind == "kor2":
        return text_page("A4", KOREAN, SERIF_KO, 11, columns=2)
    if kind == "eng2":
        return text_page("A4", ENGLISH, SERIF_EN, 10, columns=2)
    if kind == "table":
        return table_page("B5")
    if kind == "kor2head":
        return text_page("A4", KOREAN, SERIF_KO, 11, columns=2, heading="오늘의 동네 소식과 생활 정보")
    if kind == "eng2head":
        return text_page("A4", ENGLISH, SERIF_EN, 10, columns=2, heading="News from the Valley and the Town")
    if kind == "line-eng":
        return one_line_page("A5", ENGLISH[0], SERIF_EN, 14)
    if kind == "line-kor":
        return one_line_page("A5", KOREAN[1], SERIF_KO, 14)
    if kind == "picture":
        return heading_picture_page("A4")
    if kind == "korwide":  # 10 pt with wide line spacing
        return text_page("A4", KOREAN, SERIF_KO, 10, spacing=2.4)
    raise ValueError(kind)


def camera_frame(page, size, skew, turn, fill, seed, mask=None, desk_colour=(48, 40, 34), over=None, shadow=None):
    """The page on a desk as a camera of the given size frames it; mask: where the paper is, if not all of it;
    over(frame, box): draws what lies over the paper (box: where the paper lies, left, top, width, height);
    shadow: a band of shadow over the frame, desk and paper alike (shadow_band's light, middle, height, angle)."""
    rnd = random.Random(seed)
    fw, fh = size
    if turn:
        page = page.rotate(turn, expand=True)
    if mask is None:
        mask = Image.new("L", page.size, 255)
    page = page.rotate(skew, resample=Image.BICUBIC, expand=True, fillcolor="black")
    mask = mask.rotate(skew, resample=Image.BICUBIC, expand=True, fillcolor=0)
    scale = min(fw * fill / page.width, fh * fill / page.height)
    ps = (round(page.width * scale), round(page.height * scale))
    page = page.resize(ps, Image.LANCZOS)
    mask = mask.resize(ps, Image.LANCZOS)
    # A desk, dark unless told otherwise, with a grain of its own.
    desk = Image.new("RGB", size, desk_colour)
    desk = ImageChops.add(desk, Image.effect_noise(size, 18).convert("RGB"), offset=-128)
    x = (fw - ps[0]) // 2 + rnd.randint(-fw // 50, fw // 50)
    y = (fh - ps[1]) // 2 + rnd.randint(-fh // 60, fh // 60)
    x, y = max(0, min(fw - ps[0], x)), max(0, min(fh - ps[1], y))
    desk.paste(page, (x, y), mask)
    if shadow:
        desk = shadow_band(desk, *shadow)
    if over:
        over(desk, (x, y) + ps)
    # Light falling off to about 60 % across the frame from one side.
    side = 2 * max(size)
    light = Image.linear_gradient("L").resize((side, side))
    light = light.rotate(rnd.choice([0, 90, 180, 270]) + rnd.uniform(-30, 30), resample=Image.BILINEAR)
    light = light.crop(((side - fw) // 2, (side - fh) // 2, (side + fw) // 2, (side + fh) // 2))
    light = light.point(lambda v: 255 - v * 0.6)
    frame = ImageChops.multiply(desk, Image.merge("RGB", [light] * 3))
    frame = frame.filter(ImageFilter.GaussianBlur(0.9))
    noise = Image.effect_noise(size, 6).convert("RGB")
    frame = ImageChops.add(frame, noise, scale=1.0, offset=-128)
    return frame


# name: (page kind, frame size or None for the clean 300 dpi page, skew in degrees, quarter turn, fill)
FRAMES = {
    "eng-a4-2048-skew2.5": ("eng", (2048, 1536), 2.5, 0, 0.88),
    "mixed-b5-2048-skew-2.5": ("mixed", (2048, 1536), -2.5, 0, 0.87),
    "kor-b5-2048-skew1": ("kor", (2048, 1536), 1.0, 0, 0.89),
    "mixed-b5-2048-straight": ("mixed", (2048, 1536), 0.0, 0, 0.88),
    "mixed-b5-1920-skew1.5": ("mixed", (1920, 1080), 1.5, 0, 0.90),
    "kor-a4-2048-skew-1.5": ("korA4", (2048, 1536), -1.5, 0, 0.88),
    "kor2-a4-2048-skew1": ("kor2", (2048, 1536), 1.0, 0, 0.89),
    "eng2-a4-1920-skew-2": ("eng2", (1920, 1080), -2.0, 0, 0.88),
    "table-b5-2048-skew2": ("table", (2048, 1536), 2.0, 0, 0.88),
    "picture-a4-2048-skew-1": ("picture", (2048, 1536), -1.0, 0, 0.87),
    "kor-b5-2048-turn90-skew1.5": ("kor", (2048, 1536), 1.5, 90, 0.88),
    "kor-b5-2048-turn180-skew1": ("kor", (2048, 1536), 1.0, 180, 0.89),
    "eng-a4-2048-turn180-skew2.5": ("eng", (2048, 1536), 2.5, 180, 0.88),
    "eng-a4-1920-turn270-skew-1": ("eng", (1920, 1080), -1.0, 270, 0.88),
    "mixed-b5-1280-skew1": ("mixed", (1280, 720), 1.0, 0, 0.90),
    "eng-a4-1280-skew-2": ("eng", (1280, 720), -2.0, 0, 0.90),
    "kor2-a4-1920-turn90-skew-3": ("kor2", (1920, 1080), -3.0, 90, 0.88),
    # Skewed past the engine's own skew search, which stops at 7 degrees.
    "eng-a4-2048-skew8": ("eng", (2048, 1536), 8.0, 0, 0.88),
    "kor-b5-2048-skew-7.5": ("kor", (2048, 1536), -7.5, 0, 0.88),
    "mixed-b5-2048-skew15": ("mixed", (2048, 1536), 15.0, 0, 0.90),
    # Two columns under a heading that runs across both.
    "kor2head-a4-2048-skew1": ("kor2head", (2048, 1536), 1.0, 0, 0.89),
    "eng2head-a4-2048-skew-1.5": ("eng2head", (2048, 1536), -1.5, 0, 0.89),
    "clean-kor2head-a4": ("kor2head", None, 0, 0, 1),
    # A sheet holding one line, lying on the desk any way round.
    "line-eng-a5-2048-skew1": ("line-eng", (2048, 1536), 1.0, 0, 0.85),
    "line-kor-a5-2048-skew-1": ("line-kor", (2048, 1536), -1.0, 0, 0.85),
    "line-eng-a5-2048-turn90-skew1": ("line-eng", (2048, 1536), 1.0, 90, 0.85),
    "line-kor-a5-2048-turn180": ("line-kor", (2048, 1536), 0.0, 180, 0.85),
    "clean-korwide-a4": ("korwide", None, 0, 0, 1),
    "clean-eng-a4": ("eng", None, 0, 0, 1),
    "clean-kor2-a4": ("kor2", None, 0, 0, 1),
}


# ---- Areas and pages in fonts and conditions of their own: a heading alone, one
# line as the live view cuts it, an area through three lines, blank paper, and
# clean serif pages of Korean body text in other fonts.
SERIF_KO2 = FONTS + "unfonts-core/UnBatang.ttf"
LIBERATION = FONTS + "liberation/LiberationSerif-Regular.ttf"
SERIF_KO_UN = FONTS + "unfonts-core/UnBatang.ttf"
SERIF_EN_LIB = FONTS + "liberation2/LiberationSerif-Regular.ttf"
SANS_EN_LIB = FONTS + "liberation2/LiberationSans-Regular.ttf"
URW = "/usr/share/fonts/opentype/urw-base35/"
C059 = URW + "C059-Roman.otf"
BOOKMAN = URW + "URWBookman-Light.otf"


def live_area(picture, seed):
    """A picture as an area of the live view gives it: a little blurred, grain, JPEG later."""
    rnd = random.Random(seed)
    picture = picture.filter(ImageFilter.GaussianBlur(0.7))
    noise = Image.effect_noise(picture.size, 5 + rnd.random()).convert("RGB")
    return ImageChops.add(picture, noise, scale=1.0, offset=-128)


def line_area(text, fontpath, pixels, margin, paper=(242, 240, 232)):
    """One line of print cut round its ink, with a margin of the given share of its height."""
    fnt = ImageFont.truetype(fontpath, pixels)
    probe = Image.new("RGB", (round(fnt.getlength(text)) + 4 * pixels, 4 * pixels), paper)
    ImageDraw.Draw(probe).text((2 * pixels, pixels), text, font=fnt, fill=(25, 25, 30))
    left, top, right, bottom = ImageChops.difference(probe, Image.new("RGB", probe.size, paper)).getbbox()
    m = round(margin * (bottom - top))
    return probe.crop((left - m, top - m, right + m, bottom + m))


def heading_page():
    page = blank_page("A4")
    d = ImageDraw.Draw(page)
    fnt = font(C059, 96)
    word = "Harvest"
    w = d.textlength(word, font=fnt)
    d.text(((page.width - w) / 2, page.height * 0.3), word, font=fnt, fill=(15, 15, 15))
    return page, word


def cut_through_area(fontpath, pixels, sentences, above, below):
    """Three lines of a page; the area keeps the middle one whole and parts of the lines round it,
    reaching the given shares of the line pitch above and below it."""
    fnt = ImageFont.truetype(fontpath, pixels)
    lines = sentences[3:6]
    step = round(pixels * 1.5)
    width = 44 * pixels
    page = Image.new("RGB", (width, 4 * step), (245, 243, 236))
    d = ImageDraw.Draw(page)
    for i, line in enumerate(lines):
        d.text((40, step // 2 + i * step), line, font=fnt, fill=(20, 20, 20))
    top = step // 2 + step - round(step * above)
    bottom = step // 2 + 2 * step + round(step * below)
    return page.crop((20, top, width - 20, bottom)), lines[1]


def serif_page(fontpath):
    """30 lines of Korean body text in 12 pt, one sentence a line, some sentences twice."""
    page = blank_page("A4")
    d = ImageDraw.Draw(page)
    fnt = font(fontpath, 12)
    margin = round(22 / 25.4 * DPI)
    step = round(12 * DPI / 72 * 1.7)
    lines = (KOREAN * 2)[:30]
    for i, line in enumerate(lines):
        d.text((margin, margin + i * step), line, font=fnt, fill=(20, 20, 20))
    return page, "\n".join(lines)


def blank_area(falloff):
    """Plain paper, its light falling off by the given share from top to bottom."""
    paper = Image.new("RGB", (640, 480), (236, 234, 226))
    light = Image.linear_gradient("L").resize((640, 480)).point(lambda v: 255 - v * falloff)
    return ImageChops.multiply(paper, Image.merge("RGB", [light] * 3)), ""


MIXED_LINE = "2024년 봄 학기 Data Science 강의는 3월 4일 월요일에 시작합니다."
LINE_EN = ENGLISH[1]

# name: () -> (picture, truth, density): a number of dots per inch, None for an area as the live view
# gives it (no density), "as is" for a picture without a density that is neither blurred nor grained.
AREAS = {
    "clean-heading-a4": lambda: heading_page() + (DPI,),
    "clean-kor-myeongjo12-a4": lambda: serif_page(SERIF_KO) + (DPI,),
    "clean-kor-unbatang12-a4": lambda: serif_page(SERIF_KO2) + (DPI,),
    "line-eng-liberation-tight": lambda: (line_area(LINE_EN, LIBERATION, 44, 0), LINE_EN, None),
    "line-eng-c059-margin3": lambda: (line_area(ENGLISH[4], C059, 40, 0.03), ENGLISH[4], None),
    "line-eng-bookman-tight": lambda: (line_area(ENGLISH[8], BOOKMAN, 38, 0), ENGLISH[8], None),
    "line-eng-liberation-margin3": lambda: (line_area(ENGLISH[12], LIBERATION, 34, 0.03), ENGLISH[12], None),
    "line-mixed-unbatang-margin3": lambda: (line_area(MIXED_LINE, SERIF_KO2, 44, 0.03), MIXED_LINE, None),
    # Heavy print filling a tight area: its darkest parts could pass for a desk round paper.
    "line-eng-c059-tight": lambda: (line_area(ENGLISH[1], C059, 37, 0), ENGLISH[1], None),
    "line-eng-liberation-tight-large": lambda: (line_area(ENGLISH[3], LIBERATION, 47, 0), ENGLISH[3], None),
    "area-cut-lines-eng": lambda: cut_through_area(LIBERATION, 46, ENGLISH, 0.4, 0.45) + (None,),
    "area-cut-lines-kor-unbatang": lambda: cut_through_area(SERIF_KO2, 30, KOREAN, 0.25, 0.3) + (None,),
    # The same on their side: the camera turned a quarter.
    "line-mixed-unbatang-side": lambda: (line_area(MIXED_LINE, SERIF_KO2, 44, 0.03).transpose(Image.ROTATE_270),
                                         MIXED_LINE, None),
    "area-cut-lines-kor-unbatang-side": lambda: (lambda p, t: (p.transpose(Image.ROTATE_90), t, None))(
        *cut_through_area(SERIF_KO2, 30, KOREAN, 0.25, 0.3)),
    # Upside down: the page read from across the desk.
    "line-eng-liberation-upside-down": lambda: (line_area(ENGLISH[8], SERIF_EN_LIB, 40, 0).rotate(180), ENGLISH[8],
                                                None),
    "line-eng-bookman-margin30-upside-down": lambda: (line_area(ENGLISH[1], BOOKMAN, 40, 0.3).rotate(180),
                                                      ENGLISH[1], None),
    "area-blank-640": lambda: blank_area(0.4) + ("as is",),
    "area-blank-flat-640": lambda: blank_area(0) + ("as is",),
}


def write_area(out_dir, name):
    picture, truth, dpi = AREAS[name]()
    if dpi == "as is":
        picture.save(f"{out_dir}/{name}.jpg", quality=85)
    elif dpi:
        picture.save(f"{out_dir}/{name}.jpg", quality=90, dpi=(dpi, dpi))
    else:
        live_area(picture, sum(name.encode())).save(f"{out_dir}/{name}.jpg", quality=85)
    with open(f"{out_dir}/{name}.truth", "w", encoding="utf-8") as f:
        f.write(truth + "\n")


# ---- Pages and camera conditions beyond the set above: an open book, a
# photograph on the page, a keystoned page, a shadow band, grey paper. ----


def book_spread(fold_light, seed, texts=None, fontpath=SERIF_KO_UN, points=11, reach_share=0.1):
    """Two B5 pages side by side, the left before the right; the fold darkens to fold_light of the paper's light
    over reach_share of a page each side (a curled, shaded gutter when wide)."""
    texts = texts or KOREAN
    left, tl = text_page("B5", texts[:9], fontpath, points, margin_mm=18)
    right, tr = text_page("B5", texts[9:18], fontpath, points, margin_mm=18)
    w, h = left.size
    spread = Image.new("RGB", (2 * w, h), "white")
    spread.paste(left, (0, 0))
    spread.paste(right, (w, 0))
    # The paper curves down into the fold: darker the nearer it is.
    reach = w * reach_share
    shade = Image.new("L", (2 * w, 1))
    shade.putdata([round(255 * (1 - (1 - fold_light) * max(0.0, 1 - abs(x - w) / reach) ** 2)) for x in range(2 * w)])
    shade = shade.resize(spread.size)
    spread = ImageChops.multiply(spread, Image.merge("RGB", [shade] * 3))
    return spread, tl + "\n" + tr


def busy_photo(pw, ph, rnd):
    """Leaves, stones, branches: edges in every direction."""
    photo = Image.effect_noise((pw, ph), 60).convert("RGB")
    pd = ImageDraw.Draw(photo)
    for _ in range(900):
        x, y, r = rnd.uniform(0, pw), rnd.uniform(0, ph), rnd.uniform(4, 60)
        colour = tuple(rnd.randint(0, 255) for _ in range(3))
        if rnd.random() < 0.5:
            pd.ellipse([x - r, y - r * rnd.uniform(0.2, 1), x + r, y + r], fill=colour)
        else:
            pd.line([(x, y), (x + rnd.uniform(-3, 3) * r, y + rnd.uniform(-3, 3) * r)], fill=colour,
                    width=rnd.randint(2, 12))
    return photo.filter(ImageFilter.GaussianBlur(1.2))


def sky_photo(pw, ph, rnd):
    """A pale sky with clouds over a dark strip of land: flattened, the land is grain."""
    photo = Image.linear_gradient("L").resize((pw, ph)).point(lambda v: 255 - v // 4).convert("RGB")
    pd = ImageDraw.Draw(photo)
    for _ in range(60):
        x, y, r = rnd.uniform(0, pw), rnd.uniform(0, ph * 0.7), rnd.uniform(30, 150)
        pd.ellipse([x - r, y - r / 3, x + r, y + r / 3], fill=(250, 250, 252))
    pd.rectangle([0, ph * 0.8, pw, ph], fill=(60, 70, 50))
    return photo.filter(ImageFilter.GaussianBlur(6))


def night_photo(pw, ph, rnd):
    """A night sky: nearly black, with stars."""
    photo = Image.effect_noise((pw, ph), 40).convert("RGB").point(lambda v: v // 4)
    pd = ImageDraw.Draw(photo)
    for _ in range(3000):
        x, y, r = rnd.uniform(0, pw), rnd.uniform(0, ph), rnd.uniform(1, 6)
        c = rnd.randint(150, 255)
        pd.ellipse([x - r, y - r, x + r, y + r], fill=(c, c, c // 2))
    return photo


ENGLISH_CAPTION = "Figure 3. Stones and fallen leaves by the river, photographed in late October."


def photo_page(photo_of=busy_photo, share=0.55, caption=ENGLISH_CAPTION, body_text=" ".join(ENGLISH[4:7]),
               caption_font=None, body_font=None):
    """A4: a heading-less page with a photograph (share of the page high), its caption and three lines of body text."""
    page = blank_page("A4")
    d = ImageDraw.Draw(page)
    margin = round(22 / 25.4 * DPI)
    pw, ph = page.width - 2 * margin, round(page.height * share)
    page.paste(photo_of(pw, ph, random.Random(7)), (margin, margin))
    cap = font(caption_font or C059, 10)
    y = margin + ph + round(cap.size * 0.8)
    truth = []
    for line in wrap(d, caption, cap, pw):
        d.text((margin, y), line, font=cap, fill=(30, 30, 30))
        truth.append(line)
        y += round(cap.size * 1.5)
    body = font(body_font or BOOKMAN, 11)
    y += round(body.size * 1.2)
    for line in wrap(d, body_text, body, pw)[:3]:
        d.text((margin, y), line, font=body, fill=(20, 20, 20))
        truth.append(line)
        y += round(body.size * 1.6)
    return page, "\n".join(truth)


def keystoned(page, narrower, top=True):
    """The page as a camera not straight above it sees it: one end narrower by that share; with its paper mask."""
    w, h = page.size
    inset = w * narrower / 2
    # Where each corner of the output comes from in the page (PIL's perspective maps output to input).
    quad = [(inset, 0), (w - inset, 0), (w, h), (0, h)] if top else [(0, 0), (w, 0), (w - inset, h), (inset, h)]
    coeffs = perspective_coeffs(quad, [(0, 0), (w, 0), (w, h), (0, h)])
    warped = page.transform((w, h), Image.PERSPECTIVE, coeffs, Image.BICUBIC, fillcolor="black")
    mask = Image.new("L", (w, h), 255).transform((w, h), Image.PERSPECTIVE, coeffs, Image.BICUBIC, fillcolor=0)
    return warped, mask


def perspective_coeffs(out_quad, in_quad):
    """PIL's eight coefficients taking out_quad's corners to in_quad's."""
    rows, rhs = [], []
    for (x, y), (u, v) in zip(out_quad, in_quad):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y])
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y])
        rhs += [u, v]
    # Gaussian elimination on the 8x8 system.
    m = [r + [b] for r, b in zip(rows, rhs)]
    for c in range(8):
        p = max(range(c, 8), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(8):
            if r != c:
                f = m[r][c] / m[c][c]
                m[r] = [a - f * b for a, b in zip(m[r], m[c])]
    return [m[i][8] / m[i][i] for i in range(8)]


def shadow_band(page, light, top, height, angle):
    """A hard-edged band of shadow across the page: light of the paper's light inside it."""
    w, h = page.size
    band = Image.new("L", (2 * w, 2 * h), 255)
    middle = h // 2 + top * h  # the band's middle, in the page's pixels moved by half a page
    ImageDraw.Draw(band).rectangle([0, middle - height * h / 2, 2 * w, middle + height * h / 2], fill=round(255 * light))
    band = band.rotate(angle, resample=Image.BILINEAR, center=(w, middle)).crop((w // 2, h // 2, w // 2 + w, h // 2 + h))
    band = band.filter(ImageFilter.GaussianBlur(3))
    return ImageChops.multiply(page, Image.merge("RGB", [band.resize(page.size)] * 3))


def grey_page(ink, paper):
    """Light ink on grey paper: the text page with its darks lifted to ink and its whites dimmed to paper."""
    page, truth = text_page("A4", ENGLISH[:15], SERIF_EN_LIB, 11)
    return page.point(lambda v: ink + v * (paper - ink) // 255), truth


def condition_frame(name):
    """The frame and its truth for a frame of the block below."""
    seed = sum(name.encode())
    if name.startswith("edge-shadow-"):
        return edge_shadow_frame(name)
    if name.startswith("book-"):
        fold, size, skew, *spread_of = CONDITIONS[name]
        spread, truth = book_spread(fold, seed, *spread_of)
        return camera_frame(spread, size, skew, 0, 0.9, seed), truth
    if name.startswith("photo-"):
        page, truth = photo_page(*CONDITIONS[name]) if CONDITIONS[name] else photo_page()
        if name.endswith("-clean"):
            return page, truth
        return camera_frame(page, (2048, 1536), -2.0, 0, 0.88, seed), truth
    if name.startswith("keystone-"):
        page, truth = text_page("A4", ENGLISH[:15], SERIF_EN_LIB, 11)
        warped, mask = keystoned(page, CONDITIONS[name], top=name.endswith("top"))
        return camera_frame(warped, (2048, 1536), 0.5, 0, 0.9, seed, mask), truth
    if name.startswith("shadow-"):
        page, truth = text_page("B5", KOREAN[:15], SERIF_KO_UN, 11)
        page = shadow_band(page, CONDITIONS[name], 0.3, 0.15, 8)
        return camera_frame(page, (2048, 1536), -1.0, 0, 0.88, seed), truth
    if name.startswith("grey-"):
        page, truth = grey_page(*CONDITIONS[name])
        return camera_frame(page, (2048, 1536), 1.5, 0, 0.88, seed), truth
    raise ValueError(name)


# name: the condition's measure (the fold's light with the frame's size and skew, the photograph and its
# share of the page's height, the shadow's light, the keystone's narrowing, the grey page's ink and paper)
CONDITIONS = {
    "book-b5x2-2048-fold0.45": (0.45, (2048, 1536), 1.0),
    "book-b5x2-2048-fold0.35": (0.35, (2048, 1536), 1.0),
    "book-b5x2-1920-fold0.55": (0.55, (1920, 1080), -1.5),
    # Other serif spreads, and a gutter shaded over a third of each page as a curled book's is.
    "book-eng-p052-b5x2-2048-fold0.35": (0.35, (2048, 1536), 1.0, ENGLISH, URW + "P052-Roman.otf", 11),
    "book-kor-myeongjo-b5x2-2048-fold0.35": (0.35, (2048, 1536), 0.5, KOREAN, SERIF_KO, 11),
    "book-kor-unbatang-b5x2-2048-gutter0.25": (0.25, (2048, 1536), 1.0, KOREAN, SERIF_KO_UN, 11, 0.4),
    "book-eng-bookman-b5x2-1920-gutter0.3": (0.3, (1920, 1080), 1.5, ENGLISH, BOOKMAN, 10, 0.35),
    "book-eng-liberation-b5x2-2048-gutter0.2": (0.2, (2048, 1536), 0.5, ENGLISH, SERIF_EN_LIB, 11, 0.45),
    "photo-a4-2048-skew-2": None,
    "photo-sky-a4-2048-skew-2": (sky_photo, 0.7),
    "photo-night-a4-2048-skew-2": (night_photo, 0.7),
    # Korean beside the photograph: its caption and body text and their faces, a sans and a serif; "-clean":
    # the 300 dpi page itself.
    "photo-kor-gothic-a4-2048-skew-2": (busy_photo, 0.55, "풍경 (2025년 7월)", " ".join(KOREAN[15:21]), SANS_KO,
                                        SANS_KO),
    "photo-kor-gothic-a4-clean": (busy_photo, 0.55, "풍경 (2025년 7월)", " ".join(KOREAN[15:21]), SANS_KO, SANS_KO),
    "photo-kor-batang-a4-2048-skew-2": (busy_photo, 0.55, "풍경 (2025년 7월)", " ".join(KOREAN[18:24]), SERIF_KO_UN,
                                        SERIF_KO_UN),
    "keystone-a4-2048-0.10top": 0.10,
    "keystone-a4-2048-0.12bottom": 0.12,
    "shadow-b5-2048-band0.45": 0.45,
    "shadow-b5-2048-band0.30": 0.30,
    "shadow-b5-2048-band0.22": 0.22,
    "grey-a4-2048-ink110-paper185": (110, 185),
    "grey-a4-2048-ink90-paper200": (90, 200),
}
# ---- end of the block ----


# ---- A shadow over a sheet's edge (on the paper alone, or on the desk beyond it too), and Korean beside a
# photograph of another kind (a street of houses), in fonts and texts of their own.
NANUM_SQUARE = FONTS + "nanum/NanumSquareR.ttf"
NANUM_BARUN = FONTS + "nanum/NanumBarunGothic.ttf"


def houses_photo(pw, ph, rnd):
    """A street of houses under a pale sky: walls, roofs and rows of dark windows, hard straight edges."""
    photo = Image.new("RGB", (pw, ph), (205, 218, 232))
    pd = ImageDraw.Draw(photo)
    x = 0.0
    while x < pw:
        w, top = rnd.uniform(0.12, 0.25) * pw, rnd.uniform(0.25, 0.5) * ph
        pd.rectangle([x, top, x + w, ph], fill=tuple(rnd.randint(90, 200) for _ in range(3)))
        pd.polygon([(x - 8, top), (x + w / 2, top - rnd.uniform(0.05, 0.15) * ph), (x + w + 8, top)],
                   fill=tuple(rnd.randint(40, 120) for _ in range(3)))
        win = w / 7
        for wy in range(round(top + win), round(ph * 0.85 - 2 * win), round(2.2 * win)):
            for k in range(3):
                wx = x + win * (1 + 2 * k)
                pd.rectangle([wx, wy, wx + win, wy + 1.4 * win], fill=(30, 35, 45))
        x += w
    pd.rectangle([0, ph * 0.9, pw, ph], fill=(70, 70, 75))
    return photo.filter(ImageFilter.GaussianBlur(1.5))


def edge_shadow_frame(name):
    paper, texts, fontpath, points, size, skew, band, over_desk = EDGE_SHADOWS[name]
    page, truth = text_page(paper, texts, fontpath, points)
    seed = sum(name.encode())
    if over_desk:
        return camera_frame(page, size, skew, 0, 0.88, seed, shadow=band), truth
    return camera_frame(shadow_band(page, *band), size, skew, 0, 0.88, seed), truth


# name: (paper, texts, font, points, frame size, skew, (the shadow's light, its middle as a share of the page's
# height, or of the frame's where it falls on the desk too, its height, its angle), whether it falls on the desk too)
EDGE_SHADOWS = {
    "edge-shadow-kor-nanumsquare-a4-2048-band0.30": ("A4", KOREAN[4:19], NANUM_SQUARE, 11, (2048, 1536), 1.5,
                                                     (0.30, 0.06, 0.16, 5), False),
    "edge-shadow-eng-c059-a4-2048-band0.20": ("A4", ENGLISH[2:17], C059, 11, (2048, 1536), -2.0,
                                              (0.20, 0.93, 0.2, -4), False),
    "edge-shadow-eng-libsans-b5-2048-band0.30-desk": ("B5", ENGLISH[5:20], SANS_EN_LIB, 11, (2048, 1536), 1.0,
                                                      (0.30, 0.1, 0.14, -5), True),
    "edge-shadow-kor-barun-b5-1920-band0.20-desk": ("B5", KOREAN[8:23], NANUM_BARUN, 11, (1920, 1080), -1.0,
                                                    (0.20, 0.9, 0.16, 4), True),
}
CONDITIONS.update({name: None for name in EDGE_SHADOWS})
HOUSES = (houses_photo, 0.5, "골목길의 오후 (2024년 5월)", " ".join(KOREAN[6:12]), NANUM_BARUN, NANUM_BARUN)
CONDITIONS["photo-kor-barun-houses-a4-clean"] = HOUSES
CONDITIONS["photo-kor-barun-houses-a4-2048-skew-2"] = HOUSES
# ---- end of the shadows over an edge and the street of houses ----


# ---- Layouts as a new user brings them: a newspaper page of five columns under a headline, a
# magazine page with a pull quote, a form, a receipt, a heading alone on a sheet, an open book whose
# pages curl into the gutter, a sheet partly covered by a hand, a sheet on a white desk. Fonts and
# texts of their own; the held-out set has the same kinds in others.
NEWS_KOREAN = [
    "지난달 문을 닫았던 중앙시장 골목에 이번 주부터 다시 가게 불이 켜지기 시작했다.",
    "상인회는 낡은 전선을 모두 바꾸고 골목 입구에 새 간판을 달았다고 밝혔다.",
    "첫날 아침부터 채소와 생선을 사려는 주민들이 몰려 골목이 발 디딜 틈 없이 붐볐다.",
    "시는 시장 주변 도로에 주차장 두 곳을 새로 만들고 주말에는 셔틀버스를 운행한다.",
    "떡집을 운영하는 김 씨는 손님들이 돌아와서 삼십 년 장사 중 가장 기쁜 날이라고 말했다.",
    "청년 상인 열두 명도 빈 점포를 빌려 수제 과자와 커피를 파는 가게를 열었다.",
    "구청은 다음 달까지 시장 지붕을 고치고 화장실과 쉼터를 더 짓기로 했다.",
    "한편 인근 초등학교 학생들은 시장 벽에 골목의 옛 모습을 담은 그림을 그렸다.",
    "그림에는 장날마다 북적이던 사십 년 전 골목과 지금 상인들의 얼굴이 함께 담겼다.",
    "시장 안 작은 도서관도 다시 문을 열어 저녁마다 어르신을 위한 글쓰기 수업을 한다.",
    "상인회장은 골목이 살아나려면 젊은 손님이 자주 찾아와야 한다고 강조했다.",
    "이를 위해 매달 마지막 토요일에는 밤늦게까지 먹거리 장터와 작은 공연을 연다.",
    "첫 공연에는 동네 중학교 관악부가 나와 귀에 익은 노래 여러 곡을 들려주었다.",
    "비가 오는 날에도 장을 볼 수 있도록 골목 전체에 투명한 천막을 씌울 계획이다.",
    "시장 사람들은 올겨울 김장철이 골목이 다시 살아났는지 알려 줄 것이라고 말했다.",
    "구청 누리집에는 가게마다 여는 시간과 파는 물건을 정리한 안내가 올라와 있다.",
    "주민들은 골목 이름을 새로 지어 달라는 공모에 벌써 이백 건이 넘는 의견을 보냈다.",
    "새 이름은 다음 달 주민 투표로 정해 골목 입구의 안내판에 새겨질 예정이다.",
]
NOTE_KOREAN = [
    "다음 주 화요일부터 아파트 지하 주차장 바닥을 새로 칠하는 공사를 시작합니다.",
    "공사 기간에는 지상 주차장과 학교 앞 공영 주차장을 이용해 주시기 바랍니다.",
    "공사는 구역별로 사흘씩 진행되며 칠이 마르는 동안에는 차를 댈 수 없습니다.",
    "구역마다 공사 날짜는 엘리베이터 안 게시판과 관리사무소 앞에 붙여 두었습니다.",
    "냄새가 날 수 있으니 공사 기간에는 지하 창고 문을 닫아 두시기 바랍니다.",
    "공사 중에 차를 옮기지 못하는 분은 미리 관리사무소에 연락해 주십시오.",
    "감자 세 개와 양파 한 개를 잘게 썰어 버터를 두른 냄비에 볶는다.",
    "양파가 투명해지면 우유 두 컵과 물 한 컵을 붓고 약한 불에서 이십 분 끓인다.",
    "감자가 부드럽게 익으면 불을 끄고 조금 식힌 뒤 믹서로 곱게 간다.",
    "다시 냄비에 붓고 소금과 후추로 간을 맞춘 다음 한소끔 더 끓인다.",
    "그릇에 담고 잘게 썬 파와 구운 빵 조각을 얹으면 따뜻한 감자 수프가 된다.",
    "남은 수프는 식혀서 냉장고에 넣어 두면 이틀 안에 다시 데워 먹을 수 있다.",
]
MAGAZINE_ENGLISH = [
    "Five years ago the flat roof above the bus depot held nothing but gravel and pigeons.",
    "Today it grows beans, tomatoes, herbs and enough lettuce for the school kitchen next door.",
    "The garden began when a retired nurse asked the depot manager for a few empty crates.",
    "She filled them with soil from her allotment and carried them up the fire stairs by hand.",
    "By the second summer a dozen neighbours were climbing the same stairs every evening.",
    "They rigged a pump to lift rain water from the gutters into a row of old bathtubs.",
    "Engineers from the council checked that the roof could carry the extra weight safely.",
    "Now the beds are lined with felt so that roots never reach the roof below them.",
    "On Saturdays the gardeners sell what they cannot eat at a stall beside the ticket office.",
    "The money pays for seeds, tools and a small shed where the children keep their boots.",
    "Bees arrived on their own in the third year and now live in two hives by the chimney.",
    "Other depots in the city have asked for plans, and two have already started digging.",
    "The gardeners say the best harvest is not the food but the people they have met.",
    "Visitors are welcome on the first Sunday of each month if they bring a pair of gloves.",
]
MAGAZINE_QUOTE = "We planted a few beans on a roof and ended up with a whole neighbourhood"
BOOK_ENGLISH = [
    "The house stood at the end of a lane that nobody in the village cared to mend.",
    "In winter the ruts froze hard and in spring they filled with water the colour of tea.",
    "Martha had lived there for forty years and knew every stone by the sound of her boots.",
    "Each morning she walked to the post office, whether or not she expected a letter.",
    "The clerk kept a chair by the stove for her and a cup that nobody else was allowed to use.",
    "They spoke about the weather, the price of coal and the boys who had gone to the city.",
    "One day in March a letter did come, in a hand she had not seen for many years.",
    "She carried it home unopened and set it on the table beside the bread and the lamp.",
    "For a whole day she looked at it while she swept the floor and mended a torn sleeve.",
    "In the evening she opened it with a kitchen knife and read it slowly twice through.",
    "Her brother wrote that he was coming home and asked whether the old room was free.",
    "Martha laughed aloud in the empty kitchen, for the room had waited for him all along.",
    "The next week she aired the blankets, beat the rug and painted the window frame blue.",
    "Neighbours who saw her on the ladder shook their heads and offered to help her down.",
    "She thanked them kindly and went on painting until the light was gone from the sky.",
    "On the day he came the lane was dry at last and the cherry tree was white with flowers.",
    "He stood at the gate a long time before he lifted the latch and walked up the path.",
    "Neither of them said much that night, but the lamp burned late in both windows.",
]

NANUM_SQUARE_BOLD = FONTS + "nanum/NanumSquareB.ttf"
NANUM_CODING = FONTS + "nanum/NanumGothicCoding.ttf"
NIMBUS_ROMAN = URW + "NimbusRoman-Regular.otf"
NIMBUS_ROMAN_BOLD = URW + "NimbusRoman-Bold.otf"
NIMBUS_ROMAN_ITALIC = URW + "NimbusRoman-Italic.otf"
SANS_NARROW_BOLD = FONTS + "liberation2/LiberationSansNarrow-Bold.ttf"
SERIF_CONDENSED = FONTS + "dejavu/DejaVuSerifCondensed.ttf"


def magazine_page(texts, fontpath, title, title_font, quote, quote_font):
    """A4: a title across the page, two columns of 10 pt body text, and a pull quote between rules a third
    of the way down the second column, larger and in a face of its own."""
    page = blank_page("A4")
    d = ImageDraw.Draw(page)
    margin = round(20 / 25.4 * DPI)
    gutter = round(7 / 25.4 * DPI)
    colw = (page.width - 2 * margin - gutter) // 2
    head = font(title_font, 26)
    d.text((margin, margin), title, font=head, fill=(15, 15, 15))
    top = margin + round(head.size * 1.8)
    fnt, big = font(fontpath, 10), font(quote_font, 17)
    step, quote_step = round(fnt.size * 1.55), round(big.size * 1.35)
    lines = []
    for p in range(0, len(texts), 3):
        lines += wrap(d, " ".join(texts[p:p + 3]), fnt, colw) + [""]
    quoted = wrap(d, quote, big, colw - big.size)
    half = (len(lines) + len(quoted) * quote_step // step + 2) // 2
    first, second = lines[:half], lines[half:]
    before = len(second) // 3
    truth = [title]
    for i, line in enumerate(first):
        d.text((margin, top + i * step), line, font=fnt, fill=(20, 20, 20))
    truth += first
    x, y = margin + colw + gutter, top
    for line in second[:before]:
        d.text((x, y), line, font=fnt, fill=(20, 20, 20))
        y += step
    y += step // 2
    d.line([(x, y), (x + colw, y)], fill=(150, 40, 40), width=5)
    y += step // 2
    for line in quoted:
        d.text((x + big.size // 2, y), line, font=big, fill=(150, 40, 40))
        y += quote_step
    y += step // 3
    d.line([(x, y), (x + colw, y)], fill=(150, 40, 40), width=5)
    y += step
    for line in second[before:]:
        d.text((x, y), line, font=fnt, fill=(20, 20, 20))
        y += step
    return page, "\n".join(truth + second[:before] + quoted + second[before:])


def form_page(title, fields, choices, closing, label_font, value_font):
    """A4: a form's title, a grid of labelled boxes (filled in where a value is given), a row of
    tick boxes with their labels and a closing line."""
    page = blank_page("A4")
    d = ImageDraw.Draw(page)
    margin = round(20 / 25.4 * DPI)
    width = page.width - 2 * margin
    head, label, value = font(label_font, 20), font(label_font, 12), font(value_font, 12)
    d.text(((page.width - d.textlength(title, font=head)) / 2, margin), title, font=head, fill=(10, 10, 10))
    truth = [title]
    top, rowh, split = margin + round(head.size * 2.2), round(label.size * 2.6), margin + round(width * 0.28)
    for r, (name, filled) in enumerate(fields):
        y = top + r * rowh
        d.rectangle([margin, y, split, y + rowh], fill=(228, 228, 228), outline=(30, 30, 30), width=3)
        d.rectangle([split, y, margin + width, y + rowh], outline=(30, 30, 30), width=3)
        d.text((margin + label.size * 0.6, y + (rowh - label.size) / 2), name, font=label, fill=(10, 10, 10))
        if filled:
            d.text((split + label.size * 0.8, y + (rowh - value.size) / 2), filled, font=value, fill=(20, 30, 90))
        truth.append((name + " " + filled).strip())
    y = top + len(fields) * rowh + rowh
    x, box = margin, round(label.size * 0.8)
    for choice in choices:
        d.rectangle([x, y + label.size * 0.15, x + box, y + label.size * 0.15 + box], outline=(30, 30, 30), width=3)
        d.text((x + box * 1.6, y), choice, font=label, fill=(10, 10, 10))
        x += box * 3 + d.textlength(choice, font=label)
    truth.append(" ".join(choices))
    y += rowh * 2
    for line in wrap(d, closing, label, width):
        d.text((margin, y), line, font=label, fill=(10, 10, 10))
        truth.append(line)
        y += round(label.size * 1.6)
    return page, "\n".join(truth)


def receipt_strip(header, items, footer, fontpath):
    """A receipt: a strip of paper 80 mm wide, its header centred, items with their count and amount in
    columns, rules, the footer (the total first, larger); as long as it needs to be."""
    fnt, big = font(fontpath, 9), font(fontpath, 13)
    w = round(80 / 25.4 * DPI)
    margin = round(6 / 25.4 * DPI)
    step = round(fnt.size * 1.6)
    page = Image.new("RGB", (w, 6 * w), "white")
    d = ImageDraw.Draw(page)
    y = margin + step
    truth = []

    def centred(text, f):
        nonlocal y
        d.text(((w - d.textlength(text, font=f)) / 2, y), text, font=f, fill=(30, 30, 30))
        truth.append(text)
        y += round(f.size * 1.6)

    def rule():
        nonlocal y
        for x in range(margin, w - margin, 24):
            d.line([(x, y + step // 3), (x + 12, y + step // 3)], fill=(60, 60, 60), width=3)
        y += step

    def row(cells, f=fnt):
        nonlocal y
        name, *rest = cells
        d.text((margin, y), name, font=f, fill=(30, 30, 30))
        right = w - margin
        for cell, at in zip(reversed(rest), (right, right - w * 0.28)):
            d.text((at - d.textlength(cell, font=f), y), cell, font=f, fill=(30, 30, 30))
        truth.append(" ".join(cells))
        y += round(f.size * 1.6)

    centred(header[0], big)
    for line in header[1:]:
        centred(line, fnt)
    rule()
    for item in items:
        row(item)
    rule()
    row(list(footer[0]), big)
    for line in footer[1:]:
        if isinstance(line, tuple):
            row(list(line))
        else:
            rule() if line == "-" else centred(line, fnt)
    return page.crop((0, 0, w, y + step * 2)), "\n".join(truth)


def heading_sheet(paper, heading, fontpath, points):
    """A sheet holding a heading alone, a third of the way down."""
    page = blank_page(paper)
    d = ImageDraw.Draw(page)
    fnt = font(fontpath, points)
    d.text(((page.width - d.textlength(heading, font=fnt)) / 2, page.height * 0.3), heading, font=fnt,
           fill=(15, 15, 15))
    return page, heading


def curled(spread, dip, reach_share):
    """An open book whose pages curl down into the gutter: near the fold the pages sink away from the
    camera, so they narrow and shorten towards it. Returns the spread and its paper mask."""
    w, h = spread.size
    half, reach = w // 2, w // 2 * reach_share
    mask = Image.new("L", spread.size, 255)
    strips = []
    for x0 in range(0, w, 4):
        x1 = min(w, x0 + 4)
        quad = []
        for x in (x0, x1):
            side = 1 if x >= half else -1
            d = abs(x - half)
            t = max(0.0, 1 - d / reach)
            source = half + side * (d + dip * reach * (1 - t * t))
            scale = 1 - 0.5 * dip * t * t
            quad.append((source, h / 2 - h / 2 / scale, h / 2 + h / 2 / scale))
        (sa, ta, ba), (sb, tb, bb) = quad
        strips.append(((x0, 0, x1, h), (sa, ta, sa, ba, sb, bb, sb, tb)))
    warped = spread.transform(spread.size, Image.MESH, strips, Image.BICUBIC, fillcolor="black")
    mask = mask.transform(spread.size, Image.MESH, strips, Image.BILINEAR, fillcolor=0)
    return warped, mask


def hand_over(skin):
    """A hand reaching in from the frame's lower right and resting on the sheet's corner: a palm, four
    fingers and an arm, in a dark skin's tone."""
    def draw(frame, box):
        x, y, w, h = box
        d = ImageDraw.Draw(frame)
        palm = (x + w * 0.97, y + h * 0.93)
        d.polygon([(palm[0] - w * 0.10, palm[1] - h * 0.02), (frame.width, palm[1] - h * 0.12),
                   (frame.width, frame.height), (palm[0] + w * 0.02, frame.height)], fill=skin)
        d.ellipse([palm[0] - w * 0.16, palm[1] - h * 0.08, palm[0] + w * 0.12, palm[1] + h * 0.09], fill=skin)
        for i, (dx, dy) in enumerate([(-0.30, -0.06), (-0.31, 0.0), (-0.29, 0.05), (-0.24, 0.09)]):
            tip = (palm[0] + w * dx, palm[1] + h * dy)
            thick = round(w * (0.045 - 0.004 * i))
            d.line([(palm[0] - w * 0.08, palm[1] + h * dy * 0.6), tip], fill=skin, width=thick)
            d.ellipse([tip[0] - thick / 2, tip[1] - thick / 2, tip[0] + thick / 2, tip[1] + thick / 2], fill=skin)
        shade = tuple(max(0, c - 25) for c in skin)
        d.line([(palm[0] - w * 0.10, palm[1] + h * 0.085), (palm[0] + w * 0.02, palm[1] + h * 0.09)], fill=shade,
               width=round(w * 0.01))
    return draw


def layout_frame(row, seed):
    """A row of LAYOUTS or HELD_LAYOUTS: its frame (or its clean page), truth, and whether it is the
    300 dpi page itself."""
    kind, size, skew, *made = row
    mask, desk, over = None, (48, 40, 34), None
    if kind == "book":
        fold, dip, texts, fontpath, points, reach = made
        spread, truth = book_spread(fold, seed, texts, fontpath, points, reach)
        page, mask = curled(spread, dip, reach * 1.5)
    elif kind == "covered":
        skin, *text = made
        page, truth = text_page(*text)
        over = hand_over(skin)
    elif kind == "desk":
        desk, *text = made
        page, truth = text_page(*text)
    else:
        page, truth = {"news": text_page, "magazine": magazine_page, "form": form_page, "receipt": receipt_strip,
                       "heading": heading_sheet}[kind](*made[0], **(made[1] if len(made) > 1 else {}))
    if size is None:
        return page, truth, True
    fill = 0.9 if kind == "receipt" else 0.88
    return camera_frame(page, size, skew, 0, fill, seed, mask, desk, over), truth, False


NEWS_KO = ("A4 across", NEWS_KOREAN, NANUM_BARUN, 10)
NEWS_KO_LAYOUT = dict(columns=5, margin_mm=15, heading="시장 골목에 다시 불이 켜졌다", heading_font=NANUM_SQUARE_BOLD,
                      heading_scale=3, gutter_mm=5, balanced=True)
# name: (kind, frame size or None for the 300 dpi page, skew, then what the page is made of: the page
# maker's arguments and keyword arguments; for a book the fold's light, the curl's dip, texts, font, points
# and the shade's reach; for a covered sheet the hand's colour, for a sheet on a desk the desk's colour, then
# the text page's arguments)
LAYOUTS = {
    "news5-kor-barun-a4across-2048-skew1": ("news", (2048, 1536), 1.0, NEWS_KO, NEWS_KO_LAYOUT),
    "clean-news5-kor-barun-a4across": ("news", None, 0, NEWS_KO, NEWS_KO_LAYOUT),
    "magazine-eng-nimbusroman-a4-2048-skew-1": (
        "magazine", (2048, 1536), -1.0, (MAGAZINE_ENGLISH, NIMBUS_ROMAN, "Gardens above the Bus Depot",
                                         NIMBUS_ROMAN_BOLD, MAGAZINE_QUOTE, NIMBUS_ROMAN_ITALIC)),
    "form-kor-square-a4-2048-skew1.5": (
        "form", (2048, 1536), 1.5, ("주민 센터 강좌 수강 신청서",
                                     [("성명", "김하늘"), ("생년월일", "1988년 4월 17일"), ("연락처", "010-2345-6789"),
                                      ("주소", "서울시 마포구 망원로 12"), ("신청 강좌", "생활 목공 기초반"),
                                      ("수강 요일", "화요일 저녁 7시"), ("비고", "")],
                                     ["문자 안내 받기", "전자우편 안내 받기", "개인정보 수집 동의"],
                                     "위와 같이 강좌 수강을 신청하며 수강료는 첫 수업 전까지 납부하겠습니다.",
                                     NANUM_SQUARE, NANUM_CODING)),
    "receipt-kor-coding-2048-skew2": (
        "receipt", (2048, 1536), 2.0, (["햇살 베이커리", "서울 종로구 율곡로 88", "2025-03-14 08:42"],
                                        [("통밀 식빵", "1", "5,800"), ("우유 크림빵", "2", "6,400"),
                                         ("아메리카노", "2", "9,000"), ("딸기 잼", "1", "7,500"),
                                         ("치즈 스콘", "3", "10,500")],
                                        [("합계", "39,200"), ("카드 승인", "39,200"), "-", "감사합니다 또 오세요"], NANUM_CODING)),
    "heading-kor-square-a4-2048-skew1": ("heading", (2048, 1536), 1.0, ("A4", "제3장 바다로 가는 길", NANUM_SQUARE_BOLD,
                                                                        40)),
    "heading-eng-narrow-a4-2048-skew-1.5": ("heading", (2048, 1536), -1.5, ("A4", "Part Two: The Long Winter",
                                                                           SANS_NARROW_BOLD, 40)),
    "book-eng-condensed-b5x2-2048-curl0.25": ("book", (2048, 1536), 0.5, 0.4, 0.12, BOOK_ENGLISH, SERIF_CONDENSED, 10,
                                               0.3),
    "covered-kor-barun-a4-2048-hand": ("covered", (2048, 1536), -1.0, (112, 78, 62), "A4", NOTE_KOREAN[:6],
                                       NANUM_BARUN, 12),
    "whitedesk-kor-square-b5-2048-skew-1": ("desk", (2048, 1536), -1.0, (224, 221, 214), "B5", NOTE_KOREAN[6:],
                                            NANUM_SQUARE, 12),
}
# ---- end of the layouts ----


# ---- The held-out set: other fonts, other texts, other seeds. No decision of the reader is tuned on
# these frames; they tell how it reads what it was not shown.
HELD_ENGLISH = [
    "Our neighbour repairs old radios in his garage and sells them at the Sunday market.",
    "The bakery on the corner opens at six and the first loaves are gone by seven.",
    "Heavy snow closed the mountain road for three days, and the village ran out of milk.",
    "Please bring a pencil, an eraser and a calculator to the examination room.",
    "The river rose two metres overnight after the storm had passed over the hills.",
    "My grandmother kept every letter she received in a tin box under her bed.",
    "Tickets for the evening concert cost twelve pounds, or eight for students.",
    "The committee will meet again on Thursday to discuss the new parking rules.",
    "A flock of geese flew south over the harbour just before the sun went down.",
    "Add two cups of flour, a pinch of salt and enough water to make a soft dough.",
    "The old lighthouse was turned into a small museum about the fishing fleet.",
    "Each team has forty minutes to build a bridge from paper and tape.",
]
HELD_KOREAN = [
    "이웃집 아저씨는 차고에서 낡은 라디오를 고쳐 일요일 장터에 내다 판다.",
    "모퉁이 빵집은 여섯 시에 문을 열고 일곱 시면 첫 빵이 다 팔린다.",
    "폭설로 산길이 사흘 동안 막혀서 마을에 우유가 떨어졌다.",
    "시험장에는 연필과 지우개, 계산기를 꼭 가져오기 바랍니다.",
    "폭풍이 언덕을 지나간 뒤 밤사이 강물이 두 미터나 불어났다.",
    "할머니는 받은 편지를 모두 침대 밑 양철 상자에 모아 두셨다.",
    "저녁 음악회 표는 만 이천 원이고 학생은 팔천 원이다.",
    "위원회는 목요일에 다시 모여 새 주차 규칙을 논의할 예정이다.",
    "해가 지기 직전에 기러기 떼가 항구 위를 지나 남쪽으로 날아갔다.",
    "밀가루 두 컵과 소금 한 꼬집에 물을 부어 부드러운 반죽을 만든다.",
    "오래된 등대는 고기잡이 배들의 역사를 보여 주는 작은 박물관이 되었다.",
    "각 모둠은 사십 분 안에 종이와 테이프로 다리를 만들어야 한다.",
]
UN_DOTUM = FONTS + "unfonts-core/UnDotum.ttf"
UN_GRAPHIC = FONTS + "unfonts-core/UnGraphic.ttf"
UN_DINARU = FONTS + "unfonts-core/UnDinaru.ttf"
NIMBUS_SANS = URW + "NimbusSans-Regular.otf"
NIMBUS_MONO = URW + "NimbusMonoPS-Regular.otf"
URW_GOTHIC = URW + "URWGothic-Book.otf"
P052 = URW + "P052-Roman.otf"
DEJAVU_MONO = FONTS + "dejavu/DejaVuSansMono.ttf"

# name: (paper, texts, font, points, columns, heading, frame size or None, skew, turn, fill)
HELD_OUT = {
    "held-kor-undotum-b5-2048-skew2": ("B5", HELD_KOREAN, UN_DOTUM, 11, 1, None, (2048, 1536), 2.0, 0, 0.88),
    "held-kor-ungraphic-a4-1920-skew-1": ("A4", HELD_KOREAN, UN_GRAPHIC, 12, 1, None, (1920, 1080), -1.0, 0, 0.9),
    "held-kor-undinaru-b5-2048-turn180-skew1": ("B5", HELD_KOREAN, UN_DINARU, 12, 1, None, (2048, 1536), 1.0, 180,
                                                0.88),
    "held-eng-nimbus-a4-2048-skew-3": ("A4", HELD_ENGLISH, NIMBUS_SANS, 11, 1, None, (2048, 1536), -3.0, 0, 0.88),
    "held-eng-p052-a4-2048-turn90-skew2": ("A4", HELD_ENGLISH, P052, 11, 1, None, (2048, 1536), 2.0, 90, 0.88),
    "held-eng-mono-b5-1920-skew1": ("B5", HELD_ENGLISH, NIMBUS_MONO, 10, 1, None, (1920, 1080), 1.0, 0, 0.9),
    "held-eng2-gothic-a4-2048-skew1": ("A4", HELD_ENGLISH, URW_GOTHIC, 10, 2, "Notes from the Harbour Town",
                                       (2048, 1536), 1.0, 0, 0.89),
    "held-kor2-undotum-a4-2048-skew-1": ("A4", HELD_KOREAN, UN_DOTUM, 11, 2, "마을 소식과 알림", (2048, 1536), -1.0, 0,
                                         0.89),
    "held-eng-dejavumono-a4-2048-skew10": ("A4", HELD_ENGLISH, DEJAVU_MONO, 10, 1, None, (2048, 1536), 10.0, 0,
                                           0.86),
    "held-clean-kor-ungraphic-a5": ("A5", HELD_KOREAN, UN_GRAPHIC, 12, 1, None, None, 0, 0, 1),
    "held-clean-eng2-p052-a4": ("A4", HELD_ENGLISH, P052, 11, 2, "A Short History of the Valley", None, 0, 0, 1),
}


# name: (shadow's light, its middle as a share of the page's height, its height, its angle) over a frame of HELD_OUT
HELD_SHADOWS = {
    "held-shadow-eng-nimbus-a4-2048-band0.30": ("held-eng-nimbus-a4-2048-skew-3", (0.30, 0.1, 0.18, -6)),
    "held-shadow-kor-undotum-b5-2048-band0.20": ("held-kor-undotum-b5-2048-skew2", (0.20, 0.35, 0.12, 11)),
}
for _shadowed, (_frame, _band) in HELD_SHADOWS.items():
    HELD_OUT[_shadowed] = HELD_OUT[_frame]


def held_out_frame(name):
    paper, texts, fontpath, points, columns, heading, size, skew, turn, fill = HELD_OUT[name]
    page, truth = text_page(paper, texts, fontpath, points, columns=columns, heading=heading)
    if name in HELD_SHADOWS:
        page = shadow_band(page, *HELD_SHADOWS[name][1])
    if size is None:
        return page, truth
    return camera_frame(page, size, skew, turn, fill, sum(name.encode()) * 7 + 3), truth
# The layouts' kinds again, in other fonts and texts, under other seeds.
HELD_NEWS_ENGLISH = [
    "The ferry between the two islands will run twice a day again from the first of May.",
    "Repairs to the old pier took longer than planned after winter storms damaged the deck.",
    "Fishermen say the new timetable suits them, since the morning boat now leaves at seven.",
    "The harbour office will sell monthly passes at half the price of single tickets.",
    "Schoolchildren from the smaller island will cross for free on every weekday morning.",
    "A café has opened in the waiting room, run by two sisters who grew up on the island.",
    "They bake their own pies and keep the room warm with a stove that burns driftwood.",
    "Visitors in summer may bring bicycles on board but must book a place a day ahead.",
    "The council hopes the service will bring back the walkers who stayed away last year.",
    "A new path along the cliffs links the pier with the lighthouse and the old chapel.",
    "Volunteers cleared the path of brambles and built wooden steps over the steepest parts.",
    "Signs along the way tell the story of the wrecks that lie in the bay below.",
    "The bird society counts more than forty kinds of sea birds nesting on the cliffs.",
    "Walkers are asked to keep dogs on a lead between April and the end of July.",
    "The ferry company is also testing an electric boat that could carry thirty people.",
    "If the trial goes well the first electric crossings could begin next spring.",
    "Tickets and timetables are on sale at the post office and the harbour café.",
    "Readers with questions may write to the harbour master at the address below.",
]
HELD_KOREAN_MORE = [
    "장마가 시작되자 마을 앞 개울이 불어나 징검다리가 물에 잠겼다.",
    "아이들은 학교에 가려고 먼 길을 돌아 윗마을 다리를 건너야 했다.",
    "이장은 군청에 새 다리를 놓아 달라는 편지를 다시 보내기로 했다.",
    "마을 사람들은 저녁마다 회관에 모여 편지에 쓸 내용을 함께 정했다.",
    "편지에는 지난 십 년 동안 물에 잠긴 날짜가 하나하나 적혀 있었다.",
    "한 달 뒤 군청 직원 두 명이 개울을 찾아와 물 깊이를 재고 돌아갔다.",
    "가을이 되자 개울 위에 튼튼한 나무다리를 놓는 공사가 시작되었다.",
    "다리가 완성된 날 아이들은 새 다리 위에서 한참 동안 뛰어놀았다.",
]
NIMBUS_SANS_BOLD = URW + "NimbusSans-Bold.otf"
URW_GOTHIC_DEMI = URW + "URWGothic-Demi.otf"
P052_ITALIC = URW + "P052-Italic.otf"
UN_GRAPHIC_BOLD = FONTS + "unfonts-core/UnGraphicBold.ttf"
UN_DINARU_BOLD = FONTS + "unfonts-core/UnDinaruBold.ttf"
NANUM_SQUARE_ROUND = FONTS + "nanum/NanumSquareRoundR.ttf"
SANS_NARROW = URW + "NimbusSansNarrow-Regular.otf"

HELD_NEWS = ("A4 across", HELD_NEWS_ENGLISH, NIMBUS_SANS, 9)
HELD_NEWS_LAYOUT = dict(columns=5, margin_mm=14, heading="Ferry Returns to the Islands", heading_font=URW_GOTHIC_DEMI,
                        heading_scale=4, gutter_mm=5, balanced=True)
HELD_LAYOUTS = {
    "held-news5-eng-nimbus-a4across-2048-skew-1.5": ("news", (2048, 1536), -1.5, HELD_NEWS, HELD_NEWS_LAYOUT),
    "held-clean-news5-eng-nimbus-a4across": ("news", None, 0, HELD_NEWS, HELD_NEWS_LAYOUT),
    "held-magazine-kor-undotum-a4-2048-skew1": (
        "magazine", (2048, 1536), 1.0, (HELD_KOREAN + HELD_KOREAN_MORE, UN_DOTUM, "개울 위에 놓인 나무다리",
                                        UN_GRAPHIC_BOLD, "다리 하나가 마을의 하루를 바꾸어 놓았다", UN_DINARU_BOLD)),
    "held-form-eng-nimbus-a4-2048-skew-2": (
        "form", (2048, 1536), -2.0, ("Library Card Application",
                                      [("Full name", "Ruth Ellison"), ("Date of birth", "12 March 1979"),
                                       ("Address", "4 Mill Lane, Stanton"), ("Telephone", "01632 960 418"),
                                       ("Email", ""), ("Card type", "Adult, borrowing"), ("Signature", "")],
                                      ["Send reminders by post", "Send news by email"],
                                      "I agree to follow the library's rules and to return every item on time.",
                                      NIMBUS_SANS, NIMBUS_MONO)),
    "held-receipt-eng-dejavumono-2048-skew-1": (
        "receipt", (2048, 1536), -1.0, (["CORNER HARDWARE", "21 Station Road", "14/03/2025 17:05"],
                                         [("Wood screws 4x40", "2", "3.50"), ("Paint brush", "1", "6.25"),
                                          ("Masking tape", "3", "5.40"), ("Sandpaper pack", "1", "4.10")],
                                         [("TOTAL", "19.25"), ("CARD", "19.25"), "-", "Thank you for shopping local"],
                                         DEJAVU_MONO)),
    "held-heading-kor-ungraphic-a4-2048-skew-2": ("heading", (2048, 1536), -2.0, ("A4", "둘째 마당 봄을 기다리며",
                                                                                  UN_GRAPHIC_BOLD, 36)),
    "held-heading-eng-gothic-a4-2048-skew1.5": ("heading", (2048, 1536), 1.5, ("A4", "Chapter Seven", URW_GOTHIC_DEMI,
                                                                               44)),
    "held-book-kor-undinaru-b5x2-2048-curl0.3": ("book", (2048, 1536), -0.5, 0.35, 0.15,
                                                  HELD_KOREAN + HELD_KOREAN_MORE, UN_DINARU, 11, 0.35),
    "held-covered-eng-p052-a4-2048-hand": ("covered", (2048, 1536), 1.0, (92, 64, 50), "A4", HELD_ENGLISH[:6], P052,
                                           11),
    "held-whitedesk-kor-round-b5-2048-skew2": ("desk", (2048, 1536), 2.0, (232, 230, 226), "B5", HELD_KOREAN_MORE,
                                               NANUM_SQUARE_ROUND, 12),
}
# ---- end of the held-out set ----


def save(out_dir, name, frame, truth, scanned):
    """NAME.jpg (a scanned page at 300 dpi with its density, a camera's frame without) and NAME.truth."""
    if scanned:
        frame.save(f"{out_dir}/{name}.jpg", quality=90, dpi=(DPI, DPI))
    else:
        frame.save(f"{out_dir}/{name}.jpg", quality=85)
    with open(f"{out_dir}/{name}.truth", "w", encoding="utf-8") as f:
        f.write(truth + "\n")


def write(out_dir, name):
    ctypes.CDLL(None).srand(sum(name.encode()))
    if name in HELD_OUT:
        frame, truth = held_out_frame(name)
        return save(out_dir, name, frame, truth, HELD_OUT[name][6] is None)
    if name in HELD_LAYOUTS:
        return save(out_dir, name, *layout_frame(HELD_LAYOUTS[name], sum(name.encode()) * 7 + 3))
    if name in AREAS:
        return write_area(out_dir, name)
    if name in CONDITIONS:
        frame, truth = condition_frame(name)
        return save(out_dir, name, frame, truth, name.endswith("-clean"))
    if name in LAYOUTS:
        return save(out_dir, name, *layout_frame(LAYOUTS[name], sum(name.encode())))
    kind, size, skew, turn, fill = FRAMES[name]
    page, truth = page_of(kind)
    if size is not None:
        page = camera_frame(page, size, skew, turn, fill, sum(name.encode()))
    save(out_dir, name, page, truth, size is None)


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(list(FRAMES) + list(AREAS) + list(CONDITIONS) + list(LAYOUTS)))
        return 0
    if argv[1:] == ["--list-held-out"]:
        print("\n".join(list(HELD_OUT) + list(HELD_LAYOUTS)))
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    for name in argv[2:] or list(FRAMES) + list(AREAS) + list(CONDITIONS) + list(LAYOUTS):
        write(argv[1], name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
