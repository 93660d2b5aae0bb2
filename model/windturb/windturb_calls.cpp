/*
 * Reads the wind block of the model, prepares the wind models and answers the wind query at a
 * point. Reading only collects settings; the initialisation then derives the rotation matrices and
 * starts the chosen models, and must run before the first query. A query builds the wind in the
 * wind frame from gust, shear, mast, wake, turbulence and user libraries, turns it to global axes
 * and applies the tower shadow last. The settings and matrices are shared module state, and
 * direction changes rewrite the matrices during a query. The export samples the same query over a
 * plane grid.
 */
#include "model/windturb/windturb_calls.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "filesystem_tools.h"
#include "logging.h"
#include "units.h"
#include "model/genout/genout_tools2.h"
#include "model/windturb/windturb_turb_export.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/windturb/met_mast_wind.h"
#include "model/windturb/user_wind_dll.h"
#include "model/windturb/windturb_gust.h"
#include "model/windturb/windturb_mann.h"
#include "model/windturb/windturb_plyx.h"
#include "model/windturb/windturb_shears.h"
#include "model/windturb/windturb_tshadow_jet.h"
#include "model/windturb/windturb_tshadow_jet2.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "model/windturb/windturb_tshadow_pot2.h"
#include "model/windturb/windturb_wake_calls.h"
#include "model/windturb/windturb_wind_ramp.h"
#include "string_utils.h"

