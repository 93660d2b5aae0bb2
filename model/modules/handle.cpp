/*
 * Keeps a growing list of named pointers to variables and arrays owned elsewhere. Both export
 * functions append through one helper that enlarges the list when it is full, and lookup walks it
 * from the front, so of two equal names the earlier one is found.
 */
#include "model/modules/handle.h"

#include "utils/utils/string_utils.h"

namespace handle {

farray<handle_type, 1> handles;
int nhandles = 0;
int adim = 0;

namespace {

// Appends a record and returns it.
handle_type& register_next(std::string_view name, std::string_view unit) {
    nhandles += 1;
    // The count is raised first, so registration 1 allocates 10 records and registration 11 grows
    // them to 20.
    if (nhandles > adim) handle_extend();
    handle_type& h = handles(nhandles);
    h.name = std::string(stringutils::trim_trailing_blanks(name.substr(0, name_length)));
    h.unit = std::string(stringutils::trim_trailing_blanks(unit.substr(0, unit_length)));
    return h;
}

}  // namespace

void handle_extend() {
    farray<handle_type, 1> grown;
    grown.allocate(adim + growth);
    for (int i = 1; i <= adim; ++i) grown(i) = handles(i);
    handles = std::move(grown);
    adim += growth;
}

void handle_export_var(double& var, std::string_view name, std::string_view unit) {
    handle_type& h = register_next(name, unit);
    h.val = &var;
}

void handle_export_arr(farray<double, 1>& arr, std::string_view name, std::string_view unit) {
    handle_type& h = register_next(name, unit);
    // Captures the array's present storage and bounds, so reallocating the array afterwards leaves
    // this handle outdated.
    h.arr = handle_array_ref{arr.data(), arr.lbound(1), arr.size(1)};
}

handle_type* handle_get_by_name(std::string_view name) {
    const std::string_view key = stringutils::trim_trailing_blanks(name);
    for (int i = 1; i <= nhandles; ++i)
        if (stringutils::trim_trailing_blanks(handles(i).name) == key) return &handles(i);
    return nullptr;
}

void reset_state() {
    handles = farray<handle_type, 1>{};
    nhandles = 0;
    adim = 0;
}

}  // namespace handle
