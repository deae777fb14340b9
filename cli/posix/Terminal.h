#pragma once

namespace corvath::cli
{
/** Whether each standard stream is a terminal: a person, not a pipe or a file, is at its end. */
bool standardInputIsATerminal();
bool standardOutputIsATerminal();
bool standardErrorIsATerminal();

/** The width in columns of the terminal on standard error; 0 when it cannot be known. */
int standardErrorColumns();

/** Whether the terminal takes escape sequences: TERM is set and not "dumb". */
bool terminalTakesEscapes();
} // namespace corvath::cli
