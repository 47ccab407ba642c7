#pragma once
// The kinds of controlled entries (services and applications), their captions, and the
// colours of the states an entry may be in.

#include "Qel.Os.Services.h"
#include "Qel.Rtl.Color.h"
#include "Qel.Shared.Data.h"

#include <QString>
#include <cstdint>

enum TServiceApplicationTyp : uint8_t { satUnknown, satService, satApplication };
using TServiceApplicationTyps = TByteSet<TServiceApplicationTyp>;

inline constexpr const char* cServiceApplicationTyp[3] = {"", "Service", "Application"};

class TServiceApplicationTypUtils {
public:
  // The captions of the kinds in the set, in the order of the kinds, joined by ",".
  static QString TypsToStr(TServiceApplicationTyps aTyps);
  // Grey for an unknown state, red for stopped, green for running, yellow for the pending
  // states and paused.
  static TColor StateColor(TJclServiceState aState);
  // Stopped are the unknown and the stopped state; every other state counts as running.
  static bool IsStopped(TJclServiceState aState) {
    return aState == ssUnknown || aState == ssStopped;
  }
};
