#include "posix/Terminal.h"

#include <unistd.h>

namespace corvath::cli
{
bool standardInputIsATerminal()
{
    return ::isatty(STDIN_FILENO) != 0;
}

bool standardOutputIsATerminal()
{
    return ::isatty(STDOUT_FILENO) != 0;
}

bool standardErrorIsATerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}
} // namespace corvath::cli
