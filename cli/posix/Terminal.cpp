#include "posix/Terminal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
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

// Asked again at every redraw: a window that is resized while the run goes on is followed.
int standardErrorColumns()
{
    winsize size = {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS"); columns != nullptr)
        return std::max(0, std::atoi(columns));
    return 0;
}

bool terminalTakesEscapes()
{
    const char* name = std::getenv("TERM");
    return name != nullptr && *name != '\0' && std::strcmp(name, "dumb") != 0;
}
} // namespace corvath::cli
