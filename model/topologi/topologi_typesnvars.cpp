/*
 * Holds the single structure block record and lets callers drop it.
 */
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_typesnvars {

std::unique_ptr<structure_input_type> structure_input;

void reset_state() {
    structure_input.reset();
}

}  // namespace topologi_typesnvars
