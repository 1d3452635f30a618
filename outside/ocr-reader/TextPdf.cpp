/*
 * Writes a searchable PDF through a sink, byte by byte in order: each page is a picture with
 * invisible text over its words, set in a font whose codes are the text's UTF-16 units and whose
 * every code draws one glyph. Begin must come first (catalog, page tree number, font), then
 * AddPage once per page, then End, which writes the ToUnicode map, the page tree, the info and the
 * cross-reference table from the offsets StartObject recorded. Codes and WriteToUnicode share
 * FBeyond: characters beyond the basic plane get surrogate codes as they appear, so the map can
 * only be written last. MakePdfPicture turns a Leptonica picture into image data for AddPage,
 * compressed piece by piece by TDeflater.
 */
#include "TextPdf.h"

#include <leptonica/allheaders.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "Thresholds.h"

namespace {

// Numbers in content and dictionaries: two decimals, never an exponent.
std::string Num(double AValue) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", std::fabs(AValue) < 0.005 ? 0.0 : AValue);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  // The loop stops at the point, so 12.50 becomes 12.5, 3.00 becomes 3 and 10.00 keeps its 10;
  // values within 0.005 of zero print as 0 rather than -0.
  if (s.back() == '.') s.pop_back();
  return s;
}

// Compresses what it is given piece by piece, so a large picture is never
// held twice uncompressed.
class TDeflater {
public:
  // When init fails FOk stays false and Run then fails without calling deflate.
  TDeflater() { FOk = deflateInit(&FStream, 6) == Z_OK; }
  ~TDeflater() { deflateEnd(&FStream); }
  // A copy would share the one zlib state and end it twice.
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;

  bool Add(const std::string& AIn) { return Run(AIn, Z_NO_FLUSH); }
  // An empty input with Z_FINISH flushes what zlib still holds; the output is then moved out,
  // leaving the deflater empty.
  bool Finish(std::string& AOut) {
    if (!Run(std::string(), Z_FINISH)) return false;
    AOut = std::move(FOut);
    return true;
  }

private:
  bool Run(const std::string& AIn, int AFlush) {
    FStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(AIn.data()));
    FStream.avail_in = static_cast<uInt>(AIn.size());
    // Each pass offers 64 KiB of output; a full buffer means zlib may have more, so the loop runs
    // again until some room is left, and when finishing until Z_STREAM_END.
    char buf[65536];
    int rc = Z_OK;
    do {
      FStream.next_out = reinterpret_cast<Bytef*>(buf);
      FStream.avail_out = sizeof buf;
      rc = FOk ? deflate(&FStream, AFlush) : Z_STREAM_ERROR;
      // Once a stream error is met FOk stays false, so every later Add and Finish fails too.
      if (rc == Z_STREAM_ERROR) return FOk = false;
      FOut.append(buf, sizeof buf - FStream.avail_out);
    } while (FStream.avail_out == 0 || (AFlush == Z_FINISH && rc != Z_STREAM_END));
    return true;
  }

  z_stream FStream{};
  std::string FOut;
  bool FOk = false;
};

bool Deflate(const std::string& AIn, std::string& AOut) {
  TDeflater deflater;
  return deflater.Add(AIn) && deflater.Finish(AOut);
}

// The UTF-16 code units of UTF-8 text.
std::vector<uint16_t> Utf16(const std::string& s) {
  std::vector<uint16_t> out;
  uint16_t units[2];
  // Each code point adds one unit, or two for one beyond the basic plane.
  for (size_t i = 0; i < s.size();) out.insert(out.end(), units, units + Utf16Units(NextCodePoint(s, i), units));
  return out;
}

std::string Hex(const std::vector<uint16_t>& AUnits) {
  std::string out;
  char buf[8];
  for (const uint16_t u : AUnits) {
    // Four upper-case hex digits per unit: 0xAC00 gives AC00.
    std::snprintf(buf, sizeof buf, "%04X", u);
    out += buf;
  }
  return out;
}

bool ReadFile(const std::string& APath, std::string& AOut) {
  std::ifstream in(APath, std::ios::binary);
  if (!in) return false;
  AOut.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reading to the end sets eof and fail, so only bad marks a failed read.
  return !in.bad();
}

}  // namespace

