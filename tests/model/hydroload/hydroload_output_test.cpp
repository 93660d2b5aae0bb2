// The "hydro" channels of output blocks: the sensor lines, the section
// look-up, and the values and texts of every keyword family on a model built
// by hand.
#include <gtest/gtest.h>

#include <string>

#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/hydroload/hydroload_output.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/hydroload/hydroload_water.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "tests/model/dll/dll_test_support.h"
#include "tests/model/hydroload/hydro_test_support.h"
#include "utils/io/logging.h"

namespace {

using dll_test::captured_log;
using dll_test::make_words;
using dll_test::scratch_dir;
using hydroload_typesnvars::hydro_object;

class HydroOutput : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        hydro_object.reset();
        out.data_format = "none";
        mf.name = "model.wmx";
        mf.line_nr = 57;
    }
    void TearDown() override { hydro_object.reset(); }
    void line(const std::vector<std::string>& w) { hydroload_output::hydro_output(make_words(w), &mf, out); }
    // A model of one element "pile1" with sections at curve lengths 0, 10, 20.
    hydro_element_type& model() {
        hydro_object = std::make_shared<hydro_object_type>();
        hydro_object->nelm = 1;
        hydro_object->elm.allocate(1);
        hydroload_water::water_init(hydro_object->water);
        hydro_element_type& e = hydro_object->elm(1);
        e.mbdy_name = "pile1";
        e.nsections = 3;
        e.sec.allocate(3);
        for (int k = 1; k <= 3; ++k) {
            e.sec(k).point.radius = 10.0 * (k - 1);
            for (int i = 1; i <= 3; ++i) e.sec(k).point.tsg(i, i) = 1.0;
        }
        return e;
    }
    const output_value_type& ov(int i) { return out.sensor(i).ov; }
    scratch_dir dir;
    output_type out;
    masterfile_type mf;
    hydro_test::set_aside<farray<genlink_type, 1>> links{gen_mbdy_link::hydrolinks};
};

TEST_F(HydroOutput, SensorLines) {
    captured_log log(dir);
    line({"hydro", "fb", "1", "12.5", "1", "#", "pile", "top"});
    ASSERT_EQ(out.nsensor, 3);
    EXPECT_EQ(out.sensor(1).words(1), "hydro");
    EXPECT_EQ(out.sensor(1).words(2), "fb");
    EXPECT_EQ(out.sensor(1).params(2), 12.5);
    EXPECT_EQ(out.sensor(1).params(3), 1.0);
    EXPECT_EQ(out.sensor(1).params(4), 0.0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(out.sensor(i).label, " pile top");
        EXPECT_FALSE(out.sensor(i).excluded);
    }
    EXPECT_TRUE(out.sensor(2).words(1).empty());
    EXPECT_EQ(out.sensor(3).params(1), 0.0);
    // only 2 keeps channel 2.
    line({"hydro", "fd", "1", "5", "2", "only", "2"});
    ASSERT_EQ(out.nsensor, 6);
    EXPECT_TRUE(out.sensor(4).excluded);
    EXPECT_FALSE(out.sensor(5).excluded);
    EXPECT_TRUE(out.sensor(6).excluded);
    // Rejected lines leave the channel count as it was, with two records each.
    line({"hydro", "fb", "1", "5", "1", "only", "4"});
    line({"hydro", "fb", "1", "5", "1", "only", "0"});
    line({"hydro", "fb", "1", "5", "1", "only", "x"});
    line({"hydro", "mb2", "1", "5", "1"});
    line({"hydro"});
    EXPECT_EQ(out.nsensor, 6);
    EXPECT_EQ(log.count(" *** ERROR *** Error in command line "), 5) << log.text();
    EXPECT_EQ(log.count(" Masterfile name: model.wmx\n Output sensor neglected\n"), 5) << log.text();
    EXPECT_EQ(log.count("Error reading \"only\" parameter in command line: hydro fb"), 3) << log.text();
    // Six channels; only 6 keeps the z acceleration.
    line({"hydro", "water_vel_acc", "10", "-5", "20", "only", "6"});
    ASSERT_EQ(out.nsensor, 12);
    for (int i = 7; i <= 11; ++i) EXPECT_TRUE(out.sensor(i).excluded);
    EXPECT_FALSE(out.sensor(12).excluded);
    // Single channels ignore the option.
    line({"hydro", "water_surface", "1", "2", "only", "1"});
    line({"hydro", "water_pressure", "1", "2", "0", "only", "7"});
    ASSERT_EQ(out.nsensor, 14);
    EXPECT_FALSE(out.sensor(13).excluded);
    // totfrc without word 3; totmom with a word 3 longer than 50 characters.
    line({"hydro", "totfrc"});
    line({"hydro", "totmom", std::string(60, 'a')});
    ASSERT_EQ(out.nsensor, 20);
    EXPECT_TRUE(out.sensor(15).words(3).empty());
    EXPECT_TRUE(out.sensor(15).words(4).empty());
    EXPECT_EQ(out.sensor(18).words(3), std::string(50, 'a'));
    EXPECT_EQ(hydroload_output::ov_empty.desc, "empty");
    EXPECT_EQ(hydroload_output::ov_empty.name, "empty");
    EXPECT_TRUE(hydroload_output::ov_empty.unit.empty());
}

