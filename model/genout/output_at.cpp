#include "model/aeroload/output_at.h"

namespace output_at {

// No request can be read yet, so none is ever due.
void calc_output_at(output_at_list_type&, double) {}

}  // namespace output_at
