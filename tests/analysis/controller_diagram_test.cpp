// The block diagrams of the two collective controller lines, read from an
// analysis block, counted by the model translation, numbered for each
// controller region as the total system numbers them and assembled into the
// controller matrices: their transfer from the measured generator speed to
// the generator torque and the collective pitch against the closed forms of
// the diagrams.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "analysis/model_controller_matrices_mod.h"
#include "analysis/model_total_system_mod.h"
#include "analysis/model_translator_mod.h"
#include "analysis/model_translator_stages.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/dispatch/master_input.h"
#include "tests/support/test_files.h"
#include "utils/utils/farray.h"

namespace {

// Controller transfer G(s) = C (sI - A)^-1 B + D at a real s, applied to a
// unit speed on both measured outputs (both sensors measure the rotor speed,
// as in the example turbine): the two controller outputs, torque and pitch.
std::vector<double> speed_transfer(double s) {
    using namespace system_data;
    const int nx = acmat.size(1);
    farray<double, 2> m;
    farray<double, 1> rhs, w;
    m.allocate(nx, nx);
    rhs.allocate(nx);
    w.allocate(nx);
    for (int j = 1; j <= nx; ++j) {
        for (int i = 1; i <= nx; ++i) m(i, j) = (i == j ? s : 0.0) - acmat(i, j);
        rhs(j) = bcmat(j, 1) + bcmat(j, 2);
    }
    if (nx > 0) {
        imsl_ls::dlslrg(nx, m.data(), nx, rhs.data(), 1, w.data());
        EXPECT_EQ(imsl::iercd(), 0);
    }
    std::vector<double> z(2, 0.0);
    for (int r = 1; r <= 2; ++r) {
        double& zr = z[static_cast<std::size_t>(r - 1)];
        zr = dcmat(r, 1) + dcmat(r, 2);
        for (int k = 1; k <= nx; ++k) zr += ccmat(r, k) * w(k);
    }
    return z;
}

class ControllerDiagram : public ::testing::Test {
protected:
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
    void TearDown() override { clear(); }
    static void clear() {
        using namespace model_data;
        quenmar2_calls::read_is_controller = false;
        quenmar2_calls::ncmds = 0;
        model_translator_mod::pitch_controller_in_working_units = false;
        nsub_system = 0;
        sub_system.deallocate();
        is_controller = false;
        is_pitch = is_omega = is_io = false;
        pi_pitch_controller = {};
        pi_torque_controller = {};
        system_data::include_controller = false;
        system_data::iregion1 = system_data::iregion2 = system_data::iregion3 = system_data::iregion4 = 0;
        system_data::indx_utcl.deallocate();
        system_data::indx_ztcl.deallocate();
        system_data::ndim_utcl = system_data::ndim_ztcl = 0;
        system_data::ndim_u = system_data::ndim_y = 0;
        system_data::constant_power = true;
        system_data::rotorspeed_gs = true;
        model_controller_matrices_mod::deallocate_controller_matrices();
    }
    // Reads the analysis block with the controller line and translates the
    // controller; then sets gains in working units.
    void read_line(const std::string& line) {
        clear();
        master_input::read_inputfile(dir.write("m.wmx", "begin quenmar2 ;\n" + line + "\nend quenmar2 ;\nexit ;\n"));
        ASSERT_TRUE(quenmar2_calls::read_is_controller) << line;
        model_data::is_pitch = model_data::is_omega = model_data::is_io = true;
        system_data::ndim_u = system_data::ndim_y = 2;
        ASSERT_TRUE(model_translator_mod::stages::controller()) << line;
        auto& tq = model_data::pi_torque_controller;
        tq.kp = 100.0;
        tq.ki = 20.0;
        tq.k = 3.0;
        auto& pc = model_data::pi_pitch_controller;
        pc = {};
        pc.kp = 0.5;
        pc.ki = 0.2;
        pc.k1 = 0.5;  // 1/rad
        system_data::constant_power = false;
        system_data::rotorspeed_gs = false;
        system_data::include_controller = true;
        system_data::iregion1 = 3;
        system_data::iregion2 = 5;
        system_data::iregion3 = 7;
    }
};

// Basic and pitch-only line with the same speed filter (0.4 Hz, 0.7). Both
// pass the filtered speed inverted to the torque terms of regions 0 to 2
// (PI torque, and 2 k Omega of the variable-speed region) and upright to the
// PI pitch terms of region 3, the basic one through its band-stop filter:
//   torque: -(Kp_t + Ki_t/s) F(s) (regions 0, 2), -2 k Omega F(s) (region 1),
//   pitch:  eta (Kp + Ki/s) F(s) N(s) (region 3),
// with F(s) = wf^2 / (s^2 + 2 zf wf s + wf^2), N(s) the band-stop filter
// (s^2 + 2 0.001 wb s + wb^2) / (s^2 + 2 0.1 wb s + wb^2) of the basic line
// and 1 for the pitch-only line, eta = 1 / (1 + theta/K1).
TEST_F(ControllerDiagram, PitchOnlyLineFeedsBackWithTheBasicLinesSignsInEveryRegion) {
    const double pi = constants::pi;
    const double wf = 2.0 * pi * 0.4, zf = 0.7, wb = 2.0 * pi * 1.5;
    const double theta = 0.2, omega = 1.5;
    const struct {
        const char* line;
        bool band_stop;
    } lines[] = {
        {"basic_kvn_we_controller 9 9 9 9 9 9 0 0.4 0.7 1.5 0 ;", true},
        {"pi_pitch_controller 9 9 9 9 9 0 0.4 0.7 0 ;", false},
    };
    const struct {
        int point, region;
    } points[] = {{2, 0}, {3, 1}, {5, 2}, {7, 3}};
    for (const auto& l : lines) {
        read_line(l.line);
        if (HasFatalFailure()) return;
        for (const auto& p : points) {
            SCOPED_TRACE(std::string(l.line) + " region " + std::to_string(p.region));
            system_data::inow = p.point;
            ASSERT_EQ(model_controller_matrices_mod::controller_region(p.point), p.region);
            model_total_system_mod::setup_total_system_dims(0, 0, 0);
            quenmarglobals::error_flag = false;
            model_controller_matrices_mod::update_controller(theta, omega, 1.0e6);
            ASSERT_FALSE(quenmarglobals::error_flag);
            for (double s : {0.3, 2.0, 9.0}) {
                const double f = wf * wf / (s * s + 2.0 * zf * wf * s + wf * wf);
                const double n = l.band_stop ? (s * s + 2.0 * 0.001 * wb * s + wb * wb) /
                                                   (s * s + 2.0 * 0.1 * wb * s + wb * wb)
                                             : 1.0;
                double torque = 0.0, pitch = 0.0;
                if (p.region == 0 || p.region == 2) torque = -(100.0 + 20.0 / s) * f;
                if (p.region == 1) torque = -2.0 * 3.0 * omega * f;
                if (p.region == 3) pitch = (0.5 + 0.2 / s) / (1.0 + theta * 0.5) * f * n;
                const auto z = speed_transfer(s);
                EXPECT_NEAR(z[0], torque, 1e-12 * (1.0 + std::abs(torque))) << "s = " << s;
                EXPECT_NEAR(z[1], pitch, 1e-12 * (1.0 + std::abs(pitch))) << "s = " << s;
            }
        }
    }
}

}  // namespace
