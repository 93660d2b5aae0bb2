// System stages of the model translation and the translation as a whole:
// geometry, external systems, control bearings, output sensors, system
// inputs, controller, dimension log, error protocol and a second translation.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_ateflap_inp_mod.h"
#include "analysis/model_translator_mod.h"
#include "analysis/model_translator_stages.h"
#include "analysis/point_store_mod.h"
#include "model/modules/esys.h"
#include "model/topologi/topologi_constraint_dll.h"
#include "tests/analysis/translation_model.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

using namespace translation_test;
namespace st = model_translator_mod::stages;

const std::vector<double> five_points = {0.0, 2.5, 7.5, 12.5, 20.0};

// Clears the analysis block's sensors, inputs and controller settings.
void clear_controller_io() {
    using namespace model_data;
    // Counts and arrays are reset together, since the stages loop up to the counts and would
    // otherwise index released arrays.
    nb_outputs = nf_outputs = nm_outputs = ns_outputs = 0;
    nb_inputs = nf_inputs = nm_inputs = nbeta_inputs = nesys_force_input = 0;
    b_output.deallocate();
    f_output.deallocate();
    s_output.deallocate();
    b_input.deallocate();
    f_input.deallocate();
    m_input.deallocate();
    nsub_system = 0;
    sub_system.deallocate();
    is_controller = is_cyclic_controller = false;
    pi_pitch_controller = {};
    pi_cyclic_controller = {};
    quenmar2_calls::read_is_controller = false;
    quenmar2_calls::read_is_cyclic_controller = false;
    quenmar2_calls::is_tarvik_op_cntl_filename = false;
    // Cleared along with the controller values above, so that the flag does not go on describing
    // values that are gone.
    model_translator_mod::pitch_controller_in_working_units = false;
}

// The stages work on module data that outlives a test, so the fixture clears the controller and
// sensor data both before and after each test and releases the translated matrices at the end.
class SystemStage : public ::testing::Test {
protected:
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
    void SetUp() override {
        // The controller test builds its expected gains from this factor, and a stage called on
        // its own does not get it from a full translation.
        constants::degrad = constants::pi / 180.0;
        clear_controller_io();
    }
    void TearDown() override {
        clear_controller_io();
        model_translator_mod::deallocate_matrices();
        // The number of external systems goes back to zero with its array, so that a later
        // translation does not look for systems that were released.
        esys::nesys = 0;
        esys::esyss.deallocate();
    }
    std::string last_line() const { return log.lines().empty() ? "" : log.lines().back(); }
};

