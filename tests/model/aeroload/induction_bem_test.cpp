// Blade element momentum induction: the bemwake_method input and its data
// files, the state and its initialisation, the post-initialisation, the a-CT
// relation, the rotor-plane queries, the update step and the quasi-steady
// induction.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_calls2.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_calls.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/dispatch/master_input.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "tests/model/aeroload/induction_bem_test_support.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

using test_support::captured_log;
using test_support::scratch_dir;
namespace bem = aeroload_induction_bem;

// Sixteen digits are enough to give the double nearest to pi. That matters where a result is
// compared with it exactly, as for azimuth column 9 in the initialisation test.
constexpr double pi = 3.141592653589793;

// The default a-CT cubic.
double a_default(double ct) { return 0.246 * ct + 0.0586 * ct * ct + 0.0883 * ct * ct * ct; }

// A bemwake_method sub-block (its "begin" line first) on an open model file.
struct snippet {
    masterfile_type main;
    // This points at the object's own main, so a snippet must not be copied or moved: the copy's
    // mf would still refer to the first object.
    masterfile_type* mf = &main;
    line_type line;
    snippet(const scratch_dir& dir, const std::string& text) {
        main.name = dir.write("bem.wmx", text);
        // The unit number is the same for all snippets, so two of them should not be open
        // together. The fixture's read() keeps to this because its snippet ends with the call.
        main.unit = 97971;
        units::open(main.unit, main.name, units::action::read);
        genout_tools::readline(mf, line, -1);
    }
    ~snippet() { units::close(main.unit); }
};

// GoogleTest builds a new fixture for each test, but the time and time step are process-wide
// globals. SetUp therefore gives them known values and TearDown puts them back to zero, so that a
// test which changes them does not affect the next one.
class BemInduction : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        global_vars::global.deltat = 0.1;
        // 20 s lies after the start-up window, which ends at 10 s. The time constants are then not
        // shortened, and the parts of the update that wait for 10 s to pass are active unless a
        // test sets another time.
        global_vars::global.time = 20.0;
    }
    void TearDown() override {
        global_vars::global.deltat = 0.0;
        global_vars::global.time = 0.0;
    }
    // Reads a sub-block whose commands are body, into aeinp.
    void read(const std::string& body, aeinp_type& aeinp) {
        // The body must end in a newline, or the "end" line would be joined to its last command.
        snippet s(dir, "begin bemwake_method ;\n" + body + "end bemwake_method ;\n");
        bem::get_induction_bem_input(s.mf, aeinp);
    }
    // "'name'" of a data file written into the scratch folder.
    std::string quoted(const std::string& name, const std::string& text) { return "'" + dir.write(name, text) + "'"; }
    // The name after a-ct-filename keeps its case without quotes.
    std::string plain(const std::string& name, const std::string& text) { return dir.write(name, text); }
    scratch_dir dir;
    // The log is built from dir, so dir has to be declared first. Members are initialised in
    // declaration order and destroyed in reverse, which keeps the folder alive as long as the log.
    captured_log log{dir};
};

// ---- Input ---------------------------------------------------------------------------

TEST_F(BemInduction, InputSwitchesNumbersAndFilters) {
    aeinp_type a;
    // The values probe the edges of the parsing: 2.5 azimuth points become 3, a switch at 1.9
    // counts as on while one at 2 does not, and the sixth number after fw is accepted without
    // being used. The blank line before "end" is passed over.
    read(" nazi 2.5 ;\n wake_rot_effect 1.9 ;\n vortex_cylinder_model 2 ;\n use_mean_average_load 0 ;\n"
         " radial_induc 1 ;\n fw 0.5 1 2 3 4 9 ;\n only_lift_for_momentum_balancing 0 ;\n"
         " tip_loss_sectional_angle 1 ;\n\n",
         a);
    EXPECT_EQ(a.nazi, 3);
    EXPECT_TRUE(a.wake_rot_effect);
    EXPECT_FALSE(a.vortex_cylinder_model);
    EXPECT_TRUE(a.use_mean_average_load);  // the command takes no value
    EXPECT_TRUE(a.radial_induc);
    EXPECT_FALSE(a.only_lift_for_momentum_balancing);
    EXPECT_TRUE(a.tip_loss_sectional_angle);
    // This is an assertion that ends the test, since the next lines dereference the pointer. The
    // fw command creates the filter object itself.
    ASSERT_TRUE(a.bem_fw);
    EXPECT_EQ(a.bem_fw->weight, 0.5);
    // The four numbers after the weight are the coefficients of a cubic in the relative radius x,
    // highest power first: tau = R (K3 x^3 + K2 x^2 + K1 x + K0). The update test below checks the
    // resulting values.
    EXPECT_EQ(a.bem_fw->tau_coef(1), 1.0);  // K3
    EXPECT_EQ(a.bem_fw->tau_coef(2), 2.0);  // K2
    EXPECT_EQ(a.bem_fw->tau_coef(3), 3.0);  // K1
    EXPECT_EQ(a.bem_fw->tau_fac, 4.0);      // K0
    EXPECT_FALSE(a.bem_nw);
    EXPECT_EQ(log.count("The wake rotation effect is included when calculating axial induction"), 1);
    EXPECT_EQ(log.count("The vortex cylinder model"), 0);
    EXPECT_EQ(log.count("The modified tip-loss factor is computed using the sectional flow angle"), 1);
    EXPECT_EQ(log.count("dynamic inflow commands read with succes"), 1);

    // Switches never turn off; nazi rounds half away from zero and 0 is kept.
    read(" wake_rot_effect 0 ;\n wake_rot_effect 2 ;\n nazi 2.4 ;\n", a);
    // The structure is the one from the first read, so this shows that neither 0 nor 2 clears a
    // switch that is already on. The log also runs on over the reads, so a count of 1 means that
    // the second read added no message.
    EXPECT_TRUE(a.wake_rot_effect);
    EXPECT_EQ(a.nazi, 2);
    EXPECT_EQ(log.count("The wake rotation effect"), 1);
    read(" nazi 0 ;\n", a);
    EXPECT_EQ(a.nazi, 0);
}

TEST_F(BemInduction, InputDataFiles) {
    aeinp_type a;
    // The header asks for 3 rows, the method "linear" and 2 sectors. Comment lines do not count as
    // rows but the empty line does, so sector one holds the rows 0.0, 0.5 and a zero row, and
    // sector two starts at "1.0 1 2 3 4". Six rows are then used up and the line of nines is not
    // read.
    const std::string act = plain("ActData.dat",
                                   "3 linear 2\n; sector one\n0.0 0 0.2 0 0\n  ; indented comment\n0.5,0.1,0.3,0,0\n"
                                   "\n1.0 1 2 3 4\n2.0 1 2 3 4\n0.5 5 6 7 8\n1.0 9 9 9 9 9\n");
    // A word after the row count does no harm, and "1.0, 0.5" draws no comma warning because a
    // space follows the comma.
    const std::string tl = quoted("TipLoss.dat", "2 rows\n0.0 1.0\n1.0, 0.5\n");
    // The first column is a and the second CT, the same order as in a_ct_table_raw, although the
    // table is later used to find a from CT.
    const std::string tab = quoted("ACtTable.dat", "3\n0.0 0.0\n; a then CT\n0.25 1.0\n0.5 2.0\n");
    read(" a-ct-filename " + act + " ;\n custom_tiploss " + tl + " ;\n a_ct_table " + tab + " ;\n", a);
    ASSERT_TRUE(a.a_ct);
    EXPECT_EQ(a.a_ct->method, "linear");
    EXPECT_EQ(a.a_ct->nrow, 3);
    ASSERT_EQ(a.a_ct->nsector, 2);
    const farray<double, 2>& s1 = a.a_ct->raw_data(1).data;
    EXPECT_EQ(s1(2, 1), 0.5);
    EXPECT_EQ(s1(2, 3), 0.3);  // numbers separated by commas
    EXPECT_EQ(s1(3, 1), 0.0);  // an empty line takes up a row and stays zero
    // The first row of sector two follows directly after the empty line, which shows that the
    // empty line completed sector one.
    EXPECT_EQ(a.a_ct->raw_data(2).data(1, 5), 4.0);
    EXPECT_EQ(a.a_ct->raw_data(2).data(3, 2), 5.0);  // the last line is beyond the announced rows
    ASSERT_TRUE(a.custom_tiploss);
    EXPECT_EQ(a.custom_tiploss->nrow, 2);
    EXPECT_EQ(a.custom_tiploss->raw_data(2, 2), 0.5);
    ASSERT_TRUE(a.a_ct_table);
    EXPECT_TRUE(a.a_ct_table_read);
    EXPECT_EQ(a.a_ct_table->a_ct_table_raw(3, 2), 2.0);
    EXPECT_EQ(log.count("Succes opening "), 3);
    // Values separated by commas alone ("0.5,0.1") look like decimal commas:
    // one warning for that file, naming its line.
    EXPECT_EQ(log.count("*** WARNING ***"), 1);
    EXPECT_EQ(log.count("A comma \",\" stands between two digits in file " + act + " line nr. 5 (\"5,0\")"), 1);

    // A repeated file command replaces its table; an unknown option word is
    // reported once when the file is read.
    const std::string act2 = plain("Act2.dat", "1 Linear\n0.5 1 1 1 1\n");
    // This header leaves out the sector count, which then becomes 1. The method is kept as spelt,
    // and "Linear" with a capital is not the known word "linear", so it gives the second warning
    // of the test.
    read(" a-ct-filename " + act2 + " ;\n", a);
    EXPECT_EQ(a.a_ct->nrow, 1);
    EXPECT_EQ(a.a_ct->nsector, 1);
    EXPECT_EQ(a.a_ct->method, "Linear");
    EXPECT_EQ(log.count("*** WARNING ***"), 2);
}

