#include "model/modules/body_output.h"

#include "COMMON_LIB/quenmarglobals.h"

namespace body_output {

void body_output_def(const command_words_type&, const masterfile_type*, output_type&) {
    quenmarglobals::not_available("body_output::body_output_def");
}

void body_output_calc(structur_type*, std::string_view, output_type&) {}

}  // namespace body_output
