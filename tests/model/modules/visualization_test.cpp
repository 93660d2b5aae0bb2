// The visualisation file of a small model read by the model reader and run
// at rest for two steps through the time loop: a tower of 20 m in three
// bodies (with an outline sub-block) and a rod of one element (whose section
// gives the outline of a tube of diameter 4), without gravity. The file is
// read back through the HDF5 layer and compared with the known geometry.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/gtsdf/hl_hdf5.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/modal.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/visualization.h"
#include "model/multibodyproto.h"
#include "tests/model/aeroload/aero_test_support.h"
#include "tests/model/dispatch/general_test_support.h"
#include "tests/model/genout/genout_test_support.h"
#include "tests/model/topologi/structure_test_support.h"
#include "tests/support/host_model.h"
#include "tests/support/test_files.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;
using test_support::captured_log;
using test_support::scratch_dir;

constexpr double pi = 3.141592653589793;

// A = 2 pi, I_x = I_y = 3 pi: the equivalent tube has the diameter
// sqrt(2 I / A + A / (2 pi)) * 2 = 4.
const char* const rod_st =
    "rod\n#1\nz m x_cg y_cg ri_x ri_y x_sh y_sh E G I_x I_y I_p k_x k_y A pitch x_e y_e\n$1 2\n"
    "0.0 10.0 0 0 0.5 0.5 0 0 2.0e11 8.0e10 9.42477796076938 9.42477796076938 4.0 0.5 0.5 6.283185307179586 0 0 0\n"
    "1.0 10.0 0 0 0.5 0.5 0 0 2.0e11 8.0e10 9.42477796076938 9.42477796076938 4.0 0.5 0.5 6.283185307179586 0 0 0\n";

// The tower has eleven nodes from z = 0 down to z = -20, so ten elements of 2 m shared among three
// bodies; the rod has two nodes 3 m apart and one element. The tower gives its own outline, while
// the rod leaves it out so that the tube has to be derived from its section data. Both are clamped
// and have gravity 0, which keeps them at rest in the time loop.
std::string model_text() {
    std::string s =
        "begin new_wmx_structure;\n  begin main_body;\n    name tower;\n    type timoschenko;\n    nbodies 3;\n"
        "    gravity 0.0;\n    node_distribution c2_def;\n"
        "    begin timoschenko_input;\n      filename ./tower_st.dat;\n      set 1 1;\n    end timoschenko_input;\n"
        "    begin visualization_profile;\n      type cylinder;\n      nsec 4;\n      sec 0 3;\n      sec 1 2.5;\n"
        "      sec 2 2;\n      sec 4 1.5;\n    end visualization_profile;\n"
        "    begin c2_def;\n      nsec 11;\n";
    // Section k lies at -2 (k - 1): k = 1 gives 0 and k = 11 gives -20. The tests below count on
    // this even spacing when they check node positions and element starts.
    for (int k = 1; k <= 11; ++k)
        s += "      sec " + std::to_string(k) + " 0.0 0.0 " + std::to_string(-2.0 * (k - 1)) + " 0.0;\n";
    s += "    end c2_def;\n  end main_body;\n"
         "  begin main_body;\n    name rod;\n    type timoschenko;\n    nbodies 1;\n    gravity 0.0;\n"
         "    node_distribution c2_def;\n"
         "    begin timoschenko_input;\n      filename ./rod_st.dat;\n      set 1 1;\n    end timoschenko_input;\n"
         "    begin c2_def;\n      nsec 2;\n      sec 1 0.0 0.0 0.0 0.0;\n      sec 2 0.0 0.0 -3.0 0.0;\n"
         "    end c2_def;\n  end main_body;\n"
         "  begin orientation;\n"
         "    begin base;\n      mbdy tower;\n      inipos 0.0 0.0 0.0;\n      mbdy_eulerang 0.0 0.0 0.0;\n    end base;\n"
         "    begin base;\n      mbdy rod;\n      inipos 5.0 0.0 0.0;\n      mbdy_eulerang 0.0 0.0 0.0;\n    end base;\n"
         "  end orientation;\n  begin constraint;\n"
         "    begin fix0;\n      mbdy tower;\n    end fix0;\n    begin fix0;\n      mbdy rod;\n    end fix0;\n"
         "  end constraint;\nend new_wmx_structure;\nexit;\n";
    return s;
}