// Precondition i < s.size(); i is moved past one UTF-8 sequence, and a malformed one reads as
// U+FFFD.
char32_t NextCodePoint(const std::string& s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  // The lead byte tells how many continuation bytes follow; a stray continuation byte (80 to BF)
  // or a lead of F8 and above is U+FFFD with i moved by one byte.
  const int extra = b >= 0xF8 ? -1 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // The mask keeps the lead's payload bits: EA B0 80 gives 0xA, then 0x2B0, then 0xAC00.
  char32_t cp = b & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    // A truncated sequence leaves i at the offending byte, so that byte is read again as a start
    // of its own.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  // Surrogates and values beyond Unicode are no characters.
  return cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000) ? 0xFFFD : cp;
}

int Utf16Units(char32_t ACodePoint, uint16_t AUnits[2]) {
  if (ACodePoint < 0x10000) {
    AUnits[0] = static_cast<uint16_t>(ACodePoint);
    return 1;
  }
  // U+1F600 less 0x10000 is 0xF600: its top ten bits 0x3D give D83D, its low ten bits 0x200 give
  // DE00.
  AUnits[0] = static_cast<uint16_t>(0xD800 + ((ACodePoint - 0x10000) >> 10));
  AUnits[1] = static_cast<uint16_t>(0xDC00 + ((ACodePoint - 0x10000) & 0x3FF));
  return 2;
}

// A source JPEG is used byte for byte only when its header reads as 8-bit grey or RGB of the
// picture's own size; else the picture is encoded here.
bool MakePdfPicture(Pix* APix, const std::string& AJpegFile, bool ACameFromJpeg, TPdfPicture& AOut) {
  AOut = TPdfPicture{};
  if (!AJpegFile.empty()) {
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, cmap = 0;
    if (pixReadHeader(AJpegFile.c_str(), &format, &w, &h, &bps, &spp, &cmap) == 0 && format == IFF_JFIF_JPEG &&
        bps == 8 && (spp == 1 || spp == 3) && w == pixGetWidth(APix) && h == pixGetHeight(APix) &&
        ReadFile(AJpegFile, AOut.Data)) {
      AOut.Filter = TPdfPicture::Jpeg;
      AOut.Width = w, AOut.Height = h, AOut.Components = spp;
      return true;
    }
  }
  AOut.Width = pixGetWidth(APix);
  AOut.Height = pixGetHeight(APix);
  // A 1-bit picture packs eight pixels per byte, leftmost in the high bit, each row padded with
  // zero bits to whole bytes: a width of 10 gives 2 bytes a row.
  if (pixGetDepth(APix) == 1 && !pixGetColormap(APix)) {
    // Leptonica's set bits are black; the PDF's decode array says so.
    AOut.Bits = 1;
    TDeflater deflater;
    std::string row;
    for (int y = 0; y < AOut.Height; ++y) {
      // Leptonica's rows are padded to whole 32-bit words, so each row starts at its own word
      // count.
      const l_uint32* line = pixGetData(APix) + static_cast<size_t>(y) * pixGetWpl(APix);
      row.clear();
      for (int x = 0; x < AOut.Width; x += 8) {
        unsigned char byte = 0;
        for (int k = 0; k < 8 && x + k < AOut.Width; ++k) byte |= GET_DATA_BIT(line, x + k) << (7 - k);
        row += static_cast<char>(byte);
      }
      if (!deflater.Add(row)) return false;
    }
    return deflater.Finish(AOut.Data);
  }
  // Any other picture loses its colormap and becomes 32-bit RGB or, from any other depth, 8-bit
  // grey; the clone is a second reference, so both pictures are destroyed on their own.
  Pix* plain = pixRemoveColormap(APix, REMOVE_CMAP_BASED_ON_SRC);
  Pix* pix = nullptr;
  if (plain && pixGetDepth(plain) == 32) pix = pixClone(plain);
  else if (plain) pix = pixConvertTo8(plain, 0);
  pixDestroy(&plain);
  if (!pix) return false;
  AOut.Components = pixGetDepth(pix) == 32 ? 3 : 1;
  bool ok = false;
  // A page that came from a JPEG is encoded as JPEG again at kPdfJpegQuality; any other is
  // deflated row by row without loss.
  if (ACameFromJpeg) {
    l_uint8* data = nullptr;
    size_t size = 0;
    if (pixWriteMemJpeg(&data, &size, pix, kPdfJpegQuality, 0) == 0 && data) {
      AOut.Filter = TPdfPicture::Jpeg;
      AOut.Data.assign(reinterpret_cast<const char*>(data), size);
      ok = true;
    }
    lept_free(data);
  } else {
    TDeflater deflater;
    std::string row;
    ok = true;
    for (int y = 0; ok && y < AOut.Height; ++y) {
      const l_uint32* line = pixGetData(pix) + static_cast<size_t>(y) * pixGetWpl(pix);
      row.clear();
      for (int x = 0; x < AOut.Width; ++x) {
        // Grey is one byte a pixel, RGB three, the fourth byte of the word left out.
        if (AOut.Components == 1) {
          row += static_cast<char>(GET_DATA_BYTE(line, x));
        } else {
          l_int32 r, g, b;
          extractRGBValues(line[x], &r, &g, &b);
          row += static_cast<char>(r);
          row += static_cast<char>(g);
          row += static_cast<char>(b);
        }
      }
      ok = deflater.Add(row);
    }
    ok = ok && deflater.Finish(AOut.Data);
  }
  pixDestroy(&pix);
  return ok;
}

