/*
 * Multiplies a real matrix by a complex one through two real BLAS products, one for the real parts
 * and one for the imaginary parts. Refused arguments and empty sizes return early; otherwise B is
 * split into two packed arrays, each is multiplied by A, and the results are joined. C is written
 * only once both products are done.
 */
#include "dzgemm_layer.h"

#include <algorithm>
#include <string>

#include "farray.h"
#include "lapack_prototypes.h"
#include "logging.h"
#include "quenmarglobals.h"

namespace dzgemm_layer {

namespace {

bool is_n(const char* flag) { return flag != nullptr && (flag[0] == 'N' || flag[0] == 'n'); }

}  // namespace

void dzgemm(const char* transa, const char* transb, const int& m, const int& n, const int& k,
            const std::complex<double>& alpha, const double* a, const int& lda, const std::complex<double>* b,
            const int& ldb, const std::complex<double>& beta, std::complex<double>* c, const int& ldc) {
    if (!is_n(transa) || !is_n(transb) || alpha != std::complex<double>(1.0, 0.0) ||
        beta != std::complex<double>(0.0, 0.0)) {
        logging::log_info_c(
            "Error: the complex-by-real product dzgemm serves only C = A B (no transposition, alpha 1, beta 0)");
        quenmarglobals::error_flag = true;
        return;
    }
    if (m <= 0 || n <= 0) return;
    // Every sum over an empty inner dimension is zero, so C is cleared.
    if (k <= 0) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i) c[static_cast<long>(j) * ldc + i] = 0.0;
        return;
    }
    farray<double, 2> br, bi, cr, ci;
    br.allocate(k, n);
    bi.allocate(k, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= k; ++i) {
            const std::complex<double>& z = b[static_cast<long>(j - 1) * ldb + (i - 1)];
            br(i, j) = z.real();
            bi(i, j) = z.imag();
        }
    cr.allocate(m, n);
    ci.allocate(m, n);
    const double one = 1.0, zero = 0.0;
    // The scratch arrays have no padding, so k and m are their leading dimensions. With beta zero
    // dgemm does not read cr, which therefore needs no initial values.
    dgemm_("N", "N", &m, &n, &k, &one, a, &lda, br.data(), &k, &zero, cr.data(), &m);
    dgemm_("N", "N", &m, &n, &k, &one, a, &lda, bi.data(), &k, &zero, ci.data(), &m);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= m; ++i) c[static_cast<long>(j - 1) * ldc + (i - 1)] = {cr(i, j), ci(i, j)};
}

}  // namespace dzgemm_layer
