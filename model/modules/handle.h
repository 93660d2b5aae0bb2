// Named handles: a process-wide registry through which any part of the model
// library reaches a real variable or a real array owned elsewhere, found by
// name. The registry neither owns nor copies its targets; writing through a
// handle changes the target itself. The bearings with an imposed angle or
// speed register their imposed value here, and the bearing actions write it.
#pragma once

#include <string>
#include <string_view>

#include "utils/utils/farray.h"

// The target of an array handle: base, lower bound and extent of the array
// it was pointed at, sharing its storage.
struct handle_array_ref {
    double* p = nullptr;
    int lb = 1;
    int n = 0;

    double& operator()(int i) const {
#ifdef TARVIK_CHECK_BOUNDS
        if (p == nullptr) farray_detail::bounds_fail("handle array not associated", 0, 0, 0, -1);
        if (i < lb || i > lb + n - 1) farray_detail::bounds_fail("handle array out of bounds", 1, i, lb, lb + n - 1);
#endif
        return p[i - lb];
    }
    bool associated() const { return p != nullptr; }
};

struct handle_type {
    double* val = nullptr;   // target of a variable handle; null in an array handle
    handle_array_ref arr;    // target of an array handle; unassociated in a variable handle
    std::string name;        // at most 100 characters
    std::string unit;        // at most 10 characters
};

namespace handle {

// Capacity step of the registry.
constexpr int growth = 10;
constexpr int name_length = 100;
constexpr int unit_length = 10;

extern farray<handle_type, 1> handles;  // records 1 .. nhandles in order of registration
extern int nhandles;
extern int adim;                         // capacity, a multiple of 10

// Registers a handle on a variable or on an array (with the array's bounds).
// The name is cut to 100 characters, the unit to 10.
void handle_export_var(double& var, std::string_view name, std::string_view unit);
void handle_export_arr(farray<double, 1>& arr, std::string_view name, std::string_view unit);

// The first handle of that name (trailing blanks ignored; leading blanks and
// case count), or null. Valid until the next registration.
handle_type* handle_get_by_name(std::string_view name);

// Grows the registry by 10 records, keeping the registered ones.
void handle_extend();

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace handle
