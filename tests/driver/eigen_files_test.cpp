// Frequency and damping files, eigenvalue and eigenvector files, modal
// binary files and their loader, modal amplitude files.
#include <cstdint>
#include <cstring>

#include "analysis/compute_stability_mod.h"
#include "driver_test_support.h"

namespace {

using driver_test::DriverTest;
using driver_test::exists;
using driver_test::ra;
using driver_test::read_file;
using driver_test::read_lines;

// The comparison is exact, with no tolerance, because the binary files hold reals as 8 bytes and a
// round trip must return the same values. A NaN in either array makes it return false.
template <class A>
bool same(const A& a, const A& b) {
    // The shapes must agree before the loop, which indexes both arrays with the size of the first.
    // Two empty arrays of the same shape count as equal.
    if (!a.same_shape(b)) return false;
    for (int k = 0; k < a.size(); ++k)
        if (a.data()[k] != b.data()[k]) return false;
    return true;
}

class FreqDamp : public DriverTest {};

// A line holds the abscissa, then the frequencies of all modes, then their damping ratios, each
// right-aligned in 14 characters. Two modes give 1 + 2 * 2 = 5 fields, hence the 70 characters of
// the header.
TEST_F(FreqDamp, StructuralLayout) {
    result_data::nmodes = 2;
    system_data::npoints = 1;
    result_data::modal_oper_data.allocate(3, 1);
    result_data::modalfreq.allocate(2, 1);
    result_data::dampratio.allocate(2, 1);
    result_data::modalfreq(1, 1) = 0.25;
    result_data::dampratio(1, 1) = 1.5;
    system_data::precision = true;  // no wide variant for structural results
    filehandling_mod::filename = path("m_struc.cmb");
    filehandling_mod::savefreqdamp_cmdline();
    const auto lines = read_lines(path("m_struc.cmb"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "# Speed[rad/s]             1             2             1             2");
    EXPECT_EQ(lines[0].size(), 70u);
    // The three fields are the rotor speed (never set, so zero), the frequency of mode 1 and the
    // frequency of mode 2. The damping ratio 1.5 only follows in the fourth field.
    EXPECT_EQ(lines[1].substr(0, 42), "  0.000000E+00  0.250000E+00  0.000000E+00");

    // With one mode counted the arrays still hold two. The count decides what is written, so the
    // damping ratio of mode 1 moves up to the third field.
    result_data::nmodes = 1;
    filehandling_mod::savefreqdamp_cmdline();
    EXPECT_EQ(read_lines(path("m_struc.cmb"))[1], "  0.000000E+00  0.250000E+00  0.150000E+01");
}

// Aeroelastic lines carry three blocks instead of two: frequencies, damping ratios and real parts.
// The mode and point counts come from naemodes and nopstate, and the abscissa from the first row
// of operation_data.
TEST_F(FreqDamp, AeroelasticLayouts) {
    result_data::naemodes = 1;
    model_data::nopstate = 1;
    system_data::operation_data.allocate(3, 1);
    system_data::operation_data(1, 1) = 0.5;
    for (auto* a : {&result_data::aeroelas_freq, &result_data::aeroelas_dratio, &result_data::aeroelas_realpart})
        a->allocate(1, 1);
    // Only the real part is non-zero among the three results, so its place as the last field of
    // the line shows the order of the blocks.
    result_data::aeroelas_realpart(1, 1) = -12.25;
    filehandling_mod::aeroelas_results = true;
    filehandling_mod::filename = path("m.cmb");
    filehandling_mod::savefreqdamp_cmdline();
    auto lines = read_lines(path("m.cmb"));
    EXPECT_EQ(lines[0], "  # Wind [m/s]             1             1             1");
    EXPECT_EQ(lines[1], "  0.500000E+00  0.000000E+00  0.000000E+00 -0.122500E+02");
    // Here precision does change the file: fields grow from 14 to 30 characters. The label of 12
    // characters gets 18 spaces in front, each mode number 29, and four fields make the 120
    // characters checked below.
    system_data::precision = true;
    filehandling_mod::savefreqdamp_cmdline();
    lines = read_lines(path("m.cmb"));
    EXPECT_EQ(lines[0], std::string(18, ' ') + "# Wind [m/s]" + std::string(29, ' ') + "1" + std::string(29, ' ') + "1" +
                            std::string(29, ' ') + "1");
    EXPECT_EQ(lines[1].size(), 120u);
}

// Four modes are announced but the arrays hold two. The save must find this before it creates the
// file, so that the error flag is set and no partial table is left behind.
TEST_F(FreqDamp, MissingResultsWriteNothing) {
    result_data::nmodes = 4;
    system_data::npoints = 2;
    result_data::modal_oper_data.allocate(3, 2);
    result_data::modalfreq.allocate(2, 2);  // fewer modes than the count
    result_data::dampratio.allocate(2, 2);
    filehandling_mod::filename = path("m_struc.cmb");
    filehandling_mod::savefreqdamp_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("m_struc.cmb")));
}