TEST_F(BemInduction, InputErrorsEndTheRun) {
    // The message is a regular expression matched against what the ending process writes to
    // stderr. This is why brackets are escaped, and why " +" stands where a number may be padded
    // with a varying number of blanks.
    struct bad_case {
        std::string body;
        std::string message;
    };
    // The two files fail in different ways: here the second row has one number instead of two,
    // while few.dat below announces three rows and holds one.
    const std::string short_tl = quoted("short.dat", "2\n0.0 1.0\n1.0\n");
    const std::string few_tl = quoted("few.dat", "3\n0.0 1.0\n");
    // Comment lines are allowed between rows but not before the count, so the first line has to
    // hold the number of rows.
    const std::string comment_first = quoted("cfirst.dat", "; rows\n2\n0 0\n1 1\n");
    // The CT column reads 0, 1.0, 1.0. Two equal neighbours are enough for the refusal, since
    // finding a from CT needs values that increase strictly.
    const std::string falling = quoted("falling.dat", "3\n0 0\n0.3 1.0\n0.2 1.0\n");
    const std::string act_short = plain("actshort.dat", "3 linear\n0 0 0 0 0\n");
    // In the sect.dat case 2 rows in each of 2147483647 sectors would make 4294967294, more than a
    // 32-bit int can hold. The message gives the total as 2147483647, so the product is held at
    // that limit and does not wrap round to a small or negative number that could pass the check.
    const std::vector<bad_case> cases = {
        {" wake_rot ;\n", "Error in command line +2 +Masterfile name: .*bem.wmx"},
        {" fw 1 2 3 4 ;\n", "Error reading parameters in command line"},
        {" nazi -1 ;\n", "nazi must not be negative"},
        {" a-ct-filename nofile.dat ;\n", "Error opening a-ct data file nofile.dat"},
        {" custom_tiploss nofile.dat ;\n", "Error opening custom tiploss data file nofile.dat"},
        {" a_ct_table nofile.dat ;\n", "Error opening a_ct_table file nofile.dat"},
        {" custom_tiploss " + short_tl + " ;\n", "Error reading custom tiploss data file .*short.dat"},
        {" custom_tiploss " + few_tl + " ;\n", "Error reading custom tiploss data file .*few.dat"},
        {" a_ct_table " + comment_first + " ;\n", "Error reading a_ct_table file .*cfirst.dat"},
        {" a_ct_table " + falling + " ;\n", "do not increase strictly"},
        {" a-ct-filename " + act_short + " ;\n", "Error reading a-ct data file .*actshort.dat"},
        // Counts the file cannot hold, below one, or no whole numbers: refused
        // naming the file, the count and what the file holds.
        {" custom_tiploss " + quoted("huge.dat", "2147483647\n0 1\n1 1\n") + " ;\n",
         "Error reading custom tiploss data file .*huge.dat: 2147483647 rows, the file holds at most 2 more lines"},
        {" a_ct_table " + quoted("big.dat", "1000000000\n0 0\n0.3 1\n") + " ;\n",
         "Error reading a_ct_table file .*big.dat: 1000000000 rows, the file holds at most 2 more lines"},
        {" a_ct_table " + quoted("none.dat", "0\n0 0\n") + " ;\n",
         "Error reading a_ct_table file .*none.dat: 0 rows, at least 1 needed"},
        {" custom_tiploss " + quoted("real.dat", "1e9\n0 1\n") + " ;\n",
         "Error reading custom tiploss data file .*real.dat, line 1: \"1e9\" is not a whole number \\(the number "
         "of rows\\)"},
        {" a-ct-filename " + plain("sect.dat", "2 linear 2147483647\n0 0 0 0 0\n1 1 1 1 1\n") + " ;\n",
         "Error reading a-ct data file .*sect.dat: 2147483647 rows in 2147483647 sectors of 2, the file holds at "
         "most 2 more lines"},
        {" a-ct-filename " + plain("sect2.dat", "2 linear 3.5\n0 0 0 0 0\n1 1 1 1 1\n") + " ;\n",
         "Error reading a-ct data file .*sect2.dat, line 1: \"3.5\" is not a whole number \\(the number of "
         "sectors\\)"},
        {" a-ct-filename " + plain("sect3.dat", "2 linear 0\n0 0 0 0 0\n1 1 1 1 1\n") + " ;\n",
         "Error reading a-ct data file .*sect3.dat: 0 sectors, at least 1 needed"},
        {" nazi 2147483647 ;\n", "The number of azimuth points nazi 2147483647 is more than the 360 allowed; command line"},
    };
    for (const bad_case& c : cases) {
        aeinp_type a;
        // The read runs in a child process that has to end with code 1, so the exit does not stop
        // the loop and the parent's state is untouched. The data files were already written while
        // the list of cases was built.
        EXPECT_EXIT(read(c.body, a), ::testing::ExitedWithCode(1), c.message) << c.body;
    }
    // A model file that ends inside the sub-block.
    aeinp_type a;
    // There is no "end" line here, so the snippet is made directly, as read() would add one.
    // Running out of lines has to end in an error and not in an endless read.
    EXPECT_EXIT(
        {
            snippet s(dir, "begin bemwake_method ;\n nazi 4 ;\n");
            bem::get_induction_bem_input(s.mf, a);
        },
        ::testing::ExitedWithCode(1), "Error in command line");
}

// ---- State and initialisation ----------------------------------------------------------

TEST_F(BemInduction, InitialisationBuildsTheGridAndDefaults) {
    // The arguments are the blade azimuths, the section radii, the chords and the rotor radius.
    rotor_type rotor = bem_test::straight_rotor({0.0, 2 * pi / 3, 4 * pi / 3}, {2, 5, 8, 10}, {1, 1, 1, 1}, 10.0);
    aeinp_type a;
    // The weight is the one value set here. The filter counts as given because the pointer is not
    // null, so the initialisation must leave it alone while it creates the missing near-wake
    // filter.
    a.bem_fw = std::make_shared<wake_filter_type>();
    a.bem_fw->weight = 0.3;
    bem::get_induction_bem_init(rotor, a);
    EXPECT_EQ(log.count("Initialization of rotor induction"), 1);
    const bem_state_type& s = *rotor.dyn_induc->bem;
    EXPECT_EQ(s.nrad, 4);
    EXPECT_EQ(s.nazi, 16);
    // With nrad sections there are nrad - 2 control points and nrad - 1 trailing points, here 2
    // and 3 for 4 sections. The sizes of a_pl_inf and gamma_t below follow these two counts.
    EXPECT_EQ(s.ncp, 2);
    EXPECT_EQ(s.ntp, 3);
    for (int j = 1; j <= 16; ++j) {
        EXPECT_DOUBLE_EQ(s.azimuth_positive(j), (j - 1) * pi / 8);
        // Angles above pi are moved down by a full turn: column 10 lies at 9 pi/8 and is stored as
        // (10 - 17) pi/8 = -7 pi/8, while azimuth_positive keeps 9 pi/8.
        EXPECT_NEAR(s.azimuth(j), j <= 9 ? (j - 1) * pi / 8 : (j - 17) * pi / 8, 1e-15);
    }
    EXPECT_EQ(s.azimuth(9), pi);  // column 9 stays at +pi
    // A given far wake keeps its values, the near wake gets its defaults.
    EXPECT_EQ(a.bem_fw->weight, 0.3);
    ASSERT_TRUE(a.bem_nw);
    EXPECT_EQ(a.bem_nw->weight, 0.5847);
    EXPECT_EQ(a.bem_nw->tau_coef(1), 0.0);
    EXPECT_EQ(a.bem_nw->tau_coef(2), -0.7048);
    EXPECT_EQ(a.bem_nw->tau_coef(3), 0.1819);
    EXPECT_EQ(a.bem_nw->tau_fac, 0.7329);
    // The time constants are held per ring, so both filters need as many entries as the blade has
    // sections, also the one that came with the input.
    EXPECT_EQ(a.bem_fw->tau.size(1), 4);
    EXPECT_EQ(a.bem_nw->tau.size(1), 4);
    for (const bem_grid_point_type& g : s.grid) {
        EXPECT_EQ(g.tiploss_f, 1.0);
        EXPECT_EQ(g.f_tmp(2), 1.0);
        EXPECT_EQ(g.b_index_ary(2), 1);
        EXPECT_EQ(g.a, 0.0);
        // This flag marks a filter that has not run yet. The first step then passes its input
        // straight on, which the update test relies on when it expects the quasi-steady value.
        EXPECT_TRUE(g.fvar_fw(3).first);
    }
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(s.kfw(i), 1.0);
        EXPECT_EQ(s.bem_ds_dr(3, i), 1.0);
    }
    EXPECT_FALSE(s.grid_a_from_action);
    EXPECT_EQ(s.fvar_omega.tau, 0.5);
    EXPECT_EQ(s.fvar_rotating.tau, 2.0);
    // These arrays belong to the vortex cylinder model, the a-CT table and a further option. With
    // none of them on they stay unallocated, so code that uses them must test the same condition.
    EXPECT_FALSE(s.imr.allocated());
    EXPECT_FALSE(s.akima_a_ct_break.allocated());
    EXPECT_FALSE(s.vfree_pol_ave.allocated());
    EXPECT_EQ(s.a_pl_inf.size(1), 2);
    EXPECT_EQ(s.gamma_t.size(1), 3);
    EXPECT_EQ(rotor.dyn_induc->blade(2).sec.size(1), 4);

    // Three azimuth points; the vortex-cylinder arrays with the switch.
    rotor_type r3 = bem_test::straight_rotor({0.0}, {2, 5, 8}, {1, 1, 1}, 8.0);
    aeinp_type a3;
    a3.nazi = 3;
    a3.vortex_cylinder_model = true;
    bem::get_induction_bem_init(r3, a3);
    const bem_state_type& s3 = *r3.dyn_induc->bem;
    EXPECT_EQ(s3.azimuth(1), 0.0);
    EXPECT_NEAR(s3.azimuth(2), 2 * pi / 3, 1e-15);
    EXPECT_NEAR(s3.azimuth(3), -2 * pi / 3, 1e-15);
    EXPECT_EQ(s3.imr.size(1), 1);
    // Three sections give one control point and two trailing points, so the influence matrix has
    // one row and two columns.
    EXPECT_EQ(s3.imr.size(2), 2);
    EXPECT_EQ(s3.akima_y_r_coef.size(1), 4);
}

