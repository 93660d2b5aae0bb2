/*
 * Computes the loading and thickness noise that one blade section radiates to an observer, by
 * summing over the flat panels between successive section points. Time derivatives are backward
 * differences, so each evaluation needs the state of the previous step beside the current one. The
 * module arrays must be allocated before lt_noise_timeseries, which keeps its panel work values
 * there; after it, lt_noise_renew_m1 turns the current state into the previous one for the next
 * step. The point tables themselves come in as arguments, and unusable input is logged and ends
 * the run.
 */
#include "model/aeroload/aeroload_noise/loading_thickness_noise_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/genout/input_tools.h"

namespace loading_thickness_noise_model {

// The three sizes are -1 while nothing is allocated; nprf_in_lt is also the point count that
// lt_noise_timeseries demands for noisemod 2.
int nprf_in_lt = -1;
int nblds_in_lt = -1;
int nscts_in_lt = -1;
double timem1_in_lt = 0.0;
farray<double, 4> xyzprf_in_lt, xyzprfm1_in_lt, xyzvel_in_lt, xyzvelm1_in_lt;
farray<double, 3> pload_in_lt, ploadm1_in_lt;
farray<double, 3> pnrm_in_lt, pnrmm1_in_lt;
farray<double, 3> spvct_in_lt, spvctm1_in_lt;
farray<double, 2> nvct_in_lt, nvctm1_in_lt;
// Panel work arrays, like the normals above: lt_noise_timeseries refills entries 1..npr-1 before
// reading them, so they carry nothing from one call to the next, and calls must not overlap.
farray<double, 1> dsurf_in_lt, prload_in_lt, prloadm1_in_lt;

namespace {

// Being noreturn, it lets the checks below go on without an else branch or a return value.
[[noreturn]] void stop_lines(std::initializer_list<ffmt::line> lines) {
    for (const auto& l : lines) logging::log_plain_line(l.str());
    input_tools::stop_run();
}

[[noreturn]] void stop_timeseries(const ffmt::line& what) {
    stop_lines({ffmt::line() << "!!", what, ffmt::line() << "!! in subroutine 'LT_NOISE_TIMESERIES' ",
                ffmt::line() << "!!! STOP COMPUTING !!!"});
}

double dot(const vec3& a, const vec3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }
double norm(const vec3& a) { return std::sqrt(dot(a, a)); }
// w = T v
vec3 turn(const mat33& t, const vec3& v) {
    vec3 w;
    for (int i = 1; i <= 3; ++i) w(i) = t(i, 1) * v(1) + t(i, 2) * v(2) + t(i, 3) * v(3);
    return w;
}
vec3 cross(const vec3& a, const vec3& b) {
    return {a(2) * b(3) - a(3) * b(2), a(3) * b(1) - a(1) * b(3), a(1) * b(2) - a(2) * b(1)};
}

// A point table: three components one after the other, each of size()/3
// rows; element (k, i) is row k of component i.
template <class T>
struct point_table_of {
    std::span<T> s;
    // Rows per component, rounded down: 12 values give 4 rows, and element (2, 3) is then s[1 +
    // 2*4] = s[9].
    std::size_t ld;
    explicit point_table_of(std::span<T> t) : s(t), ld(t.size() / 3) {}
    // Constness of the table does not reach the elements, since the span is only a view; a const
    // point_table can still be written through.
    T& operator()(int k, int i) const { return s[static_cast<std::size_t>(k - 1) + static_cast<std::size_t>(i - 1) * ld]; }
};
using point_table = point_table_of<double>;
using const_point_table = point_table_of<const double>;

// Every point table needs npr rows.
void check_rows(int npr, std::initializer_list<std::size_t> sizes, const char* routine) {
    for (std::size_t n : sizes) {
        // The row count is cast to a signed type so that the int npr is not converted to unsigned
        // in the comparison.
        if (npr <= static_cast<long long>(n / 3)) continue;
        stop_lines({ffmt::line() << "!!",
                    ffmt::line() << "!! PROBLEM WITH NPR=" << npr << " BEYOND THE POINT TABLE OF"
                                 << static_cast<int>(n / 3) << " ROWS",
                    ffmt::line() << "!! in subroutine '" << routine << "' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
    }
}

}  // namespace

void lt_noise_alloc(int, int nprf, int nblds, int nscts) {
    // One array stands for all of them, because they are allocated and released together.
    if (pnrm_in_lt.allocated())
        stop_lines({ffmt::line() << "!!", ffmt::line() << "!! ARRAYS ALREADY ALLOCATED IN SUBROUTINE 'LT_NOISE_ALLOC' ",
                    ffmt::line() << "!! THEY SHOULD HAVE BEEN DEALLOCATED USING 'LT_NOISE_DEALLOC' BEFORE CALLING THIS SUB.",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
    timem1_in_lt = 0.0;
    nprf_in_lt = nprf;
    nblds_in_lt = nblds;
    nscts_in_lt = nscts;
    // A negative extent gives an array without entries; allocation clears.
    const int np = std::max(nprf, 0), nb = std::max(nblds, 0), ns = std::max(nscts, 0);
    // Panels lie between neighbouring points, so there is one fewer than points. The three-point
    // modes need two panels, hence nprf of at least 3.
    const int npan = std::max(nprf - 1, 0);
    pnrm_in_lt.allocate(2, nb, ns);
    pnrmm1_in_lt.allocate(2, nb, ns);
    spvct_in_lt.allocate(3, nb, ns);
    spvctm1_in_lt.allocate(3, nb, ns);
    for (auto* a : {&xyzprf_in_lt, &xyzprfm1_in_lt, &xyzvel_in_lt, &xyzvelm1_in_lt}) a->allocate(np, 3, nb, ns);
    pload_in_lt.allocate(np, nb, ns);
    ploadm1_in_lt.allocate(np, nb, ns);
    nvct_in_lt.allocate(npan, 3);
    nvctm1_in_lt.allocate(npan, 3);
    for (auto* a : {&dsurf_in_lt, &prload_in_lt, &prloadm1_in_lt}) a->allocate(npan);
}

// Call this after lt_noise_timeseries for the same step: that routine still needs the old state
// and also fills xyzv, which is copied here. Called earlier, it would make the differences vanish
// and the time step zero.
void lt_noise_renew_m1(int noisemod, int npr, double timec, std::span<const double> spndir,
                       std::span<const double> prnrm, std::span<const double> xyzp, std::span<const double> xyzv,
                       std::span<const double> prld, double& timem1, std::span<double> spndirm1,
                       std::span<double> prnrmm1, std::span<double> xyzpm1, std::span<double> xyzvm1,
                       std::span<double> prldm1) {
    timem1 = timec;
    for (std::size_t i = 0; i < 3; ++i) spndirm1[i] = spndir[i];
    check_rows(npr, {xyzp.size(), xyzv.size(), xyzpm1.size(), xyzvm1.size()}, "LT_NOISE_RENEW_M1");
    const const_point_table p(xyzp), v(xyzv);
    point_table pm1(xyzpm1), vm1(xyzvm1);
    for (int j = 1; j <= 3; ++j)
        for (int k = 1; k <= npr; ++k) pm1(k, j) = p(k, j);
    for (int j = 1; j <= 3; ++j)
        for (int k = 1; k <= npr; ++k) vm1(k, j) = v(k, j);
    // Only the load form used by the mode is saved: two panel loads for modes 1 and 3, npr point
    // pressures for mode 2.
    if (noisemod == 1 || noisemod == 3) {
        prnrmm1[0] = prnrm[0];
        prnrmm1[1] = prnrm[1];
    } else if (noisemod == 2) {
        for (int k = 1; k <= npr; ++k) prldm1[k - 1] = prld[k - 1];
    }
}

void lt_noise_dealloc() {
    nprf_in_lt = -1;
    nblds_in_lt = -1;
    nscts_in_lt = -1;
    timem1_in_lt = 0.0;
    // The sizes are reset even when nothing is allocated, so a repeated call simply returns here.
    if (!pnrm_in_lt.allocated()) return;
    pnrm_in_lt.deallocate();
    pnrmm1_in_lt.deallocate();
    spvct_in_lt.deallocate();
    spvctm1_in_lt.deallocate();
    xyzprf_in_lt.deallocate();
    xyzvel_in_lt.deallocate();
    pload_in_lt.deallocate();
    xyzprfm1_in_lt.deallocate();
    xyzvelm1_in_lt.deallocate();
    ploadm1_in_lt.deallocate();
    nvct_in_lt.deallocate();
    nvctm1_in_lt.deallocate();
    dsurf_in_lt.deallocate();
    prload_in_lt.deallocate();
    prloadm1_in_lt.deallocate();
}

// Checks the input, updates velocities, builds panel normals, areas and loads, then sums the panel
// contributions. Both results belong to time timec; the travel time r/c0 is not added here.
void lt_noise_timeseries(double timec, double timem1, bool firstcalc, double& pacload, double& pacthick,
                         int noisemod, int datamod, const mat33& trmat, double, double dspan,
                         std::span<const double> spndir, std::span<double> spndirm1, std::span<const double> prnrm,
                         std::span<const double> prnrmm1, int npr, std::span<const double> xyzp,
                         std::span<double> xyzv, std::span<const double> prld, std::span<double> xyzpm1,
                         std::span<double> xyzvm1, std::span<const double> prldm1, double, double, double,
                         double obsx, double obsy, double obsz) {
    if (noisemod < 1 || noisemod > 3)
        stop_timeseries(ffmt::line() << "!! PROBLEM WITH NOISEMOD=" << noisemod << " NOT DEFINED");
    if (datamod < 1 || datamod > 2)
        stop_timeseries(ffmt::line() << "!! PROBLEM WITH DATAMOD=" << datamod << " NOT DEFINED");
    // Modes 1 and 3 carry exactly two loads in prnrm, one per panel, which fixes the section at
    // three points.
    if ((noisemod == 1 || noisemod == 3) && npr != 3)
        stop_timeseries(ffmt::line() << "!! PROBLEM WITH NOISEMOD=" << noisemod << " AND NPR=" << npr << " !=3");
    if (noisemod == 2 && npr != nprf_in_lt)
        stop_timeseries(ffmt::line() << "!! PROBLEM WITH COUNTOUR SIZE: NPR,NPRF_IN_LT=" << npr << nprf_in_lt);
    check_rows(npr, {xyzp.size(), xyzv.size(), xyzpm1.size(), xyzvm1.size()}, "LT_NOISE_TIMESERIES");
    const const_point_table p(xyzp);
    const point_table v(xyzv), pm1(xyzpm1), vm1(xyzvm1);

    const double c0 = noise_annex_mod::c0p, rho0 = noise_annex_mod::rhop;
    const double dt = timec - timem1;
    // The backward differences need a positive time step.
    if (!firstcalc && !(dt > 0.0)) stop_timeseries(ffmt::line() << "!! PROBLEM WITH TIME STEP: DT=" << dt);

    // The first call has no history, so the current geometry and the velocities supplied by the
    // caller become the previous state. Later calls overwrite xyzv with differences of the
    // positions.
    if (firstcalc) {
        for (std::size_t i = 0; i < 3; ++i) spndirm1[i] = spndir[i];
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= npr; ++j) {
                pm1(j, i) = p(j, i);
                vm1(j, i) = v(j, i);
            }
    } else {
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= npr; ++j) v(j, i) = (p(j, i) - pm1(j, i)) / dt;
    }
    // A section of no span width has no surface and radiates nothing.
    if (dspan == 0.0) {
        // This return comes after the update above, so velocities and first-call history are set
        // even for such a section.
        pacload = 0.0;
        pacthick = 0.0;
        return;
    }
    const vec3 sp{spndir[0], spndir[1], spndir[2]}, spm1{spndirm1[0], spndirm1[1], spndirm1[2]};
    const double sn = norm(sp), snm1 = norm(spm1);
    if (sn == 0.0 || snm1 == 0.0)
        stop_timeseries(ffmt::line() << "!! PROBLEM WITH SPAN DIRECTION OF ZERO LENGTH: SPNDIR,SPNDIRM1=" << sp(1)
                                     << sp(2) << sp(3) << spm1(1) << spm1(2) << spm1(3));
    // Unit span vectors keep the cross products below independent of the length of the given
    // direction.
    vec3 spndirv, spndirvm1;
    for (int i = 1; i <= 3; ++i) {
        spndirv(i) = sp(i) / sn;
        spndirvm1(i) = spm1(i) / snm1;
    }

    for (int k = 1; k <= npr - 1; ++k) {
        vec3 dxyz, dxyzm1;
        for (int i = 1; i <= 3; ++i) {
            dxyz(i) = p(k + 1, i) - p(k, i);
            dxyzm1(i) = pm1(k + 1, i) - pm1(k, i);
        }
        // The order of the points fixes the sign of the normal: a panel along (1,0,0) with span
        // (0,1,0) gives (0,0,1) before turning. The previous normal is turned by the same trmat,
        // so the two differ only through the section's own motion.
        const vec3 vct = turn(trmat, cross(dxyz, spndirv));
        const vec3 vctm1 = turn(trmat, cross(dxyzm1, spndirvm1));
        const double nv = norm(vct), nvm1 = norm(vctm1);
        // A panel of no length or along the span direction has no normal.
        if (nv == 0.0 || nvm1 == 0.0)
            stop_timeseries(ffmt::line() << "!! PROBLEM WITH PANEL NORMAL OF ZERO LENGTH: PANEL,|N|,|NM1|=" << k << nv
                                         << nvm1);
        for (int i = 1; i <= 3; ++i) {
            nvct_in_lt(k, i) = vct(i) / nv;
            nvctm1_in_lt(k, i) = vctm1(i) / nvm1;
        }
        // Area is panel length times span width; the length comes from the unturned points.
        dsurf_in_lt(k) = norm(dxyz) * dspan;
    }
    if (noisemod == 1 || noisemod == 3) {
        prload_in_lt(1) = prnrm[0];
        prload_in_lt(2) = prnrm[1];
        prloadm1_in_lt(1) = prnrmm1[0];
        prloadm1_in_lt(2) = prnrmm1[1];
    } else {
        for (int k = 1; k <= npr - 1; ++k) {
            // A panel takes the mean of its two end pressures, so 100 and 120 give 110.
            prload_in_lt(k) = 0.5 * (prld[k - 1] + prld[k]);
            prloadm1_in_lt(k) = 0.5 * (prldm1[k - 1] + prldm1[k]);
        }
    }

    double sl = 0.0, st = 0.0;
    const vec3 obs{obsx, obsy, obsz};
    for (int k = 1; k <= npr - 1; ++k) {
        vec3 rvec, vct, vctm1, nk, nkm1;
        for (int i = 1; i <= 3; ++i) {
            // Distance and velocities are taken at the panel centre, the mean of its end points,
            // and then turned by trmat to match the normals.
            rvec(i) = obs(i) - (p(k, i) + p(k + 1, i)) / 2.0;
            vct(i) = (v(k, i) + v(k + 1, i)) / 2.0;
            vctm1(i) = (vm1(k, i) + vm1(k + 1, i)) / 2.0;
            nk(i) = nvct_in_lt(k, i);
            nkm1(i) = nvctm1_in_lt(k, i);
        }
        const vec3 ri = turn(trmat, rvec);
        const double r = norm(ri);
        if (r == 0.0) stop_timeseries(ffmt::line() << "!! PROBLEM WITH OBSERVER AT PANEL CENTRE: PANEL,R=" << k << r);
        const vec3 vi = turn(trmat, vct), vim1 = turn(trmat, vctm1);
        // Each normal velocity uses the normal of its own step, so vndot includes the turning of
        // the panel as well as its acceleration.
        const double vn = dot(vi, nk), vnm1 = dot(vim1, nkm1);
        vec3 mi, li, lim1;
        for (int i = 1; i <= 3; ++i) {
            mi(i) = vi(i) / c0;
            li(i) = prload_in_lt(k) * nk(i);
            lim1(i) = prloadm1_in_lt(k) * nkm1(i);
        }
        // Mach number component towards the observer, positive when the panel approaches.
        const double mr = dot(mi, ri) / r;
        const double m2 = dot(mi, mi);
        const double lr = dot(ri, li) / r;
        const double lm = dot(li, mi);
        vec3 mip{}, lip{};
        double vndot = 0.0;
        // On the first call the rates stay zero: no valid time step exists yet, and the previous
        // loads were not seeded above.
        if (!firstcalc) {
            for (int i = 1; i <= 3; ++i) {
                mip(i) = (vi(i) - vim1(i)) / (c0 * dt);
                lip(i) = (li(i) - lim1(i)) / dt;
            }
            vndot = (vn - vnm1) / dt;
        }
        // Motion towards the observer shrinks d and amplifies the sound: mr = 0.5 gives d = 0.5,
        // so 1/d^2 is 4 and 1/d^3 is 8.
        const double d = 1.0 - mr;
        if (d == 0.0)
            stop_timeseries(ffmt::line() << "!! PROBLEM WITH SONIC MOTION TOWARDS THE OBSERVER: PANEL,MR=" << k << mr);
        // Shared by both noise terms. ri is not normalised here, so the acceleration part grows
        // with r and, after division by r^2, decays as 1/r, while the c0 part decays as 1/r^2.
        const double f = dot(ri, mip) + c0 * (mr - m2);
        const double t = rho0 * vndot / (r * d * d) + rho0 * vn * f / (r * r * d * d * d);
        // The first term is the near field, falling as 1/r^2. In the second, dot(ri, lip) again
        // holds a factor r, so load changes reach the far field as 1/r.
        const double l =
            (lr - lm) / (r * r * d * d) + (dot(ri, lip) / (r * r * d * d) + lr * f / (r * r * d * d * d)) / c0;
        st += t * dsurf_in_lt(k);
        sl += l * dsurf_in_lt(k);
    }
    // The divisor is 4 pi, applied once to the sums rather than to each panel.
    pacload = sl / 12.566370614359172;
    pacthick = st / 12.566370614359172;
}

}  // namespace loading_thickness_noise_model