class EigenFiles : public DriverTest {};

// Each operational point gets its own file, with the suffix _ops_ and the point number placed
// before the extension. Every line holds the real and imaginary part of one eigenvalue, so ndim =
// 2 gives two lines.
TEST_F(EigenFiles, ValuesPerPoint) {
    system_data::npoints = 100;
    system_data::ndim = 2;
    system_data::ceval.allocate(2, 100);
    // Point 7 is chosen so that the value must come from the matching column of ceval and end up
    // in the file with the same number.
    system_data::ceval(1, 7) = {-0.5, 12.25};
    filehandling_mod::filename = path("base_Eigenvalues.dat");
    filehandling_mod::saveeigenvalues_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    const auto l7 = read_lines(path("base_Eigenvalues_ops_7.dat"));
    ASSERT_EQ(l7.size(), 2u);
    EXPECT_EQ(l7[0], " -0.500000E+00  0.122500E+02");
    EXPECT_TRUE(exists(path("base_Eigenvalues_ops_12.dat")));
    EXPECT_TRUE(exists(path("base_Eigenvalues_ops_100.dat")));  // not "**"
}

TEST_F(EigenFiles, FolderDotsAndMissingValues) {
    std::filesystem::create_directories(path("case.a"));
    system_data::npoints = 1;
    system_data::ndim = 3;
    system_data::ceval.allocate(3, 1);
    // The folder name contains a dot as well. The extension has to be split off at the dot of the
    // file name; splitting at the first dot of the path would cut it inside case.a.
    filehandling_mod::filename = path("case.a/turbine_Eigenvalues.dat");
    filehandling_mod::saveeigenvalues_cmdline();
    EXPECT_TRUE(exists(path("case.a/turbine_Eigenvalues_ops_1.dat")));

    system_data::ndim = 4;  // more eigenvalues than stored
    filehandling_mod::saveeigenvalues_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
}

// The per-point files keep the first three characters of a longer extension,
// for the eigenvalues and the eigenvectors alike.
TEST_F(EigenFiles, ExtensionLongerThanThreeCharactersIsCut) {
    // One point and one eigenvalue are enough here, since only the names of the files matter:
    // .text becomes .tex, and no file with the full extension may appear.
    system_data::npoints = 1;
    system_data::ndim = 1;
    system_data::ceval.allocate(1, 1);
    filehandling_mod::filename = path("run_Eigenvalues.text");
    filehandling_mod::saveeigenvalues_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_TRUE(exists(path("run_Eigenvalues_ops_1.tex")));
    EXPECT_FALSE(exists(path("run_Eigenvalues_ops_1.text")));

    system_data::cevecs.allocate(1, 1, 1);
    filehandling_mod::filename = path("run_Eigenvectors.text");
    filehandling_mod::saveeigenvectors_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_TRUE(exists(path("run_Eigenvectors_ops_1_real.tex")));
    EXPECT_TRUE(exists(path("run_Eigenvectors_ops_1_imag.tex")));
    EXPECT_FALSE(exists(path("run_Eigenvectors_ops_1_real.text")));
}

