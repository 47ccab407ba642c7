#pragma once
// The running process: its ids, its own program file, the shared libraries it loaded, and
// whether it runs with full rights.

#include <QString>
#include <cstdint>
#include <optional>

uint32_t GetCurrentProcessId();
// The kernel's id of the calling thread.
uint32_t GetCurrentThreadId();

// The full name of the running program's file (/proc/self/exe), unless a test pointed it
// into its own program folder with SetApplicationFileNameOverride.
QString ApplicationFileName();
void SetApplicationFileNameOverride(std::optional<QString> aFileName);

// The full name of the file from which the dynamic loader loaded the shared library aName
// (libssl: libssl.so or libssl.so.3 and the like) into this process; empty when none is loaded.
QString LoadedLibraryFileName(const QString& aName);

// Whether the process runs with the effective user id 0.
bool IsProcessElevated();
