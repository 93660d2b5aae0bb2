/*
 * Checks the sensor records of an output object and what is done with them: growth and removal of
 * the lists, channel numbering, the options taken from a command line, and the routing of a value
 * to the writer that fits the data format. The tests build their objects in memory, change them
 * through genout_tools and read the fields back, while messages are caught by a captured_log in a
 * scratch folder. The routing tests pass a value through the sensor's chain of operations first
 * and then look at what reached the writer. They share the list seen and the global writer slot,
 * so the one is cleared before use and the other set back to null afterwards.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "genout_test_support.h"
#include "model/genout/genout_tools.h"

namespace {

using genout_test::captured_log;
using genout_test::scratch_dir;

// Allocated length, which may exceed nsensor, the number of records in use. An unallocated array
// counts as 0, so its size is not asked for.
int capacity(const output_type& o) { return o.sensor.allocated() ? o.sensor.size(1) : 0; }

// The first request allocates exactly what is asked. A later one that does not fit allocates twice
// the new count: 3 + 1 = 4 gives 8, and 8 + 1 = 9 gives 18. Records already filled must survive
// the move.
TEST(SensorRegistry, GeometricGrowthKeepsRecords) {
    output_type o;
    genout_tools::inc_output_sensor(o, 3);
    EXPECT_EQ(o.nsensor, 3);
    EXPECT_EQ(capacity(o), 3);
    o.sensor(1).label = " first";
    o.sensor(3).params(2) = 4.5;
    genout_tools::inc_output_sensor(o, 1);
    EXPECT_EQ(o.nsensor, 4);
    EXPECT_EQ(capacity(o), 8);
    EXPECT_EQ(o.sensor(1).label, " first");
    EXPECT_EQ(o.sensor(3).params(2), 4.5);
    // 4 + 4 = 8 just fits, so the capacity stays.
    genout_tools::inc_output_sensor(o, 4);
    EXPECT_EQ(o.nsensor, 8);
    EXPECT_EQ(capacity(o), 8);
    genout_tools::inc_output_sensor(o, 1);
    EXPECT_EQ(o.nsensor, 9);
    EXPECT_EQ(capacity(o), 18);
    EXPECT_EQ(o.sensor(1).label, " first");
    // Record 18 lies beyond the 9 in use; the spare records must already hold their defaults,
    // since later growth hands them out without allocating.
    EXPECT_EQ(o.sensor(18).scale, 1.0);
    EXPECT_EQ(o.sensor(18).label, "");
    genout_tools::inc_output_sensor(o, 0);
    EXPECT_EQ(o.nsensor, 9);
}

// Removal takes records from the end and, unlike growth, leaves no spare ones: 5 - 1 = 4 is both
// count and capacity.
TEST(SensorRegistry, RemovalShrinksToTheCount) {
    output_type o;
    genout_tools::inc_output_sensor(o, 5);
    o.sensor(4).id = "keep";
    genout_tools::decr_output_sensor(o, 1);
    EXPECT_EQ(o.nsensor, 4);
    EXPECT_EQ(capacity(o), 4);
    EXPECT_EQ(o.sensor(4).id, "keep");
    // Asking for more than there are stops at zero instead of going negative, and an empty list
    // gives its array back.
    genout_tools::decr_output_sensor(o, 7);
    EXPECT_EQ(o.nsensor, 0);
    EXPECT_FALSE(o.sensor.allocated());
    genout_tools::inc_output_sensor(o, 1);
    genout_tools::decr_output_sensor(o, 1);
    EXPECT_EQ(o.nsensor, 0);
    EXPECT_FALSE(o.sensor.allocated());
    // After the release the next request counts as a first one again and allocates exactly 2.
    genout_tools::inc_output_sensor(o, 2);
    EXPECT_EQ(capacity(o), 2);
}

// Numbers run on over the sensors that are kept, so 1, excluded, 3 become channels 1, 0 and 2.
// Zero marks a sensor without a channel. An output without sensors has no array at all and must
// still be numbered.
TEST(SensorRegistry, ChannelNumbersSkipExcludedSensors) {
    output_type o;
    genout_tools::update_output_numbers(o);
    EXPECT_EQ(o.nchannel, 0);
    genout_tools::inc_output_sensor(o, 3);
    o.sensor(2).excluded = true;
    genout_tools::update_output_numbers(o);
    EXPECT_EQ(o.sensor(1).number, 1);
    EXPECT_EQ(o.sensor(2).number, 0);
    EXPECT_EQ(o.sensor(3).number, 2);
    EXPECT_EQ(o.nchannel, 2);
}

TEST(SensorRegistry, OutputListsAndActionLists) {
    output_list_type list;
    genout_tools::inc_outputs(list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.output(1).filename, "default");
    EXPECT_EQ(list.output(1).data_format, "tarvik_ascii");
    list.output(1).filename = "a";
    genout_tools::inc_output_sensor(list.output(1), 2);
    // A record inside the first output's own sensor array, to show that growing the outer list
    // carries nested arrays along.
    list.output(1).sensor(2).id = "x";
    genout_tools::inc_outputs(list);
    list.output(2).filename = "b";
    genout_tools::inc_outputs(list);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.output(1).filename, "a");
    EXPECT_EQ(list.output(1).sensor(2).id, "x");
    EXPECT_EQ(list.output(2).filename, "b");
    EXPECT_EQ(list.output(3).filename, "default");
    output_at_list_type at;
    genout_tools::inc_output_at(at);
    genout_tools::inc_output_at(at);
    EXPECT_EQ(at.count, 2);
    EXPECT_EQ(at.out.size(1), 2);

    action_list_type actions;
    genout_tools::inc_action_sensor(actions, 2);
    actions.sensor(2).words(1) = "general";
    actions.sensor(2).index = 3;
    // The action list grows to the exact size, 2 + 4 = 6, without the doubling of the output
    // sensors.
    genout_tools::inc_action_sensor(actions, 4);
    ASSERT_EQ(actions.count, 6);
    EXPECT_EQ(actions.sensor.size(1), 6);
    EXPECT_EQ(actions.sensor(2).words(1), "general");
    EXPECT_EQ(actions.sensor(2).index, 3);
    for (int i = 3; i <= 6; ++i) {
        EXPECT_EQ(actions.sensor(i).words(1), "");
        EXPECT_EQ(actions.sensor(i).index, 0);
    }
    genout_tools::decr_action_sensor(actions, 4);
    EXPECT_EQ(actions.count, 2);
    EXPECT_EQ(actions.sensor.size(1), 2);
    genout_tools::decr_action_sensor(actions, 1);
    EXPECT_EQ(actions.count, 1);
    // Taking away the last record releases the array, as with the output sensors.
    genout_tools::decr_action_sensor(actions, 1);
    EXPECT_EQ(actions.count, 0);
    EXPECT_FALSE(actions.sensor.allocated());
}

// Builds a parsed command line by hand. Words are counted from 1 and nwords tells the readers
// where to stop; the list must fit word_vec, and the longest one used here has 50 words.
command_words_type words_of(std::vector<std::string> w) {
    command_words_type c;
    for (std::size_t i = 0; i < w.size(); ++i) c.word_vec(static_cast<int>(i) + 1) = w[i];
    c.nwords = static_cast<int>(w.size());
    return c;
}

// A label is what follows the first "#", each word with a blank before it; a further "#" is joined
// without that blank, hence " a# b". An identifier follows "@", has no leading blank and drops a
// further "@". The label does not stop at "@", so " x @ y" holds the identifier too.
TEST(OutputOptions, LabelsAndIdentifiers) {
    std::string label, id;
    genout_tools::get_label(words_of({"mbdy", "force", "#", "blade", "root", "force"}), label);
    EXPECT_EQ(label, " blade root force");
    genout_tools::get_label(words_of({"g", "c", "#", "a", "#", "b"}), label);
    EXPECT_EQ(label, " a# b");
    // Without a "#" the result is emptied, so the label of the previous call does not linger.
    genout_tools::get_label(words_of({"g", "c"}), label);
    EXPECT_EQ(label, "");
    genout_tools::get_id(words_of({"g", "c", "@", "tower", "top"}), id);
    EXPECT_EQ(id, "tower top");
    genout_tools::get_id(words_of({"g", "c", "@", "a", "@", "b"}), id);
    EXPECT_EQ(id, "a b");
    const auto both = words_of({"g", "c", "#", "x", "@", "y"});
    genout_tools::get_label(both, label);
    genout_tools::get_id(both, id);
    EXPECT_EQ(label, " x @ y");
    EXPECT_EQ(id, "y");
    std::vector<std::string> many{"g", "c", "#"};
    // 47 words of 20 letters with their blanks make 987 characters, which are cut to 256.
    for (int i = 0; i < 47; ++i) many.push_back(std::string(20, 'w'));
    genout_tools::get_label(words_of(many), label);
    EXPECT_EQ(label.size(), 256u);
}

TEST(OutputOptions, OnlyScaleAndOnOff) {
    scratch_dir dir;
    captured_log log(dir);
    std::array<bool, 6> flags{};
    // Starts at a value the function does not return here, so that the 0 below proves it was set.
    int status = 9;
    genout_tools::get_only_exclude(words_of({"esys", "out", "only", "2"}), flags, status);
    EXPECT_EQ(status, 0);
    // The flags mean "excluded": component 2 stays false and the other five become true.
    EXPECT_EQ(flags, (std::array<bool, 6>{true, false, true, true, true, true}));
    // Zero and 7 lie outside the six components, "x" and "2.5" are no integers, and the last line
    // has no number at all. The flags must stay as they were, and each case logs the same line,
    // hence the count of 5.
    for (const auto& bad : {std::vector<std::string>{"esys", "out", "only", "0"}, {"esys", "out", "only", "7"},
                            {"esys", "out", "only", "x"}, {"esys", "out", "only", "2.5"}, {"esys", "out", "only"}}) {
        std::array<bool, 6> f{};
        genout_tools::get_only_exclude(words_of(bad), f, status);
        EXPECT_EQ(status, -1);
        EXPECT_EQ(f, (std::array<bool, 6>{}));
    }
    EXPECT_EQ(log.count("*** ERROR *** Error reading \"only\" parameter in command line: esys out"), 5);
    // A line without the option is no error, and it clears the -1 left by the loop.
    genout_tools::get_only_exclude(words_of({"esys", "out"}), flags, status);
    EXPECT_EQ(status, 0);

    // The sensors just added for one vector sensor.
    output_type o;
    genout_tools::inc_output_sensor(o, 3);
    // The same rule applied to sensor records: the span covers the three just added, and the
    // excluded field is set in place of a flag.
    genout_tools::get_only_exclude(words_of({"mbdy", "forcevec", "only", "3"}), std::span<sensor_type>(o.sensor.ptr(1), 3),
                                   status);
    EXPECT_TRUE(o.sensor(1).excluded);
    EXPECT_TRUE(o.sensor(2).excluded);
    EXPECT_FALSE(o.sensor(3).excluded);

    double scale = 1.0;
    status = 0;
    genout_tools::get_scale_factor(words_of({"esys", "out", "scale", "2.5"}), scale, status);
    EXPECT_EQ(scale, 2.5);
    EXPECT_EQ(status, 0);
    // A value that cannot be read keeps the earlier factor 2.5.
    genout_tools::get_scale_factor(words_of({"esys", "out", "scale", "abc"}), scale, status);
    EXPECT_EQ(scale, 2.5);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(log.count("*** ERROR *** Error reading \"scale\" parameter in command line: esys out"), 1);
    status = 0;
    scale = 1.0;
    // A "scale" with nothing after it is passed over without an error, unlike a bare "only", which
    // gives -1.
    genout_tools::get_scale_factor(words_of({"esys", "out", "scale"}), scale, status);
    genout_tools::get_scale_factor(words_of({"esys", "out", "only", "1"}), scale, status);
    EXPECT_EQ(scale, 1.0);
    EXPECT_EQ(status, 0);

    masterfile_type mf;
    mf.line_nr = 17;
    EXPECT_EQ(genout_tools::onoff("on", &mf), "on");
    EXPECT_EQ(genout_tools::onoff("off", &mf), "off");
    // A longer word beginning with "off" is taken as "off".
    EXPECT_EQ(genout_tools::onoff("offset", &mf), "off");
    EXPECT_EQ(log.count("on/off"), 0);
    // Another word is returned unchanged, so the caller still gets it after the message. The line
    // number fills a field of 12 characters.
    EXPECT_EQ(genout_tools::onoff("yes", &mf), "yes");
    EXPECT_EQ(log.count("*** ERROR *** Error in regarding on/off parameter in line"), 1);
    EXPECT_EQ(log.count("          17"), 1);
}

// The option and routing messages are plain records of the log file: one
// leading blank, the text as it stands, the format word in its whole field.
TEST(OutputOptions, PlainLogLinesAsWritten) {
    scratch_dir dir;
    captured_log log(dir);
    std::array<bool, 3> flags{};
    int status = 0;
    // Component 4 does not exist among three flags, which brings up the error message.
    genout_tools::get_only_exclude(words_of({"esys", "out", "only", "4"}), flags, status);
    double scale = 1.0;
    genout_tools::get_scale_factor(words_of({"esys", "out", "scale", "x"}), scale, status);
    masterfile_type mf;
    mf.line_nr = 17;
    genout_tools::onoff("yes", &mf);
    output_type o;
    o.data_format = "csv";
    output_value_type ov;
    // The object has no sensors yet, so sensor 1 is already too many. That check comes before the
    // one on the format, which is why the unknown "csv" is reported only after a sensor is added.
    // The format word is filled up to 50 characters.
    genout_tools::put_output(1, ov, "open", o);
    genout_tools::inc_output_sensor(o, 1);
    genout_tools::put_output(1, ov, "1", o);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  " *** ERROR *** Error reading \"only\" parameter in command line: esys out",
                  " *** ERROR *** Error reading \"scale\" parameter in command line: esys out",
                  " *** ERROR *** Error in regarding on/off parameter in line           17",
                  " More sensors in output than defined for output format: csv" + std::string(47, ' '),
                  " *** ERROR *** Unknown data format for output - ignoring",
              }));
}

// Operations in the form a sensor_calc_type points to: the running value first, then the constant
// stored in the record. The result is returned and becomes the input of the next record.
double times(double& x, double& c) { return x * c; }
double plus(double& x, double& c) { return x + c; }

struct writer_call {
    int number;
    std::string status;
    double value;
};
std::vector<writer_call> seen;
// Copies what it is given, because the status is only a view and the value record belongs to the
// caller.
void recording_writer(sensor_type& s, output_value_type& ov, std::string_view status, output_type&) {
    seen.push_back({s.number, std::string(status), ov.value});
}

TEST(OutputRouting, ChainsFormatsAndUnknownWords) {
    scratch_dir dir;
    captured_log log(dir);
    // value * 2 + 1
    static sensor_calc_type second{1.0, &plus, nullptr};
    // The chain is followed from first to second, so the product comes before the sum. The records
    // point at each other by address and must outlive the calls.
    static sensor_calc_type first{2.0, &times, &second};
    output_type o;
    o.data_format = "none";
    genout_tools::inc_output_sensor(o, 2);
    o.sensor(1).calc = &first;
    output_value_type ov;
    ov.value = 3.0;
    genout_tools::put_output(1, ov, "1", o);
    EXPECT_EQ(ov.value, 7.0);
    // The value record is changed in place, so a second pass starts from 7 and gives 7 * 2 + 1 =
    // 15. The blank status carries a value just as "1" does.
    genout_tools::put_output(1, ov, " ", o);
    EXPECT_EQ(ov.value, 15.0);
    // These statuses carry no value, so the chain must not run on them.
    for (const char* st : {"open", "newstep", "close"}) genout_tools::put_output(1, ov, st, o);
    EXPECT_EQ(ov.value, 15.0);
    EXPECT_EQ(log.text(), "");

    genout_tools::put_output(3, ov, "1", o);
    EXPECT_EQ(log.count("More sensors in output than defined for output format: none"), 1);
    output_type empty;
    genout_tools::put_output(1, ov, "open", empty);
    EXPECT_EQ(log.count("More sensors in output than defined for output format: tarvik_ascii"), 1);

    o.data_format = "csv";
    // Sensor 2 has no chain. An unknown format is reported on each of the five calls and not just
    // once.
    for (const char* st : {"open", "newstep", "1", "1", "close"}) genout_tools::put_output(2, ov, st, o);
    EXPECT_EQ(log.count("*** ERROR *** Unknown data format for output - ignoring"), 5);

    // A registered writer receives every call with the status unchanged.
    seen.clear();
    genout_tools::result_writers.gtsdf = &recording_writer;
    o.data_format = "gtsdf64";
    genout_tools::update_output_numbers(o);
    genout_tools::put_output(2, ov, "newstep", o);
    // 1 * 2 + 1 = 3 is what the writer must see, so the chain has run before the call.
    ov.value = 1.0;
    genout_tools::put_output(1, ov, "1", o);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].status, "newstep");
    EXPECT_EQ(seen[1].number, 1);
    EXPECT_EQ(seen[1].value, 3.0);
    // The slot is global; left set, it would send later output to this recorder.
    genout_tools::result_writers.gtsdf = nullptr;
}

TEST(OutputRouting, UserLibraryInputsReceiveWholeValueRecords) {
    scratch_dir dir;
    captured_log log(dir);
    output_type o;
    o.data_format = "type2_dll";
    // Three input positions stand against four sensors; with sensor 2 excluded, the channels 1, 2
    // and 3 fill them exactly.
    o.ndllout = 3;
    o.dllout = std::make_shared<farray<sensor_type, 1>>();
    o.dllout->allocate(3);
    genout_tools::inc_output_sensor(o, 4);
    o.sensor(2).excluded = true;  // gets no input position
    genout_tools::update_output_numbers(o);
    output_value_type ov{"tower top", "ux", "m", 0.25};
    // The input position is the channel number and not the sensor's index, so sensor 3 lands in
    // position 2.
    genout_tools::put_output(3, ov, "1", o);  // channel 2
    EXPECT_EQ((*o.dllout)(2).ov.desc, "tower top");
    EXPECT_EQ((*o.dllout)(2).ov.unit, "m");
    EXPECT_EQ((*o.dllout)(2).ov.value, 0.25);
    output_value_type other{"x", "y", "z", 9.0};
    // "newstep" carries no value and must leave the stored record alone.
    genout_tools::put_output(3, other, "newstep", o);
    EXPECT_EQ((*o.dllout)(2).ov.value, 0.25);
    genout_tools::put_output(3, other, "", o);
    EXPECT_EQ((*o.dllout)(2).ov.value, 9.0);
    EXPECT_EQ(log.text(), "");
    // The excluded sensor (channel 0) is dropped, never written before position 1.
    genout_tools::put_output(2, ov, "1", o);
    EXPECT_EQ(log.count("More sensors in output than defined for output format: type2_dll"), 1);
    // A fourth channel has no input position.
    o.sensor(4).number = 4;
    genout_tools::put_tarvik_dll_output(o.sensor(4), ov, "1", o);
    EXPECT_EQ(log.count("More sensors in output than defined"), 2);
    // Neither channel 0 nor channel 4 may have spilled into the first position.
    EXPECT_EQ((*o.dllout)(1).ov.value, 0.0);
}

}  // namespace
