// A fixed table of damaged copies of the example turbine, one for each kind of
// damage known to have slipped through the readers or the translation: each
// is run through the whole program (steady state) and must end with exit
// status 1 and, as the first error line of the log (the one the console
// repeats), a line that says what is wrong. A comma between two digits of
// the operational data must leave a warning naming the file and the line,
// whatever the run's end.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz_program/program_run.h"

namespace {

using namespace program_fuzz;

// Replaces the first occurrence of `what` in a file of the case; the table
// entry is stale if the example no longer holds it.
void replace_once(case_files& c, const std::string& name, const std::string& what, const std::string& with) {
    std::string& text = c.files.at(name);
    const std::size_t at = text.find(what);
    ASSERT_NE(at, std::string::npos) << name << " holds no [" << what << "]";
    text.replace(at, what.size(), with);
}

void model_replace(case_files& c, const std::string& what, const std::string& with) {
    replace_once(c, case_files::model_name, what, with);
}

// The line of the model holding `what` written twice.
void model_double_line(case_files& c, const std::string& what) {
    std::string& text = c.model();
    const std::size_t at = text.find(what);
    ASSERT_NE(at, std::string::npos) << "the model holds no [" << what << "]";
    const std::size_t b = text.rfind('\n', at) + 1;
    const std::size_t e = text.find('\n', at) + 1;
    text.insert(e, text.substr(b, e - b));
}

// Rows k and k + 1 (1-based lines) of a data file swapped.
void swap_lines(case_files& c, const std::string& name, int k) {
    std::vector<std::string> lines;
    std::stringstream ss(c.files.at(name));
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    ASSERT_LT(static_cast<std::size_t>(k), lines.size());
    std::swap(lines[static_cast<std::size_t>(k - 1)], lines[static_cast<std::size_t>(k)]);
    std::string t;
    for (const std::string& l : lines) t += l + "\n";
    c.files.at(name) = t;
}

// A value (1-based column) of the first row after the line "$<set> ..." of a
// cross-section file negated.
void negate_st_value(case_files& c, const std::string& name, int column) {
    std::string& text = c.files.at(name);
    const std::size_t set = text.find("\n$1");
    ASSERT_NE(set, std::string::npos);
    const std::size_t row = text.find('\n', set + 1) + 1;
    std::size_t at = row;
    for (int k = 1; k < column; ++k) {
        at = text.find_first_not_of(' ', text.find(' ', at));
        ASSERT_LT(at, text.find('\n', row));
    }
    text.insert(at, "-");
}

// What a damaged model must end with: an error line that names the cause,
// a warning that names the file and line (a decimal comma), or no fault at
// all (a model that is odd but not wrong: an exit 0 with finite results, or
// an error line that names the cause).
enum class expect { error_naming_cause, warning_naming_file_and_line, no_fault };

struct damage {
    const char* name;
    std::function<void(case_files&)> apply;
    // Words of which the first error line holds one at least (letter case
    // aside): the damaged file, or the body or value at fault.
    std::vector<std::string> names = {};
    expect what = expect::error_naming_cause;
};

bool holds_any(const std::string& line, const std::vector<std::string>& words) {
    auto low = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const std::string& w : words)
        if (low(line).find(low(w)) != std::string::npos) return true;
    return words.empty();
}

const char* const ae = "data/nrel5mw_ae.dat";
const char* const pc = "data/nrel5mw_pc.dat";
const char* const shaft_st = "data/nrel5mw_shaft_st.dat";
const char* const tower_st = "data/nrel5mw_tower_st.dat";

