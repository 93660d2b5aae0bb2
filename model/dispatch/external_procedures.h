// Functions that user libraries running in the process may call for values
// of the running simulation and its surroundings. They are exported under
// these plain names with C linkage; every argument is passed by address and
// nothing is returned. Nothing in the system itself calls them.
#pragma once

extern "C" {

// Water particle velocity and acceleration at the global position and the
// further value of the water kinematics; all zero without a water model.
void get_water_vel_acc(const double* pos, double* vel, double* acc, double* further);

// Water surface elevation at the global position at the given time; 0
// without a water model.
void get_water_surface(const double* time, const double* pos, double* elevation);

// The time step of the simulation.
void get_timestep(double* deltat);

// The free wind velocity at the global position at the current time, with
// the tower shadow.
void get_wind_speed(const double* pos, double* vel);

// The stop time of the simulation.
void get_simtime(double* time_stop);

// The current simulation time.
void get_time(double* time);

// The model file name in 1024 characters, left-justified and padded with
// blanks, without a terminating zero byte.
void get_filename(char* filename);

}  // extern "C"

namespace external_procedures {
// Length of the model file name handed out by get_filename.
constexpr int filename_length = 1024;
}  // namespace external_procedures
