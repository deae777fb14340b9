#pragma once

namespace corvath::cli
{
/** Whether each standard stream is a terminal: a person, not a pipe or a file, is at its end. */
bool standardInputIsATerminal();
bool standardOutputIsATerminal();
bool standardErrorIsATerminal();
} // namespace corvath::cli