namespace windturb_calls {

using windturb_typesnvars::gwsd;
using windturb_typesnvars::gwv;

namespace {

void log_unknown(const masterfile_type* mf) {
    input_tools::log_line(ffmt::line() << "*** ERROR ***  in command line " << mf->line_nr << " Masterfile name: "
                                       << stringutils::trim_trailing_blanks(mf->name));
    input_tools::log_line_content(mf);
}

// Growing the list first makes nramp the index of the new record. The four numbers are start time,
// end time, and the values at these two times, in the order of the command line.
void append_ramp(const char* kind, const double* v) {
    wind_ramp_list_type& list = gwsd.wind_ramps;
    windturb_wind_ramp::inc_wind_ramp(list);
    wind_ramp_type& r = list.wind_ramp(list.nramp);
    r.kind = kind;
    r.t0 = v[0];
    r.t1 = v[1];
    r.f0 = v[2];
    r.f1 = v[3];
}

}  // namespace

// Loops over command lines until "end", noting which commands came, and judges completeness only
// afterwards, so the commands may stand in any order.
void windinput(masterfile_type*& masterfile) {
    line_type line;
    command_words_type words;
    // The commands a wind block must contain; n_required comes last and so equals their count.
    enum { k_density, k_wsp, k_tint, k_horizontal, k_rotations, k_center, k_turb, k_shear, k_shadow, n_required };
    bool seen[n_required] = {};
    // Tower-shadow sub-blocks given, and given complete, by method.
    bool shadow_given[4] = {false, false, false, false};
    // The index is the method number less one: 0 potential, 1 jet, 2 potential_2, 3 jet2.
    bool shadow_complete[4] = {false, false, false, false};
    // The plyx reader returns no record that could be tested later, so a flag notes that the
    // sub-block came.
    bool plyx_given = false;
    double v[6];
    const double deg2rad = global_vars::global.deg2rad;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "density") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            gwsd.density = v[0];
            seen[k_density] = true;
        } else if (w1 == "wsp") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            gwsd.wsp = v[0];
            seen[k_wsp] = true;
        } else if (w1 == "tint") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            gwsd.tint = v[0];
            seen[k_tint] = true;
        } else if (w1 == "scale_time_start") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            gwsd.scale_time_start = v[0];
        } else if (w1 == "horizontal_input") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            gwsd.horizontal_input = input_tools::trunc_int(v[0]) == 1;
            seen[k_horizontal] = true;
        } else if (w1 == "windfield_rotations") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            // Angles come in degrees and are kept in radians.
            for (int i = 1; i <= 3; ++i) gwsd.windfield_rotations(i) = v[i - 1] * deg2rad;
            seen[k_rotations] = true;
        } else if (w1 == "center_pos0") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            for (int i = 1; i <= 3; ++i) gwsd.center_pos0(i) = v[i - 1];
            seen[k_center] = true;
        } else if (w1 == "turb_format") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            gwsd.turb_format = input_tools::trunc_int(v[0]);
            seen[k_turb] = true;
        } else if (w1 == "shear_format") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            gwsd.shear_format = input_tools::trunc_int(v[0]);
            // What the second number means depends on the format; the initialisation copies it to
            // the matching field.
            gwsd.shear_parameter = v[1];
            seen[k_shear] = true;
        } else if (w1 == "tower_shadow_method") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            gwsd.tower_shadow_method = input_tools::trunc_int(v[0]);
            seen[k_shadow] = true;
        } else if (w1 == "wind_ramp_factor") {
            genout_tools::get_parameters(words, 2, 4, v, masterfile);
            append_ramp("factor", v);
            // A very small factor is only reported; the ramp has already been added and stays in
            // force.
            if (std::abs(v[2]) < 1e-7) input_tools::log_text("In windturb, scalefactor abs(f0)<1E-7 - might cause trouble!");
            if (std::abs(v[3]) < 1e-7) input_tools::log_text("In windturb, scalefactor abs(f1)<1E-7 - might cause trouble!");
        } else if (w1 == "wind_ramp_abs") {
            genout_tools::get_parameters(words, 2, 4, v, masterfile);
            append_ramp("absolute", v);
        } else if (w1 == "user_defined_shear") {
            // The name is overwritten before the check for a repeated command, which is why the
            // last one counts.
            gwsd.user_shear.filename = input_tools::word(words, 2);
            if (gwsd.user_shear.on) {
                input_tools::log_text("*** ERROR *** User defined shear declared more than once");
                input_tools::log_text("*** ERROR *** Only last defined shear used");
            }
            gwsd.user_shear.on = true;
        } else if (w1 == "user_defined_shear_turbulence") {
            gwsd.user_shear_turb.filename = input_tools::word(words, 2);
            if (gwsd.user_shear_turb.on) {
                input_tools::log_text("*** ERROR *** User defined shear turbulence declared more than once");
                input_tools::log_text("*** ERROR *** Only last defined turbulence shear used");
            }
            gwsd.user_shear_turb.on = true;
        } else if (w1 == "iec_gust") {
            const std::string& g = input_tools::word(words, 2);
            genout_tools::get_parameters(words, 3, 4, v, masterfile);
            iec_gust_type& gust = gwsd.iec_gust;
            // Only the first three letters of the name count. An unknown type gets code 0, for
            // which the query applies no gust.
            gust.gust_type = g.substr(0, 3);
            const std::string code = gust.gust_type;
            gust.gust_code = code == "eog" ? 1 : code == "edc" ? 2 : code == "ecg" ? 3 : code == "ecd" ? 4 : code == "ews" ? 5 : 0;
            gust.amplitude = v[0];
            gust.angle = v[1] * deg2rad;
            gust.t_start = v[2];
            gust.duration = v[3];
        } else if (w1 == "met_mast_wind") {
            gwsd.mmwd = std::make_shared<met_mast_wind_type>();
            gwsd.mmwd->filename = input_tools::word(words, 2);
        } else if (w1 == "begin" && input_tools::word(words, 2) == "mann") {
            gwsd.tmid = std::make_shared<mann_input_type>();
            windturb_mann::manninput(masterfile, *gwsd.tmid);
        } else if (w1 == "begin" && input_tools::word(words, 2) == "wake") {
            gwsd.wa = std::make_shared<wake_data_type>();
            windturb_wake_calls::windturb_wake_input(*gwsd.wa, masterfile);
        } else if (w1 == "begin" && input_tools::word(words, 2) == "plyx") {
            plyx_given = true;
            windturb_plyx::plyxinput(masterfile);
        } else if (w1 == "begin" && input_tools::word(words, 2) == "tower_shadow_potential") {
            shadow_given[0] = true;
            shadow_complete[0] = windturb_tshadow_pot::tshadow_pot_input(masterfile);
        } else if (w1 == "begin" && input_tools::word(words, 2) == "tower_shadow_potential_2") {
            // Each sub-block adds a tower.
            std::shared_ptr<tsp2_input_type> tower_input;
            const bool ok = windturb_tshadow_pot2::tshadow_pot2_input(masterfile, tower_input);
            // The flag stays true only while every sub-block of this kind was complete. The first
            // one starts from true, later ones from the result so far, so shadow_given may be set
            // only after this line. A good sub-block after a bad one leaves it false.
            shadow_complete[2] = (shadow_given[2] ? shadow_complete[2] : true) && ok;
            shadow_given[2] = true;
            // The list grows first, so that ntp2v is the index of the new tower. The input is
            // attached even when the sub-block was incomplete.
            windturb_tshadow_pot2::inc_tp2v_all(gwsd.tp2v_all, gwsd.ntp2v);
            gwsd.tp2v_all(gwsd.ntp2v).tsp_input = tower_input;
        } else if (w1 == "begin" && input_tools::word(words, 2) == "tower_shadow_jet2") {
            // Each sub-block adds a tower.
            std::shared_ptr<tsj2_input_type> tower_input;
            const bool ok = windturb_tshadow_jet2::tshadow_jet2_input(masterfile, tower_input);
            // Completeness is gathered over all towers, as for the second potential model above.
            shadow_complete[3] = (shadow_given[3] ? shadow_complete[3] : true) && ok;
            shadow_given[3] = true;
            windturb_tshadow_jet2::inc_tj2v_all(gwsd.tj2v_all, gwsd.ntj2v);
            gwsd.tj2v_all(gwsd.ntj2v).tsj_input = tower_input;
        } else if (w1 == "begin" && input_tools::word(words, 2) == "tower_shadow_jet") {
            shadow_given[1] = true;
            shadow_complete[1] = windturb_tshadow_jet::tshadow_jet_input(masterfile);
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            break;
        } else if (w1 == "exit") {
            // The model file ended inside the block: no end line can come.
            log_unknown(masterfile);
            return;
        } else {
            // "begin" of a sub-block this build does not read.
            log_unknown(masterfile);
        }
    }

    // One missing required command is enough to make the block incomplete.
    bool complete = true;
    for (bool s : seen) complete = complete && s;
    // Comes before the check of the turbulence input: once the format is set to 0 here, no
    // turbulence sub-block is demanded any more.
    if (gwsd.turb_format != 0 && gwsd.tint <= 0.0) {
        input_tools::log_text("*** ERROR *** Turbulence model on, but turbulence intensity less or equal to zero - ERROR!");
        input_tools::log_text("Turbulence will be neglected!");
        gwsd.turb_format = 0;
    }
    if (seen[k_turb]) {
        if (gwsd.turb_format == 1 && !gwsd.tmid) {
            input_tools::log_text("*** ERROR *** Mann turbulence input not defined - error");
            complete = false;
        } else if (gwsd.turb_format == 2 && !plyx_given) {
            input_tools::log_text("*** ERROR *** Plyx turbulence input not defined - error");
            complete = false;
        }
    }
    if (seen[k_shadow]) {
        static const char* const shadow_msg[] = {
            "*** ERROR *** Tower shadow potential input not defined - error",
            "*** ERROR *** Tower shadow jet input not defined - error",
            "*** ERROR *** Tower shadow potential_2 input not defined - error",
            "*** ERROR *** Tower shadow jet2 input not defined - error"};
        // A method outside 1 to 4 has no sub-block of its own and passes without a check.
        const int m = gwsd.tower_shadow_method;
        if (m >= 1 && m <= 4 && !shadow_given[m - 1]) {
            input_tools::log_text(shadow_msg[m - 1]);
            complete = false;
        } else if (m >= 1 && m <= 4 && !shadow_complete[m - 1]) {
            complete = false;  // the sub-block has reported what it lacks
        }
    }
    if (gwsd.mmwd) input_tools::log_text("*** ERROR *** Met mast wind data is on, but no data is defined - error");
    if (complete)
        input_tools::log_text("Wind commands read with succes");
    else
        input_tools::log_text("*** ERROR *** Not all needed wind commands present - error");
}

