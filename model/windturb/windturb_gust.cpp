/*
 * Adds deterministic gusts to the free wind at the current simulation time. No function here keeps
 * state: each reads the global time and changes only the reference it is given, so a caller can
 * combine them. The direction change and the speed rise hold their full value after the gust
 * duration, while the other two return to zero.
 */
#include "model/windturb/windturb_gust.h"

#include <cmath>

#include "model/general/global_vars.h"

namespace windturb_gust {

void gust_eog(const iec_gust_type& gust, const vec3& posm, vec3& wspm) {
    const double t = global_vars::global.time;
    const double pi = global_vars::global.pi;
    const double tau = posm(1) / windturb_typesnvars::gwsd.wsp;
    if (gust.t_start <= t - tau && t <= gust.t_start + tau + gust.duration) {
        // Halfway through, at tp = duration / 2, the sine is -1 and the bracket is 2, so the wind
        // rises by 0.74 times the amplitude.
        const double tp = t - gust.t_start - tau;
        // The amplitude factor is the single-precision 0.37.
        wspm(1) = wspm(1) - static_cast<double>(0.37f) * gust.amplitude * std::sin(3.0 * pi * tp / gust.duration) *
                                (1.0 - std::cos(2.0 * pi * tp / gust.duration));
    }
}

void gust_edc(const iec_gust_type& gust, double& offset) {
    const double t = global_vars::global.time;
    const double pi = global_vars::global.pi;
    if (t < gust.t_start)
        offset = 0.0;
    else if (t <= gust.t_start + gust.duration)
        offset = 0.5 * gust.angle * (1.0 - std::cos(pi * (t - gust.t_start) / gust.duration));
    else
        offset = gust.angle;
}

void gust_ecg(const iec_gust_type& gust, double& u) {
    const double t = global_vars::global.time;
    const double pi = global_vars::global.pi;
    if (t < gust.t_start) return;
    if (t <= gust.t_start + gust.duration)
        u += 0.5 * gust.amplitude * (1.0 - std::cos(pi * (t - gust.t_start) / gust.duration));
    else
        u += gust.amplitude;
}

void gust_ews(const iec_gust_type& gust, const vec3& posm, vec3& wspm) {
    const double t = global_vars::global.time;
    const double pi = global_vars::global.pi;
    if (t < gust.t_start || t > gust.t_start + gust.duration) return;
    const double r = std::sqrt(posm(2) * posm(2) + posm(3) * posm(3));
    // On the axis the shear is zero and beta has no defined direction. Elsewhere the cosine
    // changes sign across the axis, so one side gains what the opposite side loses.
    if (r < 1.0e-6) return;
    const double beta = std::atan2(posm(2), -posm(3));
    wspm(1) += gust.amplitude * r * (1.0 - std::cos(2.0 * pi * (t - gust.t_start) / gust.duration)) *
               std::cos(beta - gust.angle);
}

}  // namespace windturb_gust
