// Potential-flow tower shadow: the flow round a circular cylinder on the
// global z axis whose radius follows a table over height.
#pragma once

#include <algorithm>

#include "model/genout/genout_typesnvars.h"
#include <string_view>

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

}  // namespace windturb_tshadow_pot
