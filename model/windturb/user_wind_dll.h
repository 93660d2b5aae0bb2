// User wind libraries: shared libraries whose procedure adds a velocity to
// the free wind at every wind query, optionally fed with output channels of
// the model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

// The procedure of a user wind library: time, position, number of values,
// values, wind vector (in and out).
extern "C" typedef void user_wind_procedure(double* time, double* pos, std::int32_t* nargs, double* argvec,
                                            double* wsp);

struct user_wind_dll_type {
    std::string dll_name;
    std::string sub_name;
    std::intptr_t dll_handle = 0;
    user_wind_procedure* sub_address = nullptr;
    int nargs = 0;
    farray<double, 1> argvec;                 // values handed to the procedure
    farray<int, 1> iargs;                     // their sensor numbers in output
    int csys = 0;                             // 0 wind frame, any other value global frame
    std::shared_ptr<user_wind_dll_type> next; // the record read before this one
    std::shared_ptr<output_type> output;      // output sub-block, null when none
};

namespace user_wind_dll {

// The newest record; null while no library has been read.
extern std::shared_ptr<user_wind_dll_type> user_wind_dlls;

// Reads one library sub-block (the file positioned after its opening line)
// up to its "end" line, makes it the head of the list and loads the library.
// A sub-block without library or procedure name is reported; its record is
// kept out of the wind queries.
void user_wind_dll_input(masterfile_type*& masterfile);
// Calls the record's procedure; wsp comes in with the wind so far and goes
// out with the library's increment.
void user_wind_dll_getwindspeed(user_wind_dll_type& record, double time, const vec3& pos, vec3& wsp);
// Refreshes the values of every record that has an output sub-block.
void user_wind_dll_output_calc();

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace user_wind_dll
