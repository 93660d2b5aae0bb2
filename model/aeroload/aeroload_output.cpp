/*
 * Serves the "aero" lines of an output list in two passes. aero_output reads a line, stores its
 * keyword, numbers and label in a sensor record and reserves as many consecutive records as the
 * line has channels. aero_calc_output later walks the records, picks an evaluator by the stored
 * keyword, and steps on by the same block length, so both passes must count channels alike.
 * Evaluators write value and texts into the record's output_value_type, which then goes to
 * put_output. File-level work vectors and the last blade number are shared between evaluators, so
 * two evaluations must not run at the same time.
 */
#include "model/aeroload/aeroload_output.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_vawt_typesnvars.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/aeroload/blade_c2_def.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_typesnvars.h"
#include "utils/io/units.h"
#include "string_utils.h"

namespace aeroload_output {

namespace {

// npar counts the required numbers alone. The optional last number of "secforce" and "windspeed"
// is added in aero_output, so a change of npar for these two must be matched by the word counts
// there.
struct aero_keyword_type {
    std::string_view word;
    int npar;       // numbers after the keyword
};

// The keywords of the "aero" group, in the order in which they are tested.
constexpr std::array<aero_keyword_type, 58> aero_keywords{{
    {"time", 0},          {"azimuth", 1},          {"omega", 0},          {"wsp_rotor_avg", 2},
    {"vrel", 2},          {"vrel_3d", 2},          {"alfa", 2},           {"alfadot", 2},
    {"sideslip", 2},      {"actuatordiskload", 2}, {"cl", 2},             {"cd", 2},
    {"cm", 2},            {"lift", 2},             {"drag", 2},           {"moment", 2},
    {"secforce", 3},      {"secmoment", 3},        {"int_force", 4},      {"int_rotor_force", 2},
    {"int_moment", 4},    {"int_rotor_moment", 2}, {"torque", 0},         {"power", 0},
    {"thrust", 0},        {"position", 4},         {"rotation", 4},       {"rotation_e", 4},
    {"velocity", 4},      {"acceleration", 4},     {"tors_ang", 2},       {"tors_e", 2},
    {"windspeed", 4},     {"windspeed_boom", 4},   {"induc", 4},          {"induc_theodorsen", 4},
    {"induc_sector_ct", 2}, {"induc_sector_cq", 2}, {"induc_sector_a", 2}, {"induc_sector_am", 2},
    {"induc_a_norm", 0},  {"induc_am_norm", 1},    {"inflow_angle", 2},   {"dcldalfa", 2},
    {"dcddalfa", 2},      {"beta", 2},             {"gamma", 2},          {"lambda", 0},
    {"grid_radius_nd", 1}, {"grid_all_ct", 1},     {"grid_all_wsp", 2},   {"grid_all_induc_u", 1},
    {"spinner_lidar", 9}, {"vawt_induc_x", 2},     {"vawt_induc_y", 2},   {"nacelle_lidar", 10},
    {"hub_lidar", 8},     {"effective_wind_speed", 10},
}};

}  // namespace

// Gives back n records that were already reserved for the line. It must run while those records
// are still the last ones; aero_output passes 1 because it refuses a line before the rest of its
// block is reserved. A null masterfile skips the error message for the command line, but the
// neglect is still logged.
void refuse_sensor_line(const masterfile_type* masterfile, output_type& object, int n) {
    if (masterfile != nullptr) input_tools::log_command_line_error(masterfile);
    input_tools::log_text("Output sensor neglected");
    genout_tools::decr_output_sensor(object, n);
}

// Used both when the block is reserved and when it is stepped over, so a change here moves both
// together. For "grid_all_wsp" with p1 = 12, form 1 gives 36 channels and form 2 gives 24. A
// keyword that is not listed here gives 0.
int grid_block_channels(std::string_view keyword, double p1, double p2) {
    int n = 0;
    if (keyword == "grid_radius_nd" || keyword == "grid_all_ct" || keyword == "grid_all_induc_u") {
        // One channel per radius or cell, so the line's first number is the block length itself.
        n = input_tools::trunc_int(p1);
    } else if (keyword == "grid_all_wsp") {
        // Global components (form 1) three per cell, polar ones (any other
        // form) two per cell.
        if (input_tools::trunc_int(p2) == 1)
            n = 3 * input_tools::trunc_int(p1);
        else
            n = input_tools::trunc_int(2.0 * p1);
    }
    // A count below one becomes 0. aero_output takes that as a reason to refuse the line, while
    // channels_of raises it to 1 so that the walk over the records still advances.
    return n >= 1 ? n : 0;
}

// "aero secforce 1 2 30 4 # tip" gives 6 and "aero secforce 1 2 30 # tip" gives 5, which is how
// aero_output tells whether the optional number was written. Without a marker the count is the
// full number of words.
int words_before_markers(const command_words_type& words) {
    int n = 0;
    while (n < words.nwords) {
        // Words are numbered from 1, so with n words counted the next one to look at is n + 1.
        const std::string& w = input_tools::word(words, n + 1);
        if (w == "#" || w == "@") break;
        ++n;
    }
    return n;
}

// The order matters: one record is reserved first, the keyword and numbers are checked, and the
// rest of the block is reserved once its length is known. An early return therefore has exactly
// one record to give back.
void aero_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    genout_tools::inc_output_sensor(object, 1);
    const int c = object.nsensor;
    object.sensor(c).words(1) = input_tools::cut(input_tools::word(words, 1), 50);
    const std::string& kw = input_tools::word(words, 2);
    const aero_keyword_type* def = nullptr;
    // Linear search with the first match winning. def stays null when no table entry equals the
    // word, and it is not read before that has been checked.
    for (const auto& k : aero_keywords)
        if (k.word == kw) {
            def = &k;
            break;
        }
    if (def == nullptr) {
        refuse_sensor_line(masterfile, object, 1);
        return;
    }
    int npar = def->npar;
    // The optional last number: counted among the words before the label and
    // identifier markers, so that a label never stands in for it.
    const int nw = words_before_markers(words);
    bool optional_default = false;
    // The full word count includes "aero" and the keyword: 2 + 3 required numbers + 1 optional
    // make 6 for "secforce", and 2 + 4 + 1 make 7 for "windspeed". With fewer words the number is
    // not read at all but set to its default below.
    if (kw == "secforce" || kw == "windspeed") {
        const int full = kw == "secforce" ? 6 : 7;
        if (nw >= full)
            npar += 1;
        else
            optional_default = true;
    }
    sensor_type& first = object.sensor(c);
    // The numbers start at word 3, after "aero" and the keyword. Keywords without numbers skip the
    // call and leave the parameters untouched.
    if (npar > 0) genout_tools::get_parameters(words, 3, npar, first.params, masterfile);
    // The default lands just after the required numbers: params(4) = 1 keeps the "secforce" vector
    // in section axes, and params(5) = 1 makes "windspeed" report the wind stored on the section.
    if (optional_default) first.params(npar + 1) = 1.0;

    // Keywords that are not named below fill a single channel. channels_of repeats this choice at
    // evaluation and has to be changed together with it.
    int nblock = 1;
    if (kw == "spinner_lidar") nblock = spinner_lidar_channels;
    if (kw == "nacelle_lidar") nblock = nacelle_lidar_channels;
    if (kw == "hub_lidar") nblock = hub_lidar_channels;
    if (kw == "windspeed_boom") nblock = windspeed_boom_channels;
    const bool grid = kw.starts_with("grid_");
    if (grid) {
        // The block length depends on the line's numbers, so it can be found only after
        // get_parameters has run.
        nblock = grid_block_channels(kw, first.params(1), first.params(2));
        if (nblock < 1) {
            refuse_sensor_line(masterfile, object, 1);
            return;
        }
    }
    object.sensor(c).words(2) = input_tools::cut(kw, 50);
    if (nblock > 1) genout_tools::inc_output_sensor(object, nblock - 1);
    // The record is looked up again by its index after the block has grown, so nothing from here
    // on relies on the reference taken before the growth.
    sensor_type& head = object.sensor(c);
    genout_tools::get_label(words, head.label);
    genout_tools::get_id(words, head.id);
    // The later records of these two lidars also carry the keyword. They are not evaluated a
    // second time, because the walk in aero_calc_output jumps from the first record over the whole
    // block.
    const bool keyword_in_all = kw == "nacelle_lidar" || kw == "hub_lidar";
    // Later records copy label and identifier from the line's record, which must therefore be
    // filled before this loop. The numbers stay in the first record alone, and the block
    // evaluators read them from there.
    for (int j = c + 1; j < c + nblock; ++j) {
        sensor_type& s = object.sensor(j);
        s.label = object.sensor(c).label;
        s.id = object.sensor(c).id;
        if (keyword_in_all) s.words(2) = object.sensor(c).words(2);
    }
}

// ---- Channel texts shared with the "aero_mr" sensors ---------------------------------

namespace {
// A field that holds nothing but blanks counts as unset, the same as an empty one.
bool blank(const std::string& field) { return stringutils::trim_trailing_blanks(field).empty(); }
}  // namespace

// Writes the text only into a blank field, so a description set earlier is kept. The texts of a
// channel thus come from its first evaluation, and numbers inside them do not follow later values.
void fill_desc(output_value_type& ov, const std::string& text) {
    if (blank(ov.desc)) ov.desc = input_tools::cut(text, 512);
}
// The name is limited to a width of 30, which is shorter than some texts passed in: "Ae pos
// requested outside structure!" has 35 characters.
void fill_name(output_value_type& ov, const std::string& text) {
    if (blank(ov.name)) ov.name = input_tools::cut(text, 30);
}
void fill_unit(output_value_type& ov, const std::string& text) {
    if (blank(ov.unit)) ov.unit = input_tools::cut(text, 10);
}

// The value is set to 0 at each call, while the texts go in only where blank. A channel that was
// valid once and turns invalid later keeps its titles and reads 0.
void empty_result(output_value_type& ov, const std::string& unit) {
    ov.value = 0.0;
    fill_desc(ov, " Empty");
    fill_name(ov, " Empty");
    fill_unit(ov, unit);
}

// The angle is measured from axis 3 towards axis 1 of the blade direction: a direction along +3
// gives 0, along +1 gives 90 and along -1 gives -90 degrees. The result lies between -180 and 180
// and is in degrees, so hub_lidar turns it back into radians.
double blade_azimuth(const rotor_type& rotor, int b) {
    const vec3 v = aeroload_tools::blade_dir_nonr(rotor, b);
    return std::atan2(v(1), v(3)) * global_vars::global.rad2deg;
}

// Finds the last grid radius strictly below x. With radii 0, 0.1, 0.3 and 0.6, x = 0.4 stops at k
// = 4 and gives point 3, and x = 0.3 gives point 2. It needs radii in ascending order and at least
// one of them.
int grid_radial_point(const bem_state_type& bem, const rotor_type& rotor, double x) {
    int k = 1;
    while (k < bem.nrad && x > bem.radius_nd(k)) ++k;
    int i = k - 1;
    // An x at or below the first radius leaves i at 0, which is raised to 1. The upper limit is
    // the section count of blade 1, applied only when the rotor has a blade.
    if (i < 1)
        i = 1;
    else if (rotor.nblades >= 1 && i > rotor.blade(1).nsec)
        i = rotor.blade(1).nsec;
    return i;
}

// what and tag are set to string literals, so the caller has nothing to free and may keep them. A
// keyword outside the three tested ones gets the am value, which means that a new sector quantity
// needs its own branch before the end.
double grid_sector_quantity(const bem_grid_point_type& p, std::string_view kw, const char*& what, const char*& tag) {
    if (kw == "induc_sector_ct") {
        what = "CT in induction grid at azi";
        tag = "CT, azi ";
        return p.ct;
    }
    if (kw == "induc_sector_cq") {
        what = "CQ in induction grid at azi";
        tag = "CQ, azi ";
        return p.cq;
    }
    if (kw == "induc_sector_a") {
        what = "a in induction grid at azi";
        tag = "a_grid, azi ";
        return p.a;
    }
    what = "am in induction grid at azi";
    tag = "am_grid, azi ";
    return p.am;
}

// Sectors count from 1 and start at azimuth 0. With 16 sectors of 22.5 degrees, 50 degrees gives
// 50 / 22.5 + 1 = 3.2, hence sector 3; -10 degrees is first moved to 350 and gives sector 16. nazi
// must be at least 1.
int grid_sector(const bem_state_type& bem, double azimuth_deg) {
    const auto& g = global_vars::global;
    const double two_pi = 2.0 * g.pi;
    const double psi = utils::mod_pi(azimuth_deg * g.deg2rad);
    const double dpsi = two_pi / bem.nazi;
    // Subtracting whole turns with floor also moves negative angles into the range from 0 to one
    // turn, which the sector formula needs.
    const double w = psi - two_pi * std::floor(psi / two_pi);
    const int sector = input_tools::trunc_int(w / dpsi + 1.0);
    // Rounding can bring w up to a full turn, which would give sector nazi + 1. The clamp keeps
    // the index inside the grid.
    return std::clamp(sector, 1, bem.nazi);
}

// Unlike empty_result this leaves the description alone, so a caller that wants one has to fill it
// itself.
void outside_result(output_value_type& ov, const std::string& name) {
    ov.value = 0.0;
    fill_name(ov, name);
    fill_unit(ov, "-");
}

