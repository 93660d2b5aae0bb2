#include "multibodyproto.h"

#include <filesystem>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/general/master_input.h"
#include "utils/io/logging.h"
#include "utils/utils/string_utils.h"

namespace multibodyproto {

void readinput(std::string_view filename) {
    global_vars::global_vars_init();
    global_vars::global.model_filename = std::string(filename.substr(0, 1024));
    logging::log_info_c("Opening main command file: " + std::string(stringutils::trim_trailing_blanks(filename)));
    std::error_code ec;
    const std::filesystem::path dirname = std::filesystem::current_path(ec);
    if (!ec) logging::log_info_c("Current directory is " + dirname.string());
    master_input::read_inputfile(filename);
}

void initialize() {
    logging::log_info_c("Initialisation of the structure and the aerodynamics is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace multibodyproto
