// Result files of the whole-system eigenanalysis: the text file of
// frequencies and decrements, the binary mode animation files beside it,
// the hand-off to the visualisation and the driver that makes them.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/simulation_input.h"
#include "model/multibodyproto.h"
#include "tests/model/topologi/structure_build_support.h"
#include "model/modules/esys.h"
#include "model/modules/modalsys.h"
#include "model/modules/structure_typesnvars.h"
#include "tests/model/modules/structure_rig.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"
#include "tests/support/host_model.h"
#include "tests/support/test_data.h"

namespace {

constexpr double two_pi = 2.0 * 3.141592653589793;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines_of(const std::string& path) {
    std::vector<std::string> out;
    std::stringstream ss(read_file(path));
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

double real_at(const std::string& bytes, std::size_t at) {
    double v = 0.0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

std::int32_t int_at(const std::string& bytes, std::size_t at) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// Names of the files in a folder.
std::set<std::string> files_in(const std::filesystem::path& dir) {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// An eigenvalue of damped frequency fd [Hz] and decrement logd [%].
std::complex<double> eigenvalue(double fd, double logd) {
    const double c = logd / 100.0 / two_pi;
    const double im = two_pi * fd;
    const double modulus = std::abs(im) / std::sqrt(1.0 - c * c);
    return {c * modulus, im};
}


class modalsys_output_test : public body_test::saved_run_state {
protected:
    void SetUp() override {
        body_test::saved_run_state::SetUp();
        global_vars::global_vars_init();
        global_vars::global.visualization.reset();
        global_vars::global.esys_in_animation = true;
        saved_gpstrc = structure_typesnvars::gpstrc;
        structure_typesnvars::gpstrc = &st;
        saved_esyss = std::move(esys::esyss);
        saved_nesys = esys::nesys;
        esys::nesys = 0;
        quenmarglobals::error_flag = false;
    }
    void TearDown() override {
        structure_typesnvars::gpstrc = saved_gpstrc;
        esys::esyss = std::move(saved_esyss);
        esys::nesys = saved_nesys;
        quenmarglobals::error_flag = false;
        body_test::saved_run_state::TearDown();
    }

    // A solved record of n independent coordinates and ndof system
    // coordinates without members, its eigenvalues given; every mode shape
    // moves coordinate 1.
    modalsys::modalsys_type hand_record(const std::vector<std::complex<double>>& lam, int n, bool damped,
                                        int ndof = 0) {
        if (ndof == 0) ndof = n;
        modalsys::modalsys_type sys;
        sys.ibody_subset.allocate(0);
        sys.iesys_subset.allocate(0);
        sys.modal_bodies.allocate(0);
        sys.modal_esyss.allocate(0);
        sys.nind = n;
        sys.ndof = ndof;
        sys.rmat.allocate(ndof, n);
        for (int i = 1; i <= std::min(n, ndof); ++i) sys.rmat(i, i) = 1.0;
        const int m = static_cast<int>(lam.size());
        sys.eval = std::make_shared<modalsys::complex_vector>();
        sys.eval->allocate(m);
        sys.evec = std::make_shared<modalsys::complex_matrix>();
        sys.evec->allocate(damped ? 2 * n : n, m);
        for (int i = 1; i <= m; ++i) {
            (*sys.eval)(i) = lam[static_cast<std::size_t>(i - 1)];
            (*sys.evec)(damped ? n + 1 : 1, i) = {1.0, 0.0};
        }
        return sys;
    }

    // All bodies of st, defined and solved without damping.
    modalsys::modalsys_type body_record(int nmodes) {
        modalsys::modalsys_type sys;
        sys.ibody_subset.allocate(st.nbody);
        for (int i = 1; i <= st.nbody; ++i) sys.ibody_subset(i) = i;
        sys.iesys_subset.allocate(esys::nesys);
        for (int i = 1; i <= esys::nesys; ++i) sys.iesys_subset(i) = i;
        modalsys::modalsys_defsys(sys);
        modalsys::modalsys_solve(sys, false, nmodes);
        return sys;
    }

    structur_type st;
    structur_type* saved_gpstrc = nullptr;
    farray<esys_type, 1> saved_esyss;
    int saved_nesys = 0;
    test_support::scratch_dir dir;
};

// ---- Result file ------------------------------------------------------------------------

TEST_F(modalsys_output_test, damped_result_file_header_and_rows_in_natural_frequency_order) {
    global_vars::global.version = "test build 1.2   ";
    // fn 0.5 / 0.2 / 0.5 Hz: the third has the lower damped frequency but
    // comes after the first, whose natural frequency it shares.
    auto sys = hand_record({two_pi * std::complex<double>(-0.3, 0.4), two_pi * std::complex<double>(0.0, -0.2),
                            two_pi * std::complex<double>(-0.4, 0.3)},
                           3, true);
    test_support::captured_log log(dir);
    const std::string path = dir.file("out/eig.dat");
    modalsys::modalsys_output(sys, true, 3, path + "   ");
    const std::vector<std::string> l = lines_of(path);
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[0], "Version ID : test build 1.2");
    for (int k : {1, 3, 6}) EXPECT_EQ(l[static_cast<std::size_t>(k)], std::string(168, '_'));
    EXPECT_EQ(l[2], "Structure eigenanalysis output");
    EXPECT_TRUE(std::regex_match(l[4], std::regex("Time : \\d\\d:\\d\\d:\\d\\d"))) << l[4];
    EXPECT_TRUE(std::regex_match(l[5], std::regex("Date : \\d\\d:\\d\\d\\.\\d\\d\\d\\d"))) << l[5];
    EXPECT_EQ(l[7], "Results:         fd [Hz]       fn [Hz]       log.decr [%]");
    // logd = 100 re / fn: 100 (-0.6 pi) / 0.5 = -120 pi, 100 (-0.8 pi) / 0.5 = -160 pi.
    EXPECT_EQ(l[8], "Mode nr:  1:   2.00000E-01    2.00000E-01    0.00000E+00");
    EXPECT_EQ(l[9], "Mode nr:  2:   4.00000E-01    5.00000E-01    3.76991E+02");
    EXPECT_EQ(l[10], "Mode nr:  3:   3.00000E-01    5.00000E-01    5.02655E+02");
    // The animation files follow the same order and sit beside the result file.
    EXPECT_EQ(files_in(dir.path() / "out"),
              (std::set<std::string>{"eig.dat", "mode001_  0.20Hz   0.0%decr.dat", "mode002_  0.40Hz 377.0%decr.dat",
                                     "mode003_  0.30Hz 502.7%decr.dat"}));
    EXPECT_EQ(log.count(" Opening animation file " + dir.file("out/mode00")), 3);
    EXPECT_FALSE(modalsys::fd.allocated());
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(modalsys_output_test, no_modes_gives_the_header_alone) {
    struct header_case {
        bool damped;
        std::size_t lines;
    };
    for (const header_case c : {header_case{true, 8}, header_case{false, 9}}) {
        auto sys = hand_record({}, 2, c.damped);
        const std::string path = dir.file(c.damped ? "d/eig.dat" : "u/eig.dat");
        modalsys::modalsys_output(sys, c.damped, 0, path);
        const std::vector<std::string> l = lines_of(path);
        ASSERT_EQ(l.size(), c.lines);
        EXPECT_EQ(l[2], "Structure eigenanalysis output");
        EXPECT_EQ(l[3], c.damped ? std::string(168, '_') : "*** Calculation performed without damping ***");
        EXPECT_EQ(l.back(), "Results:         fd [Hz]       fn [Hz]       log.decr [%]");
        EXPECT_EQ(files_in(std::filesystem::path(path).parent_path()).size(), 1u);
    }
}

TEST_F(modalsys_output_test, undamped_rows_keep_signs_and_solution_order) {
    auto sys = hand_record({{0.0, two_pi * 0.5}, {0.0, -two_pi * 0.2}, {0.0, 0.0}}, 3, false);
    const std::string path = dir.file("eig.dat");
    modalsys::modalsys_output(sys, false, 3, path);
    const std::vector<std::string> l = lines_of(path);
    ASSERT_EQ(l.size(), 12u);
    EXPECT_EQ(l[9], "Mode nr:  1:   5.00000E-01    5.00000E-01    0.00000E+00");
    EXPECT_EQ(l[10], "Mode nr:  2:  -2.00000E-01    2.00000E-01    0.00000E+00");
    // An eigenvalue 0: fn 0 and the decrement 0/0.
    EXPECT_EQ(l[11].substr(0, 41), "Mode nr:  3:   0.00000E+00    0.00000E+00");
    EXPECT_NE(l[11].find("NaN"), std::string::npos) << l[11];
    // First record: the time between frames, signed; -1 for a mode at rest.
    const struct {
        const char* name;
        double dt;
    } files[] = {{"mode001_  0.50Hz.dat", 1.0 / 0.5 / 40.0}, {"mode002_  0.20Hz.dat", -1.0 / 0.2 / 40.0},
                 {"mode003_  0.00Hz.dat", -1.0}};
    for (const auto& f : files) {
        const std::string bytes = read_file(dir.file(f.name));
        ASSERT_EQ(bytes.size(), 29u) << f.name;  // 20 header bytes, "ESYS", 0, int32 0
        EXPECT_NEAR(real_at(bytes, 0), f.dt, 1e-15) << f.name;
        EXPECT_EQ(int_at(bytes, 8), 0);
        EXPECT_EQ(int_at(bytes, 12), 2);
        EXPECT_EQ(int_at(bytes, 16), 0);
        EXPECT_EQ(bytes.substr(20, 5), std::string("ESYS\0", 5));
        EXPECT_EQ(int_at(bytes, 25), 0);
    }
}

TEST_F(modalsys_output_test, animation_file_names_and_fields_too_wide) {
    // Mode 7 at 12.3456 Hz with a decrement of -2.04 %; mode 8 above 1000 Hz.
    std::vector<std::complex<double>> lam;
    for (int i = 1; i <= 6; ++i) lam.push_back(eigenvalue(0.5 * i, -1.0));
    lam.push_back(eigenvalue(12.3456, -2.04));
    lam.push_back(eigenvalue(1234.5, -10000.0 / 1.0e3));
    auto sys = hand_record(lam, 8, true);
    modalsys::modalsys_output(sys, true, 8, dir.file("eig.dat"));
    const std::set<std::string> names = files_in(dir.path());
    EXPECT_EQ(names.count("mode007_ 12.35Hz   2.0%decr.dat"), 1u);
    EXPECT_EQ(names.count("mode008_******Hz  10.0%decr.dat"), 1u);
    EXPECT_EQ(names.size(), 9u);
    // The damped branch's first record is the time step of the integration.
    EXPECT_EQ(real_at(read_file(dir.file("mode007_ 12.35Hz   2.0%decr.dat")), 0), body::newmark.deltat);
}

TEST_F(modalsys_output_test, mode_numbers_from_1000_are_written_in_full) {
    std::vector<std::complex<double>> lam(1001, {0.0, two_pi * 2.0});
    auto sys = hand_record(lam, 1001, false, 1);
    modalsys::modalsys_output(sys, false, 1001, dir.file("eig.dat"));
    const std::set<std::string> names = files_in(dir.path());
    EXPECT_EQ(names.size(), 1002u);
    EXPECT_EQ(names.count("mode999_  2.00Hz.dat"), 1u);
    EXPECT_EQ(names.count("mode1000_  2.00Hz.dat"), 1u);
    EXPECT_EQ(names.count("mode1001_  2.00Hz.dat"), 1u);
    const std::vector<std::string> l = lines_of(dir.file("eig.dat"));
    EXPECT_EQ(l[9 + 999].substr(0, 12), "Mode nr:***:");
}

TEST_F(modalsys_output_test, long_paths_are_kept_whole) {
    // A folder path of more than 256 characters beside the result file.
    std::string folder = dir.file("");
    while (folder.size() < 300) folder += "a_long_folder_name_of_the_eigenanalysis/";
    auto sys = hand_record({{0.0, two_pi * 1.5}}, 1, false);
    modalsys::modalsys_output(sys, false, 1, folder + "eig.dat");
    EXPECT_TRUE(std::filesystem::exists(folder + "eig.dat"));
    EXPECT_TRUE(std::filesystem::exists(folder + "mode001_  1.50Hz.dat"));
}

TEST_F(modalsys_output_test, a_result_file_that_cannot_be_opened_stops_the_run) {
    std::filesystem::create_directories(dir.path() / "taken");
    auto sys = hand_record({{0.0, 1.0}}, 1, false);
    EXPECT_EXIT(modalsys::modalsys_output(sys, false, 1, dir.file("taken")), ::testing::ExitedWithCode(1),
                "Error opening out file " + dir.file("taken"));
}

TEST_F(modalsys_output_test, an_animation_file_that_cannot_be_opened_stops_the_run) {
    std::filesystem::create_directories(dir.path() / "mode001_  1.00Hz.dat");
    auto sys = hand_record({{0.0, two_pi}}, 1, false);
    EXPECT_EXIT(modalsys::modalsys_output(sys, false, 1, dir.file("eig.dat")), ::testing::ExitedWithCode(1),
                "Error opening mode animation file" + dir.file("mode001_  1.00Hz.dat"));
}

// ---- Animation files of bodies ------------------------------------------------------------

TEST_F(modalsys_output_test, animation_file_sizes_follow_the_bodies_and_the_external_system_switch) {
    structure_rig::add_bodies(st, 1, 3);
    structure_rig::add_bodies(st, 1, 2);
    auto sys = body_record(2);
    const int nb = 2, e = 5;
    const std::size_t header = 20 + nb * 28 + e * 96, frame = nb * 56 + e * 48;
    for (bool esys_switch : {true, false}) {
        global_vars::global.esys_in_animation = esys_switch;
        const std::string folder = esys_switch ? "on/" : "off/";
        modalsys::modalsys_output(sys, false, 2, dir.file(folder + "eig.dat"));
        for (const auto& f : files_in(dir.path() / folder)) {
            if (f == "eig.dat") continue;
            const std::string bytes = read_file(dir.file(folder + f));
            const std::size_t extra = esys_switch ? 9 : 0;
            ASSERT_EQ(bytes.size(), header + extra + 40 * frame) << f;
            EXPECT_EQ(int_at(bytes, 8), e);
            EXPECT_EQ(int_at(bytes, 16), nb);
            EXPECT_EQ(int_at(bytes, 20 + 24), 3);  // element count of the first body
            // Every frame starts with the Euler parameters of no rotation and the
            // position of the first body.
            for (int k : {1, 40}) {
                const std::size_t at = header + extra + static_cast<std::size_t>(k - 1) * frame;
                EXPECT_EQ(real_at(bytes, at), 1.0);
                for (int c = 1; c <= 3; ++c) EXPECT_EQ(real_at(bytes, at + 8 * c), 0.0);
                for (int c = 1; c <= 3; ++c) EXPECT_EQ(real_at(bytes, at + 24 + 8 * c), sys.modal_bodies(1).qinit(c));
            }
        }
    }
}

TEST_F(modalsys_output_test, a_shape_without_motion_is_written_as_zeros) {
    structure_rig::add_bodies(st, 1, 2);
    auto sys = body_record(1);
    for (int j = 1; j <= sys.evec->size(1); ++j) (*sys.evec)(j, 1) = {0.0, 0.0};
    (*sys.eval)(1) = {0.0, two_pi};
    global_vars::global.esys_in_animation = false;
    modalsys::modalsys_output(sys, false, 1, dir.file("eig.dat"));
    const std::string bytes = read_file(dir.file("mode001_  1.00Hz.dat"));
    const std::size_t header = 20 + 28 + 2 * 96, frame = 56 + 2 * 48;
    ASSERT_EQ(bytes.size(), header + 40 * frame);
    for (int k = 1; k <= 40; ++k)
        for (std::size_t at = header + (k - 1) * frame + 56; at < header + k * frame; at += 8)
            EXPECT_EQ(real_at(bytes, at), 0.0);
}

TEST_F(modalsys_output_test, visualisation_receives_magnitudes_and_the_frames_of_the_file) {
    structure_rig::add_bodies(st, 1, 2);
    auto sys = body_record(2);
    (*sys.eval)(1) = {0.0, -two_pi * 0.25};
    global_vars::global.visualization = global_vars::visualization_type{};
    global_vars::global.esys_in_animation = false;
    test_support::captured_log log(dir);
    modalsys::modalsys_output(sys, false, 2, dir.file("v/eig.dat"));
    const eigen_modes_type& sm = st.system_modes;
    ASSERT_EQ(sm.frequency.size(1), 2);
    EXPECT_NEAR(sm.frequency(1), 0.25, 1e-15);
    EXPECT_EQ(sm.damping(1), 0.0);
    const farray<double, 3>& ev = st.body(1).visualization_data.system_eigenmodes;
    ASSERT_EQ(ev.size(3), 24);
    // Frame 10 of mode 1: element 2, end point 2, the three translations.
    const std::string bytes = read_file(dir.file("v/mode001_  0.25Hz.dat"));
    const std::size_t header = 20 + 28 + 2 * 96, frame = 56 + 2 * 48;
    for (int c = 1; c <= 3; ++c)
        EXPECT_EQ(ev(1, 10, 12 + 6 + c), real_at(bytes, header + 9 * frame + 56 + 3 * 24 + 8 * (c - 1)));
    // No visualisation file was made by a run: the writer warns and writes nothing.
    EXPECT_TRUE(log.has("Visualisation file could not be opened"));
    EXPECT_FALSE(log.has("HDF5"));
}

// ---- External systems' part ---------------------------------------------------------------

TEST_F(modalsys_output_test, external_systems_part_without_visualised_systems) {
    esys::esyss.allocate(1);
    esys::nesys = 1;
    modalsys::modalsys_type sys;
    sys.iesys_subset.allocate(1);
    sys.iesys_subset(1) = 1;
    const int unit = 97301;
    units::open(unit, dir.file("esys.bin"), units::action::write);
    global_vars::global.esys_in_animation = false;
    modalsys::write_esys(true, sys, unit);
    global_vars::global.esys_in_animation = true;
    modalsys::write_esys(true, sys, unit);
    farray<double, 1> gvec;
    gvec.allocate(3);
    modalsys::write_esys(false, sys, unit, 1, 1, gvec);
    units::close(unit);
    EXPECT_EQ(read_file(dir.file("esys.bin")), std::string("ESYS\0\0\0\0\0", 9));
    EXPECT_FALSE(quenmarglobals::error_flag);
}

// A stand-in visualisation library: the header numbers 10, 20, ..., and per
// frame the states of the system as the host's state vector holds them.
const double* viseig_states = nullptr;
int viseig_calls[3] = {0, 0, 0};
void viseig_copying_states(std::int64_t* slot, std::int32_t* code, double* values) {
    ++viseig_calls[*code];
    if (*code == 2)
        for (int k = 0; k < static_cast<int>(*slot); ++k) values[k] = 10.0 * (k + 1);
    else
        for (int k = 0; k < 2; ++k) values[k] = viseig_states[k];
}

// An external system of two states at positions first, first + 1 of the
// system coordinates, its reference states 1 and 2.
void add_visualised_system(modalsys::modalsys_type& sys, farray<int, 1>& index, int nr, int first, int nheader,
                           const std::string& name) {
    esys_type& es = esys::esyss(nr);
    es.name = name + "   ";
    es.proc_name_viseig = "viseig";
    es.proc_viseig = viseig_copying_states;
    es.nvis = 2;
    es.nvis_init = nheader;
    es.data_slot = nheader;
    es.ndof = 2;
    es.qall.allocate(2);
    es.wrkvis.allocate(2);
    index(2 * nr - 1) = first;
    index(2 * nr) = first + 1;
    modalsys::modal_member_type& me = sys.modal_esyss(nr);
    me.nindex = vec_view_t<int>{&index(2 * nr - 1), 2};
    me.qinit.allocate(2);
    me.qinit(1) = 1.0;
    me.qinit(2) = 2.0;
}

TEST_F(modalsys_output_test, external_systems_part_of_visualised_systems) {
    esys::esyss.allocate(3);
    esys::nesys = 3;
    modalsys::modalsys_type sys;
    sys.iesys_subset.allocate(3);
    sys.modal_esyss.allocate(3);
    for (int j = 1; j <= 3; ++j) sys.iesys_subset(j) = j;
    farray<int, 1> index;
    index.allocate(6);
    add_visualised_system(sys, index, 1, 4, 2, "first");
    add_visualised_system(sys, index, 3, 1, 0, "third");  // no header numbers
    esys::esyss(2).name = "no viseig";
    farray<double, 1> gvec;
    gvec.allocate(5);
    for (int j = 1; j <= 5; ++j) gvec(j) = 0.5 * j;
    viseig_states = esys::esyss(1).qall.data();

    const int unit = 97303;
    units::open(unit, dir.file("esys.bin"), units::action::write);
    modalsys::write_esys(true, sys, unit);
    const std::size_t header_size = units::file(unit) ? static_cast<std::size_t>(std::ftell(units::file(unit))) : 0;
    modalsys::write_esys(false, sys, unit, 1, 1, gvec);
    units::close(unit);

    std::string expected("ESYS\0", 5);
    const auto add_i = [&](std::int32_t v) { expected.append(reinterpret_cast<const char*>(&v), 4); };
    const auto add_d = [&](double v) { expected.append(reinterpret_cast<const char*>(&v), 8); };
    add_i(2);
    expected += std::string("first\0\nviseig\0\n", 15);
    add_i(2);
    add_d(10.0);
    add_d(20.0);
    add_i(2);
    expected += std::string("third\0\nviseig\0\n", 15);
    add_i(0);
    add_i(2);
    ASSERT_EQ(header_size, expected.size());
    // Frame: the first system at coordinates 4, 5, the third at 1, 2, each
    // its reference states plus the frame's displacement.
    add_d(1.0 + 2.0);
    add_d(2.0 + 2.5);
    viseig_states = nullptr;
    const std::string bytes = read_file(dir.file("esys.bin"));
    ASSERT_EQ(bytes.size(), expected.size() + 16);
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
    // The third system's frame values came from the same stand-in, reading the
    // first system's states; its own states hold the frame's.
    EXPECT_EQ(esys::esyss(3).qall(1), 1.0 + 0.5);
    EXPECT_EQ(esys::esyss(3).qall(2), 2.0 + 1.0);
    EXPECT_EQ(esys::esyss(1).qall(1), 3.0);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(modalsys_output_test, frames_are_kept_for_the_visualisation_where_there_is_room) {
    esys::esyss.allocate(1);
    esys::nesys = 1;
    modalsys::modalsys_type sys;
    sys.iesys_subset.allocate(1);
    sys.iesys_subset(1) = 1;
    sys.modal_esyss.allocate(1);
    farray<int, 1> index;
    index.allocate(2);
    add_visualised_system(sys, index, 1, 1, 0, "pitch");
    viseig_states = esys::esyss(1).qall.data();
    farray<double, 1> gvec;
    gvec.allocate(2);
    gvec(1) = 0.25;
    const int unit = 97304;
    units::open(unit, dir.file("esys.bin"), units::action::write);
    // Without a visualisation request nothing is stored.
    esys::esyss(1).wrk_eigen_visarr.allocate(1, 40, 2);
    modalsys::write_esys(false, sys, unit, 1, 3, gvec);
    EXPECT_EQ(esys::esyss(1).wrk_eigen_visarr(1, 3, 1), 0.0);
    global_vars::global.visualization = global_vars::visualization_type{};
    modalsys::write_esys(false, sys, unit, 1, 3, gvec);
    EXPECT_EQ(esys::esyss(1).wrk_eigen_visarr(1, 3, 1), 1.25);
    EXPECT_EQ(esys::esyss(1).wrk_eigen_visarr(1, 3, 2), 2.0);
    EXPECT_FALSE(quenmarglobals::error_flag);
    // A mode beyond the store: nothing stored, one error line for the call.
    test_support::captured_log log(dir);
    for (int k = 1; k <= 3; ++k) {
        modalsys::write_esys(false, sys, unit, 1, k, gvec);
        modalsys::write_esys(false, sys, unit, 2, k, gvec);
    }
    units::close(unit);
    EXPECT_EQ(log.count("external system pitch;"), 1) << log.text();
    EXPECT_TRUE(quenmarglobals::error_flag);
    // Every frame call wrote its two numbers all the same.
    EXPECT_EQ(read_file(dir.file("esys.bin")).size(), 8u * 16u);
    viseig_states = nullptr;
}

// ---- Modal mass and stiffness files -------------------------------------------------------

class ModalMassStiffness : public modalsys_output_test {
protected:
    void SetUp() override {
        modalsys_output_test::SetUp();
        here = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    void TearDown() override {
        std::filesystem::current_path(here);
        modalsys_output_test::TearDown();
    }
    // A solved external system of n coordinates with the given mass and stiffness.
    modalsys::modalsys_type solved(int n, const std::vector<double>& m, const std::vector<double>& k) {
        esys::esyss.allocate(1);
        esys::nesys = 1;
        esys_type& es = esys::esyss(1);
        es.iesys = 1;
        es.ndof = n;
        for (auto* x : {&es.meff, &es.ceff, &es.keff, &es.wrkndofndof}) x->allocate(n, n);
        es.qall.allocate(n);
        es.wrkndof.allocate(n);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                es.meff(i, j) = m[static_cast<std::size_t>((j - 1) * n + i - 1)];
                es.keff(i, j) = k[static_cast<std::size_t>((j - 1) * n + i - 1)];
            }
        modalsys::modalsys_type sys;
        sys.ibody_subset.allocate(0);
        sys.iesys_subset.allocate(1);
        sys.iesys_subset(1) = 1;
        modalsys::modalsys_defsys(sys);
        modalsys::modalsys_solve(sys, false, n);
        return sys;
    }
    std::filesystem::path here;
};

TEST_F(ModalMassStiffness, DiagonalSystemGivesItsMassesAndStiffnesses) {
    // Unit vectors are already of largest modulus 1: the modal matrices are
    // the diagonal ones, stiffness over mass omega^2 = 4 and 9.
    auto sys = solved(2, {2, 0, 0, 3}, {8, 0, 0, 27});
    modalsys::modalsys_output_modal_mass_stiffness(sys, 5);
    EXPECT_EQ(lines_of("MODAL_MASS.DAT"), (std::vector<std::string>{"   0.200E+01   0.000E+00", "   0.000E+00   0.300E+01"}));
    EXPECT_EQ(lines_of("MODAL_STIF.DAT"), (std::vector<std::string>{"   0.800E+01   0.000E+00", "   0.000E+00   0.270E+02"}));
}

TEST_F(ModalMassStiffness, ChainAgainstItsClosedFormAndAnyScaling) {
    // Wall - k - m - k - m: the modes are orthogonal in mass and stiffness,
    // KM(i, i) / MM(i, i) = omega_i^2 = (3 -+ sqrt 5)/2 k/m.
    const double m = 2.0, k = 50.0;
    auto sys = solved(2, {m, 0, 0, m}, {2 * k, -k, -k, k});
    modalsys::modalsys_output_modal_mass_stiffness(sys, 2);
    const std::vector<std::string> mm = lines_of("MODAL_MASS.DAT"), km = lines_of("MODAL_STIF.DAT");
    ASSERT_EQ(mm.size(), 2u);
    for (const std::string& l : mm) EXPECT_EQ(l.size(), 24u);
    for (int i = 0; i < 2; ++i) {
        const double w2 = (3.0 + (i == 0 ? -1.0 : 1.0) * std::sqrt(5.0)) / 2.0 * k / m;
        const std::size_t at = static_cast<std::size_t>(12 * i);
        const double mi = std::stod(mm[static_cast<std::size_t>(i)].substr(at, 12));
        EXPECT_NEAR(std::stod(km[static_cast<std::size_t>(i)].substr(at, 12)) / mi, w2, 0.01 * w2);
        // Largest entry 1: the mass of the mode is m (1 + r^2) with r the smaller entry.
        const double r = i == 0 ? 2.0 / (1.0 + std::sqrt(5.0)) : (std::sqrt(5.0) - 1.0) / 2.0;
        EXPECT_NEAR(mi, m * (1.0 + r * r), 0.005 * mi);  // three digits in the file
        EXPECT_LT(std::abs(std::stod(mm[static_cast<std::size_t>(i)].substr(12 - at, 12))), 1e-10);
    }
    const std::string mass = read_file("MODAL_MASS.DAT"), stif = read_file("MODAL_STIF.DAT");
    for (int j = 1; j <= 2; ++j)
        for (int r = 1; r <= 2; ++r) (*sys.evec)(r, j) *= std::complex<double>(-3.7, 0.0);
    modalsys::modalsys_output_modal_mass_stiffness(sys, 2);
    EXPECT_EQ(read_file("MODAL_MASS.DAT"), mass);
    EXPECT_EQ(read_file("MODAL_STIF.DAT"), stif);
}

TEST_F(ModalMassStiffness, ComplexModeTakesTheConjugateOnTheLeft) {
    // The shape V = (1, i) of largest modulus 1: V^H M V with M = I is
    // |1|^2 + |i|^2 = 2, and V^H K V with K = diag(4, 9) is 4 + 9 = 13. The plain
    // transpose would give 1 + i^2 = 0 and 4 - 9 = -5.
    auto sys = solved(2, {1, 0, 0, 1}, {4, 0, 0, 9});
    (*sys.evec)(1, 1) = {1.0, 0.0};
    (*sys.evec)(2, 1) = {0.0, 1.0};
    modalsys::modalsys_output_modal_mass_stiffness(sys, 1);
    EXPECT_EQ(lines_of("MODAL_MASS.DAT"), std::vector<std::string>{"   0.200E+01"});
    EXPECT_EQ(lines_of("MODAL_STIF.DAT"), std::vector<std::string>{"   0.130E+02"});
}

TEST_F(ModalMassStiffness, NoModesKeepsExistingFilesAndAZeroShapeStaysZero) {
    // Without a mode both files are opened and closed without a line: a file
    // that was there keeps its content, a missing one is created empty.
    auto sys = solved(2, {1, 0, 0, 1}, {4, 0, 0, 9});
    dir.write("MODAL_MASS.DAT", "earlier run\n   0.100E+01\n");
    for (const int nmodes : {0, -3}) {
        modalsys::modalsys_output_modal_mass_stiffness(sys, nmodes);
        EXPECT_EQ(read_file("MODAL_MASS.DAT"), "earlier run\n   0.100E+01\n") << nmodes;
        ASSERT_TRUE(std::filesystem::is_regular_file("MODAL_STIF.DAT")) << nmodes;
        EXPECT_EQ(read_file("MODAL_STIF.DAT"), "") << nmodes;
    }
    // A later call with modes writes the files from their start.
    modalsys::modalsys_output_modal_mass_stiffness(sys, 1);
    EXPECT_EQ(read_file("MODAL_MASS.DAT"), "   0.100E+01\n");
    for (int r = 1; r <= 2; ++r) (*sys.evec)(r, 2) = 0.0;
    modalsys::modalsys_output_modal_mass_stiffness(sys, 2);
    EXPECT_EQ(lines_of("MODAL_STIF.DAT"), (std::vector<std::string>{"   0.400E+01   0.000E+00", "   0.000E+00   0.000E+00"}));
}

TEST_F(ModalMassStiffness, OnlyTheModesOfTheSolutionAreProjected) {
    // Solved for its lowest mode only, in either form: omega^2 = 4 with the
    // unit shape, so MM = 2 and KM = 8, one line each.
    for (const bool damped : {false, true}) {
        auto sys = solved(2, {2, 0, 0, 3}, {8, 0, 0, 27});
        modalsys::modalsys_solve(sys, damped, 1);
        modalsys::modalsys_output_modal_mass_stiffness(sys, 2);
        EXPECT_EQ(lines_of("MODAL_MASS.DAT"), std::vector<std::string>{"   0.200E+01"}) << damped;
        EXPECT_EQ(lines_of("MODAL_STIF.DAT"), std::vector<std::string>{"   0.800E+01"}) << damped;
    }
    // A record never solved has no modes: the files of the last call stay.
    modalsys::modalsys_type unsolved;
    modalsys::modalsys_output_modal_mass_stiffness(unsolved, 3);
    EXPECT_EQ(read_file("MODAL_MASS.DAT"), "   0.200E+01\n");
    EXPECT_EQ(read_file("MODAL_STIF.DAT"), "   0.800E+01\n");
}

TEST_F(ModalMassStiffness, AFileThatCannotBeOpenedStopsTheRun) {
    auto sys = solved(1, {1}, {4});
    std::filesystem::create_directories("MODAL_STIF.DAT");
    EXPECT_EXIT(modalsys::modalsys_output_modal_mass_stiffness(sys, 1), ::testing::ExitedWithCode(1),
                "Error opening out file MODAL_STIF.DAT");
}

// ---- The driver ---------------------------------------------------------------------------

TEST_F(modalsys_output_test, driver_on_a_spring_mass_chain_clamps_the_mode_count) {
    // Wall - k - m - k - m as an external system: omega^2 = (3 -+ sqrt 5)/2 k/m.
    const double m = 2.0, k = 50.0;
    esys::esyss.allocate(1);
    esys::nesys = 1;
    esys_type& es = esys::esyss(1);
    es.iesys = 1;
    es.ndof = 2;
    for (auto* x : {&es.meff, &es.ceff, &es.keff, &es.wrkndofndof}) x->allocate(2, 2);
    es.qall.allocate(2);
    es.wrkndof.allocate(2);
    es.meff(1, 1) = es.meff(2, 2) = m;
    es.keff(1, 1) = 2 * k;
    es.keff(1, 2) = es.keff(2, 1) = -k;
    es.keff(2, 2) = k;
    struct count_case {
        int requested;
        bool warned;
    };
    for (const count_case c : {count_case{5, true}, count_case{0, false}}) {
        test_support::captured_log log(dir);
        const std::string path = dir.file("d" + std::to_string(c.requested) + "/eig.dat");
        modalsys::modalsys_do_structure(path, false, c.requested);
        const std::vector<std::string> l = lines_of(path);
        ASSERT_EQ(l.size(), 11u);
        for (int i = 1; i <= 2; ++i) {
            const double f = std::sqrt((3.0 + (i == 1 ? -1.0 : 1.0) * std::sqrt(5.0)) / 2.0 * k / m) / two_pi;
            EXPECT_NEAR(std::stod(l[static_cast<std::size_t>(8 + i)].substr(14, 12)) / f, 1.0, 1e-5);
        }
        const std::string t = log.text();
        EXPECT_EQ(t.find(" Eigenanalysis performed on entire structure"), 0u) << t;
        EXPECT_EQ(log.has("5 modes requested, but the system has 2 independent coordinates"), c.warned) << t;
        EXPECT_EQ(files_in(std::filesystem::path(path).parent_path()).size(), 3u);
    }
    EXPECT_FALSE(quenmarglobals::error_flag);
}

// ---- A clamped tower through the model reader and the time loop ------------------------

void replace_all(std::string& s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

class SystemEigenanalysisRun : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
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
    }
    // The clamped-tower model without gravity and aerodynamics, with the
    // request line added to its structure block, run at rest for a few steps
    // in the scratch folder; the log text.
    std::string run(const std::string& request) {
        const std::string data = test_support::test_data_dir() + "/physics";
        std::string model = read_file(data + "/clamped_tower.wmx");
        model = model.substr(0, model.find("begin aero;"));
        replace_all(model, "./", data + "/");
        replace_all(model, "    nbodies 1;\n", "    nbodies 1;\n    gravity 0.0;\n");
        replace_all(model, "end new_wmx_structure;", "  " + request + "\nend new_wmx_structure;");
        model += "exit;\n";
        const std::string path = dir.write("tower.wmx", model);
        const std::string host_path = dir.write(
            "host.wmx", "begin simulation;\n  time_stop 0.03;\n  begin newmark;\n    deltat 0.01;\n  end newmark;\n"
                        "end simulation;\nexit;\n");
        const std::filesystem::path here = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        test_support::captured_log log(dir);
        multibodyproto::readinput(path);
        // The host file holds the simulation block only.
        test_support::run_host(host_path);
        std::filesystem::current_path(here);
        return log.text();
    }
    test_support::scratch_dir dir;
};

// Euler-Bernoulli cantilever: the mode shape of beta L at x / L.
double cantilever_shape(double beta_l, double x) {
    const double sigma = (std::cosh(beta_l) + std::cos(beta_l)) / (std::sinh(beta_l) + std::sin(beta_l));
    const double b = beta_l * x;
    return std::cosh(b) - std::cos(b) - sigma * (std::sinh(b) - std::sin(b));
}

TEST_F(SystemEigenanalysisRun, ClampedTowerWithoutDampingAgainstTheCantilever) {
    const std::string log = run("system_eigenanalysis ./eig/tower.dat 0 6;");
    EXPECT_FALSE(quenmarglobals::error_flag) << log;
    EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_NE(log.find(" Eigenanalysis performed on entire structure"), std::string::npos);

    // tower_st.dat: EI = 2e8 N m2, m = 100 kg/m, L = 20 m in 10 elements, ri = 0.05 m.
    const double length = 20.0, ei = 2.0e8, m = 100.0, ri = 0.05, h = 2.0;
    const std::vector<std::string> rows = lines_of(dir.file("eig/tower.dat"));
    ASSERT_EQ(rows.size(), 15u);
    EXPECT_EQ(rows[3], "*** Calculation performed without damping ***");
    const std::set<std::string> names = files_in(dir.path() / "eig");
    ASSERT_EQ(names.size(), 7u);
    struct bending_case {
        double beta_l;
        std::vector<int> modes;
    };
    for (const bending_case& c : {bending_case{1.8751040687119611, {1, 2}}, bending_case{4.6940911329741746, {4, 5}}}) {
        const double expected = c.beta_l * c.beta_l / (two_pi * length * length) * std::sqrt(ei / m);
        const double beta_h = c.beta_l * h / length, beta_r = c.beta_l * ri / length;
        const double tol = std::pow(beta_h, 4) / 1000.0 + beta_r * beta_r;
        for (int k : c.modes) {
            const std::string& row = rows[static_cast<std::size_t>(8 + k)];
            EXPECT_NEAR(std::stod(row.substr(14, 12)) / expected, 1.0, tol) << row;
            EXPECT_NEAR(std::stod(row.substr(29, 12)) / expected, 1.0, tol) << row;
        }
    }

    // Frame 10 (a quarter period) of the first mode holds the shape itself:
    // the tower's displacement at mid-height against its top.
    std::string first;
    for (const std::string& n : names)
        if (n.rfind("mode001_", 0) == 0) first = n;
    ASSERT_FALSE(first.empty());
    const std::string bytes = read_file(dir.file("eig/" + first));
    const int nb = int_at(bytes, 16), e = int_at(bytes, 8);
    ASSERT_EQ(int_at(bytes, 20 + 24), 10);  // the tower comes first
    const std::size_t header = 20 + 28 * static_cast<std::size_t>(nb) + 96 * static_cast<std::size_t>(e) + 9;
    const std::size_t frame = 56 * static_cast<std::size_t>(nb) + 48 * static_cast<std::size_t>(e);
    ASSERT_EQ(bytes.size(), header + 40 * frame);
    const auto displacement = [&](int element) {
        const std::size_t at = header + 9 * frame + 56 + static_cast<std::size_t>(element - 1) * 48 + 24;
        double s = 0.0;
        for (int c = 0; c < 3; ++c) s += real_at(bytes, at + 8 * c) * real_at(bytes, at + 8 * c);
        return std::sqrt(s);
    };
    const double beta_l = 1.8751040687119611;
    EXPECT_NEAR(displacement(5) / displacement(10), cantilever_shape(beta_l, 0.5) / cantilever_shape(beta_l, 1.0),
                1e-3);
    EXPECT_GT(displacement(10), 1.0);
}

TEST_F(SystemEigenanalysisRun, ClampedTowerWithDampingByDefault) {
    const std::string log = run("system_eigenanalysis ./eig/tower.dat;");
    EXPECT_FALSE(quenmarglobals::error_flag) << log;
    const std::vector<std::string> rows = lines_of(dir.file("eig/tower.dat"));
    ASSERT_EQ(rows.size(), 8u + 20u);
    EXPECT_EQ(rows[3], std::string(168, '_'));
    EXPECT_EQ(files_in(dir.path() / "eig").size(), 21u);
    for (std::size_t k = 9; k < rows.size(); ++k)
        EXPECT_LE(std::stod(rows[k - 1].substr(29, 12)), std::stod(rows[k].substr(29, 12)));
}

TEST_F(SystemEigenanalysisRun, ClampedTowerWithDampingAllModes) {
    const std::string log = run("system_eigenanalysis ./eig/tower.dat 1 0;");
    EXPECT_FALSE(quenmarglobals::error_flag) << log;
    const std::vector<std::string> rows = lines_of(dir.file("eig/tower.dat"));
    ASSERT_GT(rows.size(), 8u + 20u);
    // Every independent coordinate gives one row and one file; natural
    // frequencies ascend, the first bending pair leads.
    EXPECT_EQ(files_in(dir.path() / "eig").size(), rows.size() - 8u + 1u);
    const double expected = 1.8751040687119611 * 1.8751040687119611 / (two_pi * 400.0) * std::sqrt(2.0e8 / 100.0);
    for (int k : {1, 2})
        EXPECT_NEAR(std::stod(rows[static_cast<std::size_t>(7 + k)].substr(29, 12)) / expected, 1.0, 1e-3);
    for (std::size_t k = 9; k < rows.size(); ++k)
        EXPECT_LE(std::stod(rows[k - 1].substr(29, 12)), std::stod(rows[k].substr(29, 12)));
}

TEST_F(SystemEigenanalysisRun, ExternalSystemFramesHoldItsReferenceStatesPlusTheMode) {
    // An external system of two states, M = 2 I, K = [[11 + t, -1], [-1, 12 + t]],
    // joined to nothing: its lower mode (about 0.36 Hz) comes first, below the
    // tower's; its shape has the states in the ratio 1 : (sqrt 5 - 1) / 2.
    const std::string plugin = std::string(TARVIK_TEST_PLUGINS) + "/esys_viseig.so";
    const std::string log = run("begin ext_sys;\n    name pitch;\n    dll " + plugin +
                                ";\n    exit finish;\n    ndata 1;\n    data 0 2 0 2 1 0;\n  end ext_sys;\n"
                                "  system_eigenanalysis ./eig/tower.dat 0 3;");
    EXPECT_FALSE(quenmarglobals::error_flag) << log;
    ASSERT_EQ(esys::nesys, 1);
    std::string first;
    for (const std::string& n : files_in(dir.path() / "eig"))
        if (n.rfind("mode001_", 0) == 0) first = n;
    ASSERT_EQ(first, "mode001_  0.36Hz.dat");
    const std::string bytes = read_file(dir.file("eig/" + first));
    const int nb = int_at(bytes, 16), e = int_at(bytes, 8);
    std::size_t at = 20 + 28 * static_cast<std::size_t>(nb) + 96 * static_cast<std::size_t>(e);
    ASSERT_EQ(bytes.substr(at, 5), std::string("ESYS\0", 5));
    EXPECT_EQ(int_at(bytes, at + 5), 1);
    EXPECT_EQ(bytes.substr(at + 9, 15), std::string("pitch\0\nviseig\0\n", 15));
    const std::size_t names = at + 9 + 15;
    EXPECT_EQ(int_at(bytes, names), 1);
    EXPECT_EQ(real_at(bytes, names + 4), 42.0);
    EXPECT_EQ(int_at(bytes, names + 12), 2);
    const std::size_t header = names + 16;
    const std::size_t frame = 56 * static_cast<std::size_t>(nb) + 48 * static_cast<std::size_t>(e) + 16;
    ASSERT_EQ(bytes.size(), header + 40 * frame);
    // Frame 40 (phase 2 pi) holds the reference states; frame 10 (a quarter
    // period) adds the shape, largest entry 5.
    const auto state = [&](int k, int j) { return real_at(bytes, header + k * frame - 16 + 8 * (j - 1)); };
    const double d1 = state(10, 1) - state(40, 1), d2 = state(10, 2) - state(40, 2);
    EXPECT_NEAR(std::abs(d1), 5.0, 1e-9);
    EXPECT_NEAR(d2 / d1, (std::sqrt(5.0) - 1.0) / 2.0, 1e-6);
    // The reference states are those of the system at the first step, near
    // its initial states 1 and 2.
    EXPECT_NEAR(state(40, 1), 1.0, 0.01);
    EXPECT_NEAR(state(40, 2), 2.0, 0.01);
}

}  // namespace
