// Beam data, blade geometry, profile coefficient names and aerodynamic
// point files against their layouts.
#include "analysis/model_dynamic_stall_mod.h"
#include "driver_test_support.h"

namespace {

using driver_test::DriverTest;
using driver_test::exists;
using driver_test::fields;
using driver_test::make_blade_model;
using driver_test::quarter_turn;
using driver_test::read_lines;

// Checks the text files written by the beam, blade geometry, aerodynamic point and profile
// coefficient save commands. The layout tests fill the global model by hand: make_blade_model
// builds it, references into substructure 3 then set distinctive values, filename names the
// output, and a _cmdline routine writes it. The lines read back are compared whole, so a changed
// title, width or digit fails. The routines take no arguments and report through
// quenmarglobals::error_flag, so model and filename must be set before each call. Several tests
// derive their expected output names from filename.
class ModelFiles : public DriverTest {};

// No make_blade_model call comes first, so the command has nothing to write. Raising the flag is
// not enough: the output must not be created either.
TEST_F(ModelFiles, BeamDataRefusedWithoutModel) {
    filehandling_mod::filename = path("rotor.bea");
    filehandling_mod::savebeamdata_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("rotor.bea")));
}

TEST_F(ModelFiles, ProfileNames) {
    EXPECT_EQ(filehandling_mod::profile_file_name("turbine", 1, 0.0, "pcs"), "turbine_1_at_0.000m.pcs");
    EXPECT_EQ(filehandling_mod::profile_file_name("turbine", 2, 40.125, "pcs"), "turbine_2_at_40.125m.pcs");
    EXPECT_EQ(filehandling_mod::profile_file_name("turbine", 3, 12.5, "pcs"), "turbine_3_at_12.500m.pcs");
    // Rounding to three decimals carries into a sixth integer digit, and the name must grow with
    // it.
    EXPECT_EQ(filehandling_mod::profile_file_name("turbine", 999, 99999.9995, "pcs"), "turbine_999_at_100000.000m.pcs");
    EXPECT_EQ(filehandling_mod::profile_file_name("turbine", 1, -0.25, "pcs"), "turbine_1_at_-0.250m.pcs");
    // The dot in the directory a.b must not be taken for the start of an extension.
    EXPECT_EQ(filehandling_mod::profile_file_name("./runs/a.b/turbine", 1, 0.0, "pcs"),
              "./runs/a.b/turbine_1_at_0.000m.pcs");
    // Numbers beyond the usual widths stay distinct.
    EXPECT_EQ(filehandling_mod::profile_file_name("t", 1000, 0.0, "pcs"), "t_1000_at_0.000m.pcs");
    EXPECT_EQ(filehandling_mod::profile_file_name("t", 1, 1234567.0, "pcs"), "t_1_at_1234567.000m.pcs");
    EXPECT_EQ(filehandling_mod::profile_file_name("t", 1, -100000.0, "pcs"), "t_1_at_-100000.000m.pcs");
}

TEST_F(ModelFiles, ProfilesWithoutAirfoilFunctionsLeaveNoFile) {
    // Two sections are present but no airfoil functions are set up, so the command must fail
    // before it creates the first profile file.
    make_blade_model(0, 1, 2);
    filehandling_mod::filename = path("turbine.pcs");
    filehandling_mod::saveprofilecoeffs_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("turbine_1_at_0.000m.pcs")));

    // No sections: no file, no error, and the section context left at 1.
    quenmarglobals::error_flag = false;
    // The flag was cleared by hand just before, so the check after this save sees only this call.
    // The filename is still turbine.pcs.
    make_blade_model(0, 1, 0);
    // Starting from 7 makes the later check for 1 meaningful: the save itself has to set the
    // index, even with no section to visit.
    model_dynamic_stall_mod::iap = 7;
    filehandling_mod::saveprofilecoeffs_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(model_dynamic_stall_mod::iap, 1);
    EXPECT_FALSE(exists(path("turbine_1_at_0.000m.pcs")));

    // A base part longer than 256 characters is an error, not a cut name.
    filehandling_mod::filename = path(std::string(300, 'a') + ".pcs");
    make_blade_model(0, 1, 2);
    filehandling_mod::saveprofilecoeffs_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
}


// Nineteen titles in column order. The plot file swaps the first three for its own and reuses the
// rest from index 3, so inserting or moving a title among the first three also shifts that offset.
const std::vector<std::string> beam_titles = {
    " # Elem. no.",    "Length [m]",      "Curve s [m]",     "m [kg/m]",        "x_cg_elem [m]",
    "y_cg_elem [m]",   "rI about x [m]",  "rI about y [m]",  "Mass pitch [deg]", "x_sh_elem [m]",
    "y_sh_elem [m]",   "E-modulus [GPa]", "G-modulus [GPa]", "I about x [m^4]", "I about y [m^4]",
    "K torsion [m^4]", "k_x shear [-]",   "k_y shear [-]",   "Area [m^2]"};


