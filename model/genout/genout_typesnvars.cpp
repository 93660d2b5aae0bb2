#include "model/genout/genout_typesnvars.h"

namespace genout_typesnvars {

output_list_type gloutputs;
output_at_list_type gloutput_at;

}  // namespace genout_typesnvars
