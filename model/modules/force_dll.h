// The library force element: a force and a moment at one body node that a
// user library computes from the time and the motion of the node. The
// element's base record holds its name, place, loads and outputs; at
// initialisation its library's load is linearised once into the body's added
// stiffness and damping.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/force_types.h"

namespace force_dll {

// Appends a default element (with a default base record) to
// force_data::force_dlls (capacity grown by 10 when full, the registry's
// references renewed) and points element at it.
void force_dll_add(force_dll_type*& element);
// One line of the "dll" sub-block: "dll"/"filename", "init", "update",
// "output", "output_label"; any other line goes to the base record.
void force_dll_interpret_line(force_dll_type& element, const command_words_type& words);
// Loads the library, binds its procedures and calls its init procedure; a
// missing library or required procedure ends the run.
void force_dll_loaddll(force_dll_type& element);
// The base record's body and node, the library, the output count and labels
// (the count is fixed from then on), the reference rotation, and the
// apparent stiffness and damping added to the body's KADD and CADD.
void force_dll_initialise(force_dll_type& element);
// The library's force and moment at the node's motion, added to the body's loads.
void force_dll_update(force_dll_type& element, double time);
// The library's output values into the base record's OUT.
void force_dll_output(force_dll_type& element);
// One-sided differences (step 1e-6) of minus the body's loads with respect
// to its states (frame rotations by turning the frame about its own axes) and
// to its rates, at time 0; the body's state is restored.
void force_dll_apparent_stiffness(force_dll_type& element, farray<double, 2>& matrix);
void force_dll_apparent_damping(force_dll_type& element, farray<double, 2>& matrix);
void force_dll_getname(const force_dll_type& element, std::string& name);
// The base record's dump, then "DLL name : " and "Procedure name : ".
void force_dll_dump(const force_dll_type& element);
[[noreturn]] void force_dll_error(const force_dll_type& element, std::string_view message);

}  // namespace force_dll
