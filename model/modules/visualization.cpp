#include "model/modules/visualization.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace visualization {

void init_visualization(structur_type&, farray<rotor_link_type, 1>&) {
    quenmarglobals::not_available("visualization::init_visualization");
}

void structure_visualization(structur_type&, farray<rotor_link_type, 1>&) {
    quenmarglobals::not_available("visualization::structure_visualization");
}

}  // namespace visualization
