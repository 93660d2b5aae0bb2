#include "model/modules/visualization.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace visualization {

void init_visualization(structur_type&, farray<rotor_link_type, 1>&) {
    logging::log_info_c("visualization::init_visualization is not available in this build.");
    quenmarglobals::error_flag = true;
}

void structure_visualization(structur_type&, farray<rotor_link_type, 1>&) {
    logging::log_info_c("visualization::structure_visualization is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace visualization