TEST_F(BemInduction, InitialisationRefusesRotorsItCannotServe) {
    {
        rotor_type r = bem_test::straight_rotor({0.0}, {5}, {1}, 5.0);
        aeinp_type a;
        EXPECT_EXIT(bem::get_induction_bem_init(r, a), ::testing::ExitedWithCode(1),
                    "rotor rotor1 has +1 +aerodynamic sections per blade; at least 2");
    }
    {
        rotor_type r = bem_test::straight_rotor({0.0}, {2, 5}, {1, 1}, 5.0);
        aeinp_type a;
        // The same two-section rotor is accepted without this switch, as the spline test below
        // shows. With two sections the count nrad - 2 leaves no control point.
        a.wake_rot_effect = true;
        EXPECT_EXIT(bem::get_induction_bem_init(r, a), ::testing::ExitedWithCode(1),
                    "at least 3 are needed with the wake rotation effect");
    }
    {
        rotor_type r = bem_test::straight_rotor({0.0, pi}, {2, 5, 8}, {1, 1, 1}, 8.0);
        // The section count alone is changed and the arrays keep their size. The grid has one set
        // of rings for the whole rotor, so the blades must agree on their number.
        r.blade(2).nsec = 2;
        aeinp_type a;
        EXPECT_EXIT(bem::get_induction_bem_init(r, a), ::testing::ExitedWithCode(1),
                    "rotor rotor1: blade +2 +has another number of aerodynamic sections");
    }
}

// The table is the straight line a = 0.25 CT, which the spline must reproduce exactly. Expected
// values can thus be worked out by hand: 0.25 * 1.5 = 0.375 at a CT of 1.5.
TEST_F(BemInduction, AkimaSplineOfTheTable) {
    rotor_type rotor = bem_test::straight_rotor({0.0}, {2, 5}, {1, 1}, 5.0);
    aeinp_type a;
    a.a_ct_table = std::make_shared<a_ct_table_type>();
    a.a_ct_table->nrow = 4;
    a.a_ct_table->a_ct_table_raw.allocate(4, 2);
    for (int k = 1; k <= 4; ++k) {
        a.a_ct_table->a_ct_table_raw(k, 2) = k - 1.0;          // CT
        a.a_ct_table->a_ct_table_raw(k, 1) = 0.25 * (k - 1.0);  // a
    }
    a.a_ct_table_read = true;
    bem::get_induction_bem_init(rotor, a);
    // These coefficients would give 73.125 at a CT of 1.5, so a result taken from the cubic
    // instead of the table could not go unnoticed.
    const fixed_array<double, 4> unused{9, 9, 9, 9};
    double x = 0.0;
    bem::calculate_a_from_ct(rotor, a, unused, 1.5, x);
    EXPECT_NEAR(x, 0.375, 1e-14);
    bem::calculate_a_from_ct(rotor, a, unused, 4.0, x);  // 0.625 + 1.5 * 0.25
    EXPECT_NEAR(x, 1.0, 1e-14);
    // Negative thrust is treated as the mirror image: a is found for the CT of +1, which is 0.25,
    // and its sign is then turned.
    bem::calculate_a_from_ct(rotor, a, unused, -1.0, x);
    EXPECT_NEAR(x, -0.25, 1e-14);
    // A negative a at a positive CT comes out positive.
    for (int k = 1; k <= 4; ++k) a.a_ct_table->a_ct_table_raw(k, 1) = -0.25 * (k - 1.0);
    // The spline breaks and coefficients are kept in the state. It is dropped here so that the
    // next initialisation builds them from the changed table.
    rotor.dyn_induc->bem.reset();
    bem::get_induction_bem_init(rotor, a);
    bem::calculate_a_from_ct(rotor, a, unused, 2.0, x);
    EXPECT_NEAR(x, 0.5, 1e-14);
}

// ---- a from CT --------------------------------------------------------------------------

TEST_F(BemInduction, AxialInductionFromThrust) {
    rotor_type rotor = bem_test::straight_rotor({0.0}, {2, 5}, {1, 1}, 5.0);
    aeinp_type a;
    bem::get_induction_bem_init(rotor, a);
    // The constant term comes first and the cubic term last, the order in which a_ct_poly is
    // stored on the grid points.
    const fixed_array<double, 4> c{0.0, 0.246, 0.0586, 0.0883};
    // Up to a CT of 2.5 the cubic applies: at 2.0 it gives 0.492 + 0.2344 + 0.7064 = 1.4328. Above
    // that the curve goes on along its tangent: at 2.5 the value is 2.3609375 and the slope
    // 2.194625, so 3.0 gives 2.3609375 + 0.5 * 2.194625 = 3.45825. Negative CT gives the same size
    // with a minus sign.
    const std::vector<std::pair<double, double>> cases = {{1.0, 0.3929},     {0.5, 0.1486875},  {2.0, 1.4328},
                                                          {-1.0, -0.3929},   {2.5, 2.3609375},  {3.0, 3.45825},
                                                          {4.0, 5.652875},   {-3.0, -3.45825},  {0.0, 0.0}};
    for (const auto& [ct, expect] : cases) {
        double x = 0.0;
        bem::calculate_a_from_ct(rotor, a, c, ct, x);
        EXPECT_NEAR(x, expect, 1e-13) << ct;
    }
    // An imposed induction stays below 2.5 and gives way to the tangent above.
    rotor.dyn_induc->bem->grid_a_from_action = true;
    // The last argument is both input and output here: the imposed value goes in through it and
    // comes back unchanged while CT is below the limit.
    double x = 0.77;
    bem::calculate_a_from_ct(rotor, a, c, 1.0, x);
    EXPECT_EQ(x, 0.77);
    bem::calculate_a_from_ct(rotor, a, c, 3.0, x);
    EXPECT_NEAR(x, 3.45825, 1e-13);
}

// ---- Post-initialisation ---------------------------------------------------------------

TEST_F(BemInduction, PostInitialisationRadiiAreasAndDefaults) {
    rotor_type rotor = bem_test::straight_rotor({0.0, pi}, {2, 10}, {1, 1}, 10.0);
    aeinp_type a;
    a.nazi = 4;
    bem::get_induction_bem_init(rotor, a);
    bem::get_induction_bem_post_init(rotor, a);
    const bem_state_type& s = *rotor.dyn_induc->bem;
    EXPECT_DOUBLE_EQ(s.radius_nd(1), 0.2);
    EXPECT_DOUBLE_EQ(s.radius_nd(2), 1.0);
    // The border between the rings lies midway between the sections, at 6 m. The inner ring has pi
    // (36 - 4) = 32 pi, a quarter of which falls to each of the 4 azimuth columns, hence 8 pi. The
    // outer one has pi (100 - 36) / 4 = 16 pi. The last entry is the whole annulus, pi (100 - 4) =
    // 96 pi.
    EXPECT_NEAR(s.area(1), 8 * pi, 1e-12);
    EXPECT_NEAR(s.area(2), 16 * pi, 1e-12);
    EXPECT_NEAR(s.area(3), 96 * pi, 1e-12);
    EXPECT_NEAR(4 * (s.area(1) + s.area(2)), s.area(3), 1e-12);
    for (const bem_grid_point_type& g : s.grid) {
        EXPECT_EQ(g.a_ct_poly(1), 0.0);
        EXPECT_EQ(g.a_ct_poly(2), 0.246);
        EXPECT_EQ(g.a_ct_poly(3), 0.0586);
        EXPECT_EQ(g.a_ct_poly(4), 0.0883);
    }
    EXPECT_EQ(s.ct_radial.size(1), 2);
    // The radii are kept from the first call; the areas follow the rotor radius.
    rotor.blade(1).sec(1).pos_g(3) = 4.0;
    // The section has been moved to 4 m and the radius doubled. The relative radius still reads
    // 0.2 from the first call, while the areas grow by (20/10)^2 = 4.
    rotor.radius = 20.0;
    bem::get_induction_bem_post_init(rotor, a);
    EXPECT_DOUBLE_EQ(s.radius_nd(1), 0.2);
    EXPECT_NEAR(s.area(3), 4 * 96 * pi, 1e-11);
    // A section on the axis gets the floor.
    rotor_type axis = bem_test::straight_rotor({0.0}, {0, 5, 9}, {1, 1, 1}, 10.0);
    bem::get_induction_bem_init(axis, a);
    bem::get_induction_bem_post_init(axis, a);
    // The blade loads are divided by the radius, so a relative radius of zero must not get
    // through. The floor is far below the position of an ordinary section.
    EXPECT_EQ(axis.dyn_induc->bem->radius_nd(1), 1e-4);
    const bem_state_type& sa = *axis.dyn_induc->bem;
    EXPECT_NEAR(4 * (sa.area(1) + sa.area(2) + sa.area(3)), sa.area(4), 1e-12);
}

