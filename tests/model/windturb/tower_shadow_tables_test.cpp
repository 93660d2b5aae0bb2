// The radius tables of the tower-shadow sub-blocks read row by row: a row
// count far beyond the rows given refuses the sub-block without asking for
// memory for the rows announced, and the radius of a refused table is looked
// up within the rows it holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/windturb/windturb_tshadow_jet.h"
#include "model/windturb/windturb_tshadow_jet2.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "model/windturb/windturb_tshadow_pot2.h"
#include "tests/support/memory_limit.h"
#include "windturb_test_support.h"

namespace {

using namespace windturb_test;

struct sub_block {
    std::string name, rows;
    std::function<bool(masterfile_type*&)> read;
    std::function<double(double)> radius;  // of the table last read
};

std::shared_ptr<tsp2_input_type> pot2_table;
std::shared_ptr<tsj2_input_type> jet2_table;

TEST(TowerShadowTables, CountBeyondTheRowsGivenIsRefusedWithoutItsMemory) {
    const sub_block blocks[] = {
        {"tower_shadow_potential", "  radius 0 3 ;\n  radius -20 2 ;\n",
         [](masterfile_type*& mf) { return windturb_tshadow_pot::tshadow_pot_input(mf); },
         [](double z) { return windturb_tshadow_pot::gettower_radius(z); }},
        {"tower_shadow_jet", "  radius 0 3 0.6 ;\n  radius -80 2 0.8 ;\n",
         [](masterfile_type*& mf) { return windturb_tshadow_jet::tshadow_jet_input(mf); },
         [](double z) {
             double r = 0, cd = 0;
             windturb_tshadow_jet::gettower_radius_cd(z, r, cd);
             return r;
         }},
        {"tower_shadow_potential_2", "  radius 0 3 ;\n  radius 20 2 ;\n  tower_mbdy_link tower ;\n",
         [](masterfile_type*& mf) { return windturb_tshadow_pot2::tshadow_pot2_input(mf, pot2_table); },
         [](double z) { return windturb_tshadow_pot2::gettower_radius(z, *pot2_table); }},
        {"tower_shadow_jet2", "  radius 0 3 0.6 ;\n  radius 20 2 0.8 ;\n  tower_mbdy_link tower ;\n",
         [](masterfile_type*& mf) { return windturb_tshadow_jet2::tshadow_jet2_input(mf, jet2_table); },
         [](double z) {
             double r = 0, cd = 0;
             windturb_tshadow_jet2::gettower_radius_cd(z, *jet2_table, r, cd);
             return r;
         }},
    };
    for (const sub_block& b : blocks) {
        scratch_dir dir;
        reset_wind();
        // The intact table of two rows reads.
        {
            snippet_reader r(dir, "begin " + b.name + " ;\n  nsec 2 ;\n" + b.rows + "end " + b.name + " ;\n");
            EXPECT_TRUE(b.read(r.mf)) << b.name;
        }
        // Two rows of 2000000000 announced (tens of gigabytes as a table).
        if (test_support::address_cap_works) {
            EXPECT_EXIT(
                {
                    test_support::cap_address_space(256);
                    captured_log log(dir);
                    snippet_reader r(dir, "begin " + b.name + " ;\n  nsec 2e9 ;\n" + b.rows + "end " + b.name + " ;\n");
                    const bool complete = b.read(r.mf);
                    const bool refused = log.has("*** ERROR *** Not all needed");
                    std::exit(!complete && refused ? 0 : 3);
                },
                ::testing::ExitedWithCode(0), "")
                << b.name;
        }
        // Three rows announced, one given: refused, and a look-up along the
        // tower stays within the row held.
        {
            captured_log log(dir);
            const std::string one_row = b.rows.substr(0, b.rows.find('\n') + 1);
            const std::string link = b.name.back() == '2' ? "  tower_mbdy_link tower ;\n" : "";
            snippet_reader r(dir, "begin " + b.name + " ;\n  nsec 3 ;\n" + one_row + link + "end " + b.name + " ;\n");
            EXPECT_FALSE(b.read(r.mf)) << b.name;
            for (double z : {-30.0, -5.0, 0.0, 5.0, 30.0}) EXPECT_GE(b.radius(z), 0.0) << b.name << " " << z;
        }
        reset_wind();
    }
}

// The four sub-blocks share their reader: each keeps its own keyword for the
// tower's place ("tower_offset" on the global axis, "tower_mbdy_link" on a
// main body, the other one a command-line error), its own words in its
// messages, and only a tower on a main body refuses a negative height.
TEST(TowerShadowTables, EachSubBlockKeepsItsKeywordsAndWords) {
    struct block_case {
        std::string name, rows, place, other_place, input, model;
        bool on_main_body;
        std::function<bool(masterfile_type*&)> read;
    };
    const std::vector<block_case> blocks = {
        {"tower_shadow_potential", "  radius 0 3 ;\n  radius -20 2 ;\n", "  tower_offset 5 ;\n",
         "  tower_mbdy_link tower ;\n", "tower shadow", "potential flow", false,
         [](masterfile_type*& mf) { return windturb_tshadow_pot::tshadow_pot_input(mf); }},
        {"tower_shadow_jet", "  radius 0 3 0.6 ;\n  radius -80 2 0.8 ;\n", "  tower_offset 5 ;\n",
         "  tower_mbdy_link tower ;\n", "tower shadow", "jet model", false,
         [](masterfile_type*& mf) { return windturb_tshadow_jet::tshadow_jet_input(mf); }},
        {"tower_shadow_potential_2", "  radius 0 3 ;\n  radius 20 2 ;\n", "  tower_mbdy_link tower ;\n",
         "  tower_offset 5 ;\n", "tower shadow2", "potential2 flow", true,
         [](masterfile_type*& mf) { return windturb_tshadow_pot2::tshadow_pot2_input(mf, pot2_table); }},
        {"tower_shadow_jet2", "  radius 0 3 0.6 ;\n  radius 20 2 0.8 ;\n", "  tower_mbdy_link tower ;\n",
         "  tower_offset 5 ;\n", "tower shadow jet2", "jet2 flow", true,
         [](masterfile_type*& mf) { return windturb_tshadow_jet2::tshadow_jet2_input(mf, jet2_table); }},
    };
    for (const block_case& b : blocks) {
        scratch_dir dir;
        reset_wind();
        const auto read = [&](const std::string& body) {
            snippet_reader r(dir, "begin " + b.name + " ;\n" + body + "end " + b.name + " ;\n");
            return b.read(r.mf);
        };
        {
            captured_log log(dir);
            EXPECT_TRUE(read("  nsec 2 ;\n" + b.rows + b.place)) << b.name;
            EXPECT_EQ(log.count("Tower shadow (" + b.model + ") commands read with succes"), 1) << b.name;
            EXPECT_FALSE(log.has("*** ERROR ***")) << b.name << log.text();
        }
        {
            // The other kind's place keyword: an error line, the table still complete.
            captured_log log(dir);
            EXPECT_TRUE(read("  nsec 2 ;\n" + b.rows + b.place + b.other_place)) << b.name;
            EXPECT_EQ(log.count(" *** ERROR ***  in command line "), 1) << b.name << log.text();
        }
        {
            captured_log log(dir);
            EXPECT_FALSE(read(b.rows + "  nsec 2 ;\n" + b.place)) << b.name;
            EXPECT_TRUE(log.has(" *** ERROR ***  in " + b.input + " input - nsec not specifyed before radius"))
                << b.name << log.text();
        }
        {
            // A table of three rows is refused under the sub-block's own name.
            captured_log log(dir);
            EXPECT_FALSE(read("  nsec 3 ;\n" + b.rows + b.place)) << b.name;
            EXPECT_TRUE(log.has("*** ERROR *** Not all needed Tower shadow (" + b.model + ") commands present - error"))
                << b.name << log.text();
        }
        {
            // A row below the height origin: the way down a global tower's table, refused on a main body.
            captured_log log(dir);
            const std::string negative = b.name.find("jet") != std::string::npos ? "  radius -5 2 0.8 ;\n"
                                                                                  : "  radius -5 2 ;\n";
            const std::string first_row = b.rows.substr(0, b.rows.find('\n') + 1);
            const bool complete = read("  nsec 2 ;\n" + first_row + negative + b.place);
            EXPECT_EQ(complete, !b.on_main_body) << b.name << log.text();
            EXPECT_EQ(log.has(" *** ERROR ***  in " + b.input + " input - Z coordinate negative!"), b.on_main_body)
                << b.name << log.text();
        }
        reset_wind();
    }
}

}  // namespace
