// Text and 16-bit binary result files with their channel lists, compared with
// layouts built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "genout_test_support.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tarvik_file.h"
#include "model/genout/genout_tarvikbin_file.h"
#include "model/genout/genout_tools.h"

namespace {

using genout_test::captured_log;
using genout_test::scratch_dir;

// A missing file reads as an empty string and does not throw.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Fills up with blanks on the right; a longer text is cut to the width.
std::string pad(const std::string& s, std::size_t w) {
    std::string o = s;
    o.resize(w, ' ');
    return o;
}

const std::string rule(120, '_');

using writer = void (*)(sensor_type&, output_value_type&, std::string_view, output_type&);

// Runs the text and the binary writer through the same steps. make stores the writer in put, send
// and row pass everything through it, and the checks read the ".dat" and ".sel" files back from
// the scratch folder.
class ResultFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Time step and version reach the files from the global record. It is put back in
        // TearDown, so the tests do not depend on their order.
        saved = global_vars::global;
        global_vars::global = global_vars::global_type{};
        global_vars::global.deltat = 0.01;
        global_vars::global.time_stop = 20.0;
        global_vars::global.version = "tarvik2s 2.16.0";
    }
    void TearDown() override { global_vars::global = saved; }

    // An object of n channels named c1, c2, ... with unit "m" and description
    // "channel k" (channel 2 without a description).
    void make(writer w, int n, int first, int last, int interval, const std::string& name = "out/res") {
        put = w;
        // Starting from a new object drops the file units and buffers of the one before, so a test
        // can write several files in turn.
        object = output_type{};
        object.filename = dir.file(name);
        object.first_step = first;
        object.last_step = last;
        object.interval = interval;
        genout_tools::inc_output_sensor(object, n);
        genout_tools::update_output_numbers(object);
        for (int k = 1; k <= n; ++k) {
            object.sensor(k).ov.name = "c" + std::to_string(k);
            object.sensor(k).ov.unit = "m";
            // The empty description shows that a channel line may end right after its unit.
            object.sensor(k).ov.desc = k == 2 ? "" : "channel " + std::to_string(k);
        }
    }
    void send(const std::string& action) {
        // The blank value is a place holder: "open", "newstep" and "close" concern the whole file.
        output_value_type blank;
        put(object.sensor(1), blank, action, object);
    }
    // One output row: "newstep", then the values (the first row with "1").
    void row(const std::vector<double>& values, bool first) {
        // The row must be opened before its values, since the writers place them in the row that
        // "newstep" has moved to.
        send("newstep");
        for (std::size_t k = 0; k < values.size(); ++k) {
            sensor_type& s = object.sensor(static_cast<int>(k) + 1);
            s.ov.value = values[k];
            put(s, s.ov, first ? "1" : " ", object);
        }
    }
    std::string path(const std::string& ext) const { return object.filename + ext; }

    // The channel list header lines 1 to 12, the clock lines as patterns.
    void expect_header(const std::vector<std::string>& lines, const std::string& numbers) {
        // A failed ASSERT leaves this helper and not the calling test; it keeps the indexing below
        // within the lines.
        ASSERT_GE(lines.size(), 12u);
        EXPECT_EQ(lines[0], rule);
        EXPECT_EQ(lines[1], "  Version ID : tarvik2s 2.16.0");
        // Time and date change from run to run, so their form is checked and not their content.
        // The date has a colon after the day digits and a dot before the year.
        EXPECT_TRUE(std::regex_match(lines[2], std::regex(std::string(60, ' ') + "Time : \\d\\d:\\d\\d:\\d\\d")))
            << lines[2];
        EXPECT_TRUE(std::regex_match(lines[3], std::regex(std::string(60, ' ') + "Date : \\d\\d:\\d\\d\\.\\d{4}")))
            << lines[3];
        EXPECT_EQ(lines[4], rule);
        EXPECT_EQ(lines[5], "  Result file : " + object.filename + ".dat");
        EXPECT_EQ(lines[6], rule);
        EXPECT_EQ(lines[7], "   Scans    Channels    Time [sec]        Format");
        EXPECT_EQ(lines[8], numbers);
        EXPECT_EQ(lines[9], "");
        EXPECT_EQ(lines[10], "  Channel   Variable Description               ");
        EXPECT_EQ(lines[11], "");
    }
    std::string channel(int k, const std::string& desc) const {
        std::string l = " " + std::string(5, ' ') + std::to_string(k) + std::string(6, ' ') + pad("c" + std::to_string(k), 30) +
                        " " + (desc.empty() ? std::string("m") : pad("m", 10) + " " + desc);
        return l;
    }

    scratch_dir dir;
    global_vars::global_type saved;
    output_type object;
    writer put = nullptr;
};

