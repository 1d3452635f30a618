// Reader.exe's orientation stage: which way up a flattened page lies and
// how far its lines are skewed.
#pragma once

#include <tesseract/baseapi.h>

#include <functional>

#include "Paper.h"

// Reads the page itself turned AQuads quarter turns clockwise and
// straightened by AAngle degrees, keeping the reading; its mean word
// confidence, -1 where a reading of the engine's fell below AGiveUpBelow and
// it was left unfinished, -2 where it is not read (its print is small enough
// to be enlarged, and reads below clear any way round).
using TReadTurnedPage = std::function<int(int AQuads, float AAngle, int AGiveUpBelow)>;

// In quarter turns clockwise (AQuads), and the skew of its lines once turned
// (AAngle, degrees). With AReadPage, a page whose lines run across it (or
// do not tell) is tried upright by reading the page itself rather than a
// band of it: a page that reads clear upright needs no reading to tell
// which way up it lies.
void FindTurnAndSkew(tesseract::TessBaseAPI& api, Pix* AFlat, Pix* AInk, int ADpi, int& AQuads, float& AAngle,
                     const TReadTurnedPage& AReadPage = {});
