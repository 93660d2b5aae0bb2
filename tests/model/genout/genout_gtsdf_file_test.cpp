// The HDF5 time-series result writer driven through the output routing the
// way the output step drives it: "open" at the first call, "newstep" at each
// output step, the values of the row ("1" for the first row of the window,
// a blank for the later ones) and "close" at the last step. The files are
// read back through the format's reader and the HDF5 layer.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "genout_test_support.h"
#include "model/general/global_vars.h"
#include "model/dispatch/genout_calls.h"
#include "model/genout/genout_gtsdf_file.h"
#include "model/dispatch/genout_master_output.h"
#include "model/genout/genout_tools.h"
#include "model/genout/gtsdf/gtsdf.h"
#include "model/genout/gtsdf/hl_hdf5.h"
#include "utils/utils/string_utils.h"

namespace {

using genout_test::captured_log;
using genout_test::open_model;
using genout_test::scratch_dir;

constexpr double dt = 0.01;

struct channel {
    std::string name;
    std::string unit;
    std::string desc;
    std::function<double(int)> value;             // value at solver step h
    std::function<bool(int)> silent = nullptr;     // steps at which the owner sends nothing
};

class GtsdfWriter : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = global_vars::global;
        saved_writers_ = genout_tools::result_writers;
        global_vars::global.deltat = dt;
        global_vars::global.version = "tarvik2s 2.16.0    ";
        genout_tools::result_writers.gtsdf = genout_gtsdf_file::put_gtsdf_output;
        // A file that failed in an earlier run of the process stops no run here.
        genout_gtsdf_file::reset_state();
    }
    void TearDown() override {
        global_vars::global = saved_;
        genout_tools::result_writers = saved_writers_;
    }

    // An output object with the channels, writing every interval-th step
    // from first_step to last_step.
    output_type object(const std::string& stem, const std::vector<channel>& channels, int first_step, int last_step,
                       const std::string& format = "gtsdf64", int interval = 1) {
        output_type o;
        o.filename = dir.file(stem);
        o.data_format = format;
        o.first_step = first_step;
        o.last_step = last_step;
        o.interval = interval;
        genout_tools::inc_output_sensor(o, static_cast<int>(channels.size()));
        return o;
    }

    // The output steps up to step `until` (the last step when 0).
    void drive(output_type& o, const std::vector<channel>& channels, int until = 0) {
        if (until == 0) until = o.last_step;
        for (int h = 1; h <= until; ++h) {
            global_vars::global.time = h * dt;
            const bool due = h % o.interval == 0 || h == o.last_step;
            if (!due) continue;
            if (o.first_call) {
                genout_tools::update_output_numbers(o);
                send(o, "open");
                o.first_call = false;
            }
            send(o, "newstep");
            if (h >= o.first_step) {
                const std::string action = h < o.first_step + o.interval ? "1" : " ";
                for (int i = 1; i <= static_cast<int>(channels.size()); ++i) {
                    const channel& c = channels[static_cast<std::size_t>(i - 1)];
                    if (c.silent && c.silent(h)) continue;
                    output_value_type ov;
                    ov.name = c.name;
                    ov.unit = c.unit;
                    ov.desc = c.desc;
                    ov.value = c.value(h);
                    genout_tools::put_output(i, ov, action, o);
                }
            }
            if (h == o.last_step) send(o, "close");
        }
    }

    static void send(output_type& o, const std::string& action) {
        output_value_type blank;
        genout_tools::put_output(1, blank, action, o);
    }

    // Rows of each block of a file.
    static std::vector<int> block_rows(const std::string& file) {
        std::vector<int> rows;
        const hid_t f = hl_hdf5::h5_open_file(file);
        const int n = hl_hdf5::h5_read_int_att(f, "no_blocks", 0);
        for (int k = 0; k < n; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "block%04d", k);
            const hid_t g = hl_hdf5::h5_open_group(f, name);
            int r = 0, c = 0;
            hl_hdf5::h5_get_ds_size(g, "data", r, c);
            rows.push_back(r);
            hl_hdf5::h5_close_group(g);
        }
        hl_hdf5::h5_close_file(f);
        return rows;
    }

    static double block_attribute(const std::string& file, int k, const char* name) {
        char group[16];
        std::snprintf(group, sizeof group, "block%04d", k);
        const hid_t f = hl_hdf5::h5_open_file(file);
        const hid_t g = hl_hdf5::h5_open_group(f, group);
        const double v = hl_hdf5::h5_read_double_att(g, name, -1.0);
        hl_hdf5::h5_close_group(g);
        hl_hdf5::h5_close_file(f);
        return v;
    }

    static void dtype(const std::string& file, int k, int& cls, int& prec) {
        char group[16];
        std::snprintf(group, sizeof group, "block%04d", k);
        const hid_t f = hl_hdf5::h5_open_file(file);
        const hid_t g = hl_hdf5::h5_open_group(f, group);
        hl_hdf5::h5_get_ds_dtype(g, "data", cls, prec);
        hl_hdf5::h5_close_group(g);
        hl_hdf5::h5_close_file(f);
    }

    scratch_dir dir;