TEST_F(SystemStage, GeometryOfNodesAndSections) {
    // Substructure 1: a first body of two elements of equal length and a second
    // body; the blade carries one section.
    test_support::build_analysis_model({{{0, 2, 1.0}, {0, 1, 1.0}}, {{1, 1, 1.0}}, {{1, 1, 2.0}, {1, 2, 2.0}}});
    // The chords of tower and shaft are expected as fractions of this length, so 0.8 of it is 4.0.
    model_data::sft_l = 5.0;
    system_data::naerosections = 1;
    auto& s3 = model_data::substructure(3);
    s3.body_aero_data.allocate(2);
    auto& aero = s3.body_aero_data(2);
    aero.naerosections = 1;
    aero.aerosec_data.allocate(1);
    auto& sec = aero.aerosec_data(1);
    sec.ielem = 2;
    // A relative position: on an element of length 2.0 it gives the zelem of 0.25 * 2.0 = 0.5
    // expected below.
    sec.zrel = 0.25;
    sec.chord = 3.0;
    sec.rel_thickness = 0.3;
    sec.offset = vec3{0.5, 0.1, 0.0};
    sec.chord_mat = misc_mat_fcn_mod::rot3_matrix(0.2);
    for (int pass = 1; pass <= 2; ++pass) {  // a second translation tapers again
        st::geometry();
        const auto& g1 = model_data::substructure(1).body_geom(1);
        ASSERT_EQ(g1.nnode_sections, 3);
        // The first body tapers from 0.8 to 0.6 along its length. Its two elements are equally
        // long, so the middle node gets 0.8 - 0.2 * 0.5 = 0.7.
        EXPECT_DOUBLE_EQ(g1.node_section_geom(1).chord, 0.8 * 5.0);
        EXPECT_DOUBLE_EQ(g1.node_section_geom(2).chord, 0.7 * 5.0);
        EXPECT_DOUBLE_EQ(g1.node_section_geom(3).chord, 0.6 * 5.0);
        // An inner node is stored as the end of the element before it, element 1 at its full
        // length 1.0, and not as the start of element 2.
        EXPECT_EQ(g1.node_section_geom(2).ielem, 1);
        EXPECT_EQ(g1.node_section_geom(2).zelem, 1.0);
        const auto& g2 = model_data::substructure(1).body_geom(2);
        // The second body keeps the end value of the taper at both nodes.
        EXPECT_DOUBLE_EQ(g2.node_section_geom(1).chord, 0.6 * 5.0);
        EXPECT_DOUBLE_EQ(g2.node_section_geom(2).chord, 0.6 * 5.0);
    }
    EXPECT_DOUBLE_EQ(model_data::substructure(2).body_geom(1).node_section_geom(2).chord, 0.16 * 5.0);
    // The hub has no sections of its own and takes the chord of the blade's section.
    EXPECT_EQ(s3.body_geom(1).node_section_geom(1).chord, 3.0);
    const auto& blade = s3.body_geom(2);
    // The blade's entries are a root, its one aerodynamic section and a tip.
    ASSERT_EQ(blade.nnode_sections, 3);
    const auto& root = blade.node_section_geom(1);
    EXPECT_EQ(root.chord, 3.0);
    // The root copies chord, frame and offset from the first section but has full relative
    // thickness, 1.0 and not 0.3.
    EXPECT_EQ(root.rel_thickness, 1.0);
    EXPECT_EQ(root.unit_vectors, sec.chord_mat);
    EXPECT_EQ(root.offset, sec.offset);
    const auto& mid = blade.node_section_geom(2);
    EXPECT_DOUBLE_EQ(mid.zelem, 0.5);
    EXPECT_EQ(mid.rel_thickness, 0.3);
    // The interpolation weight equals the relative position 0.25, not the length 0.5.
    EXPECT_EQ(mid.nsb_mat(3, 6), 0.25);
    const auto& tip = blade.node_section_geom(3);
    // The tip closes the blade with a very small chord that is not zero. It sits at the end of the
    // last element and takes the identity as its frame, not the section's.
    EXPECT_EQ(tip.chord, 1.0e-4);
    EXPECT_EQ(tip.ielem, 2);
    EXPECT_EQ(tip.zelem, 2.0);
    EXPECT_EQ(tip.unit_vectors, constants::i_3);
}