// ---- Channel list -------------------------------------------------------------------------

TEST_F(ResultFile, ScanCountAndDurationOfTheHeader) {
    struct row_case {
        int first, last, interval;
        const char* line9;
    };
    // Scans are (last - first) / interval + 1 in whole numbers, and the duration is scans *
    // interval * 0.01. For 1 to 1000 by 3 that is 334 scans and 10.02 s. In the last case the nine
    // digits of the count and the eleven characters of the duration do not fit fields of 8 and 10,
    // so asterisks stand there.
    const row_case cases[] = {
        {1, 1001, 10, "        101       3           10.100       ASCII"},
        {1, 1000, 3, "        334       3           10.020       ASCII"},
        {7, 7, 5, "          1       3            0.050       ASCII"},
        {1, 100000000, 1, "   ********       3       **********       ASCII"},
    };
    for (const row_case& c : cases) {
        make(genout_tarvik_file::put_tarvik_output, 3, c.first, c.last, c.interval);
        send("open");
        // Closing without a row is enough, since the header takes its numbers from the planned
        // steps.
        send("close");
        const auto lines = read_lines(path(".sel"));
        expect_header(lines, c.line9);
    }
    object.first_step = 1;
    object.last_step = 1000;
    object.interval = 3;
    EXPECT_EQ(genout_tarvik_file::scan_count(object), 334);
}

// ---- Text result file ---------------------------------------------------------------------

TEST_F(ResultFile, TextLayout) {
    make(genout_tarvik_file::put_tarvik_output, 3, 1, 1001, 10);
    send("open");
    // Each value takes 13 characters. The third one overflows single precision and is written as
    // Infinity; the text file has no replacement value as the binary one has.
    row({123.45, -0.001, 1.0e39}, true);
    row({-1.0e39, std::numeric_limits<double>::quiet_NaN(), 0.0}, false);
    send("close");
    EXPECT_EQ(read_file(path(".dat")),
              "  1.23450E+02 -1.00000E-03     Infinity\n"
              "    -Infinity          NaN  0.00000E+00\n");
    const auto lines = read_lines(path(".sel"));
    ASSERT_EQ(lines.size(), 16u);
    // The header keeps the planned 101 scans although just two rows were written.
    expect_header(lines, "        101       3           10.100       ASCII");
    EXPECT_EQ(lines[12], "      1      c1                             m          channel 1");
    EXPECT_EQ(lines[13], "      2      c2                             m");  // no description: ends with the unit
    EXPECT_EQ(lines[14], "      3      c3                             m          channel 3");
    EXPECT_EQ(lines[15], rule);
    EXPECT_EQ(read_file(path(".sel")).back(), '\n');
}

// The buffer holds 3000 rows and is written when the next row arrives, not when it becomes full.
// After row 3000 the file is therefore still empty, and after row 3001 it has 3000 lines. The
// close writes the last 1000.
TEST_F(ResultFile, TextRowsWrittenABufferAtATime) {
    make(genout_tarvik_file::put_tarvik_output, 1, 1, 7000, 1);
    send("open");
    auto lines_on_disk = [&] {
        // Pushes out what the unit itself still holds back, so that the count shows the writer's
        // own buffering alone.
        units::flush(object.tf->dat_unit);
        return read_lines(path(".dat")).size();
    };
    for (int r = 1; r <= 7000; ++r) {
        row({static_cast<double>(r)}, r == 1);
        if (r == 3000 || r == 3001) {
            EXPECT_EQ(lines_on_disk(), r == 3000 ? 0u : 3000u);
        }
        if (r == 6000 || r == 6001) {
            EXPECT_EQ(lines_on_disk(), r == 6000 ? 3000u : 6000u);
        }
        if (r == 2) {
            // The channel list is complete from the second row on.
            EXPECT_FALSE(object.tf->sel_open);
            // Twelve header lines, one channel and the closing rule.
            EXPECT_EQ(read_lines(path(".sel")).size(), 14u);
        }
    }
    send("close");
    const auto lines = read_lines(path(".dat"));
    ASSERT_EQ(lines.size(), 7000u);
    EXPECT_EQ(lines[0], "  1.00000E+00");
    EXPECT_EQ(lines[6000], "  6.00100E+03");
    EXPECT_EQ(lines[6999], "  7.00000E+03");
}