TEST_F(HydroOutput, MissingNumberIsFatal) {
    EXPECT_EXIT(line({"hydro", "water_pressure", "1", "2"}), ::testing::ExitedWithCode(1), "");
}

TEST_F(HydroOutput, NearestSection) {
    hydro_element_type& e = model();
    const double r[] = {-5, 0, 4.9, 5, 10, 14.99, 15, 20, 35};
    const int k[] = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(hydroload_output::getnearestsecnumber_hy(e, r[i]), k[i]) << r[i];
    e.nsections = 1;
    for (double x : {-3.0, 0.0, 50.0}) EXPECT_EQ(hydroload_output::getnearestsecnumber_hy(e, x), 1);
    EXPECT_EQ(ffmt::f(12.5, 7, 2), "  12.50");
    EXPECT_EQ(ffmt::f(0.5, 7, 2), "   0.50");
    EXPECT_EQ(ffmt::f(-3.25, 7, 2), "  -3.25");
    EXPECT_EQ(ffmt::f(1e5, 7, 2), "*******");
    EXPECT_EQ(ffmt::f(-1e3, 7, 2), "*******");
}

// Without a hydrodynamic model every family gives its no-data channels.
TEST_F(HydroOutput, WithoutModel) {
    line({"hydro", "fb", "1", "0", "1"});
    line({"hydro", "water_vel_acc", "0", "0", "0"});
    line({"hydro", "water_surface", "0", "0"});
    line({"hydro", "totfrc", "all"});
    line({"hydro", "water_pressure", "1", "0", "0"});
    out.sensor(10).ov.desc = "set before";
    hydroload_output::hydro_calc_output("1", out);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(ov(i).value, 0.0);
        EXPECT_EQ(ov(i).desc, " Empty");
        EXPECT_EQ(ov(i).name, " Empty");
        EXPECT_EQ(ov(i).unit, "-");
    }
    for (int i = 4; i <= 9; ++i) {
        EXPECT_EQ(ov(i).desc, "Empty");
        EXPECT_EQ(ov(i).name, "Empty");
        EXPECT_EQ(ov(i).unit, "-");
    }
    EXPECT_EQ(ov(10).desc, "empty");
    EXPECT_EQ(ov(10).name, "empty");
    EXPECT_EQ(ov(11).desc, " Empty");
    EXPECT_EQ(ov(11).unit, "-");
    EXPECT_TRUE(ov(12).desc.empty());
    // The water_pressure channel takes the whole empty record, its text too.
    EXPECT_EQ(ov(14).desc, "empty");
}