// The eigenvectors of a point are split into two files, _real and _imag, which have the same
// layout. With aeroelas_results set, the number of points is nopstate.
TEST_F(EigenFiles, VectorsRealAndImaginary) {
    filehandling_mod::aeroelas_results = true;
    model_data::nopstate = 1;
    system_data::cevecs.allocate(2, 2, 1);
    system_data::cevecs(1, 1, 1) = {0.5, -0.25};
    filehandling_mod::filename = path("base_Eigenvectors_Servo.dat");
    filehandling_mod::saveeigenvectors_cmdline();
    const auto re = read_lines(path("base_Eigenvectors_Servo_ops_1_real.dat"));
    const auto im = read_lines(path("base_Eigenvectors_Servo_ops_1_imag.dat"));
    ASSERT_EQ(re.size(), 2u);
    // Fields are 24 characters wide with 16 decimals, although the test does not ask for the wide
    // format through precision. The second field is the untouched element of the same row.
    EXPECT_EQ(re[0], "  0.5000000000000000E+00  0.0000000000000000E+00");
    EXPECT_EQ(im[0], " -0.2500000000000000E+00  0.0000000000000000E+00");

    model_data::nopstate = 2;  // more points than stored
    filehandling_mod::saveeigenvectors_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
}

class ModalBinary : public DriverTest {
protected:
    // The arguments are the numbers of points, modes and degrees of freedom, in the order in which
    // they appear in the header record of the structural file.
    void structural(int n, int m, int d) { driver_test::make_structural_modes(n, m, d); }
};

// With 2 points, 1 mode and 2 degrees of freedom the header record takes 28 bytes and each point
// 56 + 40 = 96, so the file has 28 + 2 * 96 = 220 bytes.
TEST_F(ModalBinary, StructuralRecordsAndRoundTrip) {
    structural(2, 1, 2);
    system_data::blade_only = true;
    filehandling_mod::filename = path("B_struc_Modal.qnd");
    filehandling_mod::savemodaldata_cmdline();
    const std::string bytes = read_file(path("B_struc_Modal.qnd"));
    // S1 (20 bytes), then S2 (24 + 24 M) and S3 (16 M D) per point, each framed by 4-byte lengths.
    ASSERT_EQ(bytes.size(), (8u + 20u) + 2u * ((8u + 48u) + (8u + 32u)));
    // Seven integers cover the whole first record: the leading length, the five header values and
    // the trailing length. Both lengths count the data only, 5 * 4 = 20 bytes, without the markers
    // themselves.
    std::int32_t head[7];
    std::memcpy(head, bytes.data(), sizeof head);
    EXPECT_EQ(head[0], 20);
    EXPECT_EQ(head[1], 2);
    EXPECT_EQ(head[2], 1);
    EXPECT_EQ(head[3], 2);
    EXPECT_EQ(head[4], 0);   // results against rotor speed
    EXPECT_EQ(head[5], -1);  // blade only: true as all bits set
    EXPECT_EQ(head[6], 20);

    // These are held by value rather than by reference, because the next call to structural puts
    // other results into the same globals and the loader then fills them again.
    const auto freq = result_data::modalfreq;
    const auto real = result_data::realmode;
    const auto oper = result_data::modal_oper_data;
    // Points and modes differ from the file, so the loader has to resize the arrays as well as
    // fill them. The degrees of freedom stay at 2, since a file with another number is refused.
    structural(3, 2, 2);  // other results in memory
    system_data::blade_only = false;
    filehandling_mod::loadmodaldata();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(system_data::npoints, 2);
    EXPECT_EQ(result_data::nmodes, 1);
    EXPECT_TRUE(system_data::blade_only);
    EXPECT_TRUE(same(result_data::modalfreq, freq));
    EXPECT_TRUE(same(result_data::realmode, real));
    EXPECT_TRUE(same(result_data::modal_oper_data, oper));
    // The loader also sets omega2, to the rotor speed of the last point read, here point 2.
    EXPECT_EQ(result_data::omega2, oper(1, 2));
}

