/*
 * Holds the model's output lists; a reset assigns fresh, empty ones.
 */
#include "model/genout/genout_typesnvars.h"

namespace genout_typesnvars {

output_list_type gloutputs;
output_at_list_type gloutput_at;

void reset_state() {
    gloutputs = output_list_type{};
    gloutput_at = output_at_list_type{};
}

}  // namespace genout_typesnvars
