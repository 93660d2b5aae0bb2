/*
 * Holds the equation count and multiplier arrays shared by the constraints; a reset clears these
 * but leaves ekt alone.
 */
#include "model/modules/constraint_typesnvars.h"

namespace constraint_typesnvars {
int nceq = 0;
farray<double, 1> lambda;
farray<double, 1> dlambda;
const mat33 imat{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
fixed_array<double, 3, 3, 3> ekt;
void reset_state() {
    nceq = 0;
    lambda = farray<double, 1>{};
    dlambda = farray<double, 1>{};
}

}  // namespace constraint_typesnvars
