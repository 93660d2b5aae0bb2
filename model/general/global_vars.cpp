/*
 * Defines the shared run record; a reset also drops the constants to single precision until
 * global_vars_init runs again.
 */
#include "model/general/global_vars.h"

namespace global_vars {

global_type global{};

void global_vars_init() {
    global.pi = 3.141592653589793;
    global.deg2rad = 0.017453292519943295;
    global.rad2deg = 57.29577951308232;
}

void reset_state() {
    std::string version = std::move(global.version);
    global = global_type{};
    global.version = std::move(version);
}

}  // namespace global_vars
