// The damping fit: its block, the twin pairs, the fit equations, the
// exchange with the solver program (a stand-in built with the tests) and the
// damping file, on small cantilever models read by the model reader. With
// one coefficient beta for every element, the fitted element damping is beta
// times the element stiffness (Rayleigh stiffness damping), whose modal
// damping ratio is beta omega / 2: the fit equations and a later run that
// takes the damping file back must both give it.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/modules/body.h"
#include "model/modules/damping_fit.h"
#include "model/modules/esys.h"
#include "model/modules/modalsys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/timoshenko.h"
#include "model/multibodyproto.h"
#include "tests/model/aeroload/aero_test_support.h"
#include "tests/model/dispatch/general_test_support.h"
#include "tests/model/genout/genout_test_support.h"
#include "tests/model/topologi/structure_test_support.h"
#include "tests/support/host_model.h"
#include "tests/support/test_files.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;
using test_support::captured_log;
using test_support::scratch_dir;

// A straight main body along global -z from (0, y, 0), of nelem elements of 2 m,
// split into nbodies bodies, with the tower's cross-section (EI = 2e8 N m^2,
// 100 kg/m) and no gravity.
std::string main_body(const std::string& name, int nbodies, int nelem, const std::string& damp_file) {
    std::string s = "  begin main_body;\n    name " + name + ";\n    type timoschenko;\n    nbodies " +
                    std::to_string(nbodies) + ";\n    gravity 0.0;\n    node_distribution c2_def;\n";
    if (damp_file.rfind("damping_stiffprop", 0) == 0)
        s += "    " + damp_file + ";\n";
    else if (!damp_file.empty())
        s += "    damping_file " + damp_file + ";\n";
    s += "    begin timoschenko_input;\n      filename ./tower_st.dat;\n      set 1 1;\n    end timoschenko_input;\n"
         "    begin c2_def;\n      nsec " + std::to_string(nelem + 1) + ";\n";
    for (int k = 1; k <= nelem + 1; ++k)
        s += "      sec " + std::to_string(k) + " 0.0 0.0 " + std::to_string(-2.0 * (k - 1)) + " 0.0;\n";
    return s + "    end c2_def;\n  end main_body;\n";
}

// Main bodies (name, bodies, elements), each clamped at its first node.
struct beam {
    std::string name;
    int nbodies, nelem;
    std::string damp_file;
};
std::string model(const std::vector<beam>& beams, const std::string& blocks) {
    std::string s = "begin new_wmx_structure;\n";
    for (const beam& b : beams) s += main_body(b.name, b.nbodies, b.nelem, b.damp_file);
    s += "  begin orientation;\n";
    double y = 0.0;
    for (const beam& b : beams) {
        s += "    begin base;\n      mbdy " + b.name + ";\n      inipos 0.0 " + std::to_string(y) +
             " 0.0;\n      mbdy_eulerang 0.0 0.0 0.0;\n    end base;\n";
        y += 10.0;
    }
    s += "  end orientation;\n  begin constraint;\n";
    for (const beam& b : beams) s += "    begin fix0;\n      mbdy " + b.name + ";\n    end fix0;\n";
    return s + "  end constraint;\nend new_wmx_structure;\n" + blocks + "exit;\n";
}

void reset_fit_state() {
    damping_fit::damping_fits.reset();
    damping_fit::damp_file.reset();
    damping_fit::cmd_solver.reset();
    damping_fit::ptwins.reset();
    damping_fit::ntwins = 0;
    damping_fit::twin_array = farray<int, 2>{};
}

