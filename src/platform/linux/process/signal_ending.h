// A program ended by SIGTERM or SIGINT ends the children that are to end with it before it goes.
// The signal handler reads a fixed table of process ids and does only async-signal-safe work: it
// kills each listed child's process group, puts the signal's previous handling back and raises
// the signal again, so that the program ends the way it would have ended without the handler.
#pragma once

#include <sys/types.h>

namespace qm::posix {

// Installs the handler for SIGTERM and SIGINT, once; a signal that the program ignores stays
// ignored.
void install_signal_ending();

// Lists a child for the handler (a child beyond the table's 256 places is ended at exit only).
void remember_for_signal_ending(pid_t pid);
// Takes a reaped child off the list, before its id can be given to another process.
void forget_for_signal_ending(pid_t pid);

}  // namespace qm::posix