TEST_F(ResultFile, TextBufferOfOneRowAndASingleRow) {
    make(genout_tarvik_file::put_tarvik_output, 1, 1, 3, 1);
    // The buffer size must be set before the open, which keeps a record that is already there.
    object.tf = std::make_shared<output_file_type>();
    object.tf->buffer_size = 1;
    send("open");
    row({1.0}, true);
    row({2.0}, false);
    units::flush(object.tf->dat_unit);
    // With room for one row, the second row pushes out the first and waits in its place.
    EXPECT_EQ(read_file(path(".dat")), "  1.00000E+00\n");
    row({3.0}, false);
    send("close");
    EXPECT_EQ(read_file(path(".dat")), "  1.00000E+00\n  2.00000E+00\n  3.00000E+00\n");

    // One row: both files at the close; an older, longer file is replaced.
    make(genout_tarvik_file::put_tarvik_output, 1, 1, 1, 1, "single");
    std::ofstream(path(".dat")) << "old\nold\nold\n";
    send("open");
    row({-5.0}, true);
    // The list is closed by the second row; with a single row this is left to the close.
    EXPECT_TRUE(object.tf->sel_open);
    send("close");
    EXPECT_EQ(read_file(path(".dat")), " -5.00000E+00\n");
    EXPECT_EQ(read_lines(path(".sel")).size(), 14u);
}

TEST_F(ResultFile, TextCloseBeforeAnyValue) {
    // Steps without values leave no text rows, not even blank ones. The channel list still has a
    // line for each of the two channels, empty because a first value never filled it: 12 + 2 + 1 =
    // 15 lines.
    make(genout_tarvik_file::put_tarvik_output, 2, 900, 1000, 1);
    send("open");
    send("newstep");
    send("newstep");
    send("close");
    EXPECT_EQ(read_file(path(".dat")), "");
    const auto lines = read_lines(path(".sel"));
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[12], "");
    EXPECT_EQ(lines[13], "");
    EXPECT_EQ(lines[14], rule);
}

// ---- Binary result file -------------------------------------------------------------------

std::vector<std::int16_t> codes(const std::string& bytes) {
    std::vector<std::int16_t> v(bytes.size() / 2);
    std::memcpy(v.data(), bytes.data(), v.size() * 2);
    return v;
}

TEST_F(ResultFile, BinaryLayoutAndScaleFactors) {
    captured_log log(dir);
    make(genout_tarvikbin_file::put_tarvikbin_output, 3, 1, 1001, 10);
    send("open");
    for (int s = 1; s <= 101; ++s) {
        // The peak 64 in either direction gives the factor 64 / 32000 = 0.002, so 1.0 becomes 500.
        // The sine stays within 0.5 and cannot shift the peak.
        const double v1 = s == 1 ? 64.0 : s == 2 ? -64.0 : s == 3 ? 1.0 : 0.5 * std::sin(s);
        // A single value too large for single precision, in row 11 of channel 3, spoils that
        // channel as a whole, the rows before it included.
        row({v1, 0.0, s == 11 ? 1.0e39 : 3.0}, s == 1);
    }
    send("close");
    const std::string bytes = read_file(path(".dat"));
    ASSERT_EQ(bytes.size(), 606u);
    // The codes lie channel after channel, 101 to each, and not scan by scan as in a plyx_int
    // file. Channel 3 starts at index 202.
    const auto c = codes(bytes);
    // Channel 1: factor 64/32000 in single precision.
    EXPECT_EQ(c[0], 32000);
    EXPECT_EQ(c[1], -32000);
    EXPECT_EQ(c[2], 500);
    const double f1 = static_cast<double>(64.0f / 32000.0f);
    // The value is narrowed to single precision before the division, and the expected code must do
    // the same to agree in rounding.
    EXPECT_EQ(c[3], static_cast<std::int16_t>(std::round(static_cast<double>(static_cast<float>(0.5 * std::sin(4))) / f1)));
    // Channel 2 from byte 202: all zero, factor 1.
    for (int s = 0; s < 101; ++s) EXPECT_EQ(c[101 + s], 0);
    // Channel 3: overflow, every integer 1.
    for (int s = 0; s < 101; ++s) EXPECT_EQ(c[202 + s], 1);
    EXPECT_TRUE(log.has(" *** ERROR *** Overflow for single precision of output value in writing of\n"
                        " binary result file in sensor            3  at time step number           10\n"
                        " Outputs for this sensor is set to 9.9e37!\n"));

    const auto lines = read_lines(path(".sel"));
    // Binary lists go on after the rule with a heading and one factor for each channel: 16 + 1 + 3
    // = 20 lines.
    ASSERT_EQ(lines.size(), 20u);
    expect_header(lines, "        101       3           10.100       BINARY");
    EXPECT_EQ(lines[12], "      1      c1                             m          channel 1");
    EXPECT_EQ(lines[15], rule);
    EXPECT_EQ(lines[16], "Scale factors:");
    EXPECT_EQ(lines[17], "  2.00000E-03");
    EXPECT_EQ(lines[18], "  1.00000E+00");
    EXPECT_EQ(lines[19], "  9.90000E+37");
    // The replacement 9.9e37 is held in single precision; widened to double it shows these digits.
    EXPECT_EQ(object.tfb->factor(3), 9.900000302096328e37);
    EXPECT_EQ(object.tfb->factor(1), f1);
}

