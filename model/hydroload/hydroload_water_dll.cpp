/*
 * Connects the model to a user's wave library: initialisation loads it and resolves four
 * procedures by name, and the other functions forward their arguments through the stored pointers.
 * Each pointer is tested on its own, so a library may lack one procedure and still serve the rest.
 * Where a query's pointer is null, its results come back as zero.
 */
#include "model/hydroload/hydroload_water_dll.h"

#include "dll_utils.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "string_utils.h"

namespace hydroload_water_dll {

namespace {

void log_missing(const char* prefix, const char* name) {
    input_tools::log_text(std::string(prefix) + name + " could not be loaded - error!");
    input_tools::log_text(std::string("*** WARNING *** Water kinematics without ") + name + ": still water is used");
}

// F is deduced from the pointer field passed in, so the signature declared in wkin_dll_type is the
// one used for the call and must match the library's.
template <class F>
void look_up(std::intptr_t handle, const char* name, F& proc, const char* prefix) {
    proc = reinterpret_cast<F>(dll_utils::loadsymbol2(handle, name));
    if (proc == nullptr) log_missing(prefix, name);
}

}  // namespace

void wkin_dll_init(wkin_dll_type& wkin) {
    // Cleared first because a failed load returns early; the queries then find null pointers and
    // give still water.
    wkin.init_proc = nullptr;
    wkin.set_new_time_proc = nullptr;
    wkin.get_sea_elevation_proc = nullptr;
    wkin.get_kinematics_proc = nullptr;
    const std::string name(stringutils::trim_trailing_blanks(wkin.dllname));
    wkin.handle = dll_utils::loaddll2(name);
    if (wkin.handle == 0) {
        input_tools::log_text("*** ERROR *** Water kinematics DLL " + name + " could not be loaded - error!");
        return;
    }
    const char* const plain = "*** ERROR *** In water kinematics. The DLL subroutine";
    look_up(wkin.handle, "init", wkin.init_proc, plain);
    if (wkin.init_proc != nullptr) {
        const std::string text(stringutils::trim_trailing_blanks(wkin.init_string));
        const std::int64_t zero = 0;
        const double time_stop = global_vars::global.time_stop;
        const double deltat = global_vars::global.deltat;
        // Runs before the other procedures are looked up. The text goes with its length, trailing
        // blanks removed, and the numbers go by address.
        wkin.init_proc(text.data(), static_cast<std::int64_t>(text.size()), &zero, &time_stop, &deltat);
    }
    look_up(wkin.handle, "set_new_time", wkin.set_new_time_proc, plain);
    look_up(wkin.handle, "get_sea_elevation", wkin.get_sea_elevation_proc,
            "*** ERROR ***In water kinematics. The DLL subroutine");
    look_up(wkin.handle, "get_kinematics", wkin.get_kinematics_proc, plain);
}

void wkin_dll_setnewtime(wkin_dll_type& wkin, double time) {
    if (wkin.set_new_time_proc != nullptr) wkin.set_new_time_proc(&time);
}

void wkin_dll_getseaelevation(wkin_dll_type& wkin, const vec3& pos, double& eta) {
    if (wkin.get_sea_elevation_proc != nullptr)
        wkin.get_sea_elevation_proc(pos.data(), &eta);
    else
        eta = 0.0;
}

void wkin_dll_getkinematics(wkin_dll_type& wkin, const vec3& pos, vec3& vel, vec3& acc, double& pdyn) {
    if (wkin.get_kinematics_proc != nullptr) {
        wkin.get_kinematics_proc(pos.data(), vel.data(), acc.data(), &pdyn);
        return;
    }
    vel = 0.0;
    acc = 0.0;
    pdyn = 0.0;
}

}  // namespace hydroload_water_dll
