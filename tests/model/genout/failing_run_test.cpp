// A host runs a small model through the time loop with an output block of
// every result format while the run fails: a controller library returns a
// value that is not a number, a controller library cannot be set up, or a
// result file takes no more rows (a small file-size limit). Each run ends with
// its error line and exit status 1, and every result file holds the rows
// written before the failure, complete and readable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "genout_test_support.h"
#include "model/dispatch/dll_calls.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/simulation_input.h"
#include "model/dispatch/genout_calls.h"
#include "model/dispatch/genout_master_output.h"
#include "model/genout/genout_tools.h"
#include "model/genout/gtsdf/gtsdf.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/multibodyproto.h"
#include "tests/model/topologi/structure_build_support.h"

namespace {

using genout_test::open_model;
using genout_test::scratch_dir;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string plugin(const std::string& name) { return std::string(TARVIK_TEST_PLUGINS) + "/" + name + ".so"; }

// The scan count of a channel list (.sel) file, from its line of counts.
int sel_scans(const std::string& path) {
    const auto sel = read_lines(path);
    if (sel.size() < 9) return -1;
    std::istringstream s(sel[8]);
    int scans = -1;
    s >> scans;
    return scans;
}

struct outcome {
    int status = -1;  // exit status, or -signal
    std::string log;
};

// The host in a child process: reads the simulation, dll and output blocks,
// sets up the libraries and the outputs and runs the time loop; a run that
// returns ends the child with status 0. fsize limits the size of every file
// the child writes (0: no limit).
outcome run_host(const scratch_dir& dir, const std::string& model, rlim_t fsize = 0) {
    const std::string path = dir.write("run.wmx", model);
    const std::string log = dir.file("run.log");
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        if (::chdir(dir.path().c_str()) != 0) _exit(90);
        if (std::freopen("console.txt", "w", stdout) == nullptr) _exit(91);
        if (fsize > 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit r{fsize, fsize};
            ::setrlimit(RLIMIT_FSIZE, &r);
        }
        units::open(97991, log, units::action::write);
        logging::logfile_unit = 97991;
        {
            open_model m(path);
            line_type line;
            command_words_type words;
            for (int init = -1;; init = 0) {
                input_tools::next_line(m.mf, line, words, init);
                const std::string& w1 = input_tools::word(words, 1);
                const std::string& w2 = input_tools::word(words, 2);
                if (w1 == "exit") break;
                if (w1 == "begin" && w2 == "simulation") simulation_input::siminput(m.mf);
                if (w1 == "begin" && w2 == "dll") dll_calls::dll_input(m.mf);
                if (w1 == "begin" && w2 == "output") {
                    genout_tools::inc_outputs(genout_typesnvars::gloutputs);
                    genout_master_output::masteroutput(
                        m.mf, genout_typesnvars::gloutputs.output(genout_typesnvars::gloutputs.count));
                }
            }
        }
        body::newmark_initialise(body::newmark);
        dll_calls::call_dll_init_all();
        genout_calls::init_output();
        multibodyproto::simulate();
        dll_calls::call_dll_close_all();
        std::exit(0);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    outcome o;
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
    o.log = read_file(log);
    return o;
}

// One output block of each format, every step from the start, with time as
// the first channel; `extra` channels more make the rows long. The text file
// is written every text_buffer rows, the HDF5 file (of the given format)
// every hdf_buffer rows.
std::string output_blocks(int extra, int text_buffer = 3000, const std::string& hdf = "gtsdf64", int hdf_buffer = 10) {
    std::string channels = "  general time ;\n";
    for (int k = 1; k <= extra; ++k) channels += "  general harmonic " + std::to_string(k) + " 0.5 0.5 ;\n";
    const std::pair<std::string, std::string> blocks[] = {
        {"text", "  buffer " + std::to_string(text_buffer) + " ;\n"},
        {"tarvik_binary", "  data_format tarvik_binary ;\n"},
        {"plyx", "  data_format plyx_int 0.0 ;\n"},
        {"hdf", "  data_format " + hdf + " ;\n  buffer " + std::to_string(hdf_buffer) + " ;\n"}};
    std::string text;
    for (const auto& [name, lines] : blocks)
        text += "begin output ;\n  filename ./res/" + name + " ;\n" + lines + channels + "end output ;\n";
    return text;
}

std::string simulation(double time_stop) {
    return "begin simulation ;\n  time_stop " + std::to_string(time_stop) +
           " ;\n  begin newmark ;\n    deltat 0.01 ;\n  end newmark ;\nend simulation ;\n";
}

std::string controller(const std::string& file, const std::string& procedure) {
    return "begin dll ;\n  begin tarvik_dll ;\n    name ctrl ;\n    filename " + file + " ;\n    dll_subroutine " +
           procedure + " ;\n    deltat 0.05 ;\n    arraysizes 1 1 ;\n    begin output ;\n      general time ;\n"
           "    end output ;\n    begin actions ;\n      general printvar ;\n    end actions ;\n"
           "  end tarvik_dll ;\nend dll ;\n";
}

// Every result file complete: the text rows whole and in time order, the
// binary and plyx files of the size their channel lists and headers give, the
// HDF5 file closed and readable through its reader; each with `rows` rows at
// least (rows at 0.01 s, 0.02 s, ...).
void expect_complete_files(const scratch_dir& dir, int rows, int nch) {
    SCOPED_TRACE("result files");
    const std::string res = dir.file("res");
    // Text: whole lines of nch fields, times 0.01 j.
    const std::string text = read_file(res + "/text.dat");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto lines = read_lines(res + "/text.dat");
    EXPECT_GE(static_cast<int>(lines.size()), rows);
    for (std::size_t j = 0; j < lines.size(); ++j) {
        std::istringstream s(lines[j]);
        std::vector<double> v;
        for (double x; s >> x;) v.push_back(x);
        ASSERT_EQ(static_cast<int>(v.size()), nch) << "text row " << j + 1;
        EXPECT_NEAR(v[0], 0.01 * static_cast<double>(j + 1), 1e-6) << "text row " << j + 1;
    }
    EXPECT_EQ(sel_scans(res + "/text.sel"), static_cast<int>(lines.size()));
    const std::string text_sel = read_file(res + "/text.sel");
    EXPECT_NE(text_sel.find(std::string(120, '_') + "\n", text_sel.size() - 121), std::string::npos);

    // Binary: 16-bit codes of every channel, channel after channel.
    const int scans = sel_scans(res + "/tarvik_binary.sel");
    EXPECT_GE(scans, rows);
    EXPECT_EQ(read_file(res + "/tarvik_binary.dat").size(), static_cast<std::size_t>(2 * nch * std::max(scans, 0)));

    // plyx_int: a header of 96 + 8 nch bytes, then the scans.
    const std::string plyx = read_file(res + "/plyx.int");
    ASSERT_GE(plyx.size(), static_cast<std::size_t>(96 + 8 * nch));
    const std::size_t data = plyx.size() - static_cast<std::size_t>(96 + 8 * nch);
    EXPECT_EQ(data % static_cast<std::size_t>(2 * nch), 0u);
    EXPECT_GE(static_cast<int>(data / static_cast<std::size_t>(2 * nch)), rows);

    // HDF5: read back through the format's reader.
    farray<double, 1> t;
    farray<double, 2> values;
    gtsdf::gtsdf_load(res + "/hdf.hdf5", t, values);
    ASSERT_GE(values.size(1), rows);
    EXPECT_EQ(values.size(2), nch - 1);  // the times stand apart
    for (int j = 1; j <= values.size(1); ++j) EXPECT_NEAR(t(j), 0.01 * j, 1e-9) << "hdf5 row " << j;
}

class FailingRun : public ::testing::Test {
protected:
    // The host reads no model file: it starts from the clean state that
    // reading a model starts from.
    void SetUp() override {
        multibodyproto::reset_model_state();
        global_vars::global_vars_init();
    }
    scratch_dir dir;
};

// The controller is called every fifth step; its sixth call (step 26)
// returns a value that is not a number.
TEST_F(FailingRun, ControllerReturnsNotANumber) {
    const outcome o = run_host(dir, simulation(1.0) + controller(plugin("nan_after"), "nan_after") + output_blocks(2) +
                                        "exit ;\n");
    EXPECT_EQ(o.status, 1) << o.log;
    EXPECT_NE(o.log.find("*** ERROR *** DLL " + plugin("nan_after") + " returned a value that is not a number"),
              std::string::npos)
        << o.log;
    expect_complete_files(dir, 25, 3);
}

// A library that does not load, and one without the procedure named: the run
// stops at the set-up, before any result file is opened.
TEST_F(FailingRun, ControllerCannotBeSetUp) {
    const std::string not_a_library = dir.write("broken.so", "not a library\n");
    struct bad {
        std::string file, procedure, message;
    };
    for (const bad& b : {bad{not_a_library, "nan_after", "DLL load failed with error"},
                         bad{plugin("nan_after"), "missing_procedure", "Symbol not found in dll: missing_procedure"}}) {
        const outcome o = run_host(dir, simulation(1.0) + controller(b.file, b.procedure) + output_blocks(2) + "exit ;\n");
        EXPECT_EQ(o.status, 1) << o.log;
        EXPECT_NE(o.log.find(b.message), std::string::npos) << o.log;
        EXPECT_FALSE(std::filesystem::exists(dir.file("res/text.dat")));
    }
}

// Every file may grow to 200 kB only (a file-size limit of the process, as a
// full disk): the text file of 40 channels, written every 10 rows, reaches it
// at about 380 rows, the others stay below it. The run stops with the error
// line; the text file holds its whole rows, its channel list says how many,
// and the other files are complete up to the stop.
TEST_F(FailingRun, ResultFileTakesNoMoreRows) {
    const int extra = 39;
    const outcome o = run_host(dir, simulation(10.0) + output_blocks(extra, 10, "gtsdf", 100) + "exit ;\n", 200000);
    EXPECT_EQ(o.status, 1) << o.log;
    EXPECT_NE(o.log.find("*** ERROR *** Error writing result file ./res/text.dat"), std::string::npos) << o.log;
    const auto lines = read_lines(dir.file("res/text.dat"));
    ASSERT_FALSE(lines.empty());
    EXPECT_GT(lines.size() * (lines.front().size() + 1), 190000u);
    expect_complete_files(dir, static_cast<int>(lines.size()), extra + 1);
}

// The HDF5 file of many channels reaches a 300 kB limit first (its 1000
// rows of 39 eight-byte values would take 312 kB), while the other files, of
// the time and two channels, stay far below it. The run stops with the error
// lines naming the file; the HDF5 file still reads as the blocks written
// before the one it could not take, and the other files are complete up to
// the stop.
TEST_F(FailingRun, HdfFileTakesNoMoreRows) {
    std::string text = simulation(10.0);
    const std::pair<std::string, std::string> blocks[] = {
        {"text", "  buffer 10 ;\n"},
        {"tarvik_binary", "  data_format tarvik_binary ;\n"},
        {"plyx", "  data_format plyx_int 0.0 ;\n"}};
    const std::string three = "  general time ;\n  general harmonic 1 0.5 0.5 ;\n  general harmonic 2 0.5 0.5 ;\n";
    for (const auto& [name, lines] : blocks)
        text += "begin output ;\n  filename ./res/" + name + " ;\n" + lines + three + "end output ;\n";
    text += "begin output ;\n  filename ./res/hdf ;\n  data_format gtsdf64 ;\n  buffer 50 ;\n  general time ;\n";
    for (int k = 1; k <= 39; ++k) text += "  general harmonic " + std::to_string(k) + " 0.5 0.5 ;\n";
    text += "end output ;\nexit ;\n";
    const outcome o = run_host(dir, text, 300000);
    EXPECT_EQ(o.status, 1) << o.log;
    const std::string console = read_file(dir.file("console.txt"));
    EXPECT_NE(console.find("Error in HDF5 file './res/hdf.hdf5': no room for 'block"), std::string::npos) << console;
    EXPECT_NE(o.log.find("*** ERROR *** Error writing result file ./res/hdf.hdf5"), std::string::npos) << o.log;
    // The blocks before the failing one, read back whole.
    farray<double, 1> t;
    farray<double, 2> values;
    gtsdf::gtsdf_load(dir.file("res/hdf.hdf5"), t, values);
    ASSERT_GE(values.size(1), 100);
    EXPECT_EQ(values.size(1) % 50, 0);
    EXPECT_EQ(values.size(2), 39);
    for (int j = 1; j <= values.size(1); ++j) EXPECT_NEAR(t(j), 0.01 * j, 1e-9) << "hdf5 row " << j;
    // The others hold every row up to the stop.
    const auto lines = read_lines(dir.file("res/text.dat"));
    EXPECT_GE(static_cast<int>(lines.size()), values.size(1));
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back(), lines[lines.size() - 2]);  // the last row once
    EXPECT_EQ(sel_scans(dir.file("res/text.sel")), static_cast<int>(lines.size()));
    // The binary file keeps the scans planned at its opening, those after
    // the stop empty.
    const int scans = sel_scans(dir.file("res/tarvik_binary.sel"));
    EXPECT_GE(scans, static_cast<int>(lines.size()));
    EXPECT_EQ(read_file(dir.file("res/tarvik_binary.dat")).size(), static_cast<std::size_t>(6 * scans));
    EXPECT_EQ(read_file(dir.file("res/plyx.int")).size(), 96 + 8 * 3 + 6 * lines.size());
}

}  // namespace
