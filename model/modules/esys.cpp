#include "model/modules/esys.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/input_tools.h"
#include "utils/io/logging.h"
#include "utils/utils/string_utils.h"

namespace esys {
farray<esys_type, 1> esyss;
int nesys = 0;

namespace {

// The user libraries of external systems are not loaded in this build.
void not_available(const char* what) {
    logging::log_info_c(std::string(what) + " is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace

void esys_getindexbyname(std::string_view name, int& index) {
    index = 0;
    for (int i = 1; i <= nesys; ++i) {
        if (stringutils::trim_trailing_blanks(esyss(i).name) == stringutils::trim_trailing_blanks(name)) {
            index = i;
            return;
        }
    }
}

void esys_getbyname(std::string_view name, esys_type*& es) {
    int index = 0;
    esys_getindexbyname(name, index);
    es = index > 0 ? &esyss(index) : nullptr;
}

void esys_calc_initcond(esys_type&, int, const vec3&, const mat33&, const vec3&, const vec3&) {
    // No user library of an external system is bound in this build.
    input_tools::log_text("*** ERROR ***  ESYS subroutine '_calc_initcond' was called, but doesn't exist !");
}

void esys_initcond() {
    if (nesys > 0) not_available("esys::esys_initcond");
}

void esys_update(esys_type&, double) { not_available("esys::esys_update"); }

void esys_update_predictor(esys_type& es) {
    const body::newmark_type& nm = es.newmark != nullptr ? *es.newmark : body::newmark;
    const double dt = nm.deltat;
    for (int i = 1; i <= es.ndof; ++i) {
        es.predq(i) = es.qall(i) + dt * es.qalldot(i) + dt * dt * (1.0 - 2.0 * nm.beta) / 2.0 * es.qalldot2(i);
        es.predqdot(i) = es.qalldot(i) + (1.0 - nm.gamma) * dt * es.qalldot2(i);
    }
}

void esys_residual(esys_type& es) {
    for (int i = 1; i <= es.ndof; ++i) es.qres(i) = es.gres(i);
    if (es.ndof < 1) return;
    if (es.proc_residual == nullptr) {
        not_available("esys::esys_residual");
        return;
    }
    es.proc_residual(&es.data_slot, es.qall.data(), es.qalldot.data(), es.qalldot2.data(), es.qres.data());
}

void esys_increment(esys_type& es, double relax) {
    for (int i = 1; i <= es.ndof; ++i) es.qall(i) += relax * es.inc(i);
}

void esys_solve(esys_type&, int, const double*, int, double*, int) { not_available("esys::esys_solve"); }

void esys_allocate_added_stiffness(esys_type& es) {
    if (es.kadd.allocated()) return;
    es.kadd.allocate(es.ndof, es.ndof);
    es.kadd.fill(0.0);
}

void esys_exit(esys_type&) { not_available("esys::esys_exit"); }

}  // namespace esys