TTextPdf::TTextPdf(TSink ASink, std::string AFontFile) : FSink(std::move(ASink)), FFontFile(std::move(AFontFile)) {}

// The offset grows even after the sink fails, and a failed sink is not called again.
bool TTextPdf::Put(const std::string& ABytes) {
  if (FOk && !FSink(ABytes)) FOk = false;
  FOffset += static_cast<long long>(ABytes.size());
  return FOk;
}

// The offset stays -1 until StartObject writes the object; End fails if any is left so.
int TTextPdf::NewObject() {
  FOffsets.push_back(-1);
  return static_cast<int>(FOffsets.size()) - 1;
}

bool TTextPdf::StartObject(int ANumber) {
  FOffsets[ANumber] = FOffset;
  return Put(std::to_string(ANumber) + " 0 obj\n");
}

// Length is that of the bytes written, compressed or not; a failed compression writes nothing.
bool TTextPdf::PutStream(int ANumber, const std::string& ADictionary, const std::string& AData, bool ACompress) {
  std::string packed;
  if (ACompress && !Deflate(AData, packed)) return FOk = false;
  const std::string& data = ACompress ? packed : AData;
  StartObject(ANumber);
  Put("<<" + ADictionary + (ACompress ? " /Filter /FlateDecode" : "") + " /Length " + std::to_string(data.size()) +
      ">>\nstream\n");
  Put(data);
  return Put("\nendstream\nendobj\n");
}

bool TTextPdf::Begin() {
  // Bytes above 127 on the second line mark the file as binary.
  Put("%PDF-1.5\n%\xE2\xE3\xCF\xD3\n");
  // The catalog and the page tree must get numbers 1 and 2: the catalog, End and every page name
  // them as 1 0 R and 2 0 R.
  const int catalog = NewObject(), pages = NewObject();
  (void)pages;  // written at the end, when its pages are known
  StartObject(catalog);
  Put("<</Type /Catalog /Pages 2 0 R>>\nendobj\n");
  return WriteFont();
}

// A two-byte font whose codes are the UTF-16 units of the text: every code
// maps to the font's one glyph, and back to itself as text.
bool TTextPdf::WriteFont() {
  FFont = NewObject();
  const int descendant = NewObject(), toUnicode = NewObject(), gids = NewObject();
  std::string font;
  // The font is embedded only when its file reads with some bytes; else the descriptor names no
  // font file and file stays 0, unused.
  const bool embed = !FFontFile.empty() && ReadFile(FFontFile, font) && !font.empty();
  const int descriptor = NewObject(), file = embed ? NewObject() : 0;
  StartObject(FFont);
  Put("<</Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H /DescendantFonts [" +
      std::to_string(descendant) + " 0 R] /ToUnicode " + std::to_string(toUnicode) + " 0 R>>\nendobj\n");
  StartObject(descendant);
  Put("<</Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont"
      " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor " +
      std::to_string(descriptor) + " 0 R /DW " + std::to_string(kGlyphWidth) + " /CIDToGIDMap " +
      std::to_string(gids) + " 0 R>>\nendobj\n");
  FToUnicode = toUnicode;  // written at the end, when every character is known
  // 65536 big-endian two-byte entries, each 0x0001: every code draws glyph 1.
  std::string map(2 * 65536, '\0');
  for (size_t i = 1; i < map.size(); i += 2) map[i] = 1;
  PutStream(gids, "", map, true);
  StartObject(descriptor);
  Put("<</Type /FontDescriptor /FontName /GlyphLessFont /Flags 5 /FontBBox [0 0 " + std::to_string(kGlyphWidth) +
      " 1000] /ItalicAngle 0 /Ascent 1000 /Descent -1 /CapHeight 1000 /StemV 80" +
      (embed ? " /FontFile2 " + std::to_string(file) + " 0 R" : std::string()) + ">>\nendobj\n");
  // Length1 is the font's size before compression.
  if (embed) PutStream(file, " /Length1 " + std::to_string(font.size()), font, true);
  return FOk;
}

