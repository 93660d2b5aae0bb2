#include "model/aeroload/aeroload_output_mr.h"

#include "COMMON_LIB/quenmarglobals.h"

namespace aeroload_output_mr {

void aero_output_mr(const command_words_type&, const masterfile_type*, output_type&) {
    quenmarglobals::not_available("aeroload_output_mr::aero_output_mr");
}

void aero_calc_output_mr(std::string_view, output_type&) {}

}  // namespace aeroload_output_mr
