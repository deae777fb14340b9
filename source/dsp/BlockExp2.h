#pragma once

namespace corvath
{
/** The ways exp2Block can compute. Every kernel returns the same bits; they differ only in speed. */
enum class Exp2Kernel
{
    library, // std::exp2 per value
    avx2,    // four lanes of doubles, a degree-10 polynomial over the whole unit interval
    avx512   // eight lanes of doubles, a sixteen-entry table and a degree-5 polynomial
};

/** Every kernel, slowest first: for the checks and benchmarks that go through each one. */
inline constexpr Exp2Kernel allExp2Kernels[] = {Exp2Kernel::library, Exp2Kernel::avx2, Exp2Kernel::avx512};

/**
    results[i] = std::exp2(exponents[i]) for i in [0, count), bit for bit.

    Where the CPU allows (x86-64 with AVX2 and FMA, or AVX-512, on glibc or mingw-w64), several values at a
    time are computed in double precision, accurate to far better than a float's last bit, and
    rounded once to float. That rounding gives the library's own result except where the
    exact 2^t lies very close to the midpoint between two floats, where a library that is
    not correctly rounded may round the other way: those lanes, and any exponent outside
    [0, 128) or NaN, are handed to std::exp2 itself. Exponents of exactly 0 give 1 without
    any arithmetic. bench/Exp2Check.cpp proves the equality over every float on a machine.
*/
void exp2Block(const float* exponents, float* results, int count) noexcept;

/** The fastest kernel this machine supports: the one exp2Block uses. */
Exp2Kernel exp2BlockKernel() noexcept;

bool exp2KernelIsSupported(Exp2Kernel kernel) noexcept;

/** Why a kernel cannot run here (this build has no vector code, or the CPU lacks the
    instructions), for the messages of the programs that skip it; null when it can run. */
const char* exp2KernelUnavailableReason(Exp2Kernel kernel) noexcept;

const char* exp2KernelName(Exp2Kernel kernel) noexcept;

/** exp2Block through a chosen kernel, which must be supported; for the exhaustive check. */
void exp2BlockWith(Exp2Kernel kernel, const float* exponents, float* results, int count) noexcept;
} // namespace corvath