TEST_F(BemInduction, PostInitialisationACtFileAndTipLoss) {
    // The radii of 5, 10 and 12 m on a rotor of 10 m give relative radii of 0.5, 1.0 and 1.2: one
    // between the table rows, one on the last row and one beyond it.
    rotor_type rotor = bem_test::straight_rotor({0.0}, {5, 10, 12}, {1, 1, 1}, 10.0);
    aeinp_type a;
    a.nazi = 16;
    // Each row is a relative radius followed by the four coefficients, constant term first. The
    // lists count from 0 and the farray from 1, which is why the indices are shifted by one.
    auto sector = [](std::vector<std::vector<double>> rows) {
        a_ct_sector_type s;
        s.data.allocate(static_cast<int>(rows.size()), 5);
        for (int k = 1; k <= static_cast<int>(rows.size()); ++k)
            for (int c = 1; c <= 5; ++c) s.data(k, c) = rows[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(c - 1)];
        return s;
    };
    a.a_ct = std::make_shared<a_ct_data_type>();
    a.a_ct->method = "linear";
    a.a_ct->nrow = 2;
    a.a_ct->nsector = 2;
    a.a_ct->raw_data.allocate(2);
    // In sector one the constant term rises from 0 to 1 with the radius, while in sector two it is
    // 2 throughout. The second coefficient is the same in both sectors, so it tests the
    // interpolation in radius alone.
    a.a_ct->raw_data(1) = sector({{0.0, 0, 1, 0, 0}, {1.0, 1, 3, 0, 0}});
    a.a_ct->raw_data(2) = sector({{0.0, 2, 1, 0, 0}, {1.0, 2, 3, 0, 0}});
    a.custom_tiploss = std::make_shared<custom_tiploss_type>();
    a.custom_tiploss->nrow = 2;
    a.custom_tiploss->raw_data.allocate(2, 2);
    a.custom_tiploss->raw_data(1, 1) = 0.0;
    a.custom_tiploss->raw_data(1, 2) = 1.0;
    a.custom_tiploss->raw_data(2, 1) = 1.0;
    a.custom_tiploss->raw_data(2, 2) = 0.5;
    bem::get_induction_bem_init(rotor, a);
    bem::get_induction_bem_post_init(rotor, a);
    const bem_state_type& s = *rotor.dyn_induc->bem;
    // Radius 0.5: halfway in radius; azimuth 0 takes sector 1, pi sector 2,
    // pi/2 and 3 pi/2 lie halfway between them.
    EXPECT_NEAR(s.grid(1, 1).a_ct_poly(1), 0.5, 1e-14);
    EXPECT_NEAR(s.grid(1, 1).a_ct_poly(2), 2.0, 1e-14);
    EXPECT_NEAR(s.grid(9, 1).a_ct_poly(1), 2.0, 1e-14);
    // At radius 0.5 sector one gives 0.5 and sector two gives 2.0, and the mean is 1.25. Column 13
    // on the next line checks the way back from the last sector to the first across the full turn.
    EXPECT_NEAR(s.grid(5, 1).a_ct_poly(1), 1.25, 1e-14);
    EXPECT_NEAR(s.grid(13, 1).a_ct_poly(1), 1.25, 1e-14);
    // Radius 1.0 is the last row; 1.2 lies beyond it and takes the last row.
    EXPECT_NEAR(s.grid(1, 2).a_ct_poly(1), 1.0, 1e-14);
    EXPECT_NEAR(s.grid(1, 3).a_ct_poly(1), 1.0, 1e-14);
    EXPECT_NEAR(s.grid(1, 3).a_ct_poly(2), 3.0, 1e-14);
    EXPECT_NEAR(s.grid(5, 3).a_ct_poly(1), 1.5, 1e-14);
    // The factor falls linearly from 1.0 at the axis to 0.5 at the tip, so half the radius gives
    // 0.75. Beyond the last row it stays at 0.5.
    EXPECT_NEAR(s.custom_tiploss_f(1), 0.75, 1e-14);
    EXPECT_NEAR(s.custom_tiploss_f(2), 0.5, 1e-14);
    EXPECT_NEAR(s.custom_tiploss_f(3), 0.5, 1e-14);

    // One row: its coefficients everywhere.
    a.a_ct->nrow = 1;
    a.a_ct->raw_data(1) = sector({{0.8, 7, 6, 5, 4}});
    a.a_ct->raw_data(2) = sector({{0.8, 7, 6, 5, 4}});
    // The same state is filled again from the changed input: unlike the radii, the coefficients
    // are formed anew at each call.
    bem::get_induction_bem_post_init(rotor, a);
    for (const bem_grid_point_type& g : s.grid) {
        EXPECT_NEAR(g.a_ct_poly(1), 7.0, 1e-14);
        EXPECT_NEAR(g.a_ct_poly(4), 4.0, 1e-14);
    }
    // "akima": one line per grid point and nothing written; another word: nothing.
    a.a_ct->method = "akima";
    // The raw value is changed so that an unwanted write would show: the grid has to keep the 7 of
    // the previous call and not take up the 1.
    a.a_ct->raw_data(1).data(1, 2) = 1.0;
    bem::get_induction_bem_post_init(rotor, a);
    EXPECT_EQ(log.count("In a-ct input: Akima option is no longer available"), 16 * 3);
    EXPECT_NEAR(s.grid(1, 1).a_ct_poly(1), 7.0, 1e-14);
    a.a_ct->method = "Linear";
    bem::get_induction_bem_post_init(rotor, a);
    EXPECT_NEAR(s.grid(1, 1).a_ct_poly(1), 7.0, 1e-14);
}

// ---- Rotor-plane queries ------------------------------------------------------------

TEST_F(BemInduction, AzimuthsAndRotorMeans) {
    rotor_type rotor = bem_test::straight_rotor({0.0, pi}, {2, 10}, {1, 1}, 10.0);
    aero_section_type sec;
    // The azimuth is measured in the rotor plane from +z towards +x, and the y coordinate along
    // the axis has no influence.
    const std::vector<std::pair<vec3, double>> cases = {
        {vec3{0, 3, 2}, 0.0}, {vec3{2, 0, 0}, pi / 2}, {vec3{0, 0, -2}, pi}, {vec3{0, 5, 5e-7}, 0.0}};
    for (const auto& [p, expect] : cases) {
        sec.pos_g = p;
        EXPECT_DOUBLE_EQ(bem::get_azi(rotor, sec), expect);
    }
    // With this flag at 0 the rotor is taken as mirrored and the x coordinate changes sign, so a
    // point on +x moves from pi/2 to -pi/2.
    rotor.no_sec_rotation = 0;
    sec.pos_g = vec3{2, 0, 0};
    EXPECT_DOUBLE_EQ(bem::get_azi(rotor, sec), -pi / 2);
    sec.pos_g = vec3{0, 0, -2};
    EXPECT_DOUBLE_EQ(bem::get_azi(rotor, sec), -pi);  // the negated zero
    rotor.no_sec_rotation = 1;

    // No BEM state: zero vectors.
    vec3 v{1, 1, 1};
    bem::get_rotor_average_windspeed(rotor, v);
    EXPECT_EQ(v, (vec3{0, 0, 0}));
    rotor_type none = rotor;
    // The calls above met a dyn_induc without a BEM state; this copy has no dyn_induc at all. Both
    // levels must be tested before use, and in both cases the output is set to zero instead of
    // keeping its old ones.
    none.dyn_induc.reset();
    v = vec3{1, 1, 1};
    bem::get_rotor_mean_induc(none, v);
    EXPECT_EQ(v, (vec3{0, 0, 0}));

    aeinp_type a;
    bem::get_induction_bem_init(rotor, a);
    bem::get_induction_bem_post_init(rotor, a);
    // A rotor frame turned about global z: the mean induction comes back in it.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) rotor.tgr(i, j) = 0.0;
    // With these three entries the product with (1, 2, 3) is (2, -1, 3). Each component differs
    // from the global one in value or sign except the last, so a missing or transposed rotation is
    // found.
    rotor.tgr(1, 2) = 1.0;
    rotor.tgr(2, 1) = -1.0;
    rotor.tgr(3, 3) = 1.0;
    for (bem_grid_point_type& g : rotor.dyn_induc->bem->grid) {
        g.vinduc_gl = vec3{1.0, 2.0, 3.0};
        g.vfree_gl = vec3{4.0, 5.0, 6.0};
    }
    bem::get_rotor_mean_induc(rotor, v);
    EXPECT_NEAR(v(1), 2.0, 1e-14);
    EXPECT_NEAR(v(2), -1.0, 1e-14);
    EXPECT_NEAR(v(3), 3.0, 1e-14);
    // Unlike the mean induction, the wind speed is returned in global axes: the first component
    // stays 4 and does not become 5.
    bem::get_rotor_average_windspeed(rotor, v);
    EXPECT_NEAR(v(1), 4.0, 1e-14);
    EXPECT_NEAR(v(3), 6.0, 1e-14);
}

// ---- Update step ----------------------------------------------------------------------