std::vector<unsigned char> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}
template <class T>
T at(const std::vector<unsigned char>& b, std::size_t offset) {
    T v{};
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

class DampingFit : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        saved = fs::current_path();
        fs::copy_file(fs::path(test_support::test_data_dir()) / "physics/tower_st.dat", dir.path() / "tower_st.dat");
        fs::current_path(dir.path());
    }
    void TearDown() override {
        fs::current_path(saved);
        reset();
    }
    static void reset() {
        general_test::reset_analysis_state();
        structure_test::reset_structure();
        aero_test::reset_lists();
        test_support::reset_time_loop();
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        reset_fit_state();
    }
    // Reads and initialises the model; the structure stands at rest.
    void load(const std::string& text) {
        dir.write("m.wmx", text);
        multibodyproto::readinput("m.wmx");
        multibodyproto::initialize();
    }
    static std::string stub(long long size, int n, double value, int status) {
        return "  cmd_solver '" + std::string(TARVIK_DFIT_STUB) + "' " + std::to_string(size) + " " +
               std::to_string(n) + " " + std::to_string(value) + " " + std::to_string(status) + ";\n";
    }
    scratch_dir dir;
    fs::path saved;
};

// ---- Block ---------------------------------------------------------------------------------

TEST_F(DampingFit, BlockReaderKeepsNewestFirstAndJoinsTheCommand) {
    captured_log log(dir);
    dir.write("b.wmx",
              "  Damping_File ./Fit.BIN;\n  twin_bodies blade2 blade1;\n  twins a b;\n"
              "  CMD_SOLVER A b 'C';\n  mode_damp 2 0.01;\n  mode 2 0.03;\n  strange 1;\n\n end;\n"
              "  mode_damp 1 0.5;\nend;\n");
    genout_test::open_model m("b.wmx");
    damping_fit::damping_fit_input(m.mf);
    damping_fit::damping_fit_input(m.mf);
    EXPECT_EQ(*damping_fit::damp_file, "./fit.bin");
    EXPECT_EQ(*damping_fit::cmd_solver, "a b C ");
    EXPECT_EQ(damping_fit::cmd_solver->size(), 6u);
    ASSERT_TRUE(damping_fit::ptwins);
    EXPECT_EQ(damping_fit::ptwins->main_body1, "a");
    EXPECT_EQ(damping_fit::ptwins->next->main_body1, "blade2");
    // The block read last stands first.
    const damping_fit::damping_fit_type& f2 = *damping_fit::damping_fits;
    ASSERT_TRUE(f2.mode_damps);
    EXPECT_EQ(f2.mode_damps->mode, 1);
    const damping_fit::damping_fit_type& f1 = *f2.next;
    EXPECT_EQ(f1.mode_damps->damp, 0.03);
    EXPECT_EQ(f1.mode_damps->next->damp, 0.01);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line            7  Masterfile name: b.wmx"), 1) << log.text();
    EXPECT_EQ(damping_fit::solver_words("a b C "), (std::vector<std::string>{"a", "b", "C"}));

    // A block cut off by the end of the file ends there.
    dir.write("c.wmx", "  mode_damp 3 0.1;\n");
    genout_test::open_model c("c.wmx", 97151);
    damping_fit::damping_fit_input(c.mf);
    EXPECT_EQ(damping_fit::damping_fits->mode_damps->mode, 3);
}

