// Writers of the structure data files that the structure block requests:
// text reports of the bodies, beams, constraints, inertia and body
// eigenanalyses in the initial state, binary body matrices and the element
// matrices. They read the structure and change nothing in it.
#pragma once

#include <ctime>
#include <string_view>

#include "model/modules/structure_typesnvars.h"

namespace topologi_tools {

// The local date and time that the text reports write into their headers,
// taken at the start of each report: the wall clock, unless a caller (a test
// that needs a fixed time) points it elsewhere.
extern std::tm (*local_time)();

void write_body_beam_data(structur_type& structure, std::string_view filename);
void write_body_initial_data(structur_type& structure, std::string_view filename);
void write_structure_inertia(structur_type& structure, std::string_view filename);
void write_body_eigenanalysis_data(structur_type& structure, std::string_view filename);
void write_constraint_initial_data(structur_type& structure, std::string_view filename);
// filename is the prefix of the three files of each body.
void write_body_matrices(structur_type& structure, std::string_view filename);
void write_element_matrices(structur_type& structure, std::string_view filename);

// x rounded up to the next integer unless its fractional part is at most
// 9.99999993922529e-9 (1e-8 in single precision); a negative x is truncated
// toward zero.
int roundup(double x);

}  // namespace topologi_tools
