// Reader.exe's orientation stage: which way up a flattened page lies and
// how far its lines are skewed.
#pragma once

#include <tesseract/baseapi.h>

#include "Paper.h"

// In quarter turns clockwise (AQuads), and the skew of its lines once turned
// (AAngle, degrees).
void FindTurnAndSkew(tesseract::TessBaseAPI& api, Pix* AFlat, Pix* AInk, int ADpi, int& AQuads, float& AAngle);