// Row by row, ug, vg and wg hold the global x, y and z axes expressed in wind coordinates. They
// are unit vectors at right angles, so the inverse is just the transpose and both matrices are
// filled together. With all angles zero, ug = (0, 1, 0), vg = (1, 0, 0) and wg = (0, 0, -1): wind
// along u blows along global y, v along global x, and w along negative z.
void make_trans_matrices(double yaw, double tilt, double roll, mat33& wind_to_global, mat33& global_to_wind) {
    const double s1 = std::sin(yaw), c1 = std::cos(yaw);
    const double s2 = std::sin(tilt), c2 = std::cos(tilt);
    const double s3 = std::sin(roll), c3 = std::cos(roll);
    const vec3 ug{-c2 * s1, s1 * s2 * s3 + c1 * c3, s1 * s2 * c3 - c1 * s3};
    const vec3 vg{c1 * c2, s1 * c3 - c1 * s2 * s3, -c1 * s2 * c3 - s1 * s3};
    const vec3 wg = utils::crossprod(ug, vg);
    for (int j = 1; j <= 3; ++j) {
        wind_to_global(1, j) = ug(j);
        wind_to_global(2, j) = vg(j);
        wind_to_global(3, j) = wg(j);
        global_to_wind(j, 1) = ug(j);
        global_to_wind(j, 2) = vg(j);
        global_to_wind(j, 3) = wg(j);
    }
}

