// The drag elements of the model.
#pragma once

#include <memory>

#include "model/aerodrag/aerodrag_element_types.h"

struct aerodrag_object_type {
    int nelm = 0;
    farray<aerodrag_element_type, 1> elm;  // elm(1..nelm), input order
};

namespace aerodrag_typesnvars {

// Null until a drag block is read.
extern std::shared_ptr<aerodrag_object_type> aerodrag_object;

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace aerodrag_typesnvars
