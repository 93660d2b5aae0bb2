// External force elements: the registry and its growth, the force block
// reader, the base element on a main-body node, the node loads with time
// laws, the library element with its linearised load, and the "force"
// output sensors.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/genout/genout_tools.h"
#include "model/modules/force.h"
#include "model/modules/force_base.h"
#include "model/modules/force_class.h"
#include "model/modules/force_dll.h"
#include "tests/model/dispatch/general_test_support.h"
#include "tests/model/topologi/structure_build_support.h"
#include "utils/io/dll_utils.h"

namespace {

using general_test::make_words;

// The registry is global, so elements of one test would still be there in the next and shift every
// index and count. Both modules keep state of their own, hence the two calls.
void reset_forces() {
    force_data::reset_state();
    force_class::reset_state();
}

const std::string plugin = std::string(TARVIK_TEST_PLUGINS) + "/force_user.so";

// Main body "tower" (5 nodes, two bodies of two elements) split into the
// structure; the registry empty.
class Forces : public structure_build::structure_fixture {
protected:
    void SetUp() override {
        structure_fixture::SetUp();
        reset_forces();
        structure_build::add_main_body(input(), "tower", structure_build::z_points(5), 2);
        // The split makes the bodies that strc.body(i) refers to, so it has to follow
        // add_main_body and precede the loop. Main-body nodes 1 to 3 lie in body 1 and nodes 3 to
        // 5 in body 2, with node 3 shared.
        split();
        // Frames at their Euler parameters (no rotation).
        for (int i = 1; i <= strc.nbody; ++i) body::body_transformations_t(strc.body(i), false);
    }
    // Initialised elements hold pointers to bodies of the structure, so the registry is emptied
    // before the base fixture takes its turn.
    void TearDown() override {
        reset_forces();
        structure_fixture::TearDown();
    }
    // The snippet begins after the opening line of the force block, so a complete text has to
    // bring its own "end force ;".
    void read(const std::string& text) {
        structure_test::read_snippet(dir, text, [&](masterfile_type*& mf) { force_class::force_class_input(mf); });
    }
};

TEST_F(Forces, RegistryGrowsByTenAndKeepsItsReferences) {
    for (int k = 1; k <= 11; ++k) {
        force_class_type* e = nullptr;
        force_class::force_class_add(e);
        // The id is kept and the element looked up again by it, so the assignment below does not
        // depend on where the record lay when it was added.
        const int id = e->id;
        if (k % 2 == 1) {
            force_base_type* pb = nullptr;
            force_base::force_base_add(pb);
            force_data::force_classs(id).pb = pb;
            pb->name = "base" + std::to_string(k);
        } else {
            force_dll_type* pd = nullptr;
            force_dll::force_dll_add(pd);
            force_data::force_classs(id).pd = pd;
            // A library element owns a base record of its own. It does not come from
            // force_base_add and so does not count in nforce_bases.
            pd->base->name = "dll" + std::to_string(k);
        }
    }
    for (int k = 1; k <= 11; ++k) {
        force_base_type* pb = nullptr;
        force_base::force_base_add(pb);
        force_class_type* e = nullptr;
        force_class::force_class_add(e);
        e->pb = pb;
        pb->name = "more" + std::to_string(k);
    }
    // The first loop adds 6 base and 5 library elements, the second 11 more base elements. That
    // makes 22 registry entries in 30 slots and 17 bases in 20 slots, as storage grows in steps of
    // ten.
    EXPECT_EQ(force_data::force_classs.size(1), 30);
    EXPECT_EQ(force_data::force_bases.size(1), 20);
    EXPECT_EQ(force_data::nforce_bases, 17);
    for (int k = 1; k <= 11; ++k) {
        std::string name;
        // The name is reached through the pointer stored in the registry entry. Entries made
        // before the arrays grew must still lead to their own base or library record, or a name
        // would be lost or swapped.
        force_class::force_class_getname(force_data::force_classs(k), name);
        EXPECT_EQ(name, (k % 2 == 1 ? "base" : "dll") + std::to_string(k));
        EXPECT_EQ(force_data::force_classs(k).id, k);
    }
    // The addresses are compared, not the contents: the last entry must point into the present
    // array, at base 6 + 11 = 17.
    EXPECT_EQ(force_data::force_classs(22).pb, &force_data::force_bases(17));
    EXPECT_EQ(force_data::force_bases(17).id, 17);
    // Slot 18 is allocated but not in use. Its name has length one and holds a NUL character, so
    // it is not equal to an empty string.
    EXPECT_EQ(force_data::force_bases(18).name, std::string(1, '\0'));  // a default record
    // An entry of neither kind is passed over.
    force_class_type none;
    force_class::force_class_update(none, 0.0);
    // With neither pointer set there is no base record to return, and the caller gets null.
    EXPECT_EQ(force_class::force_class_getbase(none), nullptr);
}

TEST_F(Forces, BlockReaderGivesEachSubBlockItsElement) {
    // The text mixes in cases the reader has to get past: mbdy given twice, where the later line
    // wins; a node of 3.9, which is cut to 3; an unknown command; and a bare "end ;" between
    // sub-blocks, which does not close the force block.
    read("begin base ;\nname push ;\nbody tower ;\nmbdy other ;\nmbdy tower ;\nnode 3.9 ;\nforce 1 2 3 ;\n"
         "moment 4 5 6 ;\nunknown 1 ;\nend base ;\n"
         "end ;\n"
         "begin something ;\nforce 7 8 9 ;\nend ;\n"
         "begin dll ;\nname lib ;\nfilename force_user.so ;\ninit init const ;\nupdate upd ;\noutput out ;\n"
         "output_label lab ;\nnode 2 ;\nend dll ;\n"
         "end force ;\n");
    // The base and dll sub-blocks register one element each. The "something" sub-block registers
    // none, which leaves two.
    ASSERT_EQ(force_data::nforce_classs, 2);
    const force_base_type& b = *force_data::force_classs(1).pb;
    EXPECT_EQ(b.name, "push");
    EXPECT_EQ(b.mbdy_name, "tower");
    EXPECT_EQ(b.mbdy_node, 3);
    EXPECT_EQ(b.force, (vec3{7.0, 8.0, 9.0}));  // the sub-block of no kind went to it
    // The stray sub-block replaced the force 1 2 3 by 7 8 9 but gave no moment, so the values of
    // the first sub-block stay.
    EXPECT_EQ(b.moment, (vec3{4.0, 5.0, 6.0}));
    const force_dll_type& d = *force_data::force_classs(2).pd;
    EXPECT_EQ(d.base->name, "lib");
    EXPECT_EQ(d.base->mbdy_node, 2);
    EXPECT_EQ(d.filename, "force_user.so");
    EXPECT_EQ(d.init_name, "init");
    // The word after the procedure name is the text for the init procedure. It is padded with
    // blanks to a fixed length of 256, so "const" is followed by 251 blanks.
    EXPECT_EQ(d.init_string.size(), 256u);
    EXPECT_EQ(d.init_string.substr(0, 6), "const ");
    EXPECT_EQ(d.update_name, "upd");
    EXPECT_EQ(d.output_name, "out");
    EXPECT_EQ(d.output_label_name, "lab");
}

TEST_F(Forces, BlockReaderStops) {
    // The file ends inside a sub-block, and inside the block.
    EXPECT_STRUCTURE_STOP(read("begin base ;\nname a ;\n"), "End of file reached",
                          " *** ERROR ***  in command line ");
    // The sub-block is closed this time; what the text lacks is the end of the force block itself.
    EXPECT_STRUCTURE_STOP(read("begin base ;\nname a ;\nend base ;\n"), " *** ERROR ***  in command line ");
    // A sub-block of no kind before any element.
    reset_forces();
    // Such a sub-block goes to the element read last, and after the reset there is none. The bare
    // end on the first line is passed over, so the error is reported for the second line.
    EXPECT_STRUCTURE_STOP(read("end ;\nbegin other ;\nname a ;\nend ;\n"),
                          " *** ERROR ***  in command line " + structure_test::at_line(2));
    // Too few numbers.
    EXPECT_STRUCTURE_STOP(read("begin base ;\nforce 1 2 ;\n"), "Error reading parameters in command line: force");
}

TEST_F(Forces, BaseElementOnTheNodesOfABody) {
    force_base_type last;
    last.mbdy_name = "tower";
    last.mbdy_node = 5;
    // Node 5 is local node 5 - 2 = 3 of body 2. No element starts at the last node of a body, so
    // it is placed at the far end of element 2, with the coordinate equal to that element's
    // length.
    force_base::force_base_initialise(last);
    EXPECT_EQ(last.body, &strc.body(2));
    EXPECT_EQ(last.body_node, 3);
    EXPECT_EQ(last.element, 2);
    EXPECT_EQ(last.element_coord, strc.body(2).elem(2).geometry.l);
    force_base_type mid;
    mid.mbdy_name = "tower";
    mid.mbdy_node = 2;
    force_base::force_base_initialise(mid);
    // Node 2 is where element 2 of body 1 starts, so the coordinate is 0 and not the length of
    // element 1.
    EXPECT_EQ(mid.body, &strc.body(1));
    EXPECT_EQ(mid.element, 2);
    EXPECT_EQ(mid.element_coord, 0.0);
    force_base_type beyond;
    beyond.mbdy_name = "tower";
    // One node past the end of the five-node body. The id has no other use here than to be
    // recognised in the message.
    beyond.mbdy_node = 6;
    beyond.id = 4;
    EXPECT_STRUCTURE_STOP(force_base::force_base_initialise(beyond), " ********************",
                          " ERROR: Body not found (FORCE_BASE_INITIALISE)", " ID :           4",
                          " Main Body Name : tower", " Node :            6", " ********************");
}

TEST_F(Forces, BaseElementLoadsItsBodyAndHasNoStiffness) {
    force_class_type* e = nullptr;
    force_class::force_class_add(e);
    force_base_type* pb = nullptr;
    force_base::force_base_add(pb);
    e->pb = pb;
    pb->mbdy_name = "tower";
    pb->mbdy_node = 1;
    pb->force = vec3{1.0, 2.0, 3.0};
    pb->moment = vec3{0.0, 0.0, 5.0};
    // The element finds its body from the main body name and the node, so both must be set before
    // this call.
    force_class::force_class_initialise(force_data::force_classs(1));
    body_type& b = strc.body(1);
    // Updates add to qextall, so it starts from zero to show the load of this element alone.
    b.qextall.fill(0.0);
    force_class::force_class_update_all(0.0);
    force_class::force_class_update_all(1.0);
    // Two updates without clearing in between give twice the load: 2 x 1, 2 x 3 and, for the
    // moment, 2 x 5. The time passed in makes no difference to this element.
    EXPECT_EQ(b.qextall(1), 2.0);
    EXPECT_EQ(b.qextall(3), 6.0);
    EXPECT_EQ(b.qextall(6), 10.0);  // about the frame's z axis
    farray<double, 2> k;
    // The matrix is larger than the body's ntot and filled with 7. That shows both sides of the
    // rule: the ntot x ntot block is overwritten with zeros, and entries beyond it are left alone.
    k.allocate(20, 20);
    k.fill(7.0);
    force_class::force_class_apparent_stiffness(force_data::force_classs(1), k);
    EXPECT_EQ(k(b.ntot, b.ntot), 0.0);
    EXPECT_EQ(k(1, b.ntot + 1), 7.0);
    EXPECT_EQ(k(b.ntot + 1, 1), 7.0);
    force_class::force_class_output(force_data::force_classs(1));
    // A plain base element offers no output channels, so a sensor on it is refused in
    // SensorErrorsEndTheRun.
    EXPECT_EQ(pb->nout, 0);
}

TEST(ForceLaws, RampsHoldsAndOff) {
    body_type b;
    b.amat.allocate(3, 3);
    // The first column of the matrix is (0, 1, 0), so the body's x axis points along global y.
    b.amat(1, 2) = -1.0;  // turned 90 degrees about z
    b.amat(2, 1) = 1.0;
    b.amat(3, 3) = 1.0;
    force_type f;
    f.body = &b;
    f.type = 2;
    f.time_limit = 10.0;
    f.force_dir = vec3{1.0, 0.0, 0.0};
    f.moment_dir = vec3{0.0, 1.0, 0.0};
    f.amplitude = 2.0;
    f.force_scale = 3.0;
    f.moment_scale = 0.5;
    // Type 2 grows with time up to time_limit. The force is 4 x 2 x 3 = 24 from time, amplitude
    // and force_scale, and the moment is 4 x 2 x 0.5 = 4.
    force::force_update_force(f, 4.0);
    EXPECT_EQ(f.force, (vec3{24.0, 0.0, 0.0}));
    EXPECT_EQ(f.moment, (vec3{0.0, 4.0, 0.0}));
    // Past the limit of 10 the load is held at its value there: 10 x 2 x 3 = 60, not 90.
    force::force_update_force(f, 15.0);
    EXPECT_EQ(f.force(1), 60.0);
    // Type 3 follows the same ramp but drops to zero after the limit, and comes back when an
    // earlier time is asked for.
    f.type = 3;
    force::force_update_force(f, 15.0);
    EXPECT_EQ(f.force(1), 0.0);
    force::force_update_force(f, 4.0);
    EXPECT_EQ(f.force(1), 24.0);
    f.global = false;  // body axes, turned into global axes
    force::force_update_force(f, 4.0);
    // The 24 along body x appears as global y after multiplication by amat.
    EXPECT_EQ(f.force, (vec3{0.0, 24.0, 0.0}));
    f.type = 4;
    force::force_update_force(f, 4.0);
    // Type 4 is expected to show the same vector as the call before. Turning the stored force a
    // second time would have given (-24, 0, 0).
    EXPECT_EQ(f.force, (vec3{0.0, 24.0, 0.0}));
    // No exact value is expected for type 1, just a range: half of force_scale = 3 to either side
    // of zero, with the upper end excluded. It holds for the three components, though force_dir
    // points along x.
    f.type = 1;
    f.global = true;
    force::force_update_force(f, 0.0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_GE(f.force(i), -1.5);
        EXPECT_LT(f.force(i), 1.5);
    }
}

// A library element at the tower's foot (node 1, at the global origin): the
// spring and damper of the library give KADD = 1000 and CADD = 10 on the
// frame translations and nothing else.
class ForceLibrary : public Forces {
protected:
    force_dll_type& add(const std::string& name, const std::string& init = "") {
        force_class_type* e = nullptr;
        force_class::force_class_add(e);
        force_dll_type* pd = nullptr;
        force_dll::force_dll_add(pd);
        // The element just added is the last one, so the count serves as its index.
        force_data::force_classs(force_data::nforce_classs).pd = pd;
        pd->base->name = name;
        pd->base->mbdy_name = "tower";
        pd->base->mbdy_node = 1;
        pd->filename = plugin;
        // An init text goes through the same line interpreter as the input file and sets both the
        // procedure name and the padded text. Without one, the init fields are left as
        // force_dll_add made them.
        if (!init.empty()) {
            force_dll::force_dll_interpret_line(*pd, make_words({"init", "init", init}));
        }
        pd->output_label_name = "output_label";
        return *pd;
    }
};

TEST_F(ForceLibrary, InitialisationLinearisesTheLibraryLoad) {
    structure_test::captured_log log(dir);
    force_dll_type& d = add("spring", "");
    // These fields are set by hand because add() skips the init command for an empty text, while
    // this test needs the init procedure called with a blank one.
    d.init_name = "init";
    d.init_string = std::string(256, ' ');
    body_type& b = strc.body(1);
    // Copies of the state before initialisation, to show below that the linearisation leaves no
    // trace in the body.
    const farray<double, 1> qall0 = b.qall;
    const farray<double, 1> qext0 = b.qextall;
    const utils::vec4 e0 = b.euler;
    force_class::force_class_initialise(force_data::force_classs(1));
    ASSERT_TRUE(b.kadd.allocated());
    ASSERT_TRUE(b.cadd.allocated());
    for (int j = 1; j <= b.ntot; ++j)
        for (int i = 1; i <= b.ntot; ++i) {
            // Degrees of freedom 1 to 3 are the frame translations. Entry (2,2) expects 1000 and
            // 10, while (2,3) and (4,4) expect zero.
            const bool trans = i == j && i <= 3;
            EXPECT_NEAR(b.kadd(i, j), trans ? 1000.0 : 0.0, 1e-6) << i << " " << j;
            EXPECT_NEAR(b.cadd(i, j), trans ? 10.0 : 0.0, 1e-6) << i << " " << j;
        }
    for (int k = 1; k <= b.ntot; ++k) {
        // The comparison is exact. Stepping a coordinate forward and back could leave a rounding
        // error, so the old values must return bit for bit.
        EXPECT_EQ(b.qall(k), qall0(k));
        EXPECT_EQ(b.qextall(k), qext0(k));
    }
    EXPECT_EQ(b.euler, e0);
    // Outputs: the count of the library, its labels (the second left blank).
    EXPECT_EQ(d.base->nout, 3);
    EXPECT_EQ(d.base->outlabel(1), "updates");
    EXPECT_EQ(d.base->outlabel(2), "");
    EXPECT_EQ(d.base->outlabel(3), "force x");
    // The init procedure received 256 blanks.
    auto text = reinterpret_cast<const char* (*)()>(dll_utils::loadsymbol2(d.handle, "test_init_text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text()), std::string(256, ' '));
    // Each evaluation adds the library's force at the node.
    b.qall(1) = 0.01;
    b.qextall.fill(0.0);
    force_class::force_class_update_all(2.0);
    // The spring of 1000 pulls back against the displacement of 0.01: -1000 x 0.01 = -10. No
    // damper force enters the expected value.
    EXPECT_NEAR(b.qextall(1), -10.0, 1e-12);
}

TEST_F(ForceLibrary, ConstantLoadGivesNoAddedMatrices) {
    structure_test::captured_log log(dir);
    add("const", "const");
    body_type& b = strc.body(1);
    force_class::force_class_initialise(force_data::force_classs(1));
    // A load that does not change with position or velocity has zero derivatives, so the
    // comparison needs no tolerance.
    for (double v : b.kadd) EXPECT_EQ(v, 0.0);
    for (double v : b.cadd) EXPECT_EQ(v, 0.0);
}

TEST_F(ForceLibrary, OutputSensorsOfTheLibraryElement) {
    structure_test::captured_log log(dir);
    add("spring");
    masterfile_type mf;
    output_type out;
    out.data_format = "none";
    // A sensor is already present, so the new ones must be appended from index 2 and leave the
    // first untouched.
    genout_tools::inc_output_sensor(out, 1);
    out.sensor(1).words(1) = "general";
    out.sensor(1).label = "keep";
    // Defined before the initialisation: the library tells its count.
    const command_words_type words = make_words({"force", "spring", "only", "2", "@", "x7", "#", "my", "label"});
    std::string label, id;
    genout_tools::get_label(words, label);
    genout_tools::get_id(words, id);
    // Were these empty, the comparisons further down would also pass for sensors that never
    // received a label or an id.
    EXPECT_FALSE(label.empty());
    EXPECT_FALSE(id.empty());
    force_class::force_class_output_def(words, &mf, out);
    ASSERT_EQ(out.nsensor, 4);
    // "only 2" does not shorten the list: three sensors are added after the first one, and those
    // for outputs 1 and 3, at indexes 2 and 4, are marked as excluded.
    EXPECT_TRUE(out.sensor(2).excluded);
    EXPECT_FALSE(out.sensor(3).excluded);
    EXPECT_TRUE(out.sensor(4).excluded);
    for (int k = 2; k <= 4; ++k) {
        EXPECT_EQ(out.sensor(k).words(1), "force");
        EXPECT_EQ(out.sensor(k).words(2), "spring");
        EXPECT_EQ(out.sensor(k).label, label);
        EXPECT_EQ(out.sensor(k).id, id);
    }
    EXPECT_EQ(out.sensor(1).label, "keep");
    force_class::force_class_initialise(force_data::force_classs(1));
    // Set before the calculation to show that the "?" is a fallback for sensors without a unit.
    out.sensor(3).ov.unit = "N";
    force_class::force_class_output_calc(" ", out);
    const double updates = out.sensor(2).ov.value;
    // The library counts its own updates. Initialisation has already evaluated the load to
    // linearise it, so the count is above zero without any time step.
    EXPECT_GT(updates, 0.0);
    EXPECT_EQ(out.sensor(3).ov.value, 0.0);  // time of the last update: 0 at initialisation
    // The description is made of the element name, the output number and the label. A blank label
    // leaves a trailing space, as in the next line, and the sensor's name stops after the number.
    EXPECT_EQ(out.sensor(2).ov.desc, "FORCE spring   1 updates");
    EXPECT_EQ(out.sensor(3).ov.desc, "FORCE spring   2 ");
    EXPECT_EQ(out.sensor(4).ov.name, "FORCE spring   3");
    EXPECT_EQ(out.sensor(2).ov.unit, "?");
    EXPECT_EQ(out.sensor(3).ov.unit, "N");  // set by the output block, kept
    // The library tries to raise its count; the sensors stay the three.
    force_class::force_class_output_calc(" ", out);
    EXPECT_EQ(force_data::force_classs(1).pd->base->nout, 3);
}

TEST_F(ForceLibrary, SensorErrorsEndTheRun) {
    masterfile_type mf;
    // Name and line number are filled in because the error message quotes them.
    mf.name = "model.wmx";
    mf.line_nr = 12;
    output_type out;
    // The registry is still empty here, which gives the longer message about the order of the
    // input file. Once it holds elements, an unknown name gives the plain command line error.
    EXPECT_STRUCTURE_STOP(force_class::force_class_output_def(make_words({"force", "x"}), &mf, out),
                          " *** ERROR *** Force module sensor used before defined",
                          " Make sure Force module is written earlier in input file than where its sensor is used",
                          " *** ERROR ***  in command line           12  Masterfile name: model.wmx");
    add("spring");
    force_class_type* e = nullptr;
    force_class::force_class_add(e);
    force_base_type* pb = nullptr;
    force_base::force_base_add(pb);
    force_data::force_classs(2).pb = pb;
    pb->name = "plain";
    EXPECT_STRUCTURE_STOP(force_class::force_class_output_def(make_words({"force", "nothere"}), &mf, out),
                          " *** ERROR ***  in command line ");
    // The element exists, but it is a base element and has no outputs to offer.
    EXPECT_STRUCTURE_STOP(force_class::force_class_output_def(make_words({"force", "plain"}), &mf, out),
                          " *** ERROR ***  in command line ");
    // The library reports three outputs, so number 4 is out of range.
    EXPECT_STRUCTURE_STOP(
        force_class::force_class_output_def(make_words({"force", "spring", "only", "4"}), &mf, out),
        " *** ERROR ***  in command line ");
}

TEST_F(ForceLibrary, MissingProceduresEndTheRun) {
    force_dll_type& d = add("spring");
    d.init_name = "no_init";
    // The cases follow the order of loading. Each one changes the name that stopped the previous
    // case, so that loading gets one step further: init, update, then output label.
    EXPECT_STRUCTURE_STOP(force_dll::force_dll_loaddll(d), "Symbol not found in dll: no_init",
                          " ERROR: Init procedure could not be loaded (FORCE_DLL_INITIALISE)", " DLL name : ",
                          " Procedure name : update");
    // An empty init name means that no init procedure is looked up, and the error is now about the
    // update procedure.
    d.init_name = "";
    d.update_name = "no_update";
    EXPECT_STRUCTURE_STOP(force_dll::force_dll_loaddll(d),
                          " ERROR: Update procedure could not be loaded (FORCE_DLL_INITIALISE)");
    d.update_name = "update";
    d.output_label_name = "no_labels";
    EXPECT_STRUCTURE_STOP(force_dll::force_dll_loaddll(d),
                          " ERROR: Output label procedure could not be loaded (FORCE_DLL_INITIALISE)");
    // The label name is still wrong here, but the library itself is loaded before its procedures,
    // so its own error comes first.
    d.filename = "no_such_force_library.so";
    EXPECT_STRUCTURE_STOP(force_dll::force_dll_loaddll(d),
                          " ERROR: DLL could not be loaded (FORCE_DLL_INITIALISE)");
}

}  // namespace
