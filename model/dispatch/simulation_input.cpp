/*
 * Reads the simulation block of a model file and stores its settings in global_vars::global and
 * body::solver_var. siminput takes one line at a time, picks a branch by the first word and leaves
 * the loop on "end" or a lone "exit"; read_choice serves the two settings that accept only 1 or 2.
 * Settings are stored as they are read, so order matters where one uses another, as visualization
 * does with time_stop. The log interval is turned into steps after the loop, with the time step
 * held by then.
 */
#include "model/dispatch/simulation_input.h"

#include <algorithm>
#include <string>

#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body.h"

namespace simulation_input {

namespace {

using input_tools::log_command_line_error;
using input_tools::log_text;
using input_tools::word;

// A choice of 1 or 2 (solver type, initial condition): the number of word 2
// cut to an integer. Any other value ends the run after naming the line.
int read_choice(const command_words_type& words, masterfile_type*& mf, const std::string& text,
                const std::string& rest) {
    double p[1] = {0.0};
    genout_tools::get_parameters(words, 2, 1, p, mf);
    // Cutting differs from rounding here: 1.9 counts as 1, while 0.9 becomes 0 and ends the run.
    const int value = input_tools::trunc_int(p[0]);
    if (value == 1 || value == 2) return value;
    log_text("*** ERROR *** Error in command line " + std::to_string(mf->line_nr) + " Masterfile name: ");
    log_text(mf->name);
    input_tools::log_line_content(mf);
    log_text(text + std::to_string(value) + rest);
    input_tools::stop_run();
}

}  // namespace

void siminput(masterfile_type*& masterfile) {
    global_vars::global_type& g = global_vars::global;
    // Set by time_stop alone; the other settings may be left out and then keep the value they had
    // before the block.
    bool complete = false;
    line_type line;
    command_words_type words;
    double p[3] = {0.0, 0.0, 0.0};
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = word(words, 1);
        if (w1 == "time_stop") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            g.time_stop = p[0];
            complete = true;
        } else if (w1 == "solvertype") {
            g.solvertype = read_choice(words, masterfile, "*** ERROR *** solvertype, here ",
                                       ", must be 1 (dense Newmark) or 2 (sparse Newmark).");
        } else if (w1 == "initial_condition") {
            g.initial_condition = read_choice(words, masterfile, "*** ERROR *** initial_condition, here ",
                                              ", must be 1 (undeflected) or 2 (static).");
        } else if (w1 == "solver_relax") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            body::solver_var.solver_relax = p[0];
        } else if (w1 == "animation") {
            g.animation = input_tools::cut(word(words, 2), 256);
        } else if (w1 == "visualization") {
            // Built in full and then assigned, so a second visualization line replaces the first
            // as a whole.
            global_vars::visualization_type v;
            v.filename = input_tools::cut(word(words, 2), 256);
            // Four words are the keyword, the file name, the start and the end. Any other count, a
            // start without an end included, selects the span from 0 to time_stop.
            if (words.nwords == 4) {
                genout_tools::get_parameters(words, 3, 2, p, masterfile);
                v.start_time = p[0];
                // The limit is the time_stop held at this moment, so the time_stop line has to
                // come earlier in the block. With time_stop 100, a span of 20 to 150 is stored as
                // 20 to 100.
                v.end_time = std::min(p[1], g.time_stop);
            } else {
                v.start_time = 0.0;
                v.end_time = g.time_stop;
            }
            g.visualization = v;
        } else if (w1 == "on_no_convergence") {
            const std::string& w2 = word(words, 2);
            if (w2 == "continue") {
                body::solver_var.on_no_convergence = true;
                log_text("Continue on no convergence = true");
            } else if (w2 == "stop") {
                body::solver_var.on_no_convergence = false;
                log_text("Continue on no convergence = false");
            } else {
                // The flag keeps its former value and reading goes on.
                log_text("Error reading on_no_covergence parameter");
                input_tools::log_line(ffmt::line() << "Error in command line " << masterfile->line_nr
                                                   << " Masterfile name: " << masterfile->name);
                input_tools::log_line_content(masterfile);
            }
        } else if (w1 == "convergence_limits") {
            genout_tools::get_parameters(words, 2, 3, p, masterfile);
            // p counts from 0 and convergence_limits from 1.
            for (int i = 1; i <= 3; ++i) body::solver_var.convergence_limits(i) = p[i - 1];
        } else if (w1 == "max_iterations") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            // Rounded to the nearest integer, unlike the choices above: 49.7 gives 50.
            body::solver_var.max_iterations = input_tools::nint(p[0]);
        } else if (w1 == "log_deltat") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            g.log_deltat = p[0];
        } else if (w1 == "begin") {
            if (word(words, 2) == "newmark") {
                body::newmark_input(masterfile);
            } else {
                log_command_line_error(masterfile);
            }
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            // A missing time_stop is only logged; the block still ends normally.
            if (complete)
                log_text("Simulation commands read with succes");
            else
                log_text("*** ERROR *** Not all needed Simulation commands present - error");
            break;
        } else if (w1 == "exit" && words.nwords == 1) {
            break;
        } else {
            log_command_line_error(masterfile);
        }
    }

    // Zero means that no interval was asked for, and log_nsteps stays as it is.
    if (g.log_deltat != 0.0) {
        if (g.deltat == 0.0) {
            // Without a time step the interval cannot be counted in steps.
            log_text("*** WARNING *** log_deltat given without a time step: iteration summary at every time step");
            g.log_nsteps = 1;
        } else {
            // An interval of 0.5 with a step of 0.02 gives 25 steps. An interval of 0.001 gives
            // 0.05, which rounds to 0 and is raised to 1, so the count is at least one step.
            g.log_nsteps = std::max(1, input_tools::nint(g.log_deltat / g.deltat));
        }
    }
}

}  // namespace simulation_input