// Each test works inside its own scratch directory, because the model and the output files are
// named by relative paths. The model state lives in namespace variables, so it is reset both
// before and after a test; otherwise bodies, rotors or row counters of one test would carry over
// into the next.
class Visualization : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        saved_path = fs::current_path();
        // Copied while the old working directory still holds, so that a relative test data path
        // would still be found.
        fs::copy_file(fs::path(test_support::test_data_dir()) / "physics/tower_st.dat", dir.path() / "tower_st.dat");
        dir.write("rod_st.dat", rod_st);
        dir.write("m.wmx", model_text());
        // From here on ./tower_st.dat and ./rod_st.dat in the model, and the output names such as
        // vis/run.h5, resolve inside the scratch directory.
        fs::current_path(dir.path());
    }
    void TearDown() override {
        // The old directory is restored first, since the member dir is destroyed only after
        // TearDown and should not be the working directory by then.
        fs::current_path(saved_path);
        reset();
    }
    static void reset() {
        general_test::reset_analysis_state();
        structure_test::reset_structure();
        aero_test::reset_lists();
        test_support::reset_time_loop();
        // The record is replaced before global_vars_init runs, so that the initialisation starts
        // from default values and not from the times and file names of the last test.
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        // These three belong to the module and not to the structure, so resetting the structure
        // does not touch them. A saved flag left standing would make the next run refuse its rows.
        visualization::rows = 0;
        visualization::row = 0;
        visualization::saved = false;
    }
    // Reads the model and the host's simulation block, initialises and runs.
    void run(const std::string& simulation) {
        // The model has to be read before the host file, which holds nothing but the simulation
        // block. The closing exit line is added here, so callers pass the block alone.
        multibodyproto::readinput("m.wmx");
        test_support::run_host(dir.write("host.wmx", simulation + "exit;\n"));
    }
    static std::string simulation(const std::string& window) {
        // The window is the text after the visualization keyword: a file name, optionally followed
        // by a start and an end time. Without times the whole run from 0 to 1 s is stored;
        // "./late.h5 0.5 1.0" stores only its second half.
        return "begin simulation;\n  time_stop 1.0;\n  visualization " + window +
               ";\n  begin newmark;\n    deltat 0.5;\n  end newmark;\nend simulation;\n";
    }
    scratch_dir dir;
    fs::path saved_path;
};

// A group path opened one level at a time; closed by the destructor.
struct group {
    // One id for each level, outermost first. Each level is opened from the id before it, so the
    // path {"structure", "tower"} leaves two open groups here.
    std::vector<hid_t> ids;
    group(hid_t file, std::initializer_list<const char*> path) {
        hid_t at = file;
        for (const char* p : path) {
            at = hl_hdf5::h5_open_group(at, p);
            ids.push_back(at);
        }
    }
    // The innermost group of the path. The path must name at least one level, since back() of an
    // empty vector is undefined.
    hid_t id() const { return ids.back(); }
    // Closes in reverse order, so that a group is closed before the one it was opened from. In the
    // tests the groups sit in inner blocks and are therefore gone before the file itself is
    // closed.
    ~group() {
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) hl_hdf5::h5_close_group(*it);
    }
};

