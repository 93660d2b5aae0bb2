// Random-mutation run of the model-file readers: the line reader, the master
// reader, the analysis block, the general sensors and the simulation block,
// and a table of every block and file reader. The test suite runs a short
// pass with fixed seeds; a long pass is run by hand, best in the sanitizer
// build, e.g.
//
//   TARVIK_FUZZ_CASES=5000 TARVIK_FUZZ_RUNS=20000 TARVIK_FUZZ_SECONDS=3600 TARVIK_FUZZ_SEED=7
//   TARVIK_FUZZ_KEEP=/tmp/fuzz-finds build-asan/tests/fuzz_model_readers
//
// TARVIK_FUZZ_DUMP=1 prints what each named input stored; TARVIK_FUZZ_EXIT=1
// lets the children of a coverage build write their counts.
//
// Each group of readings is a file of its own: the master reader and the
// analysis block here, the general sensors and the simulation block in
// general_input_fuzz.cpp, the table of block and file readers in
// reader_table_fuzz.cpp; fuzz_support.h holds the child process, the
// mutations and the run that they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/dispatch/master_input.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_data.h"

namespace fs = std::filesystem;
using namespace fuzz_support;
using namespace std::string_literals;

namespace {

// ---- Consistency of what the readers stored ---------------------------------

bool known_body(std::string_view name) {
    // Stands in for the host's body lookup when run_one is called with bodies. The comparison is
    // exact and case-sensitive, so "tower" is found and "Tower" is not. The input and output lines
    // of the named cases that refer to a main body use "tower", which lets them get past the name
    // and reach the numbers under test.
    for (std::string_view n : {"tower", "towertop", "shaft", "hub1", "blade1"})
        if (name == n) return true;
    return false;
}

// Runs in the child straight after the reader and looks for stored values that the rest of the
// program could not use. Findings are gathered in one string, each closed with "; ", and an empty
// string means a consistent state. A rejected model is held to the same rules as an accepted one,
// since a reader may store part of its input before it gives up.
std::string check_state() {
    using namespace quenmar2_calls;
    std::ostringstream why;
    // Catches NaN and both infinities. It only appends a message and goes on, so one reading can
    // report several bad values together.
    auto finite = [&](double x, const char* what) {
        if (!std::isfinite(x)) why << what << " not finite; ";
    };
    if (ncmds < 0 || ncmds > max_commands) why << "ncmds " << ncmds << "; ";
    // The count has just been reported if it is out of range, but it still must not drive the loop
    // past the table. The smaller of count and capacity keeps the index inside, and a negative
    // count gives no passes at all.
    for (int i = 1; i <= std::min(ncmds, max_commands); ++i) {
        if (qm2_commands(i).name.size() > command_name_length) why << "command name too long; ";
        // All 100 option slots are checked, not just those the command used, so an overlong text
        // left in a later slot shows up too.
        for (int k = 1; k <= 100; ++k)
            if (qm2_commands(i).options(k).size() > option_length) why << "option too long; ";
    }
    if (model_data::nsub_system < 0 || model_data::nsub_system > max_sub_systems)
        why << "nsub_system " << model_data::nsub_system << "; ";
    for (int i = 1; i <= 3; ++i) {
        const auto& s = substructure_mbdys(i);
        if (s.nnames < 0 || s.nnames > max_substructure_names) why << "nnames " << s.nnames << "; ";
        if (s.nlog_decrements < 0) why << "nlog_decrements " << s.nlog_decrements << "; ";
        // A positive count promises an array of exactly that length. With 3 decrements announced,
        // an unallocated array or one of 2 values is reported. A count of zero makes no demand on
        // the array.
        if (s.nlog_decrements > 0 && (!s.log_decrements.allocated() || s.log_decrements.size(1) != s.nlog_decrements))
            why << "log_decrements size; ";
        // The loop follows the array's own length and not nlog_decrements. When the two disagree,
        // as reported just above, the values can still be read without leaving the array.
        if (s.log_decrements.allocated())
            for (int k = 1; k <= s.log_decrements.size(1); ++k) finite(s.log_decrements(k), "log decrement");
        finite(s.actuator_freq, "actuator_freq");
        finite(s.actuator_damping, "actuator_damping");
        if (s.actuator_name.size() > 256) why << "actuator name too long; ";
    }
    finite(read_ateflap_qm2wmxinp.beta_lin_range(1), "beta range");
    finite(read_ateflap_qm2wmxinp.beta_lin_range(2), "beta range");
    // Only finiteness is asked of these values, not sense or order: a minimum wind speed above the
    // maximum passes here. The hostile numbers 1e400 and nan are the kind of input that would
    // otherwise leave an infinity or a NaN in them.
    for (double x : {system_data::minwind, system_data::maxwind, system_data::stormwind, system_data::mingen,
                     system_data::maxgen, system_data::stormgen, system_data::gearratio, system_data::minpitch,
                     system_data::opt_lambda, system_data::maxpow, system_data::factor_eigenvalue_distance,
                     system_data::omega_pole_part, system_data::omega_pole_full, system_data::ksi_pole_part,
                     system_data::ksi_pole_full})
        finite(x, "operational or tuning value");
    const auto& c = system_data::steady_state_convergence_limits;
    for (double x : {c.bem_tolerance, c.bem_relaxation, c.steady_tolerance, c.steady_relaxation,
                     c.optimal_search_width, c.optimal_pitch_width, c.optimal_tolerance})
        finite(x, "convergence limit");

    // Input numbers run 1, 2, ... across the five lists, sensor numbers
    // likewise across the four sensor lists.
    std::vector<int> numbers;
    // Collects the numbers of one input list. A count outside 0 to cap is reported and the list
    // left untouched, because indexing it with such a count would read outside its storage. The
    // numbers of that list are then absent, so a message about numbering may follow from the same
    // cause.
    auto take = [&](auto& list, int count, int cap, const char* what) {
        if (count < 0 || count > cap) {
            why << what << " count " << count << "; ";
            return;
        }
        for (int k = 1; k <= count; ++k) numbers.push_back(list(k).input_no);
    };
    take(model_data::b_input, model_data::nb_inputs, max_inputs, "bearing input");
    take(model_data::esys_force_input, model_data::nesys_force_input, max_inputs, "esys input");
    take(model_data::f_input, model_data::nf_inputs, max_inputs, "force input");
    take(model_data::m_input, model_data::nm_inputs, max_inputs, "moment input");
    take(model_data::beta_input, model_data::nbeta_inputs, max_inputs, "flap input");
    // The lists are filled by kind, not in the order of the model file, so the numbers have to be
    // sorted before they can be compared with 1, 2, 3 and so on.
    std::sort(numbers.begin(), numbers.end());
    // After sorting, position k must hold k + 1. This one test finds gaps, duplicates and numbers
    // below 1: for 1, 2, 2 the third entry should be 3, and for 1, 3 the second should be 2. The
    // first mismatch ends the loop, since later entries are usually shifted by the same error.
    for (std::size_t k = 0; k < numbers.size(); ++k)
        if (numbers[k] != static_cast<int>(k) + 1) {
            why << "input numbers not 1..n; ";
            break;
        }
    // Sensors have a numbering of their own that starts at 1 again. Input numbers left in the
    // vector would look like duplicates.
    numbers.clear();
    // Works as take does for the inputs, with the same early return on a bad count, and also
    // checks the component of each sensor.
    auto sensors = [&](auto& list, int count, int cap, int ncomp, const char* what) {
        if (count < 0 || count > cap) {
            why << what << " count " << count << "; ";
            return;
        }
        for (int k = 1; k <= count; ++k) {
            numbers.push_back(list(k).sensor_no);
            // Component 0 is allowed next to 1 to ncomp. The upper end depends on the kind of
            // sensor: 2 for bearings, 3 for force, moment and state sensors.
            if (list(k).component < 0 || list(k).component > ncomp) why << what << " component; ";
        }
    };
    sensors(model_data::b_output, model_data::nb_outputs, max_bearing_outputs, 2, "bearing sensor");
    sensors(model_data::f_output, model_data::nf_outputs, max_vector_outputs, 3, "force sensor");
    sensors(model_data::m_output, model_data::nm_outputs, max_vector_outputs, 3, "moment sensor");
    sensors(model_data::s_output, model_data::ns_outputs, max_state_outputs, 3, "state sensor");
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t k = 0; k < numbers.size(); ++k)
        if (numbers[k] != static_cast<int>(k) + 1) {
            why << "sensor numbers not 1..n; ";
            break;
        }
    return why.str();
}

