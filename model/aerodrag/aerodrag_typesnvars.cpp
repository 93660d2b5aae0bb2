#include "model/aerodrag/aerodrag_typesnvars.h"

namespace aerodrag_typesnvars {

std::shared_ptr<aerodrag_object_type> aerodrag_object;

}  // namespace aerodrag_typesnvars
