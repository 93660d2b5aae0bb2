#include "compute_modal_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "utils/io/logging.h"

namespace compute_modal_mod {

void start_compute_modal() {
    result_data::modal_oper_data.allocate(3, system_data::npoints);
    system_data::wind_computation = system_data::modal_vs_wind;
    quenmarglobals::runcomputation = true;
    logging::log_info_c("********************* Computing modal properties *********************");
}

void compute_modal() {
    quenmarglobals::not_available("Structural modal analysis");
}

void init_compute_modal() {
    using namespace result_data;
    const int nm = nmodes;
    const int np = system_data::npoints;
    const int nd = system_data::ndofs;
    if (modalfreq.allocated()) {
        modalfreq.deallocate();
        dampratio.deallocate();
        struct_modalmass.deallocate();
        realmode.deallocate();
        imagmode.deallocate();
    }
    modalfreq.allocate(nm, np);
    dampratio.allocate(nm, np);
    struct_modalmass.allocate(nm, np);
    realmode.allocate(nd, nm, np);
    imagmode.allocate(nd, nm, np);
}

}  // namespace compute_modal_mod