TEST_F(ResultFile, BinaryCodesNaNAndHalves) {
    make(genout_tarvikbin_file::put_tarvikbin_output, 2, 1, 3, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    send("open");
    row({nan, 2.0}, true);
    row({nan, nan}, false);
    row({nan, -4.0}, false);
    send("close");
    // A channel of nothing but NaN gets NaN as its factor and zeros as codes. In channel 2 the NaN
    // is passed over: the peak 4 gives 0.000125, so 2 becomes 16000 and -4 becomes -32000.
    EXPECT_EQ(codes(read_file(path(".dat"))), std::vector<std::int16_t>({0, 0, 0, 16000, 0, -32000}));
    const auto lines = read_lines(path(".sel"));
    EXPECT_EQ(lines[lines.size() - 2], "          NaN");
    EXPECT_EQ(lines.back(), "  1.25000E-04");
    // Halves away from zero; tiny channels get the factor 1.
    EXPECT_EQ(genout_tarvikbin_file::code(2.5f, 1.0), 3);
    EXPECT_EQ(genout_tarvikbin_file::code(-2.5f, 1.0), -3);
    farray<float, 2> tiny;
    tiny.allocate(2, 1);
    // Scaled by its own peak this value would fill the whole integer range; it counts as zero
    // instead.
    tiny(1, 1) = 5.0e-8f;
    // Set to true so that the check below shows the function writes it in both cases.
    bool overflow = true;
    EXPECT_EQ(genout_tarvikbin_file::channel_factor(tiny, 1, 2, overflow), 1.0);
    EXPECT_FALSE(overflow);
}

TEST_F(ResultFile, BinaryRunStoppedHalfwayAndExtraRows) {
    captured_log log(dir);
    make(genout_tarvikbin_file::put_tarvikbin_output, 1, 1, 4, 1);
    std::ofstream(path(".dat")) << "an older and longer file";
    send("open");
    EXPECT_EQ(read_file(path(".dat")), "");  // deleted and created empty at the open
    row({8.0}, true);
    row({-4.0}, false);
    // Two of the four planned rows have arrived. The file still has its full length, the rest
    // being zeros, to agree with the 4 scans in the header. The peak 8 codes -4 as -16000.
    send("close");
    EXPECT_EQ(codes(read_file(path(".dat"))), std::vector<std::int16_t>({32000, -16000, 0, 0}));
    EXPECT_EQ(read_lines(path(".sel"))[8], "          4       1            0.040       BINARY");

    // A row beyond the planned scans is dropped and logged once.
    make(genout_tarvikbin_file::put_tarvikbin_output, 1, 1, 2, 1, "extra");
    send("open");
    // Rows 3 and 4 are left out of the peak as well: with 2 as the peak, the codes are 16000 and
    // 32000; with 4 they would be 8000 and 16000.
    for (int r = 1; r <= 4; ++r) row({static_cast<double>(r)}, r == 1);
    send("close");
    EXPECT_EQ(codes(read_file(path(".dat"))), std::vector<std::int16_t>({16000, 32000}));
    EXPECT_EQ(log.count("*** WARNING *** Output rows beyond the planned number of scans are dropped in file " +
                        object.filename + ".dat"),
              1);
}

}  // namespace