TEST_F(ModelFiles, BeamFilesByteForByte) {
    make_blade_model(0, 1, 0);
    auto& e = model_data::substructure(3).body_data(1).element_data(1);
    e.length = 1.5;
    e.s_end = 1.5;
    e.mass_per_length = 250.25;
    e.x_cg = 0.1;
    e.y_cg = -0.2;
    e.ri_x = 0.3;
    e.ri_y = 0.4;
    e.inertia_axis_angle = 0.5;  // 28.647889 deg
    e.x_sc = 0.05;
    e.y_sc = -0.05;
    // Given in Pa but printed in GPa: 2.1e11 becomes 210.000000, and 8.0e10 below becomes
    // 80.000000.
    e.e_mod = 2.1e11;
    e.g_mod = 8.0e10;
    e.i_x = 0.0025;
    // Small enough to tell the two number formats apart: the main table prints 0.400000E-06, the
    // plot table's six fixed decimals print 0.000000.
    e.i_y = 4.0e-7;
    e.i_z = 1.5e-3;
    e.k_x = 0.5;
    e.k_y = 0.6;
    e.area = 0.02;
    // State 0 supplies the position and orientation that the file lists as the unloaded blade.
    auto& ek = model_data::substructure(3).opstate(0).body_kine(1).element_kine(1);
    // The unit vectors are the columns of the rotation: e1 = (0,1,0), e2 = (-1,0,0), e3 = (0,0,1).
    // As the matrix is not symmetric, a transposed output would fail.
    ek.rotation = quarter_turn();
    ek.position(1) = 1.0;
    ek.position(2) = 2.0;
    ek.position(3) = 3.0;
    filehandling_mod::filename = path("rotor.bea");
    filehandling_mod::savebeamdata_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);

    // The ten columns from mass to G-modulus, formatted alike in both beam files and so shared by
    // the expected rows.
    const std::vector<std::string> props = {"250.250000", "0.100000", "-0.200000", "0.300000", "0.400000",
                                            "28.647889",  "0.050000", "-0.050000", "210.000000", "80.000000"};
    std::vector<std::string> row = {"1", "1.500000", "1.500000"};
    row.insert(row.end(), props.begin(), props.end());
    for (const char* v : {"0.250000E-02", "0.400000E-06", "0.150000E-02", "0.500000", "0.600000", "0.020000"})
        row.push_back(v);
    const std::string dashes(18, '-');
    const std::vector<std::string> expected = {
        "Bodies of substructure no.  1",
        "Bodies of substructure no.  2",
        "Bodies of substructure no.  3",
        "Elements of body no.  1",
        fields(beam_titles, 18),
        fields(row, 18),
        std::string(81, '-'),
        "Position and orientation of elements in substructure coordinates (unloaded blade)",
        "Bodies of substructure no.  1",
        "Bodies of substructure no.  2",
        "Bodies of substructure no.  3",
        "Elements of body no.  1",
        fields({" # Elem. no.", "Position [m]", "Vector e1 [-]", "Vector e2 [-]", "Vector e3 [-]"}, 18),
        fields({"1", "1.000000", "0.000000", "-1.000000", "0.000000"}, 18),
        fields({"", "2.000000", "1.000000", "0.000000", "0.000000"}, 18),
        fields({"", "3.000000", "0.000000", "0.000000", "1.000000"}, 18),
        fields({dashes, dashes, dashes, dashes, dashes}, 18)};
    EXPECT_EQ(read_lines(path("rotor.bea")), expected);

    std::vector<std::string> plot_titles = {" # Elem. no.", "Radius [m]", "Curve s [m]"};
    plot_titles.insert(plot_titles.end(), beam_titles.begin() + 3, beam_titles.end());
    // The plot file has two rows per element, one for each end: curve s runs from 0 to 1.5 while
    // the second column stays the same.
    std::vector<std::string> start = {"1", "1.500000", "0.000000"}, end = {"1", "1.500000", "1.500000"};
    // Iterates over pointers so that the values are appended to start and end themselves, not to
    // copies.
    for (auto* r : {&start, &end}) {
        r->insert(r->end(), props.begin(), props.end());
        for (const char* v : {"0.002500", "0.000000", "0.001500", "0.500000", "0.600000", "0.020000"})
            r->push_back(v);
    }
    const std::vector<std::string> plot = {"# Bodies of substructure no.  1", "# Bodies of substructure no.  2",
                                           "# Bodies of substructure no.  3", "# Elements of body no.  1",
                                           fields(plot_titles, 18),          fields(start, 18),
                                           fields(end, 18)};
    // The same save call also writes this second file, with _plot put before the extension.
    EXPECT_EQ(read_lines(path("rotor_plot.bea")), plot);
}

