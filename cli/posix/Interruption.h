#pragma once

namespace corvath::cli
{
/** Lets Ctrl-C, a polite kill and a hang-up end the run between blocks, or at once while it
    waits on a pipe, so that temporary files are removed on the way out instead of being left
    beside the outputs, and within a second in any case, whatever a library call is doing; and makes a reader
   at the other end of a pipe that goes away a failed write, reported as such, not a silent death by signal.
 */
void installSignalHandling();

/** Whether an interrupt has arrived. */
bool interruptRequested();

/** Throws a processing failure once an interrupt has arrived. */
void throwIfInterrupted();

/** Once everything is cleaned up: ends the process by the signal that interrupted it, if
    one did. Returns when none did. */
void endBySignalIfInterrupted();
} // namespace corvath::cli
