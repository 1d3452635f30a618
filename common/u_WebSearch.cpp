/*
 * Builds a search address from recognised text and opens only http or https addresses that have a
 * host, through the shell. OpenSearchURL checks with IsWebAddress first, so any other address is
 * refused with false.
 */
#include "common/u_WebSearch.h"

#include "platform/process/Process.h"

#include <QUrl>

QString MakeSearchURL(const QString& ATemplate, const QString& AText) {
  QString text = AText.simplified();
  if (text.size() > MaxSearchTextLength) {
    int cut = MaxSearchTextLength;
    if (text[cut - 1].isHighSurrogate()) --cut;  // never half a character
    text = text.left(cut).trimmed();
  }
  // Percent-encoding gives plain ASCII, so reading it as Latin-1 loses nothing.
  const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(text));
  QString url = ATemplate;
  url.replace(QLatin1String("<#KEYWORD#>"), encoded, Qt::CaseSensitive);
  return url;
}

bool IsWebAddress(const QString& AURL) {
  const QUrl url(AURL, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool OpenSearchURL(const QString& AURL) {
  if (!IsWebAddress(AURL)) return false;
  return platform::ShellOpen(AURL);
}