// What the analysis block stored, for reading by eye (TARVIK_FUZZ_DUMP=1).
std::string dump_state() {
    using namespace quenmar2_calls;
    std::ostringstream o;
    // Seventeen significant digits tell any two different doubles apart, so two dumps can be
    // compared to the last bit.
    o.precision(17);
    const auto& c = system_data::steady_state_convergence_limits;
    o << "phi_per_node " << system_data::phi_per_node << " factor " << system_data::factor_eigenvalue_distance
      << " limits " << c.bem_tolerance << " " << c.bem_max_iterations << " " << c.bem_relaxation << " "
      << c.steady_max_iterations << "\n";
    const auto& t = model_data::pi_torque_controller;
    const auto& p = model_data::pi_pitch_controller;
    const auto& y = model_data::pi_cyclic_controller;
    o << "torque " << t.kp << " " << t.ki << " " << t.k << " " << t.full_load_mode << " pitch " << p.kp << " " << p.ki
      << " " << p.k1 << " " << p.k2 << " " << p.kp2 << " " << p.ko1 << " " << p.ko2 << " cyclic " << y.phase << " "
      << y.filter_damping << " nsub " << model_data::nsub_system << "\n";
    for (int i = 1; i <= model_data::nsub_system; ++i)
        o << "  block " << model_data::sub_system(i).system_name << " " << model_data::sub_system(i).parameters(1) << " "
          << model_data::sub_system(i).parameters(2) << " " << model_data::sub_system(i).parameters(3) << "\n";
    o << "ateflap " << read_ateflap_qm2wmxinp.beta_lin_range(1) << " " << read_ateflap_qm2wmxinp.beta_lin_range(2)
      << " " << read_ateflap_qm2wmxinp.save_gradflaps << "\n";
    o << "wind " << system_data::minwind << " " << system_data::maxwind << " " << system_data::stormwind << " "
      << system_data::noptiwinds << " gen " << system_data::mingen << " " << system_data::maxgen << " "
      << system_data::stormgen << " prvs " << system_data::prvs_turbine << " torsion "
      << system_data::include_torsiondeform << " gear " << system_data::gearratio << "\n";
    o << "tuning " << system_data::n_gain_scheduling << " " << system_data::iregion1 << " " << system_data::iregion2
      << " " << system_data::iregion3 << " " << system_data::iregion4 << " rsgs " << system_data::rotorspeed_gs
      << " cp " << system_data::constant_power << " part " << system_data::omega_pole_part << "\n";
    // Only the first of the three substructures is printed, though check_state looks at all of
    // them.
    const auto& s1 = substructure_mbdys(1);
    o << "sub1 " << s1.nnames << " dec " << s1.nlog_decrements;
    // The size is asked for only when the array exists; a model without log decrements can leave
    // it unallocated.
    if (s1.log_decrements.allocated())
        for (int k = 1; k <= s1.log_decrements.size(1); ++k) o << " " << s1.log_decrements(k);
    o << " act " << s1.actuator_freq << " " << s1.actuator_damping << "\n";
    // Four of the five input lists are printed; the bearing inputs are not. Of the sensors below,
    // only those of the bearings show their sensor number.
    for (int k = 1; k <= model_data::nesys_force_input; ++k) o << "esys in " << model_data::esys_force_input(k).esys_dof << "\n";
    for (int k = 1; k <= model_data::nf_inputs; ++k)
        o << "force in " << model_data::f_input(k).element << " " << model_data::f_input(k).component << "\n";
    for (int k = 1; k <= model_data::nm_inputs; ++k)
        o << "moment in " << model_data::m_input(k).element << " " << model_data::m_input(k).component << "\n";
    for (int k = 1; k <= model_data::nbeta_inputs; ++k) o << "flap in " << model_data::beta_input(k).flap_no << "\n";
    for (int k = 1; k <= model_data::nb_outputs; ++k)
        o << "bearing out " << model_data::b_output(k).unit_code << " " << model_data::b_output(k).component << " "
          << model_data::b_output(k).sensor_no << "\n";
    for (int k = 1; k <= model_data::nf_outputs; ++k)
        o << "force out " << model_data::f_output(k).element << " " << model_data::f_output(k).node << " "
          << model_data::f_output(k).component << "\n";
    for (int k = 1; k <= model_data::nm_outputs; ++k)
        o << "moment out " << model_data::m_output(k).element << " " << model_data::m_output(k).node << " "
          << model_data::m_output(k).component << "\n";
    for (int k = 1; k <= model_data::ns_outputs; ++k)
        o << "state out " << model_data::s_output(k).element << " " << model_data::s_output(k).relative_position << " "
          << model_data::s_output(k).component << "\n";
    // Just the first option of each command is shown, enough to recognise the line it came from.
    for (int k = 1; k <= ncmds; ++k) o << "command " << qm2_commands(k).name << " " << qm2_commands(k).options(1) << "\n";
    return o.str();
}

