// Reader.exe's reading stage: the engine reads rectangles of a prepared
// page, and the words it read are laid out for the PDF's text layer.
#pragma once

#include <tesseract/baseapi.h>

#include <string>
#include <vector>

#include "Layout.h"
#include "Paper.h"
#include "TextPdf.h"
#include "Thresholds.h"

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

// A page whose blocks of text the engine's layout sets side by side is read
// in that layout, where the reading holds the page's print (AInk) and reads
// clear; else, and for any other page, as the columns AColumns, the surer
// reading kept. Read below clear, it is read again without the pictures the
// engine's layout finds there, where they hold little print. AGiveUpBelow
// as for ReadColumns: AConf below it, the reading was left unfinished.
bool ReadPageLayout(tesseract::TessBaseAPI& api, Pix* APage, Pix* AInk, int ADpi, const std::vector<TColumn>& AColumns,
                    std::string& AText, int& AConf, std::vector<TTextWord>* AWords = nullptr, int AGiveUpBelow = 0);