TEST_F(Visualization, HostRunWritesHeaderInitialGeometryAndTimeData) {
    captured_log log(dir);
    run(simulation("./vis/run.h5"));
    ASSERT_FALSE(quenmarglobals::error_flag) << log.text();
    // Window [0, 1] s, steps of 0.5 s: the initial state and two steps.
    EXPECT_EQ(visualization::rows, 3);
    // Here row counts the rows already stored. It has reached rows, so the buffers are full, and
    // the run has written them out and set saved.
    EXPECT_EQ(visualization::row, 3);
    EXPECT_TRUE(visualization::saved);
    const structur_type& st = *structure_typesnvars::gpstrc;
    // Three bodies of the tower and one of the rod. Bodies are numbered through the whole
    // structure, so the rod is body 4 in these tests.
    ASSERT_EQ(st.nbody, 4);
    // The time buffers are released once they are in the file; what follows must therefore be read
    // from the file and not from memory.
    EXPECT_FALSE(st.body(1).visualization_data.body_positions.allocated());

    const hid_t f = hl_hdf5::h5_open_file("vis/run.h5");
    ASSERT_GE(f, 0);
    const std::string version = hl_hdf5::h5_read_str_att(f, "version");
    // The attribute comes back at its full width of 64 characters, zero characters included. The
    // expected text is built from a count for that reason; a plain literal would end at its first
    // zero character.
    EXPECT_EQ(version, std::string(64, '\0'));
    EXPECT_EQ(hl_hdf5::h5_read_double_att(f, "time_start"), 0.0);
    EXPECT_EQ(hl_hdf5::h5_read_double_att(f, "time_step"), 0.5);
    EXPECT_EQ(hl_hdf5::h5_read_double_att(f, "time_stop"), 1.0);
    // Without a hydrodynamic object the ground is this fixed word; GroundOfAModelWithWater covers
    // the other case.
    EXPECT_EQ(hl_hdf5::h5_read_str_att(f, "ground"), "earth");
    {
        // The tower: one main-body group of three body groups.
        group tower(f, {"structure", "tower"});
        EXPECT_EQ(hl_hdf5::h5_read_int_att(tower.id(), "nbodies"), 3);
        EXPECT_EQ(hl_hdf5::h5_read_str_att(tower.id(), "profile_type"), "cylinder");
        farray<double, 2> prof;
        hl_hdf5::h5_read_double_ds(tower.id(), "profile_param", prof);
        ASSERT_EQ(prof.size(1), 4);
        // The model gives the stations as 0, 1, 2 and 4. They are scaled so that the last one
        // falls on the body length of 20 m: a factor of 20 / 4 = 5 gives 0, 5, 10 and 20. The
        // sizes are passed on unchanged, so they are compared exactly.
        const double stations[] = {0.0, 5.0, 10.0, 20.0}, sizes[] = {3.0, 2.5, 2.0, 1.5};
        for (int i = 1; i <= 4; ++i) {
            EXPECT_NEAR(prof(i, 1), stations[i - 1], 1e-12);
            EXPECT_EQ(prof(i, 2), sizes[i - 1]);
        }
        // Running count of the elements up to and including the current body; it gives the place
        // where each body starts along the tower.
        int elements = 0;
        for (int b = 1; b <= 3; ++b) {
            // A main body split into several bodies numbers them as tower_1, tower_2 and tower_3.
            // A main body of one body uses its bare name, as the rod does below.
            const std::string name = "tower_" + std::to_string(b);
            group body(tower.id(), {name.c_str()});
            EXPECT_EQ(hl_hdf5::h5_read_int_att(body.id(), "id"), b);
            // The element count is taken from the model, so the test does not fix how ten elements
            // are shared among three bodies. Only their sum is checked, after the loop.
            const int n = st.body(b).nelem;
            elements += n;
            farray<double, 2> nodes, beam;
            hl_hdf5::h5_read_double_ds(body.id(), "initial_node_positions", nodes);
            ASSERT_EQ(nodes.size(1), n + 1);
            ASSERT_EQ(nodes.size(2), 3);
            // Node positions are given in the frame of their own body: every body starts again at
            // 0 and goes down in steps of 2, wherever it sits on the tower.
            for (int k = 1; k <= n + 1; ++k) EXPECT_NEAR(nodes(k, 3), -2.0 * (k - 1), 1e-9) << name << " node " << k;
            hl_hdf5::h5_read_double_ds(body.id(), "beam_param", beam);
            ASSERT_EQ(beam.size(1), n);
            for (int e = 1; e <= n; ++e) {
                // The first column is the distance from the start of the body to the start of the
                // element: 0, 2, 4 and so on.
                EXPECT_NEAR(beam(e, 1), 2.0 * (e - 1), 1e-9);
                // The radius of gyration is the root of bending inertia over area: sqrt(1.0e-3 /
                // 100) = 3.162e-3. It is the same about both axes, so this section cannot show
                // whether the two columns are swapped; the test with full stiffness matrices does.
                EXPECT_NEAR(beam(e, 2), std::sqrt(1.0e-3 / 100.0), 1e-12);
                EXPECT_NEAR(beam(e, 3), std::sqrt(1.0e-3 / 100.0), 1e-12);
            }
            // Three rows at rest: the frame where it started, no deflection,
            // the last node turned as its element.
            farray<float, 2> pos, disp, ori;
            hl_hdf5::h5_read_real_ds(body.id(), "body_positions", pos);
            hl_hdf5::h5_read_real_ds(body.id(), "node_displacements", disp);
            hl_hdf5::h5_read_real_ds(body.id(), "node_orientations", ori);
            ASSERT_EQ(pos.size(1), 3);
            // Displacements leave out the first node, which carries the body frame, so n elements
            // give three values for each of n nodes. Orientations cover all n + 1 nodes with four
            // values each.
            ASSERT_EQ(disp.size(2), 3 * n);
            ASSERT_EQ(ori.size(2), 4 * (n + 1));
            for (int r = 1; r <= 3; ++r) {
                // The count already includes this body, so elements - n is the number of elements
                // above it. If four lie above, the frame must sit at z = -8.
                EXPECT_NEAR(pos(r, 3), static_cast<float>(-2.0 * (elements - n)), 1e-5);
                for (int c = 1; c <= 3 * n; ++c) EXPECT_NEAR(disp(r, c), 0.0f, 1e-6f);
                // Columns 4 n + 1 to 4 n + 4 hold the last node and the four before them its
                // neighbour. There is one element fewer than there are nodes, so the last node has
                // to repeat the turn of the last element.
                for (int c = 1; c <= 4; ++c) EXPECT_NEAR(ori(r, 4 * n + c), ori(r, 4 * (n - 1) + c), 1e-6f);
            }
        }
        EXPECT_EQ(elements, 10);
    }
    {
        // The rod: a main body of one body, one element, the tube outline.
        group rod(f, {"structure", "rod"});
        EXPECT_EQ(hl_hdf5::h5_read_int_att(rod.id(), "nbodies"), 1);
        farray<double, 2> prof;
        hl_hdf5::h5_read_double_ds(rod.id(), "profile_param", prof);
        ASSERT_EQ(prof.size(1), 2);
        // This main body has no outline in the model, so the diameter of 4 comes from the area and
        // inertias in rod_st.
        EXPECT_NEAR(prof(1, 2), 4.0, 1e-12);
        EXPECT_NEAR(prof(2, 1), 3.0, 1e-12);  // L r of the last row
        group body(rod.id(), {"rod"});
        farray<float, 2> disp, ori;
        hl_hdf5::h5_read_real_ds(body.id(), "node_displacements", disp);
        hl_hdf5::h5_read_real_ds(body.id(), "node_orientations", ori);
        EXPECT_EQ(disp.size(1), 3);
        // One element gives one node with displacements, 3 values, and two nodes with
        // orientations, 2 * 4 = 8 values.
        EXPECT_EQ(disp.size(2), 3);
        EXPECT_EQ(ori.size(2), 8);
    }
    {
        // Both groups are present although this model has neither a rotor nor an external system,
        // so a reader of the file can open them without asking first.
        group aero(f, {"aerodynamic"});
        EXPECT_GE(aero.id(), 0);
        group ext(f, {"extsys"});
        EXPECT_GE(ext.id(), 0);
    }
    // The test gives up its handle before the eigenanalysis, which adds data to this same file.
    hl_hdf5::h5_close_file(f);

    // The body eigenanalysis hands its modes to the file: min(n, 40) / 2 modes.
    modal::modal_do_structure(*structure_typesnvars::gpstrc, dir.file("modes.txt"), true);
    const hid_t g = hl_hdf5::h5_open_file("vis/run.h5");
    {
        group s(g, {"structure"});
        farray<double, 1> freq;
        hl_hdf5::h5_read_double_1d_ds(s.id(), "structure_frequency", freq);
        EXPECT_EQ(freq.size(1), 20);
        group b(g, {"structure", "tower", "tower_2"});
        farray<double, 2> modes;
        hl_hdf5::h5_read_double_ds(b.id(), "structure_eigenmodes", modes);
        EXPECT_EQ(modes.size(1), 20);
        // Each mode is stored as one flat row of 40 frames with 12 values per element. A body of
        // three elements would have 40 * 12 * 3 = 1440 columns.
        EXPECT_EQ(modes.size(2), 40 * 12 * st.body(2).nelem);
    }
    hl_hdf5::h5_close_file(g);
    // As with the time buffers, the mode shapes are released as soon as they have been written.
    EXPECT_FALSE(st.body(2).visualization_data.structure_eigenmodes.allocated());
}

