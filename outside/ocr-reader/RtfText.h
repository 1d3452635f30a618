// The reader's RTF output.
#pragma once

#include <string>
#include <vector>

// Plain text pages (UTF-8) as an RTF document: control characters escaped,
// every character outside ASCII as a Unicode escape (a character beyond the
// basic plane as its two UTF-16 units), one paragraph per line, a page break
// between pages.
std::string MakeRtf(const std::vector<std::string>& pages);
