/*
 * Finds a library's list index by scanning from 1, so of two equal names the earlier entry is
 * returned.
 */
#include "model/dll/dll_types.h"

#include "string_utils.h"

namespace dll_types {

int get_dll_number(const dll_info_list_type& list, std::string_view name) {
    const std::string_view wanted = stringutils::trim_trailing_blanks(name);
    for (int i = 1; i <= list.count; ++i)
        if (stringutils::trim_trailing_blanks(list.dll_info(i).name) == wanted) return i;
    return -1;
}

}  // namespace dll_types