TEST_F(Visualization, WindowThatStartsLaterStoresTwoRows) {
    captured_log log(dir);
    run(simulation("./late.h5 0.5 1.0"));
    // Two rows stored of N + 2 = 3; the third stays zero.
    EXPECT_EQ(visualization::rows, 3);
    // The states at 0.5 and 1.0 s fall into the window and the one at 0 does not. The count of
    // (1.0 - 0.5) / 0.5 + 2 = 3 rows keeps one spare when the window starts after time zero.
    EXPECT_EQ(visualization::row, 2);
    const hid_t f = hl_hdf5::h5_open_file("late.h5");
    {
        group body(f, {"structure", "rod", "rod"});
        farray<float, 2> ori;
        hl_hdf5::h5_read_real_ds(body.id(), "body_orientations", ori);
        ASSERT_EQ(ori.size(1), 3);
        // The first of the four orientation values is 1 for a body that is not turned. A stored
        // row can therefore be told from an unused one, which is all zero, even though nothing
        // moves.
        EXPECT_EQ(ori(1, 1), 1.0f);
        EXPECT_EQ(ori(2, 1), 1.0f);
        EXPECT_EQ(ori(3, 1), 0.0f);
    }
    hl_hdf5::h5_close_file(f);
    // A further step or save stores and writes nothing (the run closed its log).
    captured_log after(dir, 97002);
    visualization::structure_visualization_write(*structure_typesnvars::gpstrc);
    visualization::structure_visualization_save(*structure_typesnvars::gpstrc);
    EXPECT_EQ(visualization::row, 2);
    visualization::structure_visualization_write(*structure_typesnvars::gpstrc);
    // Two writes after the save give one message between them, so a long run past its window does
    // not fill the log.
    EXPECT_EQ(after.count("Visualisation buffers full or saved"), 1);
}