TEST_F(ModalBinary, StructuralFileWithoutPoints) {
    // S1 alone; loading it leaves the rotor speed of the last point as it was.
    structural(0, 2, 2);
    filehandling_mod::filename = path("B_struc_Modal.qnd");
    filehandling_mod::savemodaldata_cmdline();
    EXPECT_EQ(read_file(path("B_struc_Modal.qnd")).size(), 8u + 20u);
    result_data::omega2 = 3.5;
    // A value other than zero is needed here, or the check after loading could not tell a count
    // read from the file from one left alone.
    system_data::npoints = 4;
    filehandling_mod::loadmodaldata();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(system_data::npoints, 0);
    EXPECT_EQ(result_data::nmodes, 2);
    EXPECT_EQ(result_data::omega2, 3.5);
}

// Three refusals share one rule: the error flag is raised and npoints keeps the value 7 it had
// before the call. The intact header says 2 points, so a loader that stored the header before
// checking the rest would be caught.
TEST_F(ModalBinary, LoaderRefusesFilesThatDoNotFit) {
    structural(2, 1, 2);
    filehandling_mod::filename = path("B_struc_Modal.qnd");
    filehandling_mod::savemodaldata_cmdline();
    const std::string good = read_file(path("B_struc_Modal.qnd"));

    // Another number of degrees of freedom.
    system_data::ndofs = 3;
    system_data::npoints = 7;
    filehandling_mod::loadmodaldata();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(system_data::npoints, 7);

    // A truncated file changes nothing and ends nothing.
    system_data::ndofs = 2;
    // The flag is still set from the previous refusal. Without this reset the next check would
    // pass on the old value, whatever the loader did.
    quenmarglobals::error_flag = false;
    // The last record of the file takes 40 bytes, so removing 10 cuts off its trailing length and
    // 6 bytes of its data. Everything before it remains readable, and the damage shows only at the
    // very end.
    driver_test::write_text(path("B_struc_Modal.qnd"), good.substr(0, good.size() - 10));
    filehandling_mod::loadmodaldata();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(system_data::npoints, 7);

    // A missing file is reported and never created.
    quenmarglobals::error_flag = false;
    filehandling_mod::filename = path("none.qnd");
    filehandling_mod::loadmodaldata();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("none.qnd")));
    EXPECT_EQ(log_lines().back(), "Error opening " + path("none.qnd"));
}