TEST_F(ModelFiles, BladeGeometryByteForByte) {
    make_blade_model(0, 1, 1);
    auto& s3 = model_data::substructure(3);
    // The leading edge lies a quarter chord ahead of the section position and the trailing edge
    // three quarters behind: 0 + 0.5 and 0 - 1.5 for a chord of 2.
    s3.body_aero_data(1).aerosec_data(1).chord = 2.0;
    s3.opstate(0).body_aero_state(1).aerosec_state(1).position(3) = 10.0;
    auto& e = s3.body_data(1).element_data(1);
    // Moves the second structural row along e3, so z goes from 3 to 5 while x and y stay.
    e.length = 2.0;
    e.x_cg = 0.5;
    e.y_cg = 0.25;
    e.x_sc = -0.1;
    e.y_sc = 0.2;
    auto& ek = s3.opstate(0).body_kine(1).element_kine(1);
    // With e1 = (0,1,0) and e2 = (-1,0,0), CG is (1 - 0.25, 2 + 0.5, 3) = (0.75, 2.5, 3) and SH is
    // (1 - 0.2, 2 - 0.1, 3) = (0.8, 1.9, 3).
    ek.rotation = quarter_turn();
    ek.position(1) = 1.0;
    ek.position(2) = 2.0;
    ek.position(3) = 3.0;
    filehandling_mod::filename = path("rotor.geo");
    filehandling_mod::savebladegeometry_cmdline();
    // Chord vector (1,0,0), c = 2, a = (0,0,10): LE (0.5,0,10), TE (-1.5,0,10).
    EXPECT_EQ(read_lines(path("rotor_aero.geo")),
              (std::vector<std::string>{
                  fields({" # LE x [m]", "LE y [m]", "LE z [m]", "TE x [m]", "TE y [m]", "TE z [m]", "AC x [m]",
                          "AC y [m]", "AC z [m]"},
                         18),
                  fields({"0.500000", "0.000000", "10.000000", "-1.500000", "0.000000", "10.000000", "0.000000",
                          "0.000000", "10.000000"},
                         18)}));
    // p = (1,2,3): CG = p + 0.5 e1 + 0.25 e2, SH = p - 0.1 e1 + 0.2 e2; the end 2 further along e3.
    EXPECT_EQ(read_lines(path("rotor_struct.geo")),
              (std::vector<std::string>{
                  fields({" # EA x [m]", "EA y [m]", "EA z [m]", "CG x [m]", "CG y [m]", "CG z [m]", "SH x [m]",
                          "SH y [m]", "SH z [m]"},
                         18),
                  fields({"1.000000", "2.000000", "3.000000", "0.750000", "2.500000", "3.000000", "0.800000",
                          "1.900000", "3.000000"},
                         18),
                  fields({"1.000000", "2.000000", "5.000000", "0.750000", "2.500000", "5.000000", "0.800000",
                          "1.900000", "5.000000"},
                         18)}));
}

TEST_F(ModelFiles, AerodynamicPointsByteForByte) {
    make_blade_model(0, 2, 2);
    auto& s3 = model_data::substructure(3);
    // Only section 2 is changed. Section 1 keeps the values from make_blade_model, which the
    // expected rows show as element 1, chord 1 and an identity rotation.
    auto& sd = s3.body_aero_data(1).aerosec_data(2);
    sd.ielem = 2;
    sd.zrel = 0.5;
    sd.s = 3.0;
    sd.chord = 1.25;
    // The two offsets fill the x and y rows of the position in the element; the z row comes from
    // zrel times the element length.
    sd.offset(1) = 0.1;
    sd.offset(2) = -0.05;
    // Stored as a fraction and printed in percent: 0.241 becomes 24.100000.
    sd.rel_thickness = 0.241;
    auto& st = s3.opstate(0).body_aero_state(1).aerosec_state(2);
    st.position(1) = 0.5;
    st.position(2) = -0.25;
    st.position(3) = 3.0;
    st.rotation = quarter_turn();
    filehandling_mod::filename = path("rotor.aeo");
    filehandling_mod::saveaeropointdata_cmdline();
    const std::string zero = "0.000000", one = "1.000000";
    // Six columns of 18 characters; this rule closes the three rows of each section.
    const std::string dashes(108, '-');
    const std::vector<std::string> expected = {
        fields({" # Aero. point no.", "Elem no. [-]", "Elem. coord. [-]", "Curve s [m]", "Chord [m]", "Thickness [%]"},
               18),
        fields({"1", "1", zero, zero, one, zero}, 18),
        fields({"2", "2", "0.500000", "3.000000", "1.250000", "24.100000"}, 18),
        std::string(81, '-'),
        "Position and orientation of chords in substructure coordinates (unloaded blade)",
        fields({" # Aero. point no.", "Pos. in elem. [m]", "Pos. in subst. [m]", "Vector e1 [-]", "Vector e2 [-]",
                "Vector e3 [-]"},
               18),
        fields({"1", zero, zero, one, zero, zero}, 18),
        fields({"", zero, zero, zero, one, zero}, 18),
        fields({"", zero, zero, zero, zero, one}, 18),
        dashes,
        // Section 2 sits half-way along element 2 (2 m long): 0.5 * 2 + 0.
        fields({"2", "0.100000", "0.500000", zero, "-1.000000", zero}, 18),
        fields({"", "-0.050000", "-0.250000", one, zero, zero}, 18),
        fields({"", one, "3.000000", zero, zero, one}, 18),
        dashes};
    EXPECT_EQ(read_lines(path("rotor.aeo")), expected);
}

}  // namespace