const std::vector<damage>& table() {
    static const std::vector<damage> t = {
        {"NoBeginAero", [](case_files& c) { model_replace(c, "begin aero;\n", ""); }},
        {"ShaftRadiiOfGyrationDiffer",
         [](case_files& c) {
             replace_once(c, shaft_st, "5.01910 10.000 0.0 0.0 0.500 0.500", "5.01910 10.000 0.0 0.0 0.500 0.600");
         },
         {"shaft"}},
        {"ShaftMassOffAxis",
         [](case_files& c) {
             model_replace(c, "concentrated_mass 2 0.0 0.0 0.0 56780.0", "concentrated_mass 2 0.5 0.0 0.0 56780.0");
         },
         {"shaft"}},
        // The first such line is the coning of hub1: one blade coned twice.
        // Hub 1 turned twice by its frame rotation: its blade no longer
        // points downwind, and the translation says so.
        {"HubEulerAngleTwice", [](case_files& c) { model_double_line(c, "mbdy2_eulerang 90.0 0.0 180.0;"); }},
        // Hub 1 coned twice (5 deg): an odd rotor, but one that can be built
        // (a second rotation line composes with the first).
        {"HubConeTwice", [](case_files& c) { model_double_line(c, "mbdy2_eulerang 2.5 0.0 0.0;"); }, {},
         expect::no_fault},
        {"NoEndGroundFixedSubstructure",
         [](case_files& c) { model_replace(c, "  end ground_fixed_substructure;\n", ""); }},
        {"ThreeBladedBeginAfterItsFirstBody",
         [](case_files& c) {
             model_replace(c, "  begin rotating_threebladed_substructure;\n    main_body hub1;\n",
                           "    main_body hub1;\n  begin rotating_threebladed_substructure;\n");
         }},
        // A centre-line point 30 m off the blade: a kinked blade, a geometry
        // that can be built.
        {"BladeSectionFarOffItsElement",
         [](case_files& c) {
             model_replace(c, "sec 20 -0.45072 0.04684 32.80000", "sec 20 30.00000 0.04684 32.80000");
         },
         {},
         expect::no_fault},
        {"TooFewControllerInputs",
         [](case_files& c) { model_replace(c, "      constraint bearing2 pitch1 collective;", "     "); }},
        {"AeSetCount2147483647",
         [](case_files& c) { replace_once(c, ae, "1   blade layout", "2147483647   blade layout"); },
         {"nrel5mw_ae.dat"}},
        {"PcSetCount2147483647",
         [](case_files& c) {
             replace_once(c, pc, "2   profile-coefficient sets", "2147483647   profile-coefficient sets");
         },
         {"nrel5mw_pc.dat"}},
        {"PcSetCount1e9",
         [](case_files& c) { replace_once(c, pc, "2   profile-coefficient sets", "1e9   profile-coefficient sets"); },
         {"nrel5mw_pc.dat"}},
        {"PcProfileCount2147483647",
         [](case_files& c) { replace_once(c, pc, "\n7   set 1:", "\n2147483647   set 1:"); },
         {"nrel5mw_pc.dat"}},
        {"PcProfileCount1e9",
         [](case_files& c) { replace_once(c, pc, "\n7   set 1:", "\n1e9   set 1:"); },
         {"nrel5mw_pc.dat"}},
        {"PcRowCount2147483647",
         [](case_files& c) { replace_once(c, pc, "\n1 127 18.00", "\n1 2147483647 18.00"); },
         {"nrel5mw_pc.dat"}},
        {"PcRowCount1e9",
         [](case_files& c) { replace_once(c, pc, "\n1 127 18.00", "\n1 1e9 18.00"); },
         {"nrel5mw_pc.dat"}},
        {"C2defNsec2147483647",
         [](case_files& c) { model_replace(c, "nsec 37;", "nsec 2147483647;"); },
         {"nsec", "2147483647"}},
        {"CrossSectionFileDevZero",
         [](case_files& c) { model_replace(c, "filename ./data/nrel5mw_tower_st.dat;", "filename /dev/zero;"); },
         {"/dev/zero"}},
        {"BladeTwiceInThreeBladedSubstructure",
         [](case_files& c) { model_double_line(c, "    main_body blade1;"); },
         {"blade1"}},
        {"TowertopTwiceInGroundFixedSubstructure",
         [](case_files& c) { model_double_line(c, "    main_body towertop;"); },
         {"towertop"}},
        {"OperationalDataCountZero",
         [](case_files& c) { c.files.at(case_files::op_name) = "0\n" + example_op_row(8) + "\n"; },
         {"nrel5mw_op.dat"}},
        // Lines 3 and 4: the first two rows of set 1 (radii 0 and 1.3667).
        {"AeRowsSwapped", [](case_files& c) { swap_lines(c, ae, 3); }, {"nrel5mw_ae.dat"}},
        {"AeNegativeChord",
         [](case_files& c) { replace_once(c, ae, "4.10013 3.8540", "4.10013 -3.8540"); },
         {"nrel5mw_ae.dat"}},
        // Lines 4 and 5: the first two angles of profile 1 (-180 and -175 deg).
        {"PcAngleRowsSwapped", [](case_files& c) { swap_lines(c, pc, 4); }, {"nrel5mw_pc.dat"}},
        // Column 16 of the classic layout: the cross-section area.
        {"CrossSectionNegativeArea", [](case_files& c) { negate_st_value(c, tower_st, 16); }, {"nrel5mw_tower_st.dat"}},
        {"OperationalDataDecimalComma",
         [](case_files& c) { c.files.at(case_files::op_name) = "1\n  8.00    0.000   9,1552\n"; },
         {},
         expect::warning_naming_file_and_line},
    };
    return t;
}

class DamagedModels : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DamagedModels, Run) {
    const damage& d = table()[GetParam()];
    case_files files = example_case(block::steady, 11);
    d.apply(files);
    if (HasFatalFailure()) return;
    const fs::path dir = write_case(files);
    std::ofstream(dir / "mutation.txt") << d.name << "\n";
    const run_end end = run_program(dir, default_timeout());
    const outcome o = classify(dir, files, end);
    std::ifstream in(dir / "nrel5mw.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::cout << d.name << ": exit " << end.exit_status << ", first error line [" << o.first_error << "]" << std::endl;
    if (d.what == expect::error_naming_cause) {
        EXPECT_FALSE(o.fault) << o.kind << ": " << o.detail;
        EXPECT_EQ(end.exit_status, 1) << (end.signalled ? "signal " + std::to_string(end.signal) : std::string());
        EXPECT_TRUE(!o.first_error.empty() && names_cause(o.first_error) && holds_any(o.first_error, d.names))
            << "first error line: [" << o.first_error << "]";
    } else if (d.what == expect::warning_naming_file_and_line) {
        EXPECT_FALSE(o.fault) << o.kind << ": " << o.detail;
        EXPECT_TRUE(has_warning_with(log, {"nrel5mw_op.dat", "line nr. 2"})) << "no warning naming the file and line";
    } else {
        EXPECT_FALSE(o.fault) << o.kind << ": " << o.detail;
    }
    if (HasFailure()) {
        std::cout << "kept " << dir << std::endl;
    } else {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedModels, ::testing::Range<std::size_t>(0, table().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                             return std::string(table()[p.param].name);
                         });

}  // namespace