// Besides the modal results the aeroelastic file carries the state of the blade at each point,
// down to element displacements and section loads. One value is set at each level, always at point
// 2 where the quantity has points, then wiped and read back.
TEST_F(ModalBinary, AeroelasticRoundTripWithBladeSnapshot) {
    driver_test::make_blade_model(2, 2, 1, 3);
    system_data::naerostates_ds = 1;
    system_data::naeroforces = 2;
    result_data::naemodes = 1;
    system_data::operation_data.allocate(3, 2);
    system_data::operation_data(1, 2) = 11.0;
    // The order matters: the counts and operating data are in place before this call, and the
    // results are written after it. The test itself allocates none of the result arrays.
    compute_stability_mod::init_compute_stability();
    result_data::aeroelas_freq(1, 2) = 0.7;
    result_data::force_immo(2, 1, 2) = -3.0;
    // This is a reference into the model, and the checks after loading read through it. The loader
    // therefore has to fill the existing operational states in place; replacing them would leave
    // the reference dangling.
    auto& o2 = model_data::substructure(3).opstate(2);
    o2.torque = 123.0;
    o2.body_kine(1).element_kine(2).steady_dofs(1) = 0.01;
    o2.body_aero_state(1).aerosec_state(1).moment = 9.0;
    filehandling_mod::aeroelas_results = true;
    filehandling_mod::filename = path("B_Modal.qmd");
    filehandling_mod::savemodaldata_cmdline();
    ASSERT_FALSE(quenmarglobals::error_flag);
    // Records: 1 + 3P, then per point 2 + (3 + 8 NE + 6 NS).
    const std::string bytes = read_file(path("B_Modal.qmd"));
    // The loop walks from record to record using the leading length: n bytes of data plus two
    // 4-byte markers. It trusts that length and does not compare it with the trailing one.
    std::size_t pos = 0, records = 0;
    while (pos < bytes.size()) {
        std::int32_t n;
        std::memcpy(&n, bytes.data() + pos, 4);
        pos += 8 + static_cast<std::size_t>(n);
        ++records;
    }
    // With 2 points, 2 elements and 1 section this is 1 + 6 + 2 * (2 + 3 + 16 + 6) = 61 records.
    EXPECT_EQ(records, 1u + 3u * 2u + 2u * (2u + 3u + 8u * 2u + 6u * 1u));

    // The stored values are wiped so that the checks below can only succeed on what the loader
    // brings back from the file.
    o2.torque = 0.0;
    o2.body_kine(1).element_kine(2).steady_dofs(1) = 0.0;
    o2.body_aero_state(1).aerosec_state(1).moment = 0.0;
    result_data::aeroelas_freq(1, 2) = 0.0;
    result_data::force_immo(2, 1, 2) = 0.0;
    // The real parts are not saved, so a leftover from earlier results would not belong to the
    // loaded modes. The loader has to reset them to zero, which the 5.0 makes visible.
    result_data::aeroelas_realpart(1, 1) = 5.0;
    filehandling_mod::loadmodaldata();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(o2.torque, 123.0);
    EXPECT_EQ(o2.body_kine(1).element_kine(2).steady_dofs(1), 0.01);
    EXPECT_EQ(o2.body_aero_state(1).aerosec_state(1).moment, 9.0);
    EXPECT_EQ(result_data::aeroelas_freq(1, 2), 0.7);
    EXPECT_EQ(result_data::force_immo(2, 1, 2), -3.0);
    EXPECT_EQ(result_data::aeroelas_realpart(1, 1), 0.0);  // not in the file
    EXPECT_EQ(system_data::operation_data(1, 2), 11.0);
    EXPECT_EQ(system_data::npoints, 2);

    // A model with fewer operational states cannot take the file.
    driver_test::make_blade_model(1, 2, 1, 3);
    // The file holds 2 points and the model now has 1 state. The reference o2 belongs to the
    // earlier model and must not be used from here on.
    filehandling_mod::loadmodaldata();
    EXPECT_TRUE(quenmarglobals::error_flag);
}

// Two different cases: without an opened file the save leaves no file, and with one opened but the
// results missing it also raises the error flag. In neither case may an empty binary file appear.
TEST_F(ModalBinary, NothingWithoutResults) {
    filehandling_mod::filename = path("B_Modal.qmd");
    filehandling_mod::file_opened = false;
    filehandling_mod::savemodaldata_cmdline();
    EXPECT_FALSE(exists(path("B_Modal.qmd")));

    filehandling_mod::file_opened = true;
    filehandling_mod::aeroelas_results = true;
    model_data::nopstate = 2;
    result_data::naemodes = 3;
    result_data::aeroelas_freq.deallocate();
    filehandling_mod::savemodaldata_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("B_Modal.qmd")));
}

TEST_F(ModalBinary, NoAmplitudeFilesWithoutTheTurbineModel) {
    // Mode shapes without a model to map them on: the tables cannot be
    // written, and no amplitude or binary file stays behind.
    structural(1, 1, 2);
    filehandling_mod::filename = path("B_struc.amp");
    filehandling_mod::savemodalamp_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("B_struc.amp")));
    EXPECT_FALSE(exists(path("B_struc.bin")));
    EXPECT_FALSE(exists(path("B_struc_force.bin")));
}


