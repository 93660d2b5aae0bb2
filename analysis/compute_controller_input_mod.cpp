#include "compute_controller_input_mod.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace compute_controller_input_mod {

farray<double, 1> kfactor_fit;
double lambda_opt = 0.0;

namespace {

const opstate_type& point(int i) { return model_data::substructure(3).opstate(i); }
double power(int i) { return point(i).aero_power; }
double speed(int i) { return point(i).rotor_speed; }
double wind(int i) { return point(i).wind_speed; }

// From point k to point k + 1 the quantity changes by more than, or stays
// within, 1 % of its value at k + 1 (exactly 1 % is neither).
bool changes(double (*x)(int), int k) { return std::abs(x(k) - x(k + 1)) > 0.01 * x(k + 1); }
bool stays(double (*x)(int), int k) { return std::abs(x(k) - x(k + 1)) < 0.01 * x(k + 1); }

void classify(int n) {
    // Power drop: the first point whose power falls by more than 1 % of the
    // point before per m/s of wind speed.
    int i4 = n;
    if (n >= 3) {
        for (int i = 2; i <= n - 1; ++i) {
            if (1.0 - power(i) / power(i - 1) > 0.01 * (wind(i) - wind(i - 1))) {
                i4 = i;
                break;
            }
        }
    }
    // Start of variable speed: power and rotor speed both change.
    int i1 = 1;
    for (int i = 1; i <= i4 - 1; ++i) {
        if (changes(power, i) && changes(speed, i)) {
            i1 = i;
            break;
        }
    }
    if (i1 == 1 && i4 - 1 >= 1 && changes(power, i4 - 1) && stays(speed, i4 - 1)) i1 = i4;
    int i2 = i4;
    int i3 = i4;
    if (i1 != i4) {
        // End of variable speed: the rotor speed stays.
        i2 = i1;
        for (int i = i1; i <= i4 - 1; ++i) {
            if (stays(speed, i)) {
                i2 = i;
                break;
            }
        }
        if (i2 == i1 && i4 - 1 >= 1 && changes(speed, i4 - 1)) i2 = i4;
        // Rated power: the last point where the power changes at constant speed.
        i3 = i2;
        for (int i = i2; i <= i4 - 1; ++i)
            if (changes(power, i) && stays(speed, i)) i3 = i;
    }
    system_data::iregion1 = std::min(i1, i4);
    system_data::iregion2 = std::min(i2, i4);
    const int t = std::min(i3, i4);
    system_data::iregion3 = t < system_data::iregion2 ? i4 : t;
    system_data::iregion4 = i4;
}

// Region bounds given in the model file that lie outside the points are
// brought to the nearest point index.
void clip_bound(int& bound, const char* name, int n) {
    if (bound >= 0 && bound <= n) return;
    const int clipped = std::clamp(bound, 0, std::max(n, 0));
    logging::log_info_c(std::string("Error: controller region bound ") + name + ffmt::i(bound, 6) +
                        " lies outside the operational points 0 to" + ffmt::i(n, 6) + "; it is taken as" +
                        ffmt::i(clipped, 6) + ".");
    quenmarglobals::error_flag = true;
    bound = clipped;
}

}  // namespace

void compute_controller_regions() {
    const int n = model_data::nopstate;
    const auto& subs = model_data::substructure;
    if (n > 0 && (!subs.allocated() || subs.size(1) < 3 || !subs(3).opstate.allocated() ||
                  subs(3).opstate.ubound(1) < n || subs(3).opstate.lbound(1) > 1)) {
        logging::log_info_c("Error: the controller regions need the steady state of every operational point.");
        quenmarglobals::error_flag = true;
        return;
    }
    if (system_data::iregion1 == 0 && system_data::iregion4 == 0) {
        classify(n);
    } else {
        clip_bound(system_data::iregion1, "iregion1", n);
        clip_bound(system_data::iregion2, "iregion2", n);
        clip_bound(system_data::iregion3, "iregion3", n);
        clip_bound(system_data::iregion4, "iregion4", n);
    }

    // Torque-law fit over the variable-speed range.
    const int a = system_data::iregion1;
    const int b = system_data::iregion2;
    kfactor_fit.deallocate();
    kfactor_fit.allocate(std::max(0, b - a - 1));
    lambda_opt = 0.0;
    for (int i = a + 1; i <= b - 1; ++i) {
        const int j = i - a;
        lambda_opt += point(i).rotor_radius * speed(i) / wind(i);
        const int rows = j + 1;
        farray<double, 2> fmat;
        farray<double, 1> yvec;
        fmat.allocate(rows, 2);
        yvec.allocate(rows);
        for (int m = 1; m <= rows; ++m) {
            const double v = wind(a + m);
            fmat(m, 1) = 1.0;
            fmat(m, 2) = v * v * v;
            yvec(m) = power(a + m);
        }
        fixed_array<double, 2, 2> afit;
        fixed_array<double, 2> bvec;
        fixed_array<double, 2> cvec;
        for (int p = 1; p <= 2; ++p) {
            for (int q = 1; q <= 2; ++q) {
                double s = 0.0;
                for (int m = 1; m <= rows; ++m) s += fmat(m, p) * fmat(m, q);
                afit(p, q) = s;
            }
            double s = 0.0;
            for (int m = 1; m <= rows; ++m) s += fmat(m, p) * yvec(m);
            bvec(p) = s;
        }
        imsl_ls::dlslrg(2, afit.data(), 2, bvec.data(), 1, cvec.data());
        if (imsl::iercd() != 0 || !std::isfinite(cvec(2))) {
            logging::log_info_c("Error: the power-curve fit of operational point" + ffmt::i(i, 6) +
                                " is singular; its factor is set to 0.");
            quenmarglobals::error_flag = true;
            kfactor_fit(j) = 0.0;
        } else {
            kfactor_fit(j) = cvec(2);
        }
    }
    lambda_opt = lambda_opt / std::max(1, b - a - 1);

    logging::log_info_c((ffmt::line() << "iregions:" << system_data::iregion1 << system_data::iregion2
                                      << system_data::iregion3 << system_data::iregion4)
                            .str());

    // Rated values: means over the constant-power points.
    const int c = system_data::iregion3;
    const int d = system_data::iregion4;
    if (d - c >= 1) {
        system_data::maxpow = 0.0;
        system_data::maxgen = 0.0;
        for (int p = c + 1; p <= d; ++p) {
            system_data::maxpow += 0.001 * power(p) / (d - c);
            system_data::maxgen += speed(p) / (d - c);
        }
    }
    logging::log_info_c((ffmt::line() << "maxpow [kW]:" << system_data::maxpow).str());
    logging::log_info_c((ffmt::line() << "maxgen [rpm]:" << system_data::maxgen * 30.0 / constants::pi).str());
}

void compute_controller_input() {
    quenmarglobals::not_available("Controller tuning");
}

}  // namespace compute_controller_input_mod
