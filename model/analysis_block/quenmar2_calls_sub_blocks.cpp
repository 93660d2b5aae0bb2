// Sub-blocks of the analysis block with settings of their own: the main bodies,
// decrements and actuator of the three substructures, the flap linearisation
// range, the operational data of the optimal operation computation and the
// controller tuning.
#include <cmath>
#include <string>

#include "constants.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/analysis_block/quenmar2_calls_detail.h"
#include "model/genout/genout_tools.h"
#include "system_data.h"

namespace quenmar2_calls {

namespace {

using namespace detail;
using input_tools::nint;

// ---------------------------------------------------------------------------
// Substructures

// Names of the three substructures, as their "begin" lines give them.
constexpr const char* substructure_names[] = {"ground_fixed_substructure", "rotating_axissym_substructure",
                                              "rotating_threebladed_substructure"};

// The substructure (1 to 3) that already names the main body, 0 when none.
int substructure_naming(const std::string& stored) {
    for (int k = 1; k <= 3; ++k) {
        const substructure_type& other = substructure_mbdys(k);
        for (int i = 1; i <= other.nnames; ++i)
            if (other.names(i) == stored) return k;
    }
    return 0;
}

// "main_body": the name is added when a main body of the structure block has
// it; a name that none has (or a blank one) fails the sub-block, with a line
// naming it. A main body belongs to one substructure once: a name that this or another
// substructure already holds is refused.
void add_main_body(substructure_type& sub, int isub, const std::string& name, const masterfile_type* mf, bool& ok) {
    bool found = false;
    if (name.empty()) {
        found = false;
        log_at_line(mf, std::string("*** ERROR *** The main_body line of the ") + substructure_names[isub - 1] +
                            " gives no name (blank). Command line ");
    } else if (main_body_lookup) {
        found = main_body_lookup(name);
    } else {
        // Without a structure block the names cannot be checked: they are
        // taken as given, with a warning.
        log_at_line(mf, "*** WARNING *** No structure read before main body " + name +
                            " of the substructure. Command line ");
        found = true;
    }
    const int holder = found ? substructure_naming(cut(name, name_width)) : 0;
    if (!found) {
        if (!name.empty())
            log_at_line(mf, "*** ERROR *** Main body " + name + " of the " + substructure_names[isub - 1] +
                                " is no main body of the structure block. Command line ");
        ok = false;
    } else if (holder == isub) {
        log_at_line(mf, "*** ERROR *** Main body " + name + " is named twice in the " + substructure_names[isub - 1] +
                            ". Command line ");
        ok = false;
    } else if (holder != 0) {
        log_at_line(mf, "*** ERROR *** Main body " + name + " of the " + substructure_names[isub - 1] +
                            " is already named in the " + substructure_names[holder - 1] + ". Command line ");
        ok = false;
    } else if (sub.nnames >= max_substructure_names) {
        log_at_line(mf, "*** ERROR *** More than 10 main bodies in a substructure. Command line ");
        ok = false;
    } else {
        ++sub.nnames;
        sub.names(sub.nnames) = cut(name, name_width);
    }
}

line_action substructure_line(substructure_type& sub, int isub, const command_words_type& words,
                              const masterfile_type* mf, bool& ok) {
    const std::string& w1 = word(words, 1);
    if (w1 == "main_body") {
        add_main_body(sub, isub, word(words, 2), mf, ok);
    } else if (w1 == "log_decrements") {
        // The line replaces the decrements of an earlier line.
        sub.nlog_decrements = words.nwords - 1;
        sub.log_decrements.allocate(sub.nlog_decrements);
        for (int i = 1; i <= sub.nlog_decrements; ++i)
            if (!required_real(words, i + 1, sub.log_decrements(i)))
                return number_error(mf, ok, words, 2, words.nwords, "logarithmic decrements");
    } else if (w1 == "second_order_actuator") {
        sub.actuator_name = cut(word(words, 2), name_width);
        if (!(optional_real(words, 3, sub.actuator_freq) && optional_real(words, 4, sub.actuator_damping)))
            return number_error(mf, ok, words, 3, 4, "natural frequency [Hz] and damping ratio of the actuator");
    } else {
        return line_action::unknown;
    }
    return line_action::read_on;
}

// ---------------------------------------------------------------------------
// Flap linearisation

line_action ateflap_line(const command_words_type& words, const masterfile_type* mf, bool& ok) {
    ateflap_lin_type& a = read_ateflap_qm2wmxinp;
    const std::string& w1 = word(words, 1);
    if (w1 == "beta_lin_range") {
        genout_tools::get_parameters(words, 2, 2, a.beta_lin_range, mf);
        if (!(a.beta_lin_range(1) < a.beta_lin_range(2))) {
            log_at_line(mf,
                        "*** ERROR *** Error. The beta linearization range should be given in ascending order and "
                        "differ from zero. In command line ");
            ok = false;
        }
    } else if (w1 == "save_gradflaps") {
        // Fraction cut off toward zero; a count beyond the integer range is
        // held at its end, keeping its sign.
        a.save_gradflaps = input_tools::trunc_int(parameter(words, mf));
    } else {
        return line_action::unknown;
    }
    return line_action::read_on;
}

// ---------------------------------------------------------------------------
// Operational data

// Most wind speeds of the optimal operation: as many operational points as an
// operational data file may hold.
constexpr int max_optimal_wind_speeds = 1000000;

// Scratch number of the "genspeed" line; it keeps its value from line to line.
double genspeed_scratch = 0.0;

// "windspeed": lowest and maximum wind, then the storm wind and the number of
// wind speeds, or the number alone (the storm wind is then the maximum).
bool wind_speeds(const command_words_type& words) {
    if (!(optional_real(words, 2, system_data::minwind) && optional_real(words, 3, system_data::maxwind)))
        return false;
    if (word(words, 5).empty()) {
        if (!optional_int(words, 4, system_data::noptiwinds)) return false;
        system_data::stormwind = system_data::maxwind;
        return true;
    }
    return optional_real(words, 4, system_data::stormwind) && optional_int(words, 5, system_data::noptiwinds);
}

// "genspeed": minimum, maximum and optional storm generator speed in rpm,
// held in rad/s. An absent maximum repeats the minimum; an absent storm speed
// is the minimum.
bool generator_speeds(const command_words_type& words) {
    // 2 pi / 60 with the system's pi.
    const double rpm_to_rads = 2.0 * constants::pi / 60.0;
    if (!optional_real(words, 2, genspeed_scratch)) return false;
    system_data::mingen = genspeed_scratch * rpm_to_rads;
    if (!optional_real(words, 3, genspeed_scratch)) return false;
    system_data::maxgen = genspeed_scratch * rpm_to_rads;
    if (word(words, 4).empty()) {
        system_data::stormgen = system_data::mingen;
        return true;
    }
    if (!optional_real(words, 4, genspeed_scratch)) return false;
    system_data::stormgen = genspeed_scratch * rpm_to_rads;
    return true;
}

line_action operational_data_line(const command_words_type& words, const masterfile_type* mf, bool& ok) {
    const std::string& w1 = word(words, 1);
    if (w1 == "autogenerate") {
    } else if (w1 == "windspeed") {
        if (!wind_speeds(words))
            return number_error(mf, ok, words, 2, 5,
                                "lowest and highest wind speed, then the storm wind speed and the number of wind "
                                "speeds, or the number alone,");
        // The optimal operation is computed and stored for each wind speed.
        if (system_data::noptiwinds < 0 || system_data::noptiwinds > max_optimal_wind_speeds) {
            log_at_line(mf, "*** ERROR *** The number of wind speeds " + std::to_string(system_data::noptiwinds) +
                                " of the windspeed line is not 0 to " + std::to_string(max_optimal_wind_speeds) +
                                ". Command line ");
            ok = false;
        }
    } else if (w1 == "genspeed") {
        if (word(words, 2).empty()) {
            // Without a value the line would take its speeds from an earlier
            // line: it is refused and the sub-block is read on.
            number_error(mf, ok, words, 2, 2, "the minimum generator speed [rpm]");
            return line_action::read_on;
        }
        if (!generator_speeds(words))
            return number_error(mf, ok, words, 2, 4, "minimum, maximum and storm generator speed [rpm]");
    } else if (w1 == "gearratio") {
        system_data::gearratio = parameter(words, mf);
    } else if (w1 == "minpitch") {
        system_data::minpitch = parameter(words, mf);  // degrees
    } else if (w1 == "opt_lambda") {
        system_data::opt_lambda = parameter(words, mf);
    } else if (w1 == "maxpow") {
        system_data::maxpow = parameter(words, mf);  // kW
    } else if (w1 == "prvs_turbine") {
        system_data::prvs_turbine = nint(parameter(words, mf));
    } else if (w1 == "include_torsiondeform") {
        system_data::include_torsiondeform = nint(parameter(words, mf)) != 0;
    } else if (w1 == "operational_data_file_wind") {
        system_data::operational_data_file_wind = nint(parameter(words, mf)) != 0;
    } else if (w1 == "set_torque_limit") {
        system_data::torque_limits = nint(parameter(words, mf)) != 0;
    } else {
        return line_action::unknown;
    }
    return line_action::read_on;
}

// ---------------------------------------------------------------------------
// Controller tuning

// A pole frequency in Hz held in rad/s. A frequency whose value in rad/s lies
// beyond the largest real cannot be held: it fails as an unreadable number.
double pole_frequency(const command_words_type& words, const masterfile_type* mf, double hz) {
    const double hz_to_rads = 2.0 * constants::pi;
    const double omega = hz_to_rads * hz;
    if (!std::isfinite(omega)) genout_tools::parameter_error(words, mf);
    return omega;
}

line_action controller_tuning_line(const command_words_type& words, const masterfile_type* mf) {
    const std::string& w1 = word(words, 1);
    // Pole frequencies are given in Hz and held in rad/s.
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    if (w1 == "autogenerate") {
    } else if (w1 == "partial_load") {
        genout_tools::get_parameters(words, 2, 2, v, mf);
        system_data::omega_pole_part = pole_frequency(words, mf, v[0]);
        system_data::ksi_pole_part = v[1];
    } else if (w1 == "full_load") {
        genout_tools::get_parameters(words, 2, 2, v, mf);
        system_data::omega_pole_full = pole_frequency(words, mf, v[0]);
        system_data::ksi_pole_full = v[1];
    } else if (w1 == "gain_scheduling") {
        const int n = nint(parameter(words, mf));
        if (n == 1 || n == 2) {
            system_data::n_gain_scheduling = n;
        } else {
            system_data::n_gain_scheduling = 1;
            input_tools::log_text("Invalid gain_scheduling argument, changed to 1 (linear)");
        }
    } else if (w1 == "constant_power") {
        system_data::constant_power = nint(parameter(words, mf)) == 1;
    } else if (w1 == "rotorspeed_gs") {
        const int n = nint(parameter(words, mf));
        if (n == 1 || n == 0)
            system_data::rotorspeed_gs = n == 1;
        else
            input_tools::log_text(
                "*** ERROR *** wrong value for \"rotorspeed_gs\" in controller enviroment. Enter 0 [traditional "
                "method] or 1 [additional GS term].");
    } else if (w1 == "regions") {
        genout_tools::get_parameters(words, 2, 4, v, mf);
        system_data::iregion1 = nint(v[0]);
        system_data::iregion2 = nint(v[1]);
        system_data::iregion3 = nint(v[2]);
        system_data::iregion4 = nint(v[3]);
    } else {
        return line_action::unknown;
    }
    return line_action::read_on;
}

}  // namespace

// ---------------------------------------------------------------------------

void substructure_input(masterfile_type*& masterfile, bool& ok, int isub) {
    substructure_type& sub = substructure_mbdys(isub);
    read_sub_block(masterfile, ok, [&](const command_words_type& words) {
        return substructure_line(sub, isub, words, masterfile, ok);
    }, false, substructure_names[isub - 1]);
}

void ateflap_lin_input(masterfile_type*& masterfile, bool& ok) {
    read_sub_block(
        masterfile, ok, [&](const command_words_type& words) { return ateflap_line(words, masterfile, ok); }, false,
        "ateflap_lin_input sub-block (beta_lin_range or save_gradflaps expected)");
}

void operational_data_input(masterfile_type*& masterfile, bool& ok) {
    read_sub_block(masterfile, ok, [&](const command_words_type& words) {
        return operational_data_line(words, masterfile, ok);
    }, false, "operational_data sub-block");
}

void controller_tuning_input(masterfile_type*& masterfile, bool& ok) {
    read_sub_block(masterfile, ok, [&](const command_words_type& words) {
        return controller_tuning_line(words, masterfile);
    }, false, "controller_tuning sub-block");
}

}  // namespace quenmar2_calls
