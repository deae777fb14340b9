/*
 * Starts the built renderer, or any program, as a child process through posix_spawn and reports
 * how it ended and what it printed. runProgram builds the argument list and an environment
 * stripped of display variables, then connects standard output and errors to temporary files or to
 * pipes as RendererStreams asks. It also resets the handled signals to their defaults in the
 * child. While the child runs, a feeder thread may write a file into its input pipe, and a signal
 * may be sent once /proc shows the child blocked on a stalled stream. waitWithHangLimit then
 * collects the exit status or kills the child, and only after that are the output files read back,
 * so nothing written is missed.
 */
#include "RendererProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX has programs declare environ themselves; it is the null-terminated list that
// environmentWithoutDisplay copies from.
extern char** environ;

namespace corvath::test
{
namespace
{
/** The environment of the test minus any display. */
std::vector<std::string> environmentWithoutDisplay()
{
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string variable(*entry);
        // rfind with a start position of 0 can only match at the very beginning, so "DISPLAY=:0"
        // and "WAYLAND_DISPLAY=wayland-0" are dropped while "XDISPLAY=1" is kept.
        if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("WAYLAND_DISPLAY=", 0) != 0)
            variables.push_back(variable);
    }
    return variables;
}

// Pointers into each string's own buffer, closed by the null entry that posix_spawn expects; the
// strings must stay alive and unchanged until the spawn, which runProgram keeps.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Small writes, so that the child sees the data arrive in pieces as from a real producer. A
// child that stops reading, or dies, ends the feeding with a failed write.
void feed(int descriptor, const juce::File& content)
{
    juce::MemoryBlock bytes;
    content.loadFileAsData(bytes);
    const auto* data = static_cast<const char*>(bytes.getData());
    for (size_t done = 0; done < bytes.getSize();)
    {
        // At most 4000 bytes a call, and done advances by what the kernel took: a 10000-byte file
        // goes as 4000, 4000 and 2000, or in more pieces if a write is short.
        const auto written = write(descriptor, data + done, std::min<size_t>(4000, bytes.getSize() - done));
        // 0 or -1 ends the feeding; with SIGPIPE ignored in runProgram, a reader that has gone
        // shows up here as a failed write rather than killing the test.
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    // Closing the only remaining write end is the child's end of file; without it a reader waiting
    // for more would never return.
    close(descriptor);
}

/** Whether a process is blocked in a system call on a descriptor: "0 0x0" is a read of standard
    input, "1 0x1" a write to standard output. Linux only, like the renderer. */
bool isBlockedIn(pid_t process, const std::string& syscallAndDescriptor)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/syscall");
    std::string line;
    std::getline(status, line);
    // The trailing space keeps "1 0x1" from matching "1 0x10", a write to descriptor 16; a process
    // that has exited leaves the line empty, which matches nothing.
    return line.rfind(syscallAndDescriptor + " ", 0) == 0;
}

