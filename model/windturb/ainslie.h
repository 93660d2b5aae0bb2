// Axisymmetric eddy-viscosity wake behind a rotor: one explicit step of the
// downstream march of the axial velocity profile, with its radial
// derivatives, smoothing, radial velocity from continuity and wake width.
// Lengths are in rotor radii, velocities in fractions of the free stream.
#pragma once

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

namespace ainslie {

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
