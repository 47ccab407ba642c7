#pragma once
// The requests to stop that reach a program as signals: Ctrl-C (SIGINT), SIGTERM from a
// scheduler or the end of the session, SIGHUP when the terminal goes. The program decides when
// to look: the handlers only note the signal.

// Installs the handlers for SIGINT, SIGTERM and SIGHUP. Call it again after a library that
// installs handlers of its own (the Firebird client does, when it attaches a database).
void InstallStopSignalHandlers();
// The first stop signal received since the handlers were installed, 0 for none.
int StopSignal();
// A descriptor that becomes readable when a stop signal arrives (for an event loop); -1 when it
// could not be made.
int StopSignalDescriptor();
// The exit status of a program ended by aSignal: 128 + the signal's number.
int ExitStatusOfSignal(int aSignal);
// For tests: forgets a signal received.
void ResetStopSignal();
