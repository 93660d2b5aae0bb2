// Damaged and hostile input files for the operational data readers and the
// modal binary loader: what they refuse, what they still read, and that a
// failure leaves neither a half-filled table nor memory taken for data the
// file does not hold.
#include <cstdint>
#include <cstring>

#include "driver_test_support.h"
#include "tests/support/memory_limit.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_file;
using driver_test::write_text;

std::vector<std::string> end_of_file_lines(const std::string& name) {
    return {" ERROR reading " + name, " End of file reached before reading all operational data points",
            " Verify the number of points specified at the beginning of the file"};
}

class DamagedOperationalFiles : public DriverTest {
protected:
    // The table of an earlier read, which a failure before the points keeps.
    void earlier_table() {
        system_data::operation_data.deallocate();
        system_data::operation_data.allocate(3, 1);
        system_data::operation_data(1, 1) = 42.0;
        model_data::nopstate = 1;
        quenmarglobals::error_flag = false;
    }
    bool earlier_table_kept() const {
        return system_data::operation_data.allocated() && system_data::operation_data.size(2) == 1 &&
               system_data::operation_data(1, 1) == 42.0 && model_data::nopstate == 1;
    }
    void fresh_log() {
        units::close(log_unit_);
        ASSERT_EQ(units::open(log_unit_, log_path_, units::action::write), 0);
    }
};

TEST_F(DamagedOperationalFiles, LineEndsExponentsAndSeparators) {
    // CR LF line ends, Fortran D exponents, tabs, commas and no final line end.
    write_text(path("op.dat"), "2\r\n8.0D0\t-2d0\t6.0D1\r\n9,0 , 1.2E1");
    filehandling_mod::read_operational_data_file(path("op.dat"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_EQ(model_data::nopstate, 2);
    const auto& t = system_data::operation_data;
    EXPECT_EQ(t(1, 1), 8.0);
    EXPECT_DOUBLE_EQ(t(2, 1), 2.0 * constants::degrad);
    EXPECT_DOUBLE_EQ(t(3, 1), 60.0 * constants::rpmrad);
    EXPECT_EQ(t(1, 2), 9.0);
    EXPECT_DOUBLE_EQ(t(3, 2), 12.0 * constants::rpmrad);
}

TEST_F(DamagedOperationalFiles, DecimalCommaIsReadAsTwoValuesWithOneWarning) {
    // "9,1552" written for 9.1552 rpm: the free format reads 9 and 1552, so
    // the point's rotor speed is 9 rpm. The reading stays as it is (commas
    // may stand between values), and one warning names the file and the first
    // line where a comma stands between two digits.
    const std::string name = path("op.dat");
    write_text(name, "2\n 5.0, 0.0, 7.5\n 6.0 0.0 9,1552\n 7.0 0.0 9,2\n");
    filehandling_mod::read_operational_data_file(name);
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_DOUBLE_EQ(system_data::operation_data(3, 1), 7.5 * constants::rpmrad);
    EXPECT_DOUBLE_EQ(system_data::operation_data(3, 2), 9.0 * constants::rpmrad);
    EXPECT_EQ(log_lines(), std::vector<std::string>{
                               "*** WARNING *** A comma \",\" stands between two digits in file " + name +
                               " line nr. 3 (\"9,1\"): the free format reads it as two values, not as a decimal point"});
}

TEST_F(DamagedOperationalFiles, CountsThatAreNotIntegers) {
    // A NUL byte or a control character at a count is not read as the
    // digits around it; the table of the earlier read stays. The message
    // names the line and the word, its unprintable characters as "?".
    const std::string name = path("op.dat");
    struct count_case {
        std::string count, shown;
    };
    for (const count_case& c : {count_case{std::string("2\0", 2), "2?"}, count_case{std::string("2\0x", 3), "2?x"},
                                count_case{"\v2", "?2"}, count_case{"NaN", "NaN"}, count_case{"2.0", "2.0"},
                                count_case{"2*1", "2*1"}}) {
        SCOPED_TRACE(c.count);
        fresh_log();
        earlier_table();
        write_text(name, c.count + "\n1 2 3\n4 5 6\n");
        filehandling_mod::read_operational_data_file(name);
        EXPECT_TRUE(quenmarglobals::error_flag);
        EXPECT_EQ(log_lines(), (std::vector<std::string>{"Error reading " + name,
                                                         " Line 1 of " + name + ": \"" + c.shown +
                                                             "\" is not the number of operational points"}));
        EXPECT_TRUE(earlier_table_kept());
    }
}

TEST_F(DamagedOperationalFiles, DevicesAreNotRead) {
    // A device of endless NUL bytes has no line end: reading a line of it
    // would never finish. It is refused at the open.
    if (!std::filesystem::exists("/dev/zero")) GTEST_SKIP() << "no /dev/zero";
    earlier_table();
    filehandling_mod::read_operational_data_file("/dev/zero");
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(earlier_table_kept());
    fresh_log();
    quenmarglobals::error_flag = false;
    filehandling_mod::read_operational_controller_data_file(" /dev/zero ");
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{"Error opening /dev/zero", " /dev/zero is not a regular file"}));
    EXPECT_TRUE(earlier_table_kept());
    // A folder of the name is no file.
    fresh_log();
    filehandling_mod::read_operational_data_file(dir_);
    EXPECT_EQ(log_lines(), std::vector<std::string>{"The operational data file " + dir_ + " does not exist."});
}