// The master reader on a model file of the folder.
outcome run_one(const fs::path& dir, const std::string& model, bool with_bodies, int timeout) {
    // The reading happens in a child process, so a crash or a hang ends the child and comes back
    // as an outcome while the test goes on. The string returned by the lambda is the inconsistency
    // found, empty when there is none.
    return run_child(dir, timeout, [&] {
        // Set before the reading starts, as the reader may need it while it works through the
        // blocks. Since this runs in the child, the setting does not carry over to the next case.
        quenmar2_calls::main_body_lookup = with_bodies ? known_body : nullptr;
        master_input::read_inputfile(model);
        std::string why = check_state();
        // Only the presence of the variable counts, so setting it to 0 also turns the dump on. The
        // flush puts the text out at once, because buffered output is lost if a process ends
        // without its normal exit steps.
        if (std::getenv("TARVIK_FUZZ_DUMP") != nullptr) std::cout << dump_state() << std::flush;
        return why;
    });
}

// The include files that mutated models may name.
void write_include_files(const fs::path& dir, mutator& m, const std::vector<std::string>& lines) {
    write_file(dir / "inc_empty.wmx", "");
    // A folder under a name that a model can include: it exists, yet it cannot be read as lines of
    // text.
    fs::create_directory(dir / "inc_dir");
    // Includes itself after one good line, so a reader that follows includes without a limit would
    // never come to an end.
    write_file(dir / "inc_self.wmx", "verbose ;\ncontinue_in_file inc_self.wmx ;\n");
    // This file and the next include each other. Comparing an include with the file that names it
    // would not notice such a loop of two.
    write_file(dir / "inc_a.wmx", "continue_in_file inc_b.wmx ;\n");
    write_file(dir / "inc_b.wmx", "continue_in_file inc_a.wmx ;\n");
    // Stops inside an open block and without a final line end, so the block has to be closed by
    // the file that included it, if at all.
    write_file(dir / "inc_noend.wmx", "begin quenmar2 ;\n  verbose ;");
    // The block after "exit" is never closed, which matters only to a reader that goes on past the
    // exit line.
    write_file(dir / "inc_exit.wmx", "exit ;\nbegin quenmar2 ;\n");
    // Capitals in the name show whether the reader keeps the case of a file name, which matters on
    // file systems that tell the two apart.
    write_file(dir / "Inc_Case.wmx", "verbose ;\n");
    // A piece of the model itself.
    std::vector<std::string> frag;
    // With no lines there is nothing to pick from, and the fragment files are then written from an
    // empty list.
    if (!lines.empty()) {
        const std::size_t b = m.pick(lines.size());
        const std::size_t n = std::min<std::size_t>(1 + m.pick(20), lines.size() - b);
        frag.assign(lines.begin() + static_cast<long>(b), lines.begin() + static_cast<long>(b + n));
    }
    // Made once and written under two names, so a difference between the two readings can come
    // only from the space in the second name.
    const std::string text = m.serialise(frag);
    write_file(dir / "inc_frag.wmx", text);
    write_file(dir / "inc frag.wmx", text);
}

