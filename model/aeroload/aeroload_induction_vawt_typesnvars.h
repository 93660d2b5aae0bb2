// Induction state of a vertical-axis rotor: a stack of horizontal discs, one
// per aerodynamic-section index, each with a ring of azimuth grid points
// that does not turn with the rotor.
#pragma once

#include "model/aeroload/aeroload_tools.h"
#include "utils/utils/farray.h"

// One grid point of a disc.
struct vawt_grid_type {
    double wx = 0.0;             // induced velocity along the first and second disc axes
    double wy = 0.0;
    double wind_speed = 0.0;     // free wind speed at the point (m/s)
    vec3 wind{};                 // free wind at the point, global (m/s)
    vec3 induc_vel{};            // induced velocity at the point, global (m/s)
    fixed_array<double, 2> qn_blade{};  // normal and tangential loading of the two bracketing blades
    fixed_array<double, 2> qt_blade{};
    double qn = 0.0;
    double qt = 0.0;
    double qn_ind = 0.0;         // normal loading used in the induction sums
    vec3 pos{};                  // global position (m)
    mat33 tpg{};                 // point-to-global
    mat33 tgp{};                 // its transpose
    first_order_filter_type filt_fw_x;
    first_order_filter_type filt_fw_y;
    first_order_filter_type filt_nw_x;
    first_order_filter_type filt_nw_y;
    farray<double, 1> rwx;       // rwx(1..nazi): influence of grid point k's normal loading on wx
    farray<double, 1> rwy;
};

// One horizontal disc.
struct vawt_disc_type {
    vec3 wind_mean{};            // mean free wind over the disc, global (m/s)
    farray<vawt_grid_type, 1> grid;  // grid(1..nazi)
    mat33 tgd{};                 // global-to-disc
    mat33 tdg{};                 // disc-to-global; third column the rotor axis
    bool active = false;
};

struct vawt_induc_type {
    int ndisc = 0;
    farray<double, 1> radius;    // radius(1..ndisc): mean distance of the disc's sections from the axis (m)
    farray<double, 1> pos_z;     // mean global height of the disc's sections (m)
    farray<double, 1> gamma;     // cone angle of the blades at the disc (rad)
    farray<double, 1> beta;      // inclination of the blades at the disc (rad)
    int nazi = 36;
    farray<double, 1> azimuth;   // azimuth(1..nazi) in (-pi, pi]
    double a_ct_c0 = 0.0;
    double a_ct_c1 = 0.0;
    double a_ct_c2 = 0.0;
    double a_ct_c3 = 0.0;
    double ramp_t0 = 1.0;        // times of the start-up scaling of the filter time constants (s)
    double ramp_t1 = 2.0;
    double ramp_t2 = 9.0;
    double ramp_t3 = 10.0;
    farray<vawt_disc_type, 1> disc;  // disc(1..ndisc)
};