TEST_F(FreqDamp, LineLengthsAndAbscissa) {
    // Structural: 3 points, 10 modes: 4 lines of 21 fields of 14 characters.
    result_data::nmodes = 10;
    system_data::npoints = 3;
    result_data::modal_oper_data.allocate(3, 3);
    result_data::modal_oper_data(1, 2) = 1.25;  // rotor speed
    result_data::modal_oper_data(3, 2) = 11.0;  // wind speed
    result_data::modalfreq.allocate(10, 3);
    result_data::dampratio.allocate(10, 3);
    result_data::dampratio(10, 2) = -0.5;
    filehandling_mod::filename = path("m_struc.cmb");
    filehandling_mod::savefreqdamp_cmdline();
    auto lines = read_lines(path("m_struc.cmb"));
    ASSERT_EQ(lines.size(), 4u);
    for (const auto& l : lines) EXPECT_EQ(l.size(), 294u);
    EXPECT_EQ(lines[2].substr(0, 14), "  0.125000E+01");
    EXPECT_EQ(lines[2].substr(280), " -0.500000E+00");

    // This flag switches the abscissa from the first row of modal_oper_data (1.25) to the third
    // (11.0), and the label of the first column with it.
    system_data::modal_vs_wind = true;
    filehandling_mod::savefreqdamp_cmdline();
    lines = read_lines(path("m_struc.cmb"));
    EXPECT_EQ(lines[0].substr(0, 28), "  # Wind [m/s]             1");
    EXPECT_EQ(lines[2].substr(0, 14), "  0.110000E+02");

    // Aeroelastic with full precision: 5 points, 10 modes: 6 lines of 31
    // fields of 30 characters.
    result_data::naemodes = 10;
    // An aeroelastic line has 1 + 3 * 10 = 31 fields of 30 characters, 930 in all. The last one,
    // from 30 * 30 = 900 on, is the real part of mode 10, and lines[5] is point 5.
    model_data::nopstate = 5;
    system_data::operation_data.allocate(3, 5);
    system_data::operation_data(1, 5) = 25.0;
    for (auto* a : {&result_data::aeroelas_freq, &result_data::aeroelas_dratio, &result_data::aeroelas_realpart})
        a->allocate(10, 5);
    result_data::aeroelas_realpart(10, 5) = -0.125;
    system_data::precision = true;
    filehandling_mod::aeroelas_results = true;
    filehandling_mod::filename = path("m.cmb");
    filehandling_mod::savefreqdamp_cmdline();
    lines = read_lines(path("m.cmb"));
    ASSERT_EQ(lines.size(), 6u);
    for (const auto& l : lines) EXPECT_EQ(l.size(), 930u);
    EXPECT_EQ(lines[0].substr(0, 60), ra("# Wind [m/s]", 30) + ra("1", 30));
    EXPECT_EQ(lines[5].substr(0, 30), ra("0.2500000000000000E+02", 30));
    EXPECT_EQ(lines[5].substr(900), ra("-0.1250000000000000E+00", 30));

    // No points: the header alone.
    model_data::nopstate = 0;
    // The result arrays still hold five points, so it is the count, not the size of the arrays,
    // that sets the number of lines.
    filehandling_mod::savefreqdamp_cmdline();
    EXPECT_EQ(read_lines(path("m.cmb")).size(), 1u);
}

// Little-endian bytes of 4-byte integers and 8-byte reals, framed as one record.
std::string record(const std::vector<std::int32_t>& ints, const std::vector<double>& reals) {
    // The bytes are built by shifting rather than by copying memory, so the expected text does not
    // depend on the byte order of the machine. Integers go first, then reals, whatever the record.
    std::string data;
    for (std::int32_t v : ints)
        for (int b = 0; b < 4; ++b) data.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xff));
    for (double x : reals) {
        std::uint64_t u;
        // Copying the bits into an integer of the same size is the defined way to get at the
        // representation of a double; a pointer cast would break the aliasing rules.
        std::memcpy(&u, &x, 8);
        for (int b = 0; b < 8; ++b) data.push_back(static_cast<char>((u >> (8 * b)) & 0xff));
    }
    // The length counts the data alone and is repeated at both ends. Five integers give 20 and a
    // record of 28 bytes; two empty lists give 0 and a record of 8 zero bytes.
    const std::int32_t n = static_cast<std::int32_t>(data.size());
    std::string marker;
    for (int b = 0; b < 4; ++b) marker.push_back(static_cast<char>((static_cast<std::uint32_t>(n) >> (8 * b)) & 0xff));
    return marker + data + marker;
}