// Element loads: texts, frames, the no-data and bad-frame paths.
TEST_F(HydroOutput, ElementLoads) {
    hydro_element_type& e = model();
    e.sec(2).fb = vec3{1000.0, -2000.0, 500.0};
    e.sec(2).cfb = vec3{0.0, 0.0, 300.0};
    e.sec(2).cfdyn = vec3{0.0, 0.0, 45.0};
    e.sec(2).fdyn = vec3{0.0, 0.0, 80.0};
    line({"hydro", "fb", "1", "12.5", "1", "#", "mylabel"});
    line({"hydro", "fb", "1.9", "12.5", "2.2"});
    line({"hydro", "fpres", "1", "9", "2"});
    line({"hydro", "cfb", "1", "9", "2"});
    line({"hydro", "cfdyn", "1", "9", "2"});
    line({"hydro", "fb", "2", "12.5", "1"});   // no element 2
    line({"hydro", "fb", "0.5", "12.5", "1"}); // no element 0
    line({"hydro", "mb", "1", "1e5", "1.7"});
    line({"hydro", "fdyn", "1", "10", "3"});   // bad frame
    line({"hydro", "water_surface", "3", "4"});
    captured_log log(dir);
    hydroload_output::hydro_calc_output("1", out);
    // Identity frame: both frames give the section values, in kN/m.
    EXPECT_EQ(ov(1).value, 1.0);
    EXPECT_EQ(ov(2).value, -2.0);
    EXPECT_EQ(ov(3).value, 0.5);
    EXPECT_EQ(ov(4).value, 1.0);
    EXPECT_EQ(ov(6).value, 0.5);
    EXPECT_EQ(ov(1).desc, "Hydro Buoyancy force distributed force/m pile1 Fx, gl.coo, at radius   12.50  mylabel");
    EXPECT_EQ(ov(1).name, "Hydro Fb gl.coo.,Fx");
    EXPECT_EQ(ov(1).unit, "kN/m");
    EXPECT_EQ(ov(5).desc, "Hydro Buoyancy force distributed force/m pile1 Fy, l.sec coo, at radius   12.50");
    EXPECT_EQ(ov(5).name, "Hydro Fb sec.coo.,Fy");
    // fpres is cfb + cfdyn.
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(ov(7 + j).value, ov(10 + j).value + ov(13 + j).value);
    EXPECT_DOUBLE_EQ(ov(9).value, 0.345);
    // No element 2, no element 0: no data.
    for (int i = 16; i <= 21; ++i) {
        EXPECT_EQ(ov(i).desc, " Empty");
        EXPECT_EQ(ov(i).unit, "-");
    }
    // A moment keyword carries the force codes; a radius of 1e5 prints as asterisks.
    EXPECT_EQ(ov(22).name, "Hydro Mb gl.coo.,Fx");
    EXPECT_EQ(ov(24).desc, "Hydro Buoyancy Moment distributed moment/m pile1 Fz, gl.coo, at radius *******");
    EXPECT_EQ(ov(24).unit, "kNm/m");
    // Bad frame: a log line per channel, no value or texts, the unit all the same.
    EXPECT_EQ(log.count(" *** ERROR *** Error in coordinates system, output hydro Fdyn\n"), 3);
    EXPECT_EQ(ov(27).value, 0.0);
    EXPECT_TRUE(ov(27).desc.empty());
    EXPECT_TRUE(ov(27).name.empty());
    EXPECT_EQ(ov(27).unit, "kN/m");
    // The sensor after them is evaluated: the mean water level.
    EXPECT_EQ(ov(28).value, 0.0);
    EXPECT_EQ(ov(28).name, "Water surf.");
    EXPECT_EQ(ov(28).desc, "Water surface gl. coo, at gl. coo, x,y=   3.00,   4.00");
    // Texts stay once written; values follow the section.
    e.sec(2).fb(1) = 3000.0;
    hydroload_output::hydro_calc_output(" ", out);
    EXPECT_EQ(ov(1).value, 3.0);
    EXPECT_EQ(ov(1).desc, "Hydro Buoyancy force distributed force/m pile1 Fx, gl.coo, at radius   12.50  mylabel");
    // A turned section: global values through its frame.
    mat33 t{};
    t(1, 2) = 1.0;
    t(2, 1) = -1.0;
    t(3, 3) = 1.0;
    e.sec(2).point.tsg = t;
    hydroload_output::hydro_calc_output(" ", out);
    EXPECT_EQ(ov(1).value, -2.0);
    EXPECT_EQ(ov(2).value, -3.0);
    // An element without sections: no data, the look-up never reached.
    e.nsections = 0;
    out.sensor(1).ov = output_value_type{};
    hydroload_output::hydro_calc_output(" ", out);
    EXPECT_EQ(ov(1).desc, " Empty");
}

