// Build banner and version entries. Every deliverable carries its own copy of
// this module, with its own title and description lines: the module's C++
// names are hidden inside each deliverable, so that each copy serves only the
// deliverable it is built into; only get_version and echo_version are
// exported, with plain names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace buildinfo __attribute__((visibility("hidden"))) {

// The build record: six texts fixed when the deliverable is built.
struct build_info_type {
    std::string git_tag;
    std::string git_branch;
    std::string builder;
    std::string computer_name;
    std::string build_date;
    std::string build_type;
};

// The deliverable's own build record.
build_info_type default_build_info();

// The thirteen lines of the banner, each with its leading blank.
std::vector<std::string> banner_lines(const build_info_type& record);

// Writes the banner: absent record means the deliverable's own, absent unit
// standard output (unit 6).
void buildinfo_echo(const std::optional<build_info_type>& record = std::nullopt,
                    std::optional<int> unit = std::nullopt);

// A program started with "--version" as its first argument prints the banner
// and ends with exit status 0; any other first argument, or none, returns.
void startup_exe();
void startup_exe(std::optional<std::string_view> first_argument);

}  // namespace buildinfo

extern "C" {
// The 7 characters of the version text into the first 7 bytes of `buffer`
// (no terminating zero byte; the rest of the buffer is left as it was).
void get_version(char* buffer);
// The banner with the deliverable's own build record on standard output.
void echo_version();
}
