// Loading of user libraries (plug-ins named in the model file) and look-up of
// their procedures. A name may end in ".dll" or "_64.dll" and be written in
// any letter case: the loader turns it into file names ending in ".so", tries
// them in a fixed order of directories, retries with a case-insensitive
// look-up of the path, and logs every attempt and the version the library
// reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dll_utils {

// Library name without trailing blanks and a final zero byte, with at most
// one ending of "_64.dll", ".dll", ".so" (tested in this order, ignoring
// letter case) removed; the letter case of the rest is kept.
std::string library_base_name(std::string_view name);

// The directories tried for a library of this base name, in order: only the
// empty prefix for an absolute name; otherwise the empty prefix, the current
// directory with "/", the folder of $APPIMAGE (when set and not blank) and
// the directory of the running executable.
std::vector<std::string> search_prefixes(std::string_view base_name);

// The candidates of the first pass: each prefix, the base name and ".so".
std::vector<std::string> first_pass_candidates(std::string_view name);

// Loads the library; returns its handle, 0 when no candidate loaded. The
// severity decides what a failure adds to the per-candidate lines: 0 nothing,
// 1 a warning, 2 a fatal error, any other value nothing.
std::intptr_t loaddll1(std::string_view name, int severity);
std::intptr_t loaddll2(std::string_view name);

// The address of the procedure, 0 when the library has none. A missing
// procedure is logged as information (severity 0), a warning (1) or a fatal
// error (any other value).
std::intptr_t loadsymbol1(std::intptr_t handle, std::string_view name, int severity);
std::intptr_t loadsymbol2(std::intptr_t handle, std::string_view name);

// Unloads the library; a refusal of the loader is ignored.
void closedll(std::intptr_t handle);

}  // namespace dll_utils
