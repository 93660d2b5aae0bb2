#include "model/windturb/windturb_typesnvars.h"

namespace windturb_typesnvars {

wind_data_type gwsd{};
wind_transform_type gwv{};

}  // namespace windturb_typesnvars
