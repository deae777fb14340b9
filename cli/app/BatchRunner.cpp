#include "app/BatchRunner.h"

#include "app/ReportLines.h"
#include "audio/InputAudioFile.h"
#include "common/FileNames.h"
#include "common/Messages.h"
#include "posix/Interruption.h"
#include "render/FileRenderer.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

namespace corvath::cli
{
namespace
{
/** What one file ended with: its warnings, then a summary or JSON line, or an error. */
struct Outcome
{
    bool succeeded = false;
    juce::StringArray warnings;
    juce::String line;     // the summary, or the error
    juce::String jsonLine; // with --json, in place of the summary
};

// Reports with what is already known: a failure path never runs again what may have failed.
Outcome failure(const RenderJob& job, const ReportStyle& style, const juce::String& message)
{
    return {false,
            {},
            errorLine(message),
            style.json ? jsonFailureLine(&job, style.startingValues, message) : juce::String()};
}

// With --no-clobber an interrupted batch can be run again: what it finished is kept as it is.
bool anOutputExists(const RenderJob& job)
{
    const auto exists = [](const juce::File& file)
    {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(systemPath(file), error));
    };
    return (!job.outputIsStandardOutput && exists(job.output)) || (job.plot && exists(*job.plot));
}

Outcome renderOne(const RenderJob& job, const RenderOptions& options, AudioFileFormats& formats,
                  TerminalProgress& progress, const ReportStyle& style)
{
    // After Ctrl-C the files not yet started are skipped quietly; one line says so at the end.
    if (interruptRequested())
        return {};
    if (style.skipExisting && anOutputExists(job))
        return {true,
                {},
                skippedLine(job),
                style.json ? jsonSkippedLine(job, style.startingValues) : juce::String()};

    progress.fileStarted(terminalText(shownInput(job)));
    try
    {
        const auto summary =
            renderFile(job, options, formats, [&](juce::int64 frames) { progress.addFrames(frames); });
        juce::StringArray warnings;
        for (const auto& warning : summary.warnings)
            warnings.add(warningLine(warning));
        return {true, warnings, summaryLine(summary), style.json ? jsonLine(summary) : juce::String()};
    }
    catch (const CliError& error)
    {
        return failure(job, style, error.message());
    }
    catch (const std::exception& error)
    {
        // Running out of memory on one huge file must not take the rest of the batch down.
        return failure(job, style, quotedInput(job) + ": " + juce::String::fromUTF8(error.what()));
    }
    catch (...)
    {
        // Nothing may leave a worker thread: that would end the whole process.
        return failure(job, style, quotedInput(job) + ": an unexpected error");
    }
}

/** Prints outcomes in input order as soon as every earlier one is in. */
class OrderedReport
{
public:
    OrderedReport(size_t numJobs, TerminalProgress& bar, const ReportStyle& reportStyle)
        : outcomes(numJobs), progress(bar), style(reportStyle)
    {
    }

    void add(size_t index, Outcome outcome)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        outcomes[index] = std::move(outcome);
        for (; nextToPrint < outcomes.size() && outcomes[nextToPrint]; ++nextToPrint)
        {
            print(*outcomes[nextToPrint]);
            failures += outcomes[nextToPrint]->succeeded ? 0 : 1;
        }
    }

    int numFailures() const { return failures; }

private:
    // Errors and warnings go to standard error, unless it carries the JSON lines alone (their
    // objects hold them); with --json the JSON line is the only thing on the summaries' stream,
    // for a failure too.
    void print(const Outcome& outcome)
    {
        if (style.humanTextOnStandardError)
        {
            for (const auto& warning : outcome.warnings)
                progress.printLine(stderr, warning);
            if (!outcome.succeeded && outcome.line.isNotEmpty())
                progress.printLine(stderr, outcome.line);
        }
        if (style.json && outcome.jsonLine.isNotEmpty())
            progress.printLine(style.stream, outcome.jsonLine);
        else if (!style.json && outcome.succeeded)
            progress.printLine(style.stream, outcome.line);
    }

    std::mutex mutex;
    std::vector<std::optional<Outcome>> outcomes;
    size_t nextToPrint = 0;
    int failures = 0;
    TerminalProgress& progress;
    ReportStyle style;
};
} // namespace

juce::int64 totalFrames(const std::vector<RenderJob>& jobs)
{
    AudioFileFormats formats;
    juce::int64 total = 0;
    for (const auto& job : jobs)
    {
        if (job.inputIsStreamed)
            continue; // read once only, by the render; its length is what arrives
        try
        {
            total += InputAudioFile(job.input, formats, quotedInput(job)).lengthInFrames();
        }
        catch (const CliError&)
        {
            // Reported when its turn comes.
        }
    }
    return total;
}

ExitStatus runBatch(const std::vector<RenderJob>& jobs, const RenderOptions& options, int threads,
                    TerminalProgress& progress, const ReportStyle& style)
{
    OrderedReport report(jobs.size(), progress, style);
    std::atomic<size_t> nextJob{0};

    const auto work = [&]
    {
        AudioFileFormats formats;
        for (size_t index = nextJob++; index < jobs.size(); index = nextJob++)
        {
            report.add(index, renderOne(jobs[index], options, formats, progress, style));
            progress.fileFinished();
        }
    };

    const auto numThreads = std::min(static_cast<size_t>(std::max(threads, 1)), jobs.size());
    std::vector<std::thread> workers;
    for (size_t i = 1; i < numThreads; ++i)
        workers.emplace_back(work);
    work(); // the main thread takes its share
    for (auto& worker : workers)
        worker.join();

    const int failures = report.numFailures();
    if (jobs.size() > 1 && failures > 0 && style.humanTextOnStandardError)
    {
        const auto count =
            juce::String(failures) + " of " + juce::String(jobs.size()) +
            (interruptRequested() ? " files were not finished (interrupted)" : " files failed");
        progress.printLine(stderr, errorLine(static_cast<size_t>(failures) == jobs.size()
                                                 ? count
                                                 : count + "; the others were rendered"));
    }
    return failures == 0 ? ExitStatus::success : ExitStatus::processingFailure;
}
} // namespace corvath::cli
