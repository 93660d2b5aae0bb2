// Compiled once into every deliverable, with that deliverable's title and
// description (see cmake/deliverables.cmake): each deliverable's banner names
// the deliverable itself.
#include "buildinfo.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "build_record.h"
#include "ffmt.h"
#include "logging.h"
#include "string_utils.h"
#include "units.h"

#ifndef TARVIK_BI_TITLE
#error "buildinfo.cpp is compiled through the generated buildinfo_<target>.cpp"
#endif

namespace buildinfo __attribute__((visibility("hidden"))) {

namespace {

// The version text handed out by get_version.
constexpr char version_text[7] = {'v', '2', '.', '1', '6', '.', '0'};

// Compiler identification of the banner's fourth line, taken from the
// compiler of the build.
constexpr int compiler_version = TARVIK_BR_COMPILER_VERSION;
constexpr int compiler_build_date = TARVIK_BR_COMPILER_DATE;

const std::string asterisks(71, '*');

std::string banner_text(std::string_view s) { return (ffmt::line() << s).str(); }

void write_lines(int unit, const std::vector<std::string>& lines) {
    for (const auto& l : lines) units::write_line(unit, l);
}

}  // namespace

build_info_type default_build_info() {
    return build_info_type{TARVIK_BR_GIT_TAG,    TARVIK_BR_GIT_BRANCH, TARVIK_BR_BUILDER,
                           TARVIK_BR_COMPUTER_NAME, TARVIK_BR_BUILD_DATE, TARVIK_BR_BUILD_TYPE};
}

std::vector<std::string> banner_lines(const build_info_type& record) {
    using stringutils::trim_trailing_blanks;
    return {
        banner_text(asterisks),
        banner_text(TARVIK_BI_TITLE),
        banner_text(TARVIK_BI_DESCRIPTION),
        (ffmt::line() << "*  Intel, version " << compiler_version << ", " << compiler_build_date).str(),
        banner_text("*  Linux"),
        banner_text(asterisks),
        banner_text("*  GIT-TAG        = " + std::string(trim_trailing_blanks(record.git_tag))),
        banner_text("*  GIT-BRANCH     = " + std::string(trim_trailing_blanks(record.git_branch))),
        banner_text("*  BUILD_TYPE     = " + std::string(trim_trailing_blanks(record.build_type))),
        banner_text("*  BUILDER        = " + std::string(trim_trailing_blanks(record.builder))),
        banner_text("*  COMPUTER_NAME  = " + std::string(trim_trailing_blanks(record.computer_name))),
        banner_text("*  BUILD_DATE     = " + std::string(trim_trailing_blanks(record.build_date))),
        banner_text(asterisks),
    };
}

void buildinfo_echo(const std::optional<build_info_type>& record, std::optional<int> unit) {
    write_lines(unit.value_or(units::stdout_unit), banner_lines(record.value_or(default_build_info())));
}

void startup_exe(std::optional<std::string_view> first_argument) {
    if (!first_argument) return;
    // The argument is read into a text of 32 characters.
    if (stringutils::trim_trailing_blanks(first_argument->substr(0, 32)) != "--version") return;
    // This deliverable's banner: the call does not go through the exported
    // echo_version, which the program's copy would stand in for.
    buildinfo_echo();
    units::write_line(units::stderr_unit, "0");
    std::exit(0);
}

void startup_exe() {
    // The command line of the running process: arguments separated by zero bytes.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    const std::size_t end_of_program = all.find('\0');
    if (end_of_program == std::string::npos || end_of_program + 1 >= all.size()) return startup_exe(std::nullopt);
    const std::size_t start = end_of_program + 1;
    const std::size_t end = all.find('\0', start);
    startup_exe(std::string_view(all).substr(start, end == std::string::npos ? std::string::npos : end - start));
}

}  // namespace buildinfo

extern "C" {

void get_version(char* buffer) {
    for (int i = 0; i < 7; ++i) buffer[i] = buildinfo::version_text[i];
}

void echo_version() { buildinfo::buildinfo_echo(); }

}  // extern "C"

#if defined(TARVIK_BI_TARGET_tarvik2s) || defined(TARVIK_BI_TARGET_tarvik2s_core)
// The program's banner heads the log file of the run.
namespace {
void program_log_banner(int unit) { buildinfo::buildinfo_echo(std::nullopt, unit); }
[[maybe_unused]] const bool program_log_banner_installed = (logging::log_banner = &program_log_banner, true);
}  // namespace
#endif