TEST_F(Visualization, RowCountsOfTheWindow) {
    captured_log log(dir);
    multibodyproto::readinput("m.wmx");
    multibodyproto::initialize();
    auto& g = global_vars::global;
    struct window {
        double stop, start, end, dt;
        int rows;
    };
    // From 0 to 10 s in steps of 0.01 there are 1000 steps and the initial state, 1001 rows. An
    // end before the start gives 0. A window beyond the stop time is cut to it: 8 / 0.01 + 1 =
    // 801. A window of no length keeps the initial state, 1 row. A start at 5 s gives 500 + 2 =
    // 502.
    for (const window w : {window{10.0, 0.0, 10.0, 0.01, 1001}, window{10.0, 5.0, 3.0, 1.0, 0},
                           window{8.0, 0.0, 10.0, 0.01, 801}, window{0.0, 0.0, 0.0, 0.01, 1},
                           window{10.0, 5.0, 10.0, 0.01, 502}}) {
        g.time_stop = w.stop;
        g.deltat = w.dt;
        g.visualization = global_vars::visualization_type{dir.file("rows.h5"), w.start, w.end};
        // The set-up is called again for every case without a save in between, so it has to
        // replace buffers that are still allocated from the case before.
        visualization::init_visualization(*structure_typesnvars::gpstrc, gen_mbdy_link::rotorslink);
        EXPECT_EQ(visualization::rows, w.rows) << w.start << " " << w.end;
        // The rod's buffer must follow the row count exactly, including the case of zero rows.
        EXPECT_EQ(structure_typesnvars::gpstrc->body(4).visualization_data.node_orientations.size(1), w.rows);
    }
    // A file that cannot be made (a folder of that name): one warning each
    // for the set-up and the header, and the run goes on.
    fs::create_directory(dir.file("taken.h5"));
    g.visualization = global_vars::visualization_type{dir.file("taken.h5"), 0.0, 1.0};
    visualization::init_visualization(*structure_typesnvars::gpstrc, gen_mbdy_link::rotorslink);
    visualization::structure_visualization(*structure_typesnvars::gpstrc, gen_mbdy_link::rotorslink);
    EXPECT_EQ(log.count("Visualisation file could not be created: " + dir.file("taken.h5")), 1);
    EXPECT_EQ(log.count("Visualisation file could not be opened: " + dir.file("taken.h5")), 1);
    // The initial state still went into the first row, so a missing file affects only the output
    // and not the storing of rows.
    EXPECT_EQ(visualization::row, 1);
}

TEST_F(Visualization, GroundOfAModelWithWater) {
    // With a hydrodynamic object the ground is the water text, each level in
    // a field of 25 characters with 16 decimals, blank-padded to 256
    // characters; a level too wide for its field is starred.
    captured_log log(dir);
    multibodyproto::readinput("m.wmx");
    multibodyproto::initialize();
    auto& g = global_vars::global;
    g.time_stop = 1.0;
    g.deltat = 0.5;
    struct water_case {
        double mwl, mud;
        const char* text;
    };
    // -25.5 with 16 decimals takes 20 characters, so five blanks stand before it in the field of
    // 25. 1.0e10 would need 11 digits, the point and 16 decimals, 28 characters in all, and is
    // therefore replaced by 25 stars.
    const water_case cases[] = {
        {0.0, -25.5, "water(mean_water_level=       0.0000000000000000, mud_level=     -25.5000000000000000)"},
        {1.0e10, 3.25, "water(mean_water_level=*************************, mud_level=       3.2500000000000000)"}};
    int k = 0;
    for (const water_case& c : cases) {
        const std::string file = "water" + std::to_string(++k) + ".h5";
        g.visualization = global_vars::visualization_type{file, 0.0, 1.0};
        // The object has to be in place before the header is written, because the header picks the
        // ground text from it.
        hydroload_typesnvars::hydro_object = std::make_shared<hydro_object_type>();
        hydroload_typesnvars::hydro_object->water.mwl = c.mwl;
        hydroload_typesnvars::hydro_object->water.mudlevel = c.mud;
        visualization::init_visualization(*structure_typesnvars::gpstrc, gen_mbdy_link::rotorslink);
        visualization::structure_visualization(*structure_typesnvars::gpstrc, gen_mbdy_link::rotorslink);
        // Dropped as soon as the header is written and before the assertion below, which leaves
        // the test at once when it fails; the global object must not stay behind.
        hydroload_typesnvars::hydro_object.reset();
        const hid_t f = hl_hdf5::h5_open_file(file);
        ASSERT_GE(f, 0);
        const std::string ground = hl_hdf5::h5_read_str_att(f, "ground");
        hl_hdf5::h5_close_file(f);
        std::string expected(c.text);
        // 23 characters up to the first field, 25 for the field, 12 up to the second, 25 again and
        // the closing bracket make 86. This guards the hand-typed blanks in the cases above before
        // the padding hides a slip.
        ASSERT_EQ(expected.size(), 86u);
        expected.resize(256, ' ');
        EXPECT_EQ(ground, expected);
    }
}

