// Axisymmetric eddy-viscosity wake behind a rotor: one explicit step of the
// downstream march of the axial velocity profile, with its radial
// derivatives, smoothing, radial velocity from continuity and wake width.
// Lengths are in rotor radii, velocities in fractions of the free stream.
#pragma once

#include <cstdint>
#include <string>

#include "utils/utils/farray.h"

namespace ainslie {

constexpr int max_points = 600;
using profile_type = fixed_array<double, max_points>;
// The march state: channel 1..10, station 1..2, radial point 1..600.
using hast_type = fixed_array<double, 10, 2, max_points>;

}  // namespace ainslie

// Width and centre-line deficit of the wake, smoothed over the steps of a march.
struct wake_shape_type {
    double b = 0.5;
    double defu = 0.5;
    double defarea = 0.0;
    bool first = true;
};

// The settings of one march; every field has its default.
struct ainslie_param_type {
    fixed_array<double, 2, 600> inihast{};  // (1, k) radius, (2, k) axial velocity of initial point k
    int ninihast = 0;
    double xmax = 0.0;
    int npos = 0;
    fixed_array<double, 200> pos{};
    double amb_level = 0.0;
    double dx = 0.004999999888241291;
    double dr = 0.009999999776482582;
    double k_amb = 0.10000000149011612;
    double k_shear = 0.00800000037997961;
    int nch = 3;
    fixed_array<int, 11> nchprintdat{7, 1, 4};
    int col_r = 2;
    int ncol = 3;
};

namespace ainslie {

// The march state: initial velocity, channels and the count of initial points.
struct ainslie_state_type {
    profile_type uinit{};
    hast_type hast{};
    int ninihast = 0;
};

// One march from the initial profile to xmax; out(position, channel, point)
// receives the captured profiles. flag -1 writes the result files.
void ainslie_all(const ainslie_param_type& param, farray<double, 3>& out, std::int32_t flag);
// The stand-alone driver: settings from "wake-vel-inparam.dat", result files written.
void readparamin();
void get_velini(const std::string& filename, ainslie_param_type& param);
void inihastpoints(ainslie_state_type& state, const ainslie_param_type& param, double dr, int nr);
void rber(const hast_type& hast, profile_type& r, int nr);
void get_k1_k2(double& k1, double& k2, double& k_shear_x, double k_shear, double x);
double sigfiground(double a, int n);

void downstream_iter(const profile_type& r, int nr, double dr, double dx, hast_type& hast, double eps_amb,
                     double& eps_shear, double k_shear_x, wake_shape_type& shape);
profile_type drderivative(const profile_type& derdat, double dr, int n);
profile_type smooth(const profile_type& smodat, int n);
profile_type integratev(const profile_type& intdat, const profile_type& r, int n, double dr);
void wakebdef(const profile_type& r, int nr, const hast_type& hast, wake_shape_type& shape);
// The result files of a march in the working folder: the captured profiles
// out(position, channel, point), the step table dump1 (17 columns) and the
// rotor averages dump2 (4 columns), nsteps rows each.
void write_to_files(const farray<double, 3>& out, const farray<double, 2>& dump1, const farray<double, 2>& dump2,
                    int npos, int nr, int nsteps);

}  // namespace ainslie
