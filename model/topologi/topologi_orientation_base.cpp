/*
 * Fills one base entry from the command lines that follow its "begin" line: the first word of a
 * line picks the branch, and the rest of the line goes into the entry. inc_ori_base adds a default
 * entry at the end of the list, and orientation_base_input works on the entry handed to it, so the
 * entry must exist before the reading starts. Flags gathered on the way are checked at the "end"
 * line, which leaves the order of the lines free. The word buffer is shared by the functions here
 * and is refilled with each line.
 */
#include "model/topologi/topologi_orientation_base.h"

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_orientation_detail.h"

namespace topologi_orientation_base {

namespace {

using namespace topologi_orientation::detail;

// Working buffers for the line being read. unit_euler_parameters takes its values straight from
// words, so it has to run before the next call of next_line.
line_type line;
command_words_type words;

// Euler parameters of words 2..5, scaled to unit length. Four zeros have no
// direction: the line is refused and the run ends.
void unit_euler_parameters(const masterfile_type* mf, fixed_array<double, 4>& e) {
    fixed_array<double, 4> p;
    genout_tools::get_parameters(words, 2, 4, p, mf);
    const double len = utils::length(4, p.data());
    // Written as a negated test so that a length that is not a number is refused as well as zero;
    // either would spoil the division below.
    if (!(len > 0.0)) {
        input_tools::log_at_line("*** ERROR *** Euler parameters of zero length in command line ", mf);
        input_tools::stop_run();
    }
    // The values 1 1 0 0 have the length 1.4142 and become 0.7071 0.7071 0 0.
    for (int i = 1; i <= 4; ++i) e(i) = p(i) / len;
}

}  // namespace

void inc_ori_base(farray<topologi_typesnvars::ori_base_input_type, 1>& list) {
    if (!list.allocated()) {
        list.allocate(1);
        return;
    }
    list.grow(list.ubound(1) + 1);
    list(list.ubound(1)) = topologi_typesnvars::ori_base_input_type{};
}

void orientation_base_input(masterfile_type*& mf, topologi_typesnvars::ori_base_input_type& entry) {
    bool body_given = false, rotation_given = false, position_given = false, speed_given = false;
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "body" || w1 == "mbdy") {
            entry.mbdy_name = input_tools::word(words, 2);
            body_given = true;
        } else if (w1 == "body_eulerang" || w1 == "mbdy_eulerang") {
            compose_euler_angles(words, mf, entry.eulerpar);
            rotation_given = true;
        } else if (w1 == "body_eulerpar" || w1 == "mbdy_eulerpar") {
            unit_euler_parameters(mf, entry.eulerpar);
            rotation_given = true;
        } else if (w1 == "body_axisangle" || w1 == "mbdy_axisangle") {
            compose_axis_angle(words, mf, entry.eulerpar);
            rotation_given = true;
        } else if (w1 == "body_ini_rotvec_d1" || w1 == "mbdy_ini_rotvec_d1") {
            rotation_speed(words, mf, speed_given, entry.ini_rotvec_d1);
        } else if (w1 == "inipos") {
            genout_tools::get_parameters(words, 2, 3, entry.inipos, mf);
            position_given = true;
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            // The speed line is not asked for here: without it the entry keeps the initial
            // rotation speed it came with.
            if (!(body_given && rotation_given && position_given))
                incomplete("*** ERROR *** Not all needed base orientation commands present - error");
            input_tools::log_text("Base orientation input commands read with succes");
            return;
        } else {
            unknown_line(mf, w1, "base orientation sub-block");
        }
    }
}

}  // namespace topologi_orientation_base
