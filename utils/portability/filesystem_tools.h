// File-system helpers: existence, status, deletion, the directory of the
// running executable, and whether a path is absolute.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace filesystem_tools {

// True when the file system holds an entry of the trimmed name.
bool file_exists(std::string_view name);
// True when that entry exists and is not a folder (a model or data file
// named by the user: a folder of that name is reported as missing).
bool file_exists_not_folder(std::string_view name);
// True when that entry is a plain file: the only kind a reader opens, since
// a device or a pipe could block the open or hand out lines without end.
bool regular_file_exists(std::string_view name);

// Zeroes the twelve integers of the status block; returns 0 when an entry of
// the trimmed name exists and 2 (the platform's number for a missing file)
// when none does.
int mystat(std::string_view name, std::array<int, 12>& status);

// Deletes the file; a missing file or a failed deletion is not reported.
void delete_file(std::string_view name);

// The directory of the running executable, with its final "/". When the
// executable's link cannot be read, "Error reading link" goes to standard
// error and the process ends with exit status 1.
void getexepath(std::string& path);
// The same for the executable named by the symbolic link `link`.
void getexepath(std::string_view link, std::string& path);

// The whole target of a symbolic link, however long; empty when it cannot be read.
std::optional<std::string> read_link(std::string_view link);

// The current working directory (full path); empty when it cannot be read.
std::string current_directory();

// True when the first character of `path` is "/".
bool isabs(std::string_view path);

// Whether the existing file can grow by `bytes`: within the process's
// file-size limit and the space its file system has left. 0, or the error
// number of the write that would fail (EFBIG, ENOSPC, or that of the status
// call).
int room_to_grow(std::string_view name, std::uintmax_t bytes);

}  // namespace filesystem_tools
