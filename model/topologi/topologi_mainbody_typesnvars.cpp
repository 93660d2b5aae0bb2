#include "model/topologi/topologi_mainbody_typesnvars.h"

#include "logging.h"
#include "quenmarglobals.h"

namespace topologi_mainbody_typesnvars {

main_body_input_type* get_main_body_input_by_name(std::string_view name) {
    (void)name;
    logging::log_info_c("get_main_body_input_by_name is not available in this build.");
    quenmarglobals::error_flag = true;
    return nullptr;
}

}  // namespace topologi_mainbody_typesnvars
