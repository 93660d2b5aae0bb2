#include "model_dynamic_stall_mod.h"

#include <limits>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace model_dynamic_stall_mod {

int iap = 0;

namespace {
double unavailable(const char* what) {
    quenmarglobals::not_available(std::string("Dynamic-stall profile function ") + what);
    return std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

void initial_ds_data() {
    logging::log_info_c("Initialisation of the dynamic-stall data is not available in this build.");
    quenmarglobals::error_flag = true;
}

double cl_iap(double) { return unavailable("cl_iap"); }
double clp_iap(double) { return unavailable("clp_iap"); }
double f_point(double) { return unavailable("f_point"); }
double dfda(double) { return unavailable("dfda"); }
double cl_fullsep(double) { return unavailable("cl_fullsep"); }
double dclfs_da(double) { return unavailable("dclfs_da"); }

}  // namespace model_dynamic_stall_mod