bool TTextPdf::AddPage(const TPdfPicture& APicture, double ADpi, const std::vector<TTextWord>& AWords) {
  // At 300 dpi a pixel is 0.24 pt, so 2480 pixels make 595.2 pt.
  const double toPt = 72.0 / ADpi;
  const double width = APicture.Width * toPt, height = APicture.Height * toPt;
  const int page = NewObject(), contents = NewObject(), image = NewObject();
  FPages.push_back(page);

  std::string dict = " /Type /XObject /Subtype /Image /Width " + std::to_string(APicture.Width) + " /Height " +
                     std::to_string(APicture.Height) + " /BitsPerComponent " + std::to_string(APicture.Bits) +
                     " /ColorSpace " + (APicture.Components == 3 ? "/DeviceRGB" : "/DeviceGray");
  if (APicture.Bits == 1) dict += " /Decode [1 0]";
  dict += APicture.Filter == TPdfPicture::Jpeg ? " /Filter /DCTDecode" : " /Filter /FlateDecode";
  StartObject(image);
  Put("<<" + dict + " /Length " + std::to_string(APicture.Data.size()) + ">>\nstream\n");
  Put(APicture.Data);
  Put("\nendstream\nendobj\n");

  std::ostringstream text;
  // The picture is scaled to the whole page.
  text << "q " << Num(width) << " 0 0 " << Num(height) << " 0 0 cm /Im1 Do Q\n";
  if (!AWords.empty()) {
    // Render mode 3 draws the text invisibly while leaving it searchable.
    text << "BT\n3 Tr\n";
    double size = -1;
    for (size_t i = 0; i < AWords.size(); ++i) {
      const TTextWord& w = AWords[i];
      const std::vector<uint16_t> units = Codes(w.Text);
      // Each box is kept on the picture and at least a pixel wide and high.
      const int left = std::clamp(w.Left, 0, APicture.Width - 1), right = std::clamp(w.Right, left + 1, APicture.Width);
      const int top = std::clamp(w.Top, 0, APicture.Height - 1), bottom = std::clamp(w.Bottom, top + 1, APicture.Height);
      if (units.empty()) continue;
      // The font rises from where it stands by its size and reaches no lower
      // (a descent of 0 a viewer takes for none given, and adds its own): the
      // text stands on the box's bottom and is as large as the box is high.
      const double fontSize = (bottom - top) * toPt;
      // The size is set again only when it changes from the last word's.
      if (fontSize != size) text << "/F1 " << Num(fontSize) << " Tf\n", size = fontSize;
      // The space read after a word fills the gap to the next. A viewer takes
      // words closer than a tenth of their size for one: where the print
      // stands closer, the word gives up its end to a quarter of its size.
      const int gap = i + 1 < AWords.size() ? AWords[i + 1].Left - right : 0;
      // The least space is the box height divided by kSpaceLeast, rounded up. Say it is 10 for a
      // word at 100 to 200 with a gap of 2: space 10, end max(192, 150) = 192, so the word fills
      // 100 to 192 and the space 192 to 202.
      const int space = w.SpaceAfter ? std::max(gap, (bottom - top + kSpaceLeast - 1) / kSpaceLeast) : 0;
      const int end = w.SpaceAfter ? std::max(right - (space - std::max(gap, 0)), (left + right + 1) / 2) : right;
      const double glyph = fontSize * kGlyphWidth / 1000.0;
      text << "1 0 0 1 " << Num(left * toPt) << ' ' << Num(height - bottom * toPt) << " Tm "
           << Num(100.0 * (end - left) * toPt / (units.size() * glyph)) << " Tz <" << Hex(units) << "> Tj";
      // The space's one glyph is stretched from the word's end to the next word's left.
      if (w.SpaceAfter) text << ' ' << Num(100.0 * (right + std::max(gap, 0) - end) * toPt / glyph) << " Tz <0020> Tj";
      text << '\n';
    }
    text << "ET\n";
  }
  PutStream(contents, "", text.str(), true);

  StartObject(page);
  // MediaBox is the picture's size in points, at the same scale as the text.
  Put("<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + Num(width) + " " + Num(height) + "] /Contents " +
      std::to_string(contents) + " 0 R /Resources <</XObject <</Im1 " + std::to_string(image) +
      " 0 R>> /Font <</F1 " + std::to_string(FFont) + " 0 R>>>>>>\nendobj\n");
  return FOk;
}

