// Records of the flap-capable dynamic stall model (vek/ATEFlap): the input of
// an aero block with its trailing-edge flap sections and their polar tables,
// and the per-section records: the prepared static polar and the time-step
// state.
#pragma once

#include <memory>
#include <string>

#include "utils/utils/farray.h"

// One trailing-edge flap section with its flap polar table.
struct flapsecinp_type {
    double r_start = 0.0;                 // sections with r_start <= radius < r_end lie on the flap (m)
    double r_end = 0.0;
    int naerosec = 0;                     // aerodynamic sections on the flap, at most 500
    fixed_array<int, 500, 2> aerosectag{};  // (k, 1) blade and (k, 2) section number of the k-th
    double dclda = 0.0;                   // lift slope, per radian
    double dcldbeta = 0.0;                // lift slope with the flap angle, per degree
    double aoa0 = 0.0;                    // zero-lift angle of attack at flap angle 0 (rad)
    double cd0 = 0.0;                     // drag at aoa0 and flap angle 0
    int npolfl = 0;                       // table rows
    farray<double, 1> polfl_aoa;          // angle of attack of the row (deg)
    farray<double, 1> polfl_beta;         // flap angle of the row (deg)
    farray<double, 1> polfl_cl;
    farray<double, 1> polfl_cl_at;        // attached-flow lift
    farray<double, 1> polfl_cl_fs;        // fully separated lift
    farray<double, 1> polfl_cd;
    farray<double, 1> polfl_cm;
    farray<double, 1> polfl_f;            // separation function
};

// The model's input of one aero block. The single-precision defaults are
// kept as the doubles they convert to.
struct dsateflap_input_type {
    fixed_array<double, 3> ais{0.1784, 0.07549, 0.3933};  // attached-flow amplitudes A1, A2, A3
    fixed_array<double, 3> bis{0.8, 0.01815, 0.139};      // attached-flow rates b1, b2, b3
    bool ais_given = false;
    bool bis_given = false;
    double taupre = 1.5;                  // pressure lag, half chords
    double taubly = 6.0;                  // boundary-layer lag, half chords
    double max_cl_attached = 5.0;
    double hystar = static_cast<double>(-0.004675844f);
    double fylestar = static_cast<double>(0.0004155446f);
    double fdydxle = static_cast<double>(0.007236104f);
    double gdydxle = static_cast<double>(0.003309147f);
    int update = 1;                       // 1: every evaluation recomputes; else the first of a step only
    int only_potential_model = 0;         // 1: results without separation
    int flap_only_blade = 0;              // 0: flaps on every blade; else on that blade only
    int nflapsec = 0;
    fixed_array<flapsecinp_type, 99> flapsecinp{};
    int output_polar = 0;                 // 1: prepared polars are written to files
    std::shared_ptr<std::string> output_polar_filename;  // base name of those files
    double min_dclda = 3.0;
    double max_fsep = static_cast<double>(1.2f);
    double max_thickness = static_cast<double>(99.99f);
};

// Prepared static polar of one section (angles in radians).
struct prepprof_type {
    farray<double, 1> cl_fs;              // fully separated lift on the profile's angle grid
    farray<double, 1> fsep;               // static separation function on that grid
    double alfa0 = 0.0;                   // zero-lift angle of the attached-flow line
    double cd0 = 0.0;
    double cm0 = 0.0;
    double dclda = static_cast<double>(6.283185f);  // slope of the attached-flow line, per radian
    double alfa_fs_u = 0.0;               // upper and lower angles of full separation
    double alfa_fs_l = 0.0;
    double alfa_sl_neg = 0.0;             // linear range of the static lift
    double alfa_sl_pos = 0.0;
    int narm = 100;
    fixed_array<double, 100> arm_function{};
    bool deactivated = false;             // the model is switched off for the section
    double b_u = 0.0;                     // parabolas of the limited attached lift
    double a_u = 0.0;
    double c_u = 0.0;
    double b_l = 0.0;
    double a_l = 0.0;
    double c_l = 0.0;
    double dalfa_ext = 0.0;               // width of the parabolic continuation
};

// Time-step state of one section: kinematics and lag states, current and
// previous step.
struct dynvarstep_type {
    fixed_array<double, 5> kin{};
    fixed_array<double, 5> kin_old{};
    fixed_array<double, 9> state{};
    fixed_array<double, 9> state_old{};
};

// The model's record of one section.
struct dsateflap_sec_type {
    int flapsec = 0;                      // flap section the section lies on; 0: none
    double beta = 0.0;                    // current flap angle (deg)
    std::shared_ptr<prepprof_type> prepprof;
    std::shared_ptr<dynvarstep_type> dynvarstep;
};