private:
    global_vars::global_type saved_;
    genout_tools::result_writers_type saved_writers_;
};

const channel time_channel{"Time", "s", "Time", [](int h) { return h * dt; }};
const channel step_channel{"Step", "-", "solver step", [](int h) { return 1.0 * h; }};
const channel half_channel{"Half", "m", "half the step", [](int h) { return 0.5 * h; }};

TEST_F(GtsdfWriter, DefaultBufferGivesBlocksOf3000Rows) {
    const std::vector<channel> ch = {time_channel, step_channel, half_channel};
    output_type o = object("run", ch, 1, 7000);
    drive(o, ch);
    const std::string file = o.filename + ".hdf5";
    EXPECT_EQ(block_rows(file), (std::vector<int>{3000, 3000, 1000}));
    EXPECT_DOUBLE_EQ(block_attribute(file, 0, "time_start"), 0.01);
    EXPECT_DOUBLE_EQ(block_attribute(file, 1, "time_start"), 30.01);
    EXPECT_DOUBLE_EQ(block_attribute(file, 2, "time_start"), 60.01);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(block_attribute(file, k, "time_step"), dt);
    EXPECT_FALSE(o.gtsdf);  // freed at the close

    farray<double, 1> t;
    farray<double, 2> data;
    farray<std::string, 1> names;
    gtsdf::gtsdf_load(file, t, data, nullptr, nullptr, &names);
    ASSERT_EQ(data.size(1), 7000);
    ASSERT_EQ(data.size(2), 2);  // "Time" left out
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names(1), "Step                          ");
    EXPECT_EQ(names(2), "Half                          ");
    for (int r = 1; r <= 7000; ++r) {
        ASSERT_EQ(data(r, 1), 1.0 * r);
        ASSERT_EQ(data(r, 2), 0.5 * r);
        ASSERT_NEAR(t(r), r * dt, 1e-9);
    }
}

TEST_F(GtsdfWriter, BufferSizeOfTheRecordSetsTheBlocks) {
    struct {
        int buffer, rows;
        std::vector<int> blocks;
    } cases[] = {{500, 1200, {500, 500, 200}}, {1, 3, {1, 1, 1}}, {3000, 3000, {3000}}};
    const std::vector<channel> ch = {step_channel};
    for (const auto& c : cases) {
        output_type o = object("b" + std::to_string(c.buffer), ch, 1, c.rows);
        o.gtsdf = std::make_shared<gtsdf_file_type>();  // a record held before "open" keeps its size
        o.gtsdf->buffer_size = c.buffer;
        drive(o, ch);
        const std::string file = o.filename + ".hdf5";
        EXPECT_EQ(block_rows(file), c.blocks) << c.buffer;
        farray<double, 1> t;
        farray<double, 2> data;
        gtsdf::gtsdf_load(file, t, data);
        ASSERT_EQ(data.size(1), c.rows);
        for (int r = 1; r <= c.rows; ++r) {
            ASSERT_EQ(data(r, 1), 1.0 * r);
            ASSERT_NEAR(t(r), r * dt, 1e-9);
        }
    }
}

