#include "compute_steadystate_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace compute_steadystate_mod {

void compute_steadystate() {
    quenmarglobals::not_available("Steady-state computation");
}

}  // namespace compute_steadystate_mod