// The text's codes: a character of the basic plane is its own code; one
// beyond it (two UTF-16 units) takes a code of its own among the surrogates,
// which stand for no character alone.
std::vector<uint16_t> TTextPdf::Codes(const std::string& AText) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < AText.size();) {
    const char32_t c = NextCodePoint(AText, i);
    if (c < 0x10000) {
      out.push_back(static_cast<uint16_t>(c));
      continue;
    }
    auto known = std::find(FBeyond.begin(), FBeyond.end(), c);
    if (known == FBeyond.end()) {
      if (FBeyond.size() >= 0x800) {
        out.push_back(0xFFFD);
        continue;
      }
      known = FBeyond.insert(FBeyond.end(), c);
    }
    out.push_back(static_cast<uint16_t>(0xD800 + (known - FBeyond.begin())));
  }
  return out;
}

// Each code back to its text: itself, or a surrogate pair.
bool TTextPdf::WriteToUnicode() {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A range may not cross a change of its first byte, and a block holds at most 100 entries.
  std::vector<int> highs;
  // High bytes D8 to DF are left out, their codes being mapped one by one below; the 248 ranges go
  // in blocks of 100, 100 and 48.
  for (int high = 0; high < 256; ++high)
    if (high < 0xD8 || high > 0xDF) highs.push_back(high);
  char entry[48];
  for (size_t from = 0; from < highs.size(); from += 100) {
    const size_t count = std::min<size_t>(100, highs.size() - from);
    cmap += std::to_string(count) + " beginbfrange\n";
    for (size_t k = from; k < from + count; ++k) {
      // Each range maps a code to itself.
      std::snprintf(entry, sizeof entry, "<%02X00> <%02XFF> <%02X00>\n", highs[k], highs[k], highs[k]);
      cmap += entry;
    }
    cmap += "endbfrange\n";
  }
  for (size_t from = 0; from < FBeyond.size(); from += 100) {
    const size_t count = std::min<size_t>(100, FBeyond.size() - from);
    cmap += std::to_string(count) + " beginbfchar\n";
    for (size_t k = from; k < from + count; ++k) {
      uint16_t units[2] = {};
      Utf16Units(FBeyond[k], units);
      // Each surrogate code maps back to its character's pair: D800 standing for U+1F600 maps to
      // D83DDE00.
      std::snprintf(entry, sizeof entry, "<%04X> <%04X%04X>\n", unsigned(0xD800 + k), units[0], units[1]);
      cmap += entry;
    }
    cmap += "endbfchar\n";
  }
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return PutStream(FToUnicode, "", cmap, true);
}

bool TTextPdf::End(const std::string& ATitle) {
  // Written first, now that every page's codes have been met.
  WriteToUnicode();
  // The page tree number reserved in Begin, written now that its pages are known.
  StartObject(2);
  std::string kids;
  for (const int p : FPages) kids += (kids.empty() ? "" : " ") + std::to_string(p) + " 0 R";
  Put("<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(FPages.size()) + ">>\nendobj\n");
  const int info = NewObject();
  StartObject(info);
  // The title as UTF-16 with its byte order mark: folder names are often Korean.
  Put("<</Title <FEFF" + Hex(Utf16(ATitle)) + "> /Producer (Lumidesk)>>\nendobj\n");
  // startxref must give the offset where the table begins.
  const long long xref = FOffset;
  std::string table = "xref\n0 " + std::to_string(FOffsets.size()) + "\n0000000000 65535 f \n";
  char entry[32];
  for (size_t i = 1; i < FOffsets.size(); ++i) {
    // Every entry is 20 bytes: a ten-digit offset, generation 0, n, a space and a newline.
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", FOffsets[i]);
    table += entry;
  }
  Put(table);
  Put("trailer\n<</Size " + std::to_string(FOffsets.size()) + " /Root 1 0 R /Info " + std::to_string(info) +
      " 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  for (size_t i = 1; i < FOffsets.size(); ++i)
    if (FOffsets[i] < 0) FOk = false;  // an object named but never written
  return FOk;
}
