// Proves that each of corvath::exp2Block's kernels this CPU can run returns exactly what this
// process's std::exp2 (glibc's exp2f, whichever variant its CPU dispatch picked) returns, for
// every one of the 2^32 float bit patterns: all non-negative and negative values, zeros,
// denormals, infinities and every NaN.
// The processor only ever feeds it t >= 0, -0 or NaN; the rest is checked because it is cheap.
// Both floating-point modes are covered: the host's default and the flush-to-zero and
// denormals-are-zero mode the processor shapes under. Takes a minute or two per kernel; run on demand:
//   build/bench/CorvathExp2Check
#include "dsp/BlockExp2.h"

#include <JuceHeader.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float floatOf(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Checks every bit pattern in chunks; prints the first few mismatches. Returns their count.
uint64_t checkAllFloats(corvath::Exp2Kernel kernel)
{
    constexpr uint32_t chunk = 1u << 16;
    std::vector<float> exponents(chunk), results(chunk);
    uint64_t mismatches = 0;

    for (uint64_t start = 0; start < (uint64_t{1} << 32); start += chunk)
    {
        for (uint32_t i = 0; i < chunk; ++i)
            exponents[i] = floatOf(static_cast<uint32_t>(start + i));

        corvath::exp2BlockWith(kernel, exponents.data(), results.data(), static_cast<int>(chunk));

        for (uint32_t i = 0; i < chunk; ++i)
        {
            const float expected = std::exp2(exponents[i]);
            if (bitsOf(results[i]) == bitsOf(expected))
                continue;
            if (++mismatches <= 10)
                std::printf("  2^%a (0x%08x): %a (0x%08x), library %a (0x%08x)\n", exponents[i],
                            bitsOf(exponents[i]), results[i], bitsOf(results[i]), expected, bitsOf(expected));
        }
    }
    return mismatches;
}

uint64_t checkKernel(corvath::Exp2Kernel kernel)
{
    std::printf("Kernel %s%s\n", corvath::exp2KernelName(kernel),
                kernel == corvath::exp2BlockKernel() ? " (the one the processor uses here)" : "");

    std::printf("  default floating-point mode, all 2^32 floats...\n");
    uint64_t mismatches = checkAllFloats(kernel);

    const juce::ScopedNoDenormals noDenormals;
    std::printf("  flush-to-zero and denormals-are-zero, all 2^32 floats...\n");
    mismatches += checkAllFloats(kernel);
    return mismatches;
}
} // namespace

int main()
{
    uint64_t mismatches = 0;
    for (const auto kernel : corvath::allExp2Kernels)
    {
        if (kernel == corvath::Exp2Kernel::library)
            continue; // the reference itself
        if (const char* reason = corvath::exp2KernelUnavailableReason(kernel))
            std::printf("Kernel %s: %s, skipped\n", corvath::exp2KernelName(kernel), reason);
        else
            mismatches += checkKernel(kernel);
    }

    std::printf("%s: %llu mismatches\n", mismatches == 0 ? "PASS" : "FAIL",
                static_cast<unsigned long long>(mismatches));
    return mismatches == 0 ? 0 : 1;
}
