// Bounded fuzzing of the readers of data files with damaged and hostile
// input: the operational data files (plain and with controller matrices),
// the modal binary files, the unformatted records and free-format numbers
// underneath them, and the binary array files.
//
// The test suite runs a short pass of each with fixed seeds. A long pass is
// run by hand, best in the sanitizer build:
//   TARVIK_FUZZ_CASES=20000 [TARVIK_FUZZ_SEED=1] ./test_driver --gtest_filter='Hostile*'
// Each case is bounded in time (an alarm ends the process) and the process
// in memory (its address space; in the sanitizer build the allocator's own
// limit, max_allocation_size_mb of ASAN_OPTIONS); before each case its input is written to
// <temporary folder>/current_case, and the folder is printed at the start, so
// that a crash or a hang leaves the input that caused it behind.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <regex>

#include "analysis/compute_stability_mod.h"
#include "driver_test_support.h"
#include "tests/support/memory_limit.h"
#include "model/modules/utils.h"
#include "utils/utils/ffread.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_file;
using driver_test::write_text;

long cases_from_env(long dflt) {
    const char* s = std::getenv("TARVIK_FUZZ_CASES");
    return s ? std::max(1L, std::atol(s)) : dflt;
}

// The fixed seed of a fuzzer, shifted by TARVIK_FUZZ_SEED for another run.
unsigned seed(unsigned base) {
    const char* s = std::getenv("TARVIK_FUZZ_SEED");
    return base + (s ? static_cast<unsigned>(std::atol(s)) : 0u);
}

class HostileFiles : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        std::printf("fuzz folder: %s\n", dir_.c_str());
        std::fflush(stdout);
        // The process may grow by 1 GB at most (a test of its own under ctest).
        if (test_support::address_cap_works) test_support::cap_address_space(1024);
    }
    void TearDown() override {
        ::alarm(0);
        DriverTest::TearDown();
    }
    // Keeps the case on disk (for a crash) and starts its clock; a case that
    // hangs is ended by the alarm, which ends the process.
    void begin_case(const std::string& bytes, const std::string& label) {
        write_text(path("current_case"), bytes);
        write_text(path("current_label"), label);
        start_ = std::chrono::steady_clock::now();
        ::alarm(30);
    }
    // A case that takes longer than a few seconds is a hang in the making.
    void end_case(const std::string& label) {
        ::alarm(0);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        EXPECT_LT(s, 5.0) << label;
    }
    std::uintmax_t log_size() {
        units::flush(log_unit_);
        return std::filesystem::file_size(log_path_);
    }

    std::chrono::steady_clock::time_point start_;
};

// ---- text pieces -------------------------------------------------------------

const std::vector<std::string> count_words = {
    "0", "1", "2", "3", "5", "-1", "-2147483648", "2147483647", "2147483648", "1000000", "1000001", "NaN",
    "nan", "abc", "3.0", "1e3", "1D2", "+2", "3*1", "0x3", "''", "'3'", "/", "2,", "99999999999999999999",
    std::string("2\0x", 3), "\v2", "2\f"};
const std::vector<std::string> value_words = {
    "8.0", "1.5D3", "-2d-1", "1e308", "1e-400", "1e999", "-1D999", ".5", "5.", "+3", "-0", "2*4.5",
    "2000000000*1", "2147483647*0", "0*1", "-1*2", "*", "3*", "/", "x", "NaN", "inf", "'q'", "\"a b\"",
    "'unterminated", "1.2.3", "e5", "1e", "--1", "0.1E+0000000000000000000000001", std::string("7\0", 2),
    "12345678901234567890", "1,,2", "9", "60", "-90"};
const std::vector<std::string> seps = {" ", "\t", ",", " , ", "  ", ",,", " \t "};
const std::vector<std::string> ends = {"\n", "\r\n", "\r", "", std::string("\0\n", 2), "\n\n"};