TEST_F(GtsdfWriter, BufferSizeOfTheOutputBlockIsTakenOver) {
    const std::vector<channel> ch = {step_channel};
    output_type o = object("tf", ch, 1, 1200);
    o.tf = std::make_shared<output_file_type>();
    o.tf->buffer_size = 500;
    drive(o, ch);
    EXPECT_EQ(block_rows(o.filename + ".hdf5"), (std::vector<int>{500, 500, 200}));
}

TEST_F(GtsdfWriter, BufferBelowOneIsRefused) {
    const std::vector<channel> ch = {step_channel};
    for (int size : {0, -4}) {
        captured_log log(dir);
        quenmarglobals::error_flag = false;
        output_type o = object("refused" + std::to_string(-size), ch, 1, 3100);
        o.tf = std::make_shared<output_file_type>();
        o.tf->buffer_size = size;
        drive(o, ch);
        EXPECT_TRUE(log.has("*** ERROR *** Buffer size below 1 for output " + o.filename)) << log.text();
        EXPECT_TRUE(quenmarglobals::error_flag);
        // The default buffer is used and every row is kept.
        EXPECT_EQ(block_rows(o.filename + ".hdf5"), (std::vector<int>{3000, 100}));
    }
    quenmarglobals::error_flag = false;
}

TEST_F(GtsdfWriter, AFullBufferIsWrittenOnlyWhenTheNextRowComes) {
    const std::vector<channel> ch = {step_channel};
    output_type o = object("one", ch, 1, 3000);
    drive(o, ch, 2999);
    EXPECT_FALSE(std::filesystem::exists(o.filename + ".hdf5"));
    global_vars::global.time = 3000 * dt;
    send(o, "newstep");
    EXPECT_FALSE(std::filesystem::exists(o.filename + ".hdf5"));  // 3000 rows fit the buffer
    output_value_type ov;
    ov.name = "Step";
    ov.value = 3000.0;
    genout_tools::put_output(1, ov, " ", o);
    send(o, "close");
    EXPECT_EQ(block_rows(o.filename + ".hdf5"), (std::vector<int>{3000}));
}

// A file removed while the run goes on (its folder deleted) takes no more
// blocks: the error line names it and the output module ends the run; the
// writer neither stops the process itself nor makes the file again.
TEST_F(GtsdfWriter, FileRemovedDuringTheRunTakesNoMoreBlocks) {
    const captured_log log(dir);
    const std::vector<channel> ch = {step_channel};
    output_type o = object("gone", ch, 1, 9000);
    drive(o, ch, 3001);  // the first block written
    ASSERT_EQ(block_rows(o.filename + ".hdf5"), (std::vector<int>{3000}));
    ASSERT_FALSE(genout_gtsdf_file::write_failed());
    std::filesystem::remove(o.filename + ".hdf5");
    for (int h = 3002; h <= 6001; ++h) {
        global_vars::global.time = h * dt;
        send(o, "newstep");
        output_value_type ov;
        ov.name = "Step";
        ov.value = h;
        genout_tools::put_output(1, ov, " ", o);
    }
    EXPECT_TRUE(genout_gtsdf_file::write_failed());
    EXPECT_NE(log.text().find("*** ERROR *** Error writing result file " + o.filename + ".hdf5: the file is gone"),
              std::string::npos)
        << log.text();
    send(o, "close");  // no second attempt
    EXPECT_FALSE(std::filesystem::exists(o.filename + ".hdf5"));
}

TEST_F(GtsdfWriter, StepsBeforeTheWindowAndIntervalTiming) {
    // Rows every third step from step 30 (as the output step sets it for
    // an output time step of 0.03 s and a window from 0.27 s).
    const std::vector<channel> ch = {step_channel, time_channel};
    output_type o = object("window", ch, 30, 60, "gtsdf64", 3);
    drive(o, ch);
    const std::string file = o.filename + ".hdf5";
    EXPECT_EQ(block_rows(file), (std::vector<int>{11}));
    EXPECT_DOUBLE_EQ(block_attribute(file, 0, "time_start"), 0.30);
    EXPECT_DOUBLE_EQ(block_attribute(file, 0, "time_step"), 3 * dt);
    farray<double, 1> t;
    farray<double, 2> data;
    gtsdf::gtsdf_load(file, t, data);
    ASSERT_EQ(data.size(2), 1);
    for (int r = 1; r <= 11; ++r) {
        EXPECT_EQ(data(r, 1), 27.0 + 3 * r);
        EXPECT_NEAR(t(r), (27.0 + 3 * r) * dt, 1e-9);
    }
}

