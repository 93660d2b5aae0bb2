#include "misc_fcn_mod.h"

#include <limits>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace misc_fcn_mod {

namespace {
double unavailable(const char* what) {
    quenmarglobals::not_available(std::string("Airfoil coefficient function ") + what);
    return std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

double cl(int, double) { return unavailable("cl"); }
double cd(int, double) { return unavailable("cd"); }
double cm(int, double) { return unavailable("cm"); }
double clp(int, double) { return unavailable("clp"); }
double cdp(int, double) { return unavailable("cdp"); }
double cmp(int, double) { return unavailable("cmp"); }

}  // namespace misc_fcn_mod
