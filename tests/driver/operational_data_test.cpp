// Operational data files (plain and with controller matrices) and the
// optimal operation file that the plain reader reads back.
#include "driver_test_support.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_lines;
using driver_test::write_text;

// Pi rounded to single precision and widened to double. It differs from the double value of pi by
// about 9e-8, far beyond the 4 ULP that EXPECT_DOUBLE_EQ allows, so expected values built on a
// more exact pi would fail.
constexpr double pi_s = 3.1415927410125732;

class OperationalData : public DriverTest {};

TEST_F(OperationalData, ReadsPointsInInternalUnits) {
    // Count line with trailing titles, commas and tabs, a longer line cut at 256.
    const std::string long_tail(300, ' ');
    write_text(path("op.dat"), "\n  3   wind speed [m/s]  pitch [deg]\n"
                               " 8.0, 90, 60 1.0 2.0\n"
                               "10\t-2\t0\n"
                               "12 0 12.1" + long_tail + "99\n"
                               "this line is never read\n");
    // The blanks around the name must not count as part of it, or the file would not be found.
    filehandling_mod::read_operational_data_file("  " + path("op.dat") + "  ");
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_EQ(model_data::nopstate, 3);
    const auto& t = system_data::operation_data;
    // One column per point, indices from 1: row 1 is wind speed, row 2 pitch and row 3 rotor
    // speed.
    ASSERT_EQ(t.size(1), 3);
    ASSERT_EQ(t.size(2), 3);
    // Wind speed is stored without conversion, so an exact comparison holds; the converted rows
    // below need a tolerance for rounding.
    EXPECT_EQ(t(1, 1), 8.0);
    EXPECT_DOUBLE_EQ(t(2, 1), -pi_s / 2.0);     // 90 deg, sign reversed
    EXPECT_DOUBLE_EQ(t(3, 1), 2.0 * pi_s);      // 60 rpm
    EXPECT_DOUBLE_EQ(t(2, 2), 2.0 * pi_s / 180.0);  // -2 deg stored as +2 deg in rad
    EXPECT_DOUBLE_EQ(t(3, 3), 12.1 * 2.0 * pi_s / 60.0);
    EXPECT_TRUE(log_lines().empty());
}

// A point line is read from its first 256 characters: a value that runs
// past them keeps only its part within them, and one that begins after them
// is not there.
TEST_F(OperationalData, PointLineIsCutAt256Characters) {
    // One point, 8 m/s at 0 deg, its rotor speed written from character `column` on.
    auto file_with_speed_at = [&](std::size_t column, const std::string& speed) {
        std::string line = "8 0";
        // Padding to column - 1 characters makes the first digit of the speed land exactly on the
        // given column.
        line.resize(column - 1, ' ');
        write_text(path("op.dat"), "1\n" + line + speed + "\n");
    };
    // The text takes characters 254 to 258, so only 254 to 256, "12.", lie within the limit. The
    // cut number is still valid and reads as 12 without an error.
    file_with_speed_at(254, "12.25");
    filehandling_mod::read_operational_data_file(path("op.dat"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_EQ(model_data::nopstate, 1);
    EXPECT_DOUBLE_EQ(system_data::operation_data(3, 1), 12.0 * 2.0 * pi_s / 60.0);  // "12." of "12.25"

    // One character past the limit: the reader sees 8 and 0 followed by blanks, hence two values
    // instead of three.
    file_with_speed_at(257, "12");
    filehandling_mod::read_operational_data_file(path("op.dat"));
    EXPECT_TRUE(quenmarglobals::error_flag);
    // The read before left a count of 1, so 0 shows that the failure resets it.
    EXPECT_EQ(model_data::nopstate, 0);
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"Error reading " + path("op.dat"),
                                                     " Point 1 does not hold wind speed, pitch and rotor speed",
                                                     " Line 2 of " + path("op.dat") +
                                                         " holds fewer than three values"}));
}

