#pragma once
// The web-search address made from recognised text, and opening it.
#include <QString>

// Longest search text put into an address, in characters.
constexpr int MaxSearchTextLength = 256;

// ATemplate with every "<#KEYWORD#>" replaced by AText: line breaks and
// other runs of white space become one blank, the ends are trimmed, the
// text is cut to MaxSearchTextLength characters and percent-encoded (UTF-8).
QString MakeSearchURL(const QString& ATemplate, const QString& AText);

// Whether AURL is an http or https address with a host.
bool IsWebAddress(const QString& AURL);

// Opens AURL through the shell when it is a web address; never starts a program.
bool OpenSearchURL(const QString& AURL);
