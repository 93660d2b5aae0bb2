// The water of the hydrodynamic loads: density, gravity, mean water level,
// mud level, wave direction, current and the optional water-kinematics
// library; the water frame and the queries of surface, particle kinematics
// and current. The global z axis points down; the water frame has z up from
// the mean water level and its horizontal axes swapped and turned by the
// wave direction.
#pragma once

#include <memory>

#include "model/genout/genout_typesnvars.h"
#include "model/hydroload/hydroload_water_dll.h"
#include "utils/utils/farray.h"

struct current_type {
    int profile = 0;         // 0 none, 1 uniform, 2 power law
    double u0 = 0.0;         // m/s: uniform speed, or speed at the mean water level
    double alpha = 0.0;      // exponent of the power law
    double direction = 0.0;  // rad: turn about the downward axis of the water frame
};

struct water_properties_type {
    double rho = 1000.0;                                      // kg/m3
    double gravity = static_cast<double>(9.81f);              // m/s2, the single-precision 9.81
    double mwl = 0.0;                                         // global z of the still water surface (m)
    double wave_direction = 0.0;                              // rad
    current_type current;
    std::shared_ptr<wkin_dll_type> wkin_dll;                  // null: no waves
    double mudlevel = 0.0;                                    // global z of the sea bed (m)
    mat33 tmat_water_to_global{};
    mat33 tmat_global_to_water{};
};

namespace hydroload_water {

// Reads a water_properties sub-block up to its "end" line into water.
void waterprops_input(masterfile_type*& masterfile, water_properties_type& water);
// The water frame; loads and initialises the water-kinematics library when one is attached.
void water_init(water_properties_type& water);
// Hands the time to the water-kinematics library (nothing else).
void water_setnewtime(water_properties_type& water, double time);
// Global z of the instantaneous water surface above pos.
double get_water_surface(const vec3& pos, water_properties_type& water);
// Particle velocity (waves and current) and acceleration (waves), global
// axes, and the dynamic wave pressure at pos.
void get_water_vel_acc(const vec3& pos, water_properties_type& water, vec3& vel, vec3& acc, double& pdyn);
// Current velocity, water axes, at the point pos (global) = pos_w (water frame).
void get_current(const current_type& current, water_properties_type& water, const vec3& pos, const vec3& pos_w,
                 vec3& cur_w);

}  // namespace hydroload_water
