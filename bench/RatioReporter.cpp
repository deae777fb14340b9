/*
 * Records the per-frame time from every run that Google Benchmark reports, then prints ratios
 * between named benchmarks after the normal console output. ReportRuns must see all runs before
 * Finalize is called. Finalize builds a fixed list of ratios and computes each one from the
 * medians held in samples, keyed by run name.
 */
#include "RatioReporter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>

namespace corvath::bench
{
void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    // The console table comes first and stays unchanged; the collection below only reads the runs.
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
    {
        const auto counter = run.counters.find(perFrameCounter);
        // Only single repetitions count. Aggregate rows such as mean or median are skipped, as are
        // failed runs and benchmarks without the counter, so the median below is taken over raw
        // repetitions.
        if (run.run_type != Run::RT_Iteration || run.error_occurred || counter == run.counters.end())
            continue;
        // The counter is a rate inverted into seconds per frame, and multiplying by 1e9 gives
        // nanoseconds. Repetitions share a run name, so they collect in one vector.
        samples[run.run_name.str()].push_back(counter->second.value * 1.0e9);
    }
}

double RatioReporter::nanosecondsPerFrame(const std::string& name) const
{
    const auto found = samples.find(name);
    if (found == samples.end() || found->second.empty())
        return std::numeric_limits<double>::quiet_NaN();

    auto values = found->second;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    // An even count averages the two middle values: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives
    // 2.5.
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

void RatioReporter::printRatio(const Ratio& ratio) const
{
    const double measured = nanosecondsPerFrame(ratio.measured);
    const double reference = nanosecondsPerFrame(ratio.reference);
    if (std::isnan(measured) || std::isnan(reference))
        return; // filtered out of this run

    const double value = measured / reference;
    char line[200];
    std::snprintf(line, sizeof line, "%-48s %8.3f ns / %8.3f ns = %5.2fx", ratio.what.c_str(), measured,
                  reference, value);
    auto& out = GetOutputStream();
    out << line;
    // A target of 0 prints the ratio without a verdict; otherwise a ratio at or under the target
    // counts as met.
    if (ratio.target > 0.0)
    {
        std::snprintf(line, sizeof line, "  (target <= %.1fx: %s)", ratio.target,
                      value <= ratio.target ? "met" : "MISSED");
        out << line;
    }
    out << "\n";
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();

    std::vector<Ratio> ratios;
    for (const char* layout : {"stereo", "mono"})
    {
        const std::string floor = std::string("floor/") + layout + "/varied";
        // Each block size of a layout is compared with that layout's floor, and only stereo 512
        // gets a target, 1.5.
        for (const char* block : {"32", "64", "512", "4096"})
            ratios.push_back({std::string(layout) + " " + block + " / floor",
                              std::string("processBlock/") + layout + "/varied/" + block, floor,
                              std::string(layout) == "stereo" && std::string(block) == "512" ? 1.5 : 0.0});
    }
    ratios.push_back({"stereo silence 512 / floor over the same signal", "processBlock/stereo/silence/512",
                      "floor/stereo/silence", 0.0});
    ratios.push_back({"stereo 32 / stereo 512 (per frame)", "processBlock/stereo/varied/32",
                      "processBlock/stereo/varied/512", 1.3});
    ratios.push_back({"mono 32 / mono 512 (per frame)", "processBlock/mono/varied/32",
                      "processBlock/mono/varied/512", 1.3});
    ratios.push_back({"stereo 512: falling silent / noise", "processBlock/stereo/silence/512",
                      "processBlock/stereo/varied/512", 1.1});
    ratios.push_back({"stereo 512: change every block / constant", "processBlock/stereo/automated/512",
                      "processBlock/stereo/varied/512", 0.0});
    ratios.push_back({"stereo 32: change every block / constant", "processBlock/stereo/automated/32",
                      "processBlock/stereo/varied/32", 0.0});

    GetOutputStream() << "\nRatios (medians of the repetitions):\n";
    for (const auto& ratio : ratios)
        printRatio(ratio);
    GetOutputStream().flush();
}
} // namespace corvath::bench