TEST_F(SystemStage, ExternalSystemsAndTotals) {
    test_support::build_analysis_model({{{0, 1, 1.0}}, {{1, 1, 1.0}}, {{1, 1, 1.0}}});
    system_data::ndofs3 = model_data::ndofs_global;
    // The phis of the turbine alone; the two assembled external degrees of freedom are added to
    // give 11.
    system_data::nphis3 = 9;
    system_data::opstate_mat.allocate(bnd{0, 0});
    esys::nesys = 2;
    esys::esyss.allocate(2);
    esys::esyss(1).name = "platform";
    esys::esyss(1).nq = 2;
    esys::esyss(1).nr = 6;
    esys::esyss(1).ndof = 8;
    esys::esyss(2).name = "small";
    esys::esyss(2).nq = 1;
    esys::esyss(2).nr = 5;
    esys::esyss(2).ndof = 6;
    topologi_constraint_dll::constraint_dlls.allocate(1);
    auto& c = topologi_constraint_dll::constraint_dlls(1);
    c.mbdy_names.allocate(1);
    c.mbdy_names(1) = "tower";
    c.mbdy_nodes.allocate(1);
    c.mbdy_nodes(1) = 1;
    c.esys_names.allocate(1);
    c.esys_names(1) = "platform";
    c.esys_nodes.allocate(1);
    c.esys_nodes(1) = 3;
    // Set to true first, so that the false found afterwards must come from the stage, which finds
    // no fix0 constraint.
    system_data::groundfixedsubstructure = true;
    // The totals must be formed from the turbine's own counts on each pass. Adding to the previous
    // total would give 4 extra degrees of freedom after the second pass instead of 2.
    for (int pass = 1; pass <= 2; ++pass) {
        st::external_systems();
        // The sizes 8 and 6 sum to 14. Taking off the 12 constraints leaves the 2 that are
        // assembled into the system, and the work vector is sized by the enlarged total.
        EXPECT_EQ(system_data::ndofs_esys, 14);
        EXPECT_EQ(system_data::ncsts_esys, 12);
        EXPECT_EQ(system_data::ndofs_esys_assembled, 2);
        EXPECT_EQ(system_data::ndofs, model_data::ndofs_global + 2);
        EXPECT_EQ(system_data::nphis, 11);
        EXPECT_EQ(system_data::fint0.size(1), system_data::ndofs);
    }
    EXPECT_EQ(log.count(" External system: platform, NQ:   2, NR:  6, NDOF:  8\n"), 2);
    EXPECT_EQ(log.count(" External system: small, NQ:   1, NR:  5, NDOF:  6\n"), 2);
    EXPECT_EQ(log.count("No fix0 constraint found"), 2);  // the fixture has no structure block
    EXPECT_FALSE(system_data::groundfixedsubstructure);
    EXPECT_EQ(log.count("External system constraint\ntower 1\nplatform 3\n"), 2);
    // TearDown does not release this array, so the test does it and also restores the ground flag.
    topologi_constraint_dll::constraint_dlls.deallocate();
    system_data::groundfixedsubstructure = true;
}

TEST_F(SystemStage, ControlBearings) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    ASSERT_TRUE(st::structure());
    // The numbering has to come before the search for control bearings, which records the global
    // numbers of the bearings it finds.
    st::global_dofs();
    st::control_bearings();
    EXPECT_TRUE(model_data::is_yaw);
    EXPECT_TRUE(model_data::is_omega);
    EXPECT_TRUE(model_data::is_pitch);
    EXPECT_EQ(model_data::idof_yaw_global, model_data::substructure(1).body_data(2).bear_data(1).idof_global);
    EXPECT_EQ(model_data::idof_pitch_global, model_data::substructure(3).body_data(2).bear_data(1).idof_global);
    EXPECT_EQ(log.count("Yaw bearing:   yaw_rot\nShaft bearing: shaft_rot\nPitch bearing: pitch1\n"), 1);
    // Without a yaw bearing: flag false, index kept, no line.
    auto bearings = turbine_bearings();
    // The yaw bearing is the first of the list.
    bearings.erase(bearings.begin());
    model m2(turbine_bodies(), turbine_substructures(), bearings);
    // The old index survives a translation without a yaw bearing, so code that uses it has to ask
    // is_yaw first.
    const int before = model_data::idof_yaw_global;
    ASSERT_TRUE(st::structure());
    st::global_dofs();
    st::control_bearings();
    EXPECT_FALSE(model_data::is_yaw);
    EXPECT_EQ(model_data::idof_yaw_global, before);
    EXPECT_EQ(log.count("Yaw bearing:"), 1);
}

// The turbine translated up to the control bearings.
void translate_structure() {
    // A fatal check needs a void function and leaves just this helper, not the test that called
    // it.
    ASSERT_TRUE(st::structure());
    st::global_dofs();
    st::control_bearings();
}

