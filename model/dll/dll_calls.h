// The array-interface user libraries of the model (controllers and other
// plug-ins): loading, calling and closing them.
#pragma once

namespace dll_calls {

// Loads and initialises every user library of the library list.
void call_dll_init_all();

// Tells every loaded user library to close.
void call_dll_close_all();

// Calls every loaded user library in load order with the first-iteration flag.
void call_dll_all(bool first_iteration);

}  // namespace dll_calls
