// File names of the model: a directory prefix joined with a file name,
// backslashes turned into slashes, and, when the joined name does not exist as
// written, the existing file whose name differs only in the case of its
// letters, found component by component (models are often written on systems
// whose file names ignore case). Also the directory part of a path and the
// creation of the folders of a path, and the stem and extension of a file
// name from which result files are named.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace path_utils {

// The prefix (a final "/" added when missing) joined with the path, both with
// "\" turned into "/", looked up without regard to letter case where the
// joined path does not exist as written.
std::string fix_path(std::string_view prefix, std::string_view path);

// `prefix_path` is empty or ends in "/". Returns the joined path when the
// name is empty, when it exists as written or when a directory on the way
// cannot be found; otherwise the path built component by component ("./"
// first for a relative path and an empty prefix), naming the existing file
// when one was found.
std::string get_case_sensitive_path(std::string_view prefix_path, std::string_view path);

// Looks up one component `name` in the directory `path`: the entry of the
// wanted kind (directory when `is_directory`, else regular file) whose name
// equals `name` when letter case is ignored. Every character of the name is
// taken literally. `case_sensitive_name` receives the directory, "/" and the
// entry's name on disk, or the directory, "/" and the name as written when no
// entry matches (then `error` is non-zero).
void get_case_sensitive_name(std::string_view path, std::string_view name, bool is_directory,
                             std::string& case_sensitive_name, int& error);

// The directory part of the path, up to and including its last "/"; empty
// when the path holds no "/".
std::string get_path(std::string_view path);

// Position (1-based) of the last "." of the file-name part of `path` (after
// its last "/"); 0 when the file name holds none. A dot in a folder name does
// not count.
std::size_t last_dot_of_file_name(std::string_view path);
// `path` up to, not including, the last "." of its file name; the whole path
// when the file name holds no ".". Leading and trailing blanks are removed
// first.
std::string stem_of(std::string_view path);
// The text after the last "." of the file name (empty when there is none),
// cut to `width` characters, without leading and trailing blanks.
std::string extension_of(std::string_view path, std::size_t width);

// Makes the folders of the directory part of a path of the operating system
// (only "/" separates its levels), one level at a time, beneath the current
// directory when the path lies there (or is relative), else from the root.
// Each level but the last is logged as "Creating file folder <level>/"; one
// that can be neither made nor entered ends the run.
// genout_tools2::create_dirs_of_model_path makes those of a path as a model
// file gives it ("\" read as "/").
void create_dirs_of_system_path(std::string_view path);

}  // namespace path_utils
