/*
 * Checks how output lines that begin with "dll" become sensors and how these sensors get their
 * values and texts. The libraries are entries filled by hand in the global list dll_info_all, so
 * nothing is loaded or run. A line goes through ctr_output, which stores its words and numbers in
 * a sensor of the output object; ctr_calc_output later uses them to find the library and fill in
 * the result. Sensors that copy another one by identifier need ctr_output_init in between, which
 * links them to the address of their source value.
 */
#include <gtest/gtest.h>

#include <string>

#include "dll_test_support.h"
#include "model/dispatch/dll_calls.h"
#include "model/dll/dll_output.h"
#include "string_utils.h"

namespace {

using namespace dll_test;

// The libraries live in a global list and not in the fixture. The member state comes first, so it
// is constructed before the other members and destroyed after them.
class DllSensors : public ::testing::Test {
protected:
    state_guard state;
    scratch_dir dir;
    masterfile_type mf;
    output_type object;

    // Library 1 "ctrl" (single precision): two values handed in (1.5, 2.5),
    // a returned array of 1000 values (7, 8, 0 ...), two sensors in its block
    // (values 11, 12). Library 2 "t2" (double precision): one input channel
    // (5), values handed at the last update (3, guard), one returned value (9).
    void SetUp() override {
        mf.name = "model.wmx";
        // Name and line number stand for the place in the model file that ctr_output is given
        // along with each line.
        mf.line_nr = 4;
        object.data_format = "none";
        auto& list = dll_vars::dll_info_all;
        // Appends one entry, so the list has to grow before the entry can be referred to. The
        // reference to the first entry is not used again once the list grows for the second.
        dll_calls::inc_dll_info_all(list);
        dll_info_type& a = list.dll_info(1);
        a.name = "ctrl";
        a.kind = "tarvik_dll";
        a.tarvik_dll = std::make_shared<tarvik_dll_type>();
        tarvik_dll_type& t = *a.tarvik_dll;
        // The two sizes have to agree with the arrays below: two input channels in dllout and 1000
        // returned values.
        t.size_out = 2;
        t.size_in = 1000;
        t.output = std::make_shared<output_type>();
        t.output->ndllout = 2;
        t.output->dllout = std::make_shared<farray<sensor_type, 1>>();
        t.output->dllout->allocate(2);
        (*t.output->dllout)(1).ov.value = 1.5;
        (*t.output->dllout)(2).ov.value = 2.5;
        // These two sensors are separate from the two input channels above and hold other values,
        // so a test can tell which of the two sets a form has read.
        genout_tools::inc_output_sensor(*t.output, 2);
        t.output->sensor(1).ov.value = 11.0;
        t.output->sensor(2).ov.value = 12.0;
        t.input = std::make_shared<action_input_type>();
        t.input->vector.allocate(1000);
        // Filled with zeros so that a high index such as 1000 reads a defined 0.
        t.input->vector.fill(0.0);
        t.input->vector(1) = 7.0;
        t.input->vector(2) = 8.0;

        dll_calls::inc_dll_info_all(list);
        dll_info_type& b = list.dll_info(2);
        b.name = "t2";
        b.kind = "type2_dll";
        b.type2_dll = std::make_shared<type2_dll_type>();
        // outvec of this update is left unallocated, which is the state before the first update.
        b.type2_dll->update = std::make_shared<type2_update_type>();
        type2_update_type& u = *b.type2_dll->update;
        u.size_out = 1;
        u.size_in = 1;
        u.output = std::make_shared<output_type>();
        u.output->ndllout = 1;
        u.output->dllout = std::make_shared<farray<sensor_type, 1>>();
        u.output->dllout->allocate(1);
        (*u.output->dllout)(1).ov.value = 5.0;
        genout_tools::inc_output_sensor(*u.output, 1);
        u.input = std::make_shared<action_input_type>();
        // One element longer than size_in: the 0.25 at the end is the guard and must never show up
        // as a returned value.
        u.input->vector.allocate(2);
        u.input->vector(1) = 9.0;
        u.input->vector(2) = 0.25;
    }
    // Feeds one input line, already split into words, to the reader; an accepted line adds one
    // sensor to object.
    void line(const std::vector<std::string>& w) { dll_output::ctr_output(make_words(w), &mf, object); }
    const output_value_type& result(int i) { return object.sensor(i).ov; }
};

TEST_F(DllSensors, LinesBecomeSensors) {
    captured_log log(dir);
    // "#" introduces a label and "@" in the next line an identifier, by which later sensor_id
    // lines can refer to a sensor.
    line({"dll", "outvec", "2", "5", "#", "pitch"});
    line({"dll", "inpvec", "2", "5", "@", "p1"});
    line({"dll", "tarvik_dll", "ctrl", "inpvec", "3"});
    line({"dll", "sensor_id", "p1"});
    line({"dll", "sensor_id", "p1", "2"});
    line({"dll", "outvex", "1", "1"});
    // Six lines give five sensors: the misspelled outvex is refused with one error message and
    // leaves no sensor behind.
    ASSERT_EQ(object.nsensor, 5);
    const sensor_type& s1 = object.sensor(1);
    EXPECT_EQ(s1.words(1), "dll");
    EXPECT_EQ(s1.words(2), "outvec");
    // The numbers of the line are kept as reals, apart from the words.
    EXPECT_EQ(s1.params(1), 2.0);
    EXPECT_EQ(s1.params(2), 5.0);
    // The label keeps a blank in front, which later separates it from the number in the
    // description.
    EXPECT_EQ(s1.label, " pitch");
    EXPECT_EQ(std::string(stringutils::trim_trailing_blanks(object.sensor(2).id)), "p1");
    EXPECT_EQ(object.sensor(3).words(3), "ctrl");
    EXPECT_EQ(object.sensor(3).words(4), "inpvec");
    EXPECT_EQ(object.sensor(3).params(1), 3.0);
    EXPECT_EQ(object.sensor(4).words(3), "p1");
    // Without a number a sensor_id line asks for the first match, so the parameter becomes 1; the
    // next sensor gave 2.
    EXPECT_EQ(object.sensor(4).params(2), 1.0);
    EXPECT_EQ(object.sensor(5).params(2), 2.0);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 1);
    EXPECT_TRUE(log.has("Output sensor neglected"));
}

