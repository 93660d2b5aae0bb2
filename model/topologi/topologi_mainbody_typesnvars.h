// Input records of the main bodies and their look-up by name.
#pragma once

#include <string_view>

#include "model/topologi/topologi_c2def.h"

struct main_body_input_type {
    c2def_input_type* c2def_input = nullptr;  // the body's centre line
};

namespace topologi_mainbody_typesnvars {

// The input record of the main body of that name.
main_body_input_type* get_main_body_input_by_name(std::string_view name);

}  // namespace topologi_mainbody_typesnvars