// A three-bladed rotor of radius 10 with rings at 2, 5, 8 and 10 m, set up
// and blown axially at 10 m/s, turning at 1 rad/s.
struct turbine {
    rotor_type rotor;
    aeinp_type aeinp;
    std::vector<double> r{2, 5, 8, 10};
    std::vector<double> c{0.5, 0.5, 0.5, 0.5};
    // The radii, the chords and the switches that decide which arrays are allocated must be set
    // before this call. The induction method and the rotor speed can still be changed afterwards,
    // as several tests do, because they are read at each update.
    void build(int nazi = 16) {
        // The last section sits exactly at the rotor radius, so its relative radius is 1, the
        // limiting case for the tip loss.
        rotor = bem_test::straight_rotor({0.0, 2 * pi / 3, 4 * pi / 3}, r, c, r.back());
        rotor.omega_r(2) = 1.0;
        aeinp.nazi = nazi;
        aeinp.induction_method = 1;
        bem::get_induction_bem_init(rotor, aeinp);
        bem::get_induction_bem_post_init(rotor, aeinp);
        bem_test::axial_wind(rotor, 10.0);
    }
    // This may be called only after build(), which creates the state. A second build replaces the
    // rotor, so references obtained earlier must not be kept.
    bem_state_type& state() { return *rotor.dyn_induc->bem; }
};

TEST_F(BemInduction, UpdateOfAnAxiallyBlownRotor) {
    turbine t;
    t.build();
    // This has to be a named variable, since the update takes the vector by reference and can
    // change it, as the mirrored rotor test shows.
    vec3 vinf{0.0, 10.0, 0.0};
    bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
    const bem_state_type& s = t.state();
    // The tip speed ratio is omega R / U = 1 * 10 / 10.
    EXPECT_DOUBLE_EQ(t.rotor.tsr, 1.0);
    EXPECT_DOUBLE_EQ(s.wsp_rotor, 10.0);
    for (int i = 1; i <= 4; ++i) {
        const double ri = t.r[static_cast<std::size_t>(i - 1)];
        const double x = ri / 10.0;
        EXPECT_NEAR(s.radius_nd(i), x, 1e-15);
        EXPECT_NEAR(s.am_norm(i), ri, 1e-14);
        EXPECT_NEAR(s.bem_ds_dr(2, i), 1.0, 1e-14);
        // At the tip, x = 1, this is 10 * (-0.1667 + 0.0881 + 2.0214) = 19.428 m. Divided by the
        // wind speed of 10 m/s it becomes the time constant of about 1.94 s that is checked on the
        // grid points.
        EXPECT_NEAR(t.aeinp.bem_fw->tau(i), 10.0 * (-0.1667 * x * x + 0.0881 * x + 2.0214), 1e-13);
        EXPECT_NEAR(t.aeinp.bem_nw->tau(i), 10.0 * (-0.7048 * x * x + 0.1819 * x + 0.7329), 1e-13);
        // Local thrust of three blades: B c / (2 pi r); the first filter
        // step hands the quasi-steady axial velocity -a U on.
        const double ct = 3.0 * 0.5 / (2.0 * pi * ri);
        // The sections have no velocity of their own in this set-up, so the relative wind equals
        // the free wind and the speeds cancel in CT. For the ring at 5 m, CT = 1.5 / (10 pi) =
        // 0.04775 and a = 0.01189, an induced velocity of -0.119 m/s.
        const double a = a_default(ct);
        for (int j = 1; j <= 16; ++j) {
            const bem_grid_point_type& g = s.grid(j, i);
            EXPECT_NEAR(g.ct, ct, 1e-13) << j << " " << i;
            EXPECT_NEAR(g.a, a, 1e-13);
            EXPECT_NEAR(g.vinduc_pol(2), -a * 10.0, 1e-12);
            EXPECT_NEAR(g.vinduc_pol(1), 0.0, 1e-12);
            // Time constants at t = 20 s: TAUFAC / |V2| (no induction yet).
            EXPECT_NEAR(g.fvar_fw(1).tau, t.aeinp.bem_fw->tau(i) / 10.0, 1e-13);
        }
        for (int b = 1; b <= 3; ++b) {
            const aero_section_type& sec = t.rotor.blade(b).sec(i);
            EXPECT_NEAR(sec.induc_g(2), -a * 10.0, 1e-12);
            EXPECT_NEAR(sec.induc_g(1), 0.0, 1e-12);
            EXPECT_NEAR(t.rotor.dyn_induc->blade(b).sec(i).val(1), ct, 1e-13);
            EXPECT_NEAR(t.rotor.dyn_induc->blade(b).sec(i).val(3), 1.0, 1e-14);
        }
    }
    EXPECT_NEAR(t.rotor.blade(2).sec(1).azi_sec, 2 * pi / 3, 1e-14);
    // The section azimuth is kept in two forms, wrapped into the range from -pi to pi and as a
    // positive angle below a full turn. Blade 3 at 240 degrees is therefore -120 degrees in the
    // first and 240 in the second.
    EXPECT_NEAR(t.rotor.blade(3).sec(1).azi_sec, -2 * pi / 3, 1e-14);
    EXPECT_NEAR(t.rotor.blade(3).sec(1).azi_sec_pos, 4 * pi / 3, 1e-14);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.kfw(i), 1.0);  // method 1 keeps the coupling factor
}

