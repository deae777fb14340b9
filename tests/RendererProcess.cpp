#include "RendererProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
        if (variable.rfind("DISPLAY=", 0) != 0 && variable.rfind("WAYLAND_DISPLAY=", 0) != 0)
            variables.push_back(variable);
    }
    return variables;
}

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
        const auto written = write(descriptor, data + done, std::min<size_t>(4000, bytes.getSize() - done));
        if (written <= 0)
            break;
        done += static_cast<size_t>(written);
    }
    close(descriptor);
}

// Waits for the child, killing it at the hang limit; false when it had to be killed.
bool waitWithHangLimit(pid_t child, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + rendererHangLimit;
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill(child, SIGKILL);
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
    // A child that stops reading must not end the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    const juce::TemporaryFile outFile(".txt"), errFile(".txt");
    std::vector<std::string> argumentStrings{CORVATH_RENDER_PATH};
    for (const auto& argument : arguments)
        argumentStrings.push_back(argument.toStdString());
    auto environment = environmentWithoutDisplay();
    auto argv = pointersTo(argumentStrings);
    auto envp = pointersTo(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const auto outPath = outFile.getFile().getFullPathName().toStdString();
    const auto errPath = errFile.getFile().getFullPathName().toStdString();
    int inputPipe[2] = {-1, -1}, outputPipe[2] = {-1, -1};
    if (streams.pipeIntoInput)
    {
        EXPECT_EQ(pipe(inputPipe), 0);
        posix_spawn_file_actions_adddup2(&actions, inputPipe[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, inputPipe[1]);
    }
    if (streams.closeOutputAtOnce)
    {
        EXPECT_EQ(pipe(outputPipe), 0);
        posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, outputPipe[0]);
    }
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);

    RendererRun result;
    pid_t child = 0;
    if (posix_spawn(&child, CORVATH_RENDER_PATH, &actions, nullptr, argv.data(), envp.data()) == 0)
    {
        if (streams.closeOutputAtOnce)
        {
            close(outputPipe[1]);
            close(outputPipe[0]);
        }
        std::thread feeder;
        if (streams.pipeIntoInput)
        {
            close(inputPipe[0]);
            feeder = std::thread(feed, inputPipe[1], *streams.pipeIntoInput);
        }
        int status = 0;
        result.finished = waitWithHangLimit(child, status);
        if (feeder.joinable())
            feeder.join();
        result.crashed = result.finished && WIFSIGNALED(status);
        result.exitStatus = result.finished && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);

    juce::MemoryBlock outBytes;
    outFile.getFile().loadFileAsData(outBytes);
    result.out.assign(static_cast<const char*>(outBytes.getData()), outBytes.getSize());
    result.err = errFile.getFile().loadFileAsString().toStdString();
    return result;
}
} // namespace corvath::test