TEST_F(SystemStage, BearingSensors) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    translate_structure();
    using namespace model_data;
    nb_outputs = 2;
    b_output.allocate(2);
    // Both sensors read the same bearing with the same quantity and differ in the unit code that
    // follows it: 1 gives degrees, 2 gives revolutions per minute.
    b_output(1) = {"bearing1", "pitch1", "no", 0, 0, 0, 0, 0, 2, 1, 1};
    b_output(2) = {"bearing1", "pitch1", "collective", 0, 0, 0, 0, 0, 2, 2, 2};
    ASSERT_TRUE(st::output_sensors());
    EXPECT_DOUBLE_EQ(b_output(1).scale, 180.0 / constants::pi);
    // From rad/s to rpm: 2 pi times 30 / pi is 60.
    EXPECT_DOUBLE_EQ(b_output(2).scale, 30.0 / constants::pi);
    // A literal number, so this check would notice a wrong pi, which the two ratios above would
    // not.
    EXPECT_NEAR(b_output(1).scale, 57.2957779, 1e-7);
    // The stage resolves the name pitch1 to its place in the model: substructure 3, body 2,
    // bearing 1, and from there to the global number.
    EXPECT_EQ(b_output(1).substructure_no, 3);
    EXPECT_EQ(b_output(1).body_no, 2);
    EXPECT_EQ(b_output(1).bearing_no, 1);
    EXPECT_EQ(b_output(1).global_dof, model_data::idof_pitch_global);
    struct sensor_case {
        const char* name;
        const char* option;
        int quantity;
        const char* line;
    };
    // Options are matched with their case, so a capital letter is refused, as is quantity 6. An
    // unknown name adds the name to the message.
    const sensor_case cases[] = {
        {"pitch1", "Cosine", 1, "Error: Output sensor number   1 has an error."},
        {"pitch1", "sine", 6, "Error: Output sensor number   1 has an error."},
        {"pitch9", "no", 1, "Error: Output sensor number   1 has an error. Bearing pitch9 not found."},
    };
    // The whole sensor is written anew for each case; the second one stays valid, so the error is
    // that of sensor 1.
    for (const auto& c : cases) {
        b_output(1) = {"bearing1", c.name, c.option, 0, 0, 0, 0, 0, c.quantity, 1, 1};
        EXPECT_FALSE(st::output_sensors()) << c.line;
        EXPECT_EQ(last_line(), c.line);
    }
}

TEST_F(SystemStage, VectorAndStateSensors) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    translate_structure();
    using namespace model_data;
    nf_outputs = 2;
    f_output.allocate(2);
    // For a force sensor the word global is replaced by substructure with a warning, while the
    // state sensor below keeps it. The name of the sensor's own body means the body frame, and
    // leading blanks are ignored.
    f_output(1) = {"blade", "no", "global", "", 0, 0, 4, 2, 1, 0, 1};
    f_output(2) = {"tower", "no", "  tower", "", 0, 0, 1, 2, 1, 0, 2};
    ns_outputs = 1;
    s_output.allocate(1);
    s_output(1) = {"shaft", "no", "global", "", 0, 0, 1, 1, 0, 3, 1, 0.0};
    for (int pass = 1; pass <= 2; ++pass) {  // a second translation resolves the words as read
        ASSERT_TRUE(st::output_sensors());
        EXPECT_EQ(f_output(1).coordinate_system, "substructure");
        EXPECT_EQ(f_output(2).coordinate_system, "body");
        EXPECT_EQ(s_output(1).coordinate_system, "global");
    }
    // The first pass has already replaced the word, so a second warning shows that the stage goes
    // back to the word as it was read.
    EXPECT_EQ(log.count("Warning: Output sensor number   1: Coordinate system is interpreted as substructure "
                        "coordinate system."),
              2);
    EXPECT_EQ(f_output(1).substructure_no, 3);
    EXPECT_EQ(f_output(1).mbdy_no, 2);
    struct vector_case {
        int element, node;
        const char* body;
        const char* line;
    };
    // The blade has four elements, so 5 and 0 lie just outside the range on either side and share
    // one message.
    const vector_case cases[] = {
        {1, 1, "blade", "Error: Output sensor number   1: Forces can currently not be output from first node on a "
                        "substructure."},
        {5, 2, "blade", "Error: Output sensor number   1: Element number larger than number of elements on body."},
        {0, 2, "blade", "Error: Output sensor number   1: Element number larger than number of elements on body."},
        {1, 2, "rotor", "Error: Output sensor number   1 has an error. Main body rotor not found."},
    };
    for (const auto& c : cases) {
        f_output(1) = {c.body, "no", "local", "", 0, 0, c.element, c.node, 1, 0, 1};
        EXPECT_FALSE(st::output_sensors()) << c.line;
        EXPECT_EQ(last_line(), c.line);
    }
}

