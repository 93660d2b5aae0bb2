#include "model/dll/dll_calls.h"

#include "utils/io/logging.h"

namespace dll_calls {

void call_dll_init_all() { logging::log_info_c("dll_calls::call_dll_init_all is not available in this build."); }

void call_dll_close_all() { logging::log_info_c("dll_calls::call_dll_close_all is not available in this build."); }

// No user library is loaded in this build, so there is none to call.
void call_dll_all(bool) {}

}  // namespace dll_calls
