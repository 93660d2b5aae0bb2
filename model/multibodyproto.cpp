/*
 * Runs a coupled multibody time simulation: readinput resets the modules and reads the model,
 * initialize builds the structure and its load links, and simulate steps until the stop time. Each
 * step predicts the states, then alternates residual, convergence test and solve. Within a
 * residual, body motion flows through the links to the aerodynamic, drag, hydrodynamic and soil
 * models, and their loads flow back before the structure's residual is formed. All of it works on
 * the shared structure strc and the Newmark data in body::newmark, so the calls must come in that
 * order.
 */
#include "multibodyproto.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "ffmt.h"
#include "model/aerodrag/aerodrag_calls.h"
#include "model/aerodrag/aerodrag_typesnvars.h"
#include "model/aeroload/aeroload_actions.h"
#include "model/aeroload/aeroload_calls.h"
#include "model/aeroload/aeroload_calls2.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/aeroload/blade_c2_def.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/dispatch/dll_calls.h"
#include "model/dll/dll_vars.h"
#include "model/dispatch/general_output.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/master_input.h"
#include "model/genout/genout_calc.h"
#include "model/dispatch/genout_calls.h"
#include "model/genout/genout_gtsdf_file.h"
#include "model/genout/genout_tarvik_file.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "model/hydroload/hydroload_addedmass.h"
#include "model/hydroload/hydroload_calls.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/modules/body.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/constraint.h"
#include "model/modules/constraint_typesnvars.h"
#include "model/modules/cpl_inout.h"
#include "model/modules/damping_fit.h"
#include "model/modules/esys.h"
#include "model/modules/force_class.h"
#include "model/modules/force_data.h"
#include "model/modules/handle.h"
#include "model/modules/modal.h"
#include "model/modules/modalsys.h"
#include "model/modules/pitchsensor.h"
#include "model/modules/solver.h"
#include "model/modules/solver_static.h"
#include "model/modules/structur.h"
#include "model/modules/superelement.h"
#include "model/modules/timoshenko.h"
#include "model/dispatch/visual.h"
#include "model/modules/visualization.h"
#include "model/multibodyproto_detail.h"
#include "model/soil/soil_calls.h"
#include "model/soil/soil_typesnvars.h"
#include "model/topologi/topologi_calls.h"
#include "model/topologi/topologi_constraint_dll.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "model/windturb/met_mast_wind.h"
#include "model/windturb/user_wind_dll.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_plyx.h"
#include "model/windturb/windturb_tshadow_jet.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "model/windturb/windturb_turb_export.h"
#include "model/windturb/windturb_typesnvars.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/string_utils.h"
#include "utils/version/buildinfo.h"

namespace {

// Wall-clock seconds since midnight.
float seconds_since_midnight() {
    // One clock reading supplies both the calendar fields and the fraction, so the two parts
    // belong to the same instant.
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const double seconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    // The local hour, minute and second give whole seconds, and the fractional part of the epoch
    // time is added. For example 01:02:03.25 becomes 3600 + 120 + 3 + 0.25 = 3723.25. Late in the
    // day a float of this size resolves steps of about 0.008 s, which is enough for reporting run
    // time.
    return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + (seconds - std::floor(seconds)));
}

}  // namespace

