#include "model_reduction_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "utils/io/logging.h"

namespace model_reduction_mod {

bool model_red_error = false;

void setup_phi_indices() {
    logging::log_info_c("Set-up of the reduced coordinates is not available in this build.");
    model_red_error = true;
    quenmarglobals::error_flag = true;
}

void deallocate_openloop_matrices() {
    using namespace system_data;
    for (auto* a : {&amat, &bmat, &bvmat, &bvmat_loc_v, &cmat, &dmat, &dvmat, &dvmat_loc_v, &vtmtotv, &vtctotv, &vtktotv})
        if (a->allocated()) a->deallocate();
}

void deallocate_closedloop_matrices() {
    using namespace system_data;
    for (auto* a : {&amat_ase, &bmat_ase, &bvmat_ase, &bvmat_loc_v_ase, &cmat_ase, &dmat_ase, &dvmat_ase,
                    &dvmat_loc_v_ase, &emat_ase, &fmat_ase, &fvmat_ase, &fvmat_loc_v_ase})
        if (a->allocated()) a->deallocate();
}

}  // namespace model_reduction_mod