TEST_F(DamagedOperationalFiles, HugeRepeatCountGivesTheValuesOfOnePoint) {
    // ndim_xc 0, nops_u 1, nops_y 1: four values per point, all from one
    // repeat whose count is the largest integer.
    write_text(path("cntl.dat"), "1 0 1 1\n2147483647*0.5\n");
    filehandling_mod::read_operational_controller_data_file(path("cntl.dat"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    const auto& t = system_data::operation_data;
    ASSERT_EQ(t.size(1), 4);
    ASSERT_EQ(t.size(2), 1);
    EXPECT_EQ(t(1, 1), 0.5);
    EXPECT_DOUBLE_EQ(t(2, 1), -0.5 * constants::degrad);
    EXPECT_DOUBLE_EQ(t(3, 1), 0.5 * constants::rpmrad);
    EXPECT_EQ(t(4, 1), 0.5);
}

TEST_F(DamagedOperationalFiles, HeaderAloneDoesNotSizeTheTable) {
    // 10 points of 3 + 3000 x 3002 + 1 values each (about 720 MB) announced by
    // a file that holds three values: the end-of-file lines, no table left.
    const std::string name = path("cntl.dat");
    write_text(name, "10 3000 1 1\n1 2 3\n");
    earlier_table();
    filehandling_mod::read_operational_controller_data_file(name);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(log_lines(), end_of_file_lines(name));
    EXPECT_FALSE(system_data::operation_data.allocated());
    EXPECT_EQ(model_data::nopstate, 0);
    if (test_support::address_cap_works) {
        EXPECT_EXIT(
            {
                test_support::cap_address_space(256);
                filehandling_mod::read_operational_controller_data_file(name);
                std::exit(quenmarglobals::error_flag ? 0 : 2);
            },
            testing::ExitedWithCode(0), "");
    }
}

class DamagedModalFiles : public DriverTest {
protected:
    // A structural file of two points, one mode and two degrees of freedom,
    // then other results in memory.
    std::string structural_file() {
        set_results(2, 1, 2, 1.0);
        filehandling_mod::filename = path("B_struc_Modal.qnd");
        filehandling_mod::savemodaldata_cmdline();
        set_results(1, 3, 2, 100.0);
        return read_file(path("B_struc_Modal.qnd"));
    }
    static void set_results(int n, int m, int d, double first) {
        system_data::npoints = n;
        result_data::nmodes = m;
        system_data::ndofs = d;
        result_data::modal_oper_data.allocate(3, n);
        for (auto* a : {&result_data::modalfreq, &result_data::dampratio, &result_data::struct_modalmass})
            a->allocate(m, n);
        result_data::realmode.allocate(d, m, n);
        result_data::imagmode.allocate(d, m, n);
        double x = first;
        for (auto* a : {&result_data::modal_oper_data, &result_data::modalfreq})
            for (int k = 0; k < a->size(); ++k) a->data()[k] = x++;
    }
    // The results set by set_results(1, 3, 2, 100) are still there.
    static bool other_results_kept() {
        return system_data::npoints == 1 && result_data::nmodes == 3 && result_data::modal_oper_data.size(2) == 1 &&
               result_data::modal_oper_data(1, 1) == 100.0 && result_data::modalfreq(3, 1) == 105.0;
    }
};

TEST_F(DamagedModalFiles, EveryCutOfAStructuralFileIsRefused) {
    const std::string good = structural_file();
    ASSERT_EQ(good.size(), (8u + 20u) + 2u * ((8u + 48u) + (8u + 32u)));
    for (std::size_t n = 0; n < good.size(); ++n) {
        write_text(path("B_struc_Modal.qnd"), good.substr(0, n));
        quenmarglobals::error_flag = false;
        filehandling_mod::loadmodaldata();
        EXPECT_TRUE(quenmarglobals::error_flag) << "cut at " << n;
        EXPECT_TRUE(other_results_kept()) << "cut at " << n;
    }
}

TEST_F(DamagedModalFiles, BytesAfterTheLastRecordAreNotRead) {
    // The loader reads the records the layout holds and stops there, as any
    // reader of the records in order does; what follows them is not looked at.
    const std::string good = structural_file();
    write_text(path("B_struc_Modal.qnd"), good + std::string("\xff\xff\xff\x7f" "damaged tail", 16));
    filehandling_mod::loadmodaldata();
    ASSERT_FALSE(quenmarglobals::error_flag);
    ASSERT_EQ(system_data::npoints, 2);
    ASSERT_EQ(result_data::nmodes, 1);
    EXPECT_EQ(result_data::modal_oper_data(1, 1), 1.0);
    // Written as operating values 1 to 6 (three per point), then frequencies 7 and 8.
    EXPECT_EQ(result_data::modalfreq(1, 2), 8.0);
    EXPECT_EQ(result_data::omega2, 4.0);
}

TEST_F(DamagedModalFiles, DamagedLengthMarkerTakesNoMemory) {
    // The header's length marker says almost 2 GiB: the file is refused
    // without a buffer of that size, and nothing changes.
    std::string bad = structural_file();
    const std::uint32_t huge = 0x7ffffff0u;
    std::memcpy(bad.data(), &huge, 4);
    write_text(path("B_struc_Modal.qnd"), bad);
    filehandling_mod::loadmodaldata();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(other_results_kept());
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"Error reading " + path("B_struc_Modal.qnd"),
                                                     " Header record damaged"}));
    if (test_support::address_cap_works) {
        EXPECT_EXIT(
            {
                test_support::cap_address_space(256);
                quenmarglobals::error_flag = false;
                filehandling_mod::loadmodaldata();
                std::exit(quenmarglobals::error_flag ? 0 : 2);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(DamagedModalFiles, FoldersAndDevicesAreNotLoaded) {
    // A folder of the file's name, and a device of endless NUL bytes (which
    // reads as empty records without end), are refused at the open.
    structural_file();
    std::vector<std::string> names = {path("folder.qnd")};
    std::filesystem::create_directory(names[0]);
    if (std::filesystem::exists("/dev/zero")) names.push_back("/dev/zero");
    for (bool aeroelastic : {false, true}) {
        filehandling_mod::aeroelas_results = aeroelastic;
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            quenmarglobals::error_flag = false;
            filehandling_mod::filename = name;
            filehandling_mod::loadmodaldata();
            EXPECT_TRUE(quenmarglobals::error_flag);
            EXPECT_EQ(log_lines().back(), "Error opening " + name);
            EXPECT_TRUE(other_results_kept());
        }
    }
}

}  // namespace
