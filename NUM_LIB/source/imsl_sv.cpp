/*
 * Sorts a copy of the caller's vector through LAPACK, and draws uniform numbers from one shared
 * 64-bit Mersenne Twister. Each draw advances that generator, so results depend on the order of
 * drnun calls since the last rnset.
 */
#include "imsl_sv.h"

#include <random>

#include "dlasrt2.h"
#include "imsl.h"
#include "lapack_prototypes.h"

namespace imsl_sv {
namespace {
// The process-wide uniform generator; its state lives as long as the process.
std::mt19937_64& generator() {
    static std::mt19937_64 g;
    return g;
}
}  // namespace

void dsvrgp(const int& n, const double* ra, double* rb, int* iperm) {
    if (n >= 1) {
        for (int i = 0; i < n; ++i) rb[i] = ra[i];
        for (int i = 0; i < n; ++i) iperm[i] = i + 1;
    }
    int status = 0;
    dlasrt2_("I", n, rb, iperm, status);
    imsl_error_transfer_ = status;
}

void dsvrgn(const int& n, const double* ra, double* rb) {
    if (n >= 1) {
        for (int i = 0; i < n; ++i) rb[i] = ra[i];
    }
    int status = 0;
    dlasrt_("I", &n, rb, &status);
    imsl_error_transfer_ = status;
}

// Going through 32 unsigned bits stops a negative seed from being sign-extended: -1 seeds with
// 4294967295.
void rnset(const int& iseed) { generator().seed(static_cast<std::uint64_t>(static_cast<std::uint32_t>(iseed))); }

void drnun(const int& nr, double* r) {
    if (nr < 1) return;
    auto& g = generator();
    // 53 random bits scaled by 2**-53: always below 1.
    for (int i = 0; i < nr; ++i) r[i] = static_cast<double>(g() >> 11) * 0x1.0p-53;
}

}  // namespace imsl_sv
