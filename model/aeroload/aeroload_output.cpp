#include "model/aeroload/aeroload_output.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/general/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_typesnvars.h"
#include "utils/io/units.h"
#include "string_utils.h"

namespace aeroload_output {

namespace {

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

// The two log lines of a refused sensor line; the line's channels go again.
void refuse(const masterfile_type* masterfile, output_type& object, int n) {
    if (masterfile != nullptr) input_tools::log_command_line_error(masterfile);
    input_tools::log_text("Output sensor neglected");
    genout_tools::decr_output_sensor(object, n);
}

}  // namespace

int grid_block_channels(std::string_view keyword, double p1, double p2) {
    int n = 0;
    if (keyword == "grid_radius_nd" || keyword == "grid_all_ct" || keyword == "grid_all_induc_u") {
        n = input_tools::trunc_int(p1);
    } else if (keyword == "grid_all_wsp") {
        const int form = input_tools::trunc_int(p2);
        if (form == 1)
            n = 3 * input_tools::trunc_int(p1);
        else if (form == 2)
            n = input_tools::trunc_int(2.0 * p1);
    }
    return n >= 1 ? n : 0;
}

int words_before_markers(const command_words_type& words) {
    int n = 0;
    while (n < words.nwords) {
        const std::string& w = input_tools::word(words, n + 1);
        if (w == "#" || w == "@") break;
        ++n;
    }
    return n;
}

void aero_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    genout_tools::inc_output_sensor(object, 1);
    const int c = object.nsensor;
    object.sensor(c).words(1) = input_tools::cut(input_tools::word(words, 1), 50);
    const std::string& kw = input_tools::word(words, 2);
    const aero_keyword_type* def = nullptr;
    for (const auto& k : aero_keywords)
        if (k.word == kw) {
            def = &k;
            break;
        }
    if (def == nullptr) {
        refuse(masterfile, object, 1);
        return;
    }
    int npar = def->npar;
    // The optional last number: counted among the words before the label and
    // identifier markers, so that a label never stands in for it.
    const int nw = words_before_markers(words);
    bool optional_default = false;
    if (kw == "secforce" || kw == "windspeed") {
        const int full = kw == "secforce" ? 6 : 7;
        if (nw >= full)
            npar += 1;
        else
            optional_default = true;
    }
    sensor_type& first = object.sensor(c);
    if (npar > 0) genout_tools::get_parameters(words, 3, npar, first.params, masterfile);
    if (optional_default) first.params(npar + 1) = 1.0;

    int nblock = 1;
    if (kw == "spinner_lidar") nblock = spinner_lidar_channels;
    if (kw == "nacelle_lidar") nblock = nacelle_lidar_channels;
    if (kw == "hub_lidar") nblock = hub_lidar_channels;
    if (kw == "windspeed_boom") nblock = windspeed_boom_channels;
    const bool grid = kw.starts_with("grid_");
    if (grid) {
        nblock = grid_block_channels(kw, first.params(1), first.params(2));
        if (nblock < 1) {
            refuse(masterfile, object, 1);
            return;
        }
    }
    object.sensor(c).words(2) = input_tools::cut(kw, 50);
    if (nblock > 1) genout_tools::inc_output_sensor(object, nblock - 1);
    sensor_type& head = object.sensor(c);
    genout_tools::get_label(words, head.label);
    genout_tools::get_id(words, head.id);
    const bool keyword_in_all = kw == "nacelle_lidar" || kw == "hub_lidar";
    for (int j = c + 1; j < c + nblock; ++j) {
        sensor_type& s = object.sensor(j);
        s.label = object.sensor(c).label;
        s.id = object.sensor(c).id;
        if (keyword_in_all) s.words(2) = object.sensor(c).words(2);
    }
}

// ---- Channel texts shared with the "aero_mr" sensors ---------------------------------

namespace {
bool blank(const std::string& field) { return stringutils::trim_trailing_blanks(field).empty(); }
}  // namespace