TEST_F(OperationalData, ZeroPointsGiveEmptyTable) {
    write_text(path("op.dat"), "0\n");
    filehandling_mod::read_operational_data_file(path("op.dat"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(model_data::nopstate, 0);
    // A count of zero is a valid file: the table exists with no columns, unlike the released table
    // after a failed point.
    EXPECT_TRUE(system_data::operation_data.allocated());
    EXPECT_EQ(system_data::operation_data.size(2), 0);
}

TEST_F(OperationalData, FailuresLeaveNoHalfTable) {
    struct Case {
        const char* text;
        std::vector<std::string> log;
        bool partial;  // failed at a point: the earlier table is released
    };
    // The expected messages contain the full path, so the cases are built at run time from the
    // name that is passed to the reader.
    const std::string name = path("op.dat");
    const std::string point2 = " Point 2 does not hold wind speed, pitch and rotor speed";
    // A bad number names the file, its line and the word.
    const std::vector<Case> cases = {
        {"5\n4 0 6\n5 0 6\n6 0 6\n",
         {" ERROR reading " + name, " End of file reached before reading all operational data points",
          " Verify the number of points specified at the beginning of the file"},
         true},
        {"2\n4 0 6\n5 x 6\n", {"Error reading " + name, point2, " Line 3 of " + name + ": \"x\" is not a number"}, true},
        {"\n2\n4 0 6\n2*5 1O.5\n",
         {"Error reading " + name, point2, " Line 4 of " + name + ": \"1O.5\" is not a number"},
         true},
        {"2\n4 0 6\n5 0\n", {"Error reading " + name, point2, " Line 3 of " + name + " holds fewer than three values"}, true},
        {"-3\n", {"Error reading " + name, " Number of operational points out of range: -3"}, false},
        {"2000000000\n", {"Error reading " + name, " Number of operational points out of range: 2000000000"}, false},
        {"\n\n", {"Error reading " + name, " The file holds blank lines only: the number of operational points is missing"},
         false},
        {"", {"Error reading " + name, " The file is empty: its first line, the number of operational points, is missing"},
         false},
        {"\n2.5\n4 0 6\n",
         {"Error reading " + name, " Line 2 of " + name + ": \"2.5\" is not the number of operational points"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole log is compared below, so each case starts with a newly opened one; otherwise
        // messages of the earlier cases would be in it.
        units::close(log_unit_);
        ASSERT_EQ(units::open(log_unit_, log_path_, units::action::write), 0);
        // A table of an earlier read is there.
        system_data::operation_data.allocate(3, 1);
        model_data::nopstate = 1;
        // The flag is still set from the case before, and without this reset the check after the
        // read would pass even if the reader reported nothing.
        quenmarglobals::error_flag = false;
        write_text(name, c.text);
        filehandling_mod::read_operational_data_file(name);
        EXPECT_TRUE(quenmarglobals::error_flag);
        EXPECT_EQ(log_lines(), c.log);
        // An error in the count line is found before the old table is touched, so table and count
        // both survive. Once the count is accepted, a failed point releases the table and zeroes
        // the count. Either way the two agree: "-3" keeps the one old point, while "5" with three
        // points leaves none.
        if (c.partial) {
            EXPECT_FALSE(system_data::operation_data.allocated());
            EXPECT_EQ(model_data::nopstate, 0);
        } else {
            EXPECT_TRUE(system_data::operation_data.allocated());
            EXPECT_EQ(model_data::nopstate, 1);
        }
    }
}

TEST_F(OperationalData, MissingFile) {
    filehandling_mod::read_operational_data_file(path("none.dat"));
    EXPECT_TRUE(quenmarglobals::error_flag);
    // Before the message only the lines of the letter-case look-up, which
    // finds no file either.
    const std::vector<std::string> lines = log_lines();
    // Stops the test here if the log is empty, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "The operational data file " + path("none.dat") + " does not exist.");
    // The bound k + 1 leaves out the last line, checked above. rfind with position 0 matches only
    // at the start of the line, so it is a prefix test.
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) EXPECT_EQ(lines[k].rfind("find ", 0), 0u) << lines[k];
}

// The name as the analysis block gives it, in other letter case than the
// folder and file on disk: the file is found and read.
TEST_F(OperationalData, FileFoundWithoutRegardToLetterCase) {
    // Folder and file both differ in case from the name asked for, so the look-up has to match
    // each part of the path and not just the last one.
    std::filesystem::create_directories(path("Runs"));
    write_text(path("Runs/Rotor_OP.dat"), "1\n 8.0 2.0 12.0\n");
    filehandling_mod::read_operational_data_file(path("RUNS/rotor_op.DAT"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_EQ(model_data::nopstate, 1);
    EXPECT_DOUBLE_EQ(system_data::operation_data(3, 1), 12.0 * 2.0 * pi_s / 60.0);
}

TEST_F(OperationalData, ControllerMatricesSpreadOverLines) {
    // ndim_xc 2, nops_u 1, nops_y 1: 3 + 2*4 + 1 = 12 values per point.
    write_text(path("cntl.dat"), "2 2\n 1 1 header tail\n"
                                 "8 1 6\n 11 21 12 22\n 31 32\n 41 42 51 tail\n"
                                 "9 0 6 11 21 12 22 31 32 41 42 52\n"
                                 "ignored\n");
    // Counts and values are collected across line ends until enough are found, and the rest of
    // that line is dropped: "header tail" after the fourth count, "tail" after the twelfth value.
    // The next point then starts on a new line.
    filehandling_mod::read_operational_controller_data_file(path("cntl.dat"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(model_data::nopstate, 2);
    EXPECT_EQ(system_data::ndim_xc, 2);
    EXPECT_EQ(system_data::nops_u, 1);
    EXPECT_EQ(system_data::nops_y, 1);
    const auto& t = system_data::operation_data;
    ASSERT_EQ(t.size(1), 12);
    ASSERT_EQ(t.size(2), 2);
    EXPECT_DOUBLE_EQ(t(2, 1), -pi_s / 180.0);
    // Matrix entries follow the three operating values unconverted and in file order, columns
    // first: Ac fills rows 4 to 7, the pairs 31 32 and 41 42 rows 8 to 11, and Dc row 12.
    EXPECT_EQ(t(4, 1), 11.0);   // Ac(1,1)
    EXPECT_EQ(t(5, 1), 21.0);   // Ac(2,1)
    EXPECT_EQ(t(12, 1), 51.0);  // Dc(1,1)
    EXPECT_EQ(t(12, 2), 52.0);
}

TEST_F(OperationalData, ControllerFileFailures) {
    const std::string name = path("cntl.dat");
    // The optimal operation file fails at its header.
    write_text(name, "  21    wind speed [m/s]\n");
    filehandling_mod::read_operational_controller_data_file(name);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(log_lines().front(), "Error reading " + name);

    quenmarglobals::error_flag = false;
    // Without states and with one nops_u and one nops_y, a point has 3 + 1 = 4 values. The first
    // point is complete and the second is absent, so the table already begun must be released.
    write_text(name, "2 0 1 1\n4 0 6 1\n");
    filehandling_mod::read_operational_controller_data_file(name);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(system_data::operation_data.allocated());
    EXPECT_EQ(model_data::nopstate, 0);

    quenmarglobals::error_flag = false;
    // A negative ndim_xc is refused as well.
    write_text(name, "2 -1 1 1\n");
    filehandling_mod::read_operational_controller_data_file(name);
    EXPECT_TRUE(quenmarglobals::error_flag);

    // Counts whose product overflows 32 or even 64 bits are refused, not wrapped.
    for (const char* head : {"1 60000 60000 60000\n", "1 2147483647 2147483647 2147483647\n"}) {
        SCOPED_TRACE(head);
        quenmarglobals::error_flag = false;
        // With all three dimensions n, a point needs 3 + 4 n * n values. For 60000 that is about
        // 1.4e10, above the 32-bit limit; for 2147483647 about 1.8e19, above the signed 64-bit
        // limit of 9.2e18.
        write_text(name, head);
        filehandling_mod::read_operational_controller_data_file(name);
        EXPECT_TRUE(quenmarglobals::error_flag);
        EXPECT_FALSE(system_data::operation_data.allocated());
    }
}

TEST_F(OperationalData, ControllerWithoutStates) {
    // ndim_xc 0, nops_u 2, nops_y 1: only Dc, 3 + 1 x 2 = 5 values per point.
    write_text(path("cntl.dat"), "1 0 2 1\n7.5 -1 12 0.25 0.5\n");
    filehandling_mod::read_operational_controller_data_file(path("cntl.dat"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    const auto& t = system_data::operation_data;
    // Matrices with a state dimension are empty here, so Dc follows the rotor speed directly, in
    // rows 4 and 5.
    ASSERT_EQ(t.size(1), 5);
    ASSERT_EQ(t.size(2), 1);
    EXPECT_EQ(t(1, 1), 7.5);
    EXPECT_DOUBLE_EQ(t(2, 1), pi_s / 180.0);
    EXPECT_DOUBLE_EQ(t(3, 1), 12.0 * 2.0 * pi_s / 60.0);
    EXPECT_EQ(t(4, 1), 0.25);  // Dc(1,1)
    EXPECT_EQ(t(5, 1), 0.5);   // Dc(2,1)
    EXPECT_EQ(system_data::ndim_xc, 0);
    EXPECT_EQ(system_data::nops_u, 2);
}

// Fixture for the writer of the optimal operation file, which takes no arguments: table, point
// count, file name and precision all reach it through module variables.
class OptimalOperation : public DriverTest {
protected:
    // Sets count and table together, in internal units with the pitch sign reversed. Wind speeds
    // run from 4 to 3 + n; the other rows are the same for every point. The file should show 2
    // deg, 10 rpm, 1500 kW and 250 kN.
    void fill(int n) {
        system_data::noptiwinds = n;
        system_data::optimal_ops_data.allocate(5, n);
        for (int k = 1; k <= n; ++k) {
            system_data::optimal_ops_data(1, k) = 3.0 + k;
            system_data::optimal_ops_data(2, k) = -2.0 * constants::degrad;
            system_data::optimal_ops_data(3, k) = 10.0 * constants::rpmrad;
            system_data::optimal_ops_data(4, k) = 1.5e6;
            system_data::optimal_ops_data(5, k) = 2.5e5;
        }
        filehandling_mod::filename = path("model.opt");
    }
};

TEST_F(OptimalOperation, LayoutAndReadBack) {
    fill(21);
    filehandling_mod::saveoptipower_cmdline();
    const auto lines = read_lines(path("model.opt"));
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0],
              "  21 wind speed [m/s]          pitch [deg]     rot. speed [rpm]      aero power [kw]     aero thrust [kn]");
    // Five columns of 21 characters; the first title shares its column with the count, 4 + 17.
    EXPECT_EQ(lines[0].size(), 105u);
    EXPECT_EQ(lines[1], "             4.000000             2.000000            10.000000          1500.000000"
                        "           250.000000");

    // The header doubles as the count line, its titles being ignored, and the last two of the five
    // columns are surplus to the plain reader. Pitch changes sign on writing and again on reading,
    // so it returns as -2 deg.
    filehandling_mod::read_operational_data_file(path("model.opt"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_EQ(model_data::nopstate, 21);
    EXPECT_DOUBLE_EQ(system_data::operation_data(2, 1), -2.0 * constants::degrad);
    EXPECT_DOUBLE_EQ(system_data::operation_data(3, 21), 10.0 * constants::rpmrad);
}

TEST_F(OptimalOperation, FullPrecisionAndEmpty) {
    fill(1);
    system_data::precision = true;
    filehandling_mod::saveoptipower_cmdline();
    auto lines = read_lines(path("model.opt"));
    EXPECT_EQ(lines[0], "   1" + driver_test::ra("wind speed [m/s]", 20) +
                            driver_test::fields({"pitch [deg]", "rot. speed [rpm]", "aero power [kw]", "aero thrust [kn]"},
                                                24));
    // Full precision widens the columns to 24 characters, 5 * 24 = 120, with the count taking 4 of
    // the first.
    EXPECT_EQ(lines[0].size(), 120u);
    EXPECT_EQ(lines[1], driver_test::fields({"0.4000000000000000E+01", "0.2000000000000000E+01", "0.1000000000000000E+02",
                                             "0.1500000000000000E+04", "0.2500000000000000E+03"},
                                            24));

    // Back to the short format, since the setting is a module variable that would carry over to
    // the next write. With no points the file is replaced by its header alone, count 0.
    system_data::precision = false;
    fill(0);
    filehandling_mod::saveoptipower_cmdline();
    lines = read_lines(path("model.opt"));
    EXPECT_EQ(lines, std::vector<std::string>{"   0 wind speed [m/s]          pitch [deg]     rot. speed [rpm]"
                                              "      aero power [kw]     aero thrust [kn]"});
}

TEST_F(OptimalOperation, MissingResultIsAnError) {
    fill(3);
    system_data::noptiwinds = 5;  // more points than the computation left
    filehandling_mod::saveoptipower_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    // The mismatch of 5 points against 3 columns is found before the file is created, so no
    // partial file remains.
    EXPECT_FALSE(driver_test::exists(path("model.opt")));

    quenmarglobals::error_flag = false;
    // Table and count agree again after fill(3), so the cleared file_opened is what keeps the
    // writer from producing a file.
    filehandling_mod::file_opened = false;
    fill(3);
    filehandling_mod::saveoptipower_cmdline();
    EXPECT_FALSE(driver_test::exists(path("model.opt")));
}

}  // namespace
