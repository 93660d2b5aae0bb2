#include "compute_optimal_operation_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace compute_optimal_operation_mod {

void compute_optimal_operation() {
    quenmarglobals::not_available("Optimal operation computation");
}

}  // namespace compute_optimal_operation_mod
