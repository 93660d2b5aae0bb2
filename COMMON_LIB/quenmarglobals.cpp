/*
 * Defines the process-wide run status; not_available logs its message first, then leaves
 * error_flag set until a caller clears it.
 */
#include "quenmarglobals.h"

#include "logging.h"

namespace quenmarglobals {

bool error_flag = false;
bool runcomputation = false;
bool steadystate_computed = false;
bool can_draw = false;
std::int16_t iprog = 0;
std::string textversion;

void not_available(std::string_view name) {
    logging::log_info_c(std::string(name) + " is not available in this build.");
    error_flag = true;
}

}  // namespace quenmarglobals