TEST_F(DampingFit, ModeDampWithoutNumbersEndsTheRun) {
    for (const char* line : {"  mode_damp x 0.1;\n", "  mode_damp 2 ;\n", "  mode_damp 2.5 0.1;\n"}) {
        dir.write("b.wmx", std::string(line) + "end;\n");
        EXPECT_EXIT(
            {
                genout_test::open_model m("b.wmx");
                damping_fit::damping_fit_input(m.mf);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "")
            << line;
    }
}

// ---- Set-up --------------------------------------------------------------------------------

TEST_F(DampingFit, TwinPairsTakeTheLowerBodyAsMasterAndResolveChains) {
    captured_log log(dir);
    // blade1 bodies 1, 2; blade2 bodies 3, 4; blade3 bodies 5, 6.
    load(model({{"blade1", 2, 4, ""}, {"blade2", 2, 4, ""}, {"blade3", 2, 4, ""}}, ""));
    damping_fit::twin_array = farray<int, 2>{};
    auto cmd = [](const char* a, const char* b) {
        auto t = std::make_unique<damping_fit::tdamping_twin_input>();
        t->main_body1 = a;
        t->main_body2 = b;
        t->next = std::move(damping_fit::ptwins);
        damping_fit::ptwins = std::move(t);
    };
    cmd("blade2", "blade1");  // read first
    cmd("blade3", "blade2");  // read last: its rows come first
    damping_fit::fit_work_type w;
    damping_fit::damping_fit_setup(w);
    EXPECT_TRUE(log.has(" Damping estimation performed on entire structure"));
    EXPECT_FALSE(damping_fit::ptwins);
    ASSERT_EQ(damping_fit::ntwins, 4);
    const int expect[4][2] = {{1, 5}, {2, 6}, {1, 3}, {2, 4}};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(damping_fit::twin_array(k, 1), expect[k - 1][0]) << k;
        EXPECT_EQ(damping_fit::twin_array(k, 2), expect[k - 1][1]) << k;
    }
    // No fit block: no rows, one coefficient offset 0.
    EXPECT_EQ(w.nm, 0);
    EXPECT_EQ(w.gindex.size(1), 1);
    EXPECT_EQ(w.gindex(1), 0);
}