TEST_F(GtsdfWriter, OnlyTheFirstChannelNamedExactlyTimeIsLeftOut) {
    auto named = [](const std::string& name, double v) { return channel{name, "u", "d", [v](int) { return v; }}; };
    const std::vector<channel> ch = {named("time", 1), named("Timer", 2), named("Time  ", 3), named("Time", 4)};
    output_type o = object("names", ch, 1, 4);
    drive(o, ch);
    farray<double, 1> t;
    farray<double, 2> data;
    farray<std::string, 1> names;
    gtsdf::gtsdf_load(o.filename + ".hdf5", t, data, nullptr, nullptr, &names);
    ASSERT_EQ(data.size(2), 3);
    EXPECT_EQ(data(1, 1), 1.0);
    EXPECT_EQ(data(1, 2), 2.0);
    EXPECT_EQ(data(1, 3), 4.0);
    EXPECT_EQ(std::string(stringutils::trim_trailing_blanks(names(3))), "Time");

    // A "Time" channel alone: blocks without a column.
    const std::vector<channel> alone = {time_channel};
    output_type a = object("alone", alone, 1, 20);
    drive(a, alone);
    gtsdf::gtsdf_load(a.filename + ".hdf5", t, data, nullptr, nullptr, &names);
    EXPECT_EQ(data.size(1), 20);
    EXPECT_EQ(data.size(2), 0);
    EXPECT_EQ(names.size(), 0);
    EXPECT_NEAR(t(20), 0.20, 1e-12);
}

TEST_F(GtsdfWriter, CodedAndFloatFormats) {
    const std::vector<channel> ch = {step_channel, half_channel};
    // "gtsdf": 16-bit codes, within half a coding step of the values.
    output_type o = object("coded", ch, 1, 700, "gtsdf");
    o.gtsdf = std::make_shared<gtsdf_file_type>();
    o.gtsdf->buffer_size = 300;
    drive(o, ch);
    const std::string file = o.filename + ".hdf5";
    EXPECT_EQ(block_rows(file), (std::vector<int>{300, 300, 100}));
    for (int k = 0; k < 3; ++k) {
        int cls = -1, prec = -1;
        dtype(file, k, cls, prec);
        EXPECT_EQ(cls, 0);
        EXPECT_EQ(prec, 16);
    }
    farray<double, 1> t;
    farray<double, 2> data;
    gtsdf::gtsdf_load(file, t, data);
    for (int r = 1; r <= 700; ++r) {
        // A block of 300 rows spans 299 steps of the first channel.
        ASSERT_NEAR(data(r, 1), r, 0.5 * 299.0 / 65534 + 1e-9);
        ASSERT_NEAR(data(r, 2), 0.5 * r, 0.5 * 149.5 / 65534 + 1e-9);
    }

    // A first block of 12 rows makes the whole file single precision.
    output_type s = object("short", ch, 1, 20, "gtsdf");
    s.gtsdf = std::make_shared<gtsdf_file_type>();
    s.gtsdf->buffer_size = 12;
    drive(s, ch);
    EXPECT_EQ(block_rows(s.filename + ".hdf5"), (std::vector<int>{12, 8}));
    for (int k = 0; k < 2; ++k) {
        int cls = -1, prec = -1;
        dtype(s.filename + ".hdf5", k, cls, prec);
        EXPECT_EQ(cls, 1);
        EXPECT_EQ(prec, 32);
    }

    // "gtsdf64": 64-bit floats in every block.
    output_type d = object("double", ch, 1, 20, "gtsdf64");
    d.gtsdf = std::make_shared<gtsdf_file_type>();
    d.gtsdf->buffer_size = 13;
    drive(d, ch);
    for (int k = 0; k < 2; ++k) {
        int cls = -1, prec = -1;
        dtype(d.filename + ".hdf5", k, cls, prec);
        EXPECT_EQ(cls, 1);
        EXPECT_EQ(prec, 64);
    }
}

