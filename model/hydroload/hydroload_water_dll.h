// The water-kinematics user library: a shared library outside the system
// that gives the waves (surface elevation, particle velocity and
// acceleration, dynamic pressure) in water coordinates at the time handed
// to it last.
#pragma once

#include <cstdint>
#include <string>

#include "utils/utils/farray.h"

struct wkin_dll_type {
    std::string dllname;       // library file name as given
    std::string init_string;   // text handed to the library's "init"
    std::intptr_t handle = 0;  // 0 when loading failed
    // The library's procedures; null when not found.
    void (*init_proc)(const char* text, std::int64_t length, const std::int64_t* zero, const double* time_stop,
                      const double* deltat) = nullptr;
    void (*set_new_time_proc)(const double* time) = nullptr;
    void (*get_sea_elevation_proc)(const double* pos, double* eta) = nullptr;
    void (*get_kinematics_proc)(const double* pos, double* vel, double* acc, double* pdyn) = nullptr;
};

namespace hydroload_water_dll {

// Loads the library, runs its "init" and looks up its procedures; every
// failure is logged and the run goes on.
void wkin_dll_init(wkin_dll_type& wkin);
// The time of the following queries; nothing when the library lacks the procedure.
void wkin_dll_setnewtime(wkin_dll_type& wkin, double time);
// Surface elevation (up from the mean water level) at the water-coordinate
// position; 0 when the library lacks the procedure.
void wkin_dll_getseaelevation(wkin_dll_type& wkin, const vec3& pos, double& eta);
// Particle velocity and acceleration (water coordinates) and dynamic
// pressure at the water-coordinate position; still water when the library
// lacks the procedure.
void wkin_dll_getkinematics(wkin_dll_type& wkin, const vec3& pos, vec3& vel, vec3& acc, double& pdyn);

}  // namespace hydroload_water_dll