// The code is used as an index without a check, so callers must have made sure that it is 1 to 4.
// The same holds for frame_tag.
const char* frame_text(int code) {
    static const char* const text[4] = {", local ae coo.", ", local bl coo.", ", global coo.", ", RP coo."};
    return text[code - 1];
}

const char* frame_tag(int code) {
    static const char* const tag[4] = {", locco, R=", ", blco, R=", ", glco, R=", ", rpco, R="};
    return tag[code - 1];
}

// v must hold global components. Code 1 turns it to the section's axes, 2 to the blade's and 3
// returns it as it is; a further code is treated as rotor polar, so callers sort out invalid codes
// first. This is a rotation without a shift of origin and suits forces, velocities and
// accelerations, not positions.
vec3 in_frame(int code, const rotor_type& rotor, int b, int isec, const vec3& v) {
    const rotor_blade_type& blade = rotor.blade(b);
    if (code == 1) return utils::matmul(blade.sec(isec).tgs, v);
    if (code == 2) return utils::matmul(blade.base_link.tbase, v);
    if (code == 3) return v;
    mat33 trpg, tgrp;
    aeroload_tools::get_trpg_n_tgrp(rotor, b, isec, trpg, tgrp);
    return utils::matmul(tgrp, v);
}

// A position needs an origin as well as axes. In its own frame the section is the origin, so code
// 1 is zero by definition; codes 2 and 4 measure from the rotor centre, and code 3 returns the
// absolute global position. The polar axes here are those of the blade root, not those of the
// section.
vec3 position_in_frame(int code, const rotor_type& rotor, int b, const aero_section_type& sec) {
    vec3 rel;
    for (int c = 1; c <= 3; ++c) rel(c) = sec.pos_g(c) - rotor.center_g(c);
    if (code == 1) return vec3{0.0, 0.0, 0.0};
    if (code == 2) return utils::matmul(rotor.blade(b).base_link.tbase, rel);
    if (code == 3) return sec.pos_g;
    mat33 trpg, tgrp;
    aeroload_tools::get_trpg_n_tgrp_bladeroot(rotor, b, trpg, tgrp);
    return utils::matmul(tgrp, rel);
}

// The result takes vectors from the reference axes to the section's axes: first reference to
// global with tbase_t or trpg, then global to section with tgs. acoo is pointed at a literal for
// the channel texts. A code other than 1 means the rotor plane, so the code has to be checked
// beforehand.
mat33 rotation_frame(int code, const rotor_type& rotor, int b, const aero_section_type& sec, const char*& acoo) {
    if (code == 1) {
        acoo = "Bl.co";
        return utils::matmul(sec.tgs, rotor.blade(b).base_link.tbase_t);
    }
    mat33 trpg, tgrp;
    aeroload_tools::get_trpg_n_tgrp_bladeroot(rotor, b, trpg, tgrp);
    acoo = "RP.co";
    return utils::matmul(sec.tgs, trpg);
}

// Reads one angle, in radians, from a reference-to-section matrix. For a turn about axis k alone
// it is exactly that turn: m(1,2) = 0.5 and m(2,2) = 0.866 give 30 degrees about axis 3. When
// turns about several axes combine, the three results are separate readings and not a sequence of
// rotations.
double rotation_angle(const mat33& m, int k) {
    if (k == 1) return std::atan2(m(2, 3), m(3, 3));
    if (k == 2) return std::atan2(m(3, 1), m(1, 1));
    return std::atan2(m(1, 2), m(2, 2));
}

namespace {

// The arm from the rotor centre to the first section of blade b.
vec3 root_arm(const rotor_type& rotor, int b) {
    // The arm ends at section 1, so the blade must have at least one section.
    vec3 d;
    for (int c = 1; c <= 3; ++c) d(c) = rotor.blade(b).sec(1).pos_g(c) - rotor.center_g(c);
    return d;
}

void add_to(vec3& x, const vec3& y) {
    for (int c = 1; c <= 3; ++c) x(c) = x(c) + y(c);
}

}  // namespace

// Integrates each blade from radius 0 and adds up in global components, in newtons. Without blades
// the sum is zero, so no separate guard is needed for the sum itself.
vec3 rotor_force_sum(const rotor_type& rotor) {
    vec3 sum{0.0, 0.0, 0.0}, f;
    for (int b = 1; b <= rotor.nblades; ++b) {
        aeroload_tools::get_intforce(rotor.blade(b), 0.0, f);
        add_to(sum, f);
    }
    return sum;
}

// The moment about the rotor centre is each blade's own integrated moment plus the root arm
// crossed with the blade's force. The sum stays in global components; callers turn it into the
// rotor frame when they need the shaft component.
vec3 rotor_moment_sum(const rotor_type& rotor) {
    vec3 sum{0.0, 0.0, 0.0}, v;
    for (int b = 1; b <= rotor.nblades; ++b) {
        aeroload_tools::get_intforce(rotor.blade(b), 0.0, v);
        // v holds the force at this point and is overwritten with the moment by the next call, so
        // the cross product has to be added first.
        add_to(sum, utils::crossprod(root_arm(rotor, b), v));
        aeroload_tools::get_intmoment(rotor, b, 0.0, v);
        add_to(sum, v);
    }
    return sum;
}

// Adds the blade moments first and the arm terms in a second loop, and those only when blade 1 is
// set off from the centre. The test on blade 1 decides for the whole rotor. It reads that blade,
// so the rotor must have at least one; rotor_total checks this.
vec3 rotor_moment_sum_off_centre(const rotor_type& rotor) {
    vec3 sum{0.0, 0.0, 0.0}, v;
    for (int b = 1; b <= rotor.nblades; ++b) {
        aeroload_tools::get_intmoment(rotor, b, 0.0, v);
        add_to(sum, v);
    }
    if (utils::vec_length(root_arm(rotor, 1)) > 1.0e-10) {
        for (int b = 1; b <= rotor.nblades; ++b) {
            aeroload_tools::get_intforce(rotor.blade(b), 0.0, v);
            add_to(sum, utils::crossprod(root_arm(rotor, b), v));
        }
    }
    return sum;
}

namespace {

// The relative velocity of the section in its own frame: free wind plus
// induction less the section's motion.
vec3 relative_velocity_sec(const aero_section_type& sec) {
    vec3 w;
    // The wind and both induction parts add up, and the section's own velocity is subtracted. The
    // sum is made in global components and turned once at the end.
    for (int c = 1; c <= 3; ++c) w(c) = sec.wsp_g(c) + sec.induc_g(c) - sec.vel_g(c) + sec.induc_nw_g(c);
    return utils::matmul(sec.tgs, w);
}

}  // namespace

// Returns the value in the unit that the sensor tables state: degrees for angles, and kilo units
// for loads after division by 1000. A word that no branch knows ends up as the aerodynamic moment,
// so a new table row needs a branch here.
double section_scalar_value(std::string_view kw, const aero_section_type& sec) {
    const double raddeg = global_vars::global.rad2deg;
    if (kw == "vrel") return sec.vrel;
    if (kw == "vrel_3d") return utils::vec_length(relative_velocity_sec(sec));
    if (kw == "alfa") return raddeg * sec.alfa;
    // The third component of the section's angular velocity in its own axes, left in rad/s, unlike
    // the two angles next to it.
    if (kw == "alfadot") return utils::matmul(sec.tgs, sec.omega_g)(3);
    if (kw == "sideslip") {
        const vec3 vl = relative_velocity_sec(sec);
        // Both components are negated so that air moving along the negative first axis gives an
        // angle near 0: vl = (-50, y, -5) gives atan2(5, 50), about 5.7 degrees. Without the signs
        // the same flow would come out near 180.
        return std::atan2(-vl(3), -vl(1)) * raddeg;
    }
    if (kw == "cl") return sec.cl;
    if (kw == "cd") return sec.cd;
    if (kw == "cm") return sec.cm;
    if (kw == "lift") return sec.lift / 1000.0;
    if (kw == "drag") return sec.drag / 1000.0;
    return sec.moment / 1000.0;
}

// Takes the section's turn about its third axis, seen from the rotor plane, off the angle of
// attack. With an angle of attack of 6 degrees and a turn of -4 degrees the inflow angle is 10
// degrees. The matrix elements are those of rotation_angle for axis 3.
double inflow_angle(const rotor_type& rotor, int b, const aero_section_type& sec) {
    mat33 trpg, tgrp;
    aeroload_tools::get_trpg_n_tgrp_bladeroot(rotor, b, trpg, tgrp);
    const mat33 mat = utils::matmul(sec.tgs, trpg);
    return (sec.alfa - std::atan2(mat(1, 2), mat(2, 2))) * global_vars::global.rad2deg;
}

// Central difference of the interpolated polar around the present angle of attack. The step is in
// radians and the divisor includes rad2deg, so the slope is per degree: 6.283 per radian becomes
// 0.1097. profdata is dereferenced without a check, which inflow_and_slopes makes before the call.
double polar_slope(const aero_section_type& sec, bool lift) {
    const double h = 1.0e-10;
    double clp = 0.0, cdp = 0.0, cmp = 0.0, clm = 0.0, cdm = 0.0, cmm = 0.0;
    aeroload_tools::interpolate_profcoef(*sec.profdata, sec.alfa + h, clp, cdp, cmp);
    aeroload_tools::interpolate_profcoef(*sec.profdata, sec.alfa - h, clm, cdm, cmm);
    return ((lift ? clp : cdp) - (lift ? clm : cdm)) / (2.0e-10 * global_vars::global.rad2deg);
}

// A source of exactly 1 returns the wind already stored on the section. Another value asks the
// wind field again at the section's present position, with the shadow flag at 0.
vec3 section_wind(const aero_section_type& sec, double source) {
    if (source == 1.0) return sec.wsp_g;
    vec3 w;
    const std::int32_t no_shadow = 0;
    GETWINDSPEED(sec.pos_g.data(), w.data(), &no_shadow);
    return w;
}

// The section position is turned to blade axes, shifted along the first two of them and turned
// back. It works on the absolute position: the second rotation undoes the first, so the origin
// cancels and only the offset is left.
vec3 boom_point_wind(const rotor_blade_type& blade, int isec, double offset1, double offset2) {
    vec3 local = utils::matmul(blade.base_link.tbase, blade.sec(isec).pos_g);
    local(1) = local(1) + input_tools::trunc_int(offset1);
    local(2) = local(2) + input_tools::trunc_int(offset2);
    const vec3 pos = utils::matmul(blade.base_link.tbase_t, local);
    vec3 w{0.0, 0.0, 0.0};
    const std::int32_t shadow = -1;
    GETWINDSPEED(pos.data(), w.data(), &shadow);
    return w;
}

// ---- Evaluation of the "aero" channels ----------------------------------------------

