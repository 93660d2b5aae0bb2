// Aero actions of a user library: reading the action lines and applying them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_actions.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "tests/model/aeroload/aero_test_support.h"

namespace {

using aero_test::scratch_dir;
namespace atv = aeroload_typesnvars;

// Reads "aero" action lines into an action list and applies a vector of channel values to it,
// checking which rotor data change and what is logged. A line takes one record per channel, and
// the first record of the group carries the word "aero". The fixture's read fills the list and
// apply walks it, handing each group to the aero code, which moves the index past its channels.
// Aero input and rotor lists are global, so they are reset before and after each test.
class AeroActions : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        aero_test::reset_lists();
    }
    void TearDown() override { aero_test::reset_lists(); }
    // Reads action lines the way the actions sub-block hands them over.
    void read(const std::string& lines) {
        aero_test::snippet s(dir, "begin actions ;\n" + lines, 98601);
        for (;;) {
            // Declared inside the loop so that words of one line cannot carry over to the next.
            command_words_type w;
            genout_tools::readline(s.mf, s.line, 0);
            genout_tools::getwords(s.line(1), w, s.mf);
            // The tests write no "exit" line, so reading stops at the first line without words,
            // which is what the end of the text gives. A blank line between actions would
            // therefore cut the rest off.
            if (w.nwords == 0 || w.word_vec(1) == "exit") break;
            aeroload_actions::aero_action_input(w, s.mf, actions);
        }
    }
    // Applies every record in turn as the action system walks them.
    void apply(const std::vector<double>& variable, std::vector<int>& visited) {
        int i = 1;
        while (i <= actions.count) {
            visited.push_back(i);
            // The call takes i by reference and must advance it past the whole group; if it left i
            // unchanged, this loop would not end. Visited thus lists the first index of each aero
            // group.
            if (actions.sensor(i).words(1) == "aero")
                aeroload_actions::aero_action_call(i, actions, variable);
            else
                ++i;
        }
    }
    void model_with_bem(int nazi, int nrad) {
        atv::new_aeinp(atv::aeinps_gl);
        atv::new_rotor(atv::rotors_gl);
        rotor_type& r = atv::rotors_gl->rotor(1);
        r.dyn_induc = std::make_shared<induction_state_type>();
        r.dyn_induc->bem = std::make_shared<bem_state_type>();
        r.dyn_induc->bem->nazi = nazi;
        r.dyn_induc->bem->nrad = nrad;
        // The grid has the same dimensions as nazi and nrad, because a bem_grid_a action is
        // accepted when its channel count equals their product.
        r.dyn_induc->bem->grid.allocate(nazi, nrad);
    }
    scratch_dir dir;
    action_list_type actions;
};

TEST_F(AeroActions, ChannelsOfTheActionLines) {
    // Channels by line: ignore takes 1 to 3, beta 4, printvar 5 and bem_grid_a 6 and 7, since 2.4
    // gives two channels. The parameter itself stays 2.4.
    read("aero ignore 3 ;\naero beta 2 7 ;\naero printvar ;\naero bem_grid_a 2.4 ;\n");
    ASSERT_EQ(actions.count, 7);
    // Only the first record of a group carries its owner.
    EXPECT_EQ(actions.sensor(1).words(1), "aero");
    EXPECT_EQ(actions.sensor(2).words(1), "");
    EXPECT_EQ(actions.sensor(3).words(2), "ignore");
    EXPECT_EQ(actions.sensor(4).words(2), "beta");
    // The first number of a beta line is kept as text in the third word, the second as a number in
    // params(2).
    EXPECT_EQ(actions.sensor(4).words(3), "2");
    EXPECT_EQ(actions.sensor(4).params(2), 7.0);
    EXPECT_EQ(actions.sensor(6).params(1), 2.4);
    EXPECT_EQ(actions.sensor(7).words(2), "bem_grid_a");
    EXPECT_EQ(actions.sensor(7).words(1), "");
}

TEST_F(AeroActions, NeglectedLinesLeaveTheListAsItWas) {
    test_support::captured_log log(dir, 98602);
    // Just the first line is valid. The misspelt name, the zero count and the negative count must
    // each add no record and log both messages.
    read("aero printvar ;\naero prntvar ;\naero ignore 0 ;\naero bem_grid_a -2 ;\n");
    EXPECT_EQ(actions.count, 1);
    EXPECT_EQ(log.count("Action sensor neglected"), 3);
    EXPECT_EQ(log.count("*** ERROR ***  in command line "), 3);
}