// The kinds of hostile input named one by one: each read once.
TEST(ModelReaderFuzz, NamedHostileInputs) {
    fuzz_run run;
    const fs::path d = run.dir();
    const std::string analysis = read_file(fs::path(test_support::test_data_dir()) / "model/analysis_block/full_analysis.wmx");
    // A short valid model. Put after a hostile first line, it shows whether reading goes on
    // properly; it also supplies the lines for the include fragment.
    const std::string small = "begin quenmar2 ;\n  verbose ;\n  save_power ;\nend quenmar2 ;\nexit ;\n";
    // Each entry is a label for the report and the full text of the model. The "nul" text needs
    // the s suffix: it keeps the zero bytes inside the string, whereas a plain literal turned into
    // a string would end at the first one.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"empty", ""},
        {"no final line end", "begin quenmar2 ;\n  verbose ;\nend quenmar2 ;"},
        {"line of 600", "begin quenmar2 ;\n  verbose " + std::string(600, ' ') + ";\nend quenmar2 ;\n"},
        {"line of 100000", "begin quenmar2 ;\n  verbose " + std::string(100000, 'x') + ";\nend quenmar2 ;\n"},
        {"word of 300", "begin quenmar2 ;\n  operational_data_filename " + std::string(300, 'f') + " ;\nend ;\n"},
        {"unmatched quote", "begin quenmar2 ;\n  'verbose ;\n  save_power' ;\nend quenmar2 ;\n"},
        {"no semicolon", "begin quenmar2 ;\n  verbose\nend quenmar2 ;\n"},
        {"end alone", "end ;\nend quenmar2 ;\nexit ;\n"},
        {"bom", "\xEF\xBB\xBF" + small},
        {"bom alone", "\xEF\xBB\xBF\n" + small},
        {"crlf", "begin quenmar2 ;\r\n  verbose ;\r\nend quenmar2 ;\r\nexit ;\r\n"},
        {"tabs", "begin\tquenmar2\t;\n\tverbose\t;\n\tphi_per_node\t4\t;\nend\tquenmar2\t;\n"},
        {"nul", "begin quenmar2 ;\n  verb\0ose ;\n  phi_per_node 4\0 ;\nend quenmar2 ;\n"s},
        {"non utf8", "begin quenmar2 ;\n  \xff\xfe\xfd ;\n  operational_data_filename \xc3\x28.dat ;\nend ;\n"},
        {"include missing", "continue_in_file inc_missing.wmx ;\n"},
        {"include empty", "continue_in_file inc_empty.wmx ;\n" + small},
        {"include folder", "continue_in_file inc_dir ;\n" + small},
        {"include self", "continue_in_file inc_self.wmx ;\n"},
        {"include cycle", "continue_in_file inc_a.wmx ;\n"},
        {"include without name", "continue_in_file ;\n"},
        {"include ends inside block", "continue_in_file inc_noend.wmx ;\n  save_power ;\nend ;\n"},
        {"full analysis", analysis},
    };
    // Hostile numbers in every line of the analysis block that reads one,
    // each line in a model of its own.
    const std::vector<std::pair<std::string, std::string>> number_lines = {
        {"", "phi_per_node V"},
        {"", "factor_eigenvalue_distance V"},
        {"", "steady_state_convergence_limits 1 V 1 1 V 1 1 1 1"},
        {"", "steady_state_convergence_limits V 1 V 1 1 V V V V"},
        {"", "basic_kvn_we_controller 1 1 1 1 1 1 1 1 1 1 1 V"},
        {"", "basic_kvn_we_controller V V V V V V V V V V V 1 V V V"},
        {"", "pi_pitch_controller x x V V V V V V 1 V V V"},
        {"", "drivetrain_damper V V V"},
        {"", "pi_cyclic_pitch_controller V V V V V V"},
        {"", "compute_aeroservoelastic V"},
        {"ateflap_lin_input", "save_gradflaps V"},
        {"ateflap_lin_input", "beta_lin_range V 1e9"},
        {"ateflap_lin_input", "beta_lin_range -1e9 V"},
        {"operational_data", "windspeed 4 25 V"},
        {"operational_data", "windspeed V V V V"},
        {"operational_data", "genspeed V"},
        {"operational_data", "genspeed V V V"},
        {"operational_data", "prvs_turbine V"},
        {"operational_data", "include_torsiondeform V"},
        {"operational_data", "gearratio V"},
        {"controller_tuning", "gain_scheduling V"},
        {"controller_tuning", "regions V V V V"},
        {"controller_tuning", "rotorspeed_gs V"},
        {"controller_tuning", "constant_power V"},
        {"controller_tuning", "partial_load V V"},
        {"ground_fixed_substructure", "log_decrements V V"},
        {"ground_fixed_substructure", "second_order_actuator p V V"},
        {"input", "esys force_input e V"},
        {"input", "mbdy force_ext tower V 1 local"},
        {"input", "mbdy moment_ext tower 1 V local cosine"},
        {"input", "aero beta no V"},
        {"output", "constraint bearing1 b V"},
        {"output", "constraint bearing1 b 1 only V"},
        {"output", "constraint bearing2 b V only 2 collective"},
        {"output", "mbdy forcevec tower V V local"},
        {"output", "mbdy momentvec tower 1 2 local only V"},
        {"output", "mbdy state pos tower V V local"},
        {"output", "mbdy state_rot eulerang_xyz tower 1 V local only V sine"},
    };
    // The values press on different limits: 1e400 is too large for a double and 1e-400 too small,
    // 2147483648 and -2147483649 lie one step outside a 32-bit signed integer, and 1,5 or 1.5.5
    // are not plain numbers. Each of the 23 values goes into each of the 38 lines, which makes 874
    // models and as many child processes, so a new value or line adds noticeably to the run time.
    for (const char* n : {"1e400", "-1e400", "nan", "2147483648", "-2147483649", "1,5", "1.5.5", "-1", "0",
                          "-2147483648", "1e300", "-1e300", "3e9", "1e-400", "99999999999", "2.5", "/", "/5",
                          "\"7\"", "2*3", "3*", "1e308", "-1e308"}) {
        for (const auto& [sub, templ] : number_lines) {
            std::string line = templ;
            // Every V in the line gets the same value: "regions V V V V" with -1 becomes "regions
            // -1 -1 -1 -1". The search resumes inside the text just inserted, so no value may hold
            // a capital V, or the loop would not end. For the same reason the fixed words of a
            // template must be free of that letter.
            for (std::size_t at = line.find('V'); at != std::string::npos; at = line.find('V', at + 1))
                line.replace(at, 1, n);
            std::string body = "  " + line + " ;\n";
            // Input and output blocks sit inside a controller block, so they need two levels of
            // "begin"; the other sub-blocks stand directly in quenmar2. A line with no sub-block
            // name is used as it is.
            if (sub == "input" || sub == "output")
                body = " begin controller ;\n  begin " + sub + " ;\n  " + body + "  end ;\n end ;\n";
            else if (!sub.empty())
                body = " begin " + sub + " ;\n" + body + " end ;\n";
            cases.push_back({std::string("numbers ") + n + " in " + templ,
                             "begin quenmar2 ;\n" + body + "end quenmar2 ;\nexit ;\n"});
        }
    }
    // "begin" without "end" at every depth of the analysis block.
    for (const std::string& open :
         {std::string("begin quenmar2 ;\n"), std::string("begin quenmar2 ;\n begin controller ;\n"),
          std::string("begin quenmar2 ;\n begin controller ;\n  begin input ;\n"),
          std::string("begin quenmar2 ;\n begin controller ;\n  begin output ;\n"),
          std::string("begin quenmar2 ;\n begin operational_data ;\n"), std::string("begin new_wmx_structure ;\n"),
          std::string("begin new_wmx_structure ;\n begin main_body ;\n"), std::string("begin unknown ;\n")})
        cases.push_back({"begin without end", open});

    for (const auto& [label, text] : cases) {
        // Comes before the files of the case are written, and again before the folder case below,
        // so that nothing an earlier model left behind takes part in the next reading.
        run.clear();
        // A new mutator with a fixed seed for every case gives the same include fragment each
        // time. Adding or moving a case therefore leaves the others unchanged.
        mutator m(1);
        write_include_files(d, m, split_lines(small));
        write_file(d / "model.wmx", text);
        const outcome o = run_one(d, "model.wmx", true, timeout_s);
        run.record(o, label);
        // The child's dump has to be shown here, before the next case clears the folder. The
        // outcome is printed with it, so a rejected model can be told from an accepted one.
        if (std::getenv("TARVIK_FUZZ_DUMP") != nullptr)
            std::cout << "=== " << label << " -> " << o.kind << " " << o.detail << "\n"
                      << read_file(d / "stdout.txt");
    }
    // A model file that is a folder.
    run.clear();
    // Made after the clearing, because this case needs a folder where the reader expects the model
    // file.
    fs::create_directory(d / "model_dir");
    run.record(run_one(d, "model_dir", true, timeout_s), "model file is a folder");
    // The report comes before the expectation, so the findings of all cases are printed together
    // and not just the first.
    run.report();
    EXPECT_TRUE(run.clean());
}