template <class R>
const std::string& pick(R& rng, const std::vector<std::string>& v) {
    return v[std::uniform_int_distribution<std::size_t>(0, v.size() - 1)(rng)];
}

std::string value_line(std::mt19937& rng, int nvalues) {
    std::string l;
    if (rng() % 4 == 0) l += " ";
    for (int k = 0; k < nvalues; ++k) {
        if (k) l += pick(rng, seps);
        l += rng() % 3 ? std::to_string(static_cast<int>(rng() % 200) - 100) + (rng() % 2 ? ".5" : "")
                       : pick(rng, value_words);
    }
    if (rng() % 20 == 0) l += std::string(250 + rng() % 20, ' ') + "1 2 3";
    return l;
}

// A damaged copy: bytes flipped, inserted, removed or the text cut.
std::string mutate(std::mt19937& rng, std::string s) {
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const std::size_t at = rng() % s.size();
        switch (rng() % 5) {
            case 0: s[at] = static_cast<char>(rng() & 0xff); break;
            case 1: s.insert(at, 1, static_cast<char>("\0\t\r\n ,/*dD"[rng() % 11])); break;
            case 2: s.erase(at, 1); break;
            case 3: s.resize(at); break;
            default: s.insert(at, pick(rng, value_words)); break;
        }
    }
    return s;
}

std::string operational_text(std::mt19937& rng, bool controller) {
    std::string t;
    if (rng() % 5 == 0) t += pick(rng, ends);
    int n = 0;
    if (rng() % 3 == 0) {
        t += pick(rng, count_words);
        n = 3;
    } else {
        n = static_cast<int>(rng() % 4);
        t += std::to_string(n);
    }
    int nvalues = 3;
    if (controller) {
        int h[3];
        for (int& x : h) x = static_cast<int>(rng() % 3);
        nvalues = 3 + h[0] * (h[0] + h[1] + h[2]) + h[2] * h[1];
        for (int x : h) {
            t += rng() % 4 == 0 ? pick(rng, ends) : pick(rng, seps);
            t += rng() % 8 == 0 ? pick(rng, count_words) : std::to_string(x);
        }
    }
    if (rng() % 2) t += "   wind speed [m/s]  pitch [deg]";
    t += pick(rng, ends);
    const int lines = static_cast<int>(rng() % 6);
    for (int k = 0; k < lines; ++k) {
        const int nv = rng() % 3 ? nvalues + static_cast<int>(rng() % 3) - 1 : static_cast<int>(rng() % 8);
        t += value_line(rng, std::max(nv, 0));
        t += k + 1 == lines && rng() % 3 == 0 ? std::string() : pick(rng, ends);
    }
    if (rng() % 4 == 0) t = mutate(rng, t);
    return t;
}

// ---- operational data files ------------------------------------------------

