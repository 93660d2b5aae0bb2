#include "model_translator_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "utils/io/logging.h"

namespace model_translator_mod {

void tarvik2_model_translation() {
    quenmarglobals::not_available("Model translation into the analysis model");
}

void deallocate_matrices() {
    using namespace system_data;
    // The per-point records go with every matrix they hold.
    opstate_mat.deallocate();
    fint0.deallocate();
    fext0.deallocate();
    for (auto* m : {&steadyforce_tk, &aero_tc, &aero_tk, &aero_tb_wind, &aero_tb_wind_loc_v, &aero_tb_beta,
                    &aero_fds2u, &aero_cu2ds, &aero_ku2ds, &aero_fdi2u, &aero_cu2di, &aero_ku2di, &aero_ds2di,
                    &aero_di2ds, &aero_b2ds_wind, &aero_b2ds_wind_loc_v, &aero_b2di_wind, &aero_b2di_beta,
                    &aero_b2di_wind_loc_v, &aero_force_tmat, &aero_fmat_displ, &aero_fmat_vel, &aero_fmat_ds,
                    &aero_fmat_di, &aero_fmat_wind, &aero_fmat_wind_loc_v, &aero_fmat_beta, &bearing_moment_bmat})
        m->deallocate();
    rayleigh_damp_calculated = false;
    rayleigh_damp_blade_only_calculated = false;
}

}  // namespace model_translator_mod
