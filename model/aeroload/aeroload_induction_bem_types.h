// Records of the blade element momentum induction: the a-CT and tip-loss
// data of the bemwake_method input, the BEM state of a rotor with its polar
// grid over the rotor disc, and one point of that grid.
#pragma once

#include <string>

#include "COMMON_LIB/analysis_model_types.h"
#include "model/aeroload/aeroload_tools.h"
#include "utils/utils/farray.h"

// ---- Input data files ----------------------------------------------------------

// One azimuth sector of the a-CT data file: data(row, 1) the radius over the
// rotor radius, data(row, 2..5) c1..c4 of a = c1 + c2 CT + c3 CT^2 + c4 CT^3.
struct a_ct_sector_type {
    farray<double, 2> data;  // data(1..nrow, 1..5)
};

// The a-CT data file: radius-dependent a-CT polynomials per azimuth sector;
// sector k belongs to the azimuth (k - 1) 2 pi / nsector.
struct a_ct_data_type {
    std::string filename;
    std::string method;                   // interpolation option word, as written in the file
    int nrow = 0;
    int nsector = 0;
    farray<a_ct_sector_type, 1> raw_data;  // raw_data(1..nsector)
};

// The custom tip-loss file: raw_data(row, 1) the radius over the rotor
// radius, raw_data(row, 2) the tip-loss factor.
struct custom_tiploss_type {
    std::string filename;
    int nrow = 0;
    farray<double, 2> raw_data;  // (1..nrow, 1..2)
};

// The a-CT table file (a_ct_table_type, shared with the analysis model):
// a_ct_table_raw(row, 1) the axial induction factor, a_ct_table_raw(row, 2)
// the thrust coefficient, increasing.

// ---- Polar grid and BEM state -------------------------------------------------------

// One point of the polar grid. The pairs hold the values at the two blades
// whose azimuths bracket the point.
struct bem_grid_point_type {
    double a = 0.0;                    // axial induction factor
    double am = 0.0;                   // tangential induction factor
    double wsp_loc = 0.0;              // local free-wind speed (m/s)
    double tiploss_f = 1.0;            // tip-loss factor
    vec3 vfree_gl{};                   // free wind, global (m/s)
    vec3 vinduc_pol{};                 // induced velocity, polar frame: tangential, axial, radial (m/s)
    vec3 vinduc_gl{};                  // induced velocity, global (m/s)
    fixed_array<double, 2> ct_tmp{};   // thrust coefficient at the two blades
    fixed_array<double, 2> cq_tmp{};   // tangential-force coefficient at the two blades
    fixed_array<double, 2> ct_tmp_raw{};
    fixed_array<double, 2> f_tmp{1.0, 1.0};
    fixed_array<double, 2> gamma_tmp{};          // bound circulation at the two blades
    fixed_array<double, 2> diff_azi_b_ary{};     // azimuth of the two blades less the point's (rad)
    fixed_array<int, 2> b_index_ary{1, 1};       // the two blades
    double ct = 0.0;
    double cq = 0.0;
    double ct_raw_grid = 0.0;
    double gamma_grid = 0.0;
    double a_raw = 0.0;                // axial induction factor of the raw thrust coefficient
    mat33 trpg{};                      // polar frame of the point to global
    mat33 tgrp{};                      // global to the polar frame
    fixed_array<first_order_filter_type, 3> fvar_fw{};  // far-wake filters: axial, tangential, radial
    fixed_array<first_order_filter_type, 3> fvar_nw{};  // near-wake filters
    fixed_array<double, 4> a_ct_poly{};                 // c1..c4 of the point's a-CT polynomial
    fixed_array<double, 2> ct_tmp_nwref{};              // near-wake reference thrust at the two blades
    double ct_nwref = 0.0;
    double a_fw = 0.0;                 // far-wake axial induction (after the yaw factor)
    double a_nw = 0.0;                 // near-wake axial induction
    double a_nwref = 0.0;              // axial induction of the near-wake reference thrust
};

// The BEM state of one rotor: grid(j, i) is azimuth column j of ring i; ring
// i is served by section i of every blade.
struct bem_state_type {
    int nrad = 0;                      // radial points: sections of blade 1
    int nazi = 0;                      // azimuth points
    int ncp = 0;                       // control points, nrad - 2
    int ntp = 0;                       // trailing points, nrad - 1
    bool grid_a_from_action = false;   // the grid's axial induction was imposed from outside
    farray<double, 1> radius_nd;       // radius over the rotor radius (nrad)
    farray<double, 1> azimuth;         // azimuth of each column in (-pi, pi] (nazi)
    farray<double, 1> area;            // cell area of each ring; area(nrad + 1) the whole annulus (m2)
    farray<double, 1> azimuth_positive;  // azimuth of each column in [0, 2 pi)
    farray<double, 1> y_bem;           // axial position of each ring, blade mean (m)
    farray<double, 1> y_cp;
    farray<double, 1> y_tp;
    farray<double, 1> akima_y_r_break;
    farray<double, 1> r_bem;           // in-plane radius of each ring, blade mean (m)
    farray<double, 1> r_cp;
    farray<double, 1> r_tp;
    double r_bem_ref = 0.0;            // tip radius at the last build of the cylinder matrices
    double y_bem_ref = 0.0;
    double wsp_rotor = 0.0;            // rotor-mean free wind speed, at least 0.01 (m/s)
    farray<double, 1> am_norm;         // speed of rotation of each ring (m/s)
    farray<double, 1> gammael;         // ring mean of the bound circulation
    farray<double, 1> ks;              // non-dimensional circulation of each ring
    farray<double, 1> u_r;             // radial velocity of the vortex cylinders at the control points
    farray<double, 1> delta_u_ax;      // axial velocity of the vortex cylinders at the control points
    farray<double, 1> a_pl_inf;        // far-wake axial induction at the control points
    farray<double, 1> gamma_t;         // strength of the cylinder shed at each trailing point
    farray<double, 1> ct_eff;
    farray<double, 1> ct_rot;          // thrust coefficient of the wake rotation of each ring
    farray<double, 1> ct_ave;
    farray<double, 1> ct_int_disc;     // thrust coefficient over the disc inside each ring
    double ct_rotor = 0.0;
    first_order_filter_type fvar_omega{};     // rotor speed magnitude
    first_order_filter_type fvar_rotating{};  // indicator that the rotor turns
    farray<double, 1> custom_tiploss_f;
    farray<vec3, 1> vfree_pol_ave;     // ring mean of the free wind, polar frame
    farray<bem_grid_point_type, 2> grid;  // grid(1..nazi, 1..nrad)
    farray<double, 2> bem_ds_dr;       // span length per radial length (nblades, nrad)
    farray<double, 2> akima_y_r_coef;  // (4, nrad)
    farray<double, 2> ima_diff;        // (ncp, ntp)
    farray<double, 2> imr;             // (ncp, ntp)
    double skew_angle_x = 0.0;
    double skew_angle_z = 0.0;
    fixed_array<double, 4> t_fade{1.0, 2.0, 9.0, 10.0};  // start-up window of the time constants (s)
    farray<double, 1> kfw;             // far-wake coupling factor of each ring
    farray<first_order_filter_type, 1> fvar_kfw;
    double vinduc_ax = 0.0;            // axial rotor-mean induced velocity (m/s)
    double vind_mean_relax = 0.0;      // vinduc_ax at the last refresh of the near-wake relaxation (m/s)
    farray<double, 1> ct_radial;
    farray<double, 1> akima_a_ct_break;  // spline of a over CT of the a-CT table
    farray<double, 2> akima_a_ct_coef;   // (4, nrow)
};
