// The column data file reader of the noise tools: header count, rows over
// several lines, the open failure, input errors and the file-name prompts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/aeroload/aeroload_noise/read_file_mod.h"
#include "model/genout/genout_tools2.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

namespace rfm = read_file_mod;

namespace {

// Messages of the reader into a file of the scratch folder for the test.
class message_file {
public:
    explicit message_file(const test_support::scratch_dir& dir) : path_(dir.file("messages.txt")) {
        genout_tools2::getfreeunit(unit_);
        units::open(unit_, path_, units::action::write);
        rfm::iout_in_read_file = unit_;
    }
    ~message_file() {
        rfm::iout_in_read_file = units::stdout_unit;
        if (units::is_open(unit_)) units::close(unit_);
    }
    std::string text() {
        units::close(unit_);
        return noise_test::read_file(path_);
    }

private:
    std::string path_;
    int unit_ = 0;
};

void release() {
    if (rfm::data_in_read_file.allocated()) rfm::data_in_read_file.deallocate();
}

}  // namespace

TEST(NoiseColumnReader, ReadsTheCountedRowsInFileOrder) {
    test_support::scratch_dir dir;
    std::string text = "# 3  rows of airfoil output\n";
    for (int r = 1; r <= 3; ++r) {
        for (int k = 1; k <= 10; ++k) text += " " + std::to_string(10 * r + k) + ".5";
        text += "\n";
    }
    text += "this line is not read\n";
    const std::string path = dir.write("polar.dat", text);
    message_file msg(dir);
    release();
    int nrows = -1;
    rfm::read_file("  " + path + "  ", nrows, 10);
    EXPECT_EQ(nrows, 3);
    ASSERT_EQ(rfm::data_in_read_file.size(1), 3);
    ASSERT_EQ(rfm::data_in_read_file.size(2), 10);
    for (int r = 1; r <= 3; ++r)
        for (int k = 1; k <= 10; ++k) EXPECT_EQ(rfm::data_in_read_file(r, k), 10 * r + k + 0.5);
    // The progress line names the file without its blanks, then an empty line.
    EXPECT_EQ(msg.text(), "* Reading file named: " + path + "\n\n");
    release();
}

TEST(NoiseColumnReader, HeaderCountsAndRowLayouts) {
    struct reading {
        const char* text;
        int ncols;
        int nrows;
        std::vector<std::vector<double>> rows;
    };
    const reading cases[] = {
        // Character 2 is skipped: "#12" counts 2 rows.
        {"#12\n1 2\n3 4\n5 6\n", 2, 2, {{1, 2}, {3, 4}}},
        // A count of 0: no row is read.
        {"# 0\nnot a number\n", 3, 0, {}},
        // A negative count is returned as read, with no rows.
        {"# -4\n", 2, -4, {}},
        // A row over two lines, a line with more values than needed, commas.
        {"##  2 x\n1.5\n-2e1 9 9\n3,4,5\n", 2, 2, {{1.5, -20.0}, {3.0, 4.0}}},
        // No columns: each row still takes one line, whatever it holds.
        {"# 2\nabc\ndef\n", 0, 2, {}},
    };
    test_support::scratch_dir dir;
    message_file msg(dir);
    for (const auto& c : cases) {
        const std::string path = dir.write("cols.dat", c.text);
        release();
        int nrows = 99;
        rfm::read_file(path, nrows, c.ncols);
        EXPECT_EQ(nrows, c.nrows) << c.text;
        EXPECT_EQ(rfm::data_in_read_file.size(1), std::max(c.nrows, 0)) << c.text;
        EXPECT_EQ(rfm::data_in_read_file.size(2), std::max(c.ncols, 0)) << c.text;
        for (std::size_t r = 0; r < c.rows.size(); ++r)
            for (std::size_t k = 0; k < c.rows[r].size(); ++k)
                EXPECT_EQ(rfm::data_in_read_file(static_cast<int>(r + 1), static_cast<int>(k + 1)), c.rows[r][k])
                    << c.text;
    }
    release();
}

TEST(NoiseColumnReaderDeath, MissingFileStopsWithTheNameAsGiven) {
    test_support::scratch_dir dir;
    const std::string name = "  " + dir.file("absent.dat");
    EXPECT_NOISE_STOP(int n = 0; rfm::read_file(name + "  ", n, 3),
                      {" !!", " !! Problem reading file named: " + name, " !! (Probably does not exist...)",
                       " !! in subroutine 'READ_FILE' ", " !!! STOP COMPUTING !!!"});
}

TEST(NoiseColumnReaderDeath, InputErrorsNameTheFileAndLine) {
    test_support::scratch_dir dir;
    struct bad {
        const char* text;
        int line;
    };
    // A count past character 60 is not seen; a malformed value; rows missing
    // (a huge count ends at the end of the file, before the array is taken);
    // an empty file.
    const bad cases[] = {{"#                                                            5\n", 1},
                         {"# 2\n1 2\n3 x\n", 3},
                         {"# 2000000000\n1 2\n", 3},
                         {"", 1}};
    for (const auto& c : cases) {
        const std::string path = dir.write("bad.dat", c.text);
        EXPECT_NOISE_STOP(release(); int n = 0; rfm::read_file(path, n, 2),
                          {" !! Input error in file '" + path + "' at line " + std::to_string(c.line)});
    }
}

TEST(NoiseColumnReaderDeath, PromptsReadTheNameFromStandardInput) {
    test_support::scratch_dir dir;
    const std::string data = dir.write("d.dat", "# 1\n7 8\n");
    const std::string answers = dir.write("answers.txt", data + "\n   \n");
    EXPECT_EXIT(
        {
            if (std::freopen(answers.c_str(), "r", stdin) == nullptr) std::exit(3);
            std::string name;
            int n = 0;
            rfm::read_name_file("Boundary layer file ", name, n, 2);
            std::fflush(stdout);
            std::exit(name == data && n == 1 && rfm::data_in_read_file(1, 2) == 8.0 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    message_file msg(dir);
    EXPECT_EXIT(
        {
            if (std::freopen(answers.c_str(), "r", stdin) == nullptr) std::exit(3);
            std::string name;
            rfm::read_filename_text("Boundary layer file ", name);
            rfm::read_filename(name);
            std::fflush(stdout);
            std::exit(name.empty() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(msg.text(), "\n(Text:) Boundary layer file \n\n - Enter data file name:\n");
    // The end of standard input is an input error.
    const std::string empty = dir.write("empty.txt", "");
    EXPECT_NOISE_STOP(if (std::freopen(empty.c_str(), "r", stdin) == nullptr) std::exit(3); std::string name;
                      rfm::read_filename(name), {" !! Input error in standard input"});
}
