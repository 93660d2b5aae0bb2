// Cross-section input and data files, damping sections and the element
// section step of a main body.
#include "model/topologi/topologi_timoschenko.h"

#include <string>

#include "quenmarglobals.h"
#include "utils/io/logging.h"

namespace topologi_timoschenko {

int isec0 = 1;
damping_section_type sec0;

namespace {
void not_available(const char* name) {
    logging::log_info_c(std::string(name) + " is not available in this build.");
    quenmarglobals::error_flag = true;
}
}  // namespace

void timoschenko_input(masterfile_type*& /*masterfile*/, timoschenko_input_type& /*ti*/) {
    not_available("timoschenko_input");
}

void read_timoschenko_data(timoschenko_input_type& /*ti*/) { not_available("read_timoschenko_data"); }

void read_timoschenko_data_fpm(timoschenko_input_type& /*ti*/) { not_available("read_timoschenko_data_fpm"); }

void damping_input(masterfile_type*& /*masterfile*/, damping_input_type& /*damping*/) {
    not_available("damping_input");
}

void get_timoschenko_data_section(const timoschenko_input_type&, c2def_input_type&, double, double, const vec3&,
                                  element_geometry_type&, element_section_type&) {
    not_available("get_timoschenko_data_section");
}

void get_damping_data_section(const damping_input_type*, const fixed_array<double, 6>&, std::string_view,
                              const farray<double, 1>&, int, element_section_type&) {
    not_available("get_damping_data_section");
}

}  // namespace topologi_timoschenko
