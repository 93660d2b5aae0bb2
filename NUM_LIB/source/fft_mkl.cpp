/*
 * Runs real-to-complex and complex-to-real FFTW transforms through scratch buffers owned by a
 * descriptor. A descriptor must be created, set to out of place and committed, in that order,
 * before it can compute; dfftri does this for the shared fft_descriptor, which df2trf and df2trb
 * then use. Each transform copies its input into one buffer, executes the plan and copies the
 * result out of the other. The layer returns statuses, and the routines pass a nonzero one on as
 * the library error code.
 */
#include "fft_mkl.h"

#include <fftw3.h>

#include <cstring>
#include <new>

#include "imsl.h"

namespace fft_mkl {

struct dfti_descriptor {
    int precision = 0;
    int domain = 0;
    long length = 0;
    int placement = 0;
    // Both compute functions refuse the descriptor unless this is true; setting the placement or
    // releasing the plans clears it.
    bool committed = false;
    // Scratch arrays on which the plans were made: the caller's arrays stay
    // intact (the complex-to-real transform overwrites its input) and need no
    // particular alignment.
    double* real_buf = nullptr;
    fftw_complex* complex_buf = nullptr;
    fftw_plan forward = nullptr;
    fftw_plan backward = nullptr;
};

dfti_descriptor_handle fft_descriptor = nullptr;

namespace {

// Saved state of the routines.
bool first = true;
double dummy = 0.0;

// Also cleans up after a commit that got only part of the way, hence the null tests. Clearing the
// pointers means that a later call releases nothing twice.
void release_plans(dfti_descriptor& d) {
    if (d.forward != nullptr) fftw_destroy_plan(d.forward);
    if (d.backward != nullptr) fftw_destroy_plan(d.backward);
    if (d.real_buf != nullptr) fftw_free(d.real_buf);
    if (d.complex_buf != nullptr) fftw_free(d.complex_buf);
    d.forward = d.backward = nullptr;
    d.real_buf = nullptr;
    d.complex_buf = nullptr;
    d.committed = false;
}

// A failed call of the layer becomes the error code of the numerical library.
void report(long status) {
    if (status != dfti_no_error) imsl_error_transfer_ = static_cast<int>(status);
}

}  // namespace

long dfti_create_descriptor_1d(dfti_descriptor_handle& handle, int precision, int domain, long dimension,
                               long length) {
    // Cleared before the checks so that a refusal leaves null. An old descriptor is not freed
    // here; the caller must do that first, as dfftri does.
    handle = nullptr;
    if (precision != dfti_double || domain != dfti_real || dimension != 1) return dfti_unimplemented;
    if (length < 1 || length > 2147483647L) return dfti_invalid_configuration;
    auto* d = new (std::nothrow) dfti_descriptor;
    if (d == nullptr) return dfti_memory_error;
    d->precision = precision;
    d->domain = domain;
    d->length = length;
    handle = d;
    return dfti_no_error;
}

long dfti_set_value_intval(dfti_descriptor_handle handle, int parameter, int value) {
    if (handle == nullptr) return dfti_bad_descriptor;
    if (parameter != dfti_placement || value != dfti_not_inplace) return dfti_unimplemented;
    handle->placement = value;
    handle->committed = false;
    return dfti_no_error;
}

long dfti_commit_descriptor_external(dfti_descriptor_handle handle) {
    if (handle == nullptr) return dfti_bad_descriptor;
    // Placement starts at 0, so a commit with no earlier dfti_set_value_intval ends here.
    if (handle->placement != dfti_not_inplace) return dfti_inconsistent_configuration;
    release_plans(*handle);
    const int n = static_cast<int>(handle->length);
    handle->real_buf = fftw_alloc_real(static_cast<std::size_t>(n));
    handle->complex_buf = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
    if (handle->real_buf == nullptr || handle->complex_buf == nullptr) {
        release_plans(*handle);
        return dfti_memory_error;
    }
    handle->forward = fftw_plan_dft_r2c_1d(n, handle->real_buf, handle->complex_buf, FFTW_ESTIMATE);
    handle->backward = fftw_plan_dft_c2r_1d(n, handle->complex_buf, handle->real_buf, FFTW_ESTIMATE);
    if (handle->forward == nullptr || handle->backward == nullptr) {
        release_plans(*handle);
        return dfti_invalid_configuration;
    }
    handle->committed = true;
    return dfti_no_error;
}

long dfti_compute_forward_dd(dfti_descriptor_handle handle, const double* in, double* out) {
    if (handle == nullptr || !handle->committed) return dfti_bad_descriptor;
    if (in == out) return dfti_inconsistent_configuration;  // out of place only
    const std::size_t n = static_cast<std::size_t>(handle->length);
    std::memcpy(handle->real_buf, in, n * sizeof(double));
    fftw_execute(handle->forward);
    // Only half of the conjugate-even spectrum is stored: n = 8 gives 5 complex values, thus 10
    // doubles in out.
    std::memcpy(out, handle->complex_buf, (n / 2 + 1) * sizeof(fftw_complex));
    return dfti_no_error;
}

long dfti_compute_backward_dd(dfti_descriptor_handle handle, const double* in, double* out) {
    if (handle == nullptr || !handle->committed) return dfti_bad_descriptor;
    if (in == out) return dfti_inconsistent_configuration;
    const std::size_t n = static_cast<std::size_t>(handle->length);
    std::memcpy(handle->complex_buf, in, (n / 2 + 1) * sizeof(fftw_complex));
    fftw_execute(handle->backward);
    std::memcpy(out, handle->real_buf, n * sizeof(double));
    return dfti_no_error;
}

long dfti_free_descriptor_external(dfti_descriptor_handle& handle) {
    if (handle == nullptr) return dfti_bad_descriptor;
    release_plans(*handle);
    delete handle;
    handle = nullptr;
    return dfti_no_error;
}

void dfftri(const int& n, double* /*work*/) {
    if (!first && fft_descriptor != nullptr) report(dfti_free_descriptor_external(fft_descriptor));
    long status = dfti_create_descriptor_1d(fft_descriptor, dfti_double, dfti_real, 1, n);
    // The first failing step skips the rest. A descriptor created but not committed stays in
    // fft_descriptor, where the compute functions refuse it, until the next dfftri frees it.
    if (status == dfti_no_error) status = dfti_set_value_intval(fft_descriptor, dfti_placement, dfti_not_inplace);
    if (status == dfti_no_error) status = dfti_commit_descriptor_external(fft_descriptor);
    report(status);
    first = false;
}

void df2trf(const int& /*n*/, const double* seq, double* coeff, double* /*work*/) {
    report(dfti_compute_forward_dd(fft_descriptor, seq, coeff));
}

void df2trb(const int& /*n*/, const double* coeff, double* seq, double* /*work*/) {
    report(dfti_compute_backward_dd(fft_descriptor, coeff, seq));
}

void dfftrf(const int& n, const double* seq, double* coeff) {
    const int before = imsl_error_transfer_;
    // A successful step leaves the error code alone, so it is zeroed here to tell a failure of
    // this call from an older one; the older value is put back after success. The call also
    // replaces the shared descriptor, so a later df2trf or df2trb works with this n.
    imsl_error_transfer_ = 0;
    dfftri(n, &dummy);
    if (imsl_error_transfer_ == 0) df2trf(n, seq, coeff, &dummy);
    if (imsl_error_transfer_ != 0) return;  // coeff untouched, the failure in the error code
    imsl_error_transfer_ = before;
    // Drop I(0): every later value moves one place down.
    const int m = 2 * (n / 2) + 2;
    // For n = 4, m is 6 and R0 I0 R1 I1 R2 I2 becomes R0 R1 I1 R2 I2 I2. Going upward reads each
    // value before it is overwritten.
    for (int k = 2; k <= m - 1; ++k) coeff[k - 1] = coeff[k];
}

}  // namespace fft_mkl
