#include "model/modules/body.h"

#include <string>

#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/general/input_tools.h"
#include "model/general/master_input.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"

namespace body {

newmark_type newmark{};
solver_var_type solver_var{};
bool newmark_input_done = false;

// ---- Newmark settings --------------------------------------------------------

void newmark_input(masterfile_type*& masterfile) {
    if (newmark_input_done) {
        // The settings of the first sub-block stay; this one is read to its
        // own end so that its lines do not reach the simulation block.
        master_input::skip_block(masterfile, "newmark");
        return;
    }
    newmark_type& nm = newmark;
    bool deltat_given = false;
    line_type line;
    command_words_type words;
    double p[1] = {0.0};
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w = input_tools::word(words, 1);
        if (w == "beta") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            nm.beta = p[0];
        } else if (w == "gamma") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            nm.gamma = p[0];
        } else if (w == "deltat") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            nm.deltat = p[0];
            global_vars::global.deltat = p[0];
            deltat_given = true;
        } else if (w == "bdynamic") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            nm.bdynamic = static_cast<double>(input_tools::nint(p[0]));
        } else if (w == "symmetry") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            nm.symmetry = input_tools::nint(p[0]);
            nm.symmetric = nm.symmetry == 1;
        } else if (w.empty()) {
        } else if (w == "end" || w == "exit") {
            break;
        } else {
            input_tools::log_line(ffmt::line() << "*** ERROR ***  in command line " << masterfile->line_nr
                                               << " Masterfile name: " << stringutils::trim(masterfile->name));
        }
    }
    newmark_input_done = true;
    if (deltat_given)
        input_tools::log_text("Newmark commands read with succes");
    else
        input_tools::log_text("*** ERROR *** Not all needed Newmark input commands present - error");
}

void newmark_initialise(newmark_type& nm) {
    const double beta = nm.beta;
    const double gamma = nm.gamma;
    const double dt = nm.deltat;
    nm.acc_per_dq = ((1.0 / beta) / dt) / dt;
    nm.vel_per_dacc = dt * gamma;
    nm.vel_pred_factor = (1.0 - gamma) * dt;
    nm.pos_pred_factor = dt * dt * 0.5 * (1.0 - 2.0 * beta);
    nm.vel_per_dq = (gamma / beta) / dt;
    global_vars::global.deltat = dt;
}

}  // namespace body
