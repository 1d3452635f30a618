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
PAPER = {"A4": (210, 297), "B5": (176, 250), "A5": (148, 210)}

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


def text_page(paper, sentences, fontpath, points, columns=1, spacing=1.6, margin_mm=22, heading=None):
    """Sentences as running paragraphs (three sentences each) in one or more columns, under a heading
    across them all where one is given; returns page, truth."""
    page = blank_page(paper)
    d = ImageDraw.Draw(page)
    fnt = font(fontpath, points)
    margin = round(margin_mm / 25.4 * DPI)
    top = margin
    if heading:
        big = font(fontpath, points * 2)
        while d.textlength(heading, font=big) > page.width - 2 * margin:
            big = font(fontpath, big.size * 72 / DPI - 1)
        d.text((margin, margin), heading, font=big, fill=(20, 20, 20))
        top = margin + 2 * big.size
    gutter = round(8 / 25.4 * DPI)
    colw = (page.width - 2 * margin - (columns - 1) * gutter) // columns
    step = round(points * DPI / 72 * spacing)
    lines = []
    for p in range(0, len(sentences), 3):
        lines += wrap(d, " ".join(sentences[p:p + 3]), fnt, colw)
        lines.append("")
    per_column = (page.height - top - margin) // step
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


def camera_frame(page, size, skew, turn, fill, seed, mask=None, shadow=None):
    """The page on a desk as a camera of the given size frames it; mask: where the paper is, if not all of it;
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
    # A dark desk with a grain of its own.
    desk = Image.new("RGB", size, (48, 40, 34))
    desk = ImageChops.add(desk, Image.effect_noise(size, 18).convert("RGB"), offset=-128)
    x = (fw - ps[0]) // 2 + rnd.randint(-fw // 50, fw // 50)
    y = (fh - ps[1]) // 2 + rnd.randint(-fh // 60, fh // 60)
    x, y = max(0, min(fw - ps[0], x)), max(0, min(fh - ps[1], y))
    desk.paste(page, (x, y), mask)
    if shadow:
        desk = shadow_band(desk, *shadow)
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
    if name in AREAS:
        return write_area(out_dir, name)
    if name in CONDITIONS:
        frame, truth = condition_frame(name)
        return save(out_dir, name, frame, truth, name.endswith("-clean"))
    kind, size, skew, turn, fill = FRAMES[name]
    page, truth = page_of(kind)
    if size is not None:
        page = camera_frame(page, size, skew, turn, fill, sum(name.encode()))
    save(out_dir, name, page, truth, size is None)


def main(argv):
    if argv[1:] == ["--list"]:
        print("\n".join(list(FRAMES) + list(AREAS) + list(CONDITIONS)))
        return 0
    if argv[1:] == ["--list-held-out"]:
        print("\n".join(HELD_OUT))
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    for name in argv[2:] or list(FRAMES) + list(AREAS) + list(CONDITIONS):
        write(argv[1], name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
