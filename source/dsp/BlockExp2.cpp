#include "dsp/BlockExp2.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

// Only where bench/Exp2Check.cpp has proved the kernels equal to the C library's exp2f:
// glibc, and mingw-w64's runtime (checked under Wine).
#if (defined(__x86_64__) && (defined(__GLIBC__) || defined(__MINGW64__))) &&                                 \
    (defined(__GNUC__) || defined(__clang__))
#define CORVATH_VECTOR_EXP2 1
// GCC 12's AVX-512 intrinsics start from deliberately undefined registers and then warn about
// them when inlined (GCC bug 105593); nothing in our code reads an uninitialised value.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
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
// Taylor coefficients of 2^r = e^(r ln 2) up to r^Degree.
template <size_t Degree> struct TaylorCoefficients
{
    double values[Degree + 1];
};

template <size_t Degree> constexpr TaylorCoefficients<Degree> makeTaylorCoefficients()
{
    TaylorCoefficients<Degree> coefficients{};
    const double ln2 = 0.693147180559945309417232121458176568;
    double term = 1.0;
    for (size_t n = 0; n <= Degree; ++n)
    {
        coefficients.values[n] = term;
        term = term * ln2 / static_cast<double>(n + 1);
    }
    return coefficients;
}

// A float carries 24 significant bits, a double 53: the low 29 bits of the double decide the
// rounding to float. Within 2^21 of the halfway pattern 2^28 (1/256 of a float's last bit) the
// exact value may lie on either side of the midpoint once the library's own error (below
// 1/500 of a bit for glibc) is allowed for; such lanes are left to the library. Both kernels
// below are accurate to better than 2^-41, a thousandth of that margin.
constexpr int64_t droppedBitsMask = (int64_t{1} << 29) - 1;
constexpr int64_t halfwayPattern = int64_t{1} << 28;
constexpr int64_t ambiguityMargin = int64_t{1} << 21;

//==============================================================================
// AVX2: 2^t = 2^k * 2^f with k the nearest integer and |f| <= 1/2, where a degree-10
// polynomial keeps the truncation error below 2^-41.
constexpr auto unitTaylor = makeTaylorCoefficients<10>();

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

    constexpr int degree = std::size(unitTaylor.values) - 1;
    __m256d p = _mm256_set1_pd(unitTaylor.values[degree]);
    for (int n = degree - 1; n >= 0; --n)
        p = _mm256_fmadd_pd(p, f, _mm256_set1_pd(unitTaylor.values[n]));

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

// The exponents come from a saved copy of the register: results may overwrite them in place.
void redoInLibrary(unsigned lanes, const float* savedExponents, float* results) noexcept
{
    for (; lanes != 0; lanes &= lanes - 1)
    {
        const int lane = __builtin_ctz(lanes);
        results[lane] = libraryExp2(savedExponents[lane]);
    }
}

__attribute__((target("avx2,fma"))) void avx2Exp2Block(const float* exponents, float* results,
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
            alignas(32) float saved[8];
            _mm256_store_ps(saved, t);
            redoInLibrary(static_cast<unsigned>(needsLibrary), saved, results + i);
        }
    }
    libraryExp2Block(exponents + i, results + i, count - i);
}

//==============================================================================
// AVX-512: 2^t = 2^n * 2^(j/16) * 2^r with t = n + j/16 + r, |r| <= 1/32. The sixteen
// values 2^(j/16) fit two registers and are looked up with one permute, and on the short
// interval a degree-5 polynomial keeps the truncation error below 2^-42.
constexpr auto shortTaylor = makeTaylorCoefficients<5>();
constexpr int tableSteps = 16;

// Adding 1.5 * 2^48 to t (< 2^11) rounds it to the nearest sixteenth and leaves round(16 t) in
// the low bits of the sum's pattern: j in the lowest four, n above them.
constexpr double sixteenthsShifter = 0x1.8p48;

// 2^(j/16) as bit patterns with j << 48 taken off: adding round(16 t) << 48 then puts n into
// the exponent field and restores j, giving the pattern of 2^n * 2^(j/16) in one integer add.
struct alignas(64) SixteenthPowers
{
    int64_t patterns[tableSteps];
};

SixteenthPowers makeSixteenthPowers() noexcept
{
    SixteenthPowers table{};
    for (int j = 0; j < tableSteps; ++j)
    {
        // Long double leaves the nearest double to the exact value.
        const double power = static_cast<double>(std::exp2(static_cast<long double>(j) / tableSteps));
        std::memcpy(&table.patterns[j], &power, sizeof power);
        table.patterns[j] -= int64_t{j} << 48;
    }
    return table;
}

const SixteenthPowers sixteenthPowers = makeSixteenthPowers();

struct EightResults
{
    __m256 values;
    __mmask8 nearHalfway;
};

