#include "model/topologi/topologi_typesnvars.h"

namespace topologi_typesnvars {

std::unique_ptr<structure_input_type> structure_input;

}  // namespace topologi_typesnvars