// The blade loads handed to the grid, formed ring by ring with what belongs
// to the section alone formed once per section (the frames and the section
// factors multiplied together ahead), against the pointwise form: every
// product and angle of the grid point formed at the point, the blade azimuths
// wrapped by the general wrap. The blade pairs and azimuth differences agree
// to the last bit, the loads and tip-loss factors to the rounding of the
// regrouped products, with a near wake and section motion of their own on
// every section, induction already on the grid, a skewed wind, a lift curve,
// both flow angles of the tip loss, and a trailing-edge flap on the middle
// ring whose flap polar (at each blade's own flap angle) replaces the
// section's coefficients.
TEST_F(BemInduction, GridLoadsEqualThePointwiseForm) {
    for (const bool sectional : {false, true}) {
        turbine t;
        t.r = {2, 4.5, 7, 8.5, 10};
        t.c = {0.9, 0.8, 0.6, 0.5, 0.4};
        // The tip-loss method and the choice of angle are set before build(), together with a
        // number of azimuth points, 12, that puts grid columns both on the blades and between
        // them.
        t.aeinp.tiploss_method = 1;
        t.aeinp.tip_loss_sectional_angle = sectional;
        t.build(12);
        // The fixed seed keeps the runs repeatable. The expected loads are worked out from the
        // same random fields, so the test does not depend on the particular numbers drawn.
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int b = 1; b <= 3; ++b)
            for (int i = 1; i <= 5; ++i) {
                aero_section_type& sec = t.rotor.blade(b).sec(i);
                profdata_type& pd = *sec.profdata;
                for (int k = 1; k <= pd.nalfa; ++k) {
                    const double a = (k - 1) * pd.dalfa - pi;
                    // The shift of 0.1 per ring gives each ring its own lift curve, so
                    // coefficients taken from a neighbouring ring would show up.
                    pd.cl(k) = std::sin(2.0 * a) + 0.1 * i;
                    pd.cd(k) = 0.01 + 0.5 * (1.0 - std::cos(2.0 * a));
                }
                sec.induc_nw_g = vec3{0.3 * u(gen), -0.8 + 0.2 * u(gen), 0.1 * u(gen)};
                sec.vel_g = vec3{3.0 * u(gen), 0.2 * u(gen), 3.0 * u(gen)};
            }
        // A flap polar over angles of attack -180..180 deg and flap angles
        // -50..50 deg in whole degrees (row 100 (aoa + 180) + beta + 50),
        // other than the sections' lift and drag.
        t.aeinp.dynstall_method = 2;
        // The flap input belongs to the whole rotor, while the flap angle is stored on the
        // section. The index flapsec set further down ties a section to entry 1 of this list.
        t.aeinp.dsateflap_input = std::make_shared<dsateflap_input_type>();
        dsateflap_input_type& din = *t.aeinp.dsateflap_input;
        din.nflapsec = 1;
        flapsecinp_type& fl = din.flapsecinp(1);
        fl.npolfl = 100 * 361 + 101;
        for (farray<double, 1>* c : {&fl.polfl_aoa, &fl.polfl_beta, &fl.polfl_cl, &fl.polfl_cl_at, &fl.polfl_cl_fs,
                                     &fl.polfl_cd, &fl.polfl_cm, &fl.polfl_f}) {
            c->allocate(fl.npolfl);
            c->fill(0.0);
        }
        for (int k = 1; k <= fl.npolfl; ++k) {
            // The division is done in integers, so quotient and remainder undo the row formula.
            // Row 18052 gives 180 - 180 = 0 deg angle of attack and 52 - 50 = 2 deg flap, hence a
            // lift coefficient of 0.04 and a drag coefficient of 0.024.
            const double aoa = (k / 100) - 180.0, beta = (k % 100) - 50.0;
            fl.polfl_cl(k) = 0.5 * std::sin(aoa * pi / 90.0) + 0.02 * beta;
            fl.polfl_cd(k) = 0.02 + 0.001 * beta * beta + 0.3 * (1.0 - std::cos(aoa * pi / 90.0));
        }
        for (int b = 1; b <= 3; ++b) {
            aero_section_type& sec = t.rotor.blade(b).sec(3);
            sec.dsateflap_sec = std::make_shared<dsateflap_sec_type>();
            sec.dsateflap_sec->flapsec = 1;
            // The flap angles become -1.5, 1.0 and 3.5 deg for blades 1 to 3, so mixing up the two
            // bracketing blades changes the coefficients.
            sec.dsateflap_sec->beta = 2.5 * b - 4.0;
        }
        bem_state_type& s = t.state();
        for (bem_grid_point_type& g : s.grid) {
            g.vfree_gl = vec3{1.5 + 0.2 * u(gen), 10.0 + u(gen), -0.7 + 0.2 * u(gen)};
            // The local wind speed is the reference velocity that the loads are divided by, so it
            // must be kept in step with the wind vector just changed.
            g.wsp_loc = utils::vec3_length(g.vfree_gl);
            g.vinduc_pol = vec3{0.2 * u(gen), -1.5 + 0.3 * u(gen), 0.05 * u(gen)};
        }
        // The update overwrites the induction on the grid after using it for the loads. The copies
        // of the grid and of the coupling factor keep what the loads were really formed with.
        const farray<bem_grid_point_type, 2> before = s.grid;
        const farray<double, 1> kfw = s.kfw;
        vec3 vinf{1.5, 10.0, -0.7};
        bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);

        const double twopi = 2.0 * pi;
        const double rr = t.rotor.radius;
        // The count at the end guards against loops that compare nothing, for instance if the grid
        // had no rings.
        int checked = 0;
        for (int j = 1; j <= s.nazi; ++j)
            for (int i = 1; i <= s.nrad; ++i) {
                const bem_grid_point_type& g0 = before(j, i);
                const bem_grid_point_type& g = s.grid(j, i);
                const double psi_g = s.azimuth_positive(j);
                // The bracketing blades: the nearest behind and ahead.
                int b1 = 1, b2 = 1;
                double plus[4], minus[4];
                for (int b = 1; b <= 3; ++b) {
                    // This is the angle from the blade forward to the point, in [0, 2 pi), and
                    // minus is the angle still missing to a full turn. For a point at 60 degrees
                    // and blades at 0, 120 and 240 the first is 60, 300 and 180, the second 300,
                    // 60 and 180, so blade 1 is behind and blade 2 ahead.
                    plus[b] = utils::modulus_r_rea(psi_g - t.rotor.blade(b).sec(i).azi_sec_pos, 0.0, twopi);
                    minus[b] = twopi - plus[b];
                    // The comparison includes equality, so of two blades at the same distance the
                    // later one is taken. The pair is checked exactly, so this choice must match
                    // that of the update.
                    if (minus[b2] >= minus[b]) b2 = b;
                    if (plus[b1] >= plus[b]) b1 = b;
                }
                // The point's polar frame is set by the update; its induction is the one before it.
                const vec3 w = utils::matmul(g.tgrp, g0.vfree_gl);
                vec3 uu;
                for (int c = 1; c <= 3; ++c) uu(c) = w(c) + g0.vinduc_pol(c);
                const double v_ref = g0.wsp_loc;
                const int bk[2] = {b1, b2};
                for (int k = 1; k <= 2; ++k) {
                    const int b = bk[k - 1];
                    const aero_section_type& sec = t.rotor.blade(b).sec(i);
                    const vec3 tu = utils::matmul(sec.trpg_sec, uu);
                    vec3 v;
                    // The near-wake induction and the velocity of the section are in global axes,
                    // so they can be added only after the wind and the grid induction have been
                    // turned by the section's frame.
                    for (int c = 1; c <= 3; ++c) v(c) = tu(c) + sec.induc_nw_g(c) - sec.vel_g(c);
                    const vec3 vl = utils::matmul(sec.tgs, v);
                    // The third component runs along the span and is left out: speed and angle of
                    // attack are those in the section plane.
                    const double vrel = std::sqrt(vl(1) * vl(1) + vl(2) * vl(2));
                    const double alpha = std::atan2(vl(2), -vl(1));
                    double cl, cd, cm;
                    aeroload_tools::interpolate_profcoef(*sec.profdata, alpha, cl, cd, cm);
                    // On ring 3 the values found from the ordinary profile are overwritten by
                    // those of the flap polar. The later steps then use the replaced lift and drag
                    // without knowing where they came from.
                    if (i == 3) {
                        double cl_at, cl_fs, f_fl;
                        aeroload_dynstall_ateflap::intpoltable_flap(fl, alpha, sec.dsateflap_sec->beta, cl, cl_at,
                                                                    cl_fs, cd, cm, f_fl);
                    }
                    // The sine and cosine of the angle of attack: those of the
                    // relative velocity's direction in the section plane.
                    const double sa = vl(2) / vrel, ca = -vl(1) / vrel;
                    const vec3 seckoef{sa * cl - ca * cd, ca * cl + sa * cd, 0.0};
                    const double chord = sec.profdata->chord;
                    const vec3 cg = utils::matmul(sec.tsg, seckoef);
                    vec3 cr = utils::matmul(sec.tgrp_sec, cg);
                    for (int c = 1; c <= 3; ++c) cr(c) = kfw(i) * cr(c);
                    const double r = rr * s.radius_nd(i);
                    // This turns force coefficients into local thrust and torque coefficients:
                    // three blades of this chord spread over the circumference 2 pi r, with the
                    // squared relative speed set against the squared reference wind speed.
                    const double scale = 3 * vrel * vrel * chord * s.bem_ds_dr(b, i) / (twopi * r * v_ref * v_ref);
                    vec3 dv;
                    for (int c = 1; c <= 3; ++c) dv(c) = sec.induc_nw_g(c) - sec.vel_g(c);
                    const vec3 tdv = utils::matmul(sec.tgrp_sec, dv);
                    vec3 wsp_pol;
                    for (int c = 1; c <= 3; ++c) wsp_pol(c) = uu(c) + tdv(c);
                    // The sine of the flow angle, limited to 1e-4 rad from below:
                    // from the inflow's direction (tangential -wsp_pol(1),
                    // axial wsp_pol(2)), or from the angle of attack and the
                    // section's angle.
                    const double h = std::sqrt(wsp_pol(1) * wsp_pol(1) + wsp_pol(2) * wsp_pol(2));
                    double sphi = std::abs(wsp_pol(2)) / h;
                    // The lower limit applies to the angle, not to its sine. With the tangential
                    // part reversed the angle is close to pi, where the sine is just as small but
                    // the angle is far above 1e-4, so no limit is needed there.
                    if (-wsp_pol(1) > 0.0 && sphi < std::sin(1e-4)) sphi = std::sin(1e-4);
                    if (sectional) {
                        const mat33 tsb = utils::matmul(t.rotor.blade(b).base_link.tbase, sec.tsg);
                        const double phi = alpha + std::atan2(tsb(1, 2), tsb(1, 1));
                        // Here the limit can be put on the angle directly, because the angle
                        // itself is known from the angle of attack and the section's own angle.
                        sphi = std::sin(std::max(std::abs(phi), 1e-4));
                    }
                    // Prandtl's factor of three blades.
                    const double x = std::min(s.radius_nd(i), 0.9999999);
                    // Three limits keep the factor usable: x stays below 1 so that the tip does
                    // not give exactly zero, the exponent is not allowed below -100, and the
                    // result is at least 1e-3 since it may be divided by.
                    const double f =
                        std::max(2.0 / pi * std::acos(std::exp(std::max(-3 * (1.0 - x) / (2.0 * x * sphi), -100.0))), 1e-3);
                    // A wrong pair makes the values compared below belong to different blades, so
                    // the test stops here instead of reporting a long series of follow-on
                    // failures.
                    ASSERT_EQ(g.b_index_ary(k), b) << j << " " << i;
                    // The products are bounded by the sizes of their factors
                    // (the frames are rotations): a few ulp of those, the
                    // coefficients moving with the angle's rounding along
                    // their slopes (below 3 here).
                    const double eps = 64.0 * std::numeric_limits<double>::epsilon();
                    const double size_c = std::abs(scale) * kfw(i) * (std::abs(cl) + std::abs(cd) + 3.0);
                    EXPECT_NEAR(g.gamma_tmp(k), 0.5 * vrel * chord * cl, eps * 0.5 * vrel * chord * (std::abs(cl) + 3.0))
                        << j << " " << i;
                    // The second component in the polar frame is axial and gives the thrust, the
                    // first is tangential and gives the torque. Both are raw values, before the
                    // tip loss is taken into account.
                    EXPECT_NEAR(g.ct_tmp_raw(k), scale * cr(2), eps * size_c) << j << " " << i;
                    EXPECT_NEAR(g.cq_tmp(k), scale * cr(1), eps * size_c) << j << " " << i;
                    EXPECT_NEAR(g.f_tmp(k), f, eps) << j << " " << i;
                    // Exact equality is possible because both sides wrap the same difference of
                    // the same two numbers, with no regrouped products in between.
                    EXPECT_EQ(g.diff_azi_b_ary(k), utils::mod_pi(sec.azi_sec_pos - psi_g)) << j << " " << i;
                    ++checked;
                }
            }
        EXPECT_EQ(checked, 2 * 12 * 5);
    }
}

TEST_F(BemInduction, StartUpWindowShortensTheTimeConstants) {
    struct fade_case {
        double t, f_fw, f_nw;
    };
    // The factors fall linearly from 1 at 1 s to their floor at 2 s, stay there until 9 s and are
    // back at 1 by 10 s. At 1.5 s they are halfway: (1 + 0.01) / 2 = 0.505 for the far wake and (1
    // + 0.05) / 2 = 0.525 for the near wake.
    const std::vector<fade_case> cases = {{1.0, 1.0, 1.0},    {1.5, 0.505, 0.525}, {2.0, 0.01, 0.05},
                                          {5.0, 0.01, 0.05},  {9.0, 0.01, 0.05},   {9.5, 0.505, 0.525},
                                          {10.0, 1.0, 1.0},   {11.0, 1.0, 1.0}};
    for (const fade_case& fc : cases) {
        global_vars::global.time = fc.t;
        turbine t;
        t.build(4);
        vec3 vinf{0.0, 10.0, 0.0};
        bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
        const bem_grid_point_type& g = t.state().grid(2, 3);
        EXPECT_NEAR(g.fvar_fw(2).tau, t.aeinp.bem_fw->tau(3) * fc.f_fw / 10.0, 1e-13) << fc.t;
        EXPECT_NEAR(g.fvar_nw(2).tau, t.aeinp.bem_nw->tau(3) * fc.f_nw / 10.0, 1e-13) << fc.t;
    }
}

