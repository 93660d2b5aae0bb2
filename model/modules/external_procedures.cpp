#include "model/modules/external_procedures.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "model/general/global_vars.h"
#include "model/windturb/windturb_calls.h"
#include "utils/utils/string_utils.h"

extern "C" {

// The model has no water model in this build: the water functions give the
// still-water values.
void get_water_vel_acc(const double*, double* vel, double* acc, double* further) {
    for (int i = 0; i < 3; ++i) {
        vel[i] = 0.0;
        acc[i] = 0.0;
    }
    *further = 0.0;
}

void get_water_surface(const double*, const double*, double* elevation) { *elevation = 0.0; }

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
