// Plain text pages as an RTF document.
#include "RtfText.h"

#include "TextPdf.h"

#include <cstdint>

namespace {

void AppendUnicodeEscape(std::string& out, uint16_t unit) {
  // RTF's \u takes a signed 16-bit number; "?" is the fallback for readers without Unicode.
  out += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "?";
}

}  // namespace

// Plain text pages as an RTF document: control characters escaped, every
// character outside ASCII as a Unicode escape, one paragraph per line.
std::string MakeRtf(const std::vector<std::string>& pages) {
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 NanumGothic;}}\n\\f0\\fs22 ";
  for (size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out += "\\page\n";
    const std::string& text = pages[p];
    for (size_t i = 0; i < text.size();) {
      const char32_t c = NextCodePoint(text, i);
      if (c == '\\' || c == '{' || c == '}') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c == '\n') {
        out += "\\par\n";
      } else if (c == '\t') {
        out += "\\tab ";
      } else if (c < 0x20 || c == 0x7F) {
        // other control characters carry nothing readable
      } else if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        uint16_t units[2];
        const int n = Utf16Units(c, units);
        for (int k = 0; k < n; ++k) AppendUnicodeEscape(out, units[k]);
      }
    }
  }
  out += "}\n";
  return out;
}