TEST_F(GtsdfWriter, FileNameAndDescription) {
    const std::vector<channel> ch = {step_channel};
    output_type o = object("sub/folder/res", ch, 1, 2);
    o.filename += "   ";
    drive(o, ch);
    const std::string file = dir.file("sub/folder/res.hdf5");
    ASSERT_TRUE(std::filesystem::exists(file));
    farray<double, 1> t;
    farray<double, 2> data;
    std::string name, description;
    gtsdf::gtsdf_load(file, t, data, &name, &description);
    ASSERT_EQ(name.size(), 256u);
    EXPECT_EQ(std::string(stringutils::trim_trailing_blanks(name)), dir.file("sub/folder/res"));
    EXPECT_TRUE(std::regex_match(description,
                                 std::regex(R"(tarvik2s 2\.16\.0 [0-3]\d/[01]\d/\d{4} [0-2]\d:[0-5]\d:[0-6]\d)")))
        << description;
    EXPECT_EQ(description.size(), std::string("tarvik2s 2.16.0").size() + 20);
}

TEST_F(GtsdfWriter, ChannelTextsAndRowsKeptInTheBuffer) {
    // Channel 2 sends nothing in the first row: its texts stay blank and the
    // row keeps the buffer's zero. It is silent at step 6 too: row 3 of the
    // second block keeps the value of row 3 of the first block.
    const channel quiet{"Quiet", "kN", "sometimes silent", [](int h) { return 10.0 * h; },
                        [](int h) { return h == 1 || h == 6; }};
    const std::vector<channel> ch = {step_channel, quiet};
    output_type o = object("quiet", ch, 1, 8);
    o.gtsdf = std::make_shared<gtsdf_file_type>();
    o.gtsdf->buffer_size = 3;
    drive(o, ch);
    farray<double, 1> t;
    farray<double, 2> data;
    farray<std::string, 1> names, units, descs;
    gtsdf::gtsdf_load(o.filename + ".hdf5", t, data, nullptr, nullptr, &names, &units, &descs);
    EXPECT_EQ(names(2), std::string(30, ' '));
    EXPECT_EQ(units(2), std::string(10, ' '));
    EXPECT_EQ(descs(2), std::string(512, ' '));
    EXPECT_EQ(units(1), "-         ");
    const std::vector<double> expected = {0, 20, 30, 40, 50, 30, 70, 80};
    for (int r = 1; r <= 8; ++r) EXPECT_EQ(data(r, 2), expected[static_cast<std::size_t>(r - 1)]) << r;
}

TEST_F(GtsdfWriter, CloseBeforeAnyRowWritesAnEmptyBlock) {
    // An empty window (first step 501, last step 500): the object is opened
    // and closed at step 500 without a value.
    const std::vector<channel> ch = {step_channel, half_channel};
    output_type o = object("empty", ch, 501, 500);
    drive(o, ch);
    const std::string file = o.filename + ".hdf5";
    EXPECT_EQ(block_rows(file), (std::vector<int>{0}));
    farray<double, 1> t;
    farray<double, 2> data;
    farray<std::string, 1> names;
    gtsdf::gtsdf_load(file, t, data, nullptr, nullptr, &names);
    EXPECT_EQ(data.size(1), 0);
    EXPECT_EQ(data.size(2), 2);
    EXPECT_EQ(names.size(), 2);
}

TEST_F(GtsdfWriter, NotANumberPassesThrough) {
    const channel odd{"Odd", "-", "", [](int h) { return h == 2 ? std::numeric_limits<double>::quiet_NaN() : 1.0 * h; }};
    const std::vector<channel> ch = {odd};
    output_type o = object("nan", ch, 1, 20, "gtsdf");
    drive(o, ch);
    farray<double, 1> t;
    farray<double, 2> data;
    gtsdf::gtsdf_load(o.filename + ".hdf5", t, data);
    EXPECT_TRUE(std::isnan(data(2, 1)));
    EXPECT_NEAR(data(20, 1), 20.0, 0.5 * 19.0 / 65534 + 1e-9);
}