// Water sensors with a model and no water-kinematics library.
TEST_F(HydroOutput, WaterSensors) {
    hydro_element_type& e = model();
    hydro_object->water.mwl = -1.5;
    hydro_object->water.mudlevel = 30.0;
    hydro_object->water.current = current_type{1, 0.8, 0.0, 90.0 * 0.017453292519943295};
    e.sec(3).wpres = 2.5e4;
    line({"hydro", "water_vel_acc", "10", "-5", "20", "#", "lbl"});
    line({"hydro", "water_surface", "1e5", "0"});
    line({"hydro", "water_pressure", "1.9", "12.5", "0"});
    line({"hydro", "water_pressure", "1", "16", "0"});
    line({"hydro", "water_pressure", "2", "16", "0"});
    hydroload_output::hydro_calc_output("1", out);
    EXPECT_NEAR(ov(1).value, -0.8, 1e-15);
    EXPECT_NEAR(ov(2).value, 0.0, 1e-15);
    for (int i = 4; i <= 6; ++i) EXPECT_EQ(ov(i).value, 0.0);
    EXPECT_EQ(ov(1).name, "W_vel_x");
    EXPECT_EQ(ov(6).name, "W_acc_z");
    EXPECT_EQ(ov(1).unit, "m/s");
    EXPECT_EQ(ov(4).unit, "m/s^2");
    EXPECT_EQ(ov(4).desc, "Water acc., x-dir, at gl. coo, x,y,z=  10.00,  -5.00,  20.00  lbl");
    EXPECT_EQ(ov(7).value, -1.5);
    EXPECT_EQ(ov(7).desc, "Water surface gl. coo, at gl. coo, x,y=*******,   0.00");
    EXPECT_EQ(ov(8).value, 0.0);
    EXPECT_EQ(ov(8).desc, "Dynamic wave pressure hyrdo element pile1, at radius   12.50");
    EXPECT_EQ(ov(8).name, "Dynamic wave pressure,");
    EXPECT_EQ(ov(8).unit, "MPa");
    EXPECT_EQ(ov(9).value, 0.025);
    EXPECT_EQ(ov(10).desc, "empty");
}