namespace {

// Settings of a standard profile that would divide by zero or take the
// logarithm of a number that is not positive stop the initialisation.
void check_shear_profile() {
    // Reads the centre height in the wind frame and shear_z0, so both must be set before the call.
    // With the height equal to z0 the ratio is 1 and its logarithm 0, which cannot be divided by.
    // The negated comparisons also catch values that are not numbers.
    const double hc = gwsd.center_pos0_wind(3);
    if (gwsd.shear_format == 2) {
        const double z0 = gwsd.shear_z0;
        if (!(z0 > 0.0))
            logging::log_error_cd("Logarithmic wind shear: roughness length (shear_format parameter) must be above 0:", z0);
        if (!(hc / z0 > 0.0) || hc / z0 == 1.0)
            logging::log_error_cd(
                "Logarithmic wind shear: height of center_pos0 must be above 0 and differ from the roughness length:", hc);
    } else if (gwsd.shear_format == 3 && hc == 0.0) {
        logging::log_error_c("Power law wind shear: height of center_pos0 must not be 0");
    }
}

}  // namespace

// The order of the steps matters: matrices first, then the centre in wind coordinates, then the
// shear constants and their check, and after that the models that build on these settings.
void getwindspeed_init() {
    input_tools::log_text("Initialization of wind");
    // Scaling that starts at or after the end of the simulation could never take place. A Mann box
    // marked as not to be scaled is exempt.
    if (gwsd.scale_time_start >= global_vars::global.time_stop && gwsd.turb_format > 0 &&
        !(gwsd.tmid && gwsd.tmid->dont_scale != 0))
        logging::log_error_c("Turbulence scale_time_start >= simulation length");
    // A horizontal wind speed is converted to the speed along the tilted wind axis: 10 at a tilt
    // of 8 degrees becomes 10 / cos(8) = 10.098. The setting is overwritten, so a second call
    // would divide again.
    if (gwsd.horizontal_input) gwsd.wsp = gwsd.wsp / std::cos(gwsd.windfield_rotations(2));
    make_trans_matrices(gwsd.windfield_rotations(1), gwsd.windfield_rotations(2), gwsd.windfield_rotations(3),
                        gwv.wind_to_global, gwv.global_to_wind);
    gwsd.center_pos0_wind = utils::matmul(gwv.global_to_wind, gwsd.center_pos0);
    // The one shear parameter goes to the field of the chosen profile: roughness length, exponent
    // or gradient. Other formats take none.
    switch (gwsd.shear_format) {
        case 2: gwsd.shear_z0 = gwsd.shear_parameter; break;
        case 3: gwsd.shear_alpha = gwsd.shear_parameter; break;
        case 4: gwsd.shear_gradient = gwsd.shear_parameter; break;
        default: break;
    }
    check_shear_profile();
    if (gwsd.user_shear.on) windturb_shears::user_defined_shear_init(gwsd.user_shear);
    if (gwsd.user_shear_turb.on) windturb_shears::user_defined_shear_turbulence_init(gwsd.user_shear_turb);
    if (gwsd.mmwd) met_mast_wind::met_mast_wind_init(*gwsd.mmwd);
    if (gwsd.wa) windturb_wake_calls::windturb_wake_init(*gwsd.wa, global_vars::global, gwsd.scale_time_start);
    if (gwsd.turb_format == 1) {
        if (!gwsd.tmid) {
            logging::log_warning_c("Mann turbulence input not defined - turbulence switched off");
            gwsd.turb_format = 0;
        } else {
            // Each initialisation starts with a new runtime record, so no state of an earlier run
            // is carried over.
            gwsd.tmod = std::make_shared<mann_runtime_type>();
            windturb_mann::turb_mann_init(*gwsd.tmid, *gwsd.tmod, gwsd.tint, global_vars::global.time_stop,
                                          gwsd.scale_time_start);
        }
    } else if (gwsd.turb_format == 2) {
        windturb_plyx::turb_plyx_init();
    }
    // Methods 3 and 4 hold one record for each tower, and each gets its last time set to zero
    // before its own initialisation.
    if (gwsd.tower_shadow_method == 3) {
        for (int i = 1; i <= gwsd.ntp2v; ++i) {
            gwsd.tp2v_all(i).time_last = 0.0;
            windturb_tshadow_pot2::tshadow_pot2_init(gwsd.tp2v_all(i));
        }
    } else if (gwsd.tower_shadow_method == 4) {
        for (int i = 1; i <= gwsd.ntj2v; ++i) {
            gwsd.tj2v_all(i).time_last = 0.0;
            windturb_tshadow_jet2::tshadow_jet2_init(gwsd.tj2v_all(i));
        }
    }
}

