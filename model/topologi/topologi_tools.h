// Writers of the structure data files that the structure block requests.
#pragma once

#include <string_view>

#include "model/modules/structure_typesnvars.h"

namespace topologi_tools {

void write_body_beam_data(structur_type& structure, std::string_view filename);
void write_body_initial_data(structur_type& structure, std::string_view filename);
void write_structure_inertia(structur_type& structure, std::string_view filename);
void write_body_eigenanalysis_data(structur_type& structure, std::string_view filename);
void write_constraint_initial_data(structur_type& structure, std::string_view filename);
void write_body_matrices(structur_type& structure, std::string_view filename);
void write_element_matrices(structur_type& structure, std::string_view filename);

}  // namespace topologi_tools