// Comparing whole files byte by byte fixes the order of the records and of the values in them,
// which a round trip alone cannot do: a swap made in both the writer and the loader would cancel
// out.
TEST_F(ModalBinary, NoModesStillWritesEveryRecord) {
    // Structural, one point, no modes: S1, S2 with the operating values only, S3 empty.
    system_data::npoints = 1;
    result_data::nmodes = 0;
    system_data::ndofs = 2;
    system_data::modal_vs_wind = true;
    result_data::modal_oper_data.allocate(3, 1);
    result_data::modal_oper_data(1, 1) = 1.5;
    result_data::modal_oper_data(2, 1) = -0.25;
    result_data::modal_oper_data(3, 1) = 9.0;
    // Arrays with zero modes still have to be allocated with one column per point, so that their
    // shape agrees with the counts.
    for (auto* a : {&result_data::modalfreq, &result_data::dampratio, &result_data::struct_modalmass})
        a->allocate(0, 1);
    result_data::realmode.allocate(2, 0, 1);
    result_data::imagmode.allocate(2, 0, 1);
    filehandling_mod::filename = path("B_struc_Modal.qnd");
    filehandling_mod::savemodaldata_cmdline();
    EXPECT_EQ(read_file(path("B_struc_Modal.qnd")),
              record({1, 0, 2, -1, 0}, {}) + record({}, {1.5, -0.25, 9.0}) + record({}, {}));

    // All values checked below are changed first. The 3 modes in particular must be replaced by
    // the 0 of the file, which is a valid count and not a sign of missing data.
    result_data::modal_oper_data(1, 1) = 0.0;
    system_data::modal_vs_wind = false;
    result_data::nmodes = 3;
    filehandling_mod::loadmodaldata();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(result_data::nmodes, 0);
    EXPECT_TRUE(system_data::modal_vs_wind);
    EXPECT_EQ(result_data::modal_oper_data(1, 1), 1.5);
    EXPECT_EQ(result_data::modalfreq.size(1), 0);
    EXPECT_EQ(result_data::omega2, 1.5);

    // Aeroelastic, one point, no modes, a blade substructure without bodies:
    // A1, A2, empty A3 and A4, then B1 and B2 of the point.
    driver_test::make_blade_model(1, 0, 0, 2);
    // Without bodies the records for elements and sections drop out, and only the two of the
    // substructure itself remain: the three lead values, and the ten operating values and loads.
    model_data::substructure(3).nbodies = 0;
    auto& o = model_data::substructure(3).opstate(1);
    o.lead_values(2) = 7.0;
    o.wind_speed = 10.0;
    o.rotor_speed = 1.0;
    o.pitch = -0.1;
    o.rotor_radius = 40.0;
    o.aero_power = 1.0e6;
    o.thrust = 2.0e5;
    o.torque = 1.0e6;
    o.pitch_moment = 3.0;
    o.flap_moment = 4.0;
    o.edge_moment = 5.0;
    result_data::naemodes = 0;
    system_data::operation_data.allocate(3, 1);
    system_data::operation_data(1, 1) = 10.0;
    system_data::operation_data(2, 1) = -0.1;
    system_data::operation_data(3, 1) = 1.0;
    compute_stability_mod::init_compute_stability();
    system_data::blade_only = true;
    filehandling_mod::aeroelas_results = true;
    filehandling_mod::filename = path("B_Blade_Modal.qmd");
    filehandling_mod::savemodaldata_cmdline();
    // Six records are expected: four modal ones, two of them empty, then the two of the blade. The
    // header has four integers here against five in the structural file.
    EXPECT_EQ(read_file(path("B_Blade_Modal.qmd")),
              record({1, 0, 2, -1}, {}) + record({}, {10.0, -0.1, 1.0}) + record({}, {}) + record({}, {}) +
                  record({}, {0.0, 7.0, 0.0}) +
                  record({}, {10.0, 1.0, -0.1, 40.0, 1.0e6, 2.0e5, 1.0e6, 3.0, 4.0, 5.0}));
}

}  // namespace
