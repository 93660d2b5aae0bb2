/*
 * Maps bearing moments and actuator commands onto the structural degrees of freedom and replaces
 * the equations of actuator-driven bearings by second-order dynamics. Both tasks work in place on
 * the matrices of the operational point and on those in system_data, and both take the inertia
 * from the diagonal of the mass matrix, which must be filled first. The row replacement keeps that
 * diagonal value for the collective or single row, so the command gain is the same whichever of
 * the two runs first.
 */
#include "model_bearing_moment_mod.h"

#include <ctime>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/point_store_mod.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace model_bearing_moment_mod {

namespace {

float cpu_seconds() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

void clear_row(farray<double, 2>& a, int r) {
    // An array that is not allocated or has no columns is passed over, so the caller need not know
    // which matrices exist.
    if (!a.allocated() || a.size(2) < 1) return;
    for (int j = a.lbound(2); j <= a.ubound(2); ++j) a(r, j) = 0.0;
}

// Row r of all nine matrices of the point cleared, then the actuator's mass,
// damping and stiffness on its diagonal.
void actuator_row(opstate_mat_type& om, int r, double m, double c, double k) {
    // The row is cleared but not the column: other degrees of freedom keep their coupling to the
    // bearing motion, while nothing acts back on the actuator.
    clear_row(om.tk, r);
    clear_row(om.tkelas, r);
    clear_row(om.tc, r);
    clear_row(om.tcelas, r);
    clear_row(om.tm, r);
    clear_row(system_data::aero_tk, r);
    clear_row(system_data::steadyforce_tk, r);
    clear_row(system_data::aero_tc, r);
    clear_row(system_data::aero_fds2u, r);
    om.tm(r, r) = m;
    om.tc(r, r) = c;
    om.tk(r, r) = k;
}

}  // namespace

std::string bearing_moment_timing_line(float t0, float t1) {
    const float dt = t1 - t0;
    return "Time used for setting up bearing moment transformation matrices:" +
           ffmt::f(static_cast<double>(dt) * 1000.0, 12, 5) + " ms";
}

void setup_bearing_moment_tmat(int iop) {
    const float t0 = cpu_seconds();
    auto& bmat = system_data::bearing_moment_bmat;
    bmat.fill(0.0);
    const auto& sub3 = model_data::substructure(3);
    const int nd = sub3.ndofs;
    const int nb = sub3.nbear;
    const double sym = system_data::coleman_sym_factor;
    const double asym = system_data::coleman_assym_factor;
    const auto& tm = point_store_mod::point(iop).tm;
    for (int s = 1; s <= 3; ++s) {
        const auto& sub = model_data::substructure(s);
        for (int j = 1; j <= sub.nbodies; ++j) {
            const auto& body = sub.body_data(j);
            for (int l = 1; l <= body.nbear; ++l) {
                const auto& bear = body.bear_data(l);
                const int r = bear.idof_global;
                const int i = bear.ibear_global;
                const double sigma = bear.direction;
                const bool actuator = bear.model_type == 2;
                double g = sigma;
                if (actuator) {
                    const double w = bear.bear_model(1);
                    // The command gain equals the actuator stiffness m w^2, so on a single row a
                    // constant command gives an equal deflection, apart from the sign of the
                    // direction. With m = 2, w = 3 and direction -1 it is -18.
                    g = tm(r, r) * w * w * sigma;
                }
                if (s != 3) {
                    bmat(r, i) = g;
                } else if (actuator) {
                    // The collective, cosine and sine blocks lie nd rows and nb columns apart:
                    // with nd = 40, row 12 repeats at 52 and 92. Actuator commands take the same
                    // gain in all three, without the Coleman factors of the moment inputs below.
                    bmat(r, i) = g;
                    bmat(r + nd, i + nb) = g;
                    bmat(r + 2 * nd, i + 2 * nb) = g;
                } else {
                    bmat(r, i) = sym * sigma;
                    bmat(r + nd, i + nb) = sym * asym * sigma;
                    bmat(r + 2 * nd, i + 2 * nb) = sym * asym * sigma;
                }
            }
        }
    }
    const float t1 = cpu_seconds();
    if (system_data::verbose >= 2) logging::log_info_c(bearing_moment_timing_line(t0, t1));
}

void setup_second_order_blade_actuator(int iop, const bear_data_type& bear) {
    auto& om = point_store_mod::point(iop);
    const int r = bear.idof_global;
    const double w = bear.bear_model(1);
    const double zeta = bear.bear_model(2);
    const int nd = model_data::substructure(3).ndofs;
    // The inertia is read before the rows are cleared, and the collective value serves all the
    // blade rows.
    const double m = om.tm(r, r);
    const double c = 2.0 * m * zeta * w;
    const double k = w * w * m;
    for (int b = 0; b <= system_data::nblades3 - 1; ++b) actuator_row(om, r + b * nd, m, c, k);
    // Rotating-frame couplings of the cosine and sine coordinates.
    const double omega = model_data::substructure(3).opstate(iop).rotor_speed;
    const int rc = r + nd;
    const int rs = r + 2 * nd;
    // These terms follow from differentiating a cos(psi) + b sin(psi) twice at constant rotor
    // speed, and must come after the rows are cleared. With m = 2, w = 3, zeta = 0.5 and omega =
    // 1, c is 6 and k is 18; the rate coupling becomes 4, the diagonal stiffness 16 and the cross
    // stiffness 6.
    om.tc(rc, rs) = 2.0 * m * omega;
    om.tc(rs, rc) = -2.0 * m * omega;
    om.tk(rc, rc) = om.tk(rc, rc) - omega * omega * m;
    om.tk(rs, rs) = om.tk(rs, rs) - omega * omega * m;
    om.tk(rc, rs) = omega * c;
    om.tk(rs, rc) = -omega * c;
}

void setup_second_order_tower_actuator(int iop, const bear_data_type& bear) {
    auto& om = point_store_mod::point(iop);
    const int r = bear.idof_global;
    const double w = bear.bear_model(1);
    const double zeta = bear.bear_model(2);
    const double m = om.tm(r, r);
    actuator_row(om, r, m, 2.0 * m * zeta * w, w * w * m);
}

}  // namespace model_bearing_moment_mod
