/*
 * Opens existing input files on negative units and scans files for a decimal comma. Both paths
 * take their unit from newunit, which only looks for a free number and reserves nothing, so the
 * open has to follow at once. The comma scan opens and closes the file by itself, apart from a
 * unit the caller may hold.
 */
#include "model/genout/data_file.h"

#include <string>

#include "filesystem_tools.h"
#include "logging.h"
#include "model/genout/input_tools.h"
#include "string_utils.h"
#include "units.h"

namespace data_file {
namespace {

units::action action_of(std::string_view action) {
    action = stringutils::trim_trailing_blanks_and_tabs(action);
    if (action == "write") return units::action::write;
    if (action == "readwrite") return units::action::readwrite;
    // Text that matches neither word falls back to reading, so it cannot cause a write.
    return units::action::read;
}

}  // namespace

int newunit() {
    int u = -10;
    while (units::is_open(u)) --u;
    return u;
}

void open_file(int& unit, std::string_view filename, int& status, std::string_view action) {
    const std::string name(stringutils::trim_trailing_blanks_and_tabs(filename));
    if (filesystem_tools::file_exists(name)) {
        const int u = newunit();
        const int st = units::open(u, name, action_of(action));
        // This call ends the run, so the unit and status below are set only for an open file.
        if (st != 0) logging::log_error_c("Error opening file: " + name + " - it " + units::open_failure_text(st));
        unit = u;
        status = 0;
    } else {
        input_tools::log_text("*** ERROR *** Data file does not exist: " + name);
        unit = no_unit;
        status = status_missing;
    }
}

void warn_decimal_comma(std::string_view filename) {
    const std::string name(stringutils::trim_trailing_blanks_and_tabs(filename));
    const int u = newunit();
    if (units::open(u, name, units::action::read) != 0) return;
    std::string line;
    while (units::read_line(u, line) == 0) {
        const std::size_t at = first_decimal_comma(line);
        if (at == std::string::npos) continue;
        logging::log_warning_c("A comma \",\" stands between two digits in file " + name + " line nr. " +
                               std::to_string(units::lines_read(u)) + " (\"" + line.substr(at - 1, 3) +
                               "\"): the free format reads it as two values, not as a decimal point");
        break;
    }
    units::close(u);
}

std::size_t first_decimal_comma(std::string_view line) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Both neighbours stay in range: the scan starts at 1 and stops before the last character. In
    // "9,1552" it returns 1.
    for (std::size_t k = 1; k + 1 < line.size(); ++k)
        if (line[k] == ',' && digit(line[k - 1]) && digit(line[k + 1])) return k;
    return std::string_view::npos;
}

}  // namespace data_file
