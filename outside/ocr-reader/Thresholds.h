// The reader's tuned numbers in one table, stage by stage: each with what it
// means and the frames that set it (the frame generator's names), or the
// commit that brought it where that names no frame. "Not traced": nothing
// tells which frame the value was fitted to. Plain arithmetic (halves,
// percent, 255, unit conversions, Leptonica's flags) stays in the code.
#pragma once

// A share Num/Den, kept as two integers so comparisons stay exact:
// a * Den >= b * Num reads "a is at least Num/Den of b".
struct TShare {
  int Num, Den;
};

// ---- Paper: the sheet found on the desk ----------------------------------

// The paper is looked for at a quarter of the size, the lightest of each 4x4
// cell, so the print vanishes into its paper. Set by the first camera set
// (3ecdd4b); which frame: not traced.
inline constexpr int kPaperReduce = 4;

// Otsu's two classes of the reduced picture lie at least this far apart
// where light paper lies on a dark desk; closer, there is no desk (a scan,
// an area). First camera set (3ecdd4b). Checked on the set: at 30
// line-eng-a5-2048-turn90-skew1 reads nothing (1.000 -> 0.000); at 80 no
// frame reads otherwise.
inline constexpr int kDeskGap = 60;

// The opening (a square this wide, at the reduced size) that takes light
// specks off the desk and the thin light bridges between regions.
// 3ecdd4b; not traced.
inline constexpr int kPaperOpen = 3;

// The paper covers at least this share of the picture, or there is no sheet.
// 3ecdd4b; not traced.
inline constexpr TShare kPaperLeast{1, 5};

// A light region spanning this share of the picture both ways is paper
// everywhere: a scan or an area, no desk to cut. 3ecdd4b; not traced.
inline constexpr TShare kPaperEverywhere{97, 100};

// Parts joined to the largest light region are at least this share of it.
// Set with book-b5x2-2048-fold0.45, book-b5x2-2048-fold0.35 and
// shadow-b5-2048-band0.45 (cc8b3c6).
inline constexpr TShare kPartLeast{1, 10};

// Two parts lie level (or one above the other) where they overlap over at
// least this share of the smaller one's side. Books and the shadow band of
// cc8b3c6 (book-b5x2-2048-fold0.45/0.35, shadow-b5-2048-band0.45).
inline constexpr TShare kPartsLevel{8, 10};

// The widest gap between parts joined side by side or one above the other,
// as a share of the larger. book-b5x2-2048-fold0.45/0.35 and
// shadow-b5-2048-band0.45 (cc8b3c6).
inline constexpr TShare kPartsGap{1, 4};

// Two pages of a spread: the narrower at least this share of the wider...
// Set with book-b5x2-2048-fold0.45/0.35 (cc8b3c6).
inline constexpr TShare kPagesWidthLike{2, 3};
// ...and the lower at least this share of the higher. The gutter frames
// book-eng-liberation-b5x2-2048-gutter0.2, book-kor-unbatang-b5x2-2048-
// gutter0.25, book-eng-bookman-b5x2-1920-gutter0.3 (e9828fa).
inline constexpr TShare kPagesHeightLike{9, 10};

// A shaded gutter parts two pages by at most this share of the narrower
// page. The same gutter frames (e9828fa).
inline constexpr TShare kGutterWidest{1, 2};

// Between two pages of a spread, a gap no wider than this share of the
// wider page is their dark fold; a shaded gutter wider than that holds the
// fold in its middle. book-b5x2-2048-fold0.45/0.35 (cc8b3c6).
inline constexpr TShare kFoldGap{1, 20};

// A sheet whose opposite sides differ by more than this share of the
// longest side is seen at a slant. keystone-a4-2048-0.10top and
// keystone-a4-2048-0.12bottom (cc8b3c6). Checked on the set: at 0.10 both
// read less (0.997 -> 0.961, 0.998 -> 0.953); at 0.06 no frame moves.
inline constexpr double kKeystone = 0.03;

// A sheet's corners are found on a picture reduced four times: a strip
// narrower than this many pixels has no corners to trust, and is cut out as
// it lies. 2290d8d; which frame: not traced.
inline constexpr double kLeastCornered = 100;

