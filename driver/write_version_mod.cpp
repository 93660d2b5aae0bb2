#include "write_version_mod.h"

#include <cstdint>

#include "COMMON_LIB/quenmarglobals.h"
#include "driver/filehandling_mod.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace write_version_mod {

void write_textversion() {
    const std::int16_t major = 2, minor = 16;
    std::string& t = quenmarglobals::textversion;
    t = "Quenmar2 (Version ";
    t += filehandling_mod::trim(ffmt::i(major, 3)) + ".";
    t += filehandling_mod::trim(ffmt::i(minor, 3));
    units::write_line(logging::logfile_unit, " Using " + filehandling_mod::trim(t));
}

}  // namespace write_version_mod