TEST_F(HostileFiles, OperationalDataFiles) {
    std::mt19937 rng(seed(20240611));
    const long ncases = cases_from_env(1000);
    const std::string name = path("op.dat");
    for (long c = 0; c < ncases; ++c) {
        const bool controller = c % 2 == 1;
        const std::string text = operational_text(rng, controller);
        const std::string label = "case " + std::to_string(c) + (controller ? " (controller)" : "");
        begin_case(text, label);
        write_text(name, text);
        // The table of an earlier read.
        system_data::operation_data.deallocate();
        system_data::operation_data.allocate(3, 1);
        system_data::operation_data(1, 1) = 1234.5;
        model_data::nopstate = 1;
        quenmarglobals::error_flag = false;
        const auto log_before = log_size();
        if (controller)
            filehandling_mod::read_operational_controller_data_file(name);
        else
            filehandling_mod::read_operational_data_file(name);
        end_case(label);
        EXPECT_EQ(units::unit_of(name), -1) << label << ": file left open";
        const auto& t = system_data::operation_data;
        if (quenmarglobals::error_flag) {
            EXPECT_GT(log_size(), log_before) << label << ": failure without a log line";
            const bool unchanged = t.allocated() && t.size(1) == 3 && t.size(2) == 1 && t(1, 1) == 1234.5 &&
                                   model_data::nopstate == 1;
            const bool released = !t.allocated() && model_data::nopstate == 0;
            EXPECT_TRUE(unchanged || released) << label << ": half-filled table after a failure";
        } else {
            // A read that succeeds logs nothing but, for a comma between two
            // digits, the one warning of the file.
            if (log_size() != log_before) {
                const auto lines = log_lines();
                ASSERT_FALSE(lines.empty()) << label;
                EXPECT_NE(lines.back().find("*** WARNING *** A comma \",\" stands between two digits in file " + name),
                          std::string::npos)
                    << label << ": " << lines.back();
                EXPECT_LE(log_size() - log_before, lines.back().size() + 1) << label;
            }
            ASSERT_TRUE(t.allocated()) << label;
            EXPECT_EQ(t.size(2), std::max(model_data::nopstate, 0)) << label;
            const long long nx = system_data::ndim_xc, nu = system_data::nops_u, ny = system_data::nops_y;
            EXPECT_EQ(t.size(1), controller ? 3 + nx * (nx + ny + nu) + ny * nu : 3) << label;
            for (int k = 0; k < t.size(); ++k) EXPECT_TRUE(std::isfinite(t.data()[k])) << label;
        }
        if (HasFailure()) {
            ADD_FAILURE() << "input: [" << text << "]";
            return;
        }
    }
}

// ---- modal binary files ------------------------------------------------------

// The loaded state that a failed load must leave as it was.
struct modal_state {
    int npoints, nmodes, nopstate, naemodes;
    bool blade_only, vs_wind;
    std::vector<double> oper, freq, aefreq, opdata;
    double torque;

    static std::vector<double> copy(const farray<double, 2>& a) {
        return a.allocated() ? std::vector<double>(a.data(), a.data() + a.size()) : std::vector<double>{-1};
    }
    static modal_state now() {
        modal_state s;
        s.npoints = system_data::npoints;
        s.nmodes = result_data::nmodes;
        s.nopstate = model_data::nopstate;
        s.naemodes = result_data::naemodes;
        s.blade_only = system_data::blade_only;
        s.vs_wind = system_data::modal_vs_wind;
        s.oper = copy(result_data::modal_oper_data);
        s.freq = copy(result_data::modalfreq);
        s.aefreq = copy(result_data::aeroelas_freq);
        s.opdata = copy(system_data::operation_data);
        s.torque = model_data::substructure.allocated() ? model_data::substructure(3).opstate(1).torque : 0.0;
        return s;
    }
    bool operator==(const modal_state&) const = default;
};

