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

// No visualisation file is made yet (its set-up reports that), so there is
// nothing to buffer or save.
void structure_visualization_write(structur_type&) {}

void structure_visualization_save(structur_type&) {}

void eigenmode_visualization(structur_type&, std::string_view) {
    quenmarglobals::not_available("visualization::eigenmode_visualization");
}

}  // namespace visualization