void fill_desc(output_value_type& ov, const std::string& text) {
    if (blank(ov.desc)) ov.desc = input_tools::cut(text, 512);
}
void fill_name(output_value_type& ov, const std::string& text) {
    if (blank(ov.name)) ov.name = input_tools::cut(text, 30);
}
void fill_unit(output_value_type& ov, const std::string& text) {
    if (blank(ov.unit)) ov.unit = input_tools::cut(text, 10);
}

void empty_result(output_value_type& ov, const std::string& unit) {
    ov.value = 0.0;
    fill_desc(ov, " Empty");
    fill_name(ov, " Empty");
    fill_unit(ov, unit);
}

double blade_azimuth(const rotor_type& rotor, int b) {
    // The blade's reference direction: the third axis of its base frame.
    const mat33& tbg = rotor.blade(b).base_link.tbase_t;
    const vec3 v = utils::matmul(rotor.tgr, vec3{tbg(1, 3), tbg(2, 3), tbg(3, 3)});
    return std::atan2(v(1), v(3)) * global_vars::global.rad2deg;
}

// ---- Evaluation of the "aero" channels ----------------------------------------------

namespace {

// Work storage of the evaluation, shared by its families.
vec3 vec3_w{};
vec3 omega_sec{};
vec3 vl{};
vec3 f_int{};
vec3 m_int{};
vec3 dist3{};

int trunc(double x) { return input_tools::trunc_int(x); }

std::string label_of(const sensor_type& s) { return std::string(stringutils::trim_trailing_blanks(s.label)); }

bool valid_blade(const rotor_type& rotor, int b) { return b >= 1 && b <= rotor.nblades; }

// The section of blade b nearest to radius r; 0 when the blade or its
// sections do not exist.
int section_of(const rotor_type& rotor, int b, double r) {
    if (!valid_blade(rotor, b) || rotor.blade(b).nsec < 1) return 0;
    const int isec = aeroload_tools::getnearestsecnumber_ae(rotor.blade(b), r);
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
        if (!valid_blade(rotor, b)) return empty_result(ov);
        ov.value = blade_azimuth(rotor, b);
        fill_desc(ov, "Azimuth of blade " + ffmt::i(b, 2) + " " + label_of(s));
        fill_name(ov, "Azi " + ffmt::i(b, 3));
        fill_unit(ov, "deg");
    } else if (kw == "omega") {
        ov.value = rotor.omega_r(2);
        fill_desc(ov, " Rotor speed " + label_of(s));
        fill_name(ov, " Omega ");
        fill_unit(ov, "rad/s");
    } else {  // wsp_rotor_avg
        const int code = trunc(s.params(1));
        const int k = trunc(s.params(2));
        // Without a BEM grid there is no rotor average.
        if (k < 1 || k > 3 || !rotor.dyn_induc || !rotor.dyn_induc->bem) return empty_result(ov);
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
    const char* outside_desc;
    const char* outside_name;
};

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

// The relative velocity of the section in its own frame: free wind plus
// induction less the section's motion.
vec3 relative_velocity_sec(const aero_section_type& sec) {
    vec3 w;
    for (int c = 1; c <= 3; ++c) w(c) = sec.wsp_g(c) + sec.induc_g(c) - sec.vel_g(c) + sec.induc_nw_g(c);
    return utils::matmul(sec.tgs, w);
}

void section_flow(const flow_sensor_type& m, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const int isec = section_of(rotor, b, s.params(2));
    if (isec == 0) {
        ov.value = 0.0;
        fill_desc(ov, m.outside_desc + label_of(s));
        fill_name(ov, m.outside_name);
        fill_unit(ov, "-");
        return;
    }
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    const std::string kw(m.word);
    const double raddeg = global_vars::global.rad2deg;
    if (kw == "vrel") {
        ov.value = sec.vrel;
    } else if (kw == "vrel_3d") {
        vec3_w = relative_velocity_sec(sec);
        ov.value = utils::vec_length(vec3_w);
    } else if (kw == "alfa") {
        ov.value = raddeg * sec.alfa;
    } else if (kw == "alfadot") {
        omega_sec = utils::matmul(sec.tgs, sec.omega_g);
        ov.value = omega_sec(3);
    } else {  // sideslip
        vl = relative_velocity_sec(sec);
        ov.value = std::atan2(-vl(3), -vl(1)) * raddeg;
    }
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

constexpr std::array<load_sensor_type, 6> load_sensors{{
    {"cl", "Cl of blade ", "Cl, R=", "[-]"},
    {"cd", "Cd of blade ", "Cd, R=", "[-]"},
    {"cm", "Cm of blade ", "Cm, R=", "[-]"},
    {"lift", "Lift force of blade ", "Lift, R=", "kN/m"},
    {"drag", "Drag force of blade ", "Drag, R=", "kN/m"},
    {"moment", "Aero moment of blade ", "Ae mom., R=", "kNm/m"},
}};

void section_load(const load_sensor_type& m, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const double r = s.params(2);
    const int isec = section_of(rotor, b, r);
    if (isec == 0) return empty_result(ov);
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    const std::string kw(m.word);
    if (kw == "cl")
        ov.value = sec.cl;
    else if (kw == "cd")
        ov.value = sec.cd;
    else if (kw == "cm")
        ov.value = sec.cm;
    else if (kw == "lift")
        ov.value = sec.lift / 1000.0;
    else if (kw == "drag")
        ov.value = sec.drag / 1000.0;
    else
        ov.value = sec.moment / 1000.0;
    fill_desc(ov, m.desc + at_radius(b, sec.radius, s));
    fill_name(ov, m.name + ffmt::f(r, 5, 1));
    fill_unit(ov, m.unit);
}

// ---- Rotor torque, power and thrust -----------------------------------------------------------

void rotor_total(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    if (rotor.nblades < 1) return empty_result(ov);
    const auto add = [](vec3& x, const vec3& y) {
        for (int c = 1; c <= 3; ++c) x(c) = x(c) + y(c);
    };
    const auto arm = [&](int b) {
        vec3 d;
        for (int c = 1; c <= 3; ++c) d(c) = rotor.blade(b).sec(1).pos_g(c) - rotor.center_g(c);
        return d;
    };
    vec3 v;
    if (kw == "torque") {
        m_int = vec3{0.0, 0.0, 0.0};
        for (int b = 1; b <= rotor.nblades; ++b) {
            aeroload_tools::get_intforce(rotor.blade(b), 0.0, vec3_w);
            dist3 = arm(b);
            add(m_int, utils::crossprod(dist3, vec3_w));
            aeroload_tools::get_intmoment(rotor, b, 0.0, vec3_w);
            add(m_int, vec3_w);
        }
        v = utils::matmul(rotor.tgr, m_int);
        ov.value = v(2) / 1000.0;
        fill_desc(ov, "Aero rotor torque " + label_of(s));
        fill_name(ov, "Ae rot. torque");
        fill_unit(ov, "kNm");
    } else if (kw == "power") {
        m_int = vec3{0.0, 0.0, 0.0};
        for (int b = 1; b <= rotor.nblades; ++b) {
            aeroload_tools::get_intmoment(rotor, b, 0.0, vec3_w);
            add(m_int, vec3_w);
        }
        // The blade forces' moment about the centre only when blade 1 does not
        // start at the centre.
        if (utils::vec_length(arm(1)) > 1.0e-10) {
            for (int b = 1; b <= rotor.nblades; ++b) {
                aeroload_tools::get_intforce(rotor.blade(b), 0.0, vec3_w);
                dist3 = arm(b);
                add(m_int, utils::crossprod(dist3, vec3_w));
            }
        }
        v = utils::matmul(rotor.tgr, m_int);
        ov.value = v(2) * rotor.omega_r(2) / 1000.0;
        fill_desc(ov, "Aero rotor power " + label_of(s));
        fill_name(ov, "Ae rot. power");
        fill_unit(ov, "kW");
    } else {  // thrust
        f_int = vec3{0.0, 0.0, 0.0};
        for (int b = 1; b <= rotor.nblades; ++b) {
            aeroload_tools::get_intforce(rotor.blade(b), 0.0, vec3_w);
            add(f_int, vec3_w);
        }
        v = utils::matmul(rotor.tgr, f_int);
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
    if (isec == 0 || k < 1 || k > 3) return empty_result(ov);
    const rotor_blade_type& blade = rotor.blade(b);
    const aero_section_type& sec = blade.sec(isec);
    const std::string comp = (kw == "secforce" ? "F" : "M") + std::string(k == 1 ? "x" : k == 2 ? "y" : "z");
    if (kw == "secmoment") {
        ov.value = sec.moment_sec(k) / 1000.0;
        fill_desc(ov, "Aero moment " + comp + " of blade " + at_radius(b, sec.radius, s));
        fill_name(ov, "Ae secmom " + comp + ", R=" + ffmt::f(r, 5, 1));
        fill_unit(ov, "kNm/m");
        return;
    }
    const int code = trunc(s.params(4));
    for (int c = 1; c <= 3; ++c) vec3_w(c) = sec.force_sec(c) / 1000.0;
    std::string acoo = "A.coo";
    if (code == 2) {
        acoo = "B.coo";
        vec3_w = utils::matmul(blade.base_link.tbase, utils::matmul(sec.tsg, vec3_w));
    } else if (code == 3) {
        acoo = "G.coo";
        vec3_w = utils::matmul(sec.tsg, vec3_w);
    } else if (code == 4) {
        acoo = "R.coo";
        vec3_w = utils::matmul(sec.tsg, vec3_w);
        mat33 trpg, tgrp;
        aeroload_tools::get_trpg_n_tgrp(rotor, b, isec, trpg, tgrp);
        vec3_w = utils::matmul(tgrp, vec3_w);
    }
    ov.value = vec3_w(k);
    fill_desc(ov, "Aero force  " + comp + " of blade " + ffmt::i(b, 3) + " at radius " + ffmt::f(sec.radius, 6, 2) +
                      ", " + acoo + " " + label_of(s));
    fill_name(ov, "Ae secfrc " + comp + ", " + acoo + ", R=" + ffmt::f(r, 5, 1));
    fill_unit(ov, "kN/m");
}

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
        if (v == 0.0 || rho == 0.0) continue;
        if (k == 1) {
            ov.value = ov.value + f_int(1) / (v * v * v * rho * 3.1415) * std::abs(rotor.omega_r(2));
        } else if (r != 0.0) {
            ov.value = ov.value + f_int(k) / (v * v * rho * 3.1415 * r);
        }
    }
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
    const int isec = section_of(rotor, b, r0);
    if (isec == 0 || k < 1 || k > 3) return empty_result(ov);
    vec3& v = moment ? m_int : f_int;
    if (moment)
        aeroload_tools::get_intmoment(rotor, b, r0, v);
    else
        aeroload_tools::get_intforce(rotor.blade(b), r0, v);
    const std::string comp = (moment ? "M" : "F") + std::string(k == 1 ? "x" : k == 2 ? "y" : "z");
    if (code < 1 || code > 4) {
        input_tools::log_text(moment ? "*** ERROR *** Error in coordinate system input for aero int_moment command"
                                     : "*** ERROR *** Error in coordinate system input for aero int_force command");
        ov.value = 0.0;
        fill_unit(ov, unit);
        return;
    }
    if (code == 1) {
        v = utils::matmul(rotor.blade(b).sec(isec).tgs, v);
    } else if (code == 2) {
        v = utils::matmul(rotor.blade(b).base_link.tbase, v);
    } else if (code == 4) {
        mat33 trpg, tgrp;
        aeroload_tools::get_trpg_n_tgrp(rotor, b, moment ? 1 : isec, trpg, tgrp);
        v = utils::matmul(tgrp, v);
    }
    ov.value = v(k) / 1000.0;
    static const char* const coordinate[4] = {", local ae coo.", ", local bl coo.", ", global coo.", ", RP coo."};
    static const char* const moment_suffix[4] = {", locco., R=", ", blco, R=", ", glco, R=", ", rpco, R="};
    static const char* const force_suffix[4] = {", locco, R=", ", blco, R=", ", glco, R=", ", rpco, R="};
    const std::string lead = moment ? "Aero int. moment " : (code == 4 ? "Aero int. force " : "Aero int. force  ");
    fill_desc(ov, lead + comp + " of blade " + ffmt::i(b, 3) + " at radius " + ffmt::f(r0, 6, 2) +
                      coordinate[code - 1] + label_of(s));
    fill_name(ov, (moment ? "Ae intmom " : "Ae intfrc ") + comp + (moment ? moment_suffix : force_suffix)[code - 1] +
                      ffmt::f(r0, 5, 1));
    fill_unit(ov, unit);
}

void rotor_integral(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const bool moment = kw == "int_rotor_moment";
    const int code = trunc(s.params(1));
    const int k = trunc(s.params(2));
    if ((!moment && rotor.nblades < 1) || k < 1 || k > 3) {
        // Written at every evaluation, like the rotor sums' own texts.
        ov = output_value_type{};
        return empty_result(ov);
    }
    vec3& v = moment ? m_int : f_int;
    v = vec3{0.0, 0.0, 0.0};
    for (int b = 1; b <= rotor.nblades; ++b) {
        aeroload_tools::get_intforce(rotor.blade(b), 0.0, vec3_w);
        if (moment) {
            for (int c = 1; c <= 3; ++c) dist3(c) = rotor.blade(b).sec(1).pos_g(c) - rotor.center_g(c);
            const vec3 m = utils::crossprod(dist3, vec3_w);
            for (int c = 1; c <= 3; ++c) v(c) = v(c) + m(c);
            aeroload_tools::get_intmoment(rotor, b, 0.0, vec3_w);
        }
        for (int c = 1; c <= 3; ++c) v(c) = v(c) + vec3_w(c);
    }
    const std::string comp = (moment ? "M" : "F") + std::string(k == 1 ? "x" : k == 2 ? "y" : "z");
    ov.unit = moment ? "kNm" : "kN";
    if (code != 3 && code != 4) {
        input_tools::log_text(moment ? "*** ERROR *** Error in coordinate system input for aero int_rotor_moment "
                                       "command, needs to be 3 (global) or 4 (rotor polar)"
                                     : "*** ERROR *** Error in coordinate system input for aero int_rotor_force "
                                       "command, needs to be 3 (global) or 4 (rotor polar)");
        ov.value = 0.0;
        return;
    }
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

const char* const frame_text[4] = {", local ae coo.", ", local bl coo.", ", global coo.", ", RP coo."};
const char* const frame_suffix[4] = {", locco, R=", ", blco, R=", ", glco, R=", ", rpco, R="};

void section_motion(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int code = trunc(s.params(1));
    const int b = trunc(s.params(2));
    const int k = trunc(s.params(3));
    const double r = s.params(4);
    const bool pos = kw == "position", vel = kw == "velocity";
    const char* unit = pos ? "m" : vel ? "m/s" : "m/s^2";
    const int isec = section_of(rotor, b, r);
    if (isec == 0) {
        ov.value = 0.0;
        fill_desc(ov, pos ? "Aero position requested outside structure!"
                          : vel ? "Aero velocity requested outside structure!"
                                : "Aero acceleration requested outside structure!");
        fill_name(ov, pos ? "Ae pos requested outside structure!"
                          : vel ? "Ae vel requested outside structure!" : "Ae acc requested outside structure!");
        fill_unit(ov, "-");
        return;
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
    const rotor_blade_type& blade = rotor.blade(b);
    const aero_section_type& sec = blade.sec(isec);
    vec3 v;
    if (pos) {
        for (int c = 1; c <= 3; ++c) v(c) = sec.pos_g(c) - rotor.center_g(c);
    } else {
        v = vel ? sec.vel_g : sec.acc_g;
    }
    mat33 trpg, tgrp;
    if (code == 1) {
        vec3_w = pos ? vec3{0.0, 0.0, 0.0} : utils::matmul(sec.tgs, v);
    } else if (code == 2) {
        vec3_w = utils::matmul(blade.base_link.tbase, v);
    } else if (code == 3) {
        vec3_w = pos ? sec.pos_g : v;
    } else {
        if (pos)
            aeroload_tools::get_trpg_n_tgrp_bladeroot(rotor, b, trpg, tgrp);
        else
            aeroload_tools::get_trpg_n_tgrp(rotor, b, isec, trpg, tgrp);
        vec3_w = utils::matmul(tgrp, v);
    }
    ov.value = vec3_w(k);
    const std::string lead = pos ? "Aero position " : vel ? "Aero velocity " : "Aero acceleration ";
    const std::string name = pos ? "Ae pos " : vel ? "Ae vel " : "Ae acc ";
    fill_desc(ov, lead + comp + " of blade " + ffmt::i(b, 3) + " at radius " + ffmt::f(sec.radius, 6, 2) +
                      frame_text[code - 1] + label_of(s));
    fill_name(ov, name + comp + frame_suffix[code - 1] + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, unit);
}

// The rotation angle about axis k of a frame turned by m from its reference.
double rotation_angle(const mat33& m, int k) {
    if (k == 1) return std::atan2(m(2, 3), m(3, 3));
    if (k == 2) return std::atan2(m(3, 1), m(1, 1));
    return std::atan2(m(1, 2), m(2, 2));
}

void section_rotation(const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const int k = trunc(s.params(2));
    const double r = s.params(3);
    const int code = trunc(s.params(4));
    const int isec = section_of(rotor, b, r);
    if (isec == 0) {
        ov.value = 0.0;
        fill_name(ov, "empty");
        fill_unit(ov, "-");
        return;
    }
    if (k < 1 || k > 3) return empty_result(ov);
    if (code != 1 && code != 2) {
        units::write_line(logging::logfile_unit, " *** ERROR *** Error in output command aero rotation : coo");
        ov.value = 0.0;
        fill_unit(ov, "deg");
        return;
    }
    const rotor_blade_type& blade = rotor.blade(b);
    const aero_section_type& sec = blade.sec(isec);
    mat33 mat, trpg, tgrp;
    std::string acoo;
    if (code == 1) {
        mat = utils::matmul(sec.tgs, blade.base_link.tbase_t);
        acoo = "Bl.co";
    } else {
        aeroload_tools::get_trpg_n_tgrp_bladeroot(rotor, b, trpg, tgrp);
        mat = utils::matmul(sec.tgs, trpg);
        acoo = "RP.co";
    }
    const std::string comp = k == 1 ? "tx" : k == 2 ? "ty" : "tz";
    ov.value = rotation_angle(mat, k) * global_vars::global.rad2deg;
    fill_desc(ov, "Aero rotation " + comp + " of blade " + ffmt::i(b, 3) + " at radius " + ffmt::f(sec.radius, 6, 2) +
                      ", " + acoo + " " + label_of(s));
    fill_name(ov, "Ae rot " + comp + ", " + acoo + ", R=" + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, "deg");
}

// ---- Induced velocity ---------------------------------------------------------------------------

void induced_velocity(const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int code = trunc(s.params(1));
    const int b = trunc(s.params(2));
    const int k = trunc(s.params(3));
    const int isec = section_of(rotor, b, s.params(4));
    if (isec == 0) {
        ov.value = 0.0;
        fill_name(ov, "Aero induc requested outside structure!");
        fill_unit(ov, "-");
        return;
    }
    if (k < 1 || k > 3) return empty_result(ov);
    if (code < 1 || code > 4) {
        ov.value = 0.0;
        fill_unit(ov, "m/s");
        return;
    }
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    vec3 w;
    for (int c = 1; c <= 3; ++c) w(c) = sec.induc_g(c) + sec.induc_nw_g(c);
    if (code == 1) {
        vec3_w = utils::matmul(sec.tgs, w);
    } else if (code == 2) {
        vec3_w = utils::matmul(rotor.blade(b).base_link.tbase, w);
    } else if (code == 3) {
        vec3_w = w;
    } else {
        mat33 trpg, tgrp;
        aeroload_tools::get_trpg_n_tgrp(rotor, b, isec, trpg, tgrp);
        vec3_w = utils::matmul(tgrp, w);
    }
    const std::string comp = k == 1 ? "Vx" : k == 2 ? "Vy" : "Vz";
    const char* text = code == 4 ? ", RP. coo." : frame_text[code - 1];
    fill_desc(ov, "Induced wsp " + comp + " of blade " + ffmt::i(b, 3) + " at radius " + ffmt::f(sec.radius, 6, 2) +
                      text + label_of(s));
    fill_name(ov, "Induc. " + comp + frame_suffix[code - 1] + ffmt::f(sec.radius, 5, 1));
    fill_unit(ov, "m/s");
    ov.value = vec3_w(k);
}

// ---- Inflow angle and polar slopes -------------------------------------------------------------

void inflow_and_slopes(const std::string& kw, const sensor_type& s, const rotor_type& rotor, output_value_type& ov) {
    const int b = trunc(s.params(1));
    const double r = s.params(2);
    const int isec = section_of(rotor, b, r);
    if (isec == 0) return empty_result(ov);
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    const double raddeg = global_vars::global.rad2deg;
    const char* desc;
    const char* name;
    const char* unit = "deg^-1";
    if (kw == "inflow_angle") {
        mat33 trpg, tgrp;
        aeroload_tools::get_trpg_n_tgrp_bladeroot(rotor, b, trpg, tgrp);
        const mat33 mat = utils::matmul(sec.tgs, trpg);
        ov.value = (sec.alfa - std::atan2(mat(1, 2), mat(2, 2))) * raddeg;
        desc = "Inflow angle of blade ";
        name = "Inflow ang, R=";
        unit = "deg";
    } else {
        if (!sec.profdata) return empty_result(ov);
        // Central difference of the interpolated polar, per degree.
        const double h = 1.0e-10;
        double clp = 0.0, cdp = 0.0, cmp = 0.0, clm = 0.0, cdm = 0.0, cmm = 0.0;
        aeroload_tools::interpolate_profcoef(*sec.profdata, sec.alfa + h, clp, cdp, cmp);
        aeroload_tools::interpolate_profcoef(*sec.profdata, sec.alfa - h, clm, cdm, cmm);
        const bool lift = kw == "dcldalfa";
        ov.value = ((lift ? clp : cdp) - (lift ? clm : cdm)) / (2.0e-10 * raddeg);
        desc = lift ? "dCl/dalfa of blade " : "dCd/dalfa of blade ";
        name = lift ? "dCl/dalfa, R=" : "dCd/dalfa, R=";
    }
    fill_desc(ov, desc + at_radius(b, sec.radius, s));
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
        if (isec == 0) return empty_result(ov, "m^2/s");
        const aero_section_type& sec = rotor.blade(b).sec(isec);
        ov.value = sec.gamma;
        fill_desc(ov, "Blade=" + ffmt::i(b, 3) + " r=" + ffmt::f(sec.radius, 6, 2) + " " + label_of(s));
        fill_name(ov, "Gamma");
        fill_unit(ov, "m^2/s");
    } else {  // lambda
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
    if (isec == 0) {
        ov.value = 0.0;
        fill_name(ov, "Aero wsp requested outside structure!");
        fill_unit(ov, "-");
        return;
    }
    if (k < 1 || k > 3) return empty_result(ov);
    const aero_section_type& sec = rotor.blade(b).sec(isec);
    vec3 w;
    if (s.params(5) == 1.0) {
        w = sec.wsp_g;
    } else {
        const std::int32_t no_shadow = 0;
        GETWINDSPEED(sec.pos_g.data(), w.data(), &no_shadow);
    }
    vec3_w = w;
    if (code == 1) {
        vec3_w = utils::matmul(sec.tgs, w);
    } else if (code == 2) {
        vec3_w = utils::matmul(rotor.blade(b).base_link.tbase, w);
    } else if (code == 4) {
        mat33 trpg, tgrp;
        aeroload_tools::get_trpg_n_tgrp(rotor, b, isec, trpg, tgrp);
        vec3_w = utils::matmul(tgrp, w);
    }
    const std::string comp = k == 1 ? "Vx" : k == 2 ? "Vy" : "Vz";
    if (code >= 1 && code <= 4) {
        const char* text = code == 3 ? ", global coo. " : frame_text[code - 1];
        fill_desc(ov, "Wind speed " + comp + " of blade " + ffmt::i(b, 3) + " at radius " +
                          ffmt::f(sec.radius, 6, 2) + text + label_of(s));
        fill_name(ov, "WSP " + comp + frame_suffix[code - 1] + ffmt::f(sec.radius, 5, 1));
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
    if (isec != 0) {
        const rotor_blade_type& blade = rotor.blade(b);
        // Offsets in whole metres along the blade's first two axes.
        vec3 local = utils::matmul(blade.base_link.tbase, blade.sec(isec).pos_g);
        local(1) = local(1) + trunc(s.params(3));
        local(2) = local(2) + trunc(s.params(4));
        const vec3 pos = utils::matmul(blade.base_link.tbase_t, local);
        const std::int32_t shadow = -1;
        GETWINDSPEED(pos.data(), w.data(), &shadow);
    }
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
        genout_tools::put_output(i + j - 1, ov, action, object);
    }
}

// Channels that the line of sensor s fills, from its first one on.
int channels_of(const std::string& kw, const sensor_type& s) {
    if (kw == "spinner_lidar") return spinner_lidar_channels;
    if (kw == "nacelle_lidar") return nacelle_lidar_channels;
    if (kw == "hub_lidar") return hub_lidar_channels;
    if (kw == "windspeed_boom") return windspeed_boom_channels;
    if (kw.starts_with("grid_")) return std::max(grid_block_channels(kw, s.params(1), s.params(2)), 1);
    return 1;
}

}  // namespace

void aero_calc_output(rotor_list_type* rotors, aeinp_list_type* aeinps, std::string_view action,
                      output_type& object) {
    if (rotors == nullptr || rotors->nrotor < 1 || aeinps == nullptr || aeinps->naeinp < 1) return;
    rotor_type& rotor = rotors->rotor(1);
    aeinp_type& aeinp = aeinps->aeinp(1);
    int i = 1;
    while (i <= object.nsensor) {
        sensor_type& s = object.sensor(i);
        if (stringutils::trim_trailing_blanks(s.words(1)) != "aero") {
            ++i;
            continue;
        }
        const std::string kw(stringutils::trim_trailing_blanks(s.words(2)));
        output_value_type& ov = s.ov;
        const int n = channels_of(kw, s);
        if (kw == "windspeed_boom") {
            boom_wind(i, action, rotor, object);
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
        } else if (kw == "induc") {
            induced_velocity(s, rotor, ov);
        } else if (kw == "windspeed") {
            free_wind(s, rotor, ov);
        } else if (kw == "inflow_angle" || kw == "dcldalfa" || kw == "dcddalfa") {
            inflow_and_slopes(kw, s, rotor, ov);
        } else if (kw == "beta" || kw == "gamma" || kw == "lambda") {
            flap_circulation_tsr(kw, s, rotor, aeinp, ov);
        } else {
            built = false;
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
            for (int j = i; j < i + n && j <= object.nsensor; ++j) {
                empty_result(object.sensor(j).ov);
                genout_tools::put_output(j, object.sensor(j).ov, action, object);
            }
            i += n;
            continue;
        }
        genout_tools::put_output(i, ov, action, object);
        i += n;
    }
}

}  // namespace aeroload_output
