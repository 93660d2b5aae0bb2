/*
 * Reads the orientation block line by line and passes its base and relative sub-blocks to their
 * own readers, adding one list entry per sub-block. The helpers in detail work on the words of a
 * line already read: they stack rotations onto a set of Euler parameters, store a rotation vector,
 * or log an error and end the run. An "end" line is the way back to the caller; an unknown command
 * stops the run.
 */
#include "model/topologi/topologi_orientation.h"

#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_orientation_base.h"
#include "model/topologi/topologi_orientation_detail.h"
#include "model/topologi/topologi_input_checks.h"
#include "model/topologi/topologi_orientation_relative.h"

namespace topologi_orientation {

namespace detail {

// e is both input and result, so it must hold a valid rotation before the first call, and the
// rotations of several lines build on one another. Angles of 10, 20 and 30 degrees are passed on
// as 30, 20, 10 and give Rx(10)*Ry(20)*Rz(30).
void compose_euler_angles(const command_words_type& words, const masterfile_type* mf, fixed_array<double, 4>& e) {
    vec3 a;
    genout_tools::get_parameters(words, 2, 3, a, mf);
    const double d2r = global_vars::global.deg2rad;
    // The conversion builds Rx(a3)*Ry(a2)*Rz(a1) for its (a1, a2, a3).
    const vec3 reversed{a(3) * d2r, a(2) * d2r, a(1) * d2r};
    utils::vec4 line_rot, r;
    utils::ev2ep(reversed, line_rot);
    utils::sumrot(line_rot, e, r);
    e = r;
}

void compose_axis_angle(const command_words_type& words, const masterfile_type* mf, fixed_array<double, 4>& e) {
    utils::vec4 kt;
    genout_tools::get_parameters(words, 2, 4, kt, mf);
    // The first three values are the axis, so just the fourth, the angle, is converted to radians.
    kt(4) *= global_vars::global.deg2rad;
    utils::vec4 line_rot, r;
    utils::eaa2ep(kt, line_rot);
    utils::sumrot(line_rot, e, r);
    e = r;
}

void rotation_speed(const command_words_type& words, const masterfile_type* mf, bool& given, vec3& rotvec) {
    fixed_array<double, 4> v;
    genout_tools::get_parameters(words, 2, 4, v, mf);
    // The first line wins: a repeated one is logged and skipped, and the run goes on.
    if (given) {
        input_tools::log_line(ffmt::line() << "*** ERROR *** " << input_tools::word(words, 1)
                                           << " allready defined. Line skipped, line nr: " << mf->line_nr);
        return;
    }
    const vec3 axis = utils::vec_norm(vec3{v(1), v(2), v(3)});
    // Speed times unit axis: the values 0 0 2 1.5 give the vector (0, 0, 1.5).
    for (int i = 1; i <= 3; ++i) rotvec(i) = v(4) * axis(i);
    given = true;
}

void unknown_line(const masterfile_type* mf) {
    input_tools::log_error_in_command_line(mf);
    input_tools::stop_run();
}

void unknown_line(const masterfile_type* mf, std::string_view w1, std::string_view block) {
    input_tools::log_error_in_command_line(mf);
    topologi_input_checks::log_unknown_command(w1, block, "");
    input_tools::stop_run();
}

void incomplete(std::string_view text) {
    input_tools::log_text(text);
    input_tools::stop_run();
}

}  // namespace detail

namespace {

line_type line;
command_words_type words;

}  // namespace

void orientation_input(masterfile_type*& mf, topologi_typesnvars::orientation_input_type& ori) {
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "begin") {
            const std::string& w2 = input_tools::word(words, 2);
            if (w2 == "base") {
                // The entry must exist before its reader fills it, so the list grows first and the
                // raised counter then numbers the new entry.
                topologi_orientation_base::inc_ori_base(ori.ori_base_input);
                ++ori.nori_base;
                topologi_orientation_base::orientation_base_input(mf, ori.ori_base_input(ori.nori_base));
            } else if (w2 == "relative") {
                topologi_orientation_relative::inc_ori_rel(ori.ori_rel_input);
                ++ori.nori_rel;
                topologi_orientation_relative::orientation_relative_input(mf, ori.ori_rel_input(ori.nori_rel));
            } else {
                input_tools::log_at_line("*** ERROR *** Unknown begin command in topologi orientation. Line number: ",
                                         mf);
                topologi_input_checks::log_unknown_command(w2, "orientation block as a sub-block", "base or relative");
                input_tools::stop_run();
            }
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            input_tools::log_text("Orientation input commands read with succes");
            return;
        } else {
            // Does not return, so the loop goes on just after a known sub-block or a blank line.
            detail::unknown_line(mf, w1, "orientation block (begin base, begin relative or end expected)");
        }
    }
}

}  // namespace topologi_orientation
