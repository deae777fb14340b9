#pragma once

namespace corvath
{
/**
    results[i] = std::exp2(exponents[i]) for i in [0, count), bit for bit.

    Where the CPU allows (x86-64 with AVX2 and FMA, on glibc), eight values at a time are
    computed in double precision, accurate to far better than a float's last bit, and
    rounded once to float. That rounding gives the library's own result except where the
    exact 2^t lies very close to the midpoint between two floats, where a library that is
    not correctly rounded may round the other way: those lanes, and any exponent outside
    [0, 128) or NaN, are handed to std::exp2 itself. Exponents of exactly 0 give 1 without
    any arithmetic. bench/Exp2Check.cpp proves the equality over every float on a machine.
*/
void exp2Block(const float* exponents, float* results, int count) noexcept;

/** True when exp2Block takes the vectorised path on this machine. */
bool exp2BlockIsVectorised() noexcept;
} // namespace corvath