// Random mutations of the example turbine and of the full analysis block.
TEST(ModelReaderFuzz, RandomMutations) {
    const long runs = env_long("TARVIK_FUZZ_RUNS", 500 / short_pass_share);
    // A limit for the whole loop, looked at only between cases. The last case can overrun it by
    // its own reading time, and running out of time ends the pass early without failing it.
    const long seconds = env_long("TARVIK_FUZZ_SECONDS", 60);
    const unsigned seed = static_cast<unsigned>(env_long("TARVIK_FUZZ_SEED", 1));
    std::vector<std::vector<std::string>> seeds = {
        split_lines(read_file(fs::path(TARVIK_SOURCE_DIR) / "examples/nrel5mw/nrel5mw.wmx")),
        split_lines(read_file(fs::path(test_support::test_data_dir()) / "model/analysis_block/full_analysis.wmx")),
    };
    fuzz_run run;
    const fs::path d = run.dir();
    // One mutator serves all runs, so each run depends on the draws of those before it. To repeat
    // a find labelled "seed 7 run 120", start with seed 7 and let runs 0 to 119 go first; adding
    // or removing a draw anywhere in the loop changes every later model.
    mutator m(seed);
    // The steady clock is not moved by changes of the system time, so the limit stays a true
    // duration.
    const auto start = std::chrono::steady_clock::now();
    for (long r = 0; r < runs; ++r) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) break;
        // A copy of one of the two models, so damage does not build up from run to run.
        std::vector<std::string> lines = seeds[m.pick(seeds.size())];
        // Most models get 1 to 6 edits and stay close enough to valid to reach deep into the
        // readers; some get up to 40, which tests recovery from heavy damage.
        const std::size_t n = 1 + m.pick(m.chance(20) ? 40 : 6);
        for (std::size_t k = 0; k < n; ++k) m.mutate(lines);
        run.clear();
        // The fragment is cut from the lines already mutated, so an included file can carry the
        // same damage as the model. This call draws from m, so its place before serialise is part
        // of what a seed reproduces.
        write_include_files(d, m, lines);
        write_file(d / "model.wmx", m.serialise(lines));
        // Whether bodies can be looked up is drawn anew for each run, so the readers meet models
        // both with and without a structure behind them.
        run.record(run_one(d, "model.wmx", m.chance(50), timeout_s), "seed " + std::to_string(seed) + " run " + std::to_string(r));
    }
    run.report();
    EXPECT_TRUE(run.clean());
}

}  // namespace
