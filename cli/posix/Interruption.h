#pragma once

namespace corvath::cli
{
/** Lets Ctrl-C and a polite kill end the run between blocks, so that temporary files are
    removed on the way out instead of being left beside the outputs. */
void installInterruptHandlers();

/** Whether an interrupt has arrived. */
bool interruptRequested();

/** Throws a processing failure once an interrupt has arrived. */
void throwIfInterrupted();
} // namespace corvath::cli
