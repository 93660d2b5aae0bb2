/*
 * Puts the version text together from two numbers, keeps it in a shared global string and logs it.
 */
#include "write_version_mod.h"

#include <cstdint>

#include "COMMON_LIB/quenmarglobals.h"
#include "driver/filehandling_mod.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace write_version_mod {

void write_textversion() {
    const std::int16_t major = 2, minor = 16;
    std::string& t = quenmarglobals::textversion;
    t = "Quenmar2 (Version ";
    // The numbers are formatted to a width of 3, so their padding is trimmed to keep blanks out of
    // "2.16".
    t += std::string(stringutils::trim_blanks(ffmt::i(major, 3))) + ".";
    t += std::string(stringutils::trim_blanks(ffmt::i(minor, 3)));
    logging::log_plain_line(" Using " + std::string(stringutils::trim_blanks(t)));
}

}  // namespace write_version_mod
