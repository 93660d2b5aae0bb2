/*
 * Holds the free-wind record and the wind-frame matrices, which reset_state returns to defaults.
 */
#include "model/windturb/windturb_typesnvars.h"

namespace windturb_typesnvars {

wind_data_type gwsd{};
wind_transform_type gwv{};

void reset_state() {
    gwsd = wind_data_type{};
    gwv = wind_transform_type{};
}

}  // namespace windturb_typesnvars