// Totals from the links: one element or all of them.
TEST_F(HydroOutput, Totals) {
    model();
    gen_mbdy_link::hydrolinks.allocate(1);
    genlink_type& link = gen_mbdy_link::hydrolinks(1);
    link.totfrc.allocate(6);
    farray<double, 1> state;
    state.allocate(3);
    state(1) = 0.0;
    state(2) = 0.0;
    state(3) = 10.0;
    body_type b;
    b.r = vec_view{state.data(), 3};
    link.body = vec_view_t<body_type>{&b, 1};
    for (int k = 1; k <= 6; ++k) link.totfrc(k) = 0.0;
    link.totfrc(1) = 1500.0;
    link.totfrc(2) = -2500.0;
    link.totfrc(4) = 7000.0;
    line({"hydro", "totfrc", "1", "#", "tower"});
    line({"hydro", "totmom", "all"});
    line({"hydro", "totmom", "1"});
    line({"hydro", "totfrc", "0"});
    line({"hydro", "totfrc", "-1"});
    line({"hydro", "totfrc", "2", "only", "2"});
    line({"hydro", "totfrc", "x1"});
    line({"hydro", "totfrc"});
    line({"hydro", "totfrc", "all"});
    hydroload_output::hydro_calc_output("1", out);
    EXPECT_EQ(ov(1).value, 1.5);
    EXPECT_EQ(ov(2).value, -2.5);
    EXPECT_EQ(ov(3).value, 0.0);
    EXPECT_EQ(ov(2).desc, "Total hydro force on body pile1 Fy, gl.coo.  tower");
    EXPECT_EQ(ov(2).name, "Hydro totfrc gl.coo.,Fy");
    EXPECT_EQ(ov(2).unit, "kN");
    // About the global origin: r x F with r = (0, 0, 10) added to the moment.
    EXPECT_EQ(ov(4).value, 7.0 + 25.0);
    EXPECT_EQ(ov(5).value, 15.0);
    EXPECT_EQ(ov(6).value, 0.0);
    EXPECT_EQ(ov(4).name, "Hydro total moment, gl.coo.,Mx");
    EXPECT_EQ(ov(4).desc, "Total hydro moment about global origin, Mx, gl.coo.");
    EXPECT_EQ(ov(4).unit, "kNm");
    // One element: the moment about its body origin, no transfer.
    EXPECT_EQ(ov(7).value, 7.0);
    EXPECT_EQ(ov(8).value, 0.0);
    EXPECT_EQ(ov(7).name, "Hydro body moment, gl.coo.,Mx");
    EXPECT_EQ(ov(7).desc, "Hydro moment about body origin, body pile1 Mx, gl.coo.");
    // Empty channels: word 3 of 0, -1, nelm + 1, not a number, missing; only channel 1's record is written.
    for (int first : {10, 13, 16, 19, 22}) {
        EXPECT_EQ(ov(first).desc, " Empty") << first;
        EXPECT_EQ(ov(first).name, " Empty");
        EXPECT_EQ(ov(first).unit, "-");
        EXPECT_TRUE(ov(first + 1).desc.empty());
    }
    EXPECT_EQ(ov(25).value, 1.5);
    EXPECT_EQ(ov(25).desc, "Total hydro force Fx, gl.coo.");
    // A force of (1000, 0, 0) N at a body origin (0, 0, 10): (0, 10, 0) kNm about the global origin.
    for (int k = 1; k <= 6; ++k) link.totfrc(k) = 0.0;
    link.totfrc(1) = 1000.0;
    hydroload_output::hydro_calc_output(" ", out);
    EXPECT_EQ(ov(4).value, 0.0);
    EXPECT_EQ(ov(5).value, 10.0);
    EXPECT_EQ(ov(6).value, 0.0);
    EXPECT_EQ(ov(7).value, 0.0);
    // The origin at the global origin: the same as for the element alone.
    state(3) = 0.0;
    link.totfrc(4) = 2000.0;
    hydroload_output::hydro_calc_output(" ", out);
    EXPECT_EQ(ov(4).value, ov(7).value);
    EXPECT_EQ(ov(5).value, ov(8).value);
}

// A "hydro" channel with a keyword of no family is passed over, one channel.
TEST_F(HydroOutput, UnknownKeywordInTheLoop) {
    model();
    line({"hydro", "water_surface", "0", "0"});
    genout_tools::inc_output_sensor(out, 1);
    out.sensor(2).words(1) = "hydro";
    out.sensor(2).words(2) = "bogus";
    line({"hydro", "water_surface", "1", "2"});
    hydroload_output::hydro_calc_output("1", out);
    EXPECT_EQ(ov(1).name, "Water surf.");
    EXPECT_TRUE(ov(2).name.empty());
    EXPECT_EQ(ov(3).name, "Water surf.");
}

}  // namespace

