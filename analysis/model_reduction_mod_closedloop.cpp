/*
 * Builds no closed-loop matrices: the setup call only passes its name to not_available.
 */
#include "COMMON_LIB/quenmarglobals.h"
#include "analysis/model_reduction_mod.h"

namespace model_reduction_mod {

void setup_closedloop_matrices() { quenmarglobals::not_available("setup_closedloop_matrices"); }

}  // namespace model_reduction_mod