namespace multibodyproto {

// The one structure of the run. Links, views and structure_typesnvars::gpstrc hold addresses of it
// or of its bodies, so its body array must not be reallocated once links exist.
structur_type strc;
// The main body found by the latest name lookup. The link-building functions and fill_hub_link
// overwrite it for each item they handle, so its value does not survive a call to them.
topologi_typesnvars::main_body_input_type* mbdy = nullptr;
// True while the equations of motion are solved. correctorstep clears it once a superelement has
// been built; from then on steps advance time and evaluate loads without solving.
bool bsimulate = true;

namespace {

// ---- Steps of the aerodynamic and wind models --------------------------------------

// Post-initialisation: rotors of the aerodynamic blocks, each with the input of its block.
void aero_rotors_init() {
    rotor_list_type* rotors = aeroload_typesnvars::rotors_gl;
    if (rotors == nullptr) return;
    for (int i = 1; i <= rotors->nrotor; ++i) {
        rotor_type& rotor = rotors->rotor(i);
        input_tools::log_text("Initializing of aero rotor..." + std::string(stringutils::trim_trailing_blanks(rotor.name)));
        // Rotor i and input block i belong together by index. aeinps_gl is dereferenced without a
        // test of its own, so it must be set whenever rotors_gl is.
        aeroload_calls2::aeroload_init(rotor, aeroload_typesnvars::aeinps_gl->aeinp(i));
    }
}
// Post-initialisation: the free wind.
void wind_init() { windturb_calls::getwindspeed_init(); }
// The bodies of a main body as one contiguous range of the structure's bodies.
vec_view_t<body_type> body_range(const topologi_typesnvars::main_body_input_type& m) {
    vec_view_t<body_type> v;
    if (m.nbody_nr_vec < 1) return v;
    // Just the first and last body numbers are read, so the numbers in between must be
    // consecutive. Numbers 4, 5, 6 give a view that starts at body 4 with 3 entries. A main body
    // without bodies, or with a last number below the first, yields the view as constructed.
    const int first = m.body_nr_vec(1);
    const int last = m.body_nr_vec(m.nbody_nr_vec);
    if (last < first) return v;
    v.p = &strc.body(first);
    v.n = last - first + 1;
    return v;
}
// Whether an output block holds a hydro "totfrc" or "totmom" channel.
bool hydro_totals_wanted() {
    const output_list_type& outs = genout_typesnvars::gloutputs;
    for (int k = 1; k <= outs.count; ++k) {
        const output_type& o = outs.output(k);
        for (int i = 1; i <= o.nsensor; ++i) {
            const sensor_type& s = o.sensor(i);
            // Trailing blanks are cut before the comparison, so padded words still match, but the
            // match is case-sensitive and must cover the whole word.
            if (stringutils::trim_trailing_blanks(s.words(1)) != "hydro") continue;
            const std::string_view w2 = stringutils::trim_trailing_blanks(s.words(2));
            if (w2 == "totfrc" || w2 == "totmom") return true;
        }
    }
    return false;
}
// Post-initialisation: hydrodynamic elements and their links (only with hydrodynamics).
void hydro_links_init() {
    if (!hydroload_typesnvars::hydro_object) return;
    logging::log_info_c("Creating link between structure and hydrodynamics");
    // Models without hydrodynamics have returned above and keep their own symmetry settings. With
    // hydrodynamics the system is marked non-symmetric before the added mass goes into the bodies'
    // mass matrices further down.
    body::newmark.symmetry = 2;
    body::newmark.symmetric = false;
    hydroload_calls::hydroload_init();
    hydro_object_type& obj = *hydroload_typesnvars::hydro_object;
    // A negative element count gives an empty array here, and the loops below then do not run
    // either.
    gen_mbdy_link::hydrolinks.allocate(std::max(obj.nelm, 0));
    for (int i = 1; i <= obj.nelm; ++i) {
        hydro_element_type& el = obj.elm(i);
        mbdy = &topologi_mainbody_typesnvars::get_main_body_input_by_name(el.mbdy_name);
        // The link ties the element's sections to the contiguous bodies of its main body. The text
        // at the end names the element's main body for messages.
        gen_mbdy_link::genlink_create_link(gen_mbdy_link::hydrolinks(i), el.sec, &hydro_section_type::point,
                                           el.link_data, body_range(*mbdy), mbdy->nnodes,
                                           "hydro element on " + std::string(stringutils::trim_trailing_blanks(el.mbdy_name)));
    }
    // A separate pass after all links exist gives the elements their initial positions, which the
    // added mass step below works from.
    for (int i = 1; i <= obj.nelm; ++i) gen_mbdy_link::genlink_update_input(gen_mbdy_link::hydrolinks(i));
    // The added mass of the elements that follow the structure, into the bodies' mass matrices.
    for (int i = 1; i <= obj.nelm; ++i)
        if (obj.elm(i).addedmass && obj.elm(i).update_states)
            hydroload_addedmass::hydroload_addedmass_init(gen_mbdy_link::hydrolinks(i), obj.elm(i), obj.water);
    // Load totals of every link when an output channel asks for them.
    if (hydro_totals_wanted())
        for (int i = 1; i <= obj.nelm; ++i) {
            // The six load totals are allocated just when a channel needs them; otherwise totfrc
            // is left as it was. They start from zero so that an output before the first load
            // calculation reads defined values.
            gen_mbdy_link::hydrolinks(i).totfrc.allocate(6);
            gen_mbdy_link::hydrolinks(i).totfrc.fill(0.0);
        }
}
// Post-initialisation: soil elements, their links and the added stiffness and
// damping of the soil springs (only with soil).
void soil_links_init() {
    if (!soil_typesnvars::soil_object) return;
    logging::log_info_c("Creating link between structure and soil");
    // Runs before the element count is read and the links are made, while soil_postinit waits
    // until the links have passed the element motion on. Keep the two calls on their own sides of
    // the link loops.
    soil_calls::soil_preinit();
    soil_object_type& obj = *soil_typesnvars::soil_object;
    gen_mbdy_link::soillinks.allocate(std::max(obj.nelm, 0));
    for (int i = 1; i <= obj.nelm; ++i) {
        soil_element_type& el = obj.elm(i);
        mbdy = &topologi_mainbody_typesnvars::get_main_body_input_by_name(el.body_name);
        gen_mbdy_link::genlink_create_link(gen_mbdy_link::soillinks(i), el.sec, &soil_section_type::point,
                                           el.link_record, body_range(*mbdy), mbdy->nnodes,
                                           "soil element on " + std::string(stringutils::trim_trailing_blanks(el.body_name)));
    }
    // From here on the loops run over the links rather than over obj.nelm; both counts agree
    // because the array was allocated from it, with a negative count taken as zero.
    for (int i = 1; i <= gen_mbdy_link::soillinks.size(1); ++i)
        gen_mbdy_link::genlink_update_input(gen_mbdy_link::soillinks(i));
    soil_calls::soil_postinit();
    for (int i = 1; i <= gen_mbdy_link::soillinks.size(1); ++i) {
        // The load linker is handed the soil load function itself and derives the spring
        // stiffness, and below it the damping, numerically. This needs the links updated and
        // soil_postinit done.
        gen_mbdy_link::numerical_update_added_stiffness(&gen_mbdy_link::soillinks(i), soil_calls::get_soilload);
        gen_mbdy_link::numerical_update_added_damping(&gen_mbdy_link::soillinks(i), soil_calls::get_soilload);
    }
}
// Post-initialisation: links of the rotor blades and hubs (only with aero blocks).
void rotor_links_init() {
    rotor_list_type* rotors = aeroload_typesnvars::rotors_gl;
    if (rotors == nullptr) return;
    logging::log_info_c("Creating link between structure and aerodynamics");
    gen_mbdy_link::rotorslink.allocate(std::max(rotors->nrotor, 0));
    for (int i = 1; i <= rotors->nrotor; ++i) {
        rotor_type& rotor = rotors->rotor(i);
        aeinp_type& in = aeroload_typesnvars::aeinps_gl->aeinp(i);
        rotor_link_type& rl = gen_mbdy_link::rotorslink(i);
        // A negative blade count is treated as zero, so the rotor gets an empty blade link array
        // and just its hub link.
        const int nb = std::max(in.nblades_inp, 0);
        rl.bladelinks.allocate(nb);
        for (int j = 1; j <= nb; ++j) {
            // Each blade names the main body it is attached to. The name is copied into a string
            // of its own, so the lookup does not depend on the padded input field.
            const std::string name(stringutils::trim_trailing_blanks(in.blade_input(j).link));
            mbdy = &topologi_mainbody_typesnvars::get_main_body_input_by_name(name);
            rotor_blade_type& blade = rotor.blade(j);
            gen_mbdy_link::genlink_create_link(rl.bladelinks(j), blade.sec, blade.base_link, body_range(*mbdy),
                                               mbdy->nnodes,
                                               "blade " + std::to_string(j) + " of rotor " + std::to_string(i));
            // The blade link gets its motion at once, whereas the hub link filled below is first
            // updated by hub_links_update near the end of post_init.
            gen_mbdy_link::genlink_update_input(rl.bladelinks(j));
        }
        fill_hub_link(rl.hublink, in.hub_vec_mbdy, in.hub_vec_coo, in.hub_vec_node);
        // The hub link keeps the address of the rotor, so the rotor list must stay in place for as
        // long as the links are used.
        rl.hublink.hld = &rotor;
    }
}
// Post-initialisation: drag elements and their links (only with a drag block).
void aerodrag_links_init() {
    if (!aerodrag_typesnvars::aerodrag_object) return;
    logging::log_info_c("Creating link between structure and aerodrag");
    // Must run before the elements are linked below. The object was tested first, so a model
    // without a drag block never reaches this call.
    aerodrag_calls::aerodrag_init();
    aerodrag_object_type& obj = *aerodrag_typesnvars::aerodrag_object;
    gen_mbdy_link::aerodraglinks.allocate(std::max(obj.nelm, 0));
    for (int i = 1; i <= obj.nelm; ++i) {
        aerodrag_element_type& el = obj.elm(i);
        mbdy = &topologi_mainbody_typesnvars::get_main_body_input_by_name(el.mbdy_name);
        gen_mbdy_link::genlink_create_link(gen_mbdy_link::aerodraglinks(i), el.sec, &aerodrag_section_type::point,
                                           el.link_data, body_range(*mbdy), mbdy->nnodes,
                                           "aerodrag element on " + std::string(stringutils::trim_trailing_blanks(el.mbdy_name)));
    }
    for (int i = 1; i <= obj.nelm; ++i) gen_mbdy_link::genlink_update_input(gen_mbdy_link::aerodraglinks(i));
}
// Post-initialisation: hub links of the rotors from the present state.
void hub_links_update() {
    if (aeroload_typesnvars::rotors_gl == nullptr) return;
    for (int i = 1; i <= aeroload_typesnvars::rotors_gl->nrotor; ++i)
        gen_mbdy_link::hublink_update_input(gen_mbdy_link::rotorslink(i).hublink);
}
// Residual: the user wind libraries' outputs.
void user_wind_output_calc() { user_wind_dll::user_wind_dll_output_calc(); }
// Residual: motion in, loads and loads out of every rotor.
void rotor_loads(int iteration) {
    rotor_list_type* rotors = aeroload_typesnvars::rotors_gl;
    if (rotors == nullptr) return;
    // Just iteration 0 of a step counts as first; the load models receive this flag instead of the
    // iteration number.
    const bool first = iteration == 0;
    for (int i = 1; i <= rotors->nrotor; ++i) {
        rotor_link_type& rl = gen_mbdy_link::rotorslink(i);
        aeinp_type& in = aeroload_typesnvars::aeinps_gl->aeinp(i);
        // All blades and the hub receive the present motion before the rotor's loads are computed,
        // because the load calculation takes the rotor as a whole. The resulting blade loads go
        // back to the structure in a second loop.
        for (int j = 1; j <= in.nblades_inp; ++j) gen_mbdy_link::genlink_update_input(rl.bladelinks(j));
        gen_mbdy_link::hublink_update_input(rl.hublink);
        aeroload_calls::get_aeroload(rotors->rotor(i), in, first, true);
        for (int j = 1; j <= in.nblades_inp; ++j) gen_mbdy_link::genlink_update_distforce(rl.bladelinks(j));
    }
}
// Residual: drag element motion, loads and loads out. The motion in and the
// loads out go through the drag links of the load linker.
void aerodrag_loads(bool first) {
    const auto& obj = aerodrag_typesnvars::aerodrag_object;
    if (obj)
        for (int i = 1; i <= obj->nelm; ++i)
            if (obj->elm(i).update_states) gen_mbdy_link::genlink_update_input(gen_mbdy_link::aerodraglinks(i));
    // Called even when there is no drag object, unlike the link loops around it.
    aerodrag_calls::get_aerodragload(first);
    if (obj)
        for (int i = 1; i <= obj->nelm; ++i) gen_mbdy_link::genlink_update_distforce(gen_mbdy_link::aerodraglinks(i));
}
// Residual: the wind field export.
void wind_export(bool first) { windturb_calls::export_windfield(first); }
// Residual: hydrodynamic element motion, loads, distributed and concentrated loads out.
void hydro_loads(bool first) {
    const auto& obj = hydroload_typesnvars::hydro_object;
    if (obj)
        for (int i = 1; i <= obj->nelm; ++i)
            if (obj->elm(i).update_states) gen_mbdy_link::genlink_update_input(gen_mbdy_link::hydrolinks(i));
    hydroload_calls::get_hydroload(first);
    if (obj)
        for (int i = 1; i <= obj->nelm; ++i) {
            gen_mbdy_link::genlink_update_distforce(gen_mbdy_link::hydrolinks(i));
            // Concentrated loads are passed on besides the distributed ones; the drag, soil and
            // blade links have just the distributed part.
            gen_mbdy_link::genlink_update_cforce(gen_mbdy_link::hydrolinks(i));
        }
}
// Residual: soil element motion, loads and loads out.
void soil_loads() {
    const auto& obj = soil_typesnvars::soil_object;
    if (obj)
        for (int i = 1; i <= obj->nelm; ++i) gen_mbdy_link::genlink_update_input(gen_mbdy_link::soillinks(i));
    // Soil elements take new motion in every residual, with no update_states test, so the loads
    // here belong to the present state.
    soil_calls::get_soilload();
    if (obj)
        for (int i = 1; i <= obj->nelm; ++i) gen_mbdy_link::genlink_update_distforce(gen_mbdy_link::soillinks(i));
}

void log_fixed(const std::string& text) { logging::log_plain_line(text); }

// ---- Static equilibrium ----------------------------------------------------------------

void static_solution() {
    const double deltat = body::newmark.deltat;
    // A zero step makes correctorandupdate skip its velocity and acceleration formulas, so the
    // iteration changes displacements without creating inertia or damping terms from them. The
    // saved step size must be put back before the time loop starts.
    body::newmark.deltat = 0.0;
    solver_static::solver_static_init_static(solver_static::solver_statics);
    bool converged = false;
    double f = 0.0, c = 0.0, inc = 0.0;
    // Each pass tests the present state first and solves only if it has not converged, so an
    // accepted state is not moved any further. With max_iterations = 10 the residual is formed for
    // k = 0 to 9, and failure at k = 9 ends the run.
    for (int k = 0; k < body::solver_var.max_iterations;) {
        residual(k);
        check_convergence(converged, f, c, inc);
        if (!converged && k >= body::solver_var.max_iterations - 1) {
            input_tools::log_text("*** ERROR *** Static solution has not converged!");
            input_tools::stop_run();
        }
        if (converged) break;
        ++k;
        solver_static::solver_static_update_static(*solver_static::solver_statics);
        solver_static::solver_static_solve_static(*solver_static::solver_statics);
        // The solved increment is scaled by the relaxation factor, the same one the time steps
        // use.
        structur::structure_increment(strc, body::solver_var.solver_relax);
    }
    // The static solver's data are released before the dynamic solver is initialised in post_init.
    solver_static::solver_static_delete(*solver_static::solver_statics);
    body::newmark.deltat = deltat;
    global_vars::global.timestep_nr = 0;
}

// In index order, one sum (the convergence tests compare it with limits).
double sum_of_squares(const farray<double, 1>& v) {
    double s = 0.0;
    // An unallocated vector contributes nothing, the same as an empty one.
    if (!v.allocated()) return s;
    const double* x = v.data();
    const int n = v.size(1);
    for (int i = 0; i < n; ++i) s += x[i] * x[i];
    return s;
}

// The sums of squares of two vectors, each in index order; the two sums go
// side by side through the entries the vectors have in common.
void sums_of_squares(const farray<double, 1>& u, const farray<double, 1>& v, double& su, double& sv) {
    // Unallocated vectors count as length zero, so their null pointers are never read.
    const int nu = u.allocated() ? u.size(1) : 0, nv = v.allocated() ? v.size(1) : 0;
    const double* x = u.allocated() ? u.data() : nullptr;
    const double* y = v.allocated() ? v.data() : nullptr;
    const int n = nu < nv ? nu : nv;
    double a = 0.0, b = 0.0;
    // Handles the shared length, and the loops after it finish the longer vector. With lengths 5
    // and 3, three entries go side by side and the last two of u follow alone. Each sum still adds
    // its own entries in index order, which keeps its rounding the same as in sum_of_squares.
    for (int i = 0; i < n; ++i) {
        a += x[i] * x[i];
        b += y[i] * y[i];
    }
    for (int i = n; i < nu; ++i) a += x[i] * x[i];
    for (int i = n; i < nv; ++i) b += y[i] * y[i];
    su = a;
    sv = b;
}

// Gives the Euclidean norm for sums below 1e10 and the bare sum from there on: 4 becomes 2, while
// 1e12 stays 1e12. The order of magnitudes is kept, since every root returned is below 1e5. A NaN
// fails the comparison and is returned unchanged, so it can never pass the convergence limits.
double norm_or_sum(double sum) { return sum < 1.0e10 ? std::sqrt(sum) : sum; }

}  // namespace

// ---- Reading and initialisation ------------------------------------------------------

void reset_model_state() {
    // The holders of links and views into the records go first, then the
    // records themselves.
    genout_typesnvars::reset_state();
    // Each module restores its own variables. When a module with run-time state is added, its
    // reset belongs in this list, before the modules whose records it points into.
    genout_tools::reset_state();
    genout_calc::reset_state();
    genout_gtsdf_file::reset_state();
    genout_tarvik_file::reset_state();
    genout_calls::reset_state();
    gen_mbdy_link::reset_state();
    solver::reset_state();
    solver_static::reset_state();
    modal::reset_state();
    modalsys::reset_state();
    damping_fit::reset_state();
    superelement::reset_state();
    visual::reset_state();
    visualization::reset_state();
    pitchsensor::reset_state();
    handle::reset_state();
    force_class::reset_state();
    force_data::reset_state();
    constraint_typesnvars::reset_state();
    body_typesnvars::reset_state();
    structure_typesnvars::reset_state();
    // The content is replaced but the address of strc stays the same. Addresses of its former
    // bodies become invalid here, which is why the link and solver modules come earlier.
    strc = structur_type{};
    mbdy = nullptr;
    bsimulate = true;
    body::reset_state();
    esys::reset_state();
    cpl_inout::reset_state();
    topologi_constraint_dll::reset_state();
    topologi_mainbody_typesnvars::reset_state();
    topologi_typesnvars::reset_state();
    topologi_calls::reset_state();
    quenmar2_calls::reset_state();
    model_data::reset_state();
    aeroload_actions::reset_state();
    aeroload_dynstall_ateflap::reset_state();
    aeroload_noise::reset_state();
    aeroload_typesnvars::reset_state();
    blade_c2_def::reset_state();
    windturb_typesnvars::reset_state();
    windturb_tshadow_jet::reset_state();
    windturb_tshadow_pot::reset_state();
    windturb_turb_export::reset_state();
    windturb_plyx::reset_state();
    windturb_calls::reset_state();
    met_mast_wind::reset_state();
    user_wind_dll::reset_state();
    hydroload_typesnvars::reset_state();
    soil_typesnvars::reset_state();
    aerodrag_typesnvars::reset_state();
    dll_vars::reset_state();
    general_output::reset_state();
    master_input::reset_state();
    global_vars::reset_state();
}

void readinput(std::string_view filename) {
    // Resetting first lets several models be read one after another in the same process without
    // values carried over. The global defaults are then set before the input file can overwrite
    // them.
    reset_model_state();
    global_vars::global_vars_init();
    // The stored name is limited to 1024 characters; the file itself is opened with the full name
    // passed in.
    global_vars::global.model_filename = std::string(filename.substr(0, 1024));
    logging::log_info_c("Opening main command file: " + std::string(stringutils::trim_trailing_blanks(filename)));
    // With the error code the directory query does not throw on a failed lookup; the run then goes
    // on and just the log line is left out.
    std::error_code ec;
    const std::filesystem::path dirname = std::filesystem::current_path(ec);
    if (!ec) logging::log_info_c("Current directory is " + dirname.string());
    master_input::read_inputfile(filename);
}

// The two halves can also be called separately, but always in this order, because post_init works
// on the structure that pre_init sets up.
void initialize() {
    pre_init();
    post_init();
}

void pre_init() {
    logging::log_info_c("Initialization of structure");
    timoshenko::init_stiff_damp();
    // The common Newmark record comes first, since the external systems below either copy its step
    // size or share the record itself.
    body::newmark_initialise(body::newmark);
    for (int i = 1; i <= esys::nesys; ++i) {
        esys_type& es = esys::esyss(i);
        // A system with a record of its own keeps it but takes over the common step size, set
        // before the record is initialised. A system without one points to the common record, so
        // it sees later changes of step size, such as the zero step in static_solution.
        if (es.newmark != nullptr && es.newmark != &body::newmark) {
            es.newmark->deltat = body::newmark.deltat;
            body::newmark_initialise(*es.newmark);
        } else {
            es.newmark = &body::newmark;
        }
    }
    topologi_calls::topologi_init(strc);
    // Gives other modules access to the structure. correctorstep also goes through this pointer
    // when it stops the motion for a superelement.
    structure_typesnvars::gpstrc = &strc;
}

// Completes the model in dependency order: load models before their links, links and states before
// visualisation and output, the optional static equilibrium last but one. The dynamic solver is
// initialised at the end, so it starts from the state the static solution may have changed.
void post_init() {
    auto& g = global_vars::global;
    if (g.animation) structur::structure_animation_header(strc, *g.animation, 256);
    structur::structure_initialise_globals(strc);
    // The multipliers start from zero; models whose lambda was never allocated skip this.
    if (constraint_typesnvars::lambda.allocated()) constraint_typesnvars::lambda.fill(0.0);
    aero_rotors_init();
    wind_init();
    dll_calls::call_dll_init_all();
    for (int i = 1; i <= force_data::nforce_classs; ++i) force_class::force_class_initialise(force_data::force_classs(i));
    hydro_links_init();
    soil_links_init();
    rotor_links_init();
    aerodrag_links_init();
    // Brings bodies, external systems and constraints to the initial state, in that order, so what
    // follows reads updated values.
    for (int i = 1; i <= strc.nbody; ++i) body::body_update_t(strc.body(i), false, true);
    for (int i = 1; i <= esys::nesys; ++i) esys::esys_update(esys::esyss(i), 0.0);
    for (int i = 1; i <= strc.ncstr; ++i) constraint::constraint_update(strc.cstr(i));
    if (g.visualization) {
        // Needs the finished rotor links and the updated bodies, because the geometry and the
        // first stored row are taken from them.
        visualization::init_visualization(strc, gen_mbdy_link::rotorslink);
        visualization::structure_visualization(strc, gen_mbdy_link::rotorslink);
    }
    topologi_calls::topologi_write(strc);
    genout_calls::init_output();
    // Reference for the elapsed time in finalize, so the reported time covers the static solution
    // and the time loop but not the reading and setup before it.
    g.start_clock = seconds_since_midnight();
    g.time = 0.0;
    g.timestep_nr = 0;
    // The hub links were filled but not updated in rotor_links_init. They get their motion here,
    // before the static solution evaluates rotor loads.
    hub_links_update();
    if (g.initial_condition == 2) static_solution();
    solver::solver_initialise();
}

void fill_hub_link(hublink_type& hub, std::string_view hub_name, int hub_axis, int hub_node) {
    // The special name selects body 2 of the structure and hub vector 2 and ignores hub_axis. Any
    // other name is looked up as a main body, whose first body becomes the shaft. The node check
    // further down applies to both cases.
    if (stringutils::trim_trailing_blanks(hub_name) == "old_input") {
        if (strc.nbody < 2) logging::log_error_c("hub_vec old_input needs a second body in the structure");
        hub.shaft = &strc.body(2);
        hub.hubvec = 2;
    } else {
        mbdy = &topologi_mainbody_typesnvars::get_main_body_input_by_name(hub_name);
        if (mbdy->nbody_nr_vec < 1)
            logging::log_error_c("hub_vec main body " + std::string(stringutils::trim_trailing_blanks(hub_name)) +
                                 " has no body");
        hub.shaft = &strc.body(mbdy->body_nr_vec(1));
        // The sign is allowed, so -3 to 3 passes except for 0.
        if (hub_axis == 0 || hub_axis < -3 || hub_axis > 3)
            logging::log_error_ci("hub_vec axis must be 1, 2, 3, -1, -2 or -3; got", hub_axis);
        hub.hubvec = hub_axis;
    }
    // A body of nelem elements has nelem + 1 nodes, so with 10 elements the accepted values are 0
    // to 11. Zero is accepted besides the node numbers and is stored as it is.
    if (hub_node < 0 || hub_node > hub.shaft->nelem + 1)
        logging::log_error_ci("hub_vec node lies outside the shaft body " + hub.shaft->name + "; node", hub_node);
    hub.hubnode = hub_node;
}

// ---- Time loop -----------------------------------------------------------------------

void simulate() {
    input_tools::log_text("Starting simulation");
    int b1 = 0, e1 = 0, b2 = 0, e2 = 0, cmax = 0;
    // Reports the constraint residual of the initial state before any step is taken. Of the
    // locations just the constraint number is used, and it stays 0 when no constraint has a
    // nonzero residual.
    check_convergence_loc(b1, e1, b2, e2, cmax);
    bool converged = false;
    double f = 0.0, c = 0.0, inc = 0.0;
    check_convergence(converged, f, c, inc);
    const double limit = body::solver_var.convergence_limits(3);
    log_fixed("Constraint residual is " + detail::general(c, 4) + (c >= limit ? " >= " : " < ") +
              detail::general(limit, 2) + ". Max residual in constraint " + std::to_string(cmax));
    // Time is tested before a step, so the last step may pass the stop time. With a step of 0.1
    // and a stop at 0.25 the steps end at 0.1, 0.2 and 0.3.
    while (global_vars::global.time_stop > global_vars::global.time) {
        predictorstep();
        correctorstep();
    }
    finalize();
}

void predictorstep() {
    auto& g = global_vars::global;
    ++g.timestep_nr;
    // Time comes from the step number rather than from repeated addition, so rounding errors do
    // not build up. The counter is raised first: with a step of 0.02 the first step is at 0.02 and
    // the third at 0.06.
    g.time = static_cast<double>(g.timestep_nr) * body::newmark.deltat;
    // Once the motion is stopped, just the clock advances and the states keep their values.
    if (!bsimulate) return;
    structur::structure_update_predictor(strc);
    const double acc_per_dq = body::newmark.acc_per_dq;
    for (int i = 1; i <= strc.nbody; ++i) {
        body_type& b = strc.body(i);
        for (int k = 1; k <= 3; ++k) b.tdotold(k) = b.tdot(k);
        b.eulerold = b.euler;
        // Starts the step with the displacement that reproduces the present acceleration, the
        // inverse of the formula in correctorandupdate. With acc_per_dq = 100, predq = 0.5 and
        // acceleration 2 the start is 0.52, and (0.52 - 0.5) * 100 gives 2 again. Both places must
        // use the same factor.
        for (int k = 1; k <= b.ntot; ++k) b.qall(k) = b.predq(k) + b.qalldot2(k) / acc_per_dq;
    }
    for (int k = 1; k <= esys::nesys; ++k) {
        esys_type& es = esys::esyss(k);
        esys::esys_update_predictor(es);
        for (int j = 1; j <= es.ndof; ++j) es.qall(j) = es.predq(j) + es.qalldot2(j) / acc_per_dq;
    }
    // In coupled runs the states are updated here, ahead of the corrector. residual then leaves
    // out its own update at iteration 0, so the first iteration does not do it twice.
    if (cpl_inout::is_fsi || cpl_inout::is_velnor) correctorandupdate(true);
}

void correctorstep() {
    auto& g = global_vars::global;
    const auto& sv = body::solver_var;
    g.niter = 0;
    bool converged = false;
    // Iterates residual, test and solve until the limits are met. With max_iterations = 10 a
    // failure at niter = 9 is reported. If continuing is allowed the loop ends there and the state
    // is accepted; otherwise one more solve follows, niter becomes 10, and the block after the
    // loop stops the run.
    for (;;) {
        if (g.niter >= sv.max_iterations) break;
        residual(g.niter);
        // With the motion stopped, a single residual evaluation is enough to bring the loads to
        // the new time.
        if (!bsimulate) {
            converged = true;
            break;
        }
        double f = 0.0, c = 0.0, inc = 0.0;
        check_convergence(converged, f, c, inc);
        if (!converged && g.niter >= sv.max_iterations - 1) {
            detail::convergence_report(f, c, inc);
            if (sv.on_no_convergence) {
                input_tools::log_text("continuing...");
                converged = true;
                break;
            }
        }
        if (converged) break;
        ++g.niter;
        solver::solver_solve(strc);
        structur::structure_increment(strc, body::solver_var.solver_relax);
    }
    detail::iteration_statistics(g.niter);
    if (g.niter >= sv.max_iterations) {
        if (sv.on_no_convergence) {
            input_tools::log_line(ffmt::line() << "Maximum iterations exceeded at time step: " << g.timestep_nr
                                               << "  ! Continuing");
        } else {
            input_tools::log_text("Maximum iterations exceeded ! Stopping");
            input_tools::log_line(ffmt::line() << "Time step : " << g.timestep_nr);
            // Completes the output before the stop, so the steps computed so far are kept.
            genout_calls::end_output();
            input_tools::stop_run();
        }
    }
    // Output is taken once per step, after the iterations, so it shows the accepted state.
    genout_calls::do_output();
    auto& sin = topologi_typesnvars::structure_input;
    // Runs in the first step at or after the requested time and clears its own flag first, so it
    // happens once in a run.
    if (sin && sin->system_eigenanalysis && g.time >= sin->system_eigenanalysis_time) {
        sin->system_eigenanalysis = false;
        modalsys::modalsys_do_structure(sin->system_eigenanalysis_file_name, sin->system_eigenanalysis_standard_form,
                                        sin->system_eigenanalysis_nmodes);
    }
    for (int e = 1; e <= superelement::nsuperelement; ++e) {
        superelement::superelement_type& se = superelement::superelements(e);
        // Called in every step with the present time. The first one found built ends the motion:
        // bsimulate goes false and velocities and accelerations are zeroed. That superelement gets
        // its first update in the next step; others already built and later in the list are
        // updated in this same step.
        superelement::superelement_initialise(se, g.time);
        if (se.built && bsimulate) {
            bsimulate = false;
            structur_type& s = *structure_typesnvars::gpstrc;
            for (int i = 1; i <= s.nbody; ++i) {
                s.body(i).qalldot.fill(0.0);
                s.body(i).qalldot2.fill(0.0);
            }
            for (int k = 1; k <= esys::nesys; ++k) {
                esys::esyss(k).qalldot.fill(0.0);
                esys::esyss(k).qalldot2.fill(0.0);
            }
        } else if (se.built) {
            superelement::superelement_update(se);
        }
    }
}

void echo_version() {
    char v[7];
    get_version(v);
    // Exactly seven characters are taken, so the buffer needs no terminating zero.
    std::string text = "Tarvik2MB " + std::string(v, 7) + " " + buildinfo::default_build_info().git_tag;
    // Stored with at most 64 characters, and the log line shows this shortened text.
    global_vars::global.version = input_tools::cut(text, 64);
    input_tools::log_text("Tarvik2MB version: " + std::string(stringutils::trim_trailing_blanks(global_vars::global.version)));
}

// ---- Residual and corrector update ------------------------------------------------------

void residual(int iteration) {
    const bool first = iteration == 0;
    const bool coupled = cpl_inout::is_fsi || cpl_inout::is_velnor;
    // In the time loop of a coupled run predictorstep has already done this update for iteration
    // 0. Otherwise it must come before every load model, since it starts the bodies' external
    // loads afresh and later loads are added to them.
    if (!(coupled && first)) correctorandupdate(first);
    force_class::force_class_update_all(global_vars::global.time);
    user_wind_output_calc();
    rotor_loads(iteration);
    aerodrag_loads(first);
    wind_export(first);
    hydro_loads(first);
    soil_loads();
    dll_calls::call_dll_all(first);
    // Constraints are updated at the present time after the loads, and the structure's residual
    // comes last because it gathers both.
    for (int c = 1; c <= strc.ncstr; ++c) constraint::constraint_update_t(strc.cstr(c), global_vars::global.time);
    structur::structure_residual(strc);
}

void correctorandupdate(bool first_iteration) {
    const auto& nm = body::newmark;
    // Applies the Newmark relations; a zero step, as in the static solution, leaves velocities and
    // accelerations alone.
    if (nm.deltat > 0.0) {
        // Over the plain storage of each body's five vectors.
        const double acc_per_dq = nm.acc_per_dq, vel_per_dacc = nm.vel_per_dacc;
        for (int i = 1; i <= strc.nbody; ++i) {
            body_type& b = strc.body(i);
            const int n = b.ntot;
            // Bodies without degrees of freedom are passed over before their storage is touched.
            if (n < 1) continue;
            double* acc = b.qalldot2.data();
            double* vel = b.qalldot.data();
            const double* q = b.qall.data();
            const double* pq = b.predq.data();
            const double* pv = b.predqdot.data();
            for (int k = 0; k < n; ++k) {
                // The distance from the predicted displacement gives the acceleration, and its
                // share of the predicted velocity gives the velocity. With q - pq = 0.02,
                // acc_per_dq = 100, pv = 1 and vel_per_dacc = 0.05, the acceleration is 2 and the
                // velocity 1.1.
                const double a = (q[k] - pq[k]) * acc_per_dq;
                acc[k] = a;
                vel[k] = pv[k] + vel_per_dacc * a;
            }
        }
        for (int j = 1; j <= esys::nesys; ++j) {
            esys_type& es = esys::esyss(j);
            for (int k = 1; k <= es.ndof; ++k) {
                // The same relations for the external systems, with the factors of the common
                // Newmark record, as in predictorstep.
                es.qalldot2(k) = (es.qall(k) - es.predq(k)) * nm.acc_per_dq;
                es.qalldot(k) = es.predqdot(k) + nm.vel_per_dacc * es.qalldot2(k);
            }
        }
    }
    // Each body's update starts its external loads (QEXTALL and the element
    // load vectors) from zero with its gravity shares.
    for (int i = 1; i <= strc.nbody; ++i) body::body_update_t(strc.body(i), true, true, true);
    for (int j = 1; j <= esys::nesys; ++j) esys::esys_update(esys::esyss(j), global_vars::global.time);
    // Sensors follow the bodies so that they read the updated motion, and they learn whether this
    // is the first iteration of the step.
    for (int s = 1; s <= pitchsensor::npitchsensor; ++s)
        pitchsensor::pitchsensor_update(pitchsensor::pitchsensors(s), first_iteration);
}

// ---- Convergence checks ------------------------------------------------------------------

void check_convergence(bool& converged, double& force_residual, double& constraint_residual, double& increment) {
    // Sums over all bodies and external systems together, not per item: increments of 3 in one
    // body and 4 in another give a norm of 5. Constraints enter just the constraint residual. All
    // three results are returned even when the test fails, for the reports.
    converged = false;
    double fsum = 0.0, isum = 0.0, csum = 0.0;
    for (int i = 1; i <= strc.nbody; ++i) {
        double si = 0.0, sf = 0.0;
        sums_of_squares(strc.body(i).inc, strc.body(i).totres, si, sf);
        isum += si;
        fsum += sf;
    }
    for (int j = 1; j <= esys::nesys; ++j) {
        double sf = 0.0, si = 0.0;
        sums_of_squares(esys::esyss(j).totres, esys::esyss(j).inc, sf, si);
        fsum += sf;
        isum += si;
    }
    for (int c = 1; c <= strc.ncstr; ++c) csum += sum_of_squares(strc.cstr(c).geq);
    force_residual = norm_or_sum(fsum);
    constraint_residual = norm_or_sum(csum);
    increment = norm_or_sum(isum);
    const auto& lim = body::solver_var.convergence_limits;
    // The limits are ordered force, increment, constraint, unlike the output arguments. Each value
    // must lie strictly below its limit, so a limit of zero can never be met.
    if (force_residual < lim(1) && constraint_residual < lim(3) && increment < lim(2)) converged = true;
}

void check_convergence_loc(int& body_force, int& esys_force, int& body_increment, int& esys_increment,
                           int& constraint) {
    // Finds the item with the largest sum of squares in each group. An output is written just when
    // a sum exceeds the largest so far, starting from zero, so callers must preset the outputs to
    // 0, and among equal sums the first item wins.
    double bf = 0.0, bi = 0.0, ef = 0.0, ei = 0.0, cm = 0.0;
    for (int i = 1; i <= strc.nbody; ++i) {
        const double si = sum_of_squares(strc.body(i).inc);
        if (si > bi) bi = si, body_increment = i;
        const double sf = sum_of_squares(strc.body(i).totres);
        if (sf > bf) bf = sf, body_force = i;
    }
    for (int j = 1; j <= esys::nesys; ++j) {
        const double sf = sum_of_squares(esys::esyss(j).totres);
        if (sf > ef) ef = sf, esys_force = j;
        const double si = sum_of_squares(esys::esyss(j).inc);
        if (si > ei) ei = si, esys_increment = j;
    }
    for (int c = 1; c <= strc.ncstr; ++c) {
        const double s = sum_of_squares(strc.cstr(c).geq);
        if (s > cm) cm = s, constraint = c;
    }
}

// ---- Corrector step reports -----------------------------------------------------------------

namespace detail {

// Formats into a field of 40 characters, wide enough for the value, and cuts the blanks on both
// sides so the number can stand inside a sentence. A field of blanks gives an empty string.
std::string general(double x, int d) {
    const std::string s = ffmt::g(x, 40, d);
    const auto first = s.find_first_not_of(' ');
    const auto last = s.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
}

void iteration_statistics(int iterations) {
    auto& g = global_vars::global;
    // With reporting at every step there is nothing to average, so the statistics fields are left
    // alone.
    if (g.log_nsteps == 1) {
        input_tools::log_line(ffmt::line() << "Global time = " << g.time << " Iter = " << iterations);
        return;
    }
    // Between reports iter_mean holds the running sum; it becomes a mean just at the report. For
    // log_nsteps = 3 and iterations 2, 4, 3 the sum goes 2, 6, 9 and the report shows minimum 2,
    // mean 3.00 and maximum 4.
    const double sum = g.iter_mean + iterations;
    g.iter_min = std::min(g.iter_min, iterations);
    g.iter_max = std::max(g.iter_max, iterations);
    // Counts 1 to log_nsteps and starts again at 1 after a report: for 3 steps it runs 1, 2, 3, 1.
    g.log_counter = (g.log_counter == g.log_nsteps ? 0 : g.log_counter) + 1;
    if (g.log_counter != g.log_nsteps) {
        g.iter_mean = sum;
        return;
    }
    const double mean = sum / g.log_nsteps;
    g.iter_mean = mean;
    log_fixed("Global time " + ffmt::f(g.time, 10, 5) + "    Iterations: Min " + ffmt::i(g.iter_min, 3) + "  Mean " +
              ffmt::f(mean, 6, 2) + "  Max " + ffmt::i(g.iter_max, 3));
    // Start values for the next interval, chosen so that an ordinary iteration count replaces both
    // the minimum and the maximum.
    g.iter_min = 500;
    g.iter_max = 0;
    g.iter_mean = 0.0;
}

void convergence_report(double force_residual, double constraint_residual, double increment) {
    // Locations that no item holds name nobody: their outputs start at 0.
    int b1 = 0, e1 = 0, b2 = 0, e2 = 0, cmax = 0;
    check_convergence_loc(b1, e1, b2, e2, cmax);
    input_tools::log_text("Solver seems not to converge:");
    const auto& lim = body::solver_var.convergence_limits;
    auto body_name = [](int i) {
        // An index of 0 means no item had a residual above zero, and the name is then left empty.
        if (i < 1 || i > strc.nbody) return std::string();
        return std::string(stringutils::trim_trailing_blanks(strc.body(i).name));
    };
    auto esys_name = [](int i) {
        if (i < 1 || i > esys::nesys) return std::string();
        return std::string(stringutils::trim_trailing_blanks(esys::esyss(i).name));
    };
    auto line = [&](const char* what, double value, double limit, int b, int e) {
        std::string text = std::string(what) + general(value, 4) + (value >= limit ? " >= " : " < ") +
                           general(limit, 2) + ". Max residual in body " + body_name(b);
        // The external system part is left out in models that have none.
        if (esys::nesys != 0) text += " and external system " + esys_name(e);
        log_fixed(text);
    };
    // Each value is printed next to its own limit, so the sign shows which criterion failed; the
    // limit indices match those in check_convergence.
    line("Force residual is ", force_residual, lim(1), b1, e1);
    line("Increment residual is ", increment, lim(2), b2, e2);
    log_fixed("Constraint residual is " + general(constraint_residual, 4) +
              (constraint_residual >= lim(3) ? " >= " : " < ") + general(lim(3), 2) +
              ". Max residual in constraint " + std::to_string(cmax));
}

}  // namespace detail

}  // namespace multibodyproto

void finalize() {
    // Output files still open are completed before the libraries close.
    genout_calls::close_open_outputs();
    dll_calls::call_dll_close_all();
    for (int k = 1; k <= esys::nesys; ++k) esys::esys_exit(esys::esyss(k));
    // Both times are seconds since local midnight, so the difference is the run time within one
    // day.
    const float elapsed = seconds_since_midnight() - global_vars::global.start_clock;
    input_tools::log_line(ffmt::line() << "Elapsed time : " << static_cast<double>(elapsed));
    // Comes last, because the elapsed time above still goes to the log.
    logging::close_log();
}