namespace {

// End to end: the fixed pile in a uniform current of 1.2 m/s along global -x
// runs a few steps of the time loop with an output block of hydro channels.
class HydroOutputModel : public hydro_test::pile_model {};

TEST_F(HydroOutputModel, PileInCurrent) {
    const double u = 1.2, rho = 1000.0;
    const double drag = 0.5 * rho * 1.0 * 1.0 * u * u;  // N/m on the 1 m cylinder, Cd 1
    dll_test::captured_log log(dir);
    const int errors = logging::error_lines;
    multibodyproto::readinput(write_model(u, ""));
    read_host_blocks(simulation_block(0.3, 0.1) +
                     "begin output;\n  filename ./res/pile;\n"
                     "  hydro water_vel_acc 0 0 10;\n"
                     "  hydro fd 1 10 1;\n"
                     "  hydro fd 1 24 1 # dry;\n"
                     "  hydro water_surface 0 0;\n"
                     "  hydro totfrc all;\n"
                     "end output;\nexit;\n");
    ASSERT_EQ(genout_typesnvars::gloutputs.count, 1);
    const output_type& o = genout_typesnvars::gloutputs.output(1);
    ASSERT_EQ(o.nsensor, 16);
    multibodyproto::initialize();
    // The totals exist because a channel asks for them.
    ASSERT_TRUE(gen_mbdy_link::hydrolinks(1).totfrc.allocated());
    multibodyproto::simulate();
    EXPECT_EQ(global_vars::global.timestep_nr, 3);
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    EXPECT_EQ(logging::error_lines, errors);
    auto value = [&](int i) { return o.sensor(i).ov.value; };
    // The water at (0, 0, 10): the current alone.
    EXPECT_NEAR(value(1), -u, 1e-12);
    EXPECT_NEAR(value(2), 0.0, 1e-12);
    for (int i = 3; i <= 6; ++i) EXPECT_NEAR(value(i), 0.0, 1e-12);
    // Drag at a wet section, none at a dry one (kN/m).
    EXPECT_NEAR(value(7), -drag / 1000.0, 1e-6);
    EXPECT_NEAR(value(8), 0.0, 1e-6);
    for (int i = 10; i <= 12; ++i) EXPECT_EQ(value(i), 0.0);
    EXPECT_EQ(value(13), 0.0);
    // The total: the link's, and the drag over the 20 m of wet pile within one metre's load.
    const genlink_type& link = gen_mbdy_link::hydrolinks(1);
    EXPECT_EQ(value(14), link.totfrc(1) / 1000.0);
    EXPECT_NEAR(value(14), -drag * 20.0 / 1000.0, 1.001 * drag / 1000.0);
    EXPECT_NEAR(value(15), 0.0, 1e-6);
    // The channel list.
    const std::string sel = hydro_test::read_file("res/pile.sel");
    for (const char* text : {"W_vel_x", "W_acc_z", "m/s^2", "Water vel., x-dir, at gl. coo, x,y,z=   0.00,   0.00,  10.00",
                             "Hydro Fd gl.coo.,Fx", "kN/m", "Hydro Fd radial force/m pile Fx, gl.coo, at radius   10.00",
                             "Water surf.", "Hydro totfrc gl.coo.,Fz", "Total hydro force Fx, gl.coo."})
        EXPECT_NE(sel.find(text), std::string::npos) << text << "\n" << sel;
    // Three rows of the sixteen channels.
    const std::string dat = hydro_test::read_file("res/pile.dat");
    int rows = 0;
    for (char c : dat) rows += c == '\n';
    EXPECT_EQ(rows, 3);
}

}  // namespace
