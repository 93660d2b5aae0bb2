#include "model/aeroload/aeroload_output.h"

#include "COMMON_LIB/quenmarglobals.h"

namespace aeroload_output {

// No aerodynamic channel can be defined yet: the line adds nothing.
void aero_output(const command_words_type&, const masterfile_type*, output_type&) {
    quenmarglobals::not_available("aeroload_output::aero_output");
}

// Without "aero" channels there is nothing to compute.
void aero_calc_output(const rotor_list_type*, const aeinp_list_type*, std::string_view, output_type&) {}

}  // namespace aeroload_output
