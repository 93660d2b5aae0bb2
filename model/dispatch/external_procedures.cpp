#include "model/dispatch/external_procedures.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "model/general/global_vars.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/hydroload/hydroload_water.h"
#include "model/windturb/windturb_calls.h"
#include "utils/utils/string_utils.h"

extern "C" {

// The water particle velocity and acceleration and the dynamic pressure at a
// global position; still water without a hydrodynamic model.
void get_water_vel_acc(const double* pos, double* vel, double* acc, double* further) {
    const auto& obj = hydroload_typesnvars::hydro_object;
    if (!obj) {
        for (int i = 0; i < 3; ++i) {
            vel[i] = 0.0;
            acc[i] = 0.0;
        }
        *further = 0.0;
        return;
    }
    const vec3 p{pos[0], pos[1], pos[2]};
    vec3 v, a;
    double pdyn = *further;
    hydroload_water::get_water_vel_acc(p, obj->water, v, a, pdyn);
    for (int i = 0; i < 3; ++i) {
        vel[i] = v(i + 1);
        acc[i] = a(i + 1);
    }
    *further = pdyn;
}

// The global z of the water surface above a position at the given time; the
// water model is back at the simulation time afterwards.
void get_water_surface(const double* time, const double* pos, double* elevation) {
    const auto& obj = hydroload_typesnvars::hydro_object;
    if (!obj) {
        *elevation = 0.0;
        return;
    }
    hydroload_water::water_setnewtime(obj->water, *time);
    *elevation = hydroload_water::get_water_surface(vec3{pos[0], pos[1], pos[2]}, obj->water);
    hydroload_water::water_setnewtime(obj->water, global_vars::global.time);
}

void get_timestep(double* deltat) { *deltat = global_vars::global.deltat; }

void get_wind_speed(const double* pos, double* vel) {
    // A true flag across the C interface has every bit set.
    const std::int32_t shadow = -1;
    GETWINDSPEED(pos, vel, &shadow);
}

void get_simtime(double* time_stop) { *time_stop = global_vars::global.time_stop; }

void get_time(double* time) { *time = global_vars::global.time; }

void get_filename(char* filename) {
    const int n = external_procedures::filename_length;
    std::fill(filename, filename + n, ' ');
    std::string field = global_vars::global.model_filename.substr(
        0, std::min<std::size_t>(global_vars::global.model_filename.size(), static_cast<std::size_t>(n)));
    field.resize(static_cast<std::size_t>(n), ' ');
    stringutils::text2cstring(field, filename);
}

}  // extern "C"
