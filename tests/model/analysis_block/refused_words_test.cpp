// A refused line of the analysis block is followed by a line naming the word
// that could not be read (or the first word that the block does not take) and
// what the line takes, so that the line number is not all the log says.
#include <gtest/gtest.h>

#include <string>

#include "analysis_test_support.h"

namespace {

using analysis_test::at_line;
using analysis_test::block;
using analysis_test::read_model;
using general_test::captured_log;

class RefusedWords : public analysis_test::reader_test {};

TEST_F(RefusedWords, RefusedLineIsFollowedByTheWordAndWhatItTakes) {
    struct wcase {
        const char* lines;  // the analysis block's lines, from line 2 on
        int line;           // the refused line
        const char* why;    // the line that follows its line error
    } cases[] = {
        {"begin ground_fixed_substructure ;\n log_decrements 0.03 x 0.05 ;\nend ground_fixed_substructure ;\n", 3,
         "*** ERROR *** Word 3 of the log_decrements line, \"x\", is not a number (logarithmic decrements expected)"},
        {"begin rotating_threebladed_substructure ;\n second_order_actuator pitch1 fast ;\n"
         "end rotating_threebladed_substructure ;\n",
         3,
         "*** ERROR *** Word 3 of the second_order_actuator line, \"fast\", is not a number (natural frequency [Hz] "
         "and damping ratio of the actuator expected)"},
        {"begin operational_data ;\n windspeed 4 25 many ;\nend operational_data ;\n", 3,
         "*** ERROR *** Word 4 of the windspeed line, \"many\", is not a number (lowest and highest wind speed"},
        {"begin operational_data ;\n genspeed ;\nend operational_data ;\n", 3,
         "*** ERROR *** Word 2 of the genspeed line is missing (the minimum generator speed [rpm] expected)"},
        {"begin operational_data ;\n genspeed 6.9 high ;\nend operational_data ;\n", 3,
         "*** ERROR *** Word 3 of the genspeed line, \"high\", is not a number (minimum, maximum and storm generator "
         "speed [rpm] expected)"},
        {"begin ground_fixed_substructure ;\n main_bdy tower ;\nend ground_fixed_substructure ;\n", 3,
         "*** ERROR *** \"main_bdy\" is not a command of the ground_fixed_substructure"},
        {"begin operational_data ;\n gear_ratio 1 ;\nend operational_data ;\n", 3,
         "*** ERROR *** \"gear_ratio\" is not a command of the operational_data sub-block"},
        {"save_powr ;\n", 2, "*** ERROR *** \"save_powr\" is not a command of the analysis block"},
        {"steady_state_convergence_limits 1e-6 100 0.5 1e-6 100 0.5 0.1 ;\n", 2,
         "*** ERROR *** Word 9 of the steady_state_convergence_limits line is missing (the numbers of the line "
         "expected)"},
        {"begin controller ;\n begin input ;\n  esys force_input ctrl one ;\n end input ;\nend controller ;\n", 4,
         "*** ERROR *** Word 4 of the esys line, \"one\", is not a number (the degree of freedom of the external "
         "system expected)"},
        {"begin controller ;\n begin output ;\n  constraint bearing1 rot 1 only 5 ;\n end output ;\nend controller ;\n",
         4, "*** ERROR *** Words 5 and 6 of the line should be only and a component from 1 to 2, not \"only\" and \"5\""},
        {"begin controller ;\n begin output ;\n  mbdy state jerk blade1 5 0.5 local ;\n end output ;\n"
         "end controller ;\n",
         4, "*** ERROR *** \"jerk\" is not a quantity of a state output (pos, vel or acc expected)"},
    };
    for (const auto& c : cases) {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block(c.lines));
        const std::vector<std::string> lines = log.lines();
        bool found = false;
        // Between the two the line as read may stand.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i].find("*** ERROR *** Error in command line " + at_line(c.line)) == std::string::npos) continue;
            std::size_t k = i + 1;
            if (lines[k].rfind(" Line content:", 0) == 0 && k + 1 < lines.size()) ++k;
            if (lines[k].find(c.why) != std::string::npos) found = true;
        }
        EXPECT_TRUE(found) << c.lines << "\nlog:\n" << log.text();
    }
}

// A number of wind speeds for the optimal operation beyond what it may
// compute and store (it sized the result table when the optimal operation
// ran), or below none, is refused on its line.
TEST_F(RefusedWords, WindSpeedCountOutsideItsRange) {
    for (const char* count : {"2000000000", "-1"}) {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block(std::string("begin operational_data ;\n windspeed 4 25 ") + count +
                              " ;\nend operational_data ;\n"));
        EXPECT_EQ(log.count(std::string("*** ERROR *** The number of wind speeds ") + count +
                            " of the windspeed line is not 0 to 1000000. Command line " + at_line(3)),
                  1)
            << log.text();
        EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
    }
}

// An unknown sub-block is passed over as before, now with a line that names it
// and the sub-blocks the analysis block takes.
TEST_F(RefusedWords, UnknownSubBlockIsNamed) {
    captured_log log(dir);
    read_model(dir, block("begin no_such_block ;\nend no_such_block ;\nsave_power ;\n"));
    EXPECT_EQ(log.count(" Error in command line " + at_line(2) + "  Masterfile name: "), 1);
    EXPECT_EQ(log.count(" \"no_such_block\" is not a sub-block here: the analysis block takes "
                        "ground_fixed_substructure, rotating_axissym_substructure"),
              1)
        << log.text();
}

}  // namespace
