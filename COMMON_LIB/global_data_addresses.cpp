/*
 * Finds a global variable by its qualified name in a fixed table and returns its untyped address,
 * so the caller reaches the live object, not a copy. No type or size comes back, so the caller
 * must cast to the variable's declared type.
 */
#include "global_data_addresses.h"

#include "constants.h"
#include "model_data.h"
#include "quenmarglobals.h"
#include "result_data.h"
#include "system_data.h"

namespace global_data_addresses {

void* address_of(std::string_view name) {
    struct entry {
        std::string_view name;
        const void* address;
    };
    static const entry table[] = {
        {"quenmarglobals::error_flag", &quenmarglobals::error_flag},
        {"quenmarglobals::textversion", &quenmarglobals::textversion},
        {"constants::pi", &constants::pi},
        {"constants::raddeg", &constants::raddeg},
        {"constants::i_3", &constants::i_3},
        {"model_data::substructure", &model_data::substructure},
        {"model_data::nopstate", &model_data::nopstate},
        {"model_data::pi_pitch_controller", &model_data::pi_pitch_controller},
        {"result_data::nmodes", &result_data::nmodes},
        {"result_data::modalfreq", &result_data::modalfreq},
        {"system_data::wmxfile", &system_data::wmxfile},
        {"system_data::nblades", &system_data::nblades},
        {"system_data::steady_state_convergence_limits", &system_data::steady_state_convergence_limits},
        {"system_data::opstate_mat", &system_data::opstate_mat},
        {"system_data::amat", &system_data::amat},
    };
    // Names must match exactly: "constants::pi" is found, while "pi" falls through to null. The
    // cast drops const, so entries declared const, such as constants::i_3, must only be read
    // through the result.
    for (const entry& e : table)
        if (e.name == name) return const_cast<void*>(e.address);
    return nullptr;
}

}  // namespace global_data_addresses