TEST_F(Visualization, EigenmodeFramesAreWrittenFrameFastest) {
    captured_log log(dir);
    // The run creates the file with its groups; the eigenmodes are added to that file afterwards.
    run(simulation("./eig.h5"));
    structur_type& st = *structure_typesnvars::gpstrc;
    // Body 4 (the rod): 6 modes of hand-made frames of 120 values (ten
    // elements' worth); the tower's bodies have none of the system kind and
    // are skipped.
    st.system_modes.frequency.allocate(6);
    st.system_modes.damping.allocate(6);
    for (int m = 1; m <= 6; ++m) {
        st.system_modes.frequency(m) = m;
        // The sign keeps damping apart from frequency, so a mix-up of the two data sets would
        // show.
        st.system_modes.damping(m) = -m;
    }
    farray<double, 3>& a = st.body(4).visualization_data.system_eigenmodes;
    // The indices are mode, frame and value. The 120 values do not fit the rod's single element,
    // which shows that the writer goes by the size of the array and not by the element count.
    a.allocate(6, 40, 120);
    // Each entry spells out its own indices: mode 3, frame 7, value 5 holds 30000 + 700 + 5 =
    // 30705.
    for (int v = 1; v <= 120; ++v)
        for (int fr = 1; fr <= 40; ++fr)
            for (int m = 1; m <= 6; ++m) a(m, fr, v) = 10000.0 * m + 100.0 * fr + v;
    visualization::eigenmode_visualization(st, "system");
    EXPECT_FALSE(a.allocated());
    const hid_t f = hl_hdf5::h5_open_file("eig.h5");
    {
        group s(f, {"structure"});
        farray<double, 1> damping;
        hl_hdf5::h5_read_double_1d_ds(s.id(), "system_damping", damping);
        ASSERT_EQ(damping.size(1), 6);
        EXPECT_EQ(damping(6), -6.0);
        group rod(f, {"structure", "rod", "rod"});
        farray<double, 2> t;
        hl_hdf5::h5_read_double_ds(rod.id(), "system_eigenmodes", t);
        ASSERT_EQ(t.size(1), 6);
        ASSERT_EQ(t.size(2), 4800);
        // The frame runs fastest within a row, so frame fr of value v is in column fr + 40 (v -
        // 1). Frame 7 of value 5 is in column 167 and must hold 30705; with the value running
        // fastest another number would stand there.
        EXPECT_EQ(t(3, 7 + 40 * 4), 10000.0 * 3 + 100.0 * 7 + 5);
    }
    hl_hdf5::h5_close_file(f);
}

// All files of the physics folder are copied, because the rotor model refers to several of them.
// SetUp has already put tower_st.dat in place, so the copy must be allowed to overwrite it or it
// would fail.
TEST_F(Visualization, BladesOfTheRotorModel) {
    // The clamped tower of the physics models carries a rotor of three light
    // blades of four aerodynamic sections (chord 0.1 m, thickness 100 %).
    for (const auto& e : fs::directory_iterator(fs::path(test_support::test_data_dir()) / "physics"))
        fs::copy_file(e.path(), dir.path() / e.path().filename(), fs::copy_options::overwrite_existing);
    captured_log log(dir);
    multibodyproto::readinput("clamped_tower.wmx");
    dir.write("host.wmx", "begin simulation;\n  time_stop 0.02;\n  visualization ./blades.h5;\n  begin newmark;\n"
                          "    deltat 0.01;\n  end newmark;\nend simulation;\nexit;\n");
    test_support::run_host("host.wmx");
    ASSERT_NE(aeroload_typesnvars::rotors_gl, nullptr);
    const rotor_type& rot = aeroload_typesnvars::rotors_gl->rotor(1);
    ASSERT_EQ(rot.nblades, 3);
    EXPECT_EQ(rot.blade(2).name, "blade2");
    const int nsec = rot.blade(1).nsec;
    ASSERT_GE(nsec, 2);
    // 0.02 s in steps of 0.01 s: the initial state and two steps.
    EXPECT_EQ(visualization::row, 3);

    const hid_t f = hl_hdf5::h5_open_file("blades.h5");
    {
        // The blade's main body takes the blade outline, the tower the tube.
        group b1(f, {"structure", "blade1"});
        EXPECT_EQ(hl_hdf5::h5_read_str_att(b1.id(), "profile_type"), "blade");
        farray<double, 2> prof;
        hl_hdf5::h5_read_double_ds(b1.id(), "profile_param", prof);
        ASSERT_EQ(prof.size(1), nsec);
        EXPECT_EQ(prof(1, 1), 0.0);
        for (int q = 1; q <= nsec; ++q) {
            // The second column is the chord in metres and the third the thickness as a fraction
            // of it, so 100 % is stored as 1.0.
            EXPECT_NEAR(prof(q, 2), 0.1, 1e-12);
            EXPECT_NEAR(prof(q, 3), 1.0, 1e-12);
        }
        group tower(f, {"structure", "tower"});
        EXPECT_EQ(hl_hdf5::h5_read_str_att(tower.id(), "profile_type"), "cylinder");
        group hub(f, {"structure", "hub1"});
        // The hub has neither an outline of its own nor blade sections. The reader returns the
        // given default when the attribute is absent, so "none" here means that nothing was
        // written.
        EXPECT_EQ(hl_hdf5::h5_read_str_att(hub.id(), "profile_type", std::string_view("none")), "none");
    }
    {
        // Kept in a named string, since the path below holds only a pointer to its characters.
        const std::string rotor = "rotor" + rot.name;
        group blade(f, {"aerodynamic", rotor.c_str(), "blade1"});
        EXPECT_EQ(hl_hdf5::h5_read_str_att(blade.id(), "profile_type"), "blade");
        farray<double, 1> root;
        hl_hdf5::h5_read_double_1d_ds(blade.id(), "initial_blade_position", root);
        farray<double, 2> secpos;
        hl_hdf5::h5_read_double_ds(blade.id(), "initial_section_positions", secpos);
        EXPECT_EQ(secpos.size(1), nsec);
        farray<float, 2> pos, disp, ori;
        hl_hdf5::h5_read_real_ds(blade.id(), "blade_positions", pos);
        hl_hdf5::h5_read_real_ds(blade.id(), "section_displacements", disp);
        hl_hdf5::h5_read_real_ds(blade.id(), "section_orientations", ori);
        ASSERT_EQ(pos.size(1), 3);
        // As for bodies, the first section has no displacement columns, because the blade frame
        // sits there, but it does have an orientation.
        ASSERT_EQ(disp.size(2), 3 * (nsec - 1));
        ASSERT_EQ(ori.size(2), 4 * nsec);
        // The time data are single precision and the initial position is double, so the tolerance
        // grows with the coordinate: at 100 m it is 1e-5 * 101, about 1e-3.
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(pos(1, c), root(c), 1e-5 * (1.0 + std::abs(root(c))));
        // A stiff blade at rest: the sections stay where the blade frame puts
        // them, section 1 is turned by nothing.
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ(ori(r, 1), 1.0f);
            EXPECT_EQ(ori(r, 2), 0.0f);
            for (int c = 1; c <= 3 * (nsec - 1); ++c) EXPECT_NEAR(disp(r, c), 0.0f, 1e-4f) << r << " " << c;
        }
    }
    hl_hdf5::h5_close_file(f);
}

