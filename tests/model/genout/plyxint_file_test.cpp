// The plyx_int byte stream and its "sensor" channel list, compared with
// layouts built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "genout_test_support.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_plyxint_file.h"
#include "model/genout/genout_tools.h"

namespace {

using genout_test::captured_log;
using genout_test::scratch_dir;

// A file that cannot be opened gives an empty string, so a missing result shows up as a failed
// size check.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The newline that ends the last line adds no further element, so the count is that of the written
// lines.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The stream as it must be: header and data built item by item.
struct stream {
    std::string bytes;
    template <class T>
    stream& put(T x) {
        // Takes the bytes as they lie in memory, one item right after the other, so the expected
        // stream has the byte order of the host and no padding.
        bytes.append(reinterpret_cast<const char*>(&x), sizeof(T));
        return *this;
    }
};

// Builds 96 + 8 n bytes for n channels: 80 fixed bytes, n channel numbers, 16 bytes that end with
// start time and step, and n scale factors. Three channels give 120.
std::string header(const std::vector<float>& factors, float start, float step) {
    stream s;
    const int n = static_cast<int>(factors.size());
    s.put<std::int32_t>(0);
    for (int i = 0; i < 6; ++i) s.put<std::int32_t>(1);
    s.bytes += "1234567890123456789012345678901234567890";
    s.put<std::int32_t>(0).put<std::int32_t>(0).put<std::int32_t>(n);
    for (int k = 1; k <= n; ++k) s.put<std::int32_t>(k);
    s.put<std::int32_t>(0).put<std::int32_t>(0).put(start).put(step);
    for (float f : factors) s.put(f);
    return s.bytes;
}

class PlyxInt : public ::testing::Test {
protected:
    // The writer takes time step and version from the global record, so the tests set their own
    // and give the old one back in TearDown.
    void SetUp() override {
        saved = global_vars::global;
        global_vars::global = global_vars::global_type{};
        global_vars::global.deltat = 0.01;
        global_vars::global.time_stop = 20.0;
        global_vars::global.version = "tarvik2s 2.16.0";
    }
    void TearDown() override { global_vars::global = saved; }
    void make(int n, int first, int last, int interval, const std::string& name = "res/run1") {
        // A fresh object also drops the writer's buffers from an earlier file in the same test.
        object = output_type{};
        object.data_format = "plyx_int";
        object.filename = dir.file(name);
        object.first_step = first;
        object.last_step = last;
        object.interval = interval;
        genout_tools::inc_output_sensor(object, n);
        genout_tools::update_output_numbers(object);
        for (int k = 1; k <= n; ++k) {
            // Name and unit are longer than their fields in the "sensor" list, which cuts them to
            // 7 and 6 characters: "Channel" and "kNm123".
            object.sensor(k).ov.name = "Channel" + std::to_string(k) + "xyz";
            object.sensor(k).ov.unit = "kNm1234";
            object.sensor(k).ov.desc = "Description " + std::to_string(k);
        }
    }
    // Sends a status that belongs to the whole file; sensor 1 and the blank value only fill the
    // argument list.
    void send(const std::string& action) {
        output_value_type blank;
        genout_plyxint_file::put_plyxint_output(object.sensor(1), blank, action, object);
    }
    // One scan: "newstep" must come first to move to the next row. The first scan is marked "1",
    // and it is the one that fills the channel lines of the "sensor" list.
    void row(const std::vector<double>& values, bool first) {
        send("newstep");
        for (std::size_t k = 0; k < values.size(); ++k) {
            sensor_type& s = object.sensor(static_cast<int>(k) + 1);
            s.ov.value = values[k];
            genout_plyxint_file::put_plyxint_output(s, s.ov, first ? "1" : " ", object);
        }
    }
    scratch_dir dir;
    global_vars::global_type saved;
    output_type object;
};

TEST_F(PlyxInt, StreamLayout) {
    make(3, 1, 1001, 10);
    send("open");
    // The peak 64000 gives the factor 64000 / 32000 = 2 for channels 1 and 2, whichever its sign.
    // Channel 3 is zero throughout and gets the factor 1, which avoids a division by zero.
    for (int s = 1; s <= 101; ++s) row({s == 5 ? 64000.0 : 2.5 * 2.0, s == 7 ? -64000.0 : 0.0, 0.0}, s == 1);
    send("close");
    const std::string bytes = read_file(object.filename + ".int");
    // (1001 - 1) / 10 + 1 = 101 scans of 3 codes take 606 bytes after a header of 120.
    ASSERT_EQ(bytes.size(), 726u);
    stream data;
    for (int s = 1; s <= 101; ++s) {
        data.put<std::int16_t>(s == 5 ? 32000 : 3);  // 5 / 2 = 2.5 rounds away from zero
        data.put<std::int16_t>(s == 7 ? -32000 : 0);
        data.put<std::int16_t>(0);
    }
    // The start is step 1 at 0.01 s and the spacing 10 steps, 0.1 s. The codes follow scan by
    // scan, the channels side by side.
    EXPECT_EQ(bytes, header({2.0f, 2.0f, 1.0f}, 0.01f, 0.1f) + data.bytes);

    const auto lines = read_lines(dir.file("res/sensor"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "  Version ID : tarvik2s 2.16.0");
    EXPECT_EQ(lines[1], " No   forst  offset  korr. c  Volt    Unit   Navn    Beskrivelse---------------");
    EXPECT_EQ(lines[1].size(), 79u);
    EXPECT_EQ(lines[2], "   1    1.0    0.0    0.00      1.0    kNm123 Channel Description 1");
    EXPECT_EQ(lines[4], "   3    1.0    0.0    0.00      1.0    kNm123 Channel Description 3");
}

TEST_F(PlyxInt, StartTimeStagingAndEarlyEnd) {
    // 3 channels by 1000 scans go out in staged pieces of 2000 values.
    make(3, 1, 1000, 1, "big");
    // A start time given by the user takes the place of first step times time step, which would be
    // 0.01.
    object.ini_time = std::make_shared<double>(2.5);
    send("open");
    // Channel 3 is too small to be scaled by its own peak: it gets the factor 1, and its codes
    // round to 0.
    for (int s = 1; s <= 1000; ++s) row({static_cast<double>(s), -static_cast<double>(s), 1.0e-8}, s == 1);
    send("close");
    const std::string bytes = read_file(object.filename + ".int");
    ASSERT_EQ(bytes.size(), 96u + 24u + 6000u);
    const float f = 1000.0f / 32000.0f;
    EXPECT_EQ(bytes.substr(0, 120), header({f, f, 1.0f}, 2.5f, 0.01f));
    // Scan 667 holds the values 1999 to 2001 and so lies across the border between two pieces.
    for (int s : {1, 667, 1000}) {
        std::int16_t v[3];
        std::memcpy(v, bytes.data() + 120 + 6 * (s - 1), 6);
        const auto c = static_cast<std::int16_t>(std::lround(static_cast<double>(static_cast<float>(s)) / f));
        EXPECT_EQ(v[0], c) << s;
        EXPECT_EQ(v[1], -c) << s;
        EXPECT_EQ(v[2], 0) << s;
    }

    // An early end moved the last step back: only the rows up to it, and the
    // factors over those rows.
    make(1, 1, 10, 1, "early");
    send("open");
    // The 100 stands in step 4, which the close leaves out. Were it counted in the peak, 8 would
    // be coded as 2560 instead of 32000.
    for (int s = 1; s <= 4; ++s) row({s == 4 ? 100.0 : 8.0}, s == 1);
    object.last_step = 3;
    send("close");
    stream d;
    d.put<std::int16_t>(32000).put<std::int16_t>(32000).put<std::int16_t>(32000);
    EXPECT_EQ(read_file(object.filename + ".int"), header({8.0f / 32000.0f}, 0.01f, 0.01f) + d.bytes);
}

TEST_F(PlyxInt, OverflowNaNAndMissingLines) {
    captured_log log(dir);
    make(3, 1, 3, 1);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    send("open");
    send("newstep");
    // Channel 3 never gets a first-row value: its "sensor" line stays empty.
    for (int k = 1; k <= 2; ++k) {
        sensor_type& s = object.sensor(k);
        // 1.0e39 is beyond single precision, whose largest value is about 3.4e38.
        s.ov.value = k == 1 ? 1.0e39 : nan;
        genout_plyxint_file::put_plyxint_output(s, s.ov, "1", object);
    }
    row({5.0, 4.0, 0.0}, false);
    row({5.0, nan, 0.0}, false);
    // A fourth row has no place: dropped, logged once.
    row({5.0, 4.0, 0.0}, false);
    row({5.0, 4.0, 0.0}, false);
    send("close");
    stream d;
    // One overflow sets the whole of channel 1 to code 1 with the factor 9.9e37. In channel 2 a
    // NaN is coded as 0 and left out of the peak, so 4 gives 32000.
    for (int s = 1; s <= 3; ++s) d.put<std::int16_t>(1).put<std::int16_t>(s == 2 ? 32000 : 0).put<std::int16_t>(0);
    EXPECT_EQ(read_file(object.filename + ".int"), header({9.9e37f, 4.0f / 32000.0f, 1.0f}, 0.01f, 0.01f) + d.bytes);
    EXPECT_TRUE(log.has(" Outputs for this sensor is set to 9.9e37!"));
    EXPECT_EQ(log.count("dropped in file " + object.filename + ".int"), 1);
    const auto lines = read_lines(dir.file("res/sensor"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "");

    // A channel number beyond four digits is written as asterisks; a "sensor"
    // file that cannot be made is reported and the ".int" file still written.
    make(1, 1, 1, 1, "nofolder/x");
    object.sensor(1).number = 12345;
    object.nchannel = 1;
    send("open");
    // The lines are stored by channel number, so the buffer must reach to 12345 before the row is
    // sent.
    object.pi->sel_buf.allocate(12345);
    row({1.0}, true);
    EXPECT_EQ(object.pi->sel_buf(12345).substr(0, 5), "**** ");
    std::filesystem::create_directories(dir.file("nofolder/sensor"));  // a folder in the file's place
    // Back to one ordinary channel, so that the close finds the line it writes.
    object.sensor(1).number = 1;
    object.pi->sel_buf.allocate(1);
    send("close");
    EXPECT_TRUE(log.has(" *** WARNING *** Plyxint sensor file unaccessible, not written!"));
    EXPECT_EQ(read_file(object.filename + ".int").size(), 96u + 8u + 2u);
}

TEST_F(PlyxInt, CloseWithoutScansWritesTheHeader) {
    // The last step lies before the first, which leaves no scan. The header is still whole, with
    // start time 5 * 0.01 = 0.05 and factors of 1.
    make(2, 5, 1, 1, "none");
    send("open");
    send("close");
    EXPECT_EQ(read_file(object.filename + ".int"), header({1.0f, 1.0f}, 0.05f, 0.01f));
}

}  // namespace
