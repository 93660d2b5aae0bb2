#include "model/dll/dll_calls.h"

#include "utils/io/logging.h"

namespace dll_calls {

// No block that the model reader dispatches loads a user library of the array
// interfaces, so there is none to initialise, call or close.
void call_dll_init_all() {}

void call_dll_close_all() {}

void call_dll_all(bool) {}

}  // namespace dll_calls
