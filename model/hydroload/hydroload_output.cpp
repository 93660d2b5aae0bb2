#include "model/hydroload/hydroload_output.h"

#include "COMMON_LIB/quenmarglobals.h"

namespace hydroload_output {

void hydro_output(const command_words_type&, const masterfile_type*, output_type&) {
    quenmarglobals::not_available("hydroload_output::hydro_output");
}

void hydro_calc_output(std::string_view, output_type&) {}

}  // namespace hydroload_output