TEST_F(BemInduction, BracketingBladesOfAGridColumn) {
    turbine t;
    t.build(6);
    vec3 vinf{0.0, 10.0, 0.0};
    bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
    const bem_grid_point_type& g = t.state().grid(2, 3);  // column at 60 degrees
    EXPECT_EQ(g.b_index_ary(1), 1);
    EXPECT_EQ(g.b_index_ary(2), 2);
    EXPECT_NEAR(g.diff_azi_b_ary(1), -pi / 3, 1e-14);
    EXPECT_NEAR(g.diff_azi_b_ary(2), pi / 3, 1e-14);
    const bem_grid_point_type& h = t.state().grid(5, 3);  // 240 degrees, between blades 2 and 3
    // This column lies exactly on blade 3, so the rounding of its angle decides whether the blade
    // counts as just behind or just ahead. Both pairs contain blade 3 and are equally good.
    EXPECT_TRUE((h.b_index_ary(1) == 3 && h.b_index_ary(2) == 1) || (h.b_index_ary(1) == 2 && h.b_index_ary(2) == 3));
}

TEST_F(BemInduction, PrandtlTipLossOfTheBracketingBlades) {
    // Sections moving tangentially at W = U / tan(0.1): flow angle 0.1 rad.
    for (double u : {10.0, 0.0}) {
        turbine t;
        t.r = {5, 9, 10};
        t.c = {0.5, 0.5, 0.5};
        t.aeinp.tiploss_method = 1;
        t.build(4);
        // The wind set by build() is replaced, since the second pass needs still air with the same
        // section motion.
        bem_test::axial_wind(t.rotor, u);
        const double w = 10.0 / std::tan(0.1);
        for (int b = 1; b <= 3; ++b) {
            const double psi = (b - 1) * 2 * pi / 3;
            // The direction (cos psi, 0, -sin psi) is at right angles to the blade's radius (sin
            // psi, 0, cos psi), so the motion is purely tangential for each blade.
            for (int i = 1; i <= 3; ++i) t.rotor.blade(b).sec(i).vel_g = vec3{w * std::cos(psi), 0.0, -w * std::sin(psi)};
        }
        vec3 vinf{0.0, u, 0.0};
        bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
        const bem_state_type& s = t.state();
        if (u > 0.0) {
            // With three blades the exponent is -3 * 0.1 / (2 * 0.9 * sin 0.1) = -1.669. Then exp
            // gives 0.1884, its arc cosine is 1.3813, and 2/pi times that is 0.87937.
            EXPECT_NEAR(s.grid(3, 2).tiploss_f, 0.87937, 5e-6);  // x = 0.9
            EXPECT_NEAR(s.grid(3, 3).tiploss_f, 0.00110, 5e-6);  // x = 1, taken as 0.9999999
        } else {
            // At x = 0.5 the exponent would be -3 * 0.5 / (2 * 0.5 * 1e-4) = -15000 and is held at
            // -100. The exponential is then far below rounding, so the factor is exactly 1 and can
            // be compared without a tolerance.
            EXPECT_EQ(s.grid(3, 1).tiploss_f, 1.0);  // flow angle 0, raised to 1e-4: factor 1
        }
    }
}

TEST_F(BemInduction, TrailingPointsAndRadiusCheck) {
    turbine t;
    t.r = {1, 2, 3, 4, 5};
    t.c = {1, 1, 1, 1, 1};
    t.build(4);
    vec3 vinf{0.0, 10.0, 0.0};
    bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
    const bem_state_type& s = t.state();
    // The trailing points start at the first section and end at the last one. In between they do
    // not lie midway between sections, but for evenly spaced radii they are symmetric about the
    // middle: 2.4824 + 3.5176 = 6.
    EXPECT_NEAR(s.r_tp(1), 1.0, 1e-14);
    EXPECT_NEAR(s.r_tp(2), 2.4824, 5e-5);
    EXPECT_NEAR(s.r_tp(3), 3.5176, 5e-5);
    EXPECT_NEAR(s.r_tp(4), 5.0, 1e-14);
    // The control points are the inner sections, so the first one is section 2 at 2 m.
    EXPECT_NEAR(s.r_cp(1), 2.0, 1e-14);
    EXPECT_NEAR(s.y_bem(3), 0.0, 1e-14);
    EXPECT_EQ(log.count("not mono. increasing"), 0);

    turbine u;
    // The radius drops from 5 to 4 m between the third and fourth sections, which are control
    // points 2 and 3. The fault is logged once, at point 2, and the update still returns.
    u.r = {1, 2, 5, 4, 5};
    u.c = {1, 1, 1, 1, 1};
    u.build(4);
    bem::get_induction_bem_update(u.rotor, u.aeinp, true, vinf);
    EXPECT_EQ(log.count("*** ERROR *** The radius is not mono. increasing at point"), 1);
    EXPECT_TRUE(log.text().find("increasing at point           2") != std::string::npos ||
                log.text().find("increasing at point 2") != std::string::npos)
        << log.text();
}

TEST_F(BemInduction, RadialInductionOfTheDisc) {
    // Two rings at 5 and 10 m whose chords give a local thrust of 0.8 each.
    turbine t;
    t.r = {5, 10};
    // This is CT = 3 c / (2 pi r) solved for the chord, so the thrust coefficient is 0.8 on both
    // rings whatever their radius. The chords are far from realistic but make the disc load
    // uniform.
    t.c = {0.8 * 2 * pi * 5 / 3, 0.8 * 2 * pi * 10 / 3};
    t.aeinp.radial_induc = true;
    t.build(4);
    // The speed is set to zero after build(), which had made it 1. The radial velocity from the
    // disc load must still appear, while the axial part has to vanish.
    t.rotor.omega_r(2) = 0.0;
    vec3 vinf{0.0, 10.0, 0.0};
    bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
    const bem_state_type& s = t.state();
    EXPECT_NEAR(s.ct_int_disc(1), 0.8, 1e-12);
    EXPECT_NEAR(s.ct_int_disc(2), 0.8, 1e-12);
    EXPECT_NEAR(s.ct_rotor, 0.8, 1e-12);
    for (int j = 1; j <= 4; ++j) {
        EXPECT_NEAR(s.grid(j, 2).vinduc_pol(3), 2.223749, 1e-6);
        EXPECT_NEAR(s.grid(j, 2).vinduc_pol(2), 0.0, 1e-15);  // a rotor at rest induces no axial velocity
    }
}

TEST_F(BemInduction, NoNonFiniteValuesFromDegenerateFlow) {
    // No wind, a zero time step, after the start-up time, with every model on.
    for (double omega : {0.0, 1.0}) {
        turbine t;
        t.aeinp.wake_rot_effect = true;
        t.aeinp.vortex_cylinder_model = true;
        t.aeinp.radial_induc = true;
        t.build(8);
        t.aeinp.induction_method = 2;
        t.rotor.omega_r(2) = omega;
        bem_test::axial_wind(t.rotor, 0.0);
        global_vars::global.deltat = 0.0;
        // Several steps are needed because the first one merely starts the filters; the later ones
        // work with their stored values and the zero time step.
        for (int step = 0; step < 3; ++step) {
            global_vars::global.time = 20.0 + step;
            vec3 vinf{0.0, 0.0, 0.0};
            bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
        }
        const bem_state_type& s = t.state();
        // isfinite rejects both infinities and NaN. The wind speed, and in one pass the rotor
        // speed too, is zero here, and both occur as divisors in ordinary flow.
        for (const bem_grid_point_type& g : s.grid)
            for (int c = 1; c <= 3; ++c) EXPECT_TRUE(std::isfinite(g.vinduc_gl(c))) << omega;
        for (int i = 1; i <= s.nrad; ++i) {
            EXPECT_TRUE(std::isfinite(s.kfw(i)));
            EXPECT_TRUE(std::isfinite(s.ct_rot(i)));
            EXPECT_TRUE(std::isfinite(s.ks(i)));
        }
        for (int k = 1; k <= s.ntp; ++k) EXPECT_TRUE(std::isfinite(s.gamma_t(k)));
        for (int b = 1; b <= 3; ++b)
            for (int i = 1; i <= s.nrad; ++i)
                for (int c = 1; c <= 3; ++c) EXPECT_TRUE(std::isfinite(t.rotor.blade(b).sec(i).induc_g(c)));
    }
}

TEST_F(BemInduction, VortexCylinderAfterTheStartUpTime) {
    turbine t;
    t.aeinp.vortex_cylinder_model = true;
    t.aeinp.wake_rot_effect = true;
    t.build(8);
    // A lifting profile, so that the rings carry circulation.
    for (int b = 1; b <= 3; ++b)
        for (int i = 1; i <= 4; ++i) t.rotor.blade(b).sec(i).profdata->cl.fill(1.0);
    // The comparison with 10 s is strict, so a step at exactly this time must leave the cylinder
    // results at their initial zeros. The next step at 10.1 s fills them.
    global_vars::global.time = 10.0;
    vec3 vinf{0.0, 10.0, 0.0};
    bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
    const bem_state_type& s = t.state();
    EXPECT_EQ(s.r_bem_ref, 0.0);  // exactly 10 s: the cylinder block does not run
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(s.ct_rot(i), 0.0);
    global_vars::global.time = 10.1;
    bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
    EXPECT_EQ(s.r_bem_ref, 10.0);
    EXPECT_NE(s.imr(1, 1), 0.0);
    EXPECT_EQ(s.ima_diff(1, 1), 0.0);  // a flat rotor: no axial velocity in its plane
    // The last ring has no wake rotation term while the inner ones do, so the zero here is a
    // result of the model and not of a block that was skipped.
    EXPECT_EQ(s.ct_rot(4), 0.0);
    EXPECT_NE(s.ct_rot(2), 0.0);
    // The strengths are the jumps of the far-wake induction between rings:
    // they add up to zero.
    double sum = 0.0;
    // Each strength is the difference between the values on either side of a trailing point, with
    // zero inside the first ring and outside the last one. In the sum the inner values cancel in
    // pairs. The first strength is therefore the full 2 U a of the first ring.
    for (int k = 1; k <= s.ntp; ++k) sum += s.gamma_t(k);
    EXPECT_NEAR(sum, 0.0, 1e-12);
    EXPECT_NEAR(s.gamma_t(1), 2.0 * 10.0 * s.a_pl_inf(1), 1e-12);
}

