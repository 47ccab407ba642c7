/*
 * Finalises the process-wide paths-and-files service around each test folder, so a folder's
 * service is rebuilt fresh inside it.
 */
#include "QelServiceTest.h"

#include "Qel.Shared.PathsAndFiles.h"

TServiceRestart::TServiceRestart() {
  TPathsAndFiles::FinalizeInstance();
}

TServiceRestart::~TServiceRestart() {
  TPathsAndFiles::Instance();
}

TServiceFolder::TServiceFolder(const QString& aProgram) : TTestProgramFolder(aProgram) {}

TServiceFolder::~TServiceFolder() {
  TPathsAndFiles::FinalizeInstance();
}

TServiceTest::TServiceTest(const QString& aProgram)
    : FFolder(std::make_unique<TServiceFolder>(aProgram)) {}

void TServiceTest::TearDown() {
  // Finalises this folder's service, then the TServiceRestart base rebuilds the run folder's
  // service.
  FFolder.reset();
}