TEST_F(Visualization, ExternalSystemHeaderInitialAndTimeData) {
    captured_log log(dir);
    multibodyproto::readinput("m.wmx");
    multibodyproto::initialize();
    // An external system whose library's visual procedure returns the
    // action it was called with as its first value.
    const std::string lib = std::string(TARVIK_TEST_PLUGINS) + "/esys_const.so";
    // The library is left open, because proc_visual below points into it and is called until the
    // last row is stored.
    void* h = ::dlopen(lib.c_str(), RTLD_NOW);
    ASSERT_NE(h, nullptr);
    esys::esyss.allocate(2);
    esys::nesys = 2;
    for (int k = 1; k <= 2; ++k) {
        esys_type& s = esys::esyss(k);
        s.name = k == 1 ? "gen" : "silent";
        s.filename = lib;
        // The first system has two visual values and so gets a buffer of two columns. The second
        // has none and must be passed over, without a buffer and without a group.
        s.nvis = k == 1 ? 2 : 0;
        s.nvis_init = 1;
        s.wrkvis.allocate(2);
        // The procedure writes only the first value, so -5 in the second shows that the work array
        // reaches the file as the procedure left it.
        s.wrkvis(1) = s.wrkvis(2) = -5.0;
        s.proc_visual = reinterpret_cast<esys_procs::visual_t>(::dlsym(h, "visual"));
    }
    auto& g = global_vars::global;
    g.time_stop = 1.0;
    g.deltat = 0.5;
    g.time = 0.0;
    g.visualization = global_vars::visualization_type{"ext.h5", 0.0, 1.0};
    structur_type& st = *structure_typesnvars::gpstrc;
    visualization::init_visualization(st, gen_mbdy_link::rotorslink);
    EXPECT_FALSE(esys::esyss(2).wrkvisarr.allocated());
    visualization::structure_visualization(st, gen_mbdy_link::rotorslink);
    // The host loop is replaced by hand: the call above stored the row at time 0, and each write
    // stores one more at the time set just before it. That makes the three rows the window needs.
    for (const double t : {0.5, 1.0}) {
        g.time = t;
        visualization::structure_visualization_write(st);
    }
    visualization::structure_visualization_save(st);
    EXPECT_FALSE(esys::esyss(1).wrkvisarr.allocated());
    const hid_t f = hl_hdf5::h5_open_file("ext.h5");
    {
        group gen(f, {"extsys", "gen"});
        EXPECT_EQ(hl_hdf5::h5_read_str_att(gen.id(), "dll_name"), lib);
        EXPECT_EQ(hl_hdf5::h5_read_str_att(gen.id(), "proc_name_visual"), "visual");
        farray<double, 1> header, initial;
        hl_hdf5::h5_read_double_1d_ds(gen.id(), "header", header);
        hl_hdf5::h5_read_double_1d_ds(gen.id(), "initial_data", initial);
        ASSERT_EQ(header.size(1), 1);
        // The header is asked for with action 2, and it has one value, as nvis_init says. The
        // initial data and the time rows are asked for with action 1, which is what they hold
        // below.
        EXPECT_EQ(header(1), 2.0);
        ASSERT_EQ(initial.size(1), 2);
        EXPECT_EQ(initial(1), 1.0);
        EXPECT_EQ(initial(2), -5.0);
        farray<double, 2> data;
        hl_hdf5::h5_read_double_ds(gen.id(), "data", data);
        ASSERT_EQ(data.size(1), 3);
        ASSERT_EQ(data.size(2), 2);
        for (int r = 1; r <= 3; ++r) EXPECT_EQ(data(r, 1), 1.0);
        // The system without visual values has no group.
        group ext(f, {"extsys"});
        group silent(ext.id(), {"silent"});
        // HDF5 marks a failed open by a negative id.
        EXPECT_LT(silent.id(), 0);
    }
    hl_hdf5::h5_close_file(f);
}

