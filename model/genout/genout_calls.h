// Steps of the general output system.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace genout_calls {

void make_output(output_type& object, bool flag);

}  // namespace genout_calls
