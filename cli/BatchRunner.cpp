/*
 * Runs a batch of render jobs on a pool of threads and reports the results in input order. Workers
 * take job indices from a shared atomic counter and render each one with renderOne, which turns
 * every failure into an error line. Each result goes to OrderedReport, which prints under a mutex
 * once all earlier results are in. The failure count is read only after every worker has joined.
 */
#include "BatchRunner.h"

#include "FileRenderer.h"
#include "InputAudioFile.h"
#include "Interruption.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace corvath::cli
{
namespace
{
/** What one file ended with: a summary line or an error. */
struct Outcome
{
    bool succeeded = false;
    // Empty for a job skipped after an interruption, which counts as a failure but prints nothing.
    juce::String line;
};

Outcome renderOne(const RenderJob& job, const RenderOptions& options, AudioFileFormats& formats,
                  TerminalProgress& progress)
{
    // After Ctrl-C the files not yet started are skipped quietly; one line says so at the end.
    if (interruptRequested())
        return {false, {}};

    try
    {
        const auto summary =
            renderFile(job, options, formats, [&](juce::int64 frames) { progress.addFrames(frames); });
        return {true, summaryLine(summary)};
    }
    catch (const CliError& error)
    {
        return {false, errorLine(error.message())};
    }
    catch (const std::exception& error)
    {
        // Running out of memory on one huge file must not take the rest of the batch down.
        return {false, errorLine(quoted(job.input) + ": " + juce::String::fromUTF8(error.what()))};
    }
}

/** Prints outcomes in input order as soon as every earlier one is in. */
class OrderedReport
{
public:
    OrderedReport(size_t numJobs, TerminalProgress& bar) : outcomes(numJobs), progress(bar) {}

    void add(size_t index, Outcome outcome)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        outcomes[index] = std::move(outcome);
        // Prints the longest run of finished outcomes starting at nextToPrint. With three jobs, if
        // job 2 ends first nothing prints; when job 0 ends it prints alone, and when job 1 ends it
        // prints itself and then job 2.
        for (; nextToPrint < outcomes.size() && outcomes[nextToPrint]; ++nextToPrint)
        {
            const auto& ready = *outcomes[nextToPrint];
            if (ready.line.isNotEmpty())
                progress.printLine(ready.succeeded ? stdout : stderr, ready.line);
            failures += ready.succeeded ? 0 : 1;
        }
    }

    int numFailures() const { return failures; }

private:
    std::mutex mutex;
    std::vector<std::optional<Outcome>> outcomes;
    size_t nextToPrint = 0;
    int failures = 0;
    TerminalProgress& progress;
};
} // namespace

juce::String errorLine(const juce::String& message)
{
    return "corvath-render: error: " + message;
}

juce::int64 totalFrames(const std::vector<RenderJob>& jobs)
{
    AudioFileFormats formats;
    juce::int64 total = 0;
    for (const auto& job : jobs)
    {
        try
        {
            total += InputAudioFile(job.input, formats).lengthInFrames();
        }
        catch (const CliError&)
        {
            // Reported when its turn comes.
        }
    }
    return total;
}

ExitStatus runBatch(const std::vector<RenderJob>& jobs, const RenderOptions& options, int parallelJobs,
                    TerminalProgress& progress)
{
    OrderedReport report(jobs.size(), progress);
    std::atomic<size_t> nextJob{0};

    const auto work = [&]
    {
        // Each worker has its own formats object, so no formats object is shared between threads.
        AudioFileFormats formats;
        // nextJob++ is an atomic fetch-and-increment, so each index goes to exactly one thread,
        // and an index past the end stops that worker.
        for (size_t index = nextJob++; index < jobs.size(); index = nextJob++)
        {
            report.add(index, renderOne(jobs[index], options, formats, progress));
            progress.fileFinished();
        }
    };

    // A parallelJobs of zero or less counts as 1, and there are never more threads than jobs. For
    // example, 8 jobs at 4 gives 3 extra threads plus this one; with no jobs, no thread starts and
    // work returns at once.
    const auto numThreads = std::min(static_cast<size_t>(std::max(parallelJobs, 1)), jobs.size());
    std::vector<std::thread> workers;
    for (size_t i = 1; i < numThreads; ++i)
        workers.emplace_back(work);
    work(); // the main thread takes its share
    for (auto& worker : workers)
        worker.join();

    const int failures = report.numFailures();
    // A single job's error line already says everything, so the tally is printed only for batches.
    if (jobs.size() > 1 && failures > 0)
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
