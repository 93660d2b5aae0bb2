// Free file units, the folder part of a file name and the creation of the
// folders of an output file's path.
#pragma once

#include <string>
#include <string_view>

namespace genout_tools2 {

// The last unit handed out; the first call gives 8766.
extern int last_unit;

// The next free file unit: above the last one handed out and not open.
// Units are never handed out twice.
void getfreeunit(int& unit);

// The folder part of a file name with its trailing "/" (empty when the name
// holds no "/").
std::string get_path(std::string_view filename);

// Creates every missing folder of the folder part of a path as a model file
// gives it (like mkdir -p): "\" is read as "/", the folders are made
// relative to the current folder (or its parent for a path beginning "../"),
// which it does not change, each one logged ("Creating file folder <level>",
// "Folder "<level>" created."). A folder that cannot be created or is not a
// folder ends the run. path_utils::create_dirs_of_system_path makes the
// folders of a path of the operating system.
void create_dirs_of_model_path(std::string_view path);

// Every occurrence of search (never empty) in text replaced by replacement.
std::string replacestr(std::string_view text, std::string_view search, std::string_view replacement);

}  // namespace genout_tools2
