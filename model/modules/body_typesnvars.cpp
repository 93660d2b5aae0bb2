#include "model/modules/body_typesnvars.h"

#include <type_traits>

namespace body_typesnvars {
vec_view_t<body_type> bodies{};
void reset_state() {
    bodies = vec_view_t<body_type>{};
}

}  // namespace body_typesnvars

// The views of a body point into the heap storage of its vectors; they stay
// valid when the body list grows only because the records are then moved.
static_assert(std::is_nothrow_move_constructible_v<body_type>, "body records must move without copying");
