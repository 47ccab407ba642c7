/*
 * Runs the framework modules' start hooks in list order and their end hooks in reverse, with
 * FStarted counting how far start-up got, so shutdown ends only what was started.
 */
#include "Qel.Shared.Modules.h"

#include "Qel.Shared.CAB.h"
#include "Qel.Shared.Logging.Statistic.h"
#include "Qel.Shared.Logging.h"
#include "Qel.Shared.PathsAndFiles.h"

std::vector<TModuleEntry> FrameworkModules() {
  return {
      {"Qel.Shared.Logging.Statistic", nullptr, &TLoggingStatisticList::Finalize},
      {"Qel.Shared.CAB", nullptr, &TCABFile::Finalize},
      {"Qel.Shared.PathsAndFiles", nullptr, &TPathsAndFiles::FinalizeInstance},
      {"Qel.Shared.Logging", &TLogging::Initialize, &TLogging::Finalize},
  };
}

void TModuleTable::Initialize() {
  // If a hook throws, FStarted stays on that entry, so Finalize ends only the modules before it; a
  // second call starts nothing twice.
  for (; FStarted < FModules.size(); ++FStarted)
    if (FModules[FStarted].Initialization)
      FModules[FStarted].Initialization();
}

void TModuleTable::Finalize() {
  while (FStarted > 0) {
    --FStarted;
    if (FModules[FStarted].Finalization)
      FModules[FStarted].Finalization();
  }
}
