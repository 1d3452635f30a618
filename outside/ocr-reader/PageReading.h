// Reader.exe's reading stage over the page record: the page made ready for
// the engine (small print enlarged, an open book parted at its fold) and
// read as its record says: a lone line along its length, an open book page
// by page in columns, any other page in the engine's layout.
#pragma once

#include <tesseract/baseapi.h>

#include <string>
#include <vector>

#include "PageRecord.h"
#include "Thresholds.h"
#include "TextPdf.h"

// The page made ready for the engine: small print enlarged, an open book's
// fold whitened, the columns of a page of print found. Once only.
bool MakeReadyForEngine(TPageRecord& ARecord);

// A page of print, ready: an open book in its columns, any other page in the
// engine's layout. AGiveUpBelow as for ReadPageLayout.
bool ReadPrintedPage(tesseract::TessBaseAPI& api, TPageRecord& ARecord, std::string& AText, int& AConf,
                     std::vector<TTextWord>* AWords, int AGiveUpBelow = 0);

// The stages after finding the page: which way up, straighten, even the
// light, read; a page the way-up stage read upright is straightened, lit and
// read already. As ReadRecordedPage.
bool ReadFoundPage(tesseract::TessBaseAPI& api, TPageRecord& ARecord, std::string& AText,
                   std::vector<TTextWord>* AWords);

// Reads the record's page; empty text when it is blank. False when the
// engine failed. With AWords, the words read too, in the page's pixels.
// A turn the reading takes, and an enlargement, are kept in the record's
// geometry and page.
bool ReadRecordedPage(tesseract::TessBaseAPI& api, TPageRecord& ARecord, std::string& AText,
                      std::vector<TTextWord>* AWords);
