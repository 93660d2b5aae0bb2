/*
 * Reads the water description and answers queries for surface height, particle motion and current
 * at a global point. After input, water_init builds the two frame matrices and initialises the
 * attached library; water_setnewtime must then precede the queries of each step, since waves
 * belong to the time last handed over. A kinematics query turns the point into the water frame,
 * adds waves and current there and turns the result back. Without a library only the current moves
 * the water.
 */
#include "model/hydroload/hydroload_water.h"

#include <cmath>
#include <string>

#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "string_utils.h"

namespace hydroload_water {

namespace {

// Working vectors of the queries.
vec3 pos_h, vel_h, acc_h, current_h;

}  // namespace

void waterprops_input(masterfile_type*& masterfile, water_properties_type& water) {
    bool rho_given = false, mwl_given = false;
    line_type line;
    command_words_type words;
    double v[4];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "water_kinematics_dll") {
            // The library file and its initialisation text.
            if (input_tools::word(words, 2).empty()) {
                input_tools::log_command_line_error(masterfile);
                continue;
            }
            // A repeated line replaces the earlier library; loading waits for water_init.
            auto wkin = std::make_shared<wkin_dll_type>();
            wkin->dllname = input_tools::cut(input_tools::word(words, 2), 256);
            wkin->init_string = input_tools::cut(input_tools::word(words, 3), 256);
            water.wkin_dll = wkin;
        } else if (w1 == "rho") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            water.rho = v[0];
            rho_given = true;
        } else if (w1 == "gravity") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            water.gravity = v[0];
        } else if (w1 == "mwl") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            water.mwl = v[0];
            // Global z points down, so a positive level lies below the origin. The value is kept
            // and only a message is logged.
            if (v[0] > 0.0) input_tools::log_text("In hydroload: MWL is greater than zero!, please check input");
            mwl_given = true;
        } else if (w1 == "current") {
            genout_tools::get_parameters(words, 2, 4, v, masterfile);
            const int profile = input_tools::nint(v[0]);
            // Checked before anything is stored, so a rejected line leaves the earlier current
            // settings in force.
            if (profile < 0 || profile > 2) {
                // Only no current, a uniform one and a power law are known.
                input_tools::log_text("*** ERROR *** Current profile " + std::to_string(profile) +
                                      " unknown (0, 1 or 2) - current command ignored");
                input_tools::log_command_line_error(masterfile);
                continue;
            }
            water.current.profile = profile;
            water.current.u0 = v[1];
            water.current.alpha = v[2];
            water.current.direction = v[3] * global_vars::global.deg2rad;
        } else if (w1 == "wave_direction") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            water.wave_direction = v[0] * global_vars::global.deg2rad;
        } else if (w1 == "mudlevel") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            water.mudlevel = v[0];
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            // When rho or mwl is missing, its earlier value stays in use, by default 1000 or 0.
            // Leaving by "exit" skips this check.
            input_tools::log_text(rho_given && mwl_given
                                      ? "Hydroload water properties commands read with succes"
                                      : "*** ERROR *** Not all needed hydroload water properties commands present - error");
            return;
        } else if (w1 == "exit") {
            return;
        } else {
            input_tools::log_command_line_error(masterfile);
        }
    }
}

void water_init(water_properties_type& water) {
    // Swapping x and y while negating z keeps the determinant at +1, so this is a proper rotation
    // and the transpose below is its inverse.
    mat33 m{};
    m(1, 2) = 1.0;
    m(2, 1) = 1.0;
    m(3, 3) = -1.0;
    water.tmat_water_to_global = utils::rotate_mat(m, vec3{0.0, 0.0, 1.0}, water.wave_direction);
    water.tmat_global_to_water = utils::transpose(water.tmat_water_to_global);
    if (water.wkin_dll) hydroload_water_dll::wkin_dll_init(*water.wkin_dll);
}

void water_setnewtime(water_properties_type& water, double time) {
    if (water.wkin_dll) hydroload_water_dll::wkin_dll_setnewtime(*water.wkin_dll, time);
}

double get_water_surface(const vec3& pos, water_properties_type& water) {
    if (!water.wkin_dll) return water.mwl;
    const vec3 p = utils::matmul(water.tmat_global_to_water, pos);
    double eta = 0.0;
    hydroload_water_dll::wkin_dll_getseaelevation(*water.wkin_dll, p, eta);
    // The elevation counts upward and global z downward: mwl 2 and eta 1.5 put the surface at z
    // 0.5.
    return water.mwl - eta;
}

void get_water_vel_acc(const vec3& pos, water_properties_type& water, vec3& vel, vec3& acc, double& pdyn) {
    pos_h = utils::matmul(water.tmat_global_to_water, pos);
    // The turn has made the third component minus global z; adding mwl measures it from the mean
    // level, so z 30 with mwl 10 gives -20, 20 m under it.
    pos_h(3) += water.mwl;
    if (water.wkin_dll) {
        hydroload_water_dll::wkin_dll_getkinematics(*water.wkin_dll, pos_h, vel_h, acc_h, pdyn);
    } else {
        vel_h = 0.0;
        acc_h = 0.0;
        pdyn = 0.0;
    }
    get_current(water.current, water, pos, pos_h, current_h);
    vec3 v;
    // Both parts are in water axes here and must be summed before the turn back; the current adds
    // nothing to the acceleration.
    for (int i = 1; i <= 3; ++i) v(i) = vel_h(i) + current_h(i);
    vel = utils::matmul(water.tmat_water_to_global, v);
    acc = utils::matmul(water.tmat_water_to_global, acc_h);
}

void get_current(const current_type& current, water_properties_type& water, const vec3& pos, const vec3& pos_w,
                 vec3& cur_w) {
    const double eta = water.mwl - get_water_surface(pos, water);
    const double zw = pos_w(3);
    double speed = 0.0;
    // No current above the instantaneous surface or below the bed: with mwl 0, mudlevel 30 and eta
    // 2, the speed can be non-zero only for zw from -30 to 2.
    if (!(zw > eta || water.mwl - water.mudlevel > zw)) {
        if (current.profile == 1) {
            speed = current.u0;
        } else if (current.profile == 2) {
            const double depth = water.mudlevel - water.mwl;
            speed = current.u0 * std::pow((depth - zw) / depth, current.alpha);
        }
    }
    // (speed, 0, 0) turned by the direction about the downward axis.
    const double d = current.direction;
    // The angle is relative to the water axes, so it comes on top of the wave direction; 90
    // degrees gives (0, -speed, 0).
    cur_w = vec3{speed * std::cos(d), -speed * std::sin(d), 0.0};
}

}  // namespace hydroload_water
