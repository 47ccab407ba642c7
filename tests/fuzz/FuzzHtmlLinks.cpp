// The listing parser of the HTTP endpoint on any page: every name it gives is a plain name of
// the page's own folder (never a path, never "." or ".."), listed once; and the names of a
// page written as a server writes its index come back as they were.
#include "Qel.Shared.Config.HTTP.Data.h"
#include "QelFuzz.h"

#include <QSet>
#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  QelFuzzPinSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  const QString lHtml = QelFuzzText(aData, aSize);
  QStringList lLinks;
  const bool lResult = TConfigHttpData::ExtractLinksFromHtml(lHtml, &lLinks);
  QEL_FUZZ_EXPECT(lResult == !lHtml.isEmpty());
  QEL_FUZZ_EXPECT(QSet<QString>(lLinks.cbegin(), lLinks.cend()).size() == lLinks.size());
  for (const QString& lName : lLinks)
    QEL_FUZZ_EXPECT(!lName.isEmpty() && lName != u"." && lName != u".." && !lName.contains(u'/') &&
                    !lName.contains(u'\\') && !lName.contains(QChar(0)));

  // The names again, as an index page: percent-encoded targets, escaped texts, one anchor per
  // line, directories with a trailing "/".
  QString lPage = QStringLiteral("<html><body><pre><a href=\"../\">../</a>\n");
  for (qsizetype i = 0; i < lLinks.size(); ++i) {
    const QString lHref = QString::fromLatin1(QUrl::toPercentEncoding(lLinks.at(i))) +
                          (i % 2 ? QStringLiteral("/") : QString());
    lPage += QStringLiteral("<a href=\"") + lHref + QStringLiteral("\">") +
             lLinks.at(i).toHtmlEscaped().left(50) + QStringLiteral("</a> 1\n");
  }
  lPage += QStringLiteral("</pre></body></html>\n");
  QStringList lAgain;
  QEL_FUZZ_EXPECT(TConfigHttpData::ExtractLinksFromHtml(lPage, &lAgain));
  QEL_FUZZ_EXPECT(lAgain == lLinks);
  return 0;
}
