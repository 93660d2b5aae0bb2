// Fixtures of the driver tests: a fresh temporary folder with a log file,
// whole-file reads, and a small analysis model (one blade body) filled with
// known values.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "driver/filehandling_mod.h"
#include "driver/initialization_mod.h"
#include "driver/tarvik2s_driver.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "tests/support/test_data.h"
#include "tests/support/clamped_tower.h"

namespace driver_test {

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path);
    std::string l;
    while (std::getline(f, l)) lines.push_back(l);
    return lines;
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// One of the lines is `line`.
inline bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// One of the lines holds `text`.
inline bool contains_text(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// A text right-aligned in a field of w characters (an Aw field whose text fits).
inline std::string ra(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : std::string(w - s.size(), ' ') + s;
}

// Fields of width w, each holding one of the texts right-aligned.
inline std::string fields(const std::vector<std::string>& texts, std::size_t w) {
    std::string l;
    for (const auto& t : texts) l += ra(t, w);
    return l;
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// The numbers of a result table, one row per line; title lines (first
// character after the blanks "#") and empty lines are skipped.
inline std::vector<std::vector<double>> read_table(const std::string& path) {
    std::vector<std::vector<double>> rows;
    for (const auto& l : read_lines(path)) {
        const auto k = l.find_first_not_of(' ');
        if (k == std::string::npos || l[k] == '#') continue;
        std::istringstream s(l);
        std::vector<double> row;
        for (double x; s >> x;) row.push_back(x);
        rows.push_back(row);
    }
    return rows;
}

// Runs the program in a child process from the folder `cwd`, with its
// standard output going to the file `out`; the child ends with status 0
// when the run ended without error, 1 otherwise.
inline void run_program(const std::string& cwd, const std::vector<std::string>& args, const std::string& out) {
    EXPECT_EXIT(
        {
            if (::chdir(cwd.c_str()) != 0) std::_Exit(90);
            if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(91);
            std::vector<const char*> argv{"tarvik2s"};
            for (const auto& a : args) argv.push_back(a.c_str());
            const int status = tarvik2s_driver::run(static_cast<int>(argv.size()), argv.data());
            std::fflush(stdout);
            std::_Exit(status == 0 ? 0 : 1);
        },
        [](int) { return true; }, "");
}

// The frequencies (Hz) of the eigenvalues of a result file of the program
// whose imaginary part is above zero, ascending; a line that does not start
// with two numbers is passed over.
inline std::vector<double> eigenvalue_frequencies(const std::string& path) {
    constexpr double two_pi = 6.283185307179586;
    std::vector<double> f;
    for (const auto& line : read_lines(path)) {
        std::istringstream in(line);
        double re = 0.0, im = 0.0;
        if (in >> re >> im && im > 0.0) f.push_back(im / two_pi);
    }
    std::sort(f.begin(), f.end());
    return f;
}

// Runs the program on a model in a child process from the folder `cwd`, with
// its standard output going to the file `out`; the run must end with exit
// status 0.
inline void run_model_ok(const std::string& cwd, const std::string& model, const std::string& out) {
    const auto run = [&] {
        if (::chdir(cwd.c_str()) != 0) std::_Exit(90);
        if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(91);
        const char* argv[] = {"tarvik2s", model.c_str()};
        const int status = tarvik2s_driver::run(2, argv);
        std::fflush(stdout);
        std::_Exit(status);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// The model text with gravity 0 in every main body of one body.
using clamped_tower::without_gravity;

// A model folder of the repository copied into `work` (the model file and
// its data folder), so that the run writes its results there.
inline void copy_model(const std::filesystem::path& from, const std::string& work) {
    std::filesystem::create_directories(work);
    std::filesystem::copy(from, work, std::filesystem::copy_options::recursive);
}

// A temporary folder with a log file on its own unit; the globals that the
// driver tests touch are set back to their start-up values.
class DriverTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvik_driver_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        log_path_ = dir_ + "/test.log";
        saved_log_unit_ = logging::logfile_unit;
        log_unit_ = 7711;
        ASSERT_EQ(units::open(log_unit_, log_path_, units::action::write), 0);
        logging::logfile_unit = log_unit_;
        initialization_mod::initialize_vars();
        quenmarglobals::error_flag = false;
        quenmarglobals::steadystate_computed = false;
        system_data::precision = false;
        system_data::compute_grads = false;
        system_data::blade_only = false;
        system_data::nflaps_dof = 0;
        system_data::operation_data.deallocate();
        model_data::substructure.deallocate();
        filehandling_mod::file_opened = true;
        filehandling_mod::aeroelas_results = false;
    }
    void TearDown() override {
        units::close(log_unit_);
        logging::logfile_unit = saved_log_unit_;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // The physics models of tests/data/physics and their data files in the
    // folder "physics" of the test (the program writes its log and results
    // beside the model file).
    std::string copy_physics_models() const {
        const std::string work = path("physics");
        std::filesystem::copy(std::filesystem::path(test_support::test_data_dir()) / "physics", work,
                              std::filesystem::copy_options::recursive);
        return work;
    }
    // The clamped tower of tests/data/physics (a model that translates in a
    // moment) as the model file `name` in the folder "physics" of the test,
    // with `commands` as its analysis commands; returns the folder.
    std::string physics_model_with_commands(const std::string& name, const std::vector<std::string>& commands) const {
        const std::string work = path("physics");
        if (!std::filesystem::exists(work)) copy_physics_models();
        std::string text = read_file(work + "/clamped_tower.wmx");
        const auto from = text.find("  compute_structural_modal_analysis");
        const auto to = text.find("end quenmar2;");
        std::string block;
        for (const auto& c : commands) block += "  " + c + "\n";
        if (from != std::string::npos && to != std::string::npos) text.replace(from, to - from, block);
        write_text(work + "/" + name, text);
        return work;
    }
    std::vector<std::string> log_lines() {
        units::flush(log_unit_);
        return read_lines(log_path_);
    }

    std::string dir_;
    std::string log_path_;
    int log_unit_ = 0;
    int saved_log_unit_ = 0;
};

inline mat33 identity() {
    mat33 m;
    for (int i = 1; i <= 3; ++i) m(i, i) = 1.0;
    return m;
}

// Rotation by a about the third axis.
inline mat33 r3(double a) {
    mat33 m = identity();
    m(1, 1) = std::cos(a);
    m(2, 1) = std::sin(a);
    m(1, 2) = -std::sin(a);
    m(2, 2) = std::cos(a);
    return m;
}

// A quarter turn about the third axis with exact entries: e1 = (0,1,0),
// e2 = (-1,0,0), e3 = (0,0,1).
inline mat33 quarter_turn() {
    mat33 z;
    z(2, 1) = 1.0;
    z(1, 2) = -1.0;
    z(3, 3) = 1.0;
    return z;
}

// An analysis model of three substructures; substructure 3 has one blade
// body with `nelem` elements and `nsec` aerodynamic sections, and states 0
// to `npoints`; every frame is the unit matrix.
inline void make_blade_model(int npoints, int nelem, int nsec, int ndofs = 12) {
    auto& sub = model_data::substructure;
    sub.allocate(3);
    model_data::nopstate = npoints;
    system_data::ndofs = ndofs;
    for (int i = 1; i <= 3; ++i) {
        auto& s = sub(i);
        s.nbodies = i == 3 ? 1 : 0;
        s.opstate.allocate(bnd{0, npoints});
    }
    auto& s3 = sub(3);
    s3.body_data.allocate(1);
    s3.body_aero_data.allocate(1);
    auto& b = s3.body_data(1);
    b.nelem = nelem;
    b.element_data.allocate(nelem);
    for (int e = 1; e <= nelem; ++e) {
        auto& ed = b.element_data(e);
        ed.length = 2.0;
        ed.s_end = 2.0 * e;
        ed.idof_global.allocate(6);
        for (int d = 1; d <= 6; ++d) ed.idof_global(d) = 6 * (e - 1) + d;
    }
    auto& a = s3.body_aero_data(1);
    a.naerosections = nsec;
    a.aerosec_data.allocate(nsec);
    for (int i = 1; i <= nsec; ++i) {
        a.aerosec_data(i).ielem = 1;
        a.aerosec_data(i).chord = 1.0;
    }
    for (int k = 0; k <= npoints; ++k) {
        auto& o = s3.opstate(k);
        o.body_kine.allocate(1);
        o.body_kine(1).rotation = identity();
        o.body_kine(1).rotation_sub = identity();
        o.body_kine(1).element_kine.allocate(nelem);
        for (int e = 1; e <= nelem; ++e) {
            auto& ek = o.body_kine(1).element_kine(e);
            ek.rotation_rel = identity();
            ek.rotation = identity();
            for (int n = 1; n <= 3; ++n)
                for (int i = 1; i <= 3; ++i) ek.defl_rotations(i, i, n) = 1.0;
        }
        o.body_aero_state.allocate(1);
        o.body_aero_state(1).aerosec_state.allocate(nsec);
        for (int i = 1; i <= nsec; ++i) {
            o.body_aero_state(1).aerosec_state(i).rotation = identity();
            o.body_aero_state(1).aerosec_state(i).rotation_init = identity();
        }
        o.fext.allocate(ndofs);
    }
}

// Structural modal results of n points, m modes and d degrees of freedom,
// every value distinct.
inline void make_structural_modes(int n, int m, int d) {
    system_data::npoints = n;
    result_data::nmodes = m;
    system_data::ndofs = d;
    result_data::modal_oper_data.allocate(3, n);
    for (auto* a : {&result_data::modalfreq, &result_data::dampratio, &result_data::struct_modalmass})
        a->allocate(m, n);
    result_data::realmode.allocate(d, m, n);
    result_data::imagmode.allocate(d, m, n);
    double x = 1.0;
    for (int k = 1; k <= n; ++k) {
        for (int v = 1; v <= 3; ++v) result_data::modal_oper_data(v, k) = x++;
        for (int j = 1; j <= m; ++j) {
            result_data::modalfreq(j, k) = x++;
            result_data::dampratio(j, k) = x++;
            result_data::struct_modalmass(j, k) = x++;
            for (int i = 1; i <= d; ++i) {
                result_data::realmode(i, j, k) = x++;
                result_data::imagmode(i, j, k) = -(x++);
            }
        }
    }
}

}  // namespace driver_test