TEST_F(DllSensors, LongNamesAreCutToFiftyCharacters) {
    const std::string longname(60, 'n');
    // No library has this name. The name is cut and stored when the line is read, before any
    // library is looked up.
    line({"dll", "type2_dll", longname, "outvec", "1"});
    EXPECT_EQ(object.sensor(1).words(3), std::string(50, 'n'));
}

// The forms by library number read the library's input channels ("outvec")
// or its returned values ("inpvec"); numbers out of range give 0 and the
// texts "Empty" without a message; 1000 and more show as "***".
TEST_F(DllSensors, FormsByNumber) {
    captured_log log(dir);
    line({"dll", "outvec", "1", "2", "#", "pitch"});
    line({"dll", "inpvec", "2", "1"});
    line({"dll", "inpvec", "1", "1000"});
    line({"dll", "outvec", "1", "3"});  // beyond the input channels
    line({"dll", "outvec", "0", "1"});
    line({"dll", "outvec", "3", "1"});
    line({"dll", "inpvec", "1", "0"});
    line({"dll", "inpvec", "2", "2"});  // the guard is no returned value
    // The "1" marks the first step, at which the texts are written along with the values.
    dll_output::ctr_calc_output(dll_vars::dll_info_all, "1", object);
    EXPECT_EQ(result(1).value, 2.5);
    EXPECT_EQ(result(1).desc, "DLL :  1 outvec :   2  pitch");
    EXPECT_EQ(result(1).name, "DLL out   1:   2");
    EXPECT_EQ(result(1).unit, "-         ");
    // The value 9 returned by library 2, which keeps its data in type2_dll: the forms by number
    // serve both kinds of library.
    EXPECT_EQ(result(2).value, 9.0);
    EXPECT_EQ(result(2).desc, "DLL :  2 inpvec :   1 ");
    // Value 1000 exists and is 0 from the fill, so the value alone would not tell it from a number
    // out of range. The text does: it has stars, as four digits do not fit the field of three, and
    // not "Empty".
    EXPECT_EQ(result(2).name, "DLL inp   2:   1");
    EXPECT_EQ(result(3).value, 0.0);
    EXPECT_EQ(result(3).desc, "DLL :  1 inpvec : *** ");
    EXPECT_EQ(result(3).name, "DLL inp   1: ***");
    // In turn: channel 3 of 2, library 0, library 3 of 2, value 0, and value 2 where only one is
    // returned.
    for (int i = 4; i <= 8; ++i) {
        EXPECT_EQ(result(i).value, 0.0) << i;
        EXPECT_EQ(result(i).desc, " Empty") << i;
        EXPECT_EQ(result(i).name, " Empty") << i;
    }
    EXPECT_FALSE(log.has("ERROR"));
}

