#include "model/topologi/topologi_tools.h"

#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace topologi_tools {

namespace {

void not_available(const char* name) {
    logging::log_info_c(std::string(name) + " is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace

void write_body_beam_data(structur_type&, std::string_view) { not_available("topologi_tools::write_body_beam_data"); }
void write_body_initial_data(structur_type&, std::string_view) {
    not_available("topologi_tools::write_body_initial_data");
}
void write_structure_inertia(structur_type&, std::string_view) {
    not_available("topologi_tools::write_structure_inertia");
}
void write_body_eigenanalysis_data(structur_type&, std::string_view) {
    not_available("topologi_tools::write_body_eigenanalysis_data");
}
void write_constraint_initial_data(structur_type&, std::string_view) {
    not_available("topologi_tools::write_constraint_initial_data");
}
void write_body_matrices(structur_type&, std::string_view) { not_available("topologi_tools::write_body_matrices"); }
void write_element_matrices(structur_type&, std::string_view) {
    not_available("topologi_tools::write_element_matrices");
}

}  // namespace topologi_tools