// Waits for the child, killing it at the hang limit; false when it had to be killed.
bool waitWithHangLimit(pid_t child, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + rendererHangLimit;
    // waitpid with WNOHANG returns 0 while the child still runs, so this polls every 5 ms until it
    // ends or the deadline passes.
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(child, SIGKILL);
            // The blocking wait after SIGKILL reaps the child, so no zombie is left and status
            // holds the kill.
            waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace

RendererRun runRenderer(const juce::StringArray& arguments, const RendererStreams& streams)
{
    std::vector<std::string> strings;
    for (const auto& argument : arguments)
        strings.push_back(argument.toStdString());
    // The arguments go over as UTF-8 bytes; runProgram is the form that takes raw bytes.
    return runProgram(CORVATH_RENDER_PATH, strings, streams);
}

RendererRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                       const RendererStreams& streams)
{
    // A child that stops reading must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // The child gets these files by path, so they are read only after it has been reaped.
    const juce::TemporaryFile outFile(".txt"), errFile(".txt");
    // argv[0] is the program's own path.
    std::vector<std::string> argumentStrings{program};
    argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
    auto environment = environmentWithoutDisplay();
    // The extra variables come after the inherited ones, so a name such as TMPDIR can end up in
    // the list twice.
    environment.insert(environment.end(), streams.environment.begin(), streams.environment.end());
    auto argv = pointersTo(argumentStrings);
    auto envp = pointersTo(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With outputTo set (for example /dev/full), standard output goes there and outFile stays
    // empty, so result.out reads back as "".
    const auto outPath = streams.outputTo.value_or(outFile.getFile().getFullPathName().toStdString());
    const auto errPath = errFile.getFile().getFullPathName().toStdString();
    // -1 marks a pipe end that was never made; the checks after the spawn rely on it.
    int inputPipe[2] = {-1, -1}, outputPipe[2] = {-1, -1};
    if (streams.pipeIntoInput || streams.stallInput)
    {
        EXPECT_EQ(pipe(inputPipe), 0);
        posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
        // The child drops its copy of the write end; otherwise it would hold its own input open
        // and never see end of file.
        posix_spawn_file_actions_addclose(&actions, inputPipe[1]);
    }
    if (streams.closeOutputAtOnce || streams.stallOutput)
    {
        EXPECT_EQ(pipe(outputPipe), 0);
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
        // The child drops its copy of the read end, so once the parent closes its own copy too,
        // the pipe has no reader at all.
        posix_spawn_file_actions_addclose(&actions, outputPipe[0]);
    }
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    // The signals the programs handle arrive as from a terminal, whatever the test runner ignores.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Signals the test process ignores stay ignored across exec, SIGPIPE among them after the
    // signal call above; setting these back to their defaults lets the child die of them as a
    // terminal's child would.
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&defaults, signalNumber);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    RendererRun result;
    pid_t child = 0;
    // If the spawn fails, result keeps its defaults (not finished, exit status -1), and out and
    // err are read from whatever the files hold.
    if (posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0)
    {
        if (outputPipe[1] >= 0)
            close(outputPipe[1]);
        if (streams.closeOutputAtOnce)
            close(outputPipe[0]);
        std::thread feeder;
        if (streams.pipeIntoInput)
        {
            // The parent's read end closes before feeding, so when the child stops reading, the
            // feeder's writes fail instead of filling a pipe that nobody drains.
            close(inputPipe[0]);
            feeder = std::thread(feed, inputPipe[1], *streams.pipeIntoInput);
        }
        if (streams.signalWhenBlocked != 0)
        {
            const auto blockedOn = streams.stallInput ? "0 0x0" : "1 0x1";
            // Polls /proc every 5 ms for up to 10 seconds (2000 checks), then sends the signal
            // anyway, so a child that never blocks still gets it.
            for (int waited = 0; waited < 10000 && !isBlockedIn(child, blockedOn); waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            kill(child, streams.signalWhenBlocked);
        }
        int status = 0;
        result.finished = waitWithHangLimit(child, status);
        // Joined only after the child has ended, when every write has either gone through or
        // failed.
        if (feeder.joinable())
            feeder.join();
        if (streams.stallInput)
        {
            // For a stalled input both ends stayed open in the parent during the run, so the
            // child's read blocked with no data and no end of file.
            close(inputPipe[0]);
            close(inputPipe[1]);
        }
        if (streams.stallOutput)
            close(outputPipe[0]);
        // A child killed at the hang limit is not counted as crashed, although its status shows
        // SIGKILL.
        result.crashed = result.finished && WIFSIGNALED(status);
        result.signal = result.crashed ? WTERMSIG(status) : 0;
        // -1 whenever the child was ended by a signal or had to be killed.
        result.exitStatus = result.finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);

    juce::MemoryBlock outBytes;
    // Read after the wait, so everything the child wrote has reached the file.
    outFile.getFile().loadFileAsData(outBytes);
    result.out.assign(static_cast<const char*>(outBytes.getData()), outBytes.getSize());
    result.err = errFile.getFile().loadFileAsString().toStdString();
    return result;
}
juce::File createPrivateScratchFolder(const juce::String& prefix)
{
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile(prefix + "-" + juce::Uuid().toString());
    // The UUID makes the name unique to this call; a folder that cannot be created throws, and the
    // fixture that called this fails.
    if (!folder.createDirectory())
        throw std::runtime_error("cannot create " + folder.getFullPathName().toStdString());
    return folder;
}
} // namespace corvath::test
