// The hydro block, its water_properties and hydro_element sub-blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/general/global_vars.h"
#include "model/hydroload/hydroload_calls.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "tests/model/dll/dll_test_support.h"
#include "tests/support/memory_limit.h"

namespace {

using dll_test::captured_log;
using dll_test::scratch_dir;
using dll_test::snippet_reader;
using hydroload_typesnvars::hydro_object;

int count_in(const std::string& t, const std::string& what) {
    int n = 0;
    for (std::size_t at = t.find(what); at != std::string::npos; at = t.find(what, at + 1)) ++n;
    return n;
}

class HydroInput : public ::testing::Test {
protected:
    void SetUp() override {
        hydro_object.reset();
        global_vars::global_vars_init();
    }
    void TearDown() override { hydro_object.reset(); }
    // Reads the block (its "begin hydro" line is the snippet's first line).
    std::string read(const std::string& text) {
        captured_log log(dir);
        snippet_reader r(dir, text);
        hydroload_calls::hydroload_input(r.mf);
        return log.text();
    }
    const hydro_element_type& elm(int i) { return hydro_object->elm(i); }
    scratch_dir dir;
};

const char* const element_a =
    " begin hydro_element ;\n  mbdy_name pile ;\n  hydrosections uniform 10 ;\n  nsec 3 ;\n"
    "  sec 0 1 1.2 0.8 0.8 1.0 0.02 0.1 0.2 0.3 0.4 0.05 ;\n  sec 5 1 1.2 0.8 0.8 1.0 0.02 ;\n"
    "  sec 10 1 1.2 0.8 0.8 1.0 0.02 0 0 0 0 0 0.5 ;\n end hydro_element ;\n";

TEST_F(HydroInput, WaterAndTwoElements) {
    const std::string log = read(std::string("begin hydro ;\n") +
                                 " begin water_properties ;\n  rho 1025 ;\n  mwl -2.5 ;\n  gravity 9.8 ;\n"
                                 "  current 2 1.5 0.2 90 ;\n  wave_direction 30 ;\n  mudlevel 30 ;\n end water_properties ;\n" +
                                 element_a +
                                 " begin hydro_element ;\n  body_name jacket ;\n  hydrosections auto 1.6 ;\n  sec_type 2 ;\n"
                                 "  nsec 2 ;\n  sec 0 3 2 1 1 1 1 1 2 2 1 1 0 0 0 ;\n  sec 4 3 2 1 1 1 1 1 2 2 1 1 ;\n"
                                 "  buoyancy 1.5 ;\n  update_states 2 ;\n  update_kinematics 0.9 ;\n end hydro_element ;\n"
                                 "end hydro ;\n");
    ASSERT_TRUE(hydro_object);
    const water_properties_type& w = hydro_object->water;
    EXPECT_EQ(w.rho, 1025.0);
    EXPECT_EQ(w.mwl, -2.5);
    EXPECT_EQ(w.gravity, 9.8);
    EXPECT_EQ(w.current.profile, 2);
    EXPECT_EQ(w.current.u0, 1.5);
    EXPECT_EQ(w.current.alpha, 0.2);
    EXPECT_EQ(w.current.direction, 90.0 * 0.017453292519943295);
    EXPECT_EQ(w.wave_direction, 30.0 * 0.017453292519943295);
    EXPECT_EQ(w.mudlevel, 30.0);
    EXPECT_FALSE(w.wkin_dll);
    ASSERT_EQ(hydro_object->nelm, 2);
    EXPECT_EQ(elm(1).mbdy_name, "pile");
    EXPECT_EQ(elm(1).input.hydrosections, "uniform");
    EXPECT_EQ(elm(1).input.nhydrosec, 10);
    EXPECT_EQ(elm(1).input.nsec, 3);
    EXPECT_FALSE(elm(1).buoyancy);
    EXPECT_TRUE(elm(1).update_states);
    EXPECT_TRUE(elm(1).update_kinematics);
    EXPECT_TRUE(elm(1).addedmass);
    // A short row keeps the defaults of the columns it does not give.
    EXPECT_EQ(elm(1).input.sec(1, 12), 0.05);
    EXPECT_EQ(elm(1).input.sec(1, 13), 1.0);
    EXPECT_EQ(elm(1).input.sec(2, 8), 0.0);
    EXPECT_EQ(elm(1).input.sec(2, 13), 1.0);
    EXPECT_EQ(elm(1).input.sec(3, 13), 0.5);
    EXPECT_FALSE(elm(1).input.sec_gen.allocated());
    EXPECT_EQ(elm(2).mbdy_name, "jacket");
    EXPECT_EQ(elm(2).input.nhydrosec, 2);
    EXPECT_EQ(elm(2).input.sec_type, 2);
    EXPECT_FALSE(elm(2).input.sec.allocated());
    EXPECT_EQ(elm(2).input.sec_gen(1, 10), 2.0);
    EXPECT_EQ(elm(2).input.sec_gen(2, 12), 1.0);
    EXPECT_EQ(elm(2).input.sec_gen(2, 15), 0.0);
    EXPECT_TRUE(elm(2).buoyancy);
    EXPECT_FALSE(elm(2).update_states);
    EXPECT_FALSE(elm(2).update_kinematics);
    EXPECT_NE(log.find(" Hydroload water properties commands read with succes\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Reading data of hydro element connected to mbdy : pile\n"), std::string::npos);
    EXPECT_NE(log.find(" Reading data of hydro element connected to mbdy : jacket\n"), std::string::npos);
    EXPECT_EQ(count_in(log, "Hydroload element commands read with succes"), 2) << log;
    EXPECT_NE(log.find(" Hydrodynamic commands read with succes\n"), std::string::npos);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

TEST_F(HydroInput, BlockLevelLines) {
    const std::string log = read("begin hydro ;\n ;\n begin water_props ;\n rho 1000 ;\nend hydro ;\n");
    ASSERT_TRUE(hydro_object);
    EXPECT_EQ(hydro_object->nelm, 0);
    EXPECT_EQ(hydro_object->water.gravity, 9.8100004196167);
    // An unknown sub-block name: the plain line, then its lines as block commands.
    EXPECT_NE(log.find(" Error in command line "), std::string::npos) << log;
    EXPECT_NE(log.find(" *** ERROR *** Error in command line "), std::string::npos) << log;
    // A second block adds to the same object; the model file may end inside it.
    const std::string log2 = read(std::string("begin hydro ;\n") + element_a);
    EXPECT_EQ(hydro_object->nelm, 1);
    EXPECT_NE(log2.find("End of file reached"), std::string::npos) << log2;
}

TEST_F(HydroInput, WaterPropertiesChecks) {
    const std::string log = read(
        "begin hydro ;\n begin water_properties ;\n rho 1000 ;\n mwl 2 ;\n current 3 1 0 0 ;\n current 1 2 0 90 ;\n"
        " water_kinematics_dll ./waves.so 0.5_8_20 ;\n end water_properties ;\n"
        " begin water_properties ;\n rho 1000 ;\n end water_properties ;\nend hydro ;\n");
    const water_properties_type& w = hydro_object->water;
    EXPECT_NE(log.find(" In hydroload: MWL is greater than zero!, please check input\n"), std::string::npos) << log;
    EXPECT_EQ(w.mwl, 2.0);
    // An unknown current profile is refused; the next current line stands.
    EXPECT_NE(log.find("*** ERROR *** Current profile 3 unknown"), std::string::npos) << log;
    EXPECT_EQ(w.current.profile, 1);
    EXPECT_EQ(w.current.u0, 2.0);
    ASSERT_TRUE(w.wkin_dll);
    EXPECT_EQ(w.wkin_dll->dllname, "./waves.so");
    EXPECT_EQ(w.wkin_dll->init_string, "0.5_8_20");
    EXPECT_NE(log.find(" *** ERROR *** Not all needed hydroload water properties commands present - error\n"),
              std::string::npos);
}

// Bad element sub-blocks: what the log shows and what the element keeps.
TEST_F(HydroInput, ElementRowErrors) {
    struct bad {
        std::string body;
        std::string message;
        int rows;  // rows stored
    };
    const std::string head = "begin hydro ;\n begin hydro_element ;\n  mbdy_name pile ;\n  hydrosections uniform 4 ;\n";
    const bad cases[] = {
        {"  nsec 2 ;\n  sec 0 1 ;\n  sec 1 1 ;\n  sec 2 1 ;\n", "*** ERROR *** More input sections rows than specified in nsec", 2},
        {"  sec 0 1 ;\n", "*** ERROR *** Error in hydroload plyx element data command - ndata not specifyed before data", 0},
        {"  nsec 2 ;\n  sec -0.5 1 ;\n", "*** ERROR *** Z in hydroload plyx element section 1 <0.0 - Error", 1},
    };
    for (const bad& c : cases) {
        hydro_object.reset();
        const std::string log = read(head + c.body + " end hydro_element ;\nend hydro ;\n");
        EXPECT_NE(log.find(" " + c.message + "\n"), std::string::npos) << log;
        // The rest of the sub-block is read as hydro block lines: its "end" ends the block.
        EXPECT_NE(log.find(" Hydrodynamic commands read with succes\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Hydroload element commands read with succes"), std::string::npos) << log;
        ASSERT_EQ(hydro_object->nelm, 1);
        int stored = 0;
        for (int r = 1; r <= elm(1).input.nsec; ++r) stored += elm(1).input.sec(r, 2) == 1.0;
        EXPECT_EQ(stored, c.rows) << c.message;
    }
    // A first row just above the limit is accepted.
    hydro_object.reset();
    std::string log = read(head + "  nsec 1 ;\n  sec -0.0000005 1 ;\n end hydro_element ;\nend hydro ;\n");
    EXPECT_NE(log.find(" Hydroload element commands read with succes\n"), std::string::npos) << log;
    // z not increasing: the row stays; that line and every later one get the error line.
    hydro_object.reset();
    log = read(head + "  nsec 3 ;\n  sec 0 1 ;\n  sec 0 2 ;\n  buoyancy 1 ;\n end hydro_element ;\nend hydro ;\n");
    EXPECT_NE(log.find(" *** ERROR **** Z in hydroload plyx element section data not continously increasing - Error\n"),
              std::string::npos) << log;
    EXPECT_EQ(count_in(log, "*** ERROR *** Error in command line "), 3) << log;
    EXPECT_EQ(elm(1).input.sec(2, 2), 2.0);
    // More than 13 values on a tubular row: the first 13 stand.
    hydro_object.reset();
    log = read(head + "  nsec 1 ;\n  sec 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 ;\n end hydro_element ;\nend hydro ;\n");
    EXPECT_NE(log.find(" *** WARNING *** More fields than expected was read for hydro_element section\n"), std::string::npos);
    EXPECT_EQ(elm(1).input.sec(1, 13), 12.0);
}

// The completeness check at "end", and an unknown distribution word.
TEST_F(HydroInput, ElementCompleteness) {
    const std::string fail = " *** ERROR *** Not all needed hydroload element commands present - error\n";
    // Fewer rows than nsec: a missing row would stand at z = 0.
    std::string log = read("begin hydro ;\n begin hydro_element ;\n  mbdy_name pile ;\n  hydrosections uniform 4 ;\n"
                           "  nsec 3 ;\n  sec 0 1 ;\n  sec 5 1 ;\n end hydro_element ;\nend hydro ;\n");
    EXPECT_NE(log.find(fail), std::string::npos) << log;
    EXPECT_NE(log.find("Hydrodynamic commands read with succes"), std::string::npos) << log;
    // Without nsec.
    hydro_object.reset();
    log = read("begin hydro ;\n begin hydro_element ;\n  mbdy_name pile ;\n  hydrosections auto 0 ;\n"
               " end hydro_element ;\nend hydro ;\n");
    EXPECT_NE(log.find(fail), std::string::npos) << log;
    EXPECT_EQ(hydro_object->nelm, 1);
    // An unknown distribution: an error line, and the sub-block is read on to its end.
    hydro_object.reset();
    log = read("begin hydro ;\n begin hydro_element ;\n  mbdy_name pile ;\n  hydrosections even 4 ;\n"
               "  nsec 1 ;\n  sec 0 1 ;\n end hydro_element ;\nend hydro ;\n");
    EXPECT_NE(log.find(" *** ERROR *** Hydrosections distribution must be uniform or auto. Line number: "),
              std::string::npos) << log;
    EXPECT_NE(log.find(fail), std::string::npos) << log;
    EXPECT_NE(log.find("Hydrodynamic commands read with succes"), std::string::npos) << log;
    EXPECT_EQ(elm(1).input.nsec, 1);
    EXPECT_EQ(elm(1).input.hydrosections, "even");
}

// A second table size, or a layout change after the table exists, is
// refused: the rows keep going to the table that was made.
TEST_F(HydroInput, TableMadeOnce) {
    const std::string log = read("begin hydro ;\n begin hydro_element ;\n  mbdy_name pile ;\n  hydrosections uniform 4 ;\n"
                                 "  nsec 2 ;\n  nsec 5 ;\n  sec_type 2 ;\n  sec 0 1 ;\n  sec 5 2 ;\n end hydro_element ;\nend hydro ;\n");
    EXPECT_EQ(count_in(log, " *** ERROR *** Error in command line "), 2) << log;
    EXPECT_EQ(elm(1).input.nsec, 2);
    EXPECT_EQ(elm(1).input.sec_type, 1);
    EXPECT_FALSE(elm(1).input.sec_gen.allocated());
    EXPECT_EQ(elm(1).input.sec(2, 2), 2.0);
    EXPECT_NE(log.find(" Hydroload element commands read with succes\n"), std::string::npos) << log;
}

TEST_F(HydroInput, MissingCountIsFatal) {
    EXPECT_EXIT(read("begin hydro ;\n begin hydro_element ;\n  hydrosections uniform ;\n"), ::testing::ExitedWithCode(1),
                "");
}

// A section count far beyond the rows given (2e9) takes no memory for the
// rows announced: the element is refused as incomplete. A table of more rows
// than are made at once grows as its rows come.
TEST_F(HydroInput, SectionCountBeyondTheRowsGiven) {
    const std::string rows =
        "  sec 0 1 1.2 0.8 0.8 1.0 0.02 ;\n  sec 5 1 1.2 0.8 0.8 1.0 0.02 ;\n  sec 10 1 1.2 0.8 0.8 1.0 0.02 ;\n";
    const std::string head = "begin hydro ;\n begin hydro_element ;\n  mbdy_name pile ;\n  hydrosections uniform 4 ;\n";
    if (test_support::address_cap_works) {
        EXPECT_EXIT(
            {
                test_support::cap_address_space(256);
                const std::string log = read(head + "  nsec 2e9 ;\n" + rows + " end hydro_element ;\nend hydro ;\n");
                std::exit(log.find("*** ERROR *** Not all needed hydroload element commands present - error") !=
                                  std::string::npos
                              ? 0
                              : 3);
            },
            ::testing::ExitedWithCode(0), "");
    }
    std::string many = head + "  nsec 10003 ;\n";
    for (int r = 0; r < 10003; ++r) many += "  sec " + std::to_string(r) + " 1 1.2 0.8 0.8 1.0 0.02 ;\n";
    const std::string log = read(many + " end hydro_element ;\nend hydro ;\n");
    EXPECT_NE(log.find("Hydroload element commands read with succes"), std::string::npos);
    const hydro_element_input_type& in = elm(1).input;
    ASSERT_GE(in.sec.size(1), 10003);
    EXPECT_EQ(in.sec(10003, 1), 10002.0);
    EXPECT_EQ(in.sec(10001, 1), 10000.0);
    EXPECT_EQ(in.sec(10003, 13), 1.0);
}

}  // namespace
