#include "model/modules/solver.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace solver {

void solver_initialise() {}

void solver_solve(structur_type&) {
    logging::log_info_c("solver::solver_solve is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace solver