void closewind() {
    // Follows the format as the initialisation left it; turbulence that was switched off has
    // nothing to close.
    if (gwsd.turb_format == 1 && gwsd.tmid)
        windturb_mann::close_turb_mann(*gwsd.tmid);
    else if (gwsd.turb_format == 2)
        windturb_plyx::close_turb_plyx();
}

}  // namespace windturb_calls

namespace {

// Working vectors of the query and the turbulence scale factors, which
// carry over from one query to the next.
vec3 user_turb_scale{1.0, 1.0, 1.0};

}  // namespace

// Order matters here. Direction changes come first, as they alter the matrices; shear, mast and
// wake come before turbulence; the user libraries see the sum of all these; the tower shadow works
// on the finished global wind. The matrices are module state, so a query with a direction change
// leaves its matrices behind for the callers that follow.
extern "C" void GETWINDSPEED(const double* pos_g_in, double* wsp_g_out, const std::int32_t* shadow) {
    using windturb_typesnvars::gwsd;
    using windturb_typesnvars::gwv;
    const double t = global_vars::global.time;
    const vec3 pos_g{pos_g_in[0], pos_g_in[1], pos_g_in[2]};
    // Subtracting the centre before the rotation makes posm the position relative to center_pos0,
    // in wind axes.
    const vec3 posg0{pos_g(1) - gwsd.center_pos0(1), pos_g(2) - gwsd.center_pos0(2), pos_g(3) - gwsd.center_pos0(3)};
    vec3 posm = utils::matmul(gwv.global_to_wind, posg0);
    vec3 wspm{0.0, 0.0, 0.0};
    // The offset is added only when an action has given it a value.
    if (gwsd.action_windspeed_u) wspm(1) += *gwsd.action_windspeed_u;
    // Kept for the gust branch, which rebuilds the matrices and must add this angle again.
    double da = 0.0;
    if (gwsd.action_winddir) {
        da = *gwsd.action_winddir;
        windturb_calls::make_trans_matrices(gwsd.windfield_rotations(1) + da, gwsd.windfield_rotations(2),
                                            gwsd.windfield_rotations(3), gwv.wind_to_global, gwv.global_to_wind);
    }
    const iec_gust_type& gust = gwsd.iec_gust;
    switch (gust.gust_code) {
        case 1: windturb_gust::gust_eog(gust, posm, wspm); break;
        // Codes 2 and 4 both turn the wind, so the matrices are rebuilt with the sum of yaw, gust
        // angle and action angle, and the position is turned again to match them. Code 4 also adds
        // the speed change of code 3.
        case 2:
        case 4: {
            double dg = 0.0;
            windturb_gust::gust_edc(gust, dg);
            windturb_calls::make_trans_matrices(gwsd.windfield_rotations(1) + dg + da, gwsd.windfield_rotations(2),
                                                gwsd.windfield_rotations(3), gwv.wind_to_global, gwv.global_to_wind);
            posm = utils::matmul(gwv.global_to_wind, posg0);
            if (gust.gust_code == 4) windturb_gust::gust_ecg(gust, wspm(1));
            break;
        }
        case 3: windturb_gust::gust_ecg(gust, wspm(1)); break;
        case 5: windturb_gust::gust_ews(gust, posm, wspm); break;
        default: break;
    }
    // Factors multiply and absolute ramps add up, so the order of the ramps does not matter.
    // Factors 0.5 and 0.8 give 0.4; absolute values 2 and -1 give 1. Without ramps the neutral
    // values 1 and 0 remain.
    double factor = 1.0, absolute = 0.0;
    for (int i = 1; i <= gwsd.wind_ramps.nramp; ++i) {
        const wind_ramp_type& r = gwsd.wind_ramps.wind_ramp(i);
        const std::string_view kind = stringutils::trim_trailing_blanks(r.kind);
        if (kind == "factor")
            factor *= windturb_wind_ramp::getwindrampfactor(r, t);
        else if (kind == "absolute")
            absolute += windturb_wind_ramp::getwindrampabsolute(r, t);
    }
    switch (gwsd.shear_format) {
        case 1: windturb_shears::get_shear_constant(posm, wspm, factor, absolute); break;
        case 2: windturb_shears::get_shear_logarithmic(posm, wspm, factor, absolute); break;
        case 3: windturb_shears::get_shear_powerlaw(posm, wspm, factor, absolute); break;
        case 4: windturb_shears::get_shear_linear(posm, wspm, factor, absolute); break;
        default: break;
    }
    if (gwsd.user_shear.on) windturb_shears::get_user_defined_shear(gwsd.user_shear, posm, wspm, factor, absolute);
    // Refreshes the scale factors that the turbulence is multiplied with further down.
    if (gwsd.user_shear_turb.on)
        windturb_shears::get_user_defined_shear_turbulence(gwsd.user_shear_turb, posm, user_turb_scale);
    if (gwsd.mmwd) met_mast_wind::get_met_mast_wind(*gwsd.mmwd, pos_g, wspm);
    if (gwsd.wa) windturb_wake_calls::windturb_wake_getwsp(t, *gwsd.wa, factor, posm, pos_g, wspm);
    vec3 turbm{0.0, 0.0, 0.0};
    // Without its input record a box is switched off by the initialisation.
    if (gwsd.turb_format == 1 && gwsd.tmid && gwsd.tmod)
        windturb_mann::get_turb_mann(posm, *gwsd.tmid, *gwsd.tmod, turbm);
    else if (gwsd.turb_format == 2)
        windturb_plyx::get_turb_plyx(posm, turbm);
    // Turbulence follows the ramp factor but not the absolute ramp. A component of 1.5 with user
    // scale 0.8 and factor 0.5 adds 0.6.
    for (int i = 1; i <= 3; ++i) wspm(i) += turbm(i) * user_turb_scale(i) * factor;
    // Runs from the newest record to the oldest; each library sees the wind including the
    // contributions of those called before it.
    for (user_wind_dll_type* d = user_wind_dll::user_wind_dlls.get(); d != nullptr; d = d->next.get()) {
        // A record without procedure is kept out of the query.
        if (d->sub_address == nullptr) continue;
        if (d->csys == 0) {
            // The library receives the wind so far, but what it returns is added on top of it. For
            // a wind of 10, a return value of 2 gives 12, so a library that contributes nothing
            // must return zeros. The position passed is relative to center_pos0.
            vec3 wsp_dll = wspm;
            user_wind_dll::user_wind_dll_getwindspeed(*d, t, posm, wsp_dll);
            for (int i = 1; i <= 3; ++i) wspm(i) += wsp_dll(i);
        } else {
            // Here the library works in global axes with the absolute position, so the wind is
            // turned there and the returned vector turned back before it is added.
            vec3 wsp_dll = utils::matmul(gwv.wind_to_global, wspm);
            user_wind_dll::user_wind_dll_getwindspeed(*d, t, pos_g, wsp_dll);
            const vec3 back = utils::matmul(gwv.global_to_wind, wsp_dll);
            for (int i = 1; i <= 3; ++i) wspm(i) += back(i);
        }
    }
    vec3 wsp_g = utils::matmul(gwv.wind_to_global, wspm);
    vec3 fact{1.0, 1.0, 1.0};
    // Only the lowest bit of the flag counts: 1 and 3 ask for tower shadow, 0 and 2 do not. A null
    // pointer also means no shadow.
    if (shadow != nullptr && (*shadow & 1) != 0) {
        switch (gwsd.tower_shadow_method) {
            case 1: windturb_tshadow_pot::tshadow_pot_calc(pos_g, wsp_g, fact); break;
            case 2: windturb_tshadow_jet::tshadow_jet_calc(pos_g, wsp_g, fact); break;
            // All towers are handed the same fact, so their influence is gathered over the loop.
            case 3:
                for (int i = 1; i <= gwsd.ntp2v; ++i)
                    windturb_tshadow_pot2::tshadow_pot2_calc(pos_g, wsp_g, gwsd.tp2v_all(i), fact);
                break;
            case 4:
                for (int i = 1; i <= gwsd.ntj2v; ++i)
                    windturb_tshadow_jet2::tshadow_jet2_calc(pos_g, wsp_g, gwsd.tj2v_all(i), fact);
                break;
            default: break;
        }
    }
    // The factors apply to the global components; without tower shadow they stay at 1.
    for (int i = 1; i <= 3; ++i) wsp_g_out[i - 1] = wsp_g(i) * fact(i);
}

