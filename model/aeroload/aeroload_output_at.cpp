/*
 * Reads an output_at request from the model file and later evaluates it as a table with one column
 * per accepted quantity line. Reading turns a quantity line into a sensor: its word names the
 * quantity, its numbers give blade, component and frame. Evaluation picks a rotor, fills the table
 * with a marker value, writes the radius into column 0 and then sends each sensor by its word to a
 * column function, which sets a label and overwrites the cells it has data for. Rows are blade
 * sections, except in the vertical-axis columns, where they are discs. The work vectors and
 * matrices at namespace scope are overwritten from one section to the next, so evaluations must
 * run one at a time.
 */
#include "model/aeroload/aeroload_output_at.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/aeroload/aeroload_induction_vawt_typesnvars.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "model/windturb/windturb_calls.h"
#include "string_utils.h"
#include "utils/utils/ffmt.h"

namespace aeroload_output_at {

namespace {

// Label length of the table.
constexpr std::size_t label_length = 75;

// What the numbers of a quantity line are.
enum class line_kind {
    blade,                  // blade
    blade_comp_frame,       // blade, component, frame code
    blade_comp,             // blade, component ("inipos")
    windspeed,              // blade, component, frame code [, wind source]
    grid_point              // grid point of the vertical-axis induction
};

// Ties a quantity word to the layout of the numbers that follow it, so that reading needs one case
// per layout and not one per word.
struct keyword_type {
    std::string_view word;
    line_kind kind;
};

// A word added here also needs a branch in aero_calc_output_at; without one the line is accepted
// but its column keeps a blank label and the marker value.
constexpr keyword_type keywords[] = {
    {"alfa", line_kind::blade},           {"alfadot", line_kind::blade},
    {"vrel", line_kind::blade},           {"cl", line_kind::blade},
    {"cd", line_kind::blade},             {"cm", line_kind::blade},
    {"lift", line_kind::blade},           {"drag", line_kind::blade},
    {"moment", line_kind::blade},         {"secforce", line_kind::blade_comp_frame},
    {"secmoment", line_kind::blade_comp_frame}, {"int_force", line_kind::blade_comp_frame},
    {"int_moment", line_kind::blade_comp_frame}, {"inipos", line_kind::blade_comp},
    {"position", line_kind::blade_comp_frame}, {"velocity", line_kind::blade_comp_frame},
    {"acceleration", line_kind::blade_comp_frame}, {"ct_local", line_kind::blade},
    {"cq_local", line_kind::blade},       {"chord", line_kind::blade},
    {"induc", line_kind::blade_comp_frame}, {"windspeed", line_kind::windspeed},
    {"inflow_angle", line_kind::blade},   {"dcldalfa", line_kind::blade},
    {"dcddalfa", line_kind::blade},       {"tiploss_f", line_kind::blade},
    {"twist", line_kind::blade},          {"vawt_qr", line_kind::grid_point},
    {"vawt_qt", line_kind::grid_point},   {"vawt_qn", line_kind::grid_point},
    {"vawt_induc_x", line_kind::grid_point}, {"vawt_induc_y", line_kind::grid_point},
};

const keyword_type* find_keyword(std::string_view w) {
    // The comparison is exact, so case matters. The pointer returned refers to the constant table
    // and stays valid.
    for (const keyword_type& k : keywords)
        if (k.word == w) return &k;
    return nullptr;
}

// Reads the numbers of a quantity line into the sensor; false when a
// component, frame code or grid point names nothing the table can show.
bool read_quantity(const command_words_type& words, const masterfile_type* masterfile, line_kind kind,
                   sensor_type& sensor) {
    // The number is truncated before the test: 3.9 counts as 3 and passes as a component, 0.9
    // becomes 0 and is refused.
    const auto in_range = [&](int k, int hi) {
        const int v = input_tools::trunc_int(sensor.params(k));
        return v >= 1 && v <= hi;
    };
    // Evaluation uses component and frame code as array indices (comp - 1, f - 1) without testing
    // them again, so these limits must match the sizes of the letter and frame tables.
    const auto ok_comp = [&] { return in_range(2, 3); };
    const auto ok_frame = [&] { return in_range(3, 4); };
    switch (kind) {
        // The blade number is not tested while reading; line_blade and induction_state_column test
        // it against the rotor during evaluation.
        case line_kind::blade:
            genout_tools::get_parameters(words, 2, 1, sensor.params, masterfile);
            return true;
        case line_kind::blade_comp:
            genout_tools::get_parameters(words, 2, 2, sensor.params, masterfile);
            return ok_comp();
        case line_kind::blade_comp_frame:
            genout_tools::get_parameters(words, 2, 3, sensor.params, masterfile);
            return ok_comp() && ok_frame();
        case line_kind::windspeed:
            // The keyword and three numbers make four words, so a fifth word is the wind source.
            // Without it the source becomes 1, the stored wind with tower shadow.
            if (words.nwords < 5) {
                genout_tools::get_parameters(words, 2, 3, sensor.params, masterfile);
                sensor.params(4) = 1.0;
            } else {
                genout_tools::get_parameters(words, 2, 4, sensor.params, masterfile);
            }
            return ok_comp() && ok_frame();
        case line_kind::grid_point:
            genout_tools::get_parameters(words, 2, 1, sensor.params, masterfile);
            // Evaluation takes parameter 1 of every sensor as the blade, so the grid point moves
            // to parameter 2 and blade 1 is put in its place: "vawt_qt 12" is kept as (1, 12). The
            // copy must come before the overwrite. The upper limit is tested in vawt_column, where
            // the grid size is known.
            sensor.params(2) = sensor.params(1);
            sensor.params(1) = 1.0;
            return input_tools::trunc_int(sensor.params(2)) >= 1;
    }
    return false;
}

// ---- Evaluation ----------------------------------------------------------------

// Work storage of the evaluation, shared by its branches.
vec3 omega_sec{};
// Holds the rotated vector of kinematic_column before one component is taken.
vec3 vec3_work{};
// Both matrices are filled together by the aeroload_tools calls: tgrp turns a global vector into
// the rotor polar frame, trpg is used for the opposite direction. Their contents last until the
// next such call, so use them right after it.
mat33 trpg{};
mat33 tgrp{};

// One column of the table under evaluation.
struct column_type {
    // The members up to the table are references, so a column_type must not outlive the rotor,
    // input, sensor and table it was made from.
    rotor_type& rotor;
    aeinp_type& aeinp;
    const sensor_type& sensor;
    output_at_table_type& table;
    int j;        // column
    // Truncated from the sensor's first parameter and possibly outside the rotor; go through
    // line_blade before using it as an index.
    int ib;       // blade of the line
    // Taken from blade 1, so a line for a longer blade is cut to this many rows and one for a
    // shorter blade leaves its last rows at the marker value.
    int m;        // rows of the table
};

void set_label(column_type& c, std::string_view text) {
    std::string s(text);
    // Pads or cuts to the fixed label width: "Radius_s" has 8 characters and gets 67 blanks.
    s.resize(label_length, ' ');
    c.table.string(c.j) = s;
}

// The blade of the line, or null when the rotor has no such blade.
const rotor_blade_type* line_blade(const column_type& c) {
    // The blade number must lie within both the declared count and the allocated array. Callers
    // return on null, which leaves the column with its label and the marker value.
    if (c.ib < 1 || c.ib > c.rotor.nblades || !c.rotor.blade.allocated() || c.ib > c.rotor.blade.size(1))
        return nullptr;
    return &c.rotor.blade(c.ib);
}

// Sections of the line's blade that the table has rows for.
int rows_of(const column_type& c, const rotor_blade_type& blade) { return std::min(blade.nsec, c.m); }

std::string_view component_letter(int comp) {
    static const std::string_view letters[] = {"x", "y", "z"};
    return letters[comp - 1];
}

// A vector held in the global frame in frame code f of section isec.
vec3 global_in_frame(const column_type& c, const rotor_blade_type& blade, int isec, int f, const vec3& v_g) {
    // Code 3, the global frame, falls to the default and returns the vector unchanged. The rotor
    // polar case is worked out for the section itself, not for the blade root as in
    // inflow_angle_column.
    switch (f) {
        case 1: return utils::matmul(blade.sec(isec).tgs, v_g);
        case 2: return utils::matmul(blade.base_link.tbase, v_g);
        case 4:
            aeroload_tools::get_trpg_n_tgrp(c.rotor, c.ib, isec, trpg, tgrp);
            return utils::matmul(tgrp, v_g);
        default: return v_g;
    }
}

// Section quantities of the aerodynamic state.
void section_value(column_type& c, std::string_view label, double (*value)(const aero_section_type&)) {
    // The label comes before the blade test so that a column for a missing blade can still be
    // identified. The value argument is a plain function pointer, so a lambda passed here cannot
    // capture anything.
    set_label(c, label);
    const rotor_blade_type* blade = line_blade(c);
    if (blade == nullptr) return;
    for (int i = 1; i <= rows_of(c, *blade); ++i) c.table.dat(c.j, i) = value(blade->sec(i));
}

// Loads, induction and wind: a vector per section, in a frame, one component
// per column; loads in thousands.
void vector_column(column_type& c, std::string_view prefix, const std::string_view suffixes[4], double factor,
                   vec3 (*vector)(const column_type&, const rotor_blade_type&, int, int)) {
    const int comp = input_tools::trunc_int(c.sensor.params(2));
    const int f = input_tools::trunc_int(c.sensor.params(3));
    // Prefix, frame and component are joined: "Induc_" with frame 4 and component 1 gives
    // "Induc_RPx".
    set_label(c, std::string(prefix) + std::string(suffixes[f - 1]) + std::string(component_letter(comp)));
    const rotor_blade_type* blade = line_blade(c);
    if (blade == nullptr) return;
    for (int i = 1; i <= rows_of(c, *blade); ++i) {
        // The whole vector is turned before one component is taken, because a rotation mixes the
        // components. The factor comes last: a load of 2500 with factor 1000 is shown as 2.5.
        const vec3 v = vector(c, *blade, i, f);
        c.table.dat(c.j, i) = v(comp) / factor;
    }
}

// Frame endings for the induction and wind columns; the load columns bring tables that already
// hold the quantity's name and pass an empty prefix.
const std::string_view load_frames[4] = {"A", "B", "G", "RP"};

vec3 section_load(const column_type& c, const rotor_blade_type& blade, int i, int f, const vec3& v_a) {
    // The stored section loads are already in the section frame, so code 1 needs no rotation. The
    // other codes go by way of the global frame, first with tsg and then with the rotation of the
    // chosen frame.
    if (f == 1) return v_a;
    return global_in_frame(c, blade, i, f, utils::matmul(blade.sec(i).tsg, v_a));
}

vec3 secforce_vector(const column_type& c, const rotor_blade_type& blade, int i, int f) {
    return section_load(c, blade, i, f, blade.sec(i).force_sec);
}
vec3 secmoment_vector(const column_type& c, const rotor_blade_type& blade, int i, int f) {
    return section_load(c, blade, i, f, blade.sec(i).moment_sec);
}
vec3 int_force_vector(const column_type& c, const rotor_blade_type& blade, int i, int f) {
    vec3 v{};
    // Integrates for the radius of this section and yields a global vector, so unlike secforce the
    // section frame needs a rotation here too.
    aeroload_tools::get_intforce(blade, blade.sec(i).radius, v);
    return global_in_frame(c, blade, i, f, v);
}
vec3 int_moment_vector(const column_type& c, const rotor_blade_type& blade, int i, int f) {
    vec3 v{};
    // The moment needs the rotor and the blade number, where the force needs just the blade; the
    // result is again treated as global.
    aeroload_tools::get_intmoment(c.rotor, c.ib, blade.sec(i).radius, v);
    return global_in_frame(c, blade, i, f, v);
}
vec3 induc_vector(const column_type& c, const rotor_blade_type& blade, int i, int f) {
    const aero_section_type& s = blade.sec(i);
    vec3 v;
    // The two induction parts are both global and must be added before the rotation into the
    // requested frame.
    for (int k = 1; k <= 3; ++k) v(k) = s.induc_g(k) + s.induc_nw_g(k);
    return global_in_frame(c, blade, i, f, v);
}
vec3 wind_vector(const column_type& c, const rotor_blade_type& blade, int i, int f) {
    const aero_section_type& s = blade.sec(i);
    // The source is compared with 1.0 without truncation, so 1.2 counts as another source and
    // replaces this stored wind.
    vec3 v = s.wsp_g;
    // The stored wind carries the tower shadow; any other source is the free
    // wind at the section point without it.
    if (c.sensor.params(4) != 1.0) {
        // The flag is passed by address and 0 leaves the tower shadow out. The wind is looked up
        // at the section's current global position and overwrites v.
        const std::int32_t shadow = 0;
        GETWINDSPEED(s.pos_g.data(), v.data(), &shadow);
    }
    return global_in_frame(c, blade, i, f, v);
}

// Positions, velocities and accelerations: frame L gives zeros, B and RP
// take positions from the rotor centre.
void kinematic_column(column_type& c, std::string_view prefix, int what) {
    const int comp = input_tools::trunc_int(c.sensor.params(2));
    const int f = input_tools::trunc_int(c.sensor.params(3));
    static const std::string_view frames[4] = {"L", "B", "G", "RP"};
    set_label(c, std::string(prefix) + std::string(frames[f - 1]) + " " + std::string(component_letter(comp)));
    const rotor_blade_type* blade = line_blade(c);
    if (blade == nullptr) return;
    for (int i = 1; i <= rows_of(c, *blade); ++i) {
        const aero_section_type& s = blade->sec(i);
        vec3 v = what == 0 ? s.pos_g : what == 1 ? s.vel_g : s.acc_g;
        // The shift to the rotor centre applies to positions in the blade and rotor polar frames.
        // Global positions keep the global origin, and velocities and accelerations are rotated
        // without subtracting any motion of the centre.
        if (what == 0 && (f == 2 || f == 4))
            for (int k = 1; k <= 3; ++k) v(k) -= c.rotor.center_g(k);
        switch (f) {
            // Code 1 gives zero for velocities and accelerations as well as for positions.
            case 1: vec3_work = vec3{}; break;
            case 2: vec3_work = utils::matmul(blade->base_link.tbase, v); break;
            case 3: vec3_work = v; break;
            default:
                aeroload_tools::get_trpg_n_tgrp(c.rotor, c.ib, i, trpg, tgrp);
                vec3_work = utils::matmul(tgrp, v);
        }
        c.table.dat(c.j, i) = vec3_work(comp);
    }
}

void inipos_column(column_type& c) {
    const int comp = input_tools::trunc_int(c.sensor.params(2));
    set_label(c, std::string("Inipos ") + std::string(component_letter(comp)));
    const rotor_blade_type* blade = line_blade(c);
    if (blade == nullptr) return;
    // The position is taken as stored in pos_b, without a rotation, which is why this quantity has
    // no frame code.
    for (int i = 1; i <= rows_of(c, *blade); ++i) c.table.dat(c.j, i) = blade->sec(i).pos_b(comp);
}

// Values the induction model keeps per section (1 local thrust coefficient,
// 2 local torque coefficient, 3 tip-loss factor); 9990.0 without that state.
void induction_state_column(column_type& c, std::string_view label, int component) {
    set_label(c, label);
    const auto& di = c.rotor.dyn_induc;
    // The blade is looked up in the induction state, which has its own blade array, so line_blade
    // is not used. A missing state or blade leaves the marker value under the label.
    if (!di || !di->blade.allocated() || c.ib < 1 || c.ib > di->blade.size(1)) return;
    const induction_blade_type& b = di->blade(c.ib);
    if (!b.sec.allocated()) return;
    // Rows are limited by the section array of the induction state, not by the blade's section
    // count.
    for (int i = 1; i <= std::min(c.m, b.sec.size(1)); ++i) c.table.dat(c.j, i) = b.sec(i).val(component);
}

void chord_column(column_type& c) {
    set_label(c, "Chord");
    const rotor_blade_type* blade = line_blade(c);
    if (blade == nullptr) return;
    for (int i = 1; i <= rows_of(c, *blade); ++i)
        if (blade->sec(i).profdata) c.table.dat(c.j, i) = blade->sec(i).profdata->chord;
}

// Angle of attack less the angle of the rotor axis in the section plane; not
// wrapped.
void inflow_angle_column(column_type& c) {
    set_label(c, "Inflow_ang");
    const rotor_blade_type* blade = line_blade(c);
    if (blade == nullptr) return;
    for (int i = 1; i <= rows_of(c, *blade); ++i) {
        aeroload_tools::get_trpg_n_tgrp_bladeroot(c.rotor, c.ib, trpg, tgrp);
        // The product takes rotor frame coordinates of the blade root to the section frame, so its
        // second column is the rotor frame's second axis seen from the section.
        const mat33 mat = utils::matmul(blade->sec(i).tgs, trpg);
        // The angle is measured from the section's second axis towards its first: it is 0 when the
        // two second axes line up, and the result is then the angle of attack itself. With alfa at
        // 5 degrees and phi_r at 2 degrees the column shows 3.
        const double phi_r = std::atan2(mat(1, 2), mat(2, 2));
        c.table.dat(c.j, i) = (blade->sec(i).alfa - phi_r) * global_vars::global.rad2deg;
    }
}

// Slope per degree of the static lift (which 1) or drag (2) coefficient of
// the profile tables, by a central difference.
void slope_column(column_type& c, std::string_view label, int which) {
    set_label(c, label);
    const rotor_blade_type* blade = line_blade(c);
    if (blade == nullptr) return;
    for (int i = 1; i <= rows_of(c, *blade); ++i) {
        const aero_section_type& s = blade->sec(i);
        if (!s.profdata) continue;
        double clp = 0.0, cdp = 0.0, cmp = 0.0, clm = 0.0, cdm = 0.0, cmm = 0.0;
        // The two lookups lie 1e-10 rad on either side of the section's angle. They return lift,
        // drag and moment together; the moment values are not used.
        aeroload_tools::interpolate_profcoef(*s.profdata, s.alfa + 1e-10, clp, cdp, cmp);
        aeroload_tools::interpolate_profcoef(*s.profdata, s.alfa - 1e-10, clm, cdm, cmm);
        const double d = which == 1 ? clp - clm : cdp - cdm;
        // The distance between the lookups is 2e-10 rad, turned into degrees to give a slope per
        // degree. A lift slope of 6.28 per rad gives a difference of 1.256e-9, divided by
        // 1.146e-8, which is about 0.11 per degree.
        c.table.dat(c.j, i) = d / (2e-10 * global_vars::global.rad2deg);
    }
}

// Twist of the blade's main-body centre line at the section's position
// relative to the last section.
void twist_column(column_type& c) {
    set_label(c, "twist");
    const rotor_blade_type* blade = line_blade(c);
    if (blade == nullptr) return;
    // The blade's own last section, not the last table row, sets the reference length, so the
    // fractions stay right when the table has fewer rows than the blade has sections.
    const int n = blade->nsec;
    // The aerodynamic input holds the name of the main body behind the blade; without an entry for
    // this blade there is no centre line to look up.
    if (!c.aeinp.blade_input.allocated() || c.ib > c.aeinp.blade_input.size(1)) return;
    for (int i = 1; i <= rows_of(c, *blade); ++i) {
        auto& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name(c.aeinp.blade_input(c.ib).link);
        // A blade whose last section lies at its first point has no length
        // to relate to: all its sections sit at the start of the centre line.
        const double r_last = blade->sec(n).radius;
        // The centre line is read at a fraction of its length: a section at radius 30 on a blade
        // whose last section is at 60 gives 0.5.
        const double s = r_last == 0.0 ? 0.0 : blade->sec(i).radius / r_last;
        if (!mb.c2def_input) continue;  // no centre line to read
        double tw = 0.0;
        topologi_c2def::get_body_twist(*mb.c2def_input, s, tw);
        c.table.dat(c.j, i) = tw * global_vars::global.rad2deg;
    }
}

// Values of one azimuth grid point of every disc of the vertical-axis
// induction; the grid keeps no radial load, which always shows 9990.0.
void vawt_column(column_type& c, std::string_view prefix, int what) {
    const int g = input_tools::trunc_int(c.sensor.params(2));
    set_label(c, std::string(prefix) + ffmt::i(g, 3));
    const auto& di = c.rotor.dyn_induc;
    // Code 0, the radial load, stops here after the label has been set, and so does a rotor
    // without vertical-axis induction.
    if (what == 0 || !di || !di->vawt) return;
    const vawt_induc_type& v = *di->vawt;
    if (g < 1 || g > v.nazi || !v.disc.allocated()) return;
    // Row i is disc i here, not blade section i, although the row count still comes from blade 1.
    // The smallest of the three limits keeps the indices inside both the disc array and the table.
    for (int i = 1; i <= std::min({v.ndisc, c.m, v.disc.size(1)}); ++i) {
        if (!v.disc(i).grid.allocated() || g > v.disc(i).grid.size(1)) continue;
        const vawt_grid_type& p = v.disc(i).grid(g);
        c.table.dat(c.j, i) = what == 1 ? p.qt : what == 2 ? p.qn : what == 3 ? p.wx : p.wy;
    }
}

}  // namespace

void aero_output_at(const command_words_type& words, masterfile_type*& masterfile, output_type& request) {
    // The third word of the opening line is the kind of request and the fourth is its time; the
    // lines after it are read in the loop below.
    request.at_kind = input_tools::word(words, 3);
    genout_tools::get_parameters(words, 4, 1, &request.at_time, masterfile);
    bool have_filename = false;
    line_type line;
    command_words_type w;
    for (;;) {
        input_tools::next_line(masterfile, line, w);
        // A sensor is added before the line's word is known. Each branch that does not accept a
        // quantity must take it back once, so that the count equals the number of accepted
        // quantity lines and these stay numbered without gaps.
        genout_tools::inc_output_sensor(request, 1);
        const int k = request.nsensor;
        const std::string& w1 = input_tools::word(w, 1);
        const keyword_type* key = nullptr;
        if (w1 == "filename") {
            genout_tools::decr_output_sensor(request, 1);
            // A repeated "filename" line replaces the earlier name.
            request.filename = input_tools::word(w, 2);
            have_filename = true;
        } else if (w1 == "rotorname") {
            genout_tools::decr_output_sensor(request, 1);
            // Without this line the rotor name stays as it was in the request; a blank one selects
            // the first rotor during evaluation.
            request.rotor_name = input_tools::word(w, 2);
        } else if ((key = find_keyword(w1)) != nullptr) {
            sensor_type& sensor = request.sensor(k);
            if (read_quantity(w, masterfile, key->kind, sensor)) {
                // The word is stored after the numbers have been accepted. Evaluation finds the
                // quantity by this word, so the cut width must hold the longest keyword in full.
                sensor.words(1) = input_tools::cut(w1, genout_typesnvars::sensor_word_length);
            } else {
                // A component, frame or grid point that names nothing.
                input_tools::log_command_line_error(masterfile);
                genout_tools::decr_output_sensor(request, 1);
            }
        } else if (w1.empty()) {
            input_tools::log_at_line("Command line ignored. Line number: ", masterfile);
            genout_tools::decr_output_sensor(request, 1);
        } else if (w1 == "end") {
            genout_tools::decr_output_sensor(request, 1);
            // A missing file name is logged, but the sensors read so far stay in the request.
            if (have_filename)
                input_tools::log_text("output_at read with succes");
            else
                input_tools::log_text("*** ERROR *** Not all needed output_at commands present - error");
            return;
        } else {
            input_tools::log_command_line_error(masterfile);
            genout_tools::decr_output_sensor(request, 1);
            // The word "exit" is logged as a faulty command like any other unknown word, but it
            // must also leave the loop, which otherwise ends at "end" alone.
            if (w1 == "exit") {
                // The model file ended inside the request.
                input_tools::log_line(ffmt::line()
                                      << "*** ERROR *** Model file ended inside the output_at request of file "
                                      << stringutils::trim_trailing_blanks(request.filename));
                return;
            }
        }
    }
}

bool aero_calc_output_at(rotor_list_type* rotors, aeinp_list_type* aeinps, const output_type& request,
                         output_at_table_type& table) {
    // Set before the rotor is looked up, so the table has its file name even when the result is
    // false.
    table.filename = stringutils::trim_trailing_blanks(request.filename);
    rotor_type* rotor = nullptr;
    aeinp_type* aeinp = nullptr;
    const std::string_view name = stringutils::trim_trailing_blanks(request.rotor_name);
    if (name.empty()) {
        // A blank rotor name means the first rotor and the first aerodynamic input; both must
        // exist.
        if (rotors != nullptr && rotors->nrotor >= 1) rotor = &rotors->rotor(1);
        if (aeinps != nullptr && aeinps->naeinp >= 1) aeinp = &aeinps->aeinp(1);
        if (rotor == nullptr || aeinp == nullptr)
            input_tools::log_text("*** ERROR *** No aero rotor for the output_at request of file " +
                                  std::string(stringutils::trim_trailing_blanks(request.filename)));
    } else {
        table.rotorname = name;
        // The name is looked up separately among rotors and inputs. If either is null the function
        // returns false below, without a log line from here.
        rotor = aeroload_typesnvars::get_rotor(name);
        aeinp = aeroload_typesnvars::get_aeinp(name);
    }
    if (rotor == nullptr || aeinp == nullptr) return false;

    // The table's own sensor count sizes the columns while the loop below runs to the request's
    // count, so the caller must set the table's count to at least that of the request and provide
    // labels 0 to n beforehand.
    const int n = table.nsensor;
    int m = 0;
    // Blade 1 sets the number of rows. Without blades, or with a negative section count, the table
    // has no rows but still gets its labels.
    if (rotor->nblades >= 1 && rotor->blade.allocated()) m = std::max(rotor->blade(1).nsec, 0);
    // The first index is the column, from 0 for the radius, and the second is the row, from 1.
    table.dat.allocate(bnd{0, n}, m);
    // Cells that no section, blade or induction state fills keep this value.
    for (int i = 1; i <= m; ++i)
        for (int j = 0; j <= n; ++j) table.dat(j, i) = no_value;
    for (int j = 0; j <= n; ++j) table.string(j).assign(label_length, ' ');

    // The radius column follows the blade of the first quantity line.
    const int ib1 = n >= 1 ? input_tools::trunc_int(request.sensor(1).params(1)) : 1;
    {
        // Gives the column a sensor to refer to when the request has none; section_value does not
        // read it.
        static const sensor_type none;
        column_type c{*rotor, *aeinp, n >= 1 ? request.sensor(1) : none, table, 0, ib1, m};
        section_value(c, "Radius_s", [](const aero_section_type& s) { return s.radius; });
    }

    for (int j = 1; j <= request.nsensor; ++j) {
        const sensor_type& sensor = request.sensor(j);
        column_type c{*rotor, *aeinp, sensor, table, j, input_tools::trunc_int(sensor.params(1)), m};
        // Stored words may carry trailing blanks, which must go before the comparisons below.
        const std::string_view w = stringutils::trim_trailing_blanks(sensor.words(1));
        if (w == "alfa") {
            section_value(c, "alfa", [](const aero_section_type& s) { return s.alfa * global_vars::global.rad2deg; });
        } else if (w == "alfadot") {
            section_value(c, "alfadot", [](const aero_section_type& s) {
                // The global rotation rate is turned into the section frame and its third
                // component taken. It is written without the conversion to degrees that alfa gets.
                omega_sec = utils::matmul(s.tgs, s.omega_g);
                return omega_sec(3);
            });
        } else if (w == "vrel") {
            section_value(c, "Vrel", [](const aero_section_type& s) { return s.vrel; });
        } else if (w == "cl") {
            section_value(c, "Cl", [](const aero_section_type& s) { return s.cl; });
        } else if (w == "cd") {
            section_value(c, "Cd", [](const aero_section_type& s) { return s.cd; });
        } else if (w == "cm") {
            section_value(c, "Cm", [](const aero_section_type& s) { return s.cm; });
        } else if (w == "lift") {
            // Lift, drag and moment are written as stored, whereas the section and integrated load
            // vectors are divided by 1000.
            section_value(c, "L", [](const aero_section_type& s) { return s.lift; });
        } else if (w == "drag") {
            section_value(c, "D", [](const aero_section_type& s) { return s.drag; });
        } else if (w == "moment") {
            section_value(c, "M", [](const aero_section_type& s) { return s.moment; });
        } else if (w == "secforce") {
            static const std::string_view f[4] = {"Secfrc_A", "Secfrc_B", "Secfrc_G", "Secfrc_RP"};
            vector_column(c, "", f, 1000.0, secforce_vector);
        } else if (w == "secmoment") {
            static const std::string_view f[4] = {"Secmom_A", "Secmom_B", "Secmom_G", "Secmom_RP"};
            vector_column(c, "", f, 1000.0, secmoment_vector);
        } else if (w == "int_moment") {
            static const std::string_view f[4] = {"Intmom_A", "Intmom_B", "Intmom_G", "Intmom_RP"};
            vector_column(c, "", f, 1000.0, int_moment_vector);
        } else if (w == "int_force") {
            static const std::string_view f[4] = {"Intfrc_A", "Intfrc_B", "Intfrc_G", "Intfrc_RP"};
            vector_column(c, "", f, 1000.0, int_force_vector);
        } else if (w == "inipos") {
            inipos_column(c);
        } else if (w == "position") {
            kinematic_column(c, "Pos_", 0);
        } else if (w == "velocity") {
            kinematic_column(c, "Vel_", 1);
        } else if (w == "acceleration") {
            kinematic_column(c, "acc_", 2);
        } else if (w == "ct_local") {
            // The last argument is the index into the induction state's val array, so it must
            // follow the order in which the induction model stores these values.
            induction_state_column(c, "Ct_local", 1);
        } else if (w == "cq_local") {
            induction_state_column(c, "Cq_local", 2);
        } else if (w == "tiploss_f") {
            induction_state_column(c, "tiploss_f", 3);
        } else if (w == "chord") {
            chord_column(c);
        } else if (w == "induc") {
            vector_column(c, "Induc_", load_frames, 1.0, induc_vector);
        } else if (w == "windspeed") {
            vector_column(c, "WSP_", load_frames, 1.0, wind_vector);
        } else if (w == "inflow_angle") {
            inflow_angle_column(c);
        } else if (w == "dcldalfa") {
            slope_column(c, "dCl/dalfa", 1);
        } else if (w == "dcddalfa") {
            slope_column(c, "dCd/dalfa", 2);
        } else if (w == "twist") {
            twist_column(c);
        } else if (w == "vawt_qr") {
            vawt_column(c, "vawt_qr:", 0);
        } else if (w == "vawt_qt") {
            vawt_column(c, "vawt_qt:", 1);
        } else if (w == "vawt_qn") {
            vawt_column(c, "vawt_qn:", 2);
        } else if (w == "vawt_induc_x") {
            vawt_column(c, "vawt_in_x:", 3);
        } else if (w == "vawt_induc_y") {
            vawt_column(c, "vawt_in_y:", 4);
        }
    }
    // True means that a rotor and its input were found and the table was built; single columns may
    // still hold nothing but the marker value.
    return true;
}

}  // namespace aeroload_output_at