class HostileModalFiles : public HostileFiles {
protected:
    void structural(int n, int m, int d) { driver_test::make_structural_modes(n, m, d); }
    void aeroelastic(int p, int m) {
        driver_test::make_blade_model(p, 2, 2, 3);
        system_data::naerostates_ds = 1;
        system_data::naeroforces = 2;
        result_data::naemodes = m;
        system_data::operation_data.allocate(3, p);
        for (int k = 0; k < system_data::operation_data.size(); ++k) system_data::operation_data.data()[k] = k + 0.5;
        compute_stability_mod::init_compute_stability();
        model_data::substructure(3).opstate(1).torque = 77.0;
    }
    // Loads every damaged form of `good`; a failed load must change nothing.
    void damage_and_load(const std::string& good, const std::string& file, long random_cases) {
        filehandling_mod::filename = "  " + file;
        std::mt19937 rng(seed(77 + static_cast<unsigned>(good.size())));
        auto run = [&](const std::string& bytes, const std::string& label, bool must_fail) {
            begin_case(bytes, label);
            write_text(file, bytes);
            const modal_state before = modal_state::now();
            quenmarglobals::error_flag = false;
            filehandling_mod::loadmodaldata();
            end_case(label);
            EXPECT_EQ(units::unit_of(file), -1) << label << ": file left open";
            if (must_fail) {
                EXPECT_TRUE(quenmarglobals::error_flag) << label;
            }
            if (quenmarglobals::error_flag) {
                EXPECT_TRUE(modal_state::now() == before) << label << ": state changed";
            }
            return !HasFailure();
        };
        // Cut at every byte.
        for (std::size_t n = 0; n < good.size(); ++n)
            if (!run(good.substr(0, n), "cut at " + std::to_string(n), true)) return;
        // Each length marker set to values that disagree with the record.
        const std::int32_t specials[] = {0, 1, -1, 7, 8, 16, 0x7fffffff, static_cast<std::int32_t>(0x80000000u),
                                         0x40000000, static_cast<std::int32_t>(good.size())};
        for (std::size_t at = 0; at + 4 <= good.size(); at += 4)
            for (std::int32_t v : specials) {
                std::string b = good;
                std::memcpy(b.data() + at, &v, 4);
                if (!run(b, "word " + std::to_string(at) + " = " + std::to_string(v), false)) return;
            }
        // Random flips, inserted and removed bytes, garbage after the end.
        for (long c = 0; c < random_cases; ++c) {
            std::string b = good;
            const int edits = 1 + static_cast<int>(rng() % 3);
            for (int e = 0; e < edits; ++e) {
                const std::size_t at = rng() % b.size();
                switch (rng() % 4) {
                    case 0: b[at] = static_cast<char>(rng() & 0xff); break;
                    case 1: b.insert(at, 1, static_cast<char>(rng() & 0xff)); break;
                    case 2: b.erase(at, 1); break;
                    default: b += std::string(1 + rng() % 16, static_cast<char>(rng() & 0xff)); break;
                }
                if (b.empty()) b = good;
            }
            if (!run(b, "random " + std::to_string(c), false)) return;
        }
    }
};

TEST_F(HostileModalFiles, StructuralFile) {
    structural(2, 2, 3);
    system_data::modal_vs_wind = true;
    const std::string file = path("B_struc_Modal.qnd");
    filehandling_mod::filename = file;
    filehandling_mod::savemodaldata_cmdline();
    const std::string good = read_file(file);
    ASSERT_FALSE(good.empty());
    structural(1, 1, 3);  // other results in memory
    damage_and_load(good, file, cases_from_env(300));
    // A folder where the file is expected.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    const modal_state before = modal_state::now();
    quenmarglobals::error_flag = false;
    filehandling_mod::loadmodaldata();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(modal_state::now() == before);
}

TEST_F(HostileModalFiles, AeroelasticFile) {
    aeroelastic(2, 2);
    filehandling_mod::aeroelas_results = true;
    const std::string file = path("B_Modal.qmd");
    filehandling_mod::filename = file;
    filehandling_mod::savemodaldata_cmdline();
    const std::string good = read_file(file);
    ASSERT_FALSE(good.empty());
    ASSERT_FALSE(quenmarglobals::error_flag);
    // Other results in memory, in a model with room for more points.
    aeroelastic(3, 1);
    damage_and_load(good, file, cases_from_env(300));
}

// ---- records, free-format numbers, binary arrays ------------------------------

TEST_F(HostileFiles, UnformattedRecords) {
    std::mt19937 rng(seed(4242));
    const std::string file = path("rec.bin");
    for (long c = 0, n = cases_from_env(1000); c < n; ++c) {
        std::string b;
        const int nrec = static_cast<int>(rng() % 4);
        for (int r = 0; r < nrec; ++r) {
            std::int32_t len = static_cast<std::int32_t>(rng() % 24);
            std::string data(static_cast<std::size_t>(len), 'x');
            std::int32_t head = len, tail = len;
            if (rng() % 3 == 0) head = static_cast<std::int32_t>(rng());
            if (rng() % 3 == 0) tail = static_cast<std::int32_t>(rng() % 32);
            b.append(reinterpret_cast<const char*>(&head), 4).append(data).append(reinterpret_cast<const char*>(&tail), 4);
        }
        if (rng() % 2 && !b.empty()) b.resize(rng() % b.size());
        const std::string label = "records " + std::to_string(c);
        begin_case(b, label);
        write_text(file, b);
        ASSERT_EQ(units::open(61, file, units::action::read), 0);
        std::vector<unsigned char> rec;
        std::size_t total = 0;
        int st = 0;
        for (int k = 0; k < 16 && (st = units::read_record(61, rec)) == 0; ++k) {
            total += rec.size() + 8;
            EXPECT_LE(total, b.size()) << label;
        }
        EXPECT_LE(rec.capacity(), b.size() + 64) << label << ": buffer larger than the file";
        units::close(61);
        end_case(label);
        if (HasFailure()) return;
    }
}

