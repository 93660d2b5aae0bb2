// Centre-line input, splines and queries of a main body.
#include "model/topologi/topologi_c2def.h"

#include "quenmarglobals.h"
#include "utils/io/logging.h"

namespace topologi_c2def {

vec3 tangent;

namespace {
void not_available(const char* name) {
    logging::log_info_c(std::string(name) + " is not available in this build.");
    quenmarglobals::error_flag = true;
}
}  // namespace

void c2_def_input(masterfile_type*& /*masterfile*/, c2def_input_type& /*c2def*/) { not_available("c2_def_input"); }

double get_mbdy_total_length(const c2def_input_type& /*c2def*/) {
    not_available("get_mbdy_total_length");
    return 0.0;
}

void akima_init(c2def_input_type& /*c2def*/) { not_available("akima_init"); }

c2def_section_type intpol_sec(double, double, double, const c2def_section_type& sec1, const c2def_section_type&) {
    not_available("intpol_sec");
    return sec1;
}

void get_body_pos(c2def_input_type&, double&, vec3& pos) {
    not_available("get_body_pos");
    pos = 0.0;
}

void get_body_twist(c2def_input_type&, double, double& twist) {
    not_available("get_body_twist");
    twist = 0.0;
}

void get_body_posnorientation(c2def_input_type&, double, vec3& pos, mat33& tsb) {
    not_available("get_body_posnorientation");
    pos = 0.0;
    tsb = 0.0;
}

void get_orientation_thetaz(const vec3&, double, mat33& tsb) {
    not_available("get_orientation_thetaz");
    tsb = 0.0;
}

}  // namespace topologi_c2def