__attribute__((target("avx512f"))) inline EightResults exp2OfEight(__m256 exponents, __m512i tableLow,
                                                                   __m512i tableHigh) noexcept
{
    const __m512d x = _mm512_cvtps_pd(exponents);
    const __m512d shifted = _mm512_add_pd(x, _mm512_set1_pd(sixteenthsShifter));
    const __m512d sixteenths = _mm512_sub_pd(shifted, _mm512_set1_pd(sixteenthsShifter)); // exact
    const __m512d r = _mm512_sub_pd(x, sixteenths); // exact, |r| <= 1/32

    // The permute reads only the low four bits of each index: j.
    const __m512i steps = _mm512_castpd_si512(shifted);
    const __m512i entry = _mm512_permutex2var_epi64(tableLow, steps, tableHigh);
    const __m512d scale = _mm512_castsi512_pd(_mm512_add_epi64(entry, _mm512_slli_epi64(steps, 48)));

    constexpr int degree = std::size(shortTaylor.values) - 1;
    __m512d p = _mm512_set1_pd(shortTaylor.values[degree]);
    for (int n = degree - 1; n >= 0; --n)
        p = _mm512_fmadd_pd(p, r, _mm512_set1_pd(shortTaylor.values[n]));
    const __m512d power = _mm512_mul_pd(p, scale);

    // Unsigned: patterns below the window wrap around to huge offsets.
    const __m512i dropped = _mm512_and_si512(_mm512_castpd_si512(power), _mm512_set1_epi64(droppedBitsMask));
    const __m512i offset = _mm512_sub_epi64(dropped, _mm512_set1_epi64(halfwayPattern - ambiguityMargin));
    const __mmask8 nearHalfway = _mm512_cmplt_epu64_mask(offset, _mm512_set1_epi64(2 * ambiguityMargin));

    return {_mm512_cvtpd_ps(power), nearHalfway};
}

__attribute__((target("avx512f"))) inline __m512 joinHalves(__m256 low, __m256 high) noexcept
{
    return _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(low)), _mm256_castps_pd(high), 1));
}

__attribute__((target("avx512f"))) inline __m256 upperHalf(__m512 values) noexcept
{
    return _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(values), 1));
}

__attribute__((target("avx512f"))) void avx512Exp2Block(const float* exponents, float* results,
                                                        int count) noexcept
{
    const __m512 zero = _mm512_setzero_ps();
    const __m512 upperLimit = _mm512_set1_ps(128.0f);
    const __m512i tableLow = _mm512_load_si512(sixteenthPowers.patterns);
    const __m512i tableHigh = _mm512_load_si512(sixteenthPowers.patterns + 8);

    // Sixteen at a time; the last few through masked loads and stores, which never touch
    // memory outside the lanes they are given.
    for (int i = 0; i < count; i += 16)
    {
        const int remaining = count - i;
        const __mmask16 active = remaining >= 16 ? __mmask16(0xffff) : __mmask16((1u << remaining) - 1);
        const __m512 t = _mm512_maskz_loadu_ps(active, exponents + i);

        if ((_mm512_cmp_ps_mask(t, zero, _CMP_NEQ_UQ) & active) == 0)
        {
            _mm512_mask_storeu_ps(results + i, active, _mm512_set1_ps(1.0f));
            continue;
        }

        // NaN, negative exponents and overflow are the library's business.
        const __mmask16 inRange =
            _mm512_cmp_ps_mask(t, zero, _CMP_GE_OQ) & _mm512_cmp_ps_mask(t, upperLimit, _CMP_LT_OQ);
        const EightResults low = exp2OfEight(_mm512_castps512_ps256(t), tableLow, tableHigh);
        const EightResults high = exp2OfEight(upperHalf(t), tableLow, tableHigh);
        _mm512_mask_storeu_ps(results + i, active, joinHalves(low.values, high.values));

        const unsigned nearHalfway = unsigned(low.nearHalfway) | (unsigned(high.nearHalfway) << 8);
        const unsigned needsLibrary = (nearHalfway | (~unsigned(inRange) & 0xffffu)) & active;
        if (needsLibrary != 0)
        {
            alignas(64) float saved[16];
            _mm512_store_ps(saved, t);
            redoInLibrary(needsLibrary, saved, results + i);
        }
    }
}

//==============================================================================
#endif

bool cpuSupports(Exp2Kernel kernel) noexcept
{
#if CORVATH_VECTOR_EXP2
    __builtin_cpu_init();
    switch (kernel)
    {
        case Exp2Kernel::avx512:
            return __builtin_cpu_supports("avx512f");
        case Exp2Kernel::avx2:
            return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        case Exp2Kernel::library:
            break;
    }
    return true;
#else
    return kernel == Exp2Kernel::library;
#endif
}

Exp2Kernel detectFastestKernel() noexcept
{
    for (const auto kernel : {Exp2Kernel::avx512, Exp2Kernel::avx2})
        if (cpuSupports(kernel))
            return kernel;
    return Exp2Kernel::library;
}

// Decided once at load time, so the audio thread reads a plain constant (no guarded static).
const Exp2Kernel fastestKernel = detectFastestKernel();
} // namespace

Exp2Kernel exp2BlockKernel() noexcept
{
    return fastestKernel;
}

bool exp2KernelIsSupported(Exp2Kernel kernel) noexcept
{
    return exp2KernelUnavailableReason(kernel) == nullptr;
}

const char* exp2KernelUnavailableReason(Exp2Kernel kernel) noexcept
{
    if (kernel == Exp2Kernel::library)
        return nullptr;
    if (!CORVATH_VECTOR_EXP2)
        return "not built for this platform";
    return cpuSupports(kernel) ? nullptr : "not supported by this CPU";
}

const char* exp2KernelName(Exp2Kernel kernel) noexcept
{
    switch (kernel)
    {
        case Exp2Kernel::avx2:
            return "AVX2";
        case Exp2Kernel::avx512:
            return "AVX-512";
        case Exp2Kernel::library:
            break;
    }
    return "library per value";
}

void exp2BlockWith([[maybe_unused]] Exp2Kernel kernel, const float* exponents, float* results,
                   int count) noexcept
{
#if CORVATH_VECTOR_EXP2
    if (kernel == Exp2Kernel::avx512)
        return avx512Exp2Block(exponents, results, count);
    if (kernel == Exp2Kernel::avx2)
        return avx2Exp2Block(exponents, results, count);
#endif
    libraryExp2Block(exponents, results, count);
}

void exp2Block(const float* exponents, float* results, int count) noexcept
{
    exp2BlockWith(fastestKernel, exponents, results, count);
}
} // namespace corvath
