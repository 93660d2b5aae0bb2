/*
 * Holds the one shared drag-element object, null until set and after a reset.
 */
#include "model/aerodrag/aerodrag_typesnvars.h"

namespace aerodrag_typesnvars {

std::shared_ptr<aerodrag_object_type> aerodrag_object;

void reset_state() {
    aerodrag_object.reset();
}

}  // namespace aerodrag_typesnvars