TEST_F(DllSensors, FormsByName) {
    captured_log log(dir);
    line({"dll", "tarvik_dll", "ctrl", "inpvec", "2"});
    line({"dll", "tarvik_dll", "ctrl", "outvec", "2", "#", "rate"});  // sensor 2 of its block
    line({"dll", "type2_dll", "t2", "inpvec", "1"});
    line({"dll", "type2_dll", "t2", "outvec", "1"});  // before the first update: nothing handed yet
    line({"dll", "type2_dll", "ctrl", "inpvec", "1"});   // a library of the other kind
    line({"dll", "tarvik_dll", "other", "inpvec", "1"}); // no such library
    // The forms by name accept an unknown word while the line is read and complain only when the
    // value is computed, unlike outvex in the form by number.
    line({"dll", "tarvik_dll", "ctrl", "speed", "1"});
    dll_output::ctr_calc_output(dll_vars::dll_info_all, "1", object);
    EXPECT_EQ(result(1).value, 8.0);
    EXPECT_EQ(result(1).desc, "tarvik_dll :ctrl inpvec :   2 ");
    EXPECT_EQ(result(1).name, "DLL out   1:   2");  // "out" also for the returned values
    // By name, outvec reads sensor 2 of the library's own block, which is 12. By number the same
    // request gives input channel 2, which is 2.5.
    EXPECT_EQ(result(2).value, 12.0);
    EXPECT_EQ(result(2).desc, "tarvik_dll :ctrl outvec :   2  rate");
    EXPECT_EQ(result(3).value, 9.0);
    EXPECT_EQ(result(3).desc, "t2 inpvec   1 ");
    EXPECT_EQ(result(3).name, "DLL inp   2:   1");
    // Four causes with the same result: no values handed over yet, a library of the other kind, an
    // unknown library and an unknown word.
    for (int i = 4; i <= 7; ++i) {
        EXPECT_EQ(result(i).value, 0.0) << i;
        EXPECT_EQ(result(i).name, " Empty") << i;
    }
    EXPECT_EQ(log.count("*** ERROR *** Error in tarvik_dll output command. Only \"outvec\" or \"inpvec\" available"), 1);

    // After the first update the values handed over are read, and the texts
    // of the first step stay.
    type2_update_type& u = *dll_vars::dll_info_all.dll_info(2).type2_dll->update;
    // Two elements for a size_out of 1, the second being the guard. Allocating the array is what
    // makes the first update visible to the sensor.
    u.outvec.allocate(2);
    u.outvec(1) = 3.0;
    // A blank in place of "1" stands for a later step: values are renewed but texts are not, so
    // sensor 4 shows 3 and is still named "Empty".
    dll_output::ctr_calc_output(dll_vars::dll_info_all, " ", object);
    EXPECT_EQ(result(4).value, 3.0);
    EXPECT_EQ(result(4).name, " Empty");
    EXPECT_EQ(log.count("Only \"outvec\" or \"inpvec\" available"), 2);  // at every step
}

