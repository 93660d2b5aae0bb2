// Mode-shape tables of the blade and of the three-bladed turbine in
// multi-blade coordinates, and their plot script.
#include "COMMON_LIB/quenmarglobals.h"
#include "driver/filehandling_mod.h"
#include "utils/io/logging.h"

namespace filehandling_mod {

namespace {
void unavailable(const char* what) {
    logging::log_info_c(std::string(what) + " are not available in this build.");
    quenmarglobals::error_flag = true;
}
}  // namespace

void writeout_blade_modeshapes(int, int, int, const farray<double, 3>&, const farray<double, 3>&, bool,
                               const farray<double, 2>&, int) {
    unavailable("Blade mode-shape tables");
}

void writeout_3bladedturbine_modeshapes(int, int, int, const farray<double, 3>&, const farray<double, 3>&, bool,
                                        const farray<double, 2>&, int) {
    unavailable("Turbine mode-shape tables");
}

void writeout_3bladedturbine_modeshapes_allnodes_alldofs(int, int, int, const farray<double, 3>&,
                                                         const farray<double, 3>&, bool, const farray<double, 2>&,
                                                         int, const int*, const farray<double, 3>*,
                                                         const farray<double, 3>*, const int*) {
    unavailable("Mode shapes of all nodes");
}

void gnuplot_turbinemodes() { unavailable("Plot scripts of the turbine mode shapes"); }

}  // namespace filehandling_mod