TEST_F(Visualization, RadiiOfGyrationOfFullyPopulatedSections) {
    // Diagonal section stiffness: EA = 2e13 N, EI about x 2e8 or 8e8 N m^2,
    // about y 8e8 N m^2; no coupling, so the principal axes are the
    // section's own (theta = 0), also where both bending stiffnesses agree.
    auto fpm_file = [](double k44) {
        std::string row;
        // The upper triangle of the symmetric 6 x 6 stiffness matrix, row by row: 6 + 5 + 4 + 3 +
        // 2 + 1 = 21 values. The diagonal entries are at places 1, 7, 12, 16, 19 and 21; the
        // twelfth is EA, the sixteenth K44 and the nineteenth K55.
        const double k[21] = {4e12, 0, 0, 0, 0, 0, 4e12, 0, 0, 0, 0, 2e13, 0, 0, 0, k44, 0, 0, 8e8, 0, 3.2e5};
        for (double z : {0.0, 1.0}) {
            row += std::to_string(z) + " 100 0 0 0.05 0.05 0 0 0";
            for (double v : k) row += " " + std::to_string(v);
            row += "\n";
        }
        return "#1\n$1 2\n" + row;
    };
    dir.write("fpm_a.dat", fpm_file(2e8));
    // Body b has equal bending stiffnesses, where a formula for the angle of the principal axes
    // could divide zero by zero.
    dir.write("fpm_b.dat", fpm_file(8e8));
    std::string m = "begin new_wmx_structure;\n";
    for (const char* name : {"a", "b"})
        m += std::string("  begin main_body;\n    name ") + name +
             ";\n    type timoschenko;\n    nbodies 1;\n    gravity 0.0;\n    node_distribution c2_def;\n"
             "    begin timoschenko_input;\n      filename ./fpm_" + name +
             ".dat;\n      fpm 1;\n      set 1 1;\n    end timoschenko_input;\n"
             "    begin c2_def;\n      nsec 3;\n      sec 1 0 0 0 0;\n      sec 2 0 0 -1 0;\n      sec 3 0 0 -2 0;\n"
             "    end c2_def;\n  end main_body;\n";
    m += "  begin orientation;\n    begin base;\n      mbdy a;\n      inipos 0 0 0;\n      mbdy_eulerang 0 0 0;\n"
         "    end base;\n    begin base;\n      mbdy b;\n      inipos 5 0 0;\n      mbdy_eulerang 0 0 0;\n    end base;\n"
         "  end orientation;\n  begin constraint;\n    begin fix0;\n      mbdy a;\n    end fix0;\n"
         "    begin fix0;\n      mbdy b;\n    end fix0;\n  end constraint;\nend new_wmx_structure;\nexit;\n";
    dir.write("fpm.wmx", m);
    captured_log log(dir);
    multibodyproto::readinput("fpm.wmx");
    multibodyproto::initialize();
    auto& g = global_vars::global;
    g.time_stop = 1.0;
    g.deltat = 0.5;
    g.visualization = global_vars::visualization_type{"fpm.h5", 0.0, 1.0};
    structur_type& st = *structure_typesnvars::gpstrc;
    // The set-up alone fills the beam parameters, so no header and no time step are needed here.
    visualization::init_visualization(st, gen_mbdy_link::rotorslink);
    const farray<double, 2>& a = st.body(1).visualization_beam_param;
    const farray<double, 2>& b = st.body(2).visualization_beam_param;
    ASSERT_EQ(a.size(1), 2);
    for (int e = 1; e <= 2; ++e) {
        // sqrt(8e8 / 2e13) = 6.325e-3 and sqrt(2e8 / 2e13) = 3.162e-3. The stiffness about y
        // belongs in column 2 and the one about x in column 3; the two differ in body a, so
        // swapped columns would fail.
        EXPECT_NEAR(a(e, 2), std::sqrt(8e8 / 2e13), 1e-12);  // about y: Q = K55
        EXPECT_NEAR(a(e, 3), std::sqrt(2e8 / 2e13), 1e-12);  // about x: P = K44
        EXPECT_NEAR(b(e, 2), std::sqrt(8e8 / 2e13), 1e-12);
        EXPECT_NEAR(b(e, 3), std::sqrt(8e8 / 2e13), 1e-12);
    }
}

}  // namespace
