/*
 * Turns "aero_mr" lines of an output request into channels and computes their values for a named
 * rotor. The reader checks a keyword against one table and stores words, numbers, label and id in
 * a sensor. The evaluator later walks the sensors, finds the rotor by its stored name and hands
 * the sensor to the function for its keyword. That function sets value, description, name and
 * unit, or an empty result, and put_output then passes the channel on. The branches share
 * file-level work variables, so channels must be evaluated one after another.
 */
#include "model/aeroload/aeroload_output_mr.h"

#include <array>
#include <cmath>
#include <string>

#include "ffmt.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_output.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/windturb/windturb_typesnvars.h"
#include "string_utils.h"

namespace aeroload_output_mr {

namespace {

// A new keyword needs a row in the table below and also its own branch in aero_calc_output_mr.
// Without the branch it would end up in the last else there and report the tip-speed ratio.
struct mr_keyword_type {
    std::string_view word;
    // The numbers start at word 4 of the line. The optional wind source of "windspeed" is not
    // counted here, since the reader handles it apart.
    int npar;       // numbers after the rotor name
};

// The keywords of the "aero_mr" group, in the order in which they are tested.
constexpr std::array<mr_keyword_type, 39> mr_keywords{{
    {"time", 0},          {"azimuth", 1},         {"omega", 0},           {"vrel", 2},
    {"alfa", 2},          {"alfadot", 2},         {"actuatordiskload", 2}, {"cl", 2},
    {"cd", 2},            {"cm", 2},              {"lift", 2},            {"drag", 2},
    {"moment", 2},        {"secforce", 3},        {"secmoment", 3},       {"int_force", 4},
    {"int_moment", 4},    {"torque", 0},          {"power", 0},           {"thrust", 0},
    {"position", 4},      {"rotation", 4},        {"velocity", 4},        {"acceleration", 4},
    {"windspeed", 4},     {"windspeed_boom", 4},  {"induc", 4},           {"induc_sector_ct", 2},
    {"induc_sector_cq", 2}, {"induc_sector_a", 2}, {"induc_sector_am", 2}, {"induc_a_norm", 0},
    {"induc_am_norm", 1}, {"inflow_angle", 2},    {"dcldalfa", 2},        {"dcddalfa", 2},
    {"beta", 2},          {"gamma", 2},           {"lambda", 0},
}};

}  // namespace

// Word 1 is the group, word 2 the keyword, word 3 the rotor name, and the parameters follow. The
// channel is added before the keyword is checked, so an unknown keyword has to give it back
// through refuse_sensor_line.
void aero_output_mr(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    genout_tools::inc_output_sensor(object, 1);
    const int c = object.nsensor;
    object.sensor(c).words(1) = input_tools::cut(input_tools::word(words, 1), 50);
    const std::string& kw = input_tools::word(words, 2);
    const mr_keyword_type* def = nullptr;
    for (const auto& k : mr_keywords)
        if (k.word == kw) {
            def = &k;
            break;
        }
    // The 1 matches the single channel added above. At this point only words(1) has been filled
    // in.
    if (def == nullptr) return aeroload_output::refuse_sensor_line(masterfile, object, 1);
    sensor_type& s = object.sensor(c);
    // The parameters keep the order of the line, and that order differs between keywords:
    // "position" has the frame first, "rotation" has it last. The evaluation functions rely on
    // this.
    if (def->npar > 0) genout_tools::get_parameters(words, 4, def->npar, s.params, masterfile);
    s.words(2) = input_tools::cut(kw, 50);
    s.words(3) = input_tools::cut(input_tools::word(words, 3), 50);
    genout_tools::get_label(words, s.label);
    if (kw == "windspeed") {
        // The wind source: an eighth word before the label and identifier.
        if (aeroload_output::words_before_markers(words) >= 8) {
            // Read into a local array because get_parameters fills its target from the start, and
            // the first four parameters are already in place. A line "aero_mr windspeed rotor 2 1
            // 3 40" has seven words and gets source 1; an eighth word 2 makes params(5) equal to
            // 2.
            double v[1];
            genout_tools::get_parameters(words, 8, 1, v, masterfile);
            s.params(5) = v[0];
        } else {
            // The evaluation reads params(5) for every "windspeed" channel, so it needs a value
            // when the line gives none.
            s.params(5) = 1.0;
        }
    }
    genout_tools::get_id(words, s.id);
    if (kw == "windspeed_boom") {
        // The boom point's wind: the line owns the channels of its three components.
        genout_tools::inc_output_sensor(object, aeroload_output::windspeed_boom_channels - 1);
        // The sensors are indexed through object again, as the increment above came after s was
        // taken. Only label and id are copied: the words that select a sensor for evaluation stay
        // with channel c, which writes the values of the whole group.
        for (int j = c + 1; j < c + aeroload_output::windspeed_boom_channels; ++j) {
            object.sensor(j).label = object.sensor(c).label;
            object.sensor(j).id = object.sensor(c).id;
        }
    }
}

// ---- Evaluation -----------------------------------------------------------------

namespace {

// Working storage of the evaluation, shared by all its branches.
vec3 vec3_w{};
vec3 f_int{};
// Receives integrated moments, first as they come from the tools and then in the requested frame.
// Each use fills it before reading, so nothing carries over between channels.
vec3 m_int{};
// The component label of the current channel, built once and used in both its description and its
// name.
std::string adof;

using aeroload_output::empty_result;
using aeroload_output::fill_desc;
using aeroload_output::fill_name;
using aeroload_output::fill_unit;
using aeroload_output::frame_tag;
using aeroload_output::frame_text;
using aeroload_output::in_frame;
using aeroload_output::outside_result;

// Parameters are stored as doubles, so blade, component, frame and flap numbers pass through here
// before they are compared or used as an index.
int trunc(double x) { return input_tools::trunc_int(x); }

double rad2deg() { return global_vars::global.rad2deg; }

// The group checks the blade only and takes its nearest section, where the "aero" sensors check both.
bool valid_blade(const rotor_type& rotor, int b) { return b >= 1 && b <= rotor.nblades; }

// Components count from 1, as the vec3 index does. The test must come before v(k) is read or a
// label is chosen.
bool valid_component(int k) { return k >= 1 && k <= 3; }

vec3 mul(const mat33& a, const vec3& v) { return utils::matmul(a, v); }

// " <blade> at radius <radius>" of the descriptions: I2, text, F6.2 (the
// "aero" sensors give the blade three characters and add the label).
std::string blade_at_radius(int b, double r) { return ffmt::i(b, 2) + " at radius " + ffmt::f(r, 6, 2); }

// Any k other than 1 or 2 gives "z", so callers check the component first. With prefix "F" and k =
// 2 the result is "Fy".
std::string comp_label(const char* prefix, int k) { return std::string(prefix) + (k == 1 ? "x" : k == 2 ? "y" : "z"); }

// ---- Rotor-level sensors -----------------------------------------------------------

void rotor_level(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    if (kw == "azimuth") {
        const int b = trunc(s.params(1));
        if (!valid_blade(rotor, b)) return empty_result(ov);
        ov.value = aeroload_output::blade_azimuth(rotor, b);
        fill_desc(ov, "Azimuth of blade " + ffmt::i(b, 2));
        fill_name(ov, "Azi " + ffmt::i(b, 2));
        fill_unit(ov, "deg");
    } else if (kw == "omega") {
        // Component 2 in the rotor frame lies along the rotor axis. Speed, torque, power and
        // thrust all read that component.
        ov.value = rotor.omega_r(2);
        fill_desc(ov, " Rotor speed");
        fill_name(ov, " Omega");
        fill_unit(ov, "rad/s");
    } else if (kw == "torque" || kw == "power") {
        // A rotor without blades has no loads to sum, so the channel is empty instead of showing a
        // zero that looks computed.
        if (rotor.nblades < 1) return empty_result(ov);
        // The blade forces' arms only when blade 1 starts off the rotor centre.
        m_int = mul(rotor.tgr, aeroload_output::rotor_moment_sum_off_centre(rotor));
        // tgr has turned the summed moment into the rotor frame, so the part about the rotor axis
        // can be picked directly. Torque and power share the sum and differ only in the factor
        // below.
        if (kw == "torque") {
            ov.value = m_int(2) / 1000.0;
            fill_desc(ov, "Aero rotor torque");
            fill_name(ov, "Ae rot. torque");
            fill_unit(ov, "kNm");
        } else {
            // Torque times speed, from W to kW: 2,000,000 Nm at 1.2 rad/s gives 2400 kW.
            ov.value = m_int(2) * rotor.omega_r(2) / 1000.0;
            fill_desc(ov, "Aero rotor power");
            fill_name(ov, "Ae rot. power");
            fill_unit(ov, "kW");
        }
    } else {  // thrust
        if (rotor.nblades < 1) return empty_result(ov);
        // The sum has to be rotated before component 2 is taken; before that the component belongs
        // to another frame and is not the axial force.
        f_int = mul(rotor.tgr, aeroload_output::rotor_force_sum(rotor));
        ov.value = f_int(2) / 1000.0;
        fill_desc(ov, "Aero rotor thrust");
        fill_name(ov, "Ae rot. thrust");
        fill_unit(ov, "kN");
    }
}

// ---- Section scalars: flow, coefficients, loads, inflow angle, slopes ----------------

struct section_scalar_type {
    // Matched exactly. The same word is passed on to section_scalar_value, so it also chooses the
    // quantity that is returned.
    std::string_view word;
    const char* desc;
    const char* name;
    const char* unit;
};

// The group's own texts (the coefficients under "deg"); the values are those of the "aero" sensors.
constexpr std::array<section_scalar_type, 12> section_scalars{{
    {"vrel", "Relative velocity of blade ", "Vrel, R=", "m/s"},
    {"alfa", "Angle of attack of blade ", "Alfa, R=", "deg"},
    {"alfadot", "Pitch rate term of blade ", "AlfaDot, R=", "rad/s"},
    {"cl", "Cl of blade ", "Cl, R=", "deg"},
    {"cd", "Cd of blade ", "Cd, R=", "deg"},
    {"cm", "Cm of blade ", "Cm, R=", "deg"},
    {"lift", "Lift force of blade ", "Lift, R=", "kN/m"},
    {"drag", "Drag force of blade ", "Drag, R=", "kN/m"},
    {"moment", "Aero moment of blade ", "Ae mom., R=", "kNm/m"},
    {"inflow_angle", "Inflow angle of blade ", "Inflow ang, R=", "deg"},
    {"dcldalfa", "dCl/dalfa of blade ", "dCl/dalfa, R=", "deg^-1"},
    {"dcddalfa", "dCd/dalfa of blade ", "dCd/dalfa, R=", "deg^-1"},
}};

// Returns a pointer into the constant table, or null when the keyword is no section scalar. The
// dispatcher uses the null to go on to its next test.
const section_scalar_type* find_section_scalar(const std::string& kw) {
    for (const auto& m : section_scalars)
        if (m.word == kw) return &m;
    return nullptr;
}

// One function serves the twelve keywords: the table row gives the texts, while the value comes
// from one of three helpers, for the inflow angle, the polar slopes and the rest.
void section_scalar(const section_scalar_type& m, const sensor_type& s, const rotor_type& rotor,
                    output_value_type& ov) {
    const std::string kw(m.word);
    const bool slope = kw == "dcldalfa" || kw == "dcddalfa";
    const int b = trunc(s.params(1));
    const double r = s.params(2);
    // Checked before the blade is indexed. The slopes keep their own unit in an empty channel, the
    // other quantities show "-".
    if (!valid_blade(rotor, b)) return empty_result(ov, slope ? m.unit : "-");
    const int isec = aeroload_tools::getnearestsecnumber_ae(rotor.blade(b), r);
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    if (kw == "inflow_angle") {
        ov.value = aeroload_output::inflow_angle(rotor, b, sec);
    } else if (slope) {
        // The slope is taken from the section's profile data; a section without them has no polar
        // to differentiate.
        if (!sec.profdata) return empty_result(ov, m.unit);
        ov.value = aeroload_output::polar_slope(sec, kw == "dcldalfa");
    } else {
        ov.value = aeroload_output::section_scalar_value(kw, sec);
    }
    // The description shows the radius of the section used, the name the radius asked for. A
    // request at 30.0 with the nearest section at 29.41 shows 29.41 in the first and 30.0 in the
    // second.
    fill_desc(ov, m.desc + blade_at_radius(b, sec.radius));
    fill_name(ov, m.name + ffmt::f(r, 5, 1));
    fill_unit(ov, m.unit);
}

// ---- Section force and moment vectors, actuator-disk load ------------------------------

void section_vector(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const bool force = kw == "secforce";
    const int b = trunc(s.params(1));
    // The component is the second parameter here and the radius the third, unlike the scalars
    // above, where the radius is second.
    const int k = trunc(s.params(2));
    const double r = s.params(3);
    if (!valid_blade(rotor, b) || !valid_component(k)) return empty_result(ov);
    const int isec = aeroload_tools::getnearestsecnumber_ae(rotor.blade(b), r);
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    // The components are used as the section stores them, with no change of frame; the division
    // goes from N/m to kN/m, or from Nm/m to kNm/m.
    ov.value = (force ? sec.force_sec(k) : sec.moment_sec(k)) / 1000.0;
    adof = comp_label(force ? "F" : "M", k);
    fill_desc(ov, (force ? "Aero force  " : "Aero moment ") + adof + " of blade " + blade_at_radius(b, sec.radius));
    fill_name(ov, (force ? "Ae secfrc " : "Ae secmom ") + adof + ", R=" + ffmt::f(r, 5, 1));
    fill_unit(ov, force ? "kN/m" : "kNm/m");
}

// Averages a dimensionless load over the blades at one radius. It first checks that the divisors
// are non-zero on each blade and only then sums, so a single unusable blade gives the value 0 and
// a log line, not a partial mean.
void actuator_disk_load(const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int k = trunc(s.params(1));
    const double r = s.params(2);
    if (!valid_component(k) || rotor.nblades < 1) return empty_result(ov);
    // The section index is found on blade 1 and used on the other blades too, which is why the
    // loop below compares it with the section count of each blade.
    const int isec = aeroload_tools::getnearestsecnumber_ae(rotor.blade(1), r);
    const double rho = windturb_typesnvars::gwsd.density;
    // The load is normalised by the axial wind and the radius; it needs both
    // and a force distribution of at least two sections on every blade.
    bool defined = r != 0.0;
    for (int b = 1; b <= rotor.nblades && defined; ++b) {
        const rotor_blade_type& blade = rotor.blade(b);
        // The order matters: the section is read for its wind only after the index is known to lie
        // within the blade.
        defined = blade.nsec >= 2 && isec <= blade.nsec && blade.sec(isec).wsp_g(2) != 0.0;
    }
    // Set before the branch because the sum adds to it. It is also the value reported, with the
    // usual texts, when the load is not defined.
    ov.value = 0.0;
    if (defined) {
        for (int b = 1; b <= rotor.nblades; ++b) {
            const rotor_blade_type& blade = rotor.blade(b);
            aeroload_tools::get_normalizedforce(blade, r, f_int);
            // The normalised force comes out in the blade's own base frame, so it is rotated by
            // that blade's matrix before the components of different blades are added.
            f_int = mul(blade.base_link.tbase, f_int);
            const double v = blade.sec(isec).wsp_g(2);
            // The first component is scaled with |omega| and v cubed, the others with v squared
            // and r, so for equal force the first is |omega| r / v times larger. With force 3000,
            // v = 10, density 1.225, r = 50 and omega = 1, component 2 adds about 0.156 and
            // component 1 about 0.780.
            if (k == 1)
                ov.value += std::abs(rotor.omega_r(2)) * f_int(1) / (v * v * v * rho * 3.1415);
            else
                ov.value += f_int(k) / (v * v * rho * 3.1415 * r);
        }
        // The blade count cannot be zero here, as a rotor without blades has returned at the top.
        ov.value /= static_cast<double>(rotor.nblades);
    } else {
        input_tools::log_text(
            "*** ERROR *** Aero actuatordiskload needs an axial wind, a radius and two sections on every blade");
    }
    adof = k == 1 ? "Ft" : k == 2 ? "Fa" : "Fr";
    // The value is the mean over all blades: the blade field shows their number.
    fill_desc(ov, "Ae ActuatorDiskLoad  " + adof + " of blade " + blade_at_radius(rotor.nblades, r) + " ");
    fill_name(ov, "Ae Disk " + adof + ", blco, R=" + ffmt::f(r, 5, 1));
    fill_unit(ov, "[]");
}

// ---- Integrated loads ---------------------------------------------------------------------

void integrated_load(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const bool moment = kw == "int_moment";
    const char* unit = moment ? "kNm" : "kN";
    // Only the moment depends on the rotor's aero input being found; the force is evaluated
    // without it.
    if (moment && aeroload_typesnvars::get_aeinp(s.words(3)) == nullptr) return empty_result(ov);
    const int code = trunc(s.params(1));
    const int b = trunc(s.params(2));
    const int k = trunc(s.params(3));
    const double r = s.params(4);
    if (!valid_blade(rotor, b) || !valid_component(k)) return empty_result(ov);
    // The integration works from the radius r itself. The nearest section is needed only to give
    // in_frame a section for its rotation.
    const int isec = aeroload_tools::getnearestsecnumber_ae(rotor.blade(b), r);
    // An alias to the shared vector of the chosen load, so the steps below are written once and
    // overwrite it in place.
    vec3& v = moment ? m_int : f_int;
    if (moment)
        aeroload_tools::get_intmoment(rotor, b, r, v);
    else
        aeroload_tools::get_intforce(rotor.blade(b), r, v);
    adof = comp_label(moment ? "M" : "F", k);
    // Tested after the blade and component, so a line that is wrong in those gives an empty
    // channel without this message. The empty channel here still carries the load's unit.
    if (code < 1 || code > 4) {
        input_tools::log_text(moment ? "*** ERROR *** Error in coordinate system input for aero int_moment command"
                                     : "*** ERROR *** Error in coordinate system input for aero int_force command");
        return empty_result(ov, unit);
    }
    // The rotation must come before the component is picked, because k refers to the axes of the
    // requested frame.
    v = in_frame(code, rotor, b, isec, v);
    ov.value = v(k) / 1000.0;
    // The second blank after "force" is dropped for frame 4 alone. These strings end up in the
    // result file, so their spacing is part of the output.
    const std::string prefix = moment ? "Aero int. moment " : (code == 4 ? "Aero int. force " : "Aero int. force  ");
    fill_desc(ov, prefix + adof + " of blade " + blade_at_radius(b, r) + frame_text(code));
    // The moment has its own tag for frame 1; the remaining cases share frame_tag with the other
    // vector sensors. The tag already includes the text before the radius.
    const std::string tag = moment && code == 1 ? ", locco., R=" : frame_tag(code);
    fill_name(ov, (moment ? "Ae intmom " : "Ae intfrc ") + adof + tag + ffmt::f(r, 5, 1));
    fill_unit(ov, unit);
}

// ---- Positions and rotations --------------------------------------------------------------

void position(const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int code = trunc(s.params(1));
    const int b = trunc(s.params(2));
    const int k = trunc(s.params(3));
    const double r = s.params(4);
    // A blade number below 1 gives a plain empty channel, while one above the blade count is
    // reported as outside the structure by the test that follows.
    if (!valid_component(k) || b < 1) return empty_result(ov);
    adof = k == 1 ? "x " : k == 2 ? "y " : "z ";
    if (b > rotor.nblades) return outside_result(ov, "Aero pos requested outside structure!");
    if (code < 1 || code > 4) return empty_result(ov, "m");
    const rotor_blade_type& blade = rotor.blade(b);
    const int isec = aeroload_tools::getnearestsecnumber_ae(blade, r);
    const aero_section_type& sec = blade.sec(isec);
    vec3_w = aeroload_output::position_in_frame(code, rotor, b, sec);
    fill_desc(ov, "Aero position " + adof + " of blade " + blade_at_radius(b, sec.radius) + frame_text(code));
    // Both texts show the radius of the section found, not the requested one, because the position
    // belongs to that section.
    fill_name(ov, "Ae pos " + adof + frame_tag(code) + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, "m");
    ov.value = vec3_w(k);
}

void rotation(const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const int k = trunc(s.params(2));
    const double r = s.params(3);
    // The frame is the last parameter here and only 1 and 2 are accepted, against 1 to 4 for
    // positions and point vectors.
    const int code = trunc(s.params(4));
    if (b < 1) return empty_result(ov);
    if (b > rotor.nblades) return outside_result(ov, "empty");
    if (code != 1 && code != 2) {
        // The Empty channel after the error line; the "aero" sensor gives value 0 under "deg" alone.
        input_tools::log_text("*** ERROR *** Error in output command aero rotation : coo");
        return empty_result(ov, "deg");
    }
    // Checked after the frame, so a wrong frame is logged even when the component is wrong as
    // well.
    if (!valid_component(k)) return empty_result(ov);
    const int isec = aeroload_tools::getnearestsecnumber_ae(rotor.blade(b), r);
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    const char* acoo = nullptr;
    // Also sets acoo, the frame's text, which the description and name below need; the call must
    // therefore stay ahead of them.
    const mat33 mat = aeroload_output::rotation_frame(code, rotor, b, sec, acoo);
    adof = k == 1 ? "tx" : k == 2 ? "ty" : "tz";
    ov.value = aeroload_output::rotation_angle(mat, k) * rad2deg();
    fill_desc(ov, "Aero rotation " + adof + " of blade " + blade_at_radius(b, sec.radius) + ", " + acoo);
    fill_name(ov, "Ae rot " + adof + ", " + acoo + ", R=" + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, "deg");
}

// ---- Point vectors: velocity, acceleration, wind, induced velocity -------------------------

struct point_vector_type {
    std::string_view word;
    // Indexed from 0, whereas the component counts from 1: component 3 of "acceleration" is
    // labels[2], "Acc_z".
    const char* labels[3];
    const char* unit;
    const char* desc;
    const char* name;
    // The text shown when the blade number, or the section found, lies beyond what the rotor has.
    const char* outside;
};

constexpr std::array<point_vector_type, 4> point_vectors{{
    {"velocity", {"Vx", "Vy", "Vz"}, "m/s", "Aero velocity ", "Ae vel ", "Aero vel requested outside structure!"},
    {"acceleration", {"Acc_x", "Acc_y", "Acc_z"}, "m/s^2", "Aero acceleration ", "Ae acc ",
     "Aero acc requested outside structure!"},
    {"windspeed", {"Vx", "Vy", "Vz"}, "m/s", "Wind speed ", "WSP ", "Aero wsp requested outside structure!"},
    {"induc", {"Vx", "Vy", "Vz"}, "m/s", "Induced wsp ", "Induc. ", "Aero induc requested outside structure!"},
}};

const point_vector_type* find_point_vector(const std::string& kw) {
    for (const auto& m : point_vectors)
        if (m.word == kw) return &m;
    return nullptr;
}

// Takes a section vector in the global frame, rotates it to the requested frame and reports one
// component. The four quantities differ only in their table row and in where the vector comes
// from.
void point_vector(const point_vector_type& m, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const std::string kw(m.word);
    const int code = trunc(s.params(1));
    const int b = trunc(s.params(2));
    const int k = trunc(s.params(3));
    const double r = s.params(4);
    if (!valid_component(k) || b < 1) return empty_result(ov);
    adof = m.labels[k - 1];
    if (b > rotor.nblades) return outside_result(ov, m.outside);
    const rotor_blade_type& blade = rotor.blade(b);
    const int isec = aeroload_tools::getnearestsecnumber_ae(blade, r);
    // Has to precede the read of blade.sec(isec) below.
    if (isec > blade.nsec) return outside_result(ov, m.outside);
    if (code < 1 || code > 4) return empty_result(ov, m.unit);
    const aero_section_type& sec = blade.sec(isec);
    vec3 v;
    if (kw == "velocity") {
        v = sec.vel_g;
    } else if (kw == "acceleration") {
        v = sec.acc_g;
    } else if (kw == "windspeed") {
        // params(5) is the wind source chosen by the reader, 1 when the line gives none.
        v = aeroload_output::section_wind(sec, s.params(5));
    } else {
        // The induced velocity that the flow at the section sees.
        for (int j = 1; j <= 3; ++j) v(j) = sec.induc_g(j) + sec.induc_nw_g(j);
    }
    vec3_w = in_frame(code, rotor, b, isec, v);
    // Frame 4 has its own wording for induced velocity in the description; the name still uses the
    // common tag.
    const char* fdesc = kw == "induc" && code == 4 ? ", RP. coo." : frame_text(code);
    fill_desc(ov, m.desc + adof + " of blade " + blade_at_radius(b, sec.radius) + fdesc);
    fill_name(ov, m.name + adof + frame_tag(code) + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, m.unit);
    ov.value = vec3_w(k);
}

// The wind with tower shadow at a boom point, in the three channels of the
// line from channel i on.
void windspeed_boom(int i, std::string_view action, const rotor_type* rotor, output_type& object) {
    const sensor_type& s = object.sensor(i);
    const int b = trunc(s.params(1));
    const double r = s.params(2);
    // Decided once for the three channels, so they are either all filled or all empty. A missing
    // rotor is handled here because the dispatcher calls this function before its own null test.
    const bool valid = rotor != nullptr && valid_blade(*rotor, b);
    int isec = 1;
    if (valid) {
        const rotor_blade_type& blade = rotor->blade(b);
        isec = aeroload_tools::getnearestsecnumber_ae(blade, r);
        // The wind vector is computed once, and the loop then spreads its components over the
        // channels. Nothing in the loop may overwrite vec3_w.
        vec3_w = aeroload_output::boom_point_wind(blade, isec, s.params(3), s.params(4));
    }
    for (int c = 1; c <= aeroload_output::windspeed_boom_channels; ++c) {
        const int n = i + c - 1;
        // When the sensor list ends before the third channel, a default value is put out in its
        // place, so put_output is still called three times.
        if (n > object.nsensor) {
            output_value_type none;
            genout_tools::put_output(n, none, action, object);
            continue;
        }
        output_value_type& ov = object.sensor(n).ov;
        if (!valid) {
            empty_result(ov);
        } else {
            adof = c == 1 ? "Vx" : c == 2 ? "Vy" : "Vz";
            ov.value = vec3_w(c);
            // The first number is the requested radius as a whole number, the second the radius of
            // the section used with two decimals.
            fill_desc(ov, "WSP at boom " + adof + " radius " + ffmt::i(trunc(r), 2) + " " +
                              ffmt::f(rotor->blade(b).sec(isec).radius, 6, 2));
            fill_name(ov, "WSP boom," + adof);
            fill_unit(ov, "m/s");
        }
        genout_tools::put_output(n, ov, action, object);
    }
}

// ---- Induction grid ---------------------------------------------------------------------------

// The BEM state of the rotor when its input asks for induction, else null.
const bem_state_type* bem_of(const sensor_type& s, const rotor_type& rotor) {
    const aeinp_type* in = aeroload_typesnvars::get_aeinp(s.words(3));
    // The input is checked first, then each pointer before it is followed. The result is a plain
    // pointer to state that the rotor keeps owning.
    if (in == nullptr || in->induction_method == 0 || !rotor.dyn_induc || !rotor.dyn_induc->bem) return nullptr;
    const bem_state_type* bem = rotor.dyn_induc->bem.get();
    // An empty grid counts as no induction state. Callers can thus read the outermost ring and
    // divide by nazi without further tests.
    return bem->nrad >= 1 && bem->nazi >= 1 ? bem : nullptr;
}

using aeroload_output::grid_radial_point;

void induction_grid(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const bem_state_type* bem = bem_of(s, rotor);
    const auto& g = global_vars::global;
    if (kw == "induc_a_norm") {
        if (bem == nullptr) return empty_result(ov, "m/s");
        // One value for the whole rotor, so it is returned before the radius is looked at; this
        // keyword has no parameters.
        ov.value = bem->wsp_rotor;
        fill_desc(ov, "Normalization wind speed used in induction calc.");
        fill_name(ov, "a_norm");
        fill_unit(ov, "m/s");
        return;
    }
    // The grid stores radii as fractions of the rotor radius. For a radius of 50, a request at 40
    // becomes 0.8.
    const double x = s.params(1) / rotor.radius;
    const bool am_norm = kw == "induc_am_norm";
    // The request must lie inside the outermost ring: with that ring at 0.98, 0.8 is accepted and
    // 1.0 is not. Written as a negated "greater than", the test also turns away an x that is not a
    // number.
    if (bem == nullptr || !(bem->radius_nd(bem->nrad) > x)) return empty_result(ov, am_norm ? "m/s" : "-");
    const int ir = grid_radial_point(*bem, rotor, x);
    const double grid_radius = bem->radius_nd(ir) * rotor.radius;
    if (am_norm) {
        ov.value = bem->am_norm(ir);
        fill_desc(ov, "Norm. wind speed used in induc. calc. at rad. " + ffmt::f(grid_radius, 6, 2));
        fill_name(ov, "am_norm");
        fill_unit(ov, "m/s");
        return;
    }
    // The angle between sectors in radians. With 16 sectors it is 22.5 degrees, so sector 5 is
    // labelled (5 - 1) * 22.5 = 90.00.
    const double dpsi = 2.0 * g.pi / bem->nazi;
    const int sector = aeroload_output::grid_sector(*bem, s.params(2));
    const bem_grid_point_type& p = bem->grid(sector, ir);
    const char* what;
    const char* tag;
    // Fills what and tag along with the value. Both are uninitialised until this call, so the
    // texts below depend on it.
    ov.value = aeroload_output::grid_sector_quantity(p, kw, what, tag);
    const std::string azi = ffmt::f((sector - 1) * dpsi * g.rad2deg, 7, 2);
    fill_desc(ov, what + azi + " at radius " + ffmt::f(grid_radius, 6, 2));
    fill_name(ov, tag + azi + " r " + ffmt::f(grid_radius, 6, 2));
    fill_unit(ov, "-");
}

// ---- Flap angle, circulation, tip-speed ratio ---------------------------------------------

void flap_angle(const sensor_type& s, rotor_type& rotor, output_value_type& ov) {
    aeinp_type* in = aeroload_typesnvars::get_aeinp(s.words(3));
    if (in == nullptr) return empty_result(ov);
    const int b = trunc(s.params(1));
    const int flap = trunc(s.params(2));
    // Blade and flap numbers count from 1; anything lower gives an empty channel in degrees.
    if (b <= 0 || flap <= 0) return empty_result(ov, "deg");
    // Only dynamic stall methods 2 and 3 have flap states, and only for them is the flap input
    // dereferenced below.
    const bool flap_model = in->dynstall_method == 2 || in->dynstall_method == 3;
    // The flap model holds 99 flaps; a flap model without its input has no angle.
    if (flap > 99 || (flap_model && !in->dsateflap_input)) return empty_result(ov);
    if (flap_model) ov.value = aeroload_dynstall_ateflap::dynstall_ateflap_getbeta(rotor, b, flap, *in->dsateflap_input);
    fill_desc(ov, "Flap angle for blade " + ffmt::i(b, 2) + " flap number " + ffmt::i(flap, 2));
    fill_name(ov, "setbeta");
    fill_unit(ov, "deg");
}

void circulation(const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const double r = s.params(2);
    // This empty channel keeps the circulation's unit, unlike most blade checks above, which use
    // the default.
    if (!valid_blade(rotor, b)) return empty_result(ov, "m^2/s");
    const rotor_blade_type& blade = rotor.blade(b);
    const int isec = aeroload_tools::getnearestsecnumber_ae(blade, r);
    ov.value = isec > blade.nsec ? 0.0 : blade.sec(isec).gamma;
    fill_desc(ov, "Blade=" + ffmt::i(b, 2) + " r=" + ffmt::f(blade.sec(isec).radius, 6, 2));
    fill_name(ov, "Gamma");
    fill_unit(ov, "m^2/s");
}

}  // namespace

// Each recognised sensor gets its texts and value and is then passed to put_output with the
// caller's action. Sensors of other groups are left untouched, so several groups can share one
// output object.
void aero_calc_output_mr(std::string_view action, output_type& object) {
    for (int i = 1; i <= object.nsensor; ++i) {
        sensor_type& s = object.sensor(i);
        if (stringutils::trim_trailing_blanks(s.words(1)) != "aero_mr") continue;
        const std::string kw(stringutils::trim_trailing_blanks(s.words(2)));
        bool known = false;
        for (const auto& k : mr_keywords) known = known || k.word == kw;
        // A keyword missing from the table is skipped without any output for its channel. It also
        // means that the last else below can only be "lambda".
        if (!known) continue;
        output_value_type& ov = s.ov;
        // Handled before the rotor look-up, because time needs no rotor and a line with an unknown
        // name should still report it.
        if (kw == "time") {
            ov.value = global_vars::global.time;
            fill_desc(ov, "Time");
            fill_name(ov, "Time");
            fill_unit(ov, "s");
            genout_tools::put_output(i, ov, action, object);
            continue;
        }
        // A name that names no rotor has been logged by the look-up.
        rotor_type* rotor = aeroload_typesnvars::get_rotor(s.words(3));
        // Branches off before the null test because the three channels of the line must be written
        // even without a rotor. It calls put_output itself, hence the continue.
        if (kw == "windspeed_boom") {
            windspeed_boom(i, action, rotor, object);
            continue;
        }
        if (rotor == nullptr) {
            empty_result(ov);
        } else if (kw == "azimuth" || kw == "omega" || kw == "torque" || kw == "power" || kw == "thrust") {
            // Torque and power also require the rotor's aero input; azimuth, speed and thrust do
            // not.
            if ((kw == "torque" || kw == "power") && aeroload_typesnvars::get_aeinp(s.words(3)) == nullptr)
                empty_result(ov);
            else
                rotor_level(kw, s, *rotor, ov);
        } else if (const section_scalar_type* m = find_section_scalar(kw)) {
            section_scalar(*m, s, *rotor, ov);
        } else if (kw == "secforce" || kw == "secmoment") {
            section_vector(kw, s, *rotor, ov);
        } else if (kw == "actuatordiskload") {
            actuator_disk_load(s, *rotor, ov);
        } else if (kw == "int_force" || kw == "int_moment") {
            integrated_load(kw, s, *rotor, ov);
        } else if (kw == "position") {
            position(s, *rotor, ov);
        } else if (kw == "rotation") {
            rotation(s, *rotor, ov);
        } else if (const point_vector_type* p = find_point_vector(kw)) {
            point_vector(*p, s, *rotor, ov);
        } else if (kw.starts_with("induc_")) {
            // Reached after the exact match on "induc" above, which has no underscore, so the
            // prefix catches just the grid quantities such as "induc_a_norm".
            induction_grid(kw, s, *rotor, ov);
        } else if (kw == "beta") {
            flap_angle(s, *rotor, ov);
        } else if (kw == "gamma") {
            circulation(s, *rotor, ov);
        } else {  // lambda
            if (rotor->nblades < 1) {
                empty_result(ov);
            } else {
                ov.value = rotor->tsr;
                fill_desc(ov, "lambda");
                fill_name(ov, "tip-speed");
                fill_unit(ov, "[]");
            }
        }
        // Reached for empty results too, so a channel that cannot be evaluated still keeps its
        // place in the output.
        genout_tools::put_output(i, ov, action, object);
    }
}

}  // namespace aeroload_output_mr