namespace windturb_calls {

namespace {

// Opens one export file for direct access: an existing file is written over
// record by record, a missing one created.
int open_export_file(const std::string& name) {
    // The folders must exist before the file in them can be created.
    genout_tools2::create_dirs_of_model_path(name);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    const bool exists = filesystem_tools::file_exists(name);
    if (units::open(unit, name, exists ? units::action::readwrite : units::action::write) != 0)
        logging::log_error_c("Error opening turbulence export file");
    return unit;
}

}  // namespace

// Works by step number: step 1 allocates buffers and opens files, the sampling steps after istart
// write a record each, and step iend frees and closes everything. Calls have to come at each step,
// since skipping step 1 or iend would skip that work.
void export_windfield(bool first_evaluation) {
    turb_export_input_type& t = windturb_turb_export::tmidexp;
    // Only the first evaluation of a time step counts, so iterations within the step add no
    // further records.
    if (!gwsd.turb_export || !first_evaluation) return;
    // samplefrq is a divisor below, and a grid without points has nothing to write.
    if (t.samplefrq < 1 || t.nv < 1 || t.nw < 1) return;
    const double dt = global_vars::global.deltat;
    // Rounding to the nearest step absorbs the small error of the division: 2.9999999 still counts
    // as step 3.
    const int istep = input_tools::nint(global_vars::global.time / dt);
    const int istart = input_tools::nint(t.time_start / dt);
    // Leaves room for nsteps samples. With istart = 100, samplefrq = 4 and nsteps = 2, iend is
    // 108; steps 101 and 105 are written and step 108 closes the files.
    const int iend = istart + t.nsteps * t.samplefrq;
    const int n = t.nv * t.nw;
    if (istep == 1) {
        input_tools::log_text("Initializing export wind output");
        t.datavec_u.allocate(n);
        t.datavec_v.allocate(n);
        t.datavec_w.allocate(n);
        for (int k = 1; k <= 3; ++k)
            if (t.turbcomp_exist(k)) t.buffer_unit(k) = open_export_file(std::string(stringutils::trim_trailing_blanks(t.windfilename(k))));
        t.nrec = 0;
    }
    // Nothing is written before the files were opened at step 1.
    if (!t.datavec_u.allocated()) return;
    if (istep > iend) return;
    if (istep == iend) {
        // Freeing the buffers also ends the export, as a later call finds datavec_u unallocated.
        t.datavec_u.deallocate();
        t.datavec_v.deallocate();
        t.datavec_w.deallocate();
        for (int k = 1; k <= 3; ++k)
            if (t.turbcomp_exist(k)) units::close(t.buffer_unit(k));
        return;
    }
    const bool sampling = istep <= 1 || (istep - 1) % t.samplefrq == 0;
    if (!sampling || istep <= istart) return;
    const vec3& c = gwsd.center_pos0_wind;
    // Half the width and height of the grid, which is centred on center_pos0. With nv = 3 and dv =
    // 10, hv is 10 and the v offsets are 10, 0 and -10, while the w offsets rise from -hw to hw.
    const float hv = 0.5f * static_cast<float>(t.nv - 1) * t.dv;
    const float hw = 0.5f * static_cast<float>(t.nw - 1) * t.dw;
    // A flag of 0 leaves the tower shadow out of the exported wind.
    const std::int32_t no_shadow = 0;
    for (int j = 0; j <= t.nv - 1; ++j)
        for (int k = 0; k <= t.nw - 1; ++k) {
            const vec3 posm{c(1), c(2) + static_cast<double>(hv) - static_cast<double>(static_cast<float>(j) * t.dv),
                            c(3) - static_cast<double>(hw) + static_cast<double>(static_cast<float>(k) * t.dw)};
            // The query expects an absolute global position, so the centre is included in posm
            // before it is turned.
            const vec3 pos_g = utils::matmul(gwv.wind_to_global, posm);
            double wsp_g[3];
            GETWINDSPEED(pos_g.data(), wsp_g, &no_shadow);
            // The w index runs fastest: with nw = 4, the point j = 1, k = 2 lands at 1 * 4 + 2 + 1
            // = 7.
            const int idx = j * t.nw + k + 1;
            // The values stored are global components: y goes to the u file, x to the v file and z
            // to the w file.
            t.datavec_u(idx) = static_cast<float>(wsp_g[1]);
            t.datavec_v(idx) = static_cast<float>(wsp_g[0]);
            t.datavec_w(idx) = static_cast<float>(wsp_g[2]);
        }
    ++t.nrec;
    const farray<float, 1>* buf[3] = {&t.datavec_u, &t.datavec_v, &t.datavec_w};
    // Each value takes four bytes. A grid of 32 by 32 points gives records of 4096 bytes, so
    // record 3 starts at byte 8192.
    const long reclen = 4L * n;
    // The order of buf matches the index of turbcomp_exist and buffer_unit; components that are
    // switched off have no open file and are skipped.
    for (int k = 1; k <= 3; ++k) {
        if (!t.turbcomp_exist(k)) continue;
        std::fseek(units::file(t.buffer_unit(k)), (t.nrec - 1) * reclen, SEEK_SET);
        units::write_bytes(t.buffer_unit(k), buf[k - 1]->data(), static_cast<std::size_t>(reclen));
    }
}

void reset_state() {
    // Without this, a model that has no user shear turbulence would go on using the factors of the
    // model before it.
    user_turb_scale = vec3{1.0, 1.0, 1.0};
}

}  // namespace windturb_calls
