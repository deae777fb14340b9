// The state gate's cost per byte, on a state of 1 KB and one of 1 MB. Both hold what a restore
// keeps (children, attributes, text, comments and references), so every path of the scan runs; a
// linear scan shows the same bytes per second on both. Run with scripts/bench.sh.
#include "state/StateText.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// A saved state padded with unknown children until it is about targetBytes long.
std::string stateTextOfSize(size_t targetBytes)
{
    const std::string opening = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS>";
    const std::string closing = "</PARAMETERS>";
    std::string words;
    while (words.size() < 300)
        words += "plain words, caf\xc3\xa9 &lt;&#x1F600; ";
    const std::string child =
        "<PARAM id=\"extra\" value=\"33.29999923706055\" note=\"caf\xc3\xa9 &amp; &#233;\">" + words +
        "<!-- kept --></PARAM>";
    std::string text = opening;
    while (text.size() + child.size() + closing.size() <= targetBytes)
        text += child;
    return text + closing;
}

void stateGate(benchmark::State& state)
{
    const auto text = stateTextOfSize(static_cast<size_t>(state.range(0)));
    if (const auto fault = corvath::findStateTextFault(text); fault.isNotEmpty())
        state.SkipWithError(fault.toRawUTF8()); // a refusal part-way would time less than the whole
    for (auto _ : state)
    {
        auto fault = corvath::findStateTextFault(text);
        benchmark::DoNotOptimize(fault);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
} // namespace

// Within the gate's limit of 4,096 elements: the 1 MB input holds fewer, larger children.
BENCHMARK(stateGate)->Arg(1000);
BENCHMARK(stateGate)->Arg(1000000)->Unit(benchmark::kMillisecond);
