/*
 * Reads the settings of the wind-field export from the model file into one module-wide record. The
 * reader works line by line, notes which required settings came, and decides at the end whether
 * the set is complete and usable. The caller learns this through ok, while the values stay in the
 * record even when it is false. Starting again from default values takes a call of reset_state,
 * since the reader clears little by itself.
 */
#include "model/windturb/windturb_turb_export.h"

#include <string>

#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"

namespace windturb_turb_export {

turb_export_input_type tmidexp{};

void tturb_export_input(masterfile_type*& masterfile, bool& ok) {
    turb_export_input_type& t = tmidexp;
    // Just the file-name flags are cleared here; the other settings keep what an earlier block
    // gave them until a line replaces them.
    for (int k = 1; k <= 3; ++k) t.turbcomp_exist(k) = false;
    line_type line;
    command_words_type words;
    bool seen_frq = false, seen_nsteps = false, seen_v = false, seen_w = false;
    double v[2];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "filename_u" || w1 == "filename_v" || w1 == "filename_w") {
            // The last letter chooses the component, so filename_w goes to index 3.
            const int k = w1.back() == 'u' ? 1 : w1.back() == 'v' ? 2 : 3;
            t.windfilename(k) = input_tools::word(words, 2);
            t.turbcomp_exist(k) = true;
        } else if (w1 == "samplefrq") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            // The value is read as a real number and rounded: 2.6 becomes 3.
            t.samplefrq = input_tools::nint(v[0]);
            seen_frq = true;
        } else if (w1 == "time_start") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            t.time_start = input_tools::nint(v[0]);
        } else if (w1 == "nsteps") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            t.nsteps = input_tools::nint(v[0]);
            seen_nsteps = true;
        } else if (w1 == "box_dim_v") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            t.nv = input_tools::nint(v[0]);
            t.dv = static_cast<float>(v[1]);
            seen_v = true;
        } else if (w1 == "box_dim_w") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            t.nw = input_tools::nint(v[0]);
            t.dw = static_cast<float>(v[1]);
            seen_w = true;
        } else if (w1.empty()) {
        } else if (w1 == "end" || w1 == "exit") {
            // Both words end the loop, but exit is logged as an error first; ok then still depends
            // on the settings seen so far.
            if (w1 == "exit")
                input_tools::log_line(ffmt::line() << "*** ERROR ***  in command line " << masterfile->line_nr
                                                   << " Masterfile name: " << stringutils::trim_trailing_blanks(masterfile->name));
            if (w1 == "exit") input_tools::log_line_content(masterfile);
            break;
        } else {
            input_tools::log_line(ffmt::line() << "*** ERROR ***  in command line " << masterfile->line_nr
                                               << " Masterfile name: " << stringutils::trim_trailing_blanks(masterfile->name));
            input_tools::log_line_content(masterfile);
        }
    }
    // time_start is optional and therefore left out of this test.
    ok = t.turbcomp_exist(1) && t.turbcomp_exist(2) && t.turbcomp_exist(3) && seen_frq && seen_nsteps && seen_v &&
         seen_w;
    if (!ok) {
        input_tools::log_text("*** ERROR *** Not all needed Turbulence Export commands present - error");
    } else if (t.samplefrq < 1 || t.nv < 1 || t.nw < 1) {
        // A sampling interval or a grid below one point cannot be exported.
        input_tools::log_text(
            "*** ERROR *** Turbulence Export samplefrq, box_dim_v and box_dim_w need values of 1 or more");
        ok = false;
    } else {
        input_tools::log_text("Turbulence Export commands read with succes");
    }
}

void reset_state() {
    tmidexp = turb_export_input_type{};
}

}  // namespace windturb_turb_export
