#include "model/dispatch/genout_calls.h"

#include <algorithm>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/aeroload/aeroload_output.h"
#include "model/aeroload/aeroload_output_mr.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/dispatch/output_at.h"
#include "model/dll/dll_output.h"
#include "model/dll/dll_vars.h"
#include "model/dispatch/general_output.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_gtsdf_file.h"
#include "model/genout/genout_plyxint_file.h"
#include "model/genout/genout_tarvik_file.h"
#include "model/genout/genout_tarvikbin_file.h"
#include "model/genout/genout_tools.h"
#include "model/hydroload/hydroload_output.h"
#include "model/modules/body_output.h"
#include "model/modules/esys.h"
#include "model/modules/force_class.h"
#include "model/modules/structur.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/visualization.h"
#include "model/topologi/topologi_constraint.h"
#include "model/topologi/topologi_mainbody_output.h"
#include "model/windturb/windturb_output.h"
#include "model/windturb/windturb_typesnvars.h"
#include "model/windturb/windturb_wake_calls.h"
#include "utils/utils/string_utils.h"

namespace genout_calls {

namespace {

// A result file took no more rows and the run is being ended.
bool stopping = false;

using genout_typesnvars::gloutputs;

// Solver step of a time: halves rounded away from zero.
int step_of(double t) { return input_tools::nint(t / global_vars::global.deltat); }

// Every output window that would end later ends at the current step.
void end_windows_now() {
    const int h = step_of(global_vars::global.time);
    for (int i = 1; i <= gloutputs.count; ++i) {
        output_type& object = gloutputs.output(i);
        if (h < object.last_step) object.last_step = h;
    }
}

// One protocol action of the object, with a blank value record and sensor 1.
void send(std::string_view action, output_type& object) {
    output_value_type blank;
    genout_tools::put_output(1, blank, action, object);
}

// The owners' values of one row, in their fixed order. Each owner takes the
// sensors of its own group; a value's column is its channel number.
void owner_values(std::string_view action, output_type& object, bool flag) {
    if (aeroload_typesnvars::rotors_gl != nullptr)
        aeroload_output::aero_calc_output(aeroload_typesnvars::rotors_gl, aeroload_typesnvars::aeinps_gl, action,
                                          object);
    aeroload_output_mr::aero_calc_output_mr(action, object);
    windturb_output::wind_calc_output(aeroload_typesnvars::rotors_gl, action, object);
    windturb_wake_calls::wind_wake_calc_output(windturb_typesnvars::gwsd.wa.get(), action, object);
    dll_output::ctr_calc_output(dll_vars::dll_info_all, action, object);
    hydroload_output::hydro_calc_output(action, object);
    body_output::body_output_calc(structure_typesnvars::gpstrc, action, object);
    topologi_constraint::constraint_output_calc(action, object);
    topologi_mainbody_output::mbdy_output_calc(action, object);
    force_class::force_class_output_calc(action, object);
    esys::esys_output_calc(action, object);
    general_output::gen_calc_output(action, object, flag);
}

}  // namespace

void install_result_writers() {
    auto& w = genout_tools::result_writers;
    if (w.tarvik_ascii == nullptr) w.tarvik_ascii = genout_tarvik_file::put_tarvik_output;
    if (w.tarvik_binary == nullptr) w.tarvik_binary = genout_tarvikbin_file::put_tarvikbin_output;
    if (w.plyx_int == nullptr) w.plyx_int = genout_plyxint_file::put_plyxint_output;
    if (w.gtsdf == nullptr) w.gtsdf = genout_gtsdf_file::put_gtsdf_output;
}

void make_output(output_type& object, bool flag) {
    install_result_writers();
    const auto& g = global_vars::global;
    const int h = step_of(g.time);
    if (object.closed) return;
    if (object.last_step != 0 && h > object.last_step) return;
    if (step_of(g.time_stop) < object.first_step) {
        input_tools::log_text("*** ERROR *** Start time for output " +
                              std::string(stringutils::trim_trailing_blanks(object.filename)) +
                              " exceeds simulation stop time");
        input_tools::stop_run();
    }
    if (object.first_call) {
        genout_tools::update_output_numbers(object);
        send("open", object);
        object.first_call = false;
    }
    send("newstep", object);
    if (h >= object.first_step) owner_values(h < object.first_step + object.interval ? "1" : " ", object, flag);
    if (h == object.last_step) {
        send("close", object);
        object.closed = true;
    }
}

void init_output() {
    install_result_writers();
    const double dt = global_vars::global.deltat;
    for (int i = 1; i <= gloutputs.count; ++i) {
        output_type& object = gloutputs.output(i);
        if (object.deltat != 0.0) {
            object.interval = std::max(1, input_tools::nint(object.deltat / dt));
            // A window that never opens (its first step at the end of the
            // integer range) is not moved past that end.
            const int move = object.interval - 1;
            object.first_step = object.first_step > std::numeric_limits<int>::max() - move
                                    ? std::numeric_limits<int>::max()
                                    : object.first_step + move;
        }
        topologi_mainbody_output::mbdy_output_init(object);
        dll_output::ctr_output_init(dll_vars::dll_info_all, object);
        // Copies by identifier search the user libraries' input channels first.
        const std::vector<output_type*> libraries = dll_vars::library_outputs(dll_vars::dll_info_all);
        general_output::gen_calc_output_init(libraries, object);
    }
}

void do_output() {
    auto& g = global_vars::global;
    const double t = g.time;
    structur_type* strc = structure_typesnvars::gpstrc;
    if (g.animation && strc != nullptr) structur::structure_animation_write(*strc);
    if (g.visualization && strc != nullptr) {
        const double ts = g.visualization->start_time;
        const double te = g.visualization->end_time;
        if (ts <= t && t < te) {
            visualization::structure_visualization_write(*strc);
        } else if (t == te) {
            visualization::structure_visualization_write(*strc);
            visualization::structure_visualization_save(*strc);
        }
    }
    for (int i = 1; i <= gloutputs.count; ++i) {
        output_type& object = gloutputs.output(i);
        // A second call at the same time does not count the step again.
        if (object.count_time != t) {
            object.step_counter += 1;
            if (object.step_counter == object.interval) object.step_counter = 0;
            object.count_time = t;
        }
        if (object.step_counter == 0 || step_of(t) == object.last_step) make_output(object, false);
    }
    output_at::calc_output_at(genout_typesnvars::gloutput_at, t);
    // A result file that took no more rows ends the run: the others are
    // closed with the rows up to now, the row of this step written above
    // being their last.
    if ((genout_tarvik_file::write_failed() || genout_gtsdf_file::write_failed()) && !stopping) {
        stopping = true;
        end_windows_now();
        close_open_outputs();
        input_tools::stop_run();
    }
}

void end_output() {
    end_windows_now();
    do_output();
}

void close_open_outputs() {
    for (int i = 1; i <= gloutputs.count; ++i) {
        output_type& object = gloutputs.output(i);
        if (object.first_call || object.closed) continue;
        send("close", object);
        object.closed = true;
    }
}

void reset_state() {
    stopping = false;
}

}  // namespace genout_calls

extern "C" void MAKE_OUTPUT(output_type* output, const std::int32_t* flag) {
    if (output == nullptr) return;
    genout_calls::make_output(*output, flag != nullptr && (*flag & 1) != 0);
}
