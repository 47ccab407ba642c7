/*
 * Turns a set of entry kinds into a caption list and maps service states to display colours.
 */
#include "Qel.Shared.ServicesAndApplications.Defs.h"

#include <QStringList>

QString TServiceApplicationTypUtils::TypsToStr(TServiceApplicationTyps aTyps) {
  QStringList lResult;
  // The fixed list keeps the enum order, and satUnknown's caption is empty, so {satUnknown,
  // satService} yields ",Service".
  for (const TServiceApplicationTyp lTyp : {satUnknown, satService, satApplication})
    if (aTyps.Contains(lTyp))
      lResult << QString::fromLatin1(cServiceApplicationTyp[lTyp]);
  return lResult.join(u',');
}

TColor TServiceApplicationTypUtils::StateColor(TJclServiceState aState) {
  switch (aState) {
  case ssUnknown:
    return RGB(128, 128, 128);
  case ssStopped:
    return RGB(255, 0, 0);
  case ssRunning:
    return RGB(0, 128, 0);
  default:
    return RGB(255, 255, 0);
  }
}