// Skew in degrees from which a sheet is straightened by its corners: the
// skew search over its lines reaches 7 degrees, and its measure fails before
// that on a page of few lines; below it the lines tell the skew finer
// (corners everywhere cost mixed-b5-1280-skew1 and eng-a4-1280-skew-2 a fifth
// of their text). eng-a4-2048-skew8, kor-b5-2048-skew-7.5 (73f19ca).
inline constexpr double kFarSkew = 5;

// A sheet is looked at for one line alone inside an inset of 1/N of its
// longer side, past its edges' shade. line-eng-a5-2048-skew1,
// line-kor-a5-2048-skew-1 (73f19ca).
inline constexpr int kSheetLineInset = 25;

// A picture at least this many times longer one way than the other that is
// one line across is a strip cut round the line, not paper on a desk.
// line-eng-c059-tight, line-eng-liberation-tight (fb07462).
inline constexpr int kStripShape = 3;

// Once straight, the paper is cut again inside its edge by 1/N of its longer
// side. First camera set (3ecdd4b); which frame: not traced.
inline constexpr int kPaperInset = 100;

// Under a shadow over the sheet's edge, paper is this many times lighter than
// the desk just beyond its sides (plus 4 levels); a find of kEdgeBlur rows or
// fewer past the lit part is the edge's blur, not paper.
// edge-shadow-kor-nanumsquare-a4-2048-band0.30,
// edge-shadow-eng-libsans-b5-2048-band0.30-desk; the blur:
// line-eng-a5-2048-skew1 (8276af6).
inline constexpr double kPaperOverDesk = 1.25;
inline constexpr int kEdgeBlur = 2;

// ---- Paper: the fold of an open book too light to part its pages ---------

// The light of each column is averaged over a 1/Nth of the width each side.
// Books of cc8b3c6 (book-b5x2-2048-fold0.45/0.35).
inline constexpr int kColumnLightSpan = 100;

// The fold is looked for between these percents of the spread's width.
// book-b5x2-1920-fold0.55 (5da9b0e).
inline constexpr int kFoldFromPercent = 35, kFoldToPercent = 65;

// The fold's column is darker than this share of the paper's light...
// book-b5x2-1920-fold0.55 (5da9b0e).
inline constexpr float kFoldDark = 0.8f;
// ...and its shade (the columns darker than this share of the paper's
// light) is the fold's width, and reaches the spread's top and bottom.
// book-b5x2-1920-fold0.55 (5da9b0e).
inline constexpr float kFoldShade = 0.9f;

// A fold is narrower than 1/N of the spread (a picture or a dark column of
// print is wider), and is dark in the top and bottom 1/Nth of the pages
// (a dark stroke in a photograph stops short of them). photo-a4-2048-skew-2,
// photo-sky-a4-2048-skew-2, photo-night-a4-2048-skew-2 (87e2203).
inline constexpr int kFoldWidest = 8, kFoldEnds = 8;

// ---- Light: the page flattened, a shadow lifted --------------------------

// A page is evenly lit where the lightest of each cell (this many pixels
// square) of its margins is, at the median, at least kEvenPaper, and the
// middle 90 % of those cells lie within kEvenSpread levels: such a page is read as it is, since
// flattening thins serif strokes. clean-kor-myeongjo12-a4,
// clean-kor-unbatang12-a4 (6d6b768).
inline constexpr int kEvenCell = 32, kEvenPaper = 200, kEvenSpread = 12;

// The background is measured over tiles this wide and high. First camera
// set (3ecdd4b); which frame: not traced.
inline constexpr int kTileW = 10, kTileH = 15;

// Darker than this is taken for print when measuring the background, and a
// tile needs this many pixels of paper to count. 3ecdd4b; not traced.
inline constexpr int kBackgroundPrint = 60, kBackgroundCount = 40;

// The level the paper is brought to. 3ecdd4b; not traced.
inline constexpr int kFlatWhite = 250;

// The tiles' background smoothed over this many tiles each side, across
// and down. 3ecdd4b; not traced.
inline constexpr int kBackgroundSmoothX = 2, kBackgroundSmoothY = 1;

// A stroke of print is narrower than 1/N of the page's shorter side and
// never less than the least; the closing that gives the paper's level
// under the print is that wide. shadow-b5-2048-band0.45 (cc8b3c6).
inline constexpr int kStrokeShare = 25, kStrokeLeast = 15;

