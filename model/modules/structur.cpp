#include "model/modules/structur.h"

namespace structur {

void inc_body_array(structur_type& structure) {
    if (structure.nbody < 1) {
        structure.nbody = 1;
        structure.body.allocate(1);
    } else {
        structure.nbody += 1;
        structure.body.grow(structure.nbody);
    }
    body_typesnvars::bodies = vec_view_t<body_type>{structure.body.data(), structure.nbody};
}

}  // namespace structur
