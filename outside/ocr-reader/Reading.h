// Reader.exe's reading stage: the engine reads rectangles of a prepared
// page, and the words it read are laid out for the PDF's text layer.
#pragma once

#include <tesseract/baseapi.h>

#include <string>
#include <vector>

#include "Layout.h"
#include "Paper.h"
#include "TextPdf.h"

// A reading with at least this mean word confidence is print read the right
// way: it is taken without trying another mode or another way round.
constexpr int kClear = 75;

// Print read the wrong way up reads below this; blurred or Korean print the
// right way up often reads above it without reaching kClear.
constexpr int kPrint = 60;

// How many times the engine has read since the program started: the
// engine's reading is the reader's cost, and a page read more ways than it
// needs costs that many times the engine's time.
extern int GReadings;

// The letters of a text, white space left out.
int LettersOf(const char* AText);

// Reads a rectangle of a page in one mode; false when the engine failed.
// With AWords, the words read are added to it in the page's pixels.
bool ReadRectangle(tesseract::TessBaseAPI& api, Pix* APage, int ADpi, const TRect& ARect, tesseract::PageSegMode AMode,
                   std::string& AText, int& AConf, std::vector<TTextWord>* AWords = nullptr);

// Each column as one block of lines, or in the single-column mode where
// that reads surer. Empty text with AConf 0 when nothing was read.
// AGiveUpBelow: a reading of the engine's below it ends the reading there,
// unfinished, with that confidence: the page may lie another way round.
bool ReadColumns(tesseract::TessBaseAPI& api, Pix* APage, int ADpi, const std::vector<TColumn>& AColumns,
                 std::string& AText, int& AConf, std::vector<TTextWord>* AWords = nullptr, int AGiveUpBelow = 0);

// A block of the engine's layout counts as a column of text where it is at
// least 1/N of the page's width: five columns of a newspaper page are.
constexpr int kNarrowestColumn = 8;

// The engine's own layout reading of a whole page holds at least this share
// of its ink within its words' boxes, or it dropped lines.
constexpr double kLayoutCovers = 0.9;

// A block the engine's layout calls a picture is left out of the reading
// where less than this share of its ink's changes along the rows lie in
// lines of print: a photograph's do not, a page of print taken for a
// picture (a camera's grey page, a band of shadow) does.
constexpr double kPictureLines = 0.5;

// A block the engine takes for lines running down the page is judged so
// only where it is at least this many lines of print high.
constexpr int kPictureLinesHigh = 4;

// A page whose blocks of text the engine's layout sets side by side is read
// in that layout, where the reading holds the page's print (AInk) and reads
// clear; else, and for any other page, as the columns AColumns, the surer
// reading kept. Read below clear, it is read again without the pictures the
// engine's layout finds there, where they hold little print. AGiveUpBelow
// as for ReadColumns: AConf below it, the reading was left unfinished.
bool ReadPageLayout(tesseract::TessBaseAPI& api, Pix* APage, Pix* AInk, int ADpi, const std::vector<TColumn>& AColumns,
                    std::string& AText, int& AConf, std::vector<TTextWord>* AWords = nullptr, int AGiveUpBelow = 0);