TEST_F(BemInduction, CouplingFactorGateAndFixedValue) {
    for (double time : {10.0, 10.5}) {
        global_vars::global.time = time;
        turbine t;
        t.build(4);
        t.aeinp.induction_method = 2;
        // The input value is a float, so in double precision it is 0.8999999761581421 and not 0.9.
        // The exact comparison below depends on this.
        t.aeinp.fixed_kfw = 0.9f;
        // A start value other than 1 makes it visible that the factor is reset to 1 up to 10 s and
        // is not merely left as it was.
        for (int i = 1; i <= 4; ++i) t.state().kfw(i) = 0.8;
        vec3 vinf{0.0, 10.0, 0.0};
        bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(t.state().kfw(i), time > 10.0 ? 0.8999999761581421 : 1.0);
        // With a fixed value, or before the time limit, the filter of the coupling factor is not
        // used and still waits for its first step. The last part of the test expects the opposite.
        EXPECT_TRUE(t.state().fvar_kfw(1).first);
        // Method 2 sets the filter weights back to their defaults.
        EXPECT_EQ(t.aeinp.bem_fw->weight, 0.4153);
        EXPECT_EQ(t.aeinp.bem_nw->weight, 0.5847);
    }
    // Without a fixed value: one Newton step per ring, filtered, area mean.
    turbine t;
    t.build(4);
    t.aeinp.induction_method = 2;
    vec3 vinf{0.0, 10.0, 0.0};
    bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
    const bem_state_type& s = t.state();
    EXPECT_FALSE(s.fvar_kfw(1).first);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_GE(s.kfw(i), 1e-6);
        EXPECT_LE(s.kfw(i), 1.0);
        // All rings get the same factor because the filtered ring values are replaced by one mean
        // weighted with the areas.
        EXPECT_EQ(s.kfw(i), s.kfw(1));
    }
}

TEST_F(BemInduction, MirroredRotorNegatesTheCrossWind) {
    turbine t;
    t.build(4);
    t.rotor.no_sec_rotation = 0;
    vec3 vinf{1.0, 10.0, 0.5};
    bem::get_induction_bem_update(t.rotor, t.aeinp, true, vinf);
    // The sign is turned in the caller's own vector, so the same vinf must not be passed to a
    // second update in the belief that it still holds the original wind. The skew angle still
    // comes out positive, about 0.0997 rad.
    EXPECT_EQ(vinf(1), -1.0);
    EXPECT_EQ(vinf(3), 0.5);
    EXPECT_NEAR(t.state().skew_angle_x, std::atan2(1.0, 10.0), 1e-14);
}

// ---- Quasi-steady induction --------------------------------------------------------

TEST_F(BemInduction, QuasiSteadyInductionBalancesMomentum) {
    turbine t;
    t.build(4);
    global_vars::global.deltat = 0.01;
    bem_test::axial_wind(t.rotor, 10.0);
    // The quasi-steady call takes a temporary, so unlike the update it cannot hand a changed wind
    // vector back.
    bem::get_induction_bem_quasi(t.rotor, t.aeinp, vec3{0.0, 10.0, 0.0});
    const bem_state_type& s = t.state();
    EXPECT_DOUBLE_EQ(t.rotor.tsr, 1.0);
    for (int i = 1; i <= 4; ++i) {
        const double ri = t.r[static_cast<std::size_t>(i - 1)];
        const bem_grid_point_type& p = s.grid(1, i);
        // Converged: a = A(CT) with CT = B c (1 - a)^2 / (2 pi r).
        const double ct = 3.0 * 0.5 * (1.0 - p.a) * (1.0 - p.a) / (2.0 * pi * ri);
        // This checks the fixed point of the iteration. For the ring at 2 m the thrust without
        // induction would be 0.1194; it settles at CT = 0.1126 with a = 0.0286, and putting this a
        // back into the thrust formula gives the same CT again.
        EXPECT_NEAR(p.a, a_default(ct), 1e-4) << i;
        EXPECT_GT(p.a, 0.0);
        EXPECT_NEAR(p.vinduc_pol(2), -10.0 * p.a, 1e-4);
        for (int b = 1; b <= 3; ++b) EXPECT_NEAR(t.rotor.blade(b).sec(i).induc_g(2), p.vinduc_pol(2), 1e-14);
    }
    // Another row of the grid is left alone.
    EXPECT_EQ(s.grid(2, 2).a, 0.0);
}

TEST_F(BemInduction, QuasiSteadyImposedInductionTakesTheYawFactorOnce) {
    turbine t;
    t.build(4);
    // The flag tells the solver to take the induction already on the grid instead of finding it
    // from the thrust. The yaw correction is then the one thing that can change the value.
    t.rotor.dyn_induc->bem->grid_a_from_action = true;
    const double th = 0.3;
    const vec3 w{10.0 * std::sin(th), 10.0 * std::cos(th), 0.0};
    for (bem_grid_point_type& g : t.state().grid) {
        g.vfree_gl = w;
        // The reference speed is the axial part of the yawed wind, 10 cos(0.3), not its full
        // length.
        g.wsp_loc = w(2);
        g.a = 0.3;
        g.a_raw = 0.3;
    }
    bem::get_induction_bem_quasi(t.rotor, t.aeinp, w);
    // At a yaw angle of 0.3 rad the three factors are about -0.1186, 0.4401 and -0.4436. For a CT
    // of 0.1 this gives k = 0.9921, so a goes from 0.3 to 0.2976. Applied twice it would be
    // 0.2953, far outside the tolerance.
    const double k1 = 0.4438 * th * th - 0.1640 * th * th * th - 0.5136 * th;
    const double k2 = 0.8646 * th * th * th - 2.6145 * th * th + 2.1735 * th;
    const double k3 = 2.1667 * th * th - 0.6481 * th * th * th - 2.0705 * th;
    for (int i = 1; i <= 4; ++i) {
        const bem_grid_point_type& p = t.state().grid(1, i);
        // The expected value below puts CT into the cubic as it stands, so the test first makes
        // sure that it lies below 0.9.
        ASSERT_LT(p.ct, 0.9);
        const double k = 1.0 + k1 * p.ct + k2 * p.ct * p.ct + k3 * p.ct * p.ct * p.ct;
        EXPECT_NEAR(p.a, 0.3 * k, 1e-12) << i;
    }
}

// ---- The example turbine ----------------------------------------------------------------

TEST_F(BemInduction, ExampleTurbineGetsItsState) {
    // Both global lists are emptied first, so that what is found after reading comes from this
    // model file and not from an earlier test.
    aeroload_typesnvars::rotors_gl = nullptr;
    aeroload_typesnvars::aeinps_gl = nullptr;
    // The data files of the example are named relative to its folder.
    struct in_folder {
        std::filesystem::path saved = std::filesystem::current_path();
        // The working directory belongs to the whole process. The old one is saved before the
        // change and restored by the destructor, also when an assertion leaves the test early.
        explicit in_folder(const std::string& d) { std::filesystem::current_path(d); }
        ~in_folder() { std::filesystem::current_path(saved); }
    };
    // The optional is built in place, since a temporary copied into it would run its destructor
    // and switch the folder back at once. It also allows the folder to be restored before the end
    // of the test.
    std::optional<in_folder> folder(std::in_place, std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw");
    master_input::read_inputfile("nrel5mw.wmx");
    ASSERT_NE(aeroload_typesnvars::rotors_gl, nullptr);
    rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(1);
    aeinp_type& aeinp = aeroload_typesnvars::aeinps_gl->aeinp(1);
    EXPECT_EQ(aeinp.induction_method, 1);
    EXPECT_FALSE(aeinp.a_ct);
    aeroload_calls2::aeroload_init(rotor, aeinp);
    // The initialisation above still runs inside the example folder, so that files named relative
    // to it can be found. From here on the test needs none.
    folder.reset();
    EXPECT_EQ(log.count("Initialization of rotor induction"), 1);
    ASSERT_TRUE(rotor.dyn_induc && rotor.dyn_induc->bem);
    const bem_state_type& s = *rotor.dyn_induc->bem;
    EXPECT_EQ(s.nrad, 19);
    EXPECT_EQ(s.nazi, 16);
    aeroload_induction_calls::get_induction_post_init(rotor, aeinp);
    for (const bem_grid_point_type& g : s.grid) {
        // The example names no a-CT file, so the default cubic has to be on all grid points after
        // the post-initialisation.
        EXPECT_EQ(g.a_ct_poly(2), 0.246);
        EXPECT_EQ(g.a_ct_poly(4), 0.0883);
    }
    aeroload_typesnvars::rotors_gl = nullptr;
    aeroload_typesnvars::aeinps_gl = nullptr;
}

}  // namespace