TEST_F(DampingFit, UnfitTwinsAndModesEndTheRun) {
    load(model({{"blade1", 2, 4, ""}, {"blade2", 1, 4, ""}, {"blade3", 2, 3, ""}, {"blade4", 2, 4, ""}}, ""));
    struct bad {
        const char* a;
        const char* b;
    };
    for (const bad c : {bad{"blade1", "blade1"}, bad{"blade1", "blade2"}, bad{"blade1", "blade3"},
                        bad{"blade1", "nothere"}}) {
        EXPECT_EXIT(
            {
                damping_fit::ptwins = std::make_unique<damping_fit::tdamping_twin_input>();
                damping_fit::ptwins->main_body1 = c.a;
                damping_fit::ptwins->main_body2 = c.b;
                damping_fit::fit_work_type w;
                damping_fit::damping_fit_setup(w);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "")
            << c.a << " " << c.b;
    }
    // A mode outside the fit's modes.
    EXPECT_EXIT(
        {
            damping_fit::damping_fits = std::make_unique<damping_fit::damping_fit_type>();
            auto m = std::make_unique<damping_fit::mode_damp_type>();
            m->mode = 1000;
            damping_fit::damping_fits->mode_damps = std::move(m);
            damping_fit::fit_work_type w;
            damping_fit::damping_fit_setup(w);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    // No block, no damping file.
    EXPECT_EXIT(damping_fit::damping_fit_define(), ::testing::ExitedWithCode(1), "");
    damping_fit::damping_fits = std::make_unique<damping_fit::damping_fit_type>();
    EXPECT_EXIT(damping_fit::damping_fit_define(), ::testing::ExitedWithCode(1), "");
}

// ---- Equations, exchange, damping file ---------------------------------------------------

TEST_F(DampingFit, TwoFittedBodiesAndAFixedOne) {
    // tower (10 elements) and arm (4) take their damping from fit.bin; post (3)
    // keeps its own, stiffness-proportional: C = 0.001 K.
    const double beta_post = 0.001;
    load(model({{"tower", 1, 10, "./fit.bin"}, {"arm", 1, 4, "./fit.bin"},
                {"post", 1, 3, "damping_stiffprop 0.001 0.001 0.001 0.001 0.001 0.001"}},
               "begin damping_fit;\n  damping_file ./fit.bin;\n  mode_damp 1 0.02;\n  mode_damp 1 0.07;\n"
               "end damping_fit;\n"));
    damping_fit::fit_work_type w;
    damping_fit::damping_fit_setup(w);
    damping_fit::damping_fit_equations(w);
    ASSERT_EQ(w.nv, 2);
    EXPECT_EQ(w.gindex(1), 0);
    EXPECT_EQ(w.gindex(2), 60);
    EXPECT_EQ(w.gindex(3), 84);
    EXPECT_EQ(w.n, 84);
    const int nm = 60 + 24 + 18;
    ASSERT_EQ(w.nm, nm);
    const damping_fit::damping_fit_type& f = *damping_fit::damping_fits;
    EXPECT_EQ(f.eta(1), 0.02);  // the command read first wins
    EXPECT_EQ(f.weight(1), 1.0);
    EXPECT_EQ(f.weight(2), 0.0);
    EXPECT_EQ(f.eta(2), 0.5);
    // The modes of tower and arm: the target is the wanted ratio, and one
    // coefficient beta everywhere gives beta omega_m / 2. The modes of post:
    // no fitted energy, and its own damping takes beta_post omega_m / 2 off
    // the target.
    int post_rows = 0;
    for (int r = 1; r <= nm; ++r) {
        double s = 0.0;
        for (int c = 1; c <= w.n; ++c) s += w.totsys(r, c);
        const double omega = (*f.modal_system.eval)(r).imag();
        if (s > 1e-9 * omega) {
            EXPECT_NEAR(s / (omega / 2.0), 1.0, 1e-8) << "row " << r;
            EXPECT_NEAR(w.trgsys(r), f.eta(r), 1e-9) << "row " << r;
        } else {
            ++post_rows;
            EXPECT_NEAR(w.trgsys(r), f.eta(r) - beta_post * omega / 2.0, 1e-8 * (1.0 + beta_post * omega)) << "row " << r;
        }
    }
    EXPECT_EQ(post_rows, 18);
    int zero_rows = 0;
    for (int r = 1; r <= nm; ++r) {
        double s = 0.0;
        for (int c = 1; c <= w.n; ++c) s += std::abs(w.totsys(r, c));
        if (s < 1e-9 * (*f.modal_system.eval)(r).imag()) ++zero_rows;
    }
    EXPECT_EQ(zero_rows, 18);
}

TEST_F(DampingFit, ExchangeFileAndSolverFailures) {
    // Two fits of the modes of one clamped element (6 each): NM = 12, N = 6.
    load(model({{"rod", 1, 1, "./fit.bin"}},
               "begin damping_fit;\n  damping_file ./fit.bin;\n  mode_damp 2 0.1;\nend damping_fit;\n"
               "begin damping_fit;\nend damping_fit;\n"));
    damping_fit::fit_work_type w;
    damping_fit::damping_fit_setup(w);
    damping_fit::damping_fit_equations(w);
    ASSERT_EQ(w.nm, 12);
    ASSERT_EQ(w.n, 6);
    const long long size = 8 + 8LL * 12 * (6 + 2);
    // An unset command reads the answer on disk.
    {
        std::ofstream x("dfit_x.bin", std::ios::binary);
        const std::int32_t h[2] = {6, 1};
        x.write(reinterpret_cast<const char*>(h), 8);
        for (int i = 0; i < 7; ++i) {
            const double v = 0.25;
            x.write(reinterpret_cast<const char*>(&v), 8);
        }
    }
    damping_fit::damping_fit_exchange(w);
    EXPECT_EQ(w.x(6), 0.25);
    const auto a = bytes_of("dfit_a.bin");
    ASSERT_EQ(static_cast<long long>(a.size()), size);
    EXPECT_EQ(at<std::int32_t>(a, 0), 12);
    EXPECT_EQ(at<std::int32_t>(a, 4), 6);
    EXPECT_EQ(at<double>(a, 8 + 8 * (12 * 2 + 3)), w.totsys(4, 3));
    // Weights: the fit read last (no mode_damp) first, then mode 2 of the other.
    for (int r = 1; r <= 12; ++r) EXPECT_EQ(at<double>(a, 8 + 8 * 12 * 7 + 8 * (r - 1)), r == 8 ? 1.0 : 0.0) << r;

    // A command: the old answer goes first, the program's answer is read.
    damping_fit::cmd_solver = std::string(TARVIK_DFIT_STUB) + " " + std::to_string(size) + " 6 0.5 0 ";
    damping_fit::damping_fit_exchange(w);
    EXPECT_EQ(w.x(1), 0.5);
    // A failing program, one that leaves no answer, one that cannot start, a
    // mismatching answer: each ends the run.
    for (const std::string args : {" 6 0.5 2 ", " -1 0.5 0 ", " 7 0.5 0 "}) {
        damping_fit::cmd_solver = std::string(TARVIK_DFIT_STUB) + " " + std::to_string(size) + args;
        EXPECT_EXIT(damping_fit::damping_fit_exchange(w), ::testing::ExitedWithCode(1), "") << args;
    }
    damping_fit::cmd_solver = dir.file("no_such_solver") + " ";
    EXPECT_EXIT(damping_fit::damping_fit_exchange(w), ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(fs::exists("dfit_x.bin"));
}

TEST_F(DampingFit, EmptyFitWritesHeaderOnlyFiles) {
    load(model({{"rod", 1, 2, ""}}, "begin damping_fit;\n  damping_file ./fit.bin;\nend damping_fit;\n"));
    damping_fit::fit_work_type w;
    damping_fit::damping_fit_setup(w);
    damping_fit::damping_fit_equations(w);
    EXPECT_EQ(w.n, 0);
    damping_fit::cmd_solver = std::string(TARVIK_DFIT_STUB) + " " + std::to_string(8 + 16 * w.nm) + " 0 0 0 ";
    damping_fit::damping_fit_exchange(w);
    EXPECT_EQ(bytes_of("dfit_a.bin").size(), 8u + 16u * static_cast<unsigned>(w.nm));
    damping_fit::damping_fit_write(w);
    const auto d = bytes_of("fit.bin");
    ASSERT_EQ(d.size(), 12u);
    EXPECT_EQ(at<std::int32_t>(d, 0), 1);
    EXPECT_EQ(at<std::int32_t>(d, 4), 0);
    EXPECT_EQ(at<std::int32_t>(d, 8), 256);
}

TEST_F(DampingFit, ExchangeFileOfTwoFitsOfThreeModes) {
    // NM = 6 rows (two fits of three modes), N = 12 columns (one fitted body
    // of two elements): 8 + 8 * 6 * (12 + 2) = 680 bytes.
    const double wfirst[3] = {1.0, 0.0, 1.0}, wsecond[3] = {0.0, 1.0, 0.0};
    for (const double* wv : {wsecond, wfirst}) {  // the fit made last stands first
        auto f = std::make_unique<damping_fit::damping_fit_type>();
        f->nmodes = 3;
        f->weight.allocate(3);
        for (int j = 1; j <= 3; ++j) f->weight(j) = wv[j - 1];
        f->next = std::move(damping_fit::damping_fits);
        damping_fit::damping_fits = std::move(f);
    }
    damping_fit::fit_work_type w;
    w.nm = 6;
    w.n = 12;
    w.totsys.allocate(6, 12);
    w.trgsys.allocate(6);
    for (int c = 1; c <= 12; ++c)
        for (int r = 1; r <= 6; ++r) w.totsys(r, c) = r + 100.0 * c;
    for (int r = 1; r <= 6; ++r) w.trgsys(r) = -0.5 * r;
    {
        std::ofstream x("dfit_x.bin", std::ios::binary);
        const std::int32_t h[2] = {12, 1};
        x.write(reinterpret_cast<const char*>(h), 8);
        for (int i = 1; i <= 12; ++i) {
            const double v = 0.125 * i;
            x.write(reinterpret_cast<const char*>(&v), 8);
        }
    }
    damping_fit::damping_fit_exchange(w);
    const auto a = bytes_of("dfit_a.bin");
    ASSERT_EQ(a.size(), 680u);
    EXPECT_EQ(at<std::int32_t>(a, 0), 6);
    EXPECT_EQ(at<std::int32_t>(a, 4), 12);
    // Column by column: entry (r, c) at 8 + 8 (6 (c - 1) + r - 1).
    EXPECT_EQ(at<double>(a, 8), 101.0);
    EXPECT_EQ(at<double>(a, 8 + 8 * (6 * 4 + 2)), 503.0);
    EXPECT_EQ(at<double>(a, 8 + 8 * 71), 1206.0);
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(at<double>(a, 584 + 8 * (r - 1)), -0.5 * r) << r;
    const double weights[6] = {1.0, 0.0, 1.0, 0.0, 1.0, 0.0};
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(at<double>(a, 632 + 8 * (r - 1)), weights[r - 1]) << r;
    EXPECT_EQ(w.x(12), 1.5);
}

TEST_F(DampingFit, AnswerThatGivesNoFiniteDampingEndsTheRunWithoutADampingFile) {
    // One coefficient of element 2 of the rod not a number, infinite, or so
    // large that its element damping overflows: no damping file may carry it.
    load(model({{"rod", 1, 2, "./fit.bin"}},
               "begin damping_fit;\n  damping_file ./fit.bin;\n  mode_damp 1 0.02;\nend damping_fit;\n"));
    damping_fit::fit_work_type w;
    damping_fit::damping_fit_setup(w);
    damping_fit::damping_fit_equations(w);
    ASSERT_EQ(w.n, 12);
    for (const double bad : {std::nan(""), HUGE_VAL, std::numeric_limits<double>::max()}) {
        captured_log log(dir);
        {
            std::ofstream x("dfit_x.bin", std::ios::binary);
            const std::int32_t h[2] = {12, 1};
            x.write(reinterpret_cast<const char*>(h), 8);
            for (int i = 1; i <= 12; ++i) {
                const double v = i == 9 ? bad : 0.002;
                x.write(reinterpret_cast<const char*>(&v), 8);
            }
        }
        damping_fit::damping_fit_exchange(w);
        EXPECT_EXIT(
            {
                damping_fit::damping_fit_write(w);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "")
            << bad;
        EXPECT_TRUE(log.has("Damping fit: the fitted damping of element 2 of body rod is not finite")) << bad;
        EXPECT_FALSE(fs::exists("fit.bin")) << bad;
    }
}

TEST_F(DampingFit, TwinOfABodyThatIsNotFittedEndsTheRun) {
    // The twin names the fit's damping file, its master (the lower body
    // number) does not: the twin has no columns to add to.
    load(model({{"tower", 1, 2, ""}, {"twin", 1, 2, "./fit.bin"}},
               "begin damping_fit;\n  damping_file ./fit.bin;\n  twin_bodies twin tower;\nend damping_fit;\n"));
    EXPECT_EXIT(
        {
            damping_fit::fit_work_type w;
            damping_fit::damping_fit_setup(w);
            damping_fit::damping_fit_equations(w);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(DampingFit, DampingFileThatCannotBeWrittenEndsTheRun) {
    // The device opens but takes no byte; the fit must not end as if the
    // file were written.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    load(model({{"rod", 1, 2, ""}}, "begin damping_fit;\n  damping_file ./fit.bin;\nend damping_fit;\n"));
    damping_fit::fit_work_type w;
    damping_fit::damping_fit_setup(w);
    damping_fit::damping_fit_equations(w);
    damping_fit::damp_file = "/dev/full";
    EXPECT_EXIT(
        {
            damping_fit::damping_fit_write(w);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(DampingFit, WholeFitThenARunWithTheDampingFile) {
    // A tower of 10 elements, a twin of it, and the stub answering beta for
    // every coefficient: the fitted damping is beta K element by element.
    const double beta = 0.002;
    const int nm = 120, n = 60;
    const long long size = 8 + 8LL * nm * (n + 2);
    const std::string m = model({{"tower", 1, 10, "./fit.bin"}, {"twin", 1, 10, "./fit.bin"}},
                                "begin damping_fit;\n  damping_file ./fit.bin;\n  twin_bodies twin tower;\n" +
                                    stub(size, n, beta, 0) + "end damping_fit;\n");
    EXPECT_EXIT(
        {
            captured_log log(dir);
            load(m);
            damping_fit::damping_fit_define();
        },
        ::testing::ExitedWithCode(1), "");
    const std::string logged = [&] {
        std::ifstream in(dir.file("captured.log"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_NE(logged.find(" Damping fit completed - stopping (temporarily)"), std::string::npos) << logged;

    const auto d = bytes_of("fit.bin");
    ASSERT_EQ(d.size(), 12u + 2u * (260u + 1152u * 10u));
    EXPECT_EQ(at<std::int32_t>(d, 4), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()) + 12, 5), "tower");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data()) + 12 + 260 + 11520, 4), "twin");

    // A second run takes the matrices back ("fie"): C = beta K per element,
    // symmetric, nothing for the rigid motions of an element.
    reset();
    fs::current_path(dir.path());
    load(m);
    const structur_type& st = *structure_typesnvars::gpstrc;
    for (int b = 1; b <= 2; ++b) {
        const body_type& bd = st.body(b);
        EXPECT_EQ(bd.damping_type, "fie");
        for (int e = 1; e <= 10; ++e) {
            const auto& c = bd.elem(e).cbody;
            const auto& k = bd.elem(e).kbody;
            double kmax = 0.0;
            for (int j = 1; j <= 12; ++j)
                for (int i = 1; i <= 12; ++i) kmax = std::max(kmax, std::abs(k(i, j)));
            for (int j = 1; j <= 12; ++j)
                for (int i = 1; i <= 12; ++i) {
                    EXPECT_NEAR(c(i, j), beta * k(i, j), 1e-9 * beta * kmax) << b << " " << e << " " << i << " " << j;
                    EXPECT_EQ(c(i, j), c(j, i));
                }
        }
    }
    // A rigid motion of an element (translation along x, rotation about z)
    // has no damping.
    for (int e = 1; e <= 10; ++e) {
        const auto& c = st.body(1).elem(e).cbody;
        const auto& g = st.body(1).elem(e).geometry;
        double u[12] = {1.0, 0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 0};
        double w[12] = {0, 0, 0, 0, 0, 1.0, -g.r12(2), g.r12(1), 0, 0, 0, 1.0};
        for (int i = 1; i <= 12; ++i) {
            double cu = 0.0, cw = 0.0;
            for (int j = 1; j <= 12; ++j) {
                cu += c(i, j) * u[j - 1];
                cw += c(i, j) * w[j - 1];
            }
            EXPECT_NEAR(cu, 0.0, 1e-6 * beta * 1e13) << e << " " << i;
            EXPECT_NEAR(cw, 0.0, 1e-6 * beta * 1e13) << e << " " << i;
        }
    }
    farray<double, 2> read;
    read.allocate(12, 12);
    timoshenko::read_damp_file_edamp("fit.bin", "twin", 10, read);
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) EXPECT_EQ(read(i, j), st.body(1).elem(10).cbody(i, j));

    // The damped modes of the run: damping ratio beta omega / 2 (stiffness
    // proportional damping), and the fit's own equations predicted it.
    modalsys::modalsys_type sys;
    sys.ibody_subset.allocate(2);
    sys.ibody_subset(1) = 1;
    sys.ibody_subset(2) = 2;
    modalsys::modalsys_defsys(sys);
    modalsys::modalsys_solve(sys, true, sys.nind);
    int checked = 0;
    for (int k = 1; k <= sys.nind; ++k) {
        const std::complex<double> l = (*sys.eval)(k);
        const double omega = std::abs(l);
        if (l.imag() == 0.0 || omega > 500.0) continue;
        const double zeta = -l.real() / omega;
        EXPECT_NEAR(zeta / (beta * omega / 2.0), 1.0, 1e-6) << "mode " << k;
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

}  // namespace
