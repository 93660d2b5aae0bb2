#include "model/aeroload/aeroload_output.h"

#include <array>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "logging.h"
#include "model/general/input_tools.h"
#include "model/genout/genout_tools.h"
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

// The values of the "aero" channels are not made in this build: an object
// holding such channels says so once, at its first output step.
void aero_calc_output(const rotor_list_type*, const aeinp_list_type*, std::string_view action, output_type& object) {
    if (action.empty() || action.front() != '1') return;
    for (int i = 1; i <= object.nsensor; ++i) {
        if (stringutils::trim_trailing_blanks(object.sensor(i).words(1)) == "aero") {
            logging::log_info_c("aero sensors are not available in this build.");
            quenmarglobals::error_flag = true;
            return;
        }
    }
}

}  // namespace aeroload_output