TEST_F(GtsdfWriter, ValuesWithoutAnOpenWriterAreIgnored) {
    const std::vector<channel> ch = {step_channel};
    output_type o = object("stray", ch, 1, 5);
    genout_tools::update_output_numbers(o);
    output_value_type ov;
    ov.value = 1.0;
    genout_tools::put_output(1, ov, "1", o);
    genout_tools::put_output(1, ov, " ", o);
    send(o, "newstep");
    send(o, "close");
    EXPECT_FALSE(o.gtsdf);
    EXPECT_FALSE(std::filesystem::exists(o.filename + ".hdf5"));
}

// ---- From the output block to the file -----------------------------------------------

TEST_F(GtsdfWriter, OutputBlockThroughTheTimeLoop) {
    // Solver step 0.01 s; rows every 0.02 s from the first due step after
    // 0.1 s (step 12) to 0.6 s (step 60): 25 rows, blocks of 13 and 12.
    global_vars::global.time_stop = 1.0;
    genout_typesnvars::gloutputs = output_list_type{};
    genout_tools::inc_outputs(genout_typesnvars::gloutputs);
    output_type& o = genout_typesnvars::gloutputs.output(1);
    const std::string block = "filename " + dir.file("e2e/run") +
                              ";\n"
                              "data_format gtsdf;\n"
                              "buffer 13;\n"
                              "deltat 0.02;\n"
                              "time 0.1 0.6;\n"
                              "general time;\n"
                              "general constant 2.5 $calc(*2=+1);\n"
                              "general harmonic 2.0 1.0 0.5 $name(Wave) $unit(m);\n"
                              "end;\n";
    {
        captured_log log(dir);
        open_model m(dir.write("block.wmx", block));
        genout_master_output::masteroutput(m.mf, o);
    }
    genout_calls::init_output();
    for (int h = 1; h <= 100; ++h) {
        global_vars::global.time = h * dt;
        genout_calls::do_output();
    }
    const std::string file = dir.file("e2e/run.hdf5");
    EXPECT_EQ(block_rows(file), (std::vector<int>{13, 12}));
    int cls = -1, prec = -1;
    dtype(file, 0, cls, prec);
    EXPECT_EQ(cls, 0);
    EXPECT_EQ(prec, 16);
    EXPECT_DOUBLE_EQ(block_attribute(file, 0, "time_start"), 0.12);
    EXPECT_DOUBLE_EQ(block_attribute(file, 1, "time_start"), 0.38);
    EXPECT_DOUBLE_EQ(block_attribute(file, 1, "time_step"), 0.02);

    farray<double, 1> t;
    farray<double, 2> data;
    farray<std::string, 1> names, units;
    gtsdf::gtsdf_load(file, t, data, nullptr, nullptr, &names, &units);
    ASSERT_EQ(data.size(1), 25);
    ASSERT_EQ(data.size(2), 2);  // the time channel is left out
    EXPECT_EQ(std::string(stringutils::trim_trailing_blanks(names(2))), "Wave");
    EXPECT_EQ(std::string(stringutils::trim_trailing_blanks(units(2))), "m");
    const double two_pi = 2.0 * 3.14159265358979323846;
    for (int r = 1; r <= 25; ++r) {
        const double tr = 0.12 + 0.02 * (r - 1);
        EXPECT_NEAR(t(r), tr, 1e-12);
        EXPECT_EQ(data(r, 1), 6.0);  // 2.5 * 2 + 1, one value: stored exactly
        // Harmonic 2 sin(2 pi t) + 0.5: within half a coding step of a block
        // whose values span at most 4.
        EXPECT_NEAR(data(r, 2), 2.0 * std::sin(two_pi * tr) + 0.5, 0.5 * 4.0 / 65534 + 1e-9) << r;
    }
    genout_typesnvars::gloutputs = output_list_type{};
}

}  // namespace