TEST_F(SystemStage, SystemInputs) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    translate_structure();
    using namespace model_data;
    nb_outputs = 1;
    b_output.allocate(1);
    b_output(1) = {"bearing1", "shaft_rot", "no", 0, 0, 0, 0, 0, 1, 1, 1};
    ASSERT_TRUE(st::output_sensors());
    nb_inputs = 1;
    b_input.allocate(1);
    // The blanks around name and option are deliberate input: both must be trimmed before they are
    // compared.
    b_input(1) = {"bearing1", " pitch1 ", " cosine ", 0, 0, 1};
    nf_inputs = 1;
    f_input.allocate(1);
    // Element 2, component 3, input number 2. The component becomes an offset of 2 from the
    // element's first degree of freedom.
    f_input(1) = {"tower", "body", "", "cosine", 0, 2, 3, 0, 2};
    nm_inputs = 1;
    m_input.allocate(1);
    m_input(1) = {"blade", "blade", "", "no", 0, 4, 1, 0, 3};
    // External forces have no entry to resolve here, but they still add to the size of the input
    // vector.
    nesys_force_input = 1;
    // The second pass must neither shift the indices again nor add to the sizes.
    for (int pass = 1; pass <= 2; ++pass) {
        ASSERT_TRUE(st::system_inputs()) << last_line();
        // A bearing input takes the bearing's running number, not its number among the degrees of
        // freedom.
        EXPECT_EQ(b_input(1).global_dof, model_data::substructure(3).body_data(2).bear_data(1).ibear_global);
        EXPECT_EQ(b_input(1).mbc_code, 1);
        // Shifted by substructure 3's block whatever the body's substructure.
        const auto& tower = model_data::substructure(1).body_data(1);
        EXPECT_EQ(f_input(1).global_dof, tower.element_data(2).idof_global(1) + 2 + model_data::substructure(3).ndofs);
        EXPECT_EQ(f_input(1).coordinate_system, "substructure");
        // A moment drives the rotation about its component's axis.
        EXPECT_EQ(m_input(1).global_dof, model_data::substructure(3).body_data(2).element_data(4).idof_global(4));
        EXPECT_EQ(m_input(1).coordinate_system, "body");
        // One bearing, one force, one moment and one external force input make 4.
        EXPECT_EQ(system_data::ndim_u, 4);
        EXPECT_EQ(system_data::ndim_y, 1);
        EXPECT_TRUE(is_io);
    }
    struct input_case {
        int element;
        const char* option;
        const char* body;
        const char* line;
    };
    // The tower has two elements. Number 3 is reported as too large, while 0 gets the general
    // message, unlike the output sensors, which use one text for both.
    const input_case cases[] = {
        {3, "no", "tower", "Error: Input number   2: Element number larger than number of elements on body."},
        {0, "no", "tower", "Error: Input number   2 has an error."},
        {1, "Sine", "tower", "Error: Input number   2 has an error."},
        {1, "no", "mast", "Error: Input number   2 has an error. Main body mast not found."},
    };
    for (const auto& c : cases) {
        f_input(1) = {c.body, "local", "", c.option, 0, c.element, 1, 0, 2};
        EXPECT_FALSE(st::system_inputs()) << c.line;
        EXPECT_EQ(last_line(), c.line);
    }
    // The force input is made valid again, so that the next failure can come from the bearing
    // name.
    f_input(1) = {"tower", "local", "", "no", 0, 1, 1, 0, 2};
    b_input(1).bearing_name = "pitch7";
    EXPECT_FALSE(st::system_inputs());
    EXPECT_EQ(last_line(), "Error: input sensor number   1 has an error. Bearing pitch7 not found.");
    // A flap input outside the flap sections.
    b_input(1).bearing_name = "pitch1";
    // An empty set of flap inputs, so no flap section can match the one asked for.
    model_ateflap_inp_mod::aero_flapinp_all = std::make_shared<flapinp_all_type>();
    nbeta_inputs = 1;
    beta_input.allocate(1);
    beta_input(1) = {"collective", 5, 0, 1, 0};
    EXPECT_FALSE(st::system_inputs());
    EXPECT_EQ(last_line(), "Error: input sensor number   5 has an error.");
    // The fixture resets this count but does not release the array, so both are handled here.
    nbeta_inputs = 0;
    beta_input.deallocate();
}

