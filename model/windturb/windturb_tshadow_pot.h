// Potential-flow tower shadow: the flow round a circular cylinder on the
// global z axis whose radius follows a table over height.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <type_traits>

#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "string_utils.h"
#include "utils/utils/farray.h"

// One row of a tower table: height coordinate and radius there (m).
struct tsp_sec_type {
    double z = 0.0;
    double radius = 0.0;
};

struct tsp_input_type {
    int nsec = 0;
    farray<tsp_sec_type, 1> sec;  // rows from the base (largest z) to the top
    double tower_offset = 0.0;    // shift of the table's height origin
};

namespace windturb_tshadow_pot {

extern tsp_input_type tsp_input;

// Reads the sub-block up to its "end" line; true when it is complete.
bool tshadow_pot_input(masterfile_type*& masterfile);
void tshadow_pot_calc(const vec3& pos_g, const vec3& wsp_g, vec3& fact);
double gettower_radius(double z);
// The factor rule shared by the tower-shadow models: a wind component above
// 1e-6 in magnitude takes the disturbance through its factor.
void apply_shadow_factors(const vec3& wsp_g, const vec3& tshadow_g, vec3& fact);
// The potential flow round a cylinder of unit radius at the point (x, y),
// in radii, of a unit stream along +y: the disturbance (dx, dy); inside the
// cylinder the warning and (0, -1). False where the point lies so far out
// that its distance overflows: it is beyond any shadow there.
bool cylinder_disturbance(double x, double y, double& dx, double& dy);

// Whether a tower table serves its flow: two rows or more, each with a
// positive radius.
template <class Sec>
bool tower_table_usable(const farray<Sec, 1>& sec, int nsec) {
    if (nsec < 2) return false;
    for (int i = 1; i <= nsec; ++i)
        if (!(sec(i).radius > 0.0)) return false;
    return true;
}

// A tower table is made with the rows its "nsec" line announces, up to this
// many; a longer table grows as its rows come (tower_table_row), so that a
// row count far beyond the rows given takes no memory.
constexpr int tower_rows_at_once = 10000;

// Row `row` (at most nsec) of a tower table read line by line, the table
// grown by doubling to hold it.
template <class Sec>
Sec& tower_table_row(farray<Sec, 1>& sec, int row, int nsec) {
    const int held = sec.allocated() ? sec.size(1) : 0;
    if (held < row) {
        farray<Sec, 1> grown;
        grown.allocate(std::max(row, static_cast<int>(std::min<long long>(2LL * held, nsec))));
        for (int i = 1; i <= held; ++i) grown(i) = sec(i);
        sec = grown;
    }
    return sec(row);
}

// Keeps the row count of a tower table within the rows it holds on every
// way out of its sub-block, so that the look-ups of an incomplete table never
// pass its end.
template <class Sec>
class tower_table_guard {
public:
    tower_table_guard(farray<Sec, 1>& sec, int& nsec) : sec_(sec), nsec_(nsec) {}
    ~tower_table_guard() {
        const int held = sec_.allocated() ? sec_.size(1) : 0;
        if (nsec_ > held) nsec_ = held;
    }
    tower_table_guard(const tower_table_guard&) = delete;
    tower_table_guard& operator=(const tower_table_guard&) = delete;

private:
    farray<Sec, 1>& sec_;
    int& nsec_;
};

// The closing line of a tower-shadow sub-block ("Tower shadow (<model>)
// commands read with succes" or the "Not all needed" error line); returns
// complete.
bool close_tower_block(bool complete, std::string_view model);

// Every variable of the module back to its value before any model was read.
void reset_state();

// Reads the lines of a tower-shadow sub-block up to its "end" line into its
// table: "nsec", "radius" rows of height, radius and (for a jet row) drag
// coefficient, and "tower_offset" for a tower on the global axis or
// "tower_mbdy_link" for a tower on a main body, whose heights may not be
// negative. `input` names the sub-block in its error lines, `model` in its
// closing line; true when the table is complete.
template <class Input>
bool read_tower_block(masterfile_type*& masterfile, Input& in, std::string_view input, std::string_view model) {
    using sec_type = typename std::remove_cvref_t<decltype(in.sec)>::value_type;
    constexpr bool on_main_body = requires(Input& i) { i.tower_mbdy_link; };
    constexpr bool with_cd = requires(sec_type r) { r.cd; };
    const std::string name(input);
    line_type line;
    command_words_type words;
    bool nsec_given = false, radius_given = false, link_given = !on_main_body;
    const tower_table_guard table_guard(in.sec, in.nsec);
    int rows = 0;
    double v[3];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string w1(stringutils::trim_trailing_blanks(input_tools::word(words, 1)));
        if (w1 == "nsec") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            in.nsec = input_tools::nint(v[0]);
            in.sec = farray<sec_type, 1>{};
            in.sec.allocate(std::min(std::max(in.nsec, 0), tower_rows_at_once));
            // The rows of a tower on a main body count from a new "nsec" line
            // on; those of a tower on the global axis go on counting.
            if (on_main_body) rows = 0;
            nsec_given = true;
        } else if (w1 == "radius") {
            genout_tools::get_parameters(words, 2, with_cd ? 3 : 2, v, masterfile);
            if (!nsec_given) {
                input_tools::log_text("*** ERROR ***  in " + name + " input - nsec not specifyed before radius");
                return false;
            }
            ++rows;
            if (rows > in.nsec) {
                // The table holds nsec rows: a row beyond it is refused.
                input_tools::log_at_line("*** ERROR *** Tower shadow radius beyond nsec rows in command line ",
                                         masterfile);
            } else {
                sec_type& row = tower_table_row(in.sec, rows, in.nsec);
                if constexpr (with_cd)
                    row = sec_type{v[0], v[1], v[2]};
                else
                    row = sec_type{v[0], v[1]};
                if (on_main_body && v[0] < 0.0) {
                    input_tools::log_text("*** ERROR ***  in " + name + " input - Z coordinate negative!");
                    return false;
                }
            }
            radius_given = true;
        } else if (w1 == (on_main_body ? "tower_mbdy_link" : "tower_offset")) {
            if constexpr (on_main_body) {
                in.tower_mbdy_link = std::string(stringutils::trim_trailing_blanks(input_tools::word(words, 2)));
                link_given = true;
            } else {
                genout_tools::get_parameters(words, 2, 1, v, masterfile);
                in.tower_offset = v[0];
            }
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            break;
        } else {
            input_tools::log_error_in_command_line(masterfile);
            // The model file ended inside the sub-block: no end line can come.
            if (w1 == "exit") return close_tower_block(false, model);
        }
    }
    return close_tower_block(nsec_given && radius_given && link_given && rows == in.nsec &&
                                 tower_table_usable(in.sec, in.nsec),
                             model);
}

}  // namespace windturb_tshadow_pot
