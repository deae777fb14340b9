#include "BlockExp2.h"

#include <cmath>
#include <cstdint>

#if (defined(__x86_64__) && defined(__GLIBC__)) && (defined(__GNUC__) || defined(__clang__))
#define CORVATH_VECTOR_EXP2 1
#include <immintrin.h>
#else
#define CORVATH_VECTOR_EXP2 0
#endif

namespace corvath
{
namespace
{
float libraryExp2(float exponent) noexcept
{
    // 2^0 is exactly 1: no call needed for the common case of no boost at all.
    return exponent == 0.0f ? 1.0f : std::exp2(exponent);
}

void libraryExp2Block(const float* exponents, float* results, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        results[i] = libraryExp2(exponents[i]);
}

#if CORVATH_VECTOR_EXP2
// Taylor coefficients of 2^f = e^(f ln 2) up to f^10. On |f| <= 1/2 the truncation error is
// below 2^-41 relative, far inside the margin the rounding test below leaves.
constexpr int polynomialDegree = 10;

struct TaylorCoefficients
{
    double values[polynomialDegree + 1];
};

constexpr TaylorCoefficients makeTaylorCoefficients()
{
    TaylorCoefficients coefficients{};
    const double ln2 = 0.693147180559945309417232121458176568;
    double term = 1.0;
    for (int n = 0; n <= polynomialDegree; ++n)
    {
        coefficients.values[n] = term;
        term = term * ln2 / (n + 1);
    }
    return coefficients;
}

constexpr TaylorCoefficients taylor = makeTaylorCoefficients();

// A float carries 24 significant bits, a double 53: the low 29 bits of the double decide the
// rounding to float. Within 2^21 of the halfway pattern 2^28 (1/256 of a float's last bit) the
// exact value may lie on either side of the midpoint once the library's own error (below
// 1/500 of a bit for glibc) is allowed for; such lanes are left to the library.
constexpr int64_t droppedBitsMask = (int64_t{1} << 29) - 1;
constexpr int64_t halfwayPattern = int64_t{1} << 28;
constexpr int64_t ambiguityMargin = int64_t{1} << 21;

struct FourResults
{
    __m128 values;
    int needsLibrary; // one bit per lane
};

__attribute__((target("avx2,fma"))) inline FourResults exp2OfFour(__m128 exponents) noexcept
{
    const __m256d x = _mm256_cvtps_pd(exponents);
    const __m256d k = _mm256_round_pd(x, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d f = _mm256_sub_pd(x, k); // exact, |f| <= 1/2

    __m256d p = _mm256_set1_pd(taylor.values[polynomialDegree]);
    for (int n = polynomialDegree - 1; n >= 0; --n)
        p = _mm256_fmadd_pd(p, f, _mm256_set1_pd(taylor.values[n]));

    // 2^k for integer k in [0, 128]: k lands in the low mantissa bits of 1.5 * 2^52 + k and is
    // shifted into the exponent field; adding that to p's bits multiplies p by 2^k exactly.
    const __m256i kBits = _mm256_castpd_si256(_mm256_add_pd(k, _mm256_set1_pd(0x1.8p52)));
    const __m256i bits = _mm256_add_epi64(_mm256_castpd_si256(p), _mm256_slli_epi64(kBits, 52));

    const __m256i dropped = _mm256_and_si256(bits, _mm256_set1_epi64x(droppedBitsMask));
    const __m256i offset = _mm256_sub_epi64(dropped, _mm256_set1_epi64x(halfwayPattern - ambiguityMargin));
    const __m256i nearHalfway =
        _mm256_and_si256(_mm256_cmpgt_epi64(offset, _mm256_set1_epi64x(-1)),
                         _mm256_cmpgt_epi64(_mm256_set1_epi64x(2 * ambiguityMargin), offset));

    return {_mm256_cvtpd_ps(_mm256_castsi256_pd(bits)), _mm256_movemask_pd(_mm256_castsi256_pd(nearHalfway))};
}

__attribute__((target("avx2,fma"))) void vectorExp2Block(const float* exponents, float* results,
                                                         int count) noexcept
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 upperLimit = _mm256_set1_ps(128.0f);

    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 t = _mm256_loadu_ps(exponents + i);
        if (_mm256_movemask_ps(_mm256_cmp_ps(t, zero, _CMP_EQ_OQ)) == 0xff)
        {
            _mm256_storeu_ps(results + i, _mm256_set1_ps(1.0f));
            continue;
        }

        // NaN, negative exponents and overflow are the library's business.
        const __m256 inRange =
            _mm256_and_ps(_mm256_cmp_ps(t, zero, _CMP_GE_OQ), _mm256_cmp_ps(t, upperLimit, _CMP_LT_OQ));
        const FourResults low = exp2OfFour(_mm256_castps256_ps128(t));
        const FourResults high = exp2OfFour(_mm256_extractf128_ps(t, 1));
        _mm256_storeu_ps(results + i, _mm256_set_m128(high.values, low.values));

        const int needsLibrary =
            (low.needsLibrary | (high.needsLibrary << 4)) | (~_mm256_movemask_ps(inRange) & 0xff);
        if (needsLibrary != 0)
        {
            // From the register: results may overwrite the exponents in place.
            alignas(32) float saved[8];
            _mm256_store_ps(saved, t);
            for (int lanes = needsLibrary; lanes != 0; lanes &= lanes - 1)
            {
                const int lane = __builtin_ctz(static_cast<unsigned>(lanes));
                results[i + lane] = libraryExp2(saved[lane]);
            }
        }
    }
    libraryExp2Block(exponents + i, results + i, count - i);
}

bool detectVectorSupport() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// Decided once at load time, so the audio thread reads a plain constant (no guarded static).
const bool vectorSupported = detectVectorSupport();
#endif
} // namespace

bool exp2BlockIsVectorised() noexcept
{
#if CORVATH_VECTOR_EXP2
    return vectorSupported;
#else
    return false;
#endif
}

void exp2Block(const float* exponents, float* results, int count) noexcept
{
#if CORVATH_VECTOR_EXP2
    if (vectorSupported)
    {
        vectorExp2Block(exponents, results, count);
        return;
    }
#endif
    libraryExp2Block(exponents, results, count);
}
} // namespace corvath