TEST_F(SystemStage, ControllerConversionsAndIndices) {
    using namespace model_data;
    // These flags normally come from the control bearing and input stages, which are not run here;
    // they are reset at the end of the test.
    is_pitch = is_omega = is_io = true;
    quenmar2_calls::read_is_controller = true;
    // Converted to its reciprocal with degrees turned into radians: 1 / (2.0 * pi / 180) is about
    // 28.648. The quadratic gain ko2 uses the factor squared. The zeros must stay zero and not be
    // divided by.
    pi_pitch_controller.k1 = 2.0;
    pi_pitch_controller.k2 = 0.0;
    pi_pitch_controller.ko1 = 0.0;
    pi_pitch_controller.ko2 = 4.0;
    pi_torque_controller.full_load_mode = 0;
    system_data::constant_power = true;
    system_data::ndim_u = 2;
    system_data::ndim_y = 3;
    for (int pass = 1; pass <= 2; ++pass) {  // a second translation converts the values as read
        ASSERT_TRUE(st::controller());
        EXPECT_TRUE(is_controller);
        EXPECT_NEAR(pi_pitch_controller.k1, 28.6478897, 1e-6);
        EXPECT_EQ(pi_pitch_controller.k2, 0.0);
        EXPECT_EQ(pi_pitch_controller.ko1, 0.0);
        EXPECT_DOUBLE_EQ(pi_pitch_controller.ko2, 1.0 / (constants::degrad * constants::degrad * 4.0));
    }
    // Full load mode 0 switches off the constant power that was set above.
    EXPECT_FALSE(system_data::constant_power);
    EXPECT_EQ(nsub_system, 4);
    EXPECT_EQ(sub_system(1).type_name, "pi_pitch_col");
    EXPECT_EQ(sub_system(1).nu, 4);
    EXPECT_EQ(sub_system(1).ny, 2);
    EXPECT_EQ(sub_system(3).nx, 2);
    EXPECT_EQ(sub_system(3).parameters(3), 0.7);
    EXPECT_EQ(sub_system(4).input_portno(1, 3), 2);
    EXPECT_EQ(sub_system(1).input_sysname(2, 0), "gen_speed_filt_int");
    EXPECT_EQ(sub_system(1).output_portno(2, 2), 2);
    // Both index lists follow the two system inputs and simply count 1, 2.
    EXPECT_EQ(system_data::ndim_utcl, 2);
    ASSERT_EQ(system_data::indx_ztcl.size(1), 2);
    EXPECT_EQ(system_data::indx_ztcl(2), 2);
    // Cyclic: four sensors needed.
    quenmar2_calls::read_is_cyclic_controller = true;
    pi_cyclic_controller.filter_frequency = 0.5;
    // One sensor short of the four needed with the cyclic controller.
    system_data::ndim_y = 3;
    system_data::ndim_u = 10;
    EXPECT_FALSE(st::controller());
    EXPECT_EQ(last_line(), "Error: output vector mismatch, needed 4 sensors but got   3.");
    // From Hz to rad/s: 2 pi times 0.5 is pi. The conversion has been done although the call
    // failed.
    EXPECT_DOUBLE_EQ(pi_cyclic_controller.filter_frequency, constants::pi);
    // The counts of the controller operational data file.
    quenmar2_calls::is_tarvik_op_cntl_filename = true;
    quenmar2_calls::tarvik_op_cntl_filename = "ctrl.dat";
    // The input count is compared first, 3 against 10. The shortage of sensors still exists, but
    // the file's mismatch is what gets reported.
    system_data::nops_u = 3;
    EXPECT_FALSE(st::controller());
    EXPECT_EQ(last_line(), "Error: Number of inputs defined in ctrl.dat is   3 but defined inputs in the WMX file is  10");
    // Now the inputs agree, so the check moves on to the outputs, 2 against 3.
    system_data::nops_u = 10;
    system_data::nops_y = 2;
    EXPECT_FALSE(st::controller());
    EXPECT_EQ(last_line(), "Error: Number of outputs defined in ctrl.dat is   2 but defined outputs in the WMX file is   3");
    is_pitch = is_omega = is_io = false;
}