TEST_F(HostileFiles, FreeFormatNumbers) {
    std::mt19937 rng(seed(99));
    const std::regex real_re(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eEdD][+-]?[0-9]+)?)");
    const std::regex int_re(R"([+-]?[0-9]+)");
    for (long c = 0, n = cases_from_env(2000); c < n; ++c) {
        std::string w = rng() % 2 ? pick(rng, value_words) : pick(rng, count_words);
        if (rng() % 3 == 0) w = mutate(rng, w);
        const std::string label = "word " + std::to_string(c);
        begin_case(w, label);
        double x = 0;
        int i = 0;
        const bool real_ok = ffread::to_real(w, x);
        const bool int_ok = ffread::to_int(w, i);
        // Every accepted text has the form of a number; a real is finite.
        if (real_ok) {
            EXPECT_TRUE(std::regex_match(w, real_re) && std::isfinite(x)) << label << " [" << w << "]";
        }
        if (int_ok) {
            EXPECT_TRUE(std::regex_match(w, int_re)) << label << " [" << w << "]";
        }
        // Lines of such words, read as a few values.
        std::string line;
        for (int k = 0, nw = static_cast<int>(rng() % 6); k < nw; ++k)
            line += (k ? pick(rng, seps) : "") + (rng() % 2 ? pick(rng, value_words) : pick(rng, count_words));
        begin_case(line, label + " line");
        std::vector<double> v;
        const int need = static_cast<int>(rng() % 5);
        // A read that succeeds gives the values asked for; one that fails
        // keeps only those read before it.
        if (ffread::reals_from(line, need, v) == 0) {
            EXPECT_EQ(v.size(), static_cast<std::size_t>(need)) << label;
        } else {
            EXPECT_LT(v.size(), static_cast<std::size_t>(need)) << label;
        }
        end_case(label);
        if (HasFailure()) return;
    }
}

TEST_F(HostileFiles, BinaryArrays) {
    std::mt19937 rng(seed(31337));
    const std::string file = path("a.bin");
    for (long c = 0, n = cases_from_env(1000); c < n; ++c) {
        std::string b;
        std::int32_t head[2] = {2, 3};
        if (rng() % 3 == 0) head[0] = static_cast<std::int32_t>(rng());
        if (rng() % 3 == 0) head[1] = static_cast<std::int32_t>(rng() % 5) - 1;
        b.append(reinterpret_cast<const char*>(head), 8);
        b.append(std::string(rng() % 64, '\x3f'));
        if (rng() % 4 == 0) b.resize(rng() % (b.size() + 1));
        const std::string label = "array " + std::to_string(c);
        begin_case(b, label);
        write_text(file, b);
        farray<double, 2> a;
        a.allocate(2, 3);
        a = -7.0;
        const int st = utils::read_array(2, 3, a, file);
        const bool fits = b.size() >= 8 + 48 && head[0] == 2 && head[1] == 3;
        EXPECT_EQ(st == utils::read_array_ok, fits) << label;
        if (st != utils::read_array_ok) {
            for (int k = 0; k < 6; ++k) EXPECT_EQ(a.data()[k], -7.0) << label;
        }
        end_case(label);
        if (HasFailure()) return;
    }
}

}  // namespace
