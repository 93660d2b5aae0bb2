// A host of its own runs a rigid three-bladed rotor, held at 3.2 rad/s by a
// bearing3 in a uniform axial wind of 8 m/s, through the time loop with an
// output block of "aero_mr" channels, and checks the channels against the
// blade-element values of the rotor's geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/simulation_input.h"
#include "model/dispatch/genout_master_output.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "model/topologi/topologi_typesnvars.h"
#include "tests/model/topologi/structure_build_support.h"
#include "string_utils.h"
#include "utils/utils/ffmt.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"
#include "tests/support/test_data.h"

namespace {

using test_support::captured_log;
using test_support::scratch_dir;

const double pi = 3.141592653589793;
const double u = 8.0;        // wind speed (m/s)
const double omega = 3.2;    // rotor speed (rad/s)
const double rho = 1.225;
const std::string data_dir = test_support::test_data_dir() + "/physics_rotor/momentum/data";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void replace_all(std::string& s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// Curve length, chord and twist (deg) of the blade stations: the ae file and
// the blade's centre line of the model.
struct station {
    double z, chord, twist;
};
std::vector<station> stations() {
    std::vector<station> out;
    std::istringstream ae(read_file(data_dir + "/rotor_ae.dat"));
    std::string line;
    std::getline(ae, line);
    std::getline(ae, line);
    for (double z, c, t, set; ae >> z >> c >> t >> set;) out.push_back({z, c, 0.0});
    std::istringstream wmx(read_file(test_support::test_data_dir() + "/aero_sensors/rotor.wmx"));
    std::size_t k = 0;
    bool in_blade = false;
    while (std::getline(wmx, line)) {
        if (line.find("name blade1;") != std::string::npos) in_blade = true;
        if (!in_blade || line.find("  sec ") != 4) continue;
        std::istringstream w(line);
        std::string word;
        double n, x, y, z, tw;
        w >> word >> n >> x >> y >> z >> tw;
        if (k < out.size()) out[k++].twist = tw;
        if (k == out.size()) break;
    }
    return out;
}

// Blade-element values of station k without induction: inflow angle from
// tan(phi) = U / (Omega r), r the station's distance from the rotor axis.
struct element {
    double r, phi, alfa, vrel, cl, lift;
};
element blade_element(const station& s, double a = 0.0, double ap = 0.0) {
    element e;
    e.r = 4.0 + s.z;
    e.phi = std::atan2(u * (1.0 - a), omega * e.r * (1.0 + ap));
    e.alfa = e.phi + s.twist * pi / 180.0;
    e.vrel = std::hypot(u * (1.0 - a), omega * e.r * (1.0 + ap));
    e.cl = 2.0 * pi * e.alfa;
    e.lift = 0.5 * rho * e.vrel * e.vrel * s.chord * e.cl;
    return e;
}

class AeroSensorsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // A fresh model for every run of the time loop.
    static void reset() {
        quenmarglobals::error_flag = false;
        structure_test::reset_structure();
        multibodyproto::strc = structur_type{};
        structure_typesnvars::gpstrc = nullptr;
        multibodyproto::bsimulate = true;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        body::newmark = body::newmark_type{};
        body::solver_var = body::solver_var_type{};
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
        genout_typesnvars::gloutputs = output_list_type{};
        gen_mbdy_link::rotorslink = farray<rotor_link_type, 1>{};
        delete aeroload_typesnvars::rotors_gl;
        delete aeroload_typesnvars::aeinps_gl;
        aeroload_typesnvars::rotors_gl = nullptr;
        aeroload_typesnvars::aeinps_gl = nullptr;
    }
    // The model (structure, wind, aero) by the model reader; the simulation
    // and output blocks by the host, as the model reader leaves them. The
    // model file names its data files in the tests' data folder, or where
    // `place` puts them: it is given the model text with "@DATA@" standing
    // for the data folder and returns the path of the model file it wrote.
    void run(int induction, double deltat, double time_stop, const std::string& outputs,
             const std::function<std::string(std::string)>& place = nullptr) {
        std::string model = read_file(test_support::test_data_dir() + "/aero_sensors/rotor.wmx");
        replace_all(model, "@INDUCTION@", std::to_string(induction));
        std::string model_path;
        if (place) {
            model_path = place(model);
        } else {
            replace_all(model, "@DATA@", data_dir);
            model_path = dir.write("rotor.wmx", model);
        }
        res = dir.file("res");
        const std::string host = "begin simulation;\n  time_stop " + std::to_string(time_stop) +
                                 ";\n  begin newmark;\n    deltat " + std::to_string(deltat) +
                                 ";\n  end newmark;\nend simulation;\nbegin output;\n  filename " + res +
                                 "/sensors;\n" + outputs + "end output;\nexit;\n";
        const std::string host_path = dir.write("host.wmx", host);
        captured_log log(dir);
        multibodyproto::readinput(model_path);
        {
            masterfile_type main;
            main.name = host_path;
            main.unit = 97151;
            units::open(main.unit, host_path, units::action::read);
            masterfile_type* mf = &main;
            line_type line;
            command_words_type words;
            int init = -1;
            for (;;) {
                input_tools::next_line(mf, line, words, init);
                init = 0;
                const std::string& w1 = input_tools::word(words, 1);
                const std::string& w2 = input_tools::word(words, 2);
                if (w1 == "exit") break;
                if (w1 == "begin" && w2 == "simulation") simulation_input::siminput(mf);
                if (w1 == "begin" && w2 == "output") {
                    genout_tools::inc_outputs(genout_typesnvars::gloutputs);
                    genout_master_output::masteroutput(
                        mf, genout_typesnvars::gloutputs.output(genout_typesnvars::gloutputs.count));
                }
            }
            units::close(main.unit);
        }
        multibodyproto::initialize();
        multibodyproto::simulate();
        log_text = log.text();
    }
    // The rows of the result file: time first, then the channels.
    std::vector<std::vector<double>> rows() const {
        std::vector<std::vector<double>> out;
        std::istringstream in(read_file(res + "/sensors.dat"));
        for (std::string l; std::getline(in, l);) {
            std::istringstream w(l);
            std::vector<double> v;
            for (double x; w >> x;) v.push_back(x);
            out.push_back(v);
        }
        return out;
    }
    const output_value_type& channel(int i) const { return genout_typesnvars::gloutputs.output(1).sensor(i).ov; }
    std::string trim_label(int i) const {
        return std::string(stringutils::trim_trailing_blanks(genout_typesnvars::gloutputs.output(1).sensor(i).label));
    }
    scratch_dir dir;
    std::string res;
    std::string log_text;
};

TEST_F(AeroSensorsEndToEnd, RigidRotorWithoutInductionGivesBladeElementValues) {
    const std::vector<station> st = stations();
    ASSERT_EQ(st.size(), 28u);
    const int k = 19;  // station at 10.8728 m
    const station& s = st[k - 1];
    const std::string rad = std::to_string(s.z);
    run(0, 0.02, 8.5,
        "  aero_mr time;\n"
        "  aero_mr azimuth rotor1 1;\n"
        "  aero_mr azimuth rotor1 2;\n"
        "  aero_mr omega rotor1;\n"
        "  aero_mr alfa rotor1 1 " + rad + ";\n"
        "  aero_mr vrel rotor1 1 " + rad + ";\n"
        "  aero_mr cl rotor1 1 " + rad + ";\n"
        "  aero_mr lift rotor1 1 " + rad + ";\n"
        "  aero_mr secforce rotor1 1 1 " + rad + ";\n"
        "  aero_mr secforce rotor1 1 2 " + rad + ";\n"
        "  aero_mr torque rotor1;\n"
        "  aero_mr power rotor1;\n"
        "  aero time;\n"
        "  aero_mr windspeed_boom rotor1 2 " + rad + " 2.7 -1.2;\n"
        "  aero_mr windspeed rotor1 3 1 2 " + rad + ";\n");
    const element e = blade_element(s);
    EXPECT_NEAR(channel(1).value, 8.5, 1e-9);
    // The bodies are stiff, not rigid: the hub's speed and the sections' motion
    // stay within a few 1e-4 of the rigid rotor's.
    EXPECT_NEAR(std::abs(channel(4).value), omega, 1e-3 * omega);
    EXPECT_NEAR(channel(5).value, e.alfa * 180.0 / pi, 5e-3);
    EXPECT_NEAR(channel(6).value, e.vrel, 5e-4 * e.vrel);
    EXPECT_NEAR(channel(7).value, e.cl, 1e-3 * e.cl);
    EXPECT_NEAR(channel(8).value, e.lift / 1000.0, 1e-3 * e.lift / 1000.0);
    // No drag: the section force is the lift, across the flow.
    EXPECT_NEAR(std::hypot(channel(9).value, channel(10).value), e.lift / 1000.0, 1e-3 * e.lift / 1000.0);
    EXPECT_EQ(channel(5).desc.substr(0, 35), "Angle of attack of blade  1 at radi");

    // Torque: the tangential force L sin(phi) times the radius over three
    // blades, each element integrated with force and arm linear along it.
    double torque = 0.0;
    for (std::size_t j = 1; j < st.size(); ++j) {
        const element a = blade_element(st[j - 1]);
        const element b = blade_element(st[j]);
        const double fa = a.lift * std::sin(a.phi), fb = b.lift * std::sin(b.phi);
        const double l = st[j].z - st[j - 1].z;
        torque += l / 3.0 * (a.r * fa + b.r * fb) + l / 6.0 * (b.r * fa + a.r * fb);
    }
    torque *= 3.0 / 1000.0;
    EXPECT_NEAR(std::abs(channel(11).value), torque, 2e-3 * torque);
    EXPECT_NEAR(channel(12).value, channel(11).value * channel(4).value, 1e-9 * torque * omega);
    EXPECT_GT(channel(12).value, 0.0);  // the wind drives the rotor

    // Azimuth advances Omega dt a step; blade 2 lies 120 deg on.
    const auto r = rows();
    ASSERT_GE(r.size(), 3u);
    const auto& last = r[r.size() - 1];
    const auto& before = r[r.size() - 2];
    const double step = std::remainder(last[1] - before[1], 360.0);
    EXPECT_NEAR(std::abs(step), omega * 0.02 * 180.0 / pi, 1e-3);
    EXPECT_NEAR(std::abs(std::remainder(last[2] - last[1], 360.0)), 120.0, 1e-3);

    // The boom point's uniform wind in its three channels; the next line
    // keeps its own channel.
    EXPECT_NEAR(std::sqrt(channel(14).value * channel(14).value + channel(15).value * channel(15).value +
                          channel(16).value * channel(16).value),
                u, 1e-9);
    EXPECT_EQ(channel(14).name, "WSP boom,Vx");
    EXPECT_EQ(channel(16).name, "WSP boom,Vz");
    EXPECT_EQ(channel(16).desc.substr(0, 25), "WSP at boom Vz radius 10 ");
    EXPECT_EQ(channel(17).name.substr(0, 16), "WSP Vy, glco, R=");
    EXPECT_NEAR(channel(17).value, channel(15).value, 1e-9);

    // The "aero" channel of the same time.
    EXPECT_NEAR(channel(13).value, 8.5, 1e-9);
    EXPECT_EQ(channel(13).desc, "Time ");
    EXPECT_EQ(log_text.find("is not available in this build."), std::string::npos);
}

// Data files whose folders and names mix capital and small letters, named
// in the model file in other letter cases: relative to the working folder,
// absolute under a folder with capitals, and a block in an included file.
// The line reader lower-cases the whole a_ct_table line; the names on the
// file-name lines keep the case they are written in. Each file is found
// without regard to letter case, a name written exactly as on disk before
// its twin that differs only in case, and the rotor runs to the
// blade-element values of its geometry.
TEST_F(AeroSensorsEndToEnd, DataFilesFoundWhateverLetterCaseTheModelWritesTheirNamesIn) {
    namespace fs = std::filesystem;
    const std::string run_dir = dir.file("CapRun");
    fs::create_directories(run_dir + "/Data/Sections");
    fs::create_directories(run_dir + "/Blocks");
    fs::copy_file(data_dir + "/stiff_st.dat", run_dir + "/Data/Sections/Stiff_ST.dat");
    fs::copy_file(data_dir + "/rotor_ae.dat", run_dir + "/Data/Rotor_AE.dat");
    fs::copy_file(data_dir + "/rotor_pc.dat", run_dir + "/Data/Rotor_Pc.DAT");
    fs::copy_file(data_dir + "/a_ct_momentum.dat", run_dir + "/Data/A_CT_Momentum.dat");
    // A twin of the profile file that no reader could take: found only if the
    // exact name lost to a match without regard to case.
    dir.write("CapRun/Data/ROTOR_PC.DAT", "not a profile coefficient file\n");

    const auto place = [&](std::string model) {
        // The whole absolute path in small letters: every folder on the way
        // is looked up without regard to case.
        replace_all(model, "@DATA@/stiff_st.dat",
                    stringutils::string2lowercase(run_dir) + "/data/sections/stiff_st.dat");
        replace_all(model, "@DATA@/rotor_ae.dat", "./DATA/rotor_ae.DAT");
        replace_all(model, "@DATA@/rotor_pc.dat", "./data/Rotor_Pc.DAT");
        replace_all(model, "@DATA@/a_ct_momentum.dat", run_dir + "/Data/A_CT_Momentum.dat");
        const std::size_t begin = model.find("begin aero;");
        const std::size_t end = model.find("end aero;\n") + std::string("end aero;\n").size();
        dir.write("CapRun/Blocks/Aero_Block.WMX", model.substr(begin, end - begin) + "exit;\n");
        model.replace(begin, end - begin, "continue_in_file ./BLOCKS/aero_block.wmx;\n");
        return dir.write("CapRun/Rotor.wmx", model);
    };
    const std::vector<station> st = stations();
    const station& s = st[18];  // station at 10.8728 m
    const std::string rad = std::to_string(s.z);
    const fs::path saved = fs::current_path();
    fs::current_path(run_dir);
    run(0, 0.02, 8.5, "  aero_mr alfa rotor1 1 " + rad + ";\n  aero_mr vrel rotor1 1 " + rad + ";\n", place);
    fs::current_path(saved);

    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(log_text.find("*** ERROR ***"), std::string::npos) << log_text;
    EXPECT_NE(log_text.find("Correct (case sensitive) filename is './Data/Rotor_Pc.DAT'"), std::string::npos)
        << log_text;
    // The a-CT table of 201 rows, from the file the lower-cased name found.
    ASSERT_TRUE(aeroload_typesnvars::aeinps_gl);
    ASSERT_TRUE(aeroload_typesnvars::aeinps_gl->aeinp(1).a_ct_table);
    EXPECT_EQ(aeroload_typesnvars::aeinps_gl->aeinp(1).a_ct_table->nrow, 201);
    const element e = blade_element(s);
    EXPECT_NEAR(channel(1).value, e.alfa * 180.0 / pi, 5e-3);
    EXPECT_NEAR(channel(2).value, e.vrel, 5e-4 * e.vrel);
}

TEST_F(AeroSensorsEndToEnd, SettledInductionMatchesTheMomentumDesign) {
    // The blades are designed for an axial induction of 0.25 (2 m/s of the
    // 8 m/s wind) and an angle of attack of 6 deg at every station; the
    // steady state of the same rotor lands there. Once the time-domain
    // induction has settled, the channels show the same state.
    const std::vector<station> st = stations();
    const std::string rad = std::to_string(st[18].z);
    run(1, 0.02, 30.0,
        "  aero_mr induc rotor1 4 1 2 " + rad + ";\n"
        "  aero_mr alfa rotor1 1 " + rad + ";\n"
        "  aero_mr induc rotor1 4 2 2 " + rad + ";\n"
        "  aero_mr alfa rotor1 3 " + std::to_string(st[9].z) + ";\n"
        "  aero_mr induc_a_norm rotor1;\n"
        "  aero_mr lambda rotor1;\n");
    EXPECT_NEAR(std::abs(channel(1).value), 2.0, 0.04);
    EXPECT_NEAR(channel(2).value, 6.0, 0.1);
    EXPECT_NEAR(std::abs(channel(3).value), 2.0, 0.04);
    EXPECT_NEAR(channel(4).value, 6.0, 0.1);
    EXPECT_EQ(channel(1).desc.substr(0, 24), "Induced wsp Vy of blade ");
    EXPECT_EQ(channel(1).unit, "m/s");
}

TEST_F(AeroSensorsEndToEnd, SingleRotorChannelsGiveBladeElementValuesAndAgreeWithTheRotorChannels) {
    const std::vector<station> st = stations();
    const int k = 19;  // station at 10.8728 m
    const station& s = st[k - 1];
    const std::string rad = std::to_string(s.z);
    run(0, 0.02, 8.5,
        "  aero alfa 1 " + rad + " # mid;\n"
        "  aero vrel 1 " + rad + ";\n"
        "  aero lift 1 " + rad + ";\n"
        "  aero torque;\n"
        "  aero power;\n"
        "  aero thrust;\n"
        "  aero omega;\n"
        "  aero_mr alfa rotor1 1 " + rad + ";\n"
        "  aero_mr vrel rotor1 1 " + rad + ";\n"
        "  aero_mr lift rotor1 1 " + rad + ";\n"
        "  aero_mr torque rotor1;\n"
        "  aero_mr power rotor1;\n"
        "  aero_mr thrust rotor1;\n"
        "  aero secforce 1 1 " + rad + ";\n"
        "  aero secforce 1 2 " + rad + ";\n"
        "  aero induc 3 1 2 " + rad + ";\n"
        "  aero_mr induc rotor1 3 1 2 " + rad + ";\n"
        "  aero windspeed 3 1 2 " + rad + " # hub;\n"
        "  aero windspeed_boom 2 " + rad + " 2.7 -1.2;\n"
        "  aero windspeed 3 1 2 " + rad + " 0;\n"
        "  aero effective_wind_speed 3 20 7 0.1 0 30 10 1 1 0.25 # ews;\n"
        "  aero effective_wind_speed 3 20 7 0.1 0 30 10 2 2 0.25;\n"
        "  aero effective_wind_speed 3 20 7 0.1 50 30 10 1 3 0.25;\n"
        "  aero spinner_lidar 1 4 50 0 30 0 0 0 0;\n"
        "  aero nacelle_lidar 0 0 0 0 0 100 5 1 2 2 # L1;\n"
        "  aero nacelle_lidar 0 0 0 0 0 100 5 10 2 2;\n"
        "  aero nacelle_lidar 0 0 0 0 0 100 5 10 10 2;\n"
        "  aero nacelle_lidar 0 0 0 0 0 100 5 10 20 2;\n"
        "  aero hub_lidar 30 0 50 10 20 3 0 2 # L1;\n"
        "  aero hub_lidar 30 0 50 10 20 3 1 2;\n"
        "  aero tors_e 1 " + rad + ";\n"
        "  aero rotation_e 1 3 " + rad + " 1;\n"
        "  aero rotation_e 1 3 " + rad + " 2;\n"
        "  aero tors_ang 1 " + rad + ";\n");
    EXPECT_FALSE(quenmarglobals::error_flag) << log_text;
    const element e = blade_element(s);
    EXPECT_NEAR(channel(1).value, e.alfa * 180.0 / pi, 5e-3);
    EXPECT_NEAR(channel(2).value, e.vrel, 5e-4 * e.vrel);
    EXPECT_NEAR(channel(3).value, e.lift / 1000.0, 1e-3 * e.lift / 1000.0);
    // Torque and thrust of three blades, each element's force and arm linear along it.
    double torque = 0.0, thrust = 0.0;
    for (std::size_t j = 1; j < st.size(); ++j) {
        const element a = blade_element(st[j - 1]);
        const element b = blade_element(st[j]);
        const double fa = a.lift * std::sin(a.phi), fb = b.lift * std::sin(b.phi);
        const double l = st[j].z - st[j - 1].z;
        torque += l / 3.0 * (a.r * fa + b.r * fb) + l / 6.0 * (b.r * fa + a.r * fb);
        thrust += l / 2.0 * (a.lift * std::cos(a.phi) + b.lift * std::cos(b.phi));
    }
    torque *= 3.0 / 1000.0;
    thrust *= 3.0 / 1000.0;
    EXPECT_NEAR(std::abs(channel(4).value), torque, 2e-3 * torque);
    EXPECT_NEAR(channel(5).value, channel(4).value * channel(7).value, 1e-9 * torque * omega);
    EXPECT_NEAR(std::abs(channel(6).value), thrust, 2e-3 * thrust);
    // The same quantities through the rotor's own channels.
    for (int c = 1; c <= 6; ++c) EXPECT_NEAR(channel(c).value, channel(7 + c).value, 1e-12 + 1e-12 * std::abs(channel(c).value)) << c;
    const std::string label(stringutils::trim_trailing_blanks(genout_typesnvars::gloutputs.output(1).sensor(1).label));
    EXPECT_EQ(label.substr(label.size() - 3), "mid");
    EXPECT_EQ(channel(1).desc, "Angle of attack of blade   1 at radius " + ffmt::f(s.z, 6, 2) + " " + label);
    EXPECT_EQ(channel(1).name, "Alfa, R=" + ffmt::f(s.z, 5, 1));
    EXPECT_EQ(channel(4).desc, "Aero rotor torque ");
    EXPECT_EQ(channel(6).name, "Ae rot. thrust");
    EXPECT_EQ(channel(5).unit, "kW");
    // No drag: the section force is the lift, across the flow.
    EXPECT_NEAR(std::hypot(channel(14).value, channel(15).value), e.lift / 1000.0, 1e-3 * e.lift / 1000.0);
    // No induction model: no induced velocity, through either group.
    EXPECT_EQ(channel(16).value, 0.0);
    EXPECT_EQ(channel(17).value, 0.0);
    EXPECT_EQ(channel(16).name, channel(17).name);
    // The free wind of 8 m/s: stored at the section, at the boom point, and
    // queried afresh.
    const double wind = std::sqrt(channel(19).value * channel(19).value + channel(20).value * channel(20).value +
                                  channel(21).value * channel(21).value);
    EXPECT_NEAR(wind, u, 1e-9);
    EXPECT_NEAR(std::abs(channel(18).value), std::abs(channel(20).value), 1e-9);
    EXPECT_NEAR(channel(22).value, channel(18).value, 1e-9);
    EXPECT_EQ(channel(18).name, "WSP Vy, glco, R=" + ffmt::f(s.z, 5, 1));
    EXPECT_EQ(channel(19).name, "WSP boom,Vx");
    EXPECT_EQ(channel(21).name, "WSP boom,Vz");
    // A uniform wind: the same speed by every weighting and exponent.
    EXPECT_NEAR(channel(23).value, channel(18).value, 1e-9);
    EXPECT_NEAR(channel(24).value, u, 1e-9);
    EXPECT_NEAR(channel(25).value, channel(18).value, 1e-9);
    EXPECT_EQ(channel(24).name, "dCPdr weighted w/o losses");
    EXPECT_EQ(channel(25).desc, "Effective wind speed at focus lenght = 50.00m. ");
    // A fixed beam along the rotor axis sees the axial wind.
    EXPECT_NEAR(std::abs(channel(26).value), u, 1e-9);
    EXPECT_NEAR(channel(27).value, 30.0, 1e-9);
    EXPECT_EQ(channel(28).value, 0.0);
    // The lidars build every channel in the line's record: their values are
    // read from the result file (column c - 1 holds channel c).
    const auto rows_now = rows();
    ASSERT_FALSE(rows_now.empty());
    const auto& last_row = rows_now.back();
    ASSERT_GE(last_row.size(), 68u);
    const auto value = [&](int c) { return last_row[static_cast<std::size_t>(c - 1)]; };
    // Nacelle lidars along the rotor axis in the uniform wind: the speed times
    // the trapezoidal integral of the lifted Lorentzian, no spectrum width.
    const double weights[4] = {0.97746, 3.278, 1.0899, 1.0036};
    const double tolerance[4] = {1e-5, 1e-3, 1e-4, 1e-4};
    for (int b = 0; b < 4; ++b) {
        EXPECT_NEAR(std::abs(value(29 + 5 * b)) / u, weights[b], tolerance[b] + 1e-5) << b;
        EXPECT_NEAR(value(30 + 5 * b), 0.0, 1e-5) << b;
    }
    EXPECT_NE(log_text.find("WARNING: increase N!"), std::string::npos);
    const output_value_type& nacelle = channel(29);
    EXPECT_EQ(nacelle.name, "Global z position");
    EXPECT_EQ(nacelle.desc, "Focus point position of nacelle lidar beam no.   2 " + trim_label(29));
    // Hub lidars 30 degrees off the axis see the axial wind times cos 30 deg.
    const double los = u * std::cos(pi / 6.0);
    EXPECT_NEAR(std::abs(value(49 + 3)), los, 1e-4);
    EXPECT_NEAR(value(49 + 3), value(49 + 4), 1e-4);
    EXPECT_NEAR(std::abs(value(57 + 4)), los, 1e-4);
    EXPECT_NEAR(std::hypot(std::hypot(value(49 + 5), value(49 + 6)), value(49 + 7)), u, 1e-4);
    // Stiff blades: the sections keep the twist of the undeformed centre line.
    for (int c : {65, 66, 67, 68}) EXPECT_NEAR(channel(c).value, 0.0, 0.05) << c;
    EXPECT_EQ(channel(65).name, channel(68).name);
    EXPECT_EQ(channel(65).unit, "deg");

    EXPECT_FALSE(quenmarglobals::error_flag) << log_text;
}

}  // namespace
