#include "model/aeroload/aeroload_noise/loading_thickness_noise_model.h"

#include <algorithm>
#include <cstddef>

#include "model/aeroload/aeroload_noise/aeroload_noise.h"

namespace loading_thickness_noise_model {

int nprf_in_lt_noise_model = -1;
int nblades_in_lt_noise_model = -1;
int nscts_in_lt_noise_model = -1;
double time_prev_in_lt_noise_model = 0.0;
bool lt_tables_allocated = false;
farray<double, 3> spvct_in_lt, spvctm1_in_lt;
farray<double, 3> pnrm_in_lt, pnrmm1_in_lt;
farray<double, 4> xyzprf_in_lt, xyzprfm1_in_lt;
farray<double, 4> xyzvel_in_lt, xyzvelm1_in_lt;
farray<double, 3> pload_in_lt, ploadm1_in_lt;

void lt_noise_alloc(int, int nprf, int nblades, int nscts_max) {
    nprf_in_lt_noise_model = nprf;
    nblades_in_lt_noise_model = nblades;
    nscts_in_lt_noise_model = nscts_max;
    time_prev_in_lt_noise_model = 0.0;
    const int np = std::max(nprf, 0), nb = std::max(nblades, 0), ns = std::max(nscts_max, 0);
    for (farray<double, 3>* a : {&spvct_in_lt, &spvctm1_in_lt}) a->allocate(3, nb, ns);
    for (farray<double, 3>* a : {&pnrm_in_lt, &pnrmm1_in_lt}) a->allocate(2, nb, ns);
    for (farray<double, 4>* a : {&xyzprf_in_lt, &xyzprfm1_in_lt, &xyzvel_in_lt, &xyzvelm1_in_lt})
        a->allocate(np, 3, nb, ns);
    for (farray<double, 3>* a : {&pload_in_lt, &ploadm1_in_lt}) a->allocate(np, nb, ns);
    lt_tables_allocated = true;
}

void lt_noise_dealloc() {
    nprf_in_lt_noise_model = -1;
    nblades_in_lt_noise_model = -1;
    nscts_in_lt_noise_model = -1;
    time_prev_in_lt_noise_model = 0.0;
    for (farray<double, 3>* a : {&spvct_in_lt, &spvctm1_in_lt, &pnrm_in_lt, &pnrmm1_in_lt, &pload_in_lt, &ploadm1_in_lt})
        a->deallocate();
    for (farray<double, 4>* a : {&xyzprf_in_lt, &xyzprfm1_in_lt, &xyzvel_in_lt, &xyzvelm1_in_lt}) a->deallocate();
    lt_tables_allocated = false;
}

// The loading-thickness time series is not part of this build: noise goes
// off.
void lt_noise_timeseries(double, double, bool, double&, double&, int, int, const mat33&, double, double,
                         std::span<const double>, std::span<double>, std::span<const double>, std::span<const double>,
                         int, std::span<const double>, std::span<double>, std::span<const double>, std::span<double>,
                         std::span<double>, std::span<const double>, double, double, double, double, double, double) {
    aeroload_noise::noise_log("lt_noise_timeseries is not available in this build.");
    aeroload_noise::switch_off();
}

void lt_noise_renew_m1(int noisemod, int npr, double time, std::span<const double> spvct,
                       std::span<const double> pnrm, std::span<const double> xyzp, std::span<const double> xyzv,
                       std::span<const double> prld, double& timem1, std::span<double> spvctm1,
                       std::span<double> pnrmm1, std::span<double> xyzpm1, std::span<double> xyzvm1,
                       std::span<double> prldm1) {
    timem1 = time;
    std::copy_n(spvct.begin(), std::min<std::size_t>(3, std::min(spvct.size(), spvctm1.size())), spvctm1.begin());
    // The point tables hold nprf_in_lt_noise_model rows per component.
    const std::size_t ld = static_cast<std::size_t>(std::max(nprf_in_lt_noise_model, 0));
    const std::size_t n = npr < 1 ? 0 : std::min(static_cast<std::size_t>(npr), ld);
    for (std::size_t k = 0; k < 3 && n > 0; ++k) {
        if ((k + 1) * ld > std::min({xyzp.size(), xyzv.size(), xyzpm1.size(), xyzvm1.size()})) break;
        std::copy_n(xyzp.begin() + k * ld, n, xyzpm1.begin() + k * ld);
        std::copy_n(xyzv.begin() + k * ld, n, xyzvm1.begin() + k * ld);
    }
    if (noisemod == 1 || noisemod == 3)
        std::copy_n(pnrm.begin(), std::min<std::size_t>(2, std::min(pnrm.size(), pnrmm1.size())), pnrmm1.begin());
    else if (noisemod == 2)
        std::copy_n(prld.begin(), std::min(n, std::min(prld.size(), prldm1.size())), prldm1.begin());
}

}  // namespace loading_thickness_noise_model
