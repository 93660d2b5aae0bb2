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
        if (units::open(u, name, action_of(action)) != 0) logging::log_error_c("Error opening file: " + name);
        unit = u;
        status = 0;
    } else {
        input_tools::log_text("*** ERROR *** Data file does not exist: " + name);
        unit = no_unit;
        status = status_missing;
    }
}

}  // namespace data_file
