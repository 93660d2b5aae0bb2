// Look-up of a user library of the library list by its name.
#pragma once

#include <string_view>

#include "model/dll/dll_vars.h"

namespace dll_types {

// Index of the first library whose name equals the given one (trailing blanks
// ignored, letter case significant); -1 when there is none.
int get_dll_number(const dll_info_list_type& list, std::string_view name);

}  // namespace dll_types
