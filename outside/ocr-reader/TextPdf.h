// A PDF of pictures, one a page, with the text read from each laid over it
// invisibly: a viewer shows the picture and finds, selects and copies the text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct Pix;

// Decodes one UTF-8 sequence at s[i]; advances i. Broken bytes give U+FFFD.
char32_t NextCodePoint(const std::string& s, size_t& i);

// The UTF-16 code units of one code point, one or a surrogate pair; their number.
int Utf16Units(char32_t ACodePoint, uint16_t AUnits[2]);

// One word as read, in pixels of the page's picture: the box its text
// fills, which a viewer highlights when it is found or selected.
struct TTextWord {
  std::string Text;  // UTF-8
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool SpaceAfter = false;  // the engine read a space between it and the next, on its line
};

// A picture as the PDF holds it.
struct TPdfPicture {
  enum TFilter { Jpeg, Flate };
  TFilter Filter = Flate;
  std::string Data;
  int Width = 0, Height = 0;
  int Components = 1;  // 1 grey, 3 RGB
  int Bits = 8;        // 1 for black and white (set bits black), else 8
};

// A JPEG file is taken as it is (its bytes unchanged) where a PDF can hold it;
// anything else is encoded from APix: as JPEG when it came from a JPEG file,
// since it holds nothing a JPEG lost already, else without loss.
bool MakePdfPicture(Pix* APix, const std::string& AJpegFile, bool ACameFromJpeg, TPdfPicture& AOut);

class TTextPdf {
public:
  using TSink = std::function<bool(const std::string&)>;
  // AFontFile: a TrueType font embedded for the text; without it the text
  // names a font the viewer stands in for, which changes nothing on the page.
  TTextPdf(TSink ASink, std::string AFontFile);

  bool Begin();
  // The page is as large as the picture at ADpi pixels to the inch. The
  // words are written in their order, each filling its box, cut to the page.
  bool AddPage(const TPdfPicture& APicture, double ADpi, const std::vector<TTextWord>& AWords);
  bool End(const std::string& ATitle);

private:
  int NewObject();
  bool StartObject(int ANumber);
  bool Put(const std::string& ABytes);
  bool PutStream(int ANumber, const std::string& ADictionary, const std::string& AData, bool ACompress);
  bool WriteFont();
  bool WriteToUnicode();
  std::vector<uint16_t> Codes(const std::string& AText);

  TSink FSink;
  std::string FFontFile;
  long long FOffset = 0;
  std::vector<long long> FOffsets{0};  // by object number; 0 is the free head
  std::vector<int> FPages;
  int FFont = 0;
  int FToUnicode = 0;
  std::vector<char32_t> FBeyond;  // characters beyond the basic plane, by code from 0xD800
  bool FOk = true;
};
