// The records of the wake model of upstream turbines: the wake record that
// hangs from the free wind, its sources with their deficit profiles and
// meandering paths, and the micro-turbulence settings.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/windturb/windturb_mann_types.h"
#include "utils/utils/farray.h"

// One radial profile of the axial velocity deficit, from the wake centre line.
struct wake_deficit_type {
    int nrad = 0;
    std::optional<double> dr;  // spacing of an equidistant profile (m), set by the downstream march
    farray<double, 1> rad;     // radii (m), rad(1) = 0
    farray<double, 1> ivu;     // change of the along-wind speed (m/s), negative in a wake
    farray<double, 1> ivdudr;  // radial gradient of the normalised wake velocity
};

// The meandering wake centre of one source.
struct wake_meander_type {
    double transport_time = 0.0;  // s, positive for a source upstream of the wind-field centre plane
    int npos = 0;
    farray<double, 2> pos_all_m;  // (3, npos): centre at time (k - 1) * dt_meander, wind coordinates (m)
};

struct wake_source_type {
    vec3 source_pos{};       // global (m)
    vec3 source_pos_wind{};  // wind coordinates from the wind-field centre, along-wind component 0
    wake_meander_type meander;
    wake_deficit_type deficit;
    std::optional<fixed_array<double, 2>> op_data;  // rotor speed (rad/s), pitch (rad)
};

struct wake_microturb_type {
    double microturb_std = 1.0;  // standard deviation of the micro-turbulence box (m/s)
    std::shared_ptr<mann_input_type> tmid;
    std::shared_ptr<mann_runtime_type> tmod;
    double k_deficit = 0.6;      // micro turbulence per unit relative deficit
    double k_gradient = 0.35;    // micro turbulence per unit deficit gradient
};

struct wake_data_type {
    int dwm_model = 0;
    int nsource = 0;
    farray<wake_source_type, 1> ws;  // ws(1..nsource)
    std::optional<double> tint;      // turbulence intensity of the meander box
    double dt_meander = 0.0;         // s
    std::shared_ptr<mann_input_type> tmid;   // meander box
    std::shared_ptr<mann_runtime_type> tmod;
    std::shared_ptr<wake_microturb_type> microturb;
    wake_deficit_type near_deficit;
    fixed_array<double, 2> ble_parameters{0.1, 0.008};  // eddy-viscosity constants: ambient, wake shear
    std::optional<std::string> use_specific_deficit_file;
    std::optional<std::string> ct_cq_file;
    std::optional<std::string> final_deficits;
    int multiple_deficit_method = 1;  // 1 strongest deficit, 2 sum of deficits
    int multi_op_data = 0;            // 1: one operating point per source
    farray<double, 1> vec;            // scratch of the meander filter
    farray<double, 1> coef;
    farray<double, 1> work;
};
