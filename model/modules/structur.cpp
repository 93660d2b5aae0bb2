#include "model/modules/structur.h"

#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/modules/esys.h"
#include "utils/io/logging.h"

namespace structur {

void inc_body_array(structur_type& structure) {
    if (structure.nbody < 1) {
        structure.nbody = 1;
        structure.body.allocate(1);
    } else {
        structure.nbody += 1;
        structure.body.grow(structure.nbody);
    }
    body_typesnvars::bodies = vec_view_t<body_type>{structure.body.data(), structure.nbody};
}

void inc_constraint_array(structur_type& structure) {
    if (structure.ncstr < 1) {
        structure.ncstr = 1;
        structure.cstr.allocate(1);
    } else {
        structure.ncstr += 1;
        structure.cstr.grow(structure.ncstr);
    }
}

void structure_initialise_globals(structur_type& structure) {
    using namespace constraint_typesnvars;
    nceq = 0;
    for (int i = 1; i <= structure.ncstr; ++i) nceq += structure.cstr(i).neq;
    if (dlambda.allocated()) dlambda.deallocate();
    if (lambda.allocated()) lambda.deallocate();
    const int n = nceq > 0 ? nceq : 0;
    dlambda.allocate(n);
    lambda.allocate(n);
    lambda.fill(0.0);
    int k = 1;
    for (int i = 1; i <= structure.ncstr; ++i) {
        constraint_type& c = structure.cstr(i);
        c.lambda = c.neq > 0 ? vec_view{lambda.data() + (k - 1), c.neq} : vec_view{};
        if (c.neq > 0) k += c.neq;
    }
}

namespace {

void not_available(const char* name) {
    logging::log_info_c(std::string(name) + " is not available in this build.");
    quenmarglobals::error_flag = true;
}

// Bodies or external systems: something for the structure's system to do.
bool has_states(const structur_type& structure) { return structure.nbody > 0 || esys::nesys > 0; }

}  // namespace

void structure_animation_header(structur_type&, std::string_view, int) {
    not_available("structur::structure_animation_header");
}

void structure_update_predictor(structur_type& structure) {
    for (int i = 1; i <= structure.nbody; ++i) body::body_update_predictor(structure.body(i));
}

void structure_increment(structur_type& structure, const body::solver_var_type&) {
    if (has_states(structure)) not_available("structur::structure_increment");
}

void structure_residual(structur_type& structure) {
    if (has_states(structure)) not_available("structur::structure_residual");
}

}  // namespace structur
