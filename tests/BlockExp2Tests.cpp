/*
 * Checks each block exp2 kernel the build knows against std::exp2 bit for bit, with one
 * parameterised suite per kernel. Kernels the machine reports as unavailable are skipped. A seeded
 * mix of ordinary exponents in [0, 12) and special values (signed zeros, NaN, infinity, a
 * subnormal, values around 128) feeds blocks of every length from 0 to 40, long in-place blocks
 * and an all-zero block. A last test checks that the dispatcher picks a supported kernel, and
 * picks AVX-512 whenever it is supported.
 */
#include "dsp/BlockExp2.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// The exhaustive proof over every float lives in bench/Exp2Check.cpp (minutes per kernel).
// These cases cover what that proof cannot: block lengths that leave partial vectors, results
// written over their own exponents, and lanes that must fall back to the library in the
// middle of an otherwise ordinary vector.
namespace
{
using corvath::Exp2Kernel;

// Compares bit patterns, so NaN results, which never compare equal as floats, and the sign of zero
// are checked too.
uint32_t bitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The same count and seed always give the same exponents, so a failing index can be reproduced;
// about one draw in five (random() % 5 == 0) takes a special value instead of a uniform one.
std::vector<float> mixedExponents(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> boost(0.0f, 12.0f);
    const float specials[] = {0.0f,
                              -0.0f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -1.5f,
                              127.99999f,
                              128.0f,
                              1e-40f,
                              0.5f};
    std::vector<float> exponents(static_cast<size_t>(count));
    for (auto& t : exponents)
        t = random() % 5 == 0 ? specials[random() % std::size(specials)] : boost(random);
    return exponents;
}

// ASSERT_EQ returns from this helper at the first mismatch, so each call reports only the first
// wrong lane, with its exponent and position.
void expectLibraryBits(const std::vector<float>& exponents, const float* results, int count)
{
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(bitsOf(results[i]), bitsOf(std::exp2(exponents[static_cast<size_t>(i)])))
            << "2^" << exponents[static_cast<size_t>(i)] << " at index " << i << " of " << count;
}

class BlockExp2 : public testing::TestWithParam<Exp2Kernel>
{
protected:
    void SetUp() override
    {
        // A non-null reason means the kernel cannot run on this machine; the test is skipped and
        // names the kernel and that reason.
        if (const char* reason = corvath::exp2KernelUnavailableReason(GetParam()))
            GTEST_SKIP() << corvath::exp2KernelName(GetParam()) << ": " << reason;
    }
};

TEST_P(BlockExp2, EveryLengthMatchesTheLibraryAndWritesNothingPastTheEnd)
{
    // exp2 never gives a negative result, so any slot still different from this value past count
    // was written by the kernel.
    constexpr float sentinel = -12345.0f;
    for (int count = 0; count <= 40; ++count)
    {
        const auto exponents = mixedExponents(count, static_cast<uint32_t>(count));
        // Sixteen spare slots after the block catch a vector store that runs past a partial last
        // vector.
        std::vector<float> results(static_cast<size_t>(count) + 16, sentinel);

        corvath::exp2BlockWith(GetParam(), exponents.data(), results.data(), count);

        expectLibraryBits(exponents, results.data(), count);
        for (size_t i = static_cast<size_t>(count); i < results.size(); ++i)
            ASSERT_EQ(results[i], sentinel) << "wrote past a block of " << count;
    }
}

TEST_P(BlockExp2, InPlaceOverLongBlocksMatchesTheLibrary)
{
    // 4099 is odd, so it leaves a partial last vector for any vector width of two or more lanes.
    for (const int count : {512, 4099})
    {
        const auto exponents = mixedExponents(count, 7);
        auto values = exponents;

        // The same pointer is given for input and output, so each lane's exponent is overwritten
        // by its own result.
        corvath::exp2BlockWith(GetParam(), values.data(), values.data(), count);

        expectLibraryBits(exponents, values.data(), count);
    }
}

TEST_P(BlockExp2, AllZeroVectorsGiveExactlyOne)
{
    std::vector<float> values(35, 0.0f);
    // One negative zero sits among the positive zeros; exp2 of either zero must be exactly 1.
    values[3] = -0.0f;
    corvath::exp2BlockWith(GetParam(), values.data(), values.data(), 35);
    for (const float value : values)
        EXPECT_EQ(bitsOf(value), bitsOf(1.0f));
}

// Test names take only letters and digits: "AVX-512" becomes "AVX512".
std::string testNameOf(const testing::TestParamInfo<Exp2Kernel>& kernel)
{
    std::string name;
    for (const char c : std::string(corvath::exp2KernelName(kernel.param)))
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += c;
    return name;
}

INSTANTIATE_TEST_SUITE_P(Kernels, BlockExp2, testing::ValuesIn(corvath::allExp2Kernels), testNameOf);
} // namespace

TEST(BlockExp2Dispatch, UsesTheFastestSupportedKernel)
{
    const auto chosen = corvath::exp2BlockKernel();
    EXPECT_TRUE(corvath::exp2KernelIsSupported(chosen));
    // Only AVX-512 is pinned; on machines without it, the only check is that the chosen kernel is
    // supported.
    if (corvath::exp2KernelIsSupported(Exp2Kernel::avx512))
    {
        EXPECT_EQ(chosen, Exp2Kernel::avx512);
    }
}