namespace {

// Work storage of the evaluation, shared by its families.
vec3 vec3_w{};
// f_int and m_int are written through references by the integrated-load evaluators, which also
// rotate them in place. Their contents mean something only within one evaluator, so fill them
// before reading.
vec3 f_int{};
vec3 m_int{};

// Sensor numbers are stored as doubles; blade numbers, components and frame codes pass through
// here before they are compared or used as an index.
int trunc(double x) { return input_tools::trunc_int(x); }

// The blade of the blade sensor evaluated last in this evaluation; 0 until
// one has run.
int bladno = 0;

// Drops the padding behind the label so that composed descriptions do not end in blanks.
std::string label_of(const sensor_type& s) { return std::string(stringutils::trim_trailing_blanks(s.label)); }

bool valid_blade(const rotor_type& rotor, int b) { return b >= 1 && b <= rotor.nblades; }

// The section of blade b nearest to radius r; 0 when the blade or its
// sections do not exist.
int section_of(const rotor_type& rotor, int b, double r) {
    // The blade is checked before its sections are read, because the second test would otherwise
    // index a blade that does not exist.
    if (!valid_blade(rotor, b) || rotor.blade(b).nsec < 1) return 0;
    // A side effect that callers share: the number of a blade that passed the checks is kept and
    // later shows up in the spinner lidar's description. A request for a missing blade leaves the
    // earlier number in place.
    bladno = b;
    const int isec = aeroload_tools::getnearestsecnumber_ae(rotor.blade(b), r);
    // A section number outside the blade becomes 0, so callers have a single value to test before
    // they index a section.
    return isec >= 1 && isec <= rotor.blade(b).nsec ? isec : 0;
}

// "<blade I3> at radius <radius F6.2> <label>" of the section descriptions.
std::string at_radius(int b, double radius, const sensor_type& s) {
    return ffmt::i(b, 3) + " at radius " + ffmt::f(radius, 6, 2) + " " + label_of(s);
}

// ---- Rotor state: time, azimuth, rotor speed, rotor-average wind -------------------------

void rotor_state(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    if (kw == "time") {
        ov.value = global_vars::global.time;
        fill_desc(ov, "Time " + label_of(s));
        fill_name(ov, "Time");
        fill_unit(ov, "s");
    } else if (kw == "azimuth") {
        const int b = trunc(s.params(1));
        // The blade must exist before its direction is computed. The other three quantities here
        // do not depend on a blade number.
        if (!valid_blade(rotor, b)) return empty_result(ov);
        ov.value = blade_azimuth(rotor, b);
        fill_desc(ov, "Azimuth of blade " + ffmt::i(b, 2) + " " + label_of(s));
        fill_name(ov, "Azi " + ffmt::i(b, 3));
        fill_unit(ov, "deg");
    } else if (kw == "omega") {
        // Component 2 in the rotor frame is the one along the shaft; torque, power and thrust read
        // the same component.
        ov.value = rotor.omega_r(2);
        fill_desc(ov, " Rotor speed " + label_of(s));
        fill_name(ov, " Omega ");
        fill_unit(ov, "rad/s");
    } else {  // wsp_rotor_avg
        const int code = trunc(s.params(1));
        const int k = trunc(s.params(2));
        // Without a BEM grid there is no rotor average.
        if (k < 1 || k > 3 || !rotor.dyn_induc || !rotor.dyn_induc->bem) return empty_result(ov);
        // Fills vec3_w in global components. Code 2 then turns it to the rotor frame; a code other
        // than 1 or 2 leaves it global and gives the channel no description or name.
        aeroload_induction_bem::get_rotor_average_windspeed(rotor, vec3_w);
        const std::string c = k == 1 ? "Vx" : k == 2 ? "Vy" : "Vz";
        if (code == 1) {
            fill_desc(ov, " Rotor average free wind speed " + c + ", global coo." + label_of(s));
            fill_name(ov, " WSP rotor avg gl. coo., " + c);
        } else if (code == 2) {
            vec3_w = utils::matmul(rotor.tgr, vec3_w);
            fill_desc(ov, " Rotor average free wind speed " + c + ", rotor coo." + label_of(s));
            fill_name(ov, " WSP rotor avg rotor coo., " + c);
        }
        // The component is picked after the change of frame, so k refers to the frame that the
        // line asked for.
        ov.value = vec3_w(k);
        fill_unit(ov, "m/s");
    }
}

// ---- Section flow ----------------------------------------------------------------------------

struct flow_sensor_type {
    std::string_view word;
    const char* desc;
    const char* name;
    const char* unit;
    // The two texts from here on replace the normal ones when the blade or section does not exist.
    const char* outside_desc;
    const char* outside_name;
};

// The table supplies the texts, while the word is handed on to section_scalar_value for the
// number. A new row therefore needs a matching branch there, or the channel would report the
// aerodynamic moment.
constexpr std::array<flow_sensor_type, 5> flow_sensors{{
    {"vrel", "Relative velocity of blade ", "Vrel, R=", "m/s", "Relative velocity requested outside structure! ",
     "Vrel requested outside structure!"},
    {"vrel_3d", "Relative velocity (3D) of blade ", "Vrel 3D, R=", "m/s",
     "Relative velocity (3D) requested outside structure! ", "Vrel 3D requested outside structure!"},
    {"alfa", "Angle of attack of blade ", "Alfa, R=", "deg", "Angle of attack requested outside structure!",
     "Alfa requested outside structure!"},
    {"alfadot", "Pitch rate term of blade ", "AlfaDot, R=", "rad/s", "Pitch rate term requested outside structure! ",
     "AlfaDot req. outs. strc.!"},
    {"sideslip", "Side slip angle of blade ", "Side slip, R=", "deg", "Side slip angle requested outside structure! ",
     "Side slip requested outside structure!"},
}};

// Reports the nearest section without interpolating between sections. Description and name show
// that section's own radius, which can differ from the radius on the line.
void section_flow(const flow_sensor_type& m, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const int isec = section_of(rotor, b, s.params(2));
    if (isec == 0) {
        // outside_result sets no description, so it is filled here before the channel is closed.
        fill_desc(ov, m.outside_desc + label_of(s));
        return outside_result(ov, m.outside_name);
    }
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    ov.value = section_scalar_value(m.word, sec);
    fill_desc(ov, m.desc + at_radius(b, sec.radius, s));
    fill_name(ov, m.name + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, m.unit);
}

// ---- Section coefficients and loads ----------------------------------------------------------

struct load_sensor_type {
    std::string_view word;
    const char* desc;
    const char* name;
    const char* unit;
};

// These words share section_scalar_value with the flow table. They have no texts of their own for
// a missing section, because section_load reports such a channel as Empty.
constexpr std::array<load_sensor_type, 6> load_sensors{{
    {"cl", "Cl of blade ", "Cl, R=", "[-]"},
    {"cd", "Cd of blade ", "Cd, R=", "[-]"},
    {"cm", "Cm of blade ", "Cm, R=", "[-]"},
    {"lift", "Lift force of blade ", "Lift, R=", "kN/m"},
    {"drag", "Drag force of blade ", "Drag, R=", "kN/m"},
    {"moment", "Aero moment of blade ", "Ae mom., R=", "kNm/m"},
}};

// The description gives the radius of the section found, and the name gives the radius asked for.
// A request for 30.0 with the nearest section at 29.6 shows 29.60 in the first and 30.0 in the
// second.
void section_load(const load_sensor_type& m, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const double r = s.params(2);
    const int isec = section_of(rotor, b, r);
    if (isec == 0) return empty_result(ov);
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    ov.value = section_scalar_value(m.word, sec);
    fill_desc(ov, m.desc + at_radius(b, sec.radius, s));
    fill_name(ov, m.name + ffmt::f(r, 5, 1));
    fill_unit(ov, m.unit);
}

// ---- Rotor torque, power and thrust -----------------------------------------------------------

void rotor_total(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    // The guard protects the power in particular, since its moment sum reads blade 1 before
    // looping over the blades.
    if (rotor.nblades < 1) return empty_result(ov);
    if (kw == "torque") {
        // Unlike the power (and the "aero_mr" torque), every blade's force arm counts.
        const vec3 v = utils::matmul(rotor.tgr, rotor_moment_sum(rotor));
        // The sum is in Nm about the rotor centre; turning it to the rotor frame makes component 2
        // the shaft torque, and the division gives kNm.
        ov.value = v(2) / 1000.0;
        fill_desc(ov, "Aero rotor torque " + label_of(s));
        fill_name(ov, "Ae rot. torque");
        fill_unit(ov, "kNm");
    } else if (kw == "power") {
        const vec3 v = utils::matmul(rotor.tgr, rotor_moment_sum_off_centre(rotor));
        // Shaft moment times rotor speed, both along axis 2. With 4,000,000 Nm and 1.2 rad/s the
        // channel shows 4800 kW. Opposite signs of moment and speed give negative power.
        ov.value = v(2) * rotor.omega_r(2) / 1000.0;
        fill_desc(ov, "Aero rotor power " + label_of(s));
        fill_name(ov, "Ae rot. power");
        fill_unit(ov, "kW");
    } else {  // thrust
        // The thrust is the shaft component of the blade forces added up in global axes. No arm
        // enters, because a force sum does not depend on the reference point.
        const vec3 v = utils::matmul(rotor.tgr, rotor_force_sum(rotor));
        ov.value = v(2) / 1000.0;
        fill_desc(ov, "Aero rotor thrust " + label_of(s));
        fill_name(ov, "Ae rot. thrust");
        fill_unit(ov, "kN");
    }
}

// ---- Section load vectors and the actuator-disc load -----------------------------------------

void section_vector(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const int k = trunc(s.params(2));
    const double r = s.params(3);
    const int isec = section_of(rotor, b, r);
    // The component is used as an index into three-element vectors, so one outside 1 to 3 ends
    // here together with a missing section.
    if (isec == 0 || k < 1 || k > 3) return empty_result(ov);
    const rotor_blade_type& blade = rotor.blade(b);
    const aero_section_type& sec = blade.sec(isec);
    const std::string comp = (kw == "secforce" ? "F" : "M") + std::string(k == 1 ? "x" : k == 2 ? "y" : "z");
    // The moment is reported in section axes and in no other frame. It returns before params(4) is
    // read, because that number belongs to "secforce" alone.
    if (kw == "secmoment") {
        ov.value = sec.moment_sec(k) / 1000.0;
        fill_desc(ov, "Aero moment " + comp + " of blade " + at_radius(b, sec.radius, s));
        fill_name(ov, "Ae secmom " + comp + ", R=" + ffmt::f(r, 5, 1));
        fill_unit(ov, "kNm/m");
        return;
    }
    const int code = trunc(s.params(4));
    // The force is copied and scaled to kN/m before the rotations; rotations are linear, so the
    // scaling may come first. A code other than 2, 3 or 4 keeps these section components and the
    // text "A.coo".
    for (int c = 1; c <= 3; ++c) vec3_w(c) = sec.force_sec(c) / 1000.0;
    std::string acoo = "A.coo";
    if (code == 2) {
        acoo = "B.coo";
        // Two steps from section to blade axes: tsg takes the force to global and tbase takes it
        // from there to the blade. The other frames start from the same global vector.
        vec3_w = utils::matmul(blade.base_link.tbase, utils::matmul(sec.tsg, vec3_w));
    } else if (code == 3) {
        acoo = "G.coo";
        vec3_w = utils::matmul(sec.tsg, vec3_w);
    } else if (code == 4) {
        acoo = "R.coo";
        vec3_w = utils::matmul(sec.tsg, vec3_w);
        mat33 trpg, tgrp;
        // The polar axes are taken at the section itself here, not at the blade root.
        aeroload_tools::get_trpg_n_tgrp(rotor, b, isec, trpg, tgrp);
        vec3_w = utils::matmul(tgrp, vec3_w);
    }
    ov.value = vec3_w(k);
    fill_desc(ov, "Aero force  " + comp + " of blade " + ffmt::i(b, 3) + " at radius " + ffmt::f(sec.radius, 6, 2) +
                      ", " + acoo + " " + label_of(s));
    fill_name(ov, "Ae secfrc " + comp + ", " + acoo + ", R=" + ffmt::f(r, 5, 1));
    fill_unit(ov, "kN/m");
}

// Averages a dimensionless load over the blades at one radius. Component 1 is scaled with the wind
// speed cubed and the rotor speed, and components 2 and 3 with the wind speed squared and the
// radius. The section is looked up on blade 1, and its number is reused for the other blades.
void actuator_disk_load(const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int k = trunc(s.params(1));
    const double r = s.params(2);
    const int isec = section_of(rotor, 1, r);
    if (isec == 0 || k < 1 || k > 3) return empty_result(ov);
    const double rho = windturb_typesnvars::gwsd.density;
    ov.value = 0.0;
    for (int b = 1; b <= rotor.nblades; ++b) {
        const rotor_blade_type& blade = rotor.blade(b);
        aeroload_tools::get_normalizedforce(blade, r, f_int);
        f_int = utils::matmul(blade.base_link.tbase, f_int);
        // The same section number on every blade; a blade that has fewer
        // sections, no axial wind or a radius 0 adds nothing.
        const double v = isec <= blade.nsec ? blade.sec(isec).wsp_g(2) : 0.0;
        // Wind speed and density stand in the divisor. A blade without them is left out of the
        // sum, which keeps the result finite.
        if (v == 0.0 || rho == 0.0) continue;
        if (k == 1) {
            ov.value = ov.value + f_int(1) / (v * v * v * rho * 3.1415) * std::abs(rotor.omega_r(2));
        } else if (r != 0.0) {
            // With f = 1000, v = 10, density 1.225 and r = 30 the term is 1000 / (100 * 1.225 *
            // 3.1415 * 30), about 0.087. The radius is in the divisor, hence the test just before.
            ov.value = ov.value + f_int(k) / (v * v * rho * 3.1415 * r);
        }
    }
    // The divisor is the full blade count, so a blade that added nothing still lowers the mean. It
    // cannot be zero, because section_of has already found blade 1.
    ov.value = ov.value / rotor.nblades;
    const std::string comp = k == 1 ? "Ft" : k == 2 ? "Fa" : "Fr";
    // The value is the mean over the blades: the blade field holds their number.
    fill_desc(ov, "Ae ActuatorDiskLoad  " + comp + " of blade " + ffmt::i(rotor.nblades, 3) + " at radius " +
                      ffmt::f(r, 6, 2) + " " + label_of(s));
    fill_name(ov, "Ae Disk " + comp + ", blco, R=" + ffmt::f(r, 5, 1));
    fill_unit(ov, "[]");
}

// ---- Integrated loads -----------------------------------------------------------------------

void blade_integral(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const bool moment = kw == "int_moment";
    const char* unit = moment ? "kNm" : "kN";
    const int code = trunc(s.params(1));
    const int b = trunc(s.params(2));
    const int k = trunc(s.params(3));
    const double r0 = s.params(4);
    // The integral takes r0 itself; the nearest section serves to confirm that the blade has
    // sections and to supply the axes for in_frame.
    const int isec = section_of(rotor, b, r0);
    if (isec == 0 || k < 1 || k > 3) return empty_result(ov);
    // v is another name for one of the shared work vectors, so the rotation further down
    // overwrites the integral in place.
    vec3& v = moment ? m_int : f_int;
    if (moment)
        aeroload_tools::get_intmoment(rotor, b, r0, v);
    else
        aeroload_tools::get_intforce(rotor.blade(b), r0, v);
    const std::string comp = (moment ? "M" : "F") + std::string(k == 1 ? "x" : k == 2 ? "y" : "z");
    // An invalid frame code is logged at each evaluation and leaves value 0 with a unit but no
    // title. The return here keeps the code from reaching frame_text, which would index outside
    // its table.
    if (code < 1 || code > 4) {
        input_tools::log_text(moment ? "*** ERROR *** Error in coordinate system input for aero int_moment command"
                                     : "*** ERROR *** Error in coordinate system input for aero int_force command");
        ov.value = 0.0;
        fill_unit(ov, unit);
        return;
    }
    // The rotor polar frame is the blade's, whichever section names it.
    v = in_frame(code, rotor, b, isec, v);
    ov.value = v(k) / 1000.0;
    const std::string lead = moment ? "Aero int. moment " : (code == 4 ? "Aero int. force " : "Aero int. force  ");
    fill_desc(ov, lead + comp + " of blade " + ffmt::i(b, 3) + " at radius " + ffmt::f(r0, 6, 2) + frame_text(code) +
                      label_of(s));
    // The moment in local axes has its own wording for the frame tag; the other combinations use
    // the shared table.
    const char* tag = moment && code == 1 ? ", locco., R=" : frame_tag(code);
    fill_name(ov, (moment ? "Ae intmom " : "Ae intfrc ") + comp + tag + ffmt::f(r0, 5, 1));
    fill_unit(ov, unit);
}

void rotor_integral(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const bool moment = kw == "int_rotor_moment";
    const int code = trunc(s.params(1));
    const int k = trunc(s.params(2));
    // A moment request without blades is let through, since its sum over no blades is simply zero;
    // a force request without blades gives an Empty channel. A wrong component is refused for
    // both.
    if ((!moment && rotor.nblades < 1) || k < 1 || k > 3) {
        // Written at every evaluation, like the rotor sums' own texts.
        ov = output_value_type{};
        return empty_result(ov);
    }
    vec3& v = moment ? m_int : f_int;
    // The sums of the rotor torque and thrust.
    v = moment ? rotor_moment_sum(rotor) : rotor_force_sum(rotor);
    const std::string comp = (moment ? "M" : "F") + std::string(k == 1 ? "x" : k == 2 ? "y" : "z");
    // The texts here are assigned outright and not filled where blank, so they replace what the
    // record held at each evaluation.
    ov.unit = moment ? "kNm" : "kN";
    // Only two frames make sense for a sum over the blades, since section and blade axes differ
    // from blade to blade.
    if (code != 3 && code != 4) {
        input_tools::log_text(moment ? "*** ERROR *** Error in coordinate system input for aero int_rotor_moment "
                                       "command, needs to be 3 (global) or 4 (rotor polar)"
                                     : "*** ERROR *** Error in coordinate system input for aero int_rotor_force "
                                       "command, needs to be 3 (global) or 4 (rotor polar)");
        ov.value = 0.0;
        return;
    }
    // The sums arrive in global components. Code 4 turns them with the rotor matrix, which is
    // common to all blades, and code 3 leaves them unchanged.
    if (code == 4) v = utils::matmul(rotor.tgr, v);
    ov.value = v(k) / 1000.0;
    std::string lead;
    if (moment)
        lead = code == 3 ? "Aero int. rotor moment " : "Aero int. moment ";
    else
        lead = code == 3 ? "Aero int. rotor force  " : "Aero int. rotor force ";
    ov.desc = input_tools::cut(lead + comp + (code == 3 ? ", global coo." : ", non-rot. RP coo.") + label_of(s), 512);
    ov.name = input_tools::cut((moment ? "Ae rotor intmom " : "Ae rotor intfrc ") + comp +
                                   (code == 3 ? ", glco" : ", rpco"),
                               30);
}

// ---- Section position, rotation, velocity and acceleration ------------------------------------

void section_motion(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int code = trunc(s.params(1));
    const int b = trunc(s.params(2));
    const int k = trunc(s.params(3));
    const double r = s.params(4);
    const bool pos = kw == "position", vel = kw == "velocity";
    const char* unit = pos ? "m" : vel ? "m/s" : "m/s^2";
    // The nearest section is used as it is, and both texts below quote its radius instead of the
    // one on the line.
    const int isec = section_of(rotor, b, r);
    if (isec == 0) {
        fill_desc(ov, pos ? "Aero position requested outside structure!"
                          : vel ? "Aero velocity requested outside structure!"
                                : "Aero acceleration requested outside structure!");
        return outside_result(ov, pos ? "Ae pos requested outside structure!"
                                      : vel ? "Ae vel requested outside structure!"
                                            : "Ae acc requested outside structure!");
    }
    if (k < 1 || k > 3) return empty_result(ov);
    const std::string xyz = k == 1 ? "x" : k == 2 ? "y" : "z";
    const std::string comp = pos ? xyz : vel ? "V" + xyz : "Acc_" + xyz;
    if (code < 1 || code > 4) {
        // No frame of that code: the channel reports 0 under its unit.
        ov.value = 0.0;
        fill_unit(ov, unit);
        return;
    }
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    // Positions need the shift of origin done by position_in_frame, while velocities and
    // accelerations are only turned. The global vectors of the section are the input in each case.
    vec3_w = pos ? position_in_frame(code, rotor, b, sec)
                 : in_frame(code, rotor, b, isec, vel ? sec.vel_g : sec.acc_g);
    ov.value = vec3_w(k);
    const std::string lead = pos ? "Aero position " : vel ? "Aero velocity " : "Aero acceleration ";
    const std::string name = pos ? "Ae pos " : vel ? "Ae vel " : "Ae acc ";
    fill_desc(ov, lead + comp + " of blade " + ffmt::i(b, 3) + " at radius " + ffmt::f(sec.radius, 6, 2) +
                      frame_text(code) + label_of(s));
    fill_name(ov, name + comp + frame_tag(code) + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, unit);
}

// The frame code of the rotation sensors: 1 (blade) or 2 (rotor plane);
// another code logs the error and gives no value.
bool rotation_code_refused(int code, output_value_type& ov) {
    // When it returns true the channel has already been set to 0 with its unit, and the caller
    // must return without going on to the matrices, which would treat the code as the rotor plane.
    if (code == 1 || code == 2) return false;
    units::write_line(logging::logfile_unit, " *** ERROR *** Error in output command aero rotation : coo");
    ov.value = 0.0;
    fill_unit(ov, "deg");
    return true;
}

// The order of the numbers is blade, component, radius, frame. The position family differs: it
// starts with the frame and ends with the radius.
void section_rotation(const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const int k = trunc(s.params(2));
    const double r = s.params(3);
    const int code = trunc(s.params(4));
    const int isec = section_of(rotor, b, r);
    if (isec == 0) {
        return outside_result(ov, "empty");
    }
    if (k < 1 || k > 3) return empty_result(ov);
    if (rotation_code_refused(code, ov)) return;
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    const char* acoo = nullptr;
    // The matrix goes from the chosen reference to the section, which is the direction that
    // rotation_angle expects. acoo is set by this call and must not be used in the texts before
    // it.
    const mat33 mat = rotation_frame(code, rotor, b, sec, acoo);
    const std::string comp = k == 1 ? "tx" : k == 2 ? "ty" : "tz";
    ov.value = rotation_angle(mat, k) * global_vars::global.rad2deg;
    fill_desc(ov, "Aero rotation " + comp + " of blade " + ffmt::i(b, 3) + " at radius " + ffmt::f(sec.radius, 6, 2) +
                      ", " + acoo + " " + label_of(s));
    fill_name(ov, "Ae rot " + comp + ", " + acoo + ", R=" + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, "deg");
}

// ---- Induced velocity ---------------------------------------------------------------------------

// The induced velocity of the induction models, or (theodorsen) the one of
// the flap-capable dynamic stall model along the section's y axis.
void induced_velocity(bool theodorsen, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int code = trunc(s.params(1));
    const int b = trunc(s.params(2));
    const int k = trunc(s.params(3));
    const int isec = section_of(rotor, b, s.params(4));
    if (isec == 0) return outside_result(ov, "Aero induc requested outside structure!");
    if (k < 1 || k > 3) return empty_result(ov);
    // The frame code is checked before frame_text and in_frame see it. The channel then reads 0 in
    // m/s and has no title.
    if (code < 1 || code > 4) {
        ov.value = 0.0;
        fill_unit(ov, "m/s");
        return;
    }
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    if (theodorsen) {
        // Held along the section's y axis, in the section frame.
        const vec3 t{0.0, sec.dw_ds, 0.0};
        // For section axes the vector is already in place. For the other frames it is first turned
        // to global with tsg, because in_frame expects global components.
        vec3_w = code == 1 ? t : in_frame(code, rotor, b, isec, utils::matmul(sec.tsg, t));
    } else {
        vec3 w;
        // The section holds two separate contributions to the induced velocity in global axes; the
        // channel reports their sum.
        for (int c = 1; c <= 3; ++c) w(c) = sec.induc_g(c) + sec.induc_nw_g(c);
        vec3_w = in_frame(code, rotor, b, isec, w);
    }
    const std::string comp = k == 1 ? "Vx" : k == 2 ? "Vy" : "Vz";
    const char* text = code == 4 ? ", RP. coo." : frame_text(code);
    fill_desc(ov, (theodorsen ? "Theodorsen induced wsp " : "Induced wsp ") + comp + " of blade " + ffmt::i(b, 3) +
                      " at radius " + ffmt::f(sec.radius, 6, 2) + text + label_of(s));
    fill_name(ov, (theodorsen ? "Theo. induc. " : "Induc. ") + comp + frame_tag(code) + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, "m/s");
    // The component is taken from the vector after its change of frame, whichever of the two
    // sources filled it.
    ov.value = vec3_w(k);
}

// ---- Inflow angle and polar slopes -------------------------------------------------------------

void inflow_and_slopes(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const double r = s.params(2);
    const int isec = section_of(rotor, b, r);
    if (isec == 0) return empty_result(ov);
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    const char* desc;
    const char* name;
    const char* unit = "deg^-1";
    if (kw == "inflow_angle") {
        ov.value = inflow_angle(rotor, b, sec);
        desc = "Inflow angle of blade ";
        name = "Inflow ang, R=";
        unit = "deg";
    } else {
        // A section without a polar has no slope, and polar_slope dereferences the pointer, so the
        // channel turns Empty here.
        if (!sec.profdata) return empty_result(ov);
        const bool lift = kw == "dcldalfa";
        ov.value = polar_slope(sec, lift);
        desc = lift ? "dCl/dalfa of blade " : "dCd/dalfa of blade ";
        name = lift ? "dCl/dalfa, R=" : "dCd/dalfa, R=";
    }
    fill_desc(ov, desc + at_radius(b, sec.radius, s));
    // The name quotes the radius asked for, and the description above it the radius of the section
    // used.
    fill_name(ov, name + ffmt::f(r, 5, 1));
    fill_unit(ov, unit);
}

// ---- Flap angle, circulation and tip-speed ratio ------------------------------------------------

void flap_circulation_tsr(const std::string& kw, const sensor_type& s, rotor_type& rotor, aeinp_type& aeinp,
                          output_value_type& ov) {
    if (kw == "beta") {
        const int b = trunc(s.params(1));
        const int flap = trunc(s.params(2));
        // The flap model holds flaps 1 to 99.
        if (b < 1 || flap < 1 || flap > 99) return empty_result(ov, "deg");
        // Only dynamic stall methods 2 and 3 provide a flap angle, and the call also dereferences
        // the flap input, hence the second test in the condition.
        const bool flap_model = aeinp.dynstall_method == 2 || aeinp.dynstall_method == 3;
        if (flap_model && aeinp.dsateflap_input)
            ov.value = aeroload_dynstall_ateflap::dynstall_ateflap_getbeta(rotor, b, flap, *aeinp.dsateflap_input);
        fill_desc(ov, "Flap angle for blade " + ffmt::i(b, 2) + " flap number " + ffmt::i(flap, 3) + " " +
                          label_of(s));
        fill_name(ov, "setbeta");
        fill_unit(ov, "deg");
    } else if (kw == "gamma") {
        const int b = trunc(s.params(1));
        const int isec = section_of(rotor, b, s.params(2));
        // The Empty channel still gets the unit of a circulation, so its column stays labelled
        // when the section is missing.
        if (isec == 0) return empty_result(ov, "m^2/s");
        const aero_section_type& sec = rotor.blade(b).sec(isec);
        ov.value = sec.gamma;
        fill_desc(ov, "Blade=" + ffmt::i(b, 3) + " r=" + ffmt::f(sec.radius, 6, 2) + " " + label_of(s));
        fill_name(ov, "Gamma");
        fill_unit(ov, "m^2/s");
    } else {  // lambda
        // The tip-speed ratio is read from the rotor as it was last stored; it is not computed
        // from the wind and rotor speed here.
        if (rotor.nblades < 1) return empty_result(ov);
        ov.value = rotor.tsr;
        fill_desc(ov, "lambda " + label_of(s));
        fill_name(ov, "tip-speed");
        fill_unit(ov, "[]");
    }
}

// ---- Free wind ------------------------------------------------------------------------------------

void free_wind(const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int code = trunc(s.params(1));
    const int b = trunc(s.params(2));
    const int k = trunc(s.params(3));
    const int isec = section_of(rotor, b, s.params(4));
    if (isec == 0) return outside_result(ov, "Aero wsp requested outside structure!");
    if (k < 1 || k > 3) return empty_result(ov);
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    // The wind is fetched in global components first and turned afterwards. The fifth number picks
    // the stored wind or a new evaluation, and aero_output sets it to 1 when the line leaves it
    // out.
    const vec3 w = section_wind(sec, s.params(5));
    const bool framed = code >= 1 && code <= 4;
    // Without a frame of its code the channel gives the global wind, untitled.
    vec3_w = framed ? in_frame(code, rotor, b, isec, w) : w;
    const std::string comp = k == 1 ? "Vx" : k == 2 ? "Vy" : "Vz";
    // The texts need a valid frame code, because frame_text and frame_tag index their tables with
    // it. For another code only the unit and the value are set.
    if (framed) {
        const char* text = code == 3 ? ", global coo. " : frame_text(code);
        fill_desc(ov, "Wind speed " + comp + " of blade " + ffmt::i(b, 3) + " at radius " +
                          ffmt::f(sec.radius, 6, 2) + text + label_of(s));
        fill_name(ov, "WSP " + comp + frame_tag(code) + ffmt::f(sec.radius, 5, 1));
    }
    fill_unit(ov, "m/s");
    ov.value = vec3_w(k);
}

// The wind with tower shadow at a point on a boom fixed to a blade section,
// in the three channels from sensor i on.
void boom_wind(int i, std::string_view action, const rotor_type& rotor, output_type& object) {
    const sensor_type& s = object.sensor(i);
    const int b = trunc(s.params(1));
    const double r0 = s.params(2);
    const int isec = section_of(rotor, b, r0);
    vec3 w{0.0, 0.0, 0.0};
    // The wind is computed once for the point and then spread over the three channels. Without a
    // section it stays zero and boom_point_wind is not called, since that function indexes the
    // section.
    if (isec != 0) w = boom_point_wind(rotor.blade(b), isec, s.params(3), s.params(4));
    // The second condition stops at the last sensor record, so a block that is cut short does not
    // run past the list.
    for (int j = 1; j <= windspeed_boom_channels && i + j - 1 <= object.nsensor; ++j) {
        sensor_type& sj = object.sensor(i + j - 1);
        output_value_type& ov = sj.ov;
        if (isec == 0) {
            empty_result(ov);
        } else {
            const std::string comp = j == 1 ? "Vx" : j == 2 ? "Vy" : "Vz";
            ov.value = w(j);
            fill_desc(ov, "WSP at boom " + comp + " radius " + ffmt::i(trunc(r0), 3) + " " +
                              ffmt::f(rotor.blade(b).sec(isec).radius, 6, 2) + " " + label_of(sj));
            fill_name(ov, "WSP boom," + comp);
            fill_unit(ov, "m/s");
        }
        // A block evaluator hands over its own channels. The main loop skips its shared put_output
        // for such a line, so a missing call here would leave the channel without output.
        genout_tools::put_output(i + j - 1, ov, action, object);
    }
}

// ---- Induction grid sectors ----------------------------------------------------------------------

// The rotor's BEM grid when its input asks for induction, else null.
const bem_state_type* bem_grid(const rotor_type& rotor, const aeinp_type& aeinp) {
    // Returns a plain pointer that the rotor still owns; do not keep it beyond the evaluation. The
    // checks cover what the callers need: nazi divides the full turn, and radius_nd is read at its
    // last point.
    if (aeinp.induction_method == 0 || !rotor.dyn_induc || !rotor.dyn_induc->bem) return nullptr;
    const bem_state_type* bem = rotor.dyn_induc->bem.get();
    return bem->nrad >= 1 && bem->nazi >= 1 && bem->radius_nd.allocated() ? bem : nullptr;
}

void induction_sector(const std::string& kw, const sensor_type& s, const rotor_type& rotor, const aeinp_type& aeinp,
                      output_value_type& ov) {
    const bem_state_type* bem = bem_grid(rotor, aeinp);
    const auto& g = global_vars::global;
    // Handled before the radius is touched, because this keyword has no numbers on its line.
    if (kw == "induc_a_norm") {
        if (bem == nullptr) return empty_result(ov, "m/s");
        ov.value = bem->wsp_rotor;
        fill_desc(ov, "Normalization wind speed used in induction calc. " + label_of(s));
        fill_name(ov, "a_norm");
        fill_unit(ov, "m/s");
        return;
    }
    const bool am_norm = kw == "induc_am_norm";
    // The requested radius as a fraction of the rotor radius. The fallback 0 avoids a division by
    // zero, and the next test then ends the channel for such a rotor.
    const double x = rotor.radius != 0.0 ? s.params(1) / rotor.radius : 0.0;
    // A radius at or beyond the outermost grid point is refused. Writing the comparison in negated
    // form also catches a ratio that is not a number.
    if (bem == nullptr || rotor.radius == 0.0 || !(x < bem->radius_nd(bem->nrad)))
        return empty_result(ov, am_norm ? "m/s" : "-");
    const int ir = grid_radial_point(*bem, rotor, x);
    // The texts report the radius of the grid point and not the requested one: for a rotor radius
    // of 60, a request at 31 that falls on the point 0.5 is titled 30.00.
    const double grid_radius = bem->radius_nd(ir) * rotor.radius;
    if (am_norm) {
        ov.value = bem->am_norm(ir);
        fill_desc(ov, "Norm. wind speed used in induc. calc. at rad. " + ffmt::f(grid_radius, 6, 2) + " " +
                          label_of(s));
        fill_name(ov, "am_norm");
        fill_unit(ov, "m/s");
        return;
    }
    const int sector = grid_sector(*bem, s.params(2));
    // The grid is indexed by azimuth sector first and radius second, both from 1.
    const bem_grid_point_type& p = bem->grid(sector, ir);
    const char* what;
    const char* tag;
    ov.value = grid_sector_quantity(p, kw, what, tag);
    const double dpsi = 2.0 * g.pi / bem->nazi;
    // The title gives the start of the sector: a request at 50 degrees in a grid of 16 sectors
    // lands in sector 3 and is titled 45.00.
    const std::string azi = ffmt::f(dpsi * (sector - 1) * g.rad2deg, 7, 2);
    fill_desc(ov, what + azi + " at radius " + ffmt::f(grid_radius, 6, 2) + " " + label_of(s));
    fill_name(ov, tag + azi + " r " + ffmt::f(grid_radius, 6, 2));
    fill_unit(ov, "-");
}

// ---- Polar grid blocks ----------------------------------------------------------------------------

// One record of a grid block: record t (0 from the line's record) of n.
void grid_record(const std::string& kw, const sensor_type& head, int t, const bem_state_type* bem,
                 sensor_type& sj) {
    output_value_type& ov = sj.ov;
    // Covers both a missing grid and a line without cells, since grid_block passes null for
    // either.
    if (bem == nullptr) return empty_result(ov);
    const int nrad = bem->nrad;
    const std::string lab = " " + label_of(sj);
    if (kw == "grid_radius_nd") {
        // t counts from 0 along the block, grid points count from 1. Records beyond the last
        // radius become Empty, so a line may ask for more channels than the grid has.
        const int j = t + 1;
        if (j > nrad) return empty_result(ov);
        ov.value = bem->radius_nd(j);
        fill_desc(ov, "Grid radius nd " + ffmt::i(j, 4) + lab);
        fill_name(ov, "Grid r/R");
        fill_unit(ov, "[r/R]");
        return;
    }
    // The second number has a meaning only for "grid_all_wsp". The "grid_all_ct" branch below is
    // tested before this flag, so the flag cannot affect it.
    const bool global = trunc(head.params(2)) == 1;
    const int per_cell = kw == "grid_all_wsp" ? (global ? 3 : 2) : 1;
    // Splits the record number into cell and component, with the radius running fastest over the
    // cells. For three components and 10 radii, t = 34 gives cell 12 and component 2; cell 12 is
    // radius 2 of azimuth 2, as (12 - 2) / 10 + 1 = 2.
    const int k = t / per_cell + 1;
    const int m = t % per_cell + 1;
    const int r = utils::modulus_r_int(k, 1, nrad);
    const int j = (k - r) / nrad + 1;
    // A line may reserve more cells than the grid has; the surplus records report Empty and the
    // grid is not indexed.
    if (j > bem->nazi) return empty_result(ov);
    const bem_grid_point_type& p = bem->grid(j, r);
    const std::string where = ffmt::i(j, 4) + " rad" + ffmt::i(r, 4) + lab;
    if (kw == "grid_all_ct") {
        ov.value = p.ct;
        fill_desc(ov, "Grid ct, azi" + where);
        fill_name(ov, "Grid Ct");
        fill_unit(ov, "[-]");
    } else if (global) {
        // The trailing blanks pad the description, while the name takes just the first character
        // of the text.
        const char* comp[3] = {"x    ", "y    ", "z    "};
        ov.value = p.vfree_gl(m);
        fill_desc(ov, std::string("Grid wsp global wsp_") + comp[m - 1] + ", azi" + where);
        fill_name(ov, std::string("Grid gl. WSP_") + comp[m - 1][0]);
        fill_unit(ov, "[m/s]");
    } else {
        const char* comp[2] = {"a    ", "t    "};
        // The free wind is stored in global components and is turned with the cell's own matrix,
        // since the polar axes change with azimuth. The full vector is computed for each of the
        // two channels of a cell.
        vec3_w = utils::matmul(p.tgrp, p.vfree_gl);
        ov.value = vec3_w(m);
        fill_desc(ov, std::string("Grid wsp polar wsp_") + comp[m - 1] + ", azi" + where);
        fill_name(ov, std::string("Grid pol. WSP_") + comp[m - 1][0]);
        fill_unit(ov, "[m/s]");
    }
}

// The block of a grid line: the n records from sensor i on.
void grid_block(const std::string& kw, int i, int n, std::string_view action, const rotor_type& rotor,
                output_type& object) {
    const sensor_type& head = object.sensor(i);
    const bem_state_type* bem = nullptr;
    // nrad must be at least 1 because grid_record divides by it. The input's induction method is
    // not consulted here, unlike in bem_grid.
    if (rotor.dyn_induc && rotor.dyn_induc->bem && rotor.dyn_induc->bem->nrad >= 1 &&
        rotor.dyn_induc->bem->radius_nd.allocated())
        bem = rotor.dyn_induc->bem.get();
    // A line without cells fills its block with Empty channels.
    if (trunc(head.params(1)) < 1) bem = nullptr;
    // Record i is both the source of the line's numbers and the first record written in the loop.
    // Reading from a copy keeps the two roles apart.
    const sensor_type line_head = head;
    // Stops at the block's end or at the last sensor, whichever comes first, and hands over each
    // record right after it is built.
    for (int t = 0; t < n && i + t <= object.nsensor; ++t) {
        sensor_type& sj = object.sensor(i + t);
        grid_record(kw, line_head, t, bem, sj);
        genout_tools::put_output(i + t, sj.ov, action, object);
    }
}

// ---- Vertical-axis rotor induction ------------------------------------------------------------------

void vawt_induction(const std::string& kw, const sensor_type& s, const rotor_type& rotor, const aeinp_type& aeinp,
                    output_value_type& ov) {
    // The level and the position are rounded to the nearest integer, not truncated as most sensor
    // numbers are, so 2.9 means 3.
    const int l = input_tools::nint(s.params(1));
    const int a = input_tools::nint(s.params(2));
    // This grid exists only for induction method 3. The later tests then go from the outside in:
    // level, disc array, position, cell array.
    if (aeinp.induction_method != 3 || !rotor.dyn_induc || !rotor.dyn_induc->vawt) return empty_result(ov);
    const vawt_induc_type& vawt = *rotor.dyn_induc->vawt;
    // A level or position outside the grid names no cell.
    if (l < 1 || l > vawt.ndisc || !vawt.disc.allocated() || l > vawt.disc.size(1)) return empty_result(ov);
    // The level was checked against both ndisc and the array's real size, because either of them
    // may be the smaller.
    const vawt_disc_type& disc = vawt.disc(l);
    if (a < 1 || !disc.grid.allocated() || a > disc.grid.size(1)) return empty_result(ov);
    const bool x = kw == "vawt_induc_x";
    ov.value = x ? disc.grid(a).wx : disc.grid(a).wy;
    fill_desc(ov, std::string(x ? "VAWT induc_x in grid at azi pos nr" : "VAWT induc_y in grid at azi pos nr") +
                      ffmt::i(a, 3) + " at l " + ffmt::f(vawt.radius(l), 6, 2) + " " + label_of(s));
    fill_name(ov, std::string(x ? "VAWT ind.x, a" : "VAWT ind.y, a") + ffmt::i(a, 3) + "r" + ffmt::i(l, 2));
    fill_unit(ov, "-");
}

// ---- Effective wind speed ---------------------------------------------------------------------------

// Weight of a point at the radius ratio x of the grid: disc average,
// power-coefficient density of a uniform induction, or of induction
// factors with tip and hub losses.
double effective_wind_weight(int method, double x, const sensor_type& s) {
    // The numbers are read by their place on the line, the same places that effective_wind uses. x
    // is the distance from the rotor centre divided by the line's second number.
    const double b = s.params(1), lambda = s.params(3), x_hub = s.params(4), a = s.params(10);
    if (method == 1) return x <= 1.0 ? 1.0 : 0.0;
    // Proportional to the radius with a constant factor from the induction a: a = 1/3 gives 8 *
    // 0.333 * 0.444 * x = 1.185 x. Outside the disc the weight is 0.
    if (method == 2) return x <= 1.0 ? 8.0 * a * (1.0 - a) * (1.0 - a) * x : 0.0;
    // Both ends are excluded. The loss formulas divide by x, and the loss factors drop to 0 at the
    // tip and at the hub, where the later division by f would fail.
    if (!(x > 0.0 && x < 1.0 && x > x_hub)) return 0.0;
    const double pi = global_vars::global.pi;
    // Ratio of the rotational speed at x to the axial speed left after induction. With x = 0.7,
    // lambda = 8 and a = 1/3 it is 5.6 / 0.667 = 8.4.
    const double t = x * lambda / (1.0 - a);
    const double root = std::sqrt(1.0 + t * t);
    // The tip factor is close to 1 inboard and falls to 0 towards x = 1. With b = 3, x = 0.7 and
    // root = 8.46 the exponential is about 0.0043 and the factor 0.997.
    const double f_tip = (2.0 / pi) * std::acos(std::exp(-(b / 2.0) * (1.0 - x) / x * root));
    const double f_hub = (2.0 / pi) * std::acos(std::exp(-(b / 2.0) * (x - x_hub) / x * root));
    const double f = f_tip * f_hub;
    const double third = 0.3333333333333333;
    // Induction corrected for the losses. For f = 1 it is 1/3 + 1/3 - 1/3 = 1/3, and the weight
    // returned below is then 1.185 x, the same as method 2 with a = 1/3.
    const double a_f = f * third + third - std::sqrt(f * f + (1.0 - f)) * third;
    const double ap_f = a_f * (1.0 - a_f / f) / (lambda * lambda * x * x);
    return 8.0 * lambda * lambda * ap_f * (1.0 - a_f) * x * x * x;
}

void effective_wind(const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int method = static_cast<std::int8_t>(trunc(s.params(9)));
    if (method < 1 || method > 3) {
        input_tools::log_text("*** ERROR *** in aero effective wind speed, method not within 1-3");
        // The line reader checks the number of values but not their meaning, so a wrong method
        // shows up here, at evaluation, and ends the run.
        input_tools::stop_run();
    }
    const double r = s.params(2), d = s.params(5), side = s.params(6), p = s.params(8);
    const int n = trunc(s.params(7));
    // The result is a weighted mean of power p, the p-th root of num / den. Two cells of equal
    // weight with speeds 8 and 12 and p = 3 give the root of (512 + 1728) / 2 = 1120, about 10.4,
    // which is above the plain mean.
    double num = 0.0, den = 0.0;
    if (n >= 1 && r != 0.0) {
        // A square of the given side is cut into n by n cells, which takes (n + 1) squared wind
        // evaluations: a side of 120 and n = 60 make cells of 2 and 3721 calls per evaluation.
        const double ds = side / n;
        // Weights and wind speeds of the previous (1) and the current (2) column.
        farray<double, 2> dcpdr_old, wsp_old;
        // Two columns of n + 1 points are enough, since a cell needs only its own column and the
        // one before it.
        dcpdr_old.allocate(n + 1, 2);
        wsp_old.allocate(n + 1, 2);
        const std::int32_t shadow = -1;
        for (int i = 0; i <= n; ++i) {
            for (int k = 0; k <= n; ++k) {
                const double dx = i * ds - side / 2.0, dz = k * ds - side / 2.0;
                // The sampled plane is set up in global axes at the distance d from the rotor
                // centre against axis 2. It moves with the centre but does not turn with the
                // rotor.
                const vec3 pos{rotor.center_g(1) + dx, rotor.center_g(2) - d, rotor.center_g(3) + dz};
                vec3 w;
                GETWINDSPEED(pos.data(), w.data(), &shadow);
                // Only the wind along global axis 2 enters the mean.
                wsp_old(k + 1, 2) = w(2);
                dcpdr_old(k + 1, 2) = effective_wind_weight(method, std::sqrt(dx * dx + dz * dz) / r, s);
                // A cell can be closed once its fourth corner is known. In the first column and on
                // the first point of a column there is no earlier neighbour yet.
                if (i >= 1 && k >= 1) {
                    double sw = 0.0, swu = 0.0;
                    for (int c = 1; c <= 2; ++c)
                        for (int kk = k; kk <= k + 1; ++kk) {
                            sw += dcpdr_old(kk, c);
                            swu += dcpdr_old(kk, c) * std::pow(wsp_old(kk, c), p);
                        }
                    // Cell area times the mean of the four corner values. den uses the same rule
                    // for the weights alone, so the constant factors cancel in the quotient.
                    num += ds * ds / 4.0 * swu;
                    den += ds * ds / 4.0 * sw;
                }
            }
            // The current column becomes the previous one before the next i overwrites it; without
            // this step the cells would mix the wrong columns.
            for (int k = 1; k <= n + 1; ++k) {
                wsp_old(k, 1) = wsp_old(k, 2);
                dcpdr_old(k, 1) = dcpdr_old(k, 2);
            }
        }
    }
    // No weighted cell, or no exponent: no mean.
    ov.value = den != 0.0 && p != 0.0 ? std::pow(num / den, 1.0 / p) : 0.0;
    // A negative mean raised to a broken exponent is not a number, and an extreme p can overflow.
    // Both are reported as 0.
    if (!std::isfinite(ov.value)) ov.value = 0.0;
    fill_desc(ov, "Effective wind speed at focus lenght =" + ffmt::f(d, 6, 2) + "m. " + label_of(s));
    fill_name(ov, method == 1 ? "Rotor plane average"
                              : method == 2 ? "dCPdr weighted w/o losses" : "dCPdr weighted with losses");
    fill_unit(ov, "m/s");
}

// ---- Spinner lidar ------------------------------------------------------------------------------------

double frac(double x) { return x - std::trunc(x); }

// Line-of-sight speed at distance d along the beam u (rotor frame) from the
// rotor centre, positive towards the lidar.
double line_of_sight(const rotor_type& rotor, const vec3& p0, const vec3& u, double d) {
    vec3 p;
    // The point lies at the distance d against u, so the wind that blows along u comes from the
    // point towards the rotor centre.
    for (int c = 1; c <= 3; ++c) p(c) = p0(c) - d * u(c);
    // p0 is the rotor centre expressed in rotor axes, so p is an absolute position in those axes
    // and one rotation is enough to get global coordinates.
    const vec3 pos = utils::matmul(rotor.trg, p);
    vec3 w;
    const std::int32_t shadow = -1;
    GETWINDSPEED(pos.data(), w.data(), &shadow);
    const vec3 v = utils::matmul(rotor.tgr, w);
    // Projection of the wind on u. With u = (0, 1, 0) and d = 50 the point is 50 in front along
    // axis 2, and a wind of 10 along that axis gives +10.
    return (u(1) * v(1) + u(2) * v(2) + u(3) * v(3)) / utils::vec_length(u);
}

// First the scan pattern turns time into an azimuth psi and a cone angle c, then the beam is
// measured at its focus (mode 1) or averaged along its length (mode 2). The three channels receive
// speed, azimuth and cone angle.
void spinner_lidar(int i, std::string_view action, const rotor_type& rotor, output_type& object) {
    const sensor_type& s = object.sensor(i);
    const auto& g = global_vars::global;
    const double pi = g.pi;
    const double t = g.time;
    const int mode = trunc(s.params(1));
    const int pattern = trunc(s.params(2));
    const double f = s.params(3);
    const double c0 = s.params(4) * g.deg2rad;
    const double n = s.params(5), q = s.params(6), a = s.params(7);
    const int np = trunc(s.params(8));
    const double lambda = s.params(9);
    double psi = 0.0, c = c0;
    // Cleared by an unknown pattern or mode, or by angles that are not finite; the three channels
    // then read 0.
    bool valid = true;
    switch (pattern) {
        // The beam circles at a constant cone angle, n turns per unit of time. With n = 2 and t =
        // 0.3 the fraction of a turn is 0.6, which is 216 degrees.
        case 1: psi = frac(n * 360.0 * t / 360.0) * 360.0 * g.deg2rad; break;
        case 2:
            psi = pi / 2.0;
            // With psi fixed, the beam swings in one plane and the cone angle follows a cosine
            // between c0 and -c0.
            c = c0 * std::cos(2.0 * pi * n * t);
            break;
        case 3: {
            psi = pi / 2.0;
            // A triangular swing between c0 and -c0. With n = 0.5 the period is 2: at t = 0 the
            // angle is c0, at 0.25 it is c0 / 2 and at 1 it is -c0, where the sign flips and the
            // way back begins. With n = 0 the result is not finite and is caught by the check
            // below.
            const double period = 1.0 / n;
            const double k = std::floor(t / (period / 2.0));
            const double sign = std::fmod(k, 2.0) == 0.0 ? 1.0 : -1.0;
            c = sign * c0 - sign * (4.0 * c0 / period) * (t - k * period / 2.0);
            break;
        }
        // A fixed beam: here n is the azimuth in degrees and not a frequency.
        case 4: psi = n * g.deg2rad; break;
        case 5: {
            // Two circular deflections of equal size are added, the second turning q times as fast
            // as the first. Depending on their phase the beam point lies between the axis and 2 f
            // sin(c0) away from it.
            const double th1 = frac(n * 360.0 * t / 360.0) * 360.0 * g.deg2rad;
            const double th2 = frac(n * 360.0 * q * t / 360.0) * 360.0 * g.deg2rad;
            const double x = -f * std::sin(c0) * (std::sin(th1) + std::sin(th2));
            const double y = -f * std::sin(c0) * (std::cos(th1) + std::cos(th2));
            const double w = std::sqrt(x * x + y * y);
            // When the summed deflection w exceeds f there is no such angle, and the arcsine gives
            // a value that is not a number. The validity check below turns that into zero
            // channels.
            c = std::asin(w / f);
            // The arccosine covers half a turn only, so points with negative x are mirrored into
            // the other half. On the axis y / w would be 0 / 0, hence the separate case.
            if (w == 0.0)
                psi = 0.0;
            else if (x < 0.0)
                psi = pi + (pi - std::acos(y / w));
            else
                psi = std::acos(y / w);
            break;
        }
        default: valid = false;
    }
    // The angles are tested before they reach the wind field, so a bad scan setting does not lead
    // to a wind request at an undefined point.
    valid = valid && std::isfinite(psi) && std::isfinite(c) && (mode == 1 || mode == 2);
    double meas = 0.0;
    if (valid) {
        const vec3 p0 = utils::matmul(rotor.tgr, rotor.center_g);
        // A unit vector in rotor axes: at c = 0 it lies along the shaft axis 2, and c tilts it
        // away in the direction given by psi.
        const vec3 u{std::sin(psi) * std::sin(c), std::cos(c), std::cos(psi) * std::sin(c)};
        if (mode == 1) {
            meas = line_of_sight(rotor, p0, u, f);
        } else {
            // Half-width of the weighting along the beam, which grows with the square of the focus
            // distance. With lambda = 1.55e-6, f = 100 and a = 0.028 it is about 6.3, so the
            // samples reach roughly 19 to either side of the focus.
            const double zr = lambda * f * f / (pi * a * a);
            // The argument of the arctangent reduces to 3, so the bracket is the share of the
            // weight beyond three half-widths, about 0.205. Spread evenly over the sampled length
            // of 6 zr, it brings the total weight back to 1.
            const double tail = (1.0 - 2.0 * std::atan(3.0 * zr * pi * a * a / (f * f * lambda)) / pi) / (6.0 * zr);
            double sum = 0.0;
            // One interval needs two points. With fewer, both sums stay 0, and the warning below
            // is logged.
            if (np >= 2) {
                const double df = 6.0 * zr / (np - 1);
                double w_prev = 0.0;
                for (int j = 1; j <= np; ++j) {
                    const double fj = -3.0 * zr + df * (j - 1);
                    const double wj = zr / pi / (fj * fj + zr * zr) + tail;
                    const double vj = line_of_sight(rotor, p0, u, f - fj);
                    if (j >= 2) {
                        // The mean weight of the interval's two ends times its length. The
                        // measured sum uses the same weight with the speed at the later end.
                        sum += 0.5 * (wj + w_prev) * df;
                        meas += vj * 0.5 * (wj + w_prev) * df;
                    }
                    w_prev = wj;
                }
            }
            // The summed weight should come out near 1; a difference above 0.05 means that the
            // steps are too coarse for the peak at the focus. It is only logged, and the measured
            // value is not rescaled.
            if (std::abs(1.0 - sum) > static_cast<double>(0.05f))
                input_tools::log_line(ffmt::line() << "!!!!!WARNING INCREASE Np!!!!!" << std::abs(1.0 - sum));
            if (!std::isfinite(meas)) meas = 0.0;
        }
    } else {
        psi = 0.0;
        c = 0.0;
    }
    // The order is that of the channels in the block. The loop below indexes this array with the
    // channel number, so spinner_lidar_channels must not exceed 3.
    const double values[3] = {meas, psi * g.rad2deg, c * g.rad2deg};
    for (int j = 0; j < spinner_lidar_channels && i + j <= object.nsensor; ++j) {
        sensor_type& sj = object.sensor(i + j);
        output_value_type& ov = sj.ov;
        ov.value = values[j];
        if (j == 0) {
            // The blade number is that of the blade sensor evaluated before this line, so it
            // depends on the order of the output list. Being filled only where blank, the number
            // and angle in the text stay those of the first evaluation.
            fill_desc(ov, "Measured wind + rot, blade: " + ffmt::i(bladno, 3) + " Meas ang: " +
                              ffmt::f(c * g.rad2deg, 6, 2) + " " + label_of(sj));
            fill_name(ov, "WSP spinder LIDAR,");
            fill_unit(ov, "m/s");
        } else {
            fill_desc(ov, "Spinner LIDAR " + label_of(sj));
            fill_name(ov, j == 1 ? "AziAng" : "MeasAng");
            fill_unit(ov, "deg");
        }
        genout_tools::put_output(i + j, ov, action, object);
    }
}

// ---- Nacelle and hub lidars -----------------------------------------------------------------------------

// Rotor frame to global: the columns are the rotor axes.
vec3 rotor_to_global(const rotor_type& rotor, const vec3& p) { return utils::matmul(rotor.trg, p); }

// Line-of-sight speed at the global point pos along e_raw (global), of the
// free wind relative to the moving rotor centre; v receives that wind.
double relative_los(const rotor_type& rotor, const vec3& pos, const vec3& e_raw, vec3& v) {
    vec3 w;
    const std::int32_t no_shadow = 0;
    GETWINDSPEED(pos.data(), w.data(), &no_shadow);
    // The rotor centre's velocity is subtracted so that the result is what an instrument moving
    // with the hub would see.
    for (int c = 1; c <= 3; ++c) v(c) = w(c) - rotor.center_vel_g(c);
    // The direction may have any length, since it is normalised here. Callers pass offsets in
    // metres from the rotor centre.
    const double len = utils::vec_length(e_raw);
    // A beam point at the rotor centre gives no direction to look along.
    if (len == 0.0) return 0.0;
    double dot = 0.0;
    for (int c = 1; c <= 3; ++c) dot += v(c) * e_raw(c) / len;
    // e_raw points outwards from the rotor, so wind that approaches has a negative projection.
    // With e_raw = (0, -50, 0) and a relative wind of (0, 10, 0) the result is +10.
    return -dot;
}

// A lidar's channel built in the line's record and handed over under index j.
void lidar_channel(output_type& object, int i, int j, std::string_view action, double value, const std::string& desc,
                   const std::string& name, const std::string& unit) {
    // The same record serves for each channel of the block, so a channel must be handed over
    // before the next one is built. The texts are assigned outright, and afterwards the line's
    // record holds the last channel.
    output_value_type& ov = object.sensor(i).ov;
    ov.value = value;
    ov.desc = input_tools::cut(desc, 512);
    ov.name = input_tools::cut(name, 30);
    ov.unit = input_tools::cut(unit, 10);
    genout_tools::put_output(j, ov, action, object);
}

// Samples a beam that starts at a mounting point given in rotor axes. It first forms the weighted
// line-of-sight speed, then a spectrum of speeds along the beam for the variance, and last the
// focus position. The first pass has to finish before the second, which needs its mean and its
// speed range.
void nacelle_lidar(int i, std::string_view action, const rotor_type& rotor, output_type& object) {
    const sensor_type& s = object.sensor(i);
    const auto& g = global_vars::global;
    const vec3 pos_lidar{s.params(1), s.params(2), s.params(3)};
    const double a1 = s.params(4) * g.deg2rad, a2 = s.params(5) * g.deg2rad;
    const double focus = s.params(6), gamma = s.params(7), q = s.params(8);
    const int n = trunc(s.params(9));
    const int beam = static_cast<std::int8_t>(trunc(s.params(10)));
    const double dv = 0.11;
    // A unit vector in rotor axes. With both angles 0 it is (0, -1, 0), along the shaft; a1 = 30
    // degrees and a2 = 0 tilt it to (0, -0.866, -0.5).
    const vec3 dir{std::sin(a2) * std::sin(a1), -std::cos(a1), -std::cos(a2) * std::sin(a1)};
    // The beam point at the offset sv from the focus, global, and its offset from the centre.
    const auto point = [&](double sv, vec3& pos_rel_g) {
        // A positive sv lies nearer to the lidar than the focus. The returned position is
        // absolute, and pos_rel_g is the offset that relative_los takes as its direction.
        vec3 pos_rel;
        for (int c = 1; c <= 3; ++c) pos_rel(c) = pos_lidar(c) + (focus - sv) * dir(c);
        pos_rel_g = rotor_to_global(rotor, pos_rel);
        vec3 pos;
        for (int c = 1; c <= 3; ++c) pos(c) = rotor.center_g(c) + pos_rel_g(c);
        return pos;
    };
    double u_los = 0.0, u_var = 0.0;
    vec3 rel_g, v;
    // Without intervals the beam is a single sample at its focus. There is no spread of speeds
    // then, and the variance stays 0.
    if (n == 0) {
        const vec3 pos = point(0.0, rel_g);
        u_los = relative_los(rotor, pos, rel_g, v);
    } else {
        // The samples cover q half-widths on either side of the focus: q = 10, gamma = 5 and n =
        // 100 give steps of 1 from -50 to 50. A negative n keeps ds at 0 and the loops below do
        // not run.
        const double ds = n > 0 ? 2.0 * q * gamma / n : 0.0;
        // The weight that falls outside the sampled length, spread evenly over it. For q = 10 the
        // share outside is about 0.063, so 0.00063 is added per unit length when gamma is 5.
        const double w_add = (1.0 - 2.0 * std::atan(q) / g.pi) / (2.0 * q * gamma);
        double w_int = 0.0, u_min = 0.0, u_max = 0.0, w_old = 0.0, u_old = 0.0;
        for (int j = 0; j <= n; ++j) {
            const double sv = j * ds - q * gamma;
            const double w = gamma / g.pi / (sv * sv + gamma * gamma) + w_add;
            const vec3 pos = point(sv, rel_g);
            const double u = relative_los(rotor, pos, rel_g, v);
            // The first point closes no interval; it only starts the range of speeds that the bins
            // below are built on.
            if (j == 0) {
                u_min = u_max = u;
            } else {
                w_int += ds * (w_old + w) / 2.0;
                // Trapezoidal rule on the product of weight and speed, with w_int as the same
                // integral of the weight alone for the check that follows.
                u_los += ds * (w_old * u_old + w * u) / 2.0;
                u_max = std::max(u_max, u);
                u_min = std::min(u_min, u);
            }
            w_old = w;
            u_old = u;
        }
        // The weights should integrate to about 1. A larger gap means that n is too small; it is
        // logged without correcting the speed.
        if (std::abs(1.0 - w_int) > 0.05)
            input_tools::log_line(ffmt::line() << "WARNING: increase N! " << std::abs(1.0 - w_int));
        // Doppler spectrum of the free wind at the interval midpoints.
        std::vector<double> sj, uj;
        // One sample in the middle of each interval, stored as offset and speed so that the bins
        // can be filled without asking the wind field again.
        for (int j = 1; j <= n; ++j) {
            const double sv = (j - 0.5) * ds - q * gamma;
            const vec3 pos = point(sv, rel_g);
            vec3 w;
            const std::int32_t no_shadow = 0;
            GETWINDSPEED(pos.data(), w.data(), &no_shadow);
            sj.push_back(sv);
            uj.push_back(-(w(1) * dir(1) + w(2) * dir(2) + w(3) * dir(3)));
        }
        double wi = 0.0, wi_old = 0.0, var = 0.0, var_old = 0.0, wb_old = 0.0, gb_old = 0.0;
        int k = 0;
        // The lower edge is computed from u_min and the bin number, so rounding does not build up.
        // A range of 0.3 gives the three bins at 0, 0.11 and 0.22 above u_min. When the speeds are
        // equal along the beam there is no bin, and the variance is 0.
        for (double lower = u_min; u_max > lower; lower = u_min + (++k) * dv) {
            const double upper = lower + dv;
            double wb = 0.0;
            // Bins are closed below and open above, so a speed on an edge is counted once. Samples
            // outside the range found in the first pass enter no bin.
            for (std::size_t m = 0; m < uj.size(); ++m)
                if (uj[m] >= lower && uj[m] < upper) wb += gamma / g.pi / (sj[m] * sj[m] + gamma * gamma) + w_add;
            // Second moment about the weighted mean speed, with the bin represented by its upper
            // edge.
            const double gb = wb * (upper - u_los) * (upper - u_los);
            // The integral over the bins needs two of them; a single bin leaves wi at 0, which the
            // division at the end checks for.
            if (k >= 1) {
                wi = wi_old + dv * (wb_old + wb) / 2.0;
                var = var_old + dv * (gb_old + gb) / 2.0;
            }
            wb_old = wb;
            gb_old = gb;
            wi_old = wi;
            var_old = var;
        }
        // Dividing by the spectrum's own area makes the variance independent of how much weight
        // the bins collected.
        u_var = wi != 0.0 ? var / wi : 0.0;
    }
    // The focus is computed again because rel_g and the positions above belong to the last sample,
    // not to the focus.
    const vec3 focus_pos = point(0.0, rel_g);
    const std::string tail = ffmt::i(beam, 3) + " " + label_of(s);
    const std::string lead = "Naclle lidar beam no. " + tail;
    const std::string focus_desc = "Focus point position of nacelle lidar beam no. " + tail;
    lidar_channel(object, i, i, action, u_los, lead, "Line-of-sight wind speed", "m/s");
    lidar_channel(object, i, i + 1, action, u_var, lead, "Doppler spectrum variance", "m^2/s^2");
    lidar_channel(object, i, i + 2, action, focus_pos(1), focus_desc, "Global x position", "m");
    lidar_channel(object, i, i + 3, action, focus_pos(2), focus_desc, "Global y position", "m");
    lidar_channel(object, i, i + 4, action, focus_pos(3), focus_desc, "Global z position", "m");
}

void hub_lidar(int i, std::string_view action, const rotor_type& rotor, output_type& object) {
    const sensor_type& s = object.sensor(i);
    const auto& g = global_vars::global;
    const int n = trunc(s.params(7));
    // The beam angle is taken from the azimuth of blade 1, so a rotor without blades cannot be
    // served.
    if (n < 0 || rotor.nblades < 1) {
        // No beam points: Empty channels.
        for (int j = 0; j < hub_lidar_channels; ++j) {
            // The record is reset first, so that the Empty texts replace the ones left by an
            // earlier evaluation.
            output_value_type& ov = object.sensor(i).ov;
            ov = output_value_type{};
            empty_result(ov);
            genout_tools::put_output(i + j, ov, action, object);
        }
        return;
    }
    const double a1 = s.params(1) * g.deg2rad, a2 = s.params(2) * g.deg2rad;
    const double focus = s.params(3), dp = s.params(4), fw = s.params(5), l = s.params(6) * fw;
    const int beam = static_cast<std::int8_t>(trunc(s.params(8)));
    // The rotor axes used below do not turn with the blades; adding the azimuth of blade 1 is what
    // makes the beam rotate with the hub.
    const double psi1 = blade_azimuth(rotor, 1) * g.deg2rad;
    const double h = n == 0 ? psi1 + a2 : psi1 + a2 + g.pi;
    // A unit vector: a1 is the cone angle from the shaft, and h turns the beam round it. At a1 = 0
    // it points along the negative axis 2 for each rotor position.
    const vec3 d{-std::sin(h) * std::sin(a1), -std::cos(a1), -std::cos(h) * std::sin(a1)};
    vec3 f;
    for (int c = 1; c <= 3; ++c) f(c) = focus * d(c);
    const vec3 mf = rotor_to_global(rotor, f);
    vec3 probe;
    for (int c = 1; c <= 3; ++c) probe(c) = rotor.center_g(c) + mf(c);
    double weighted = 0.0, nominal = 0.0;
    vec3 focus_wind{0.0, 0.0, 0.0}, v;
    if (n == 0 || focus == 0.0) {
        // A focus at the rotor centre leaves no beam to sample along.
        weighted = nominal = relative_los(rotor, probe, mf, v);
        focus_wind = v;
    } else {
        // Width scale of the weighting, proportional to the line's fifth number; it divides the
        // offsets inside the error functions.
        const double a = fw / static_cast<double>(1.6651092767715454f);
        for (int m = 1; m <= 2 * n + 1; ++m) {
            // The samples run from focus - l to focus + l in steps of l / n. With focus 80, l = 30
            // and n = 10 there are 21 points from 50 to 110, and point 11 is the focus itself.
            const double dm = focus - l + (m - 1) * l / n;
            vec3 pos;
            // The beam starts at the rotor centre, so a sample is the focus vector scaled by its
            // distance. This division is why a focus of 0 took the other branch.
            for (int c = 1; c <= 3; ++c) pos(c) = rotor.center_g(c) + mf(c) * dm / focus;
            const double um = relative_los(rotor, pos, mf, v);
            // The middle sample lies at the focus; its wind and speed become the nominal channels,
            // and no extra wind request is needed.
            if (m == n + 1) {
                focus_wind = v;
                nominal = um;
            }
            const double sm = (m - 1) * l / n - l;
            // A weight symmetric about the focus and highest there. Over an unlimited beam it
            // integrates to 1, so the sum is not normalised and l has to be long enough to hold
            // most of it.
            const double wm = (std::erf((sm + dp / 2.0) / a) - std::erf((sm - dp / 2.0) / a)) / (2.0 * dp);
            // Trapezoidal rule: the two end points count half, and the common step l / n is
            // multiplied in after the loop.
            const double cm = m == 1 || m == 2 * n + 1 ? 0.5 : 1.0;
            weighted += cm * wm * um;
        }
        weighted *= l / n;
    }
    // A dp of 0, for example, makes the weight 0 / 0; the two speeds are then reported as 0 while
    // the positions stay valid.
    for (double* x : {&weighted, &nominal})
        if (!std::isfinite(*x)) *x = 0.0;
    const std::string focus_desc = "Focus point position of hub-lidar beam no. " + ffmt::i(beam, 3) + " " + label_of(s);
    lidar_channel(object, i, i, action, probe(1), focus_desc, "Global x position", "m");
    lidar_channel(object, i, i + 1, action, probe(2), focus_desc, "Global y position", "m");
    lidar_channel(object, i, i + 2, action, probe(3), focus_desc, "Global z position", "m");
    // Channels after the first three use the label of their own record, and fall back on the
    // line's label when the block reaches beyond the last sensor.
    const auto label_at = [&](int j) {
        return j <= object.nsensor ? label_of(object.sensor(j)) : label_of(s);
    };
    lidar_channel(object, i, i + 3, action, weighted, "Hub-lidar beam no. " + ffmt::i(beam, 3) + " " + label_at(i + 3),
                  "Weighted LOS-velocity", "m/s");
    lidar_channel(object, i, i + 4, action, nominal, "Hub-lidar beam no. " + ffmt::i(beam, 3) + " " + label_at(i + 4),
                  "Nominal LOS-velocity", "m/s");
    const char* names[3] = {"Hub-lidar, free wind x", "Hub-lidar, free wind y", "Hub-lidar, free wind z"};
    // The free wind at the focus, relative to the moving rotor centre, goes to offsets 5 to 7 and
    // completes the eight channels of the block.
    for (int c = 1; c <= 3; ++c)
        lidar_channel(object, i, i + 4 + c, action, focus_wind(c),
                      "Free wind in the probing point" + ffmt::i(beam, 3) + " " + label_at(i + 4 + c), names[c - 1],
                      "m/s");
}

// ---- Undeformed centre line: twist and section frame -------------------------------------------------

// The undeformed twist (rad) and section frame (section to blade or main
// body axes) of blade b at the normalised curve length sn; false when the
// blade has no centre-line input.
bool undeformed_section(aeinp_type& aeinp, int b, double sn, double& twist, mat33& tsb) {
    // b is compared only with the upper end, so the caller must have found the blade valid
    // already. On a false return, twist and tsb are not to be used.
    if (!aeinp.blade_input.allocated() || b > aeinp.blade_input.size(1)) return false;
    const std::string link(stringutils::trim_trailing_blanks(aeinp.blade_input(b).link));
    vec3 pos;
    // The link decides where the centre line comes from: this word stands for the separate blade
    // geometry input, and another text is looked up as the name of a main body.
    if (link == "blade_c2_def") {
        farray<blade_c2_input_type, 1>& c2di = blade_c2_def::bc2_input.c2di;
        if (!c2di.allocated() || b > c2di.size(1)) return false;
        blade_c2_def::get_blade_twist(c2di(b), sn, twist);
        blade_c2_def::get_blade_posnorientation(c2di(b), sn, pos, tsb);
        return true;
    }
    topologi_typesnvars::main_body_input_type& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name(link);
    // A main body can exist without a centre-line input; the pointer is tested before it is
    // dereferenced.
    if (!mb.c2def_input) return false;
    topologi_c2def::get_body_twist(*mb.c2def_input, sn, twist);
    topologi_c2def::get_body_posnorientation(*mb.c2def_input, sn, pos, tsb);
    return true;
}

void elastic_torsion(const sensor_type& s, const rotor_type& rotor, aeinp_type& aeinp, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const int isec = section_of(rotor, b, s.params(2));
    double theta = 0.0;
    mat33 tsb;
    // The order of the two conditions matters, since the second one reads section isec and must
    // not run when it is 0. It also fills theta for the code below.
    if (isec == 0 || !undeformed_section(aeinp, b, rotor.blade(b).sec(isec).radius_rel, theta, tsb)) {
        return outside_result(ov, "empty");
    }
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    const mat33 mat = utils::matmul(sec.tgs, rotor.blade(b).base_link.tbase_t);
    // Present angle of the section about its third axis in blade axes, less the twist from the
    // input. A present angle of -3.5 degrees with an input twist of -3.0 gives -0.5 degrees of
    // torsion.
    ov.value = (std::atan2(mat(1, 2), mat(2, 2)) - theta) * global_vars::global.rad2deg;
    fill_desc(ov, "Aero elastic torsion of blade " + at_radius(b, sec.radius, s));
    fill_name(ov, "Tors_e, R=" + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, "deg");
}

void elastic_rotation(const sensor_type& s, const rotor_type& rotor, aeinp_type& aeinp, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const int k = trunc(s.params(2));
    const int code = trunc(s.params(4));
    const int isec = section_of(rotor, b, s.params(3));
    double theta = 0.0;
    mat33 tsb;
    // As in elastic_torsion the section is tested first. Here tsb is what is needed further down,
    // not the twist.
    if (isec == 0 || !undeformed_section(aeinp, b, rotor.blade(b).sec(isec).radius_rel, theta, tsb)) {
        return outside_result(ov, "empty");
    }
    if (k < 1 || k > 3) return empty_result(ov);
    if (rotation_code_refused(code, ov)) return;
    const rotor_blade_type& blade = rotor.blade(b);
    const aero_section_type& sec = blade.sec(isec);
    mat33 mat, mat0, trpg, tgrp;
    std::string acoo;
    if (code == 1) {
        // tsb goes from section to blade, so its transpose has the same direction as mat,
        // reference to section. The two angles could not be subtracted otherwise.
        mat0 = utils::transpose(tsb);
        mat = utils::matmul(sec.tgs, blade.base_link.tbase_t);
        acoo = "Bl.co";
    } else {
        aeroload_tools::get_trpg_n_tgrp_bladeroot(rotor, b, trpg, tgrp);
        // The undeformed section is carried to blade, global and rotor-plane axes in turn, and the
        // product is transposed to match the direction of mat.
        mat0 = utils::transpose(utils::matmul(tgrp, utils::matmul(blade.base_link.tbase_t, tsb)));
        mat = utils::matmul(sec.tgs, trpg);
        acoo = "RP.co";
    }
    const std::string comp = k == 1 ? "tx" : k == 2 ? "ty" : "tz";
    // The difference of two angles read separately about the same axis, and not the angle of the
    // relative rotation between the two states.
    ov.value = (rotation_angle(mat, k) - rotation_angle(mat0, k)) * global_vars::global.rad2deg;
    fill_desc(ov, "Aero rotation_e " + comp + " of blade " + ffmt::i(b, 3) + " at radius " +
                      ffmt::f(sec.radius, 6, 2) + ", " + acoo + " " + label_of(s));
    fill_name(ov, "Ae rot_e " + comp + ", " + acoo + ", R=" + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, "deg");
}

// Channels that the line of sensor s fills, from its first one on.
int channels_of(const std::string& kw, const sensor_type& s) {
    // Must return the block length that aero_output reserved for the same keyword. A smaller
    // number would evaluate records inside the block as lines of their own, and a larger one would
    // skip the next line.
    if (kw == "spinner_lidar") return spinner_lidar_channels;
    if (kw == "nacelle_lidar") return nacelle_lidar_channels;
    if (kw == "hub_lidar") return hub_lidar_channels;
    if (kw == "windspeed_boom") return windspeed_boom_channels;
    // At least 1, because the walk adds this number to its index and would stand still with 0.
    if (kw.starts_with("grid_")) return std::max(grid_block_channels(kw, s.params(1), s.params(2)), 1);
    return 1;
}

}  // namespace

