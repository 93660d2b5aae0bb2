#include "model/topologi/topologi_orientation_relative.h"

#include <algorithm>

#include "model/general/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_orientation_detail.h"

namespace topologi_orientation_relative {

namespace {

using namespace topologi_orientation::detail;

line_type line;
command_words_type words;
fixed_array<double, 50> rea{};

// Node of word 3: "last" is the node count of the main body named in word
// 2 (which must have been read before); otherwise a number, cut toward zero.
int main_body_node(const masterfile_type* mf) {
    if (input_tools::word(words, 3) == "last")
        return topologi_mainbody_typesnvars::get_main_body_input_by_name(input_tools::word(words, 2)).nnodes;
    genout_tools::get_parameters(words, 3, 1, rea, mf);
    return input_tools::trunc_int(rea(1));
}

}  // namespace

void inc_ori_rel(farray<topologi_typesnvars::ori_rel_input_type, 1>& list) {
    if (!list.allocated()) {
        list.allocate(1);
        return;
    }
    list.grow(list.ubound(1) + 1);
    list(list.ubound(1)) = topologi_typesnvars::ori_rel_input_type{};
}

void orientation_relative_input(masterfile_type*& mf, topologi_typesnvars::ori_rel_input_type& entry) {
    bool mother_given = false, child_given = false, rotation_given = false, speed_given = false;
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "body1" || w1 == "mbdy1") {
            entry.mbdy1_name = input_tools::word(words, 2);
            entry.mbdy1_nodenr = main_body_node(mf);
            mother_given = true;
        } else if (w1 == "body2" || w1 == "mbdy2") {
            entry.mbdy2_name = input_tools::word(words, 2);
            entry.mbdy2_nodenr = main_body_node(mf);
            child_given = true;
        } else if (w1 == "esys" || w1 == "ext_sys") {
            entry.esys_name = input_tools::word(words, 2);
            genout_tools::get_parameters(words, 3, 1, rea, mf);
            entry.mbdy2_nodenr = input_tools::trunc_int(rea(1));
            child_given = true;
        } else if (w1 == "body2_eulerang" || w1 == "mbdy2_eulerang" || w1 == "esys_eulerang") {
            compose_euler_angles(words, mf, entry.eulerpar);
            rotation_given = true;
        } else if (w1 == "body2_eulerpar" || w1 == "mbdy2_eulerpar" || w1 == "esys_eulerpar") {
            // Taken as written: no scaling to unit length.
            genout_tools::get_parameters(words, 2, 4, entry.eulerpar, mf);
            rotation_given = true;
        } else if (w1 == "body2_axisangle" || w1 == "mbdy2_axisangle" || w1 == "esys_axisangle") {
            compose_axis_angle(words, mf, entry.eulerpar);
            rotation_given = true;
        } else if (w1 == "body2_ini_rotvec_d1" || w1 == "mbdy2_ini_rotvec_d1" || w1 == "esys_ini_rotvec_d1") {
            rotation_speed(words, mf, speed_given, entry.ini_rotvec_d1);
        } else if (w1 == "relpos") {
            genout_tools::get_parameters(words, 2, 3, entry.relpos, mf);
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            if (!(mother_given && child_given && rotation_given))
                incomplete("*** ERROR *** Not all needed relative orientation commands present - error");
            input_tools::log_text("relative orientation input commands read with succes");
            return;
        } else {
            unknown_line(mf);
        }
    }
}

void check_for_unused_relative_orientations(const farray<topologi_typesnvars::ori_rel_input_type, 1>& list,
                                            int nori_rel) {
    const int n = list.allocated() ? std::min(nori_rel, list.ubound(1)) : 0;
    for (int i = 1; i <= n; ++i)
        if (!list(i).used)
            input_tools::log_text("*** ERROR *** There are unused relative orientations in the input file - error");
}

}  // namespace topologi_orientation_relative
