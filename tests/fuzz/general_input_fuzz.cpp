// Random lines of the general output sensors and general actions, and random
// simulation blocks, read in child processes (tests/fuzz/fuzz_support.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/dispatch/general_actions.h"
#include "model/dispatch/general_output.h"
#include "model/dispatch/simulation_input.h"
#include "model/general/global_vars.h"
#include "model/genout/data_file.h"
#include "model/genout/genout_tools.h"
#include "model/genout/input_tools.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;
using namespace fuzz_support;

namespace {

const std::vector<std::string> sensor_kinds = {
    "constant", "variable", "impulse", "step", "step2", "step3", "time", "deltat", "harmonic", "harmonic2",
    "random", "stairs", "status", "sensor_id", "unknown", "",
};
// These names must match the comparisons in the reading below that pick the action reader. A name
// added here alone would be sent to the sensor reader.
const std::vector<std::string> action_kinds = {"printvar", "ignore", "stop_simulation", "quake", "pause", ""};
// Drawn both as the first word of a simulation line and, in a fifth of the cases, as an argument,
// so keywords also stand where a value belongs.
const std::vector<std::string> simulation_words = {
    "time_stop", "solvertype", "initial_condition", "solver_relax", "animation", "visualization",
    "on_no_convergence", "convergence_limits", "max_iterations", "log_deltat", "begin", "end", "exit", "newmark",
    "continue", "stop",
};

const std::vector<std::string> plain_numbers = {"0", "1", "2", "3", "0.5", "-1", "10", "1e3", "2.5", "11", "-2", "0.02"};

// Mostly numbers that read, now and then a hostile one.
std::string some_number(mutator& m) {
    // Overall 75 in 100 are plain numbers, 15 hostile numbers (60 percent of the remaining 25) and
    // 10 arbitrary tokens. Mostly readable values let a line get past its first words.
    if (m.chance(75)) return m.any(plain_numbers);
    if (m.chance(60)) return m.any(hostile_numbers);
    return m.hostile_token();
}

std::string general_line(mutator& m, const std::vector<std::string>& kinds) {
    std::string l = "general " + m.any(kinds);
    // Nine lines in ten carry 5 to 8 values, the rest 0 to 4, which tries out missing arguments.
    const std::size_t n = m.chance(10) ? m.pick(5) : 5 + m.pick(4);
    for (std::size_t k = 0; k < n; ++k) l += " " + some_number(m);
    for (const char* mark : {" # ", " @ "})
        if (m.chance(30)) l += mark + m.hostile_token() + " " + some_number(m);
    return l;
}

// What the general output and action records hold after a reading.
std::string check_general(const output_type& object, const action_list_type& list) {
    std::ostringstream why;
    // A table that was not allocated has capacity 0, so its count must then be 0 as well.
    const int cap = object.sensor.allocated() ? object.sensor.size(1) : 0;
    if (object.nsensor < 0 || object.nsensor > cap) why << "nsensor " << object.nsensor << " capacity " << cap << "; ";
    const int acap = list.sensor.allocated() ? list.sensor.size(1) : 0;
    if (list.count < 0 || list.count > acap) why << "action count " << list.count << " capacity " << acap << "; ";
    // The bound keeps a wrong count from indexing past the table, which would end the child in a
    // crash before the text in why is returned.
    for (int i = 1; i <= std::min(list.count, acap); ++i)
        if (list.sensor(i).words(2) == "quake" && (list.sensor(i).index < 1 || list.sensor(i).index > 3))
            why << "quake index " << list.sensor(i).index << "; ";
    return why.str();
}

}  // namespace