// A copying sensor links to the m-th sensor of its identifier: the input
// channels of the libraries first, then the output objects of the model.
TEST_F(DllSensors, CopiesBySensorIdentifier) {
    captured_log log(dir);
    auto& outputs = genout_typesnvars::gloutputs;
    genout_tools::inc_outputs(outputs);
    output_type& source = outputs.output(1);
    genout_tools::inc_output_sensor(source, 2);
    // The trailing blank is part of the test: "hub" in the lines below still has to match.
    source.sensor(1).id = "hub ";
    source.sensor(1).ov.value = 42.0;
    source.sensor(2).id = "hub ";
    source.sensor(2).ov.value = 43.0;
    line({"dll", "sensor_id", "hub"});
    line({"dll", "sensor_id", "hub", "2"});
    line({"dll", "sensor_id", "hub", "3"});
    line({"dll", "sensor_id", "tip"});
    line({"dll", "outvec", "1", "1"});
    // Comes after the source sensors are in place, because it stores the addresses of their
    // values. Those sensors must then keep their place in memory for as long as the links are
    // used.
    dll_output::ctr_output_init(dll_vars::dll_info_all, object);
    // Sensor 5 copies nothing, yet it gets its work data as well.
    for (int i = 1; i <= object.nsensor; ++i) EXPECT_NE(object.sensor(i).work, nullptr) << i;
    EXPECT_EQ(object.sensor(1).work->pout, &source.sensor(1).ov.value);
    EXPECT_EQ(object.sensor(2).work->pout, &source.sensor(2).ov.value);
    EXPECT_EQ(object.sensor(3).work->pout, nullptr);  // too few matches: no message
    EXPECT_EQ(log.count("*** ERROR *** dll_id sensor used, but "), 1);
    EXPECT_TRUE(log.has("*** ERROR *** dll_id sensor used, but tip is not found"));
    // The init call already sets the texts, even for a sensor whose source was found.
    EXPECT_EQ(result(1).name, " Empty");
    EXPECT_EQ(result(1).unit, "-");

    // Changed after linking and without a new init call: sensor 2 has to show 44, which proves
    // that it follows the pointer and holds no copy.
    source.sensor(2).ov.value = 44.0;
    dll_output::ctr_calc_output(dll_vars::dll_info_all, "1", object);
    EXPECT_EQ(result(1).value, 42.0);
    EXPECT_EQ(result(2).value, 44.0);
    // Sensors 3 and 4 have no source, and their null pointer gives 0. Sensor 5 reads its library
    // channel as usual.
    EXPECT_EQ(result(3).value, 0.0);
    EXPECT_EQ(result(4).value, 0.0);
    EXPECT_EQ(result(5).value, 1.5);
}

// A blank identifier matches the library input channels, which carry none.
TEST_F(DllSensors, BlankIdentifierMatchesLibraryInputs) {
    captured_log log(dir);
    line({"dll", "sensor_id", ""});
    object.sensor(1).words(3) = "";
    // Asks for the second match. The search starts with library 1, which has two channels, so it
    // ends there and does not reach the channel of library 2.
    object.sensor(1).params(2) = 2.0;
    dll_output::ctr_output_init(dll_vars::dll_info_all, object);
    const auto& t = *dll_vars::dll_info_all.dll_info(1).tarvik_dll;
    EXPECT_EQ(object.sensor(1).work->pout, &(*t.output->dllout)(2).ov.value);
}

// No line was read, so the object has no sensors at all; both calls must return without touching
// one and without adding one.
TEST_F(DllSensors, ObjectWithoutSensors) {
    dll_output::ctr_output_init(dll_vars::dll_info_all, object);
    dll_output::ctr_calc_output(dll_vars::dll_info_all, "1", object);
    EXPECT_EQ(object.nsensor, 0);
}

}  // namespace