TEST_F(SystemStage, NoControllerKeepsTheIndicesEmpty) {
    // Leftovers of an earlier controller, which the stage has to remove when none is requested.
    // The four subsystems are set up all the same.
    system_data::indx_utcl.allocate(2);
    system_data::ndim_utcl = 2;
    ASSERT_TRUE(st::controller());
    EXPECT_FALSE(system_data::indx_utcl.allocated());
    EXPECT_EQ(system_data::ndim_utcl, 0);
    EXPECT_EQ(model_data::nsub_system, 4);
}

TEST_F(SystemStage, DimensionLog) {
    system_data::nblades = 3;
    system_data::ndim_u = 12;
    // Four digits do not fit the three columns of the value, so the field is filled with
    // asterisks, as Fortran does for an integer that is too wide.
    system_data::ndofs = 1000;
    st::dimension_log();
    const auto lines = log.lines();
    // One blank line and 23 dimensions. The check is fatal because the lines are indexed next.
    ASSERT_EQ(lines.size(), 24u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "nblades:                3");
    EXPECT_EQ(lines[3], "ndofs:" + std::string(16, ' ') + "***");
    EXPECT_EQ(lines[23], "ndim_u:                12");
    // Starts at 1 to pass over the blank line; names are padded so that every entry is 25
    // characters wide.
    for (std::size_t k = 1; k < lines.size(); ++k) EXPECT_EQ(lines[k].size(), 25u) << lines[k];
}

TEST_F(SystemStage, WholeTranslationAndASecondOne) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    rotor r(m, 3, five_points);
    m.set_points({{8.0, 0.0, 1.0}});
    model_translator_mod::tarvik2_model_translation();
    auto lines = log.lines();
    EXPECT_EQ(lines.front(), "******************* Quenmar2 output *******************");
    EXPECT_EQ(lines.back(), "ndim_u:                 0");
    EXPECT_EQ(system_data::opstate_mat.ubound(1), 1);
    // The optimal-pitch command: release, new points, translate again.
    model_translator_mod::deallocate_matrices();
    m.set_points({{8.0, 0.0, 1.0}, {10.0, 0.0, 1.1}, {12.0, 0.05, 1.2}});
    model_translator_mod::tarvik2_model_translation();
    EXPECT_EQ(log.lines().back(), "ndim_u:                 0");
    // Everything kept for each point must have grown to three entries: the states, the aerodynamic
    // sections in them, the stored matrices and the external forces.
    EXPECT_EQ(model_data::substructure(1).opstate.ubound(1), 3);
    EXPECT_EQ(model_data::substructure(3).opstate(3).body_aero_state(2).aerosec_state.size(1), 3);
    EXPECT_EQ(point_store_mod::point(3).tm.size(1), system_data::ndofs);
    EXPECT_EQ(model_data::substructure(3).opstate(3).fext.size(1), system_data::ndofs);
    EXPECT_EQ(log.count("Pitch bearing: pitch1"), 2);
}

TEST_F(SystemStage, AnErrorLineEndsTheLog) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    rotor r(m, 3, five_points);
    using namespace model_data;
    ns_outputs = 1;
    s_output.allocate(1);
    // The number 7 is the sensor's own number from the input and is the one quoted in the message,
    // not its index 1 in the array.
    s_output(1) = {"nacelle", "no", "local", "", 0, 0, 1, 1, 0, 7, 1, 0.0};
    model_translator_mod::tarvik2_model_translation();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(last_line(), "Error: Output sensor number   7 has an error. Main body nacelle not found.");
    // The external system stage, which allocates this vector, had run before the sensors failed.
    // The dimension log comes later and must not appear, so the error remains the last line.
    EXPECT_TRUE(system_data::fint0.allocated());
    EXPECT_EQ(log.count("nblades:"), 0);
}

}  // namespace
