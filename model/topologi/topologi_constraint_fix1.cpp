#include "model/topologi/topologi_constraint_fix1.h"

namespace topologi_constraint_fix1 {

void inc_constraint_fix1(farray<ctr_fix1_input_type, 1>& list) {
    if (!list.allocated()) {
        list.allocate(1);
        return;
    }
    list.grow(list.ubound(1) + 1);
    list(list.ubound(1)) = ctr_fix1_input_type{};
}

}  // namespace topologi_constraint_fix1
