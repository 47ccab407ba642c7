#pragma once
// The body of every test binary's main: fixed format settings, one temporary program folder
// for the whole run, the given modules started around the tests, and the faults of the
// fixtures reported as failures of the running test.

#include "Qel.Shared.Modules.h"

#include <vector>

int QelRunTests(int argc, char** argv, std::vector<TModuleEntry> aModules);