// A page fewer strokes than this wide or high is not searched for a shadow.
// shadow-b5-2048-band0.45 (cc8b3c6).
inline constexpr int kShadowPageStrokes = 8;

// A shadow is looked for at a 1/N of the size, the stroke there never under
// the least. 04b8f76; which frame: not traced.
inline constexpr int kShadowReduce = 4, kShadowStrokeLeast = 3;

// Darker than this share of the smoothed light: a shadow's mark.
// shadow-b5-2048-band0.45 (cc8b3c6).
inline constexpr TShare kShadowLight{90, 100};

// No lighter than this share of the smoothed light: desk, or a shadow as
// deep (lifted all the same on paper cut out of the desk). Marks of shadow
// were lighter than this since shadow-b5-2048-band0.45 (cc8b3c6); taken for
// desk in bff5459; shadow-b5-2048-band0.30 and band0.22 (1ce3cda).
// Checked on the set: at a half shadow-b5-2048-band0.22 reads 0.782 ->
// 0.842, band0.30 0.891 -> 0.916, photo-sky-a4-2048-skew-2 1.000 -> 0.998.
inline constexpr TShare kDeskLight{1, 3};

// The rim of paper cut out of the desk where dark may still be desk: 1/N of
// the shorter side, never under the least. shadow-b5-2048-band0.30 and
// shadow-b5-2048-band0.22 (1ce3cda).
inline constexpr int kRimShare = 30, kRimLeast = 2;

// A shadow's marks are joined over this many strokes (where the smoothed
// light steps from tile to tile), and one reaches across at least this
// share of the shorter side. 04b8f76; not traced.
inline constexpr int kShadowJoin = 2;
inline constexpr TShare kShadowAcross{1, 2};

// Along the paper's edge, within this many strokes of the desk, no shadow
// is looked for. bff5459; which frame: not traced.
inline constexpr int kDeskNear = 4;

// The median a lifted shadow's grain is smoothed through, this wide.
// bc03bb4; which frame: not traced.
inline constexpr int kShadowMedian = 3;

// Darker than this on a flattened page is print. First camera set (3ecdd4b);
// which frame: not traced.
inline constexpr int kInkLevel = 180;

// Light print on grey paper: where the usual flattening leaves less than
// this share of the page as print, the closing of the paper (reduced by N,
// a square this wide) is tried, and taken where it leaves at least the
// least share and this many times as much. Its grain is smoothed over this
// many pixels each side, and stretched where the print lies more than the
// contrast below the paper. The grey-paper frames grey-a4-2048-ink110-
// paper185 and grey-a4-2048-ink90-paper200 (9ee315a, bff5459); which one
// set each value: not traced.
inline constexpr double kFaintInk = 0.01;
inline constexpr int kClosingReduce = 4, kClosingSize = 11;
inline constexpr double kClosedInkLeast = 0.001;
inline constexpr int kClosedInkTimes = 3;
inline constexpr int kFaintSmooth = 1;
inline constexpr int kFaintContrast = 20;

// ---- Layout: lines, columns, rules, a line alone --------------------------

// A row with no more inked pixels than 1/N of the width is blank (between
// lines). First camera set (3ecdd4b); which frame: not traced.
inline constexpr int kQuietRow = 200;

// A column's gutter is at least this wide at a quarter of the size and at
// least 1/N of the page. Korean body pages (NanumMyeongjo, NanumGothic) of
// the test AKoreanBodyTextPageIsReadWhole (3f9664a).
inline constexpr int kGutterLeast = 3, kGutterShare = 40;

// A page is split into no more columns than this. The same Korean body
// pages (3f9664a).
inline constexpr int kMostColumns = 4;

// A column (the reader's own, or a block of the engine's layout) is at
// least 1/N of the page's width: five columns of a newspaper page are.
// 3f9664a for the reader's columns; for the engine's blocks the grey-paper
// frames, whose grain made narrow blocks (73f19ca).
inline constexpr int kNarrowestColumn = 8;

