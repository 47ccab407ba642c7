#pragma once
// Tests whose process-wide paths-and-files service works in a program folder of their own;
// afterwards the service is built again in the run's folder, where the other tests expect it.

#include "QelTestFolder.h"

#include <gtest/gtest.h>
#include <memory>

// Ends the process-wide service when made and builds it again when gone. The first base of
// TServiceFolder, so that the service of the folder before is ended before the new folder is
// laid out, and the next one is built once that folder is gone.
class TServiceRestart {
protected:
  TServiceRestart();
  ~TServiceRestart();
};

// A program folder for a part of a test: while it lives, the service (built on first use)
// is the one of this folder; at its end that service is finalised.
class TServiceFolder : private TServiceRestart, public TTestProgramFolder {
public:
  explicit TServiceFolder(const QString& aProgram = QStringLiteral("Qel_Test"));
  ~TServiceFolder();
};

// The same for a whole test: the folder lives until TearDown.
class TServiceTest : public ::testing::Test {
protected:
  explicit TServiceTest(const QString& aProgram = QStringLiteral("Qel_Test"));
  void TearDown() override;

  std::unique_ptr<TServiceFolder> FFolder;
};
