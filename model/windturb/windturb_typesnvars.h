// The free wind of the model: the wind settings record that the wind block
// fills and the wind initialisation completes, the met-mast record that
// hangs from it, and the two matrices between the wind frame and the global
// frame.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/windturb/windturb_mann_types.h"
#include "model/windturb/windturb_tshadow_jet2.h"
#include "model/windturb/windturb_tshadow_pot2.h"
#include "model/windturb/windturb_wake_types.h"
#include "utils/utils/farray.h"

// The deterministic gust.
struct iec_gust_type {
    std::string gust_type = "   ";  // first three characters of the gust word
    int gust_code = 0;              // 0 none, 1 eog, 2 edc, 3 ecg, 4 ecd, 5 ews
    double amplitude = 0.0;         // m/s (ews: 1/s)
    double angle = 0.0;             // rad
    double t_start = 0.0;           // s
    double duration = 0.0;          // s
};

// One wind ramp: "factor" multiplies the mean wind, "absolute" adds to it.
struct wind_ramp_type {
    std::string kind;
    double t0 = 0.0;
    double t1 = 0.0;
    double f0 = 0.0;
    double f1 = 0.0;
};

struct wind_ramp_list_type {
    int nramp = 0;
    farray<wind_ramp_type, 1> wind_ramp;  // wind_ramp(1..nramp), input order
};

// User-defined shear: factors of the mean wind over a lateral-vertical grid.
struct user_shear_type {
    bool on = false;
    std::string filename;
    int nv = 0;
    int nw = 0;
    farray<double, 1> v_pos;   // lateral grid positions (m), wind frame from the global origin
    farray<double, 1> w_pos;   // vertical grid positions (m)
    farray<double, 2> shear_u; // (nv, nw) along-wind factors
    farray<double, 2> shear_v;
    farray<double, 2> shear_w;
};

// User-defined shear turbulence: scale factors of the turbulence components.
struct user_shear_turb_type {
    bool on = false;
    std::string filename;
    int nv = 0;
    int nw = 0;
    farray<double, 1> v_pos;
    farray<double, 1> w_pos;
    farray<double, 2> std_u;
    farray<double, 2> std_v;
    farray<double, 2> std_w;
};

// Met-mast wind: the components of one level at one time step.
struct met_mast_row_type {
    fixed_array<float, 3> comp{};
};

struct met_mast_level_type {
    farray<met_mast_row_type, 1> row;  // row(1..nsteps)
};

struct met_mast_wind_type {
    std::string filename;
    int components = 1;        // wind components given per level: 1, 2 or 3
    int nlevels = 0;
    farray<double, 1> z_pos;   // level heights, global z (positive down), lowest level first
    double deltat = 0.0;       // time between data lines (s)
    double t0 = 0.0;           // simulation time of the first data line (s)
    int nsteps = 0;
    farray<met_mast_level_type, 1> level;
};

// The free-wind settings.
struct wind_data_type {
    double wsp = 0.0;
    double tint = 0.0;
    vec3 windfield_rotations{};
    double shear_alpha = 0.0;
    double shear_z0 = 0.0;
    double shear_gradient = 0.0;
    double density = 0.0;
    vec3 center_pos0{};
    vec3 center_pos0_wind{};
    double scale_time_start = 0.0;
    bool horizontal_input = false;
    int shear_format = 0;
    double shear_parameter = 0.0;
    int turb_format = 0;
    int tower_shadow_method = 0;
    iec_gust_type iec_gust;
    wind_ramp_list_type wind_ramps;
    user_shear_type user_shear;
    user_shear_turb_type user_shear_turb;
    std::shared_ptr<met_mast_wind_type> mmwd;
    std::shared_ptr<mann_input_type> tmid;
    std::shared_ptr<mann_runtime_type> tmod;
    std::shared_ptr<wake_data_type> wa;
    std::optional<double> action_windspeed_u;
    std::optional<double> action_winddir;
    int ntp2v = 0;
    farray<pot2_tower_type, 1> tp2v_all;
    int ntj2v = 0;
    farray<jet2_tower_type, 1> tj2v_all;
    bool turb_export = false;
};

// The matrices between the wind frame (u along the mean wind) and the global frame.
struct wind_transform_type {
    mat33 wind_to_global{};
    mat33 global_to_wind{};
};

namespace windturb_typesnvars {

extern wind_data_type gwsd;
extern wind_transform_type gwv;

// The wind and its transformation as before any model was read.
void reset_state();

}  // namespace windturb_typesnvars