// A part cut by an area's edge is a letter where it is no larger than this
// many lines, not flatter than a 1/N of a line, and lies within a 1/N of a
// line of the rest of the print. ALetterCutByTheEdgeOfAnAreaIsRead and
// the fixture area-cut-through-line.jpg (a76c548, d484aaa).
inline constexpr int kCutLetterLines = 2, kCutLetterFlat = 3, kCutLetterNear = 2;

// A rule runs at least this many lines of print and 1/N of the page.
// d237a35; which frame: not traced.
inline constexpr int kRuleLines = 4, kRuleShare = 8;

// Rules whitened this wide. 67fc17d; which frame: not traced.
inline constexpr int kRuleWiden = 3;

// The band read to tell which way up: 1/N of the page high, at least this
// many pixels (one large line still fits), widened by up to 1/N of it to
// rows without change. cb7974c; which frame: not traced.
inline constexpr int kBandShare = 16, kBandLeast = 64, kBandWiden = 2;

// The band's margin, 1/N of its height: the engine misreads print that
// touches the edge. First camera set (3ecdd4b); not traced.
inline constexpr int kBandMargin = 3;

// Lines are found in this many strips across the page; a run of inked rows
// at least this high counts for the usual line height, which a page holds
// this many times over. The photo frames photo-a4-2048-skew-2,
// photo-sky-a4-2048-skew-2, photo-night-a4-2048-skew-2 (87e2203, 51cc090).
inline constexpr int kStrips = 8, kRunLeast = 3, kPageLines = 8;

// A run of inked rows is a line where it is between this share and this
// many times the usual line height. The photo frames (87e2203).
inline constexpr TShare kRunShortest{1, 3};
inline constexpr int kRunTallest = 2;

// A strip's row with no more inked pixels than this is grain; a page with
// fewer lines than this has no lines. The photo frames photo-a4-2048-skew-2,
// photo-sky-a4-2048-skew-2, photo-night-a4-2048-skew-2 (87e2203).
inline constexpr int kSpecks = 4, kLinesLeast = 3;

// Lines of print run at least this many times as long as they are high.
// cb7974c; which frame: not traced.
inline constexpr int kLongLine = 8;

// Marks smaller than this both ways are grain. The one-line areas
// line-eng-*-tight, line-eng-*-margin3, line-mixed-unbatang-margin3 and
// area-cut-lines-* (770828c, 6d6b768).
inline constexpr int kSpeck = 3;

// A mark spanning this share of the page either way is desk or the paper's
// edge, no print. The same one-line areas (770828c, 6d6b768).
inline constexpr TShare kAcrossPage{9, 10};

// A line alone: gaps of this many rows closed, at least this many rows
// high, no other band this share as high, at least this many times as long
// as high. The same one-line areas (770828c, 6d6b768).
inline constexpr int kLineGapClosed = 2, kLoneLineLeast = 8;
inline constexpr TShare kCutLineShare{4, 5};
inline constexpr int kLoneLineLong = 2;

// Which way up a lone Latin line stands: at least this many inked rows; its
// middle band the rows inked at least this share of the row at this rank
// among them (the most inked are a serif font's feet); the band at least
// this many rows high; the ink rising above it this many times what hangs
// below, and over this percent of all of it.
// line-eng-liberation-upside-down and line-eng-bookman-margin30-upside-down
// (87e2203).
inline constexpr int kStandRowsLeast = 8;
inline constexpr TShare kStandRank{3, 4};
inline constexpr TShare kMiddleBandInk{1, 2};
inline constexpr int kMiddleLeast = 4;
inline constexpr TShare kLean{5, 2};
inline constexpr int kLeanPercent = 1;

// A Latin line's middle band is at most this share of the line's height;
// Hangul's syllables fill more. The Hangul cases of LayoutTest (91b160a).
inline constexpr TShare kMiddleShare{7, 10};

// ---- Orientation: which way up, the skew ---------------------------------

// The lines' direction is measured from the page's middle, 1/N of it left
// off each side. First camera set (3ecdd4b); which frame: not traced.
inline constexpr int kTurnMargin = 12;

// One direction with this many times the other's gaps between lines is the
// way the lines run. A book's pages of close lines (79a578a).
inline constexpr int kWayTimes = 2;

// Gaps over at least this share of the rows: lines; at most this: none.
// First camera set (3ecdd4b); which frame: not traced.
inline constexpr double kGapsLines = 0.3, kGapsNone = 0.1;

