#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace corvath::bench
{
/** The name of the per-frame time counter every benchmark here reports. */
inline const char* const perFrameCounter = "per_frame";

/**
    The console output of Google Benchmark, followed by a table of the ratios the
    performance targets are stated in. Each ratio uses the median of the repetitions
    of both benchmarks, all taken in the same run.
*/
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Ratio
    {
        std::string what, measured, reference;
        double target; // 0: reported only
    };

    double nanosecondsPerFrame(const std::string& name) const;
    void printRatio(const Ratio& ratio) const;

    std::map<std::string, std::vector<double>> samples;
};
} // namespace corvath::bench
