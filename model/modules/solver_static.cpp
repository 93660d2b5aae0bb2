#include "model/modules/solver_static.h"

#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace solver_static {

solver_static_type* solver_statics = nullptr;

namespace {

void not_available(const char* name) {
    logging::log_info_c(std::string(name) + " is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace

void solver_static_init_static(solver_static_type*& statics) {
    static solver_static_type record;
    statics = &record;
    not_available("solver_static::solver_static_init_static");
}
void solver_static_update_static(solver_static_type&) { not_available("solver_static::solver_static_update_static"); }
void solver_static_solve_static(solver_static_type&) { not_available("solver_static::solver_static_solve_static"); }
void solver_static_delete(solver_static_type*& statics) { statics = nullptr; }

}  // namespace solver_static