// The busiest band holding less than this share of its changes in lines is
// a photograph's grain. The photo frames (87e2203).
inline constexpr double kBandLines = 0.5;

// Another way round is taken only where it reads this much surer.
// First camera set (3ecdd4b); which frame: not traced.
inline constexpr int kTurnBetter = 10;

// A line alone is turned upside down only where that reads kTurnBetter
// surer, and a quarter only where it reads kLineTurnSideways surer: Latin
// capitals on their side read fairly sure as junk.
// line-eng-liberation-upside-down, line-mixed-unbatang-side (6d6b768).
inline constexpr int kLineTurnSideways = 20;

// The lines' skew is taken where Leptonica is at least this sure of it and
// it is at least this many degrees. 3ecdd4b; which frame: not traced.
inline constexpr float kSkewConf = 1.5f, kSkewLeast = 0.1f;

// ---- Reading --------------------------------------------------------------

// Lines of print lower than this many pixels are enlarged twice before
// reading: the engine reads lines some 20 to 40 pixels high best.
// mixed-b5-1280-skew1, eng-a4-1280-skew-2 (67fc17d).
inline constexpr int kSmallLine = 14;

// On a page read as it is, a photograph is at least this many lines of print
// high and wide, and ink fills at least this share of it (a photograph
// 0.58-0.996, a table or flattened grain 0.10). photo-kor-gothic-a4-clean,
// photo-kor-barun-houses-a4-clean (172b02d).
inline constexpr int kPhotographLines = 4;
inline constexpr double kPhotographInk = 0.5;

// An open book's fold is whitened 1/N of the spread's width each side (at
// least 4 pixels): a shaded gutter's grain otherwise reads as junk letters.
// book-eng-liberation-b5x2-2048-gutter0.2 (21ee145).
inline constexpr int kFoldSeam = 40;

// A reading with at least this mean word confidence is print read the right
// way: it is taken without trying another mode or another way round.
// First camera set (3ecdd4b). Checked on the set: at 85 only
// shadow-b5-2048-band0.22 moves (0.782 -> 0.763).
inline constexpr int kClear = 75;

// Print read the wrong way up reads below this; blurred or Korean print the
// right way up often reads above it without reaching kClear.
// eng-a4-2048-turn180-skew2.5 and kor2-a4-1920-turn90-skew-3 (83ad712).
// Checked on the set: at 50 and at 70 no frame moves, so the set no
// longer holds it where it is.
inline constexpr int kPrint = 60;

// The engine's own layout reading of a whole page holds at least this share
// of its ink within its words' boxes, or it dropped lines. Two blocks stand
// side by side where they overlap over more than this share of the lower.
// kor2head-a4-2048-skew1, eng2head-a4-2048-skew-1.5, clean-kor2head-a4
// (be78c60). Checked on the set: at a share of 0.8 no frame moves.
inline constexpr double kLayoutCovers = 0.9;
inline constexpr TShare kBlocksLevel{1, 2};

// A block the engine's layout calls a picture is left out of the reading
// where less than this share of its ink's changes along the rows lie in
// lines of print: a photograph's do not, a page of print taken for a
// picture (a camera's grey page, a band of shadow) does.
// photo-kor-gothic-a4-clean (7e779f6).
inline constexpr double kPictureLines = 0.5;

// A block the engine takes for lines running down the page is judged so
// only where it is at least this many lines of print high; strips of ink
// over as many lines go with a picture. photo-kor-gothic-a4-clean (7e779f6).
inline constexpr int kPictureLinesHigh = 4;

// ---- PDF layer -------------------------------------------------------------

// Every glyph of the text is drawn invisibly, so they all have one width;
// each word is then stretched to the width it has on the picture. e2949d5.
inline constexpr int kGlyphWidth = 500;

// A picture re-encoded as JPEG for the PDF: its quality. e2949d5; not traced.
inline constexpr int kPdfJpegQuality = 90;

// A viewer takes words closer than a tenth of their size for one: a space
// is at least 1/N of the word's size. book-b5x2-2048-fold0.45,
// kor2head-a4-2048-skew1, line-eng-liberation-tight, table-b5-2048-skew2
// (29b88ca).
inline constexpr int kSpaceLeast = 4;