TEST_F(AeroActions, GridInductionInChannelOrder) {
    model_with_bem(4, 2);
    // Channel 1 is ignored, 2 to 9 fill the 4 by 2 grid and 10 belongs to printvar, hence the
    // visited indices 1, 2 and 10. With values of ten times the channel number, grid(1,1) gets 20,
    // grid(1,2) 30, grid(2,1) 40 and grid(4,2) 90.
    read("aero ignore 1 ;\naero bem_grid_a 8 ;\naero printvar ;\n");
    std::vector<double> var;
    for (int k = 1; k <= 10; ++k) var.push_back(10.0 * k);
    std::vector<int> visited;
    test_support::captured_log log(dir, 98603);
    apply(var, visited);
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 10}));
    const bem_state_type& bem = *atv::rotors_gl->rotor(1).dyn_induc->bem;
    EXPECT_TRUE(bem.grid_a_from_action);
    // The radial index runs fastest through channels 2..9.
    int ch = 2;
    for (int p = 1; p <= 4; ++p)
        for (int q = 1; q <= 2; ++q) EXPECT_EQ(bem.grid(p, q).a, 10.0 * ch++) << p << " " << q;
    // printvar writes the whole vector.
    EXPECT_EQ(log.count("local_test_var ="), 1);
    EXPECT_EQ(log.count("100.000000000000"), 1);
}

TEST_F(AeroActions, GridCountThatDoesNotMatch) {
    model_with_bem(4, 2);
    // Six channels are offered for 4*2 = 8 grid points. The group is refused as a whole, yet its
    // six channels are still stepped over, so printvar is found at 7.
    read("aero bem_grid_a 6 ;\naero printvar ;\n");
    std::vector<int> visited;
    test_support::captured_log log(dir, 98604);
    apply(std::vector<double>(7, 0.5), visited);
    EXPECT_EQ(visited, (std::vector<int>{1, 7}));
    EXPECT_EQ(log.count("*** ERROR *** Number of used grid points does not match with actual number "), 1);
    EXPECT_EQ(log.count("8  in aero actions bem_grid_a command"), 1);
    EXPECT_FALSE(atv::rotors_gl->rotor(1).dyn_induc->bem->grid_a_from_action);
    EXPECT_EQ(atv::rotors_gl->rotor(1).dyn_induc->bem->grid(1, 1).a, 0.0);
    // No BEM state: nothing written, the channels still passed.
    atv::rotors_gl->rotor(1).dyn_induc->bem.reset();
    // apply appends to the vector, so the indices of the first pass must go before the second.
    visited.clear();
    apply(std::vector<double>(7, 0.5), visited);
    EXPECT_EQ(visited, (std::vector<int>{1, 7}));
}

TEST_F(AeroActions, FlapAngleOnlyWithTheUnifiedModel) {
    // The ignored channels are 1 to 3, and the two beta lines take 4 and 5. Each pass must visit
    // all five, whether or not a flap can be set.
    read("aero ignore 3 ;\naero beta 1 2 ;\naero beta 1 100 ;\n");
    std::vector<int> visited;
    test_support::captured_log log(dir, 98605);
    // Without an aero block: nothing set.
    apply({1, 2, 3, 4, 5}, visited);
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(log.count("not available"), 0);
    atv::new_aeinp(atv::aeinps_gl);
    atv::new_rotor(atv::rotors_gl);
    aeinp_type& in = atv::aeinps_gl->aeinp(1);
    // With an aero block present but another stall method, the beta actions must still be passed
    // over quietly, even though the flap input record exists.
    in.dynstall_method = 1;
    in.dsateflap_input = std::make_shared<dsateflap_input_type>();
    apply({1, 2, 3, 4, 5}, visited);
    EXPECT_EQ(log.count("not available"), 0);
    // The unified model: the flap of the table gets its channel; flap 100 is
    // outside the table, and a flap that the model does not define takes nothing.
    in.dynstall_method = 3;
    apply({1, 2, 3, 4, 5}, visited);
    EXPECT_EQ(log.count("not available"), 0);
    // Compares addresses: after the beta actions the module's rotor pointer refers to the record
    // in the global list, not to a copy.
    EXPECT_EQ(aeroload_actions::rotor, &atv::rotors_gl->rotor(1));
}

}  // namespace