void aero_calc_output(rotor_list_type* rotors, aeinp_list_type* aeinps, std::string_view action,
                      output_type& object) {
    // Without a rotor or aerodynamic input there is nothing to evaluate, and no channel is handed
    // over.
    if (rotors == nullptr || rotors->nrotor < 1 || aeinps == nullptr || aeinps->naeinp < 1) return;
    // The "aero" keywords refer to the first rotor and the first input set.
    rotor_type& rotor = rotors->rotor(1);
    aeinp_type& aeinp = aeinps->aeinp(1);
    // Starts at 0 for each evaluation, so that the spinner lidar does not show a blade left over
    // from the previous one.
    bladno = 0;
    int i = 1;
    while (i <= object.nsensor) {
        sensor_type& s = object.sensor(i);
        // Sensors of other groups share the same list and are passed one record at a time.
        if (stringutils::trim_trailing_blanks(s.words(1)) != "aero") {
            ++i;
            continue;
        }
        const std::string kw(stringutils::trim_trailing_blanks(s.words(2)));
        output_value_type& ov = s.ov;
        // The block length is taken from the line's record before an evaluator runs, and serves
        // each branch below for the step to the next line.
        const int n = channels_of(kw, s);
        // Lines with several channels are handled first. Their evaluators call put_output for each
        // channel themselves, so these branches continue past the shared call at the end of the
        // loop.
        if (kw == "windspeed_boom") {
            boom_wind(i, action, rotor, object);
            i += n;
            continue;
        }
        if (kw == "nacelle_lidar") {
            nacelle_lidar(i, action, rotor, object);
            i += n;
            continue;
        }
        if (kw == "hub_lidar") {
            hub_lidar(i, action, rotor, object);
            i += n;
            continue;
        }
        if (kw == "spinner_lidar") {
            spinner_lidar(i, action, rotor, object);
            i += n;
            continue;
        }
        if (kw == "grid_radius_nd" || kw == "grid_all_ct" || kw == "grid_all_wsp") {
            grid_block(kw, i, n, action, rotor, object);
            i += n;
            continue;
        }
        bool built = true;
        if (kw == "time" || kw == "azimuth" || kw == "omega" || kw == "wsp_rotor_avg") {
            rotor_state(kw, s, rotor, ov);
        } else if (kw == "torque" || kw == "power" || kw == "thrust") {
            rotor_total(kw, s, rotor, ov);
        } else if (kw == "secforce" || kw == "secmoment") {
            section_vector(kw, s, rotor, ov);
        } else if (kw == "actuatordiskload") {
            actuator_disk_load(s, rotor, ov);
        } else if (kw == "int_moment" || kw == "int_force") {
            blade_integral(kw, s, rotor, ov);
        } else if (kw == "int_rotor_moment" || kw == "int_rotor_force") {
            rotor_integral(kw, s, rotor, ov);
        } else if (kw == "position" || kw == "velocity" || kw == "acceleration") {
            section_motion(kw, s, rotor, ov);
        } else if (kw == "rotation") {
            section_rotation(s, rotor, ov);
        } else if (kw == "rotation_e") {
            elastic_rotation(s, rotor, aeinp, ov);
        } else if (kw == "tors_ang" || kw == "tors_e") {
            // Both keywords report the same quantity, the torsion relative to the input twist.
            elastic_torsion(s, rotor, aeinp, ov);
        } else if (kw == "induc" || kw == "induc_theodorsen") {
            induced_velocity(kw == "induc_theodorsen", s, rotor, ov);
        } else if (kw == "windspeed") {
            free_wind(s, rotor, ov);
        } else if (kw.starts_with("induc_sector_") || kw == "induc_a_norm" || kw == "induc_am_norm") {
            induction_sector(kw, s, rotor, aeinp, ov);
        } else if (kw == "vawt_induc_x" || kw == "vawt_induc_y") {
            vawt_induction(kw, s, rotor, aeinp, ov);
        } else if (kw == "effective_wind_speed") {
            effective_wind(s, rotor, ov);
        } else if (kw == "inflow_angle" || kw == "dcldalfa" || kw == "dcddalfa") {
            inflow_and_slopes(kw, s, rotor, ov);
        } else if (kw == "beta" || kw == "gamma" || kw == "lambda") {
            flap_circulation_tsr(kw, s, rotor, aeinp, ov);
        } else {
            built = false;
            // The two tables are searched only after the named families. Their words are all
            // different, so at most one row matches and the channel is built once.
            for (const auto& m : flow_sensors)
                if (m.word == kw) {
                    section_flow(m, s, rotor, ov);
                    built = true;
                }
            for (const auto& m : load_sensors)
                if (m.word == kw) {
                    section_load(m, s, rotor, ov);
                    built = true;
                }
        }
        if (!built) {
            // A family whose channels this build does not make: its channels
            // say so at the first output step and report 0.
            if (!action.empty() && action.front() == '1') {
                logging::log_info_c("aero sensor " + kw + " is not available in this build.");
                quenmarglobals::error_flag = true;
            }
            // The whole block is filled and handed over, so the remaining channels of the output
            // keep their positions.
            for (int j = i; j < i + n && j <= object.nsensor; ++j) {
                empty_result(object.sensor(j).ov);
                genout_tools::put_output(j, object.sensor(j).ov, action, object);
            }
            i += n;
            continue;
        }
        // The shared hand-over for evaluators that fill a single channel; they leave their result
        // in the record's ov and do not call put_output themselves.
        genout_tools::put_output(i, ov, action, object);
        i += n;
    }
}

}  // namespace aeroload_output
