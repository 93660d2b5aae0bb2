// Small numerical routines of the wind and turbulence code: sample
// statistics, two low-pass filters for 3-vectors and the interpolation
// kernels of the ramps, the met-mast wind, the user-defined shears and the
// turbulence boxes.
#pragma once

#include <span>

#include "utils/utils/farray.h"

using vec3_r4 = fixed_array<float, 3>;

// State of the first-order filter of 3-vectors.
struct filter1_vec3_type {
    double tau = 0.0;
    vec3_r4 x_old{};
    vec3_r4 y_old{};
    vec3_r4 x_prev{};
    vec3_r4 y_prev{};
    bool first = false;
};

// State of the second-order filter of 3-vectors.
struct filter2_vec3_type {
    double freq = 0.0;
    double zeta = 0.0;
    bool first = false;
    vec3_r4 y{};
    vec3_r4 y_work{};
    vec3_r4 y_prev{};
    vec3_r4 y_prev2{};
};

namespace windturb_tools {

// ---- Statistics and filters ---------------------------------------------------------

void meanvarstdev(std::span<const double> xdata, double& mean, double& var, double& stdev);
void meanvarstdev4(std::span<const float> xdata, float& mean, float& var, float& stdev);
double squaresum(std::span<const double> xdata);
vec3_r4 firstorderfilt2_vec3(bool newstep, double dt, filter1_vec3_type& filt, const vec3_r4& x);
vec3_r4 secondorderfilt_vec3(bool newstep, double dt, filter2_vec3_type& filt, const vec3_r4& x);

// ---- Interpolation kernels -------------------------------------------------------------

double intpol(double x, double x1, double x2, double y1, double y2);
float intpol4(float x, float x1, float x2, float y1, float y2);
float deriv(float a, float b, float h);
// Bilinear in the rectangle from (x1, y1) with sides dx, dy; corners
// counter-clockwise from (x1, y1). A cell of area below 1e-6 (a degenerate
// one) gives f2; the plain bilinear look-up of a cell is
// aeroload_tools::intpol_area.
double intpol_area_degenerate_f2(double x, double y, double x1, double y1, double dx, double dy, double f1, double f2,
                                 double f3, double f4);
// The same from single-precision corners; an area of exactly 0 gives f2.
float intpol84_area(double x, double y, double x1, double y1, double dx, double dy, float f1, float f2, float f3,
                    float f4);
double trilinear_intpol_unit_cart(double u, double v, double w, double c000, double c001, double c011, double c010,
                                  double c100, double c101, double c111, double c110);
vec3 trilinear_intpol_unit_cart_vec(double u, double v, double w, const vec3& c000, const vec3& c001,
                                    const vec3& c011, const vec3& c010, const vec3& c100, const vec3& c101,
                                    const vec3& c111, const vec3& c110);
double intpol_vol_cart(double x, double y, double z, double x1, double y1, double z1, double dx, double dy, double dz,
                       double f1, double f2, double f3, double f4, double f5, double f6, double f7, double f8);
// theta and theta1 are shifted half a turn back in place when the cell crosses 2 pi.
double intpol_vol_pol(double x, double& theta, double r, double x1, double& theta1, double r1, double dx,
                      double dtheta, double dr, double f1, double f2, double f3, double f4, double f5, double f6,
                      double f7, double f8);
// Cubic through (x1, f1) and (x2, f2) with slopes d1, d2, at x.
float intpol4_3poly(float x, float x1, float x2, float f1, float f2, float d1, float d2);
// Cross-stencil cubic interpolation; f(0..3, 1..12) as described with the
// kernel (x-index 2 at x1 + hx, B and C at y1 - hy, C and D at z1 - hz). The
// slopes are formed along those same directions.
float intpol4_vol_cart_3poly(float x, float y, float z, float x1, float y1, float z1, float hx, float hy, float hz,
                             const farray<float, 2>& f);

}  // namespace windturb_tools