// Random lines of the general output sensors and general actions, the values
// of those sensors over a few output rows, and random simulation blocks.
TEST(ModelReaderFuzz, GeneralInputRandomLines) {
    // 300 readings, or 75 in the sanitizer build. A value from the environment is taken as it is,
    // without the division.
    const long runs = env_long("TARVIK_FUZZ_RUNS", 300 / short_pass_share);
    const long seconds = env_long("TARVIK_FUZZ_SECONDS", 60);
    const unsigned seed = static_cast<unsigned>(env_long("TARVIK_FUZZ_SEED", 1));
    fuzz_run run;
    const fs::path d = run.dir();
    mutator m(seed);
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < runs; ++r) {
        // The time is looked at between readings, so the last one may overrun it by up to its own
        // timeout.
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) break;
        run.clear();
        std::vector<std::string> lines;
        // Seven inputs in ten hold 1 to 12 general lines; the others leave general.txt without
        // lines and build a simulation block of 0 to 9 lines.
        const bool general = m.chance(70);
        const std::size_t n = general ? 1 + m.pick(12) : 0;
        for (std::size_t k = 0; k < n; ++k)
            lines.push_back(general_line(m, m.chance(60) ? sensor_kinds : action_kinds));
        std::vector<std::string> sim;
        for (std::size_t k = 0, ns = general ? 0 : m.pick(10); k < ns; ++k) {
            std::string l = m.any(simulation_words);
            for (std::size_t j = 0, nw = m.pick(5); j < nw; ++j)
                l += " " + (m.chance(80) ? some_number(m) : m.any(simulation_words));
            sim.push_back(l + (m.chance(95) ? " ;" : ""));
        }
        // A fifth of the blocks have no end line, so the reader meets the end of the file inside
        // the block.
        if (m.chance(80)) sim.push_back("end simulation ;");
        write_file(d / "general.txt", m.serialise(lines));
        write_file(d / "sim.wmx", m.serialise(sim));
        // The step is 0 in 30 percent of the runs, otherwise 0.02 or 1e-300 in equal shares. It is
        // drawn before the fork: draws made in the child would not advance the generator of this
        // process, and the inputs would repeat.
        const double deltat = m.chance(30) ? 0.0 : (m.chance(50) ? 0.02 : 1e-300);
        const double values[] = {0.0, 1.0, 0.5, -1.0, 1e300, 2.0};
        const int pick_value = static_cast<int>(m.pick(6));
        // The reading runs in the forked child, so what it does to the global variables is gone
        // before the next input. A text returned from it becomes a "state" finding; an empty one
        // means the reading passed.
        const outcome o = run_child(d, timeout_s, [&] {
            masterfile_type mf;
            mf.name = "fuzz.wmx";
            output_type object;
            object.data_format = "none";
            action_list_type list;
            std::ifstream in("general.txt", std::ios::binary);
            for (std::string text; std::getline(in, text);) {
                ++mf.line_nr;
                command_words_type words;
                genout_tools::getwords2(text, words);
                if (input_tools::word(words, 2) == "printvar" || input_tools::word(words, 2) == "ignore" ||
                    input_tools::word(words, 2) == "stop_simulation" || input_tools::word(words, 2) == "quake" ||
                    input_tools::word(words, 2) == "pause")
                    general_actions::general_action_input(words, &mf, list);
                else
                    general_output::gen_output(words, &mf, object);
            }
            // Checked before the sensors are evaluated, since a wrong count could crash the
            // evaluation and hide the real finding.
            std::string why = check_general(object, list);
            if (!why.empty()) return why;
            output_type* none[] = {nullptr};
            general_output::gen_calc_output_init(none, object);
            global_vars::global.deltat = deltat;
            // Four steps reach exactly this time: with 0.02 they run from 0.02 to 0.08, and with a
            // step of 0 they all stay at time 0.
            global_vars::global.time_stop = 4.0 * deltat;
            for (int step = 1; step <= 4; ++step) {
                global_vars::global.time = step * deltat;
                general_output::gen_calc_output(step == 1 ? "1" : " ", object, true);
            }
            for (int i = 1; i <= list.count; ++i) general_actions::general_action_call(i, list, values[pick_value]);

            if (general) return why;
            masterfile_type sf;
            sf.name = "sim.wmx";
            int status = 0;
            data_file::open_file(sf.unit, "sim.wmx", status, "read");
            masterfile_type* handle = &sf;
            simulation_input::siminput(handle);
            // Whatever the block held, the logging interval must come out as at least 1.
            if (global_vars::global.log_nsteps < 1) why += "log_nsteps below 1; ";
            return why;
        });
        // The draws depend on the seed alone, so running again with this seed up to this run
        // number rebuilds the same input.
        run.record(o, "seed " + std::to_string(seed) + " run " + std::to_string(r));
    }
    // The tally is printed before the check, so it is there for passing runs too.
    run.report();
    EXPECT_TRUE(run.clean());
}

