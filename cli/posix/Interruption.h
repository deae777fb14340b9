#pragma once

namespace corvath::cli
{
/** Lets Ctrl-C and a polite kill end the run between blocks, so that temporary files are
    removed on the way out instead of being left beside the outputs; and makes a reader at the
    other end of a pipe that goes away a failed write, reported as such, not a silent death by
    signal. */
void installSignalHandling();

/** Whether an interrupt has arrived. */
bool interruptRequested();

/** Throws a processing failure once an interrupt has arrived. */
void throwIfInterrupted();
} // namespace corvath::cli
