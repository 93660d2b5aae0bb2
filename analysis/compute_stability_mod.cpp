#include "compute_stability_mod.h"

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "utils/io/logging.h"

namespace compute_stability_mod {

void start_compute_stability() {
    system_data::wind_computation = true;
    quenmarglobals::runcomputation = true;
    if (system_data::include_controller)
        logging::log_info_c("******************* Computing closed_loop properties *******************");
    else
        logging::log_info_c("******************* Computing stability properties *******************");
}

void compute_stability() {
    quenmarglobals::not_available("Stability analysis");
}

void init_compute_stability() {
    using namespace result_data;
    system_data::npoints = model_data::nopstate;
    const int nm = naemodes;
    const int np = system_data::npoints;
    if (aeroelas_freq.allocated()) {
        aeroelas_freq.deallocate();
        aeroelas_dratio.deallocate();
        aeroelas_modalmass.deallocate();
        aeroelas_realpart.deallocate();
        aeroelas_remo.deallocate();
        aeroelas_immo.deallocate();
        aerodyn_ds_remo.deallocate();
        aerodyn_ds_immo.deallocate();
        aerodyn_di_remo.deallocate();
        aerodyn_di_immo.deallocate();
        force_remo.deallocate();
        force_immo.deallocate();
    }
    aeroelas_freq.allocate(nm, np);
    aeroelas_dratio.allocate(nm, np);
    aeroelas_modalmass.allocate(nm, np);
    aeroelas_realpart.allocate(nm, np);
    aeroelas_remo.allocate(system_data::ndofs, nm, np);
    aeroelas_immo.allocate(system_data::ndofs, nm, np);
    aerodyn_ds_remo.allocate(system_data::naerostates_ds, nm, np);
    aerodyn_ds_immo.allocate(system_data::naerostates_ds, nm, np);
    aerodyn_di_remo.allocate(system_data::naerostates_di, nm, np);
    aerodyn_di_immo.allocate(system_data::naerostates_di, nm, np);
    force_remo.allocate(system_data::naeroforces, nm, np);
    force_immo.allocate(system_data::naeroforces, nm, np);
}

}  // namespace compute_stability_mod
