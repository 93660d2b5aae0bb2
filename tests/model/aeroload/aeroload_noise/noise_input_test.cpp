// The aero_noise sub-block: commands, range handling, the observer and
// serration tables, the end-of-block checks and the master switch.
#include <gtest/gtest.h>

#include <string>

#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/genout/genout_tools.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

using aeroload_noise::tanid;
using test_support::captured_log;
using test_support::scratch_dir;

// A sub-block written to a model file whose opening line has been read.
struct snippet {
    masterfile_type main;
    // Points at this object's own member, so a copied snippet would still refer to the original
    // and would close the unit a second time.
    masterfile_type* mf = &main;
    line_type line;
    snippet(const scratch_dir& dir, const std::string& text) {
        main.name = dir.write("noise.htc", "begin aero_noise ;\n" + text);
        main.unit = 97971;
        units::open(main.unit, main.name, units::action::read);
        genout_tools::readline(mf, line, -1);
    }
    ~snippet() { units::close(main.unit); }
};

class NoiseInput : public ::testing::Test {
protected:
    // The parsed input lives in the global tanid. It is reset before and after each test so that
    // no setting reaches another test.
    void SetUp() override { tanid = aeroload_noise::noise_input_type{}; }
    void TearDown() override { tanid = aeroload_noise::noise_input_type{}; }
    // Reads the block and returns the log it wrote.
    std::string read(const std::string& text) {
        // The log capture is set up before the parser runs, and its text is taken before either
        // local object is destroyed. The function does not reset tanid, so a second call within a
        // test continues from the stored state; tests that loop over rows reset it themselves.
        captured_log log(dir, 97972);
        snippet s(dir, text);
        aeroload_noise::aeronoise_input(s.mf);
        // Saved here because the snippet and its line counter are gone once the function returns.
        line_after = s.main.line_nr;
        return log.text();
    }
    scratch_dir dir;
    int line_after = 0;
};

bool has(const std::string& log, const std::string& what) { return log.find(what) != std::string::npos; }

TEST_F(NoiseInput, EmptyBlockIsIncomplete) {
    const std::string log = read("end aero_noise ;\nafter ;\n");
    // The whole log is compared, so an extra or missing message fails too. The root name is
    // printed as a field of 256 characters: the 8 letters of aeroload and 248 blanks.
    const std::string expected =
        " In aero. noise input, octave bandwidth not defined: Assumed value=           3\n"
        " In aero. noise input: observer location not present\n"
        " In aero. noise, output root file name not defined: Assumed value=aeroload" +
        std::string(248, ' ') +
        "\n"
        " *** ERROR * Not all needed aerodynamic noise commands present\n"
        "           * All aerodynamic noise modelling is de-activated!!!\n";
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_EQ(line_after, 2);  // the end line is the last one read
}

TEST_F(NoiseInput, SingleObserverIsComplete) {
    // One observer is enough to activate the noise code, as the other gaps are filled with assumed
    // values. The upper-case END also shows that the closing command is matched without regard to
    // case.
    const std::string log = read("xyz_observer 100 0 -2 ;\nEND ;\n");
    EXPECT_TRUE(has(log, " Aerodynamic noise commands read with success\n"));
    EXPECT_FALSE(has(log, "ERROR"));
    EXPECT_TRUE(tanid.noise_active);
    EXPECT_EQ(tanid.nobs, 1);
    EXPECT_EQ(tanid.xobs(1), 100.0);
    EXPECT_EQ(tanid.zobs(1), -2.0);
}

TEST_F(NoiseInput, AllCommandsStored) {
    // The block is made complete on purpose: each model that needs a table or turbulence data gets
    // it, and the frequency limits follow noise_mode 4. That is why the log may hold neither a
    // warning nor an assumed value.
    const std::string log = read(
        "noise_mode 4 ;\nnoise_start_end_time 10 20 ;\nnoise_deltat 0.05 ;\nnoise_azimuth_sectors 32 ;\n"
        "atmospheric_pressure 100000 ;\ntemperature 15 ;\noctave_bandwidth 24 ;\nspl_min_max_frq 50 5000 ;\n"
        "turbulent_inflow_noise 1 ;\ninflow_turbulence_intensity 12 ;\ninflow_turbulence_lengthscale 30 ;\n"
        "turbulent_inflow_thickness_correction 1 ;\ntrailing_edge_noise 1 ;\nbldata_filename ./Data/BL_Tab.dat ;\n"
        "stall_noise 2 ;\nstall_separation 3 0.4 ;\ntip_noise 1 ;\nloading_noise 2 ;\n"
        "loading_data_filename ./Data/LT.DAT ;\nxyz_observer 1 2 -3 ;\noutput_filename Rotor_A ;\nend ;\n");
    EXPECT_TRUE(tanid.noise_active) << log;
    EXPECT_FALSE(has(log, "WARNING"));
    EXPECT_FALSE(has(log, "Assumed"));
    EXPECT_EQ(tanid.noise_mode, 4);
    EXPECT_EQ(tanid.noise_start_time, 10.0);
    EXPECT_EQ(tanid.noise_end_time, 20.0);
    EXPECT_EQ(tanid.noise_deltat, 0.05);
    EXPECT_EQ(tanid.noise_azimuth_sectors, 32);
    EXPECT_EQ(tanid.atmospheric_pressure, 100000.0);
    EXPECT_EQ(tanid.temperature, 15.0);
    EXPECT_EQ(tanid.octave_bandwidth, 24);
    EXPECT_EQ(tanid.fmin, 50.0);
    EXPECT_EQ(tanid.fmax, 5000.0);
    EXPECT_EQ(tanid.ti_model_type, 1);
    EXPECT_EQ(tanid.inflow_turbulence_intensity, 12.0);
    EXPECT_EQ(tanid.inflow_turbulence_lengthscale, 30.0);
    EXPECT_EQ(tanid.turbulent_inflow_thickness_correction, 1);
    EXPECT_EQ(tanid.te_model_type, 1);
    EXPECT_EQ(tanid.bldata_filename, "./Data/BL_Tab.dat");  // the case as written
    EXPECT_EQ(tanid.st_model_type, 2);
    EXPECT_EQ(tanid.stall_seploc, 3);
    EXPECT_EQ(tanid.stall_xsep, 0.4);
    EXPECT_EQ(tanid.tp_model_type, 1);
    EXPECT_EQ(tanid.lt_model_type, 2);
    EXPECT_EQ(tanid.loading_data_filename, "./Data/LT.DAT");
    EXPECT_EQ(tanid.output_filename, "Rotor_A");
}

// Integer commands take the number truncated toward zero, with their range
// handling.
TEST_F(NoiseInput, IntegerCommandsAndRanges) {
    // One command line, the three settings expected after it, and a piece of the log to look for,
    // or null when no message is checked. Settings the command does not touch are listed with
    // their defaults 1, 16 and 3.
    struct row {
        const char* line;
        int mode, sectors, bandwidth;
        const char* message;
    };
    // The fallback differs by command. A refused noise_mode gives 0, not its default 1, while
    // refused sectors or bandwidths give the defaults 16 and 3. The sector values 0 and 33 lie
    // just outside the accepted range of 1 to 32.
    const row rows[] = {
        {"noise_mode 2.7 ;", 2, 16, 3, nullptr},
        {"noise_mode 5 ;",
         0, 16, 3,
         " *** WARNING * noise_mode:            5  NOT recognized!\n"
         "             * No noise calculation mode (0) is assumed...\n"},
        {"noise_azimuth_sectors 32 ;", 1, 32, 3, nullptr},
        {"noise_azimuth_sectors 0 ;", 1, 16, 3, "out of sensible range (1-32)!\n             * A standard value (16)"},
        {"noise_azimuth_sectors 33 ;", 1, 16, 3, " *** WARNING * noise_azimuth_sectors:           33  out of"},
        {"octave_bandwidth 24 ;", 1, 16, 24, nullptr},
        {"octave_bandwidth 6 ;", 1, 16, 3,
         " *** ERROR * Octave bandwidth=           6  not defined!\n"
         " *** ERROR ***  in command line            2  Masterfile name: "},
        {"octave_bandwidth 0 ;", 1, 16, 3, " *** ERROR * Octave bandwidth=           0  not defined!\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        tanid = aeroload_noise::noise_input_type{};
        const std::string log = read(std::string(r.line) + "\nxyz_observer 0 0 0 ;\nend ;\n");
        EXPECT_EQ(tanid.noise_mode, r.mode);
        EXPECT_EQ(tanid.noise_azimuth_sectors, r.sectors);
        EXPECT_EQ(tanid.octave_bandwidth, r.bandwidth);
        if (r.message) {
            EXPECT_TRUE(has(log, r.message)) << log;
        }
        // An invalid value ends no reading: the observer after it is taken.
        EXPECT_TRUE(tanid.noise_active);
        // The note on an undefined bandwidth must appear exactly when the value ends as 3. A
        // refused bandwidth such as 6 therefore counts as not given at all.
        EXPECT_EQ(has(log, "octave bandwidth not defined"), r.bandwidth == 3) << log;
    }
}

TEST_F(NoiseInput, FrequencyLimitsBeforeTheMode) {
    // The limits arrive while the mode is still 3, which draws the warning, yet they are stored
    // and remain in place when the mode becomes 4 later in the block.
    const std::string log = read("noise_mode 3 ;\nspl_min_max_frq 20 8000 ;\nnoise_mode 4 ;\nxyz_observer 0 0 -1 ;\nend ;\n");
    EXPECT_TRUE(has(log, " *** WARNING * noise_mode:            3\n"
                         "             * Min-Max frequencies for SPL integration will not be used!\n"));
    EXPECT_EQ(tanid.fmin, 20.0);
    EXPECT_EQ(tanid.fmax, 8000.0);
    EXPECT_EQ(tanid.noise_mode, 4);
}

TEST_F(NoiseInput, SerrationTableHoldsSixteen) {
    std::string text;
    // The first number of each entry is its own index, so a stored row shows which command filled
    // it. The 17th entry is one more than the table holds.
    for (int k = 1; k <= 17; ++k) text += "trailing_edge_serration " + std::to_string(k) + " 2 0.5 0.25 ;\n";
    const std::string log = read(text + "xyz_observer 0 0 -1 ;\nend ;\n");
    EXPECT_EQ(tanid.nser, 16);
    // The last row still holds entry 16, so the refused entry has not overwritten it.
    EXPECT_EQ(tanid.r1_ser(16), 16.0);
    EXPECT_EQ(tanid.hch_ser(16), 0.25);
    EXPECT_TRUE(has(log, " *** ERROR ***\n *** In aero. noise input, max. nb. of serration reached:          16\n"
                         " *** The serration data: 17.0000000000000 2.00000000000000 0.500000000000000 "
                         "0.250000000000000  are not taken into account!!!\n"))
        << log;
    // Counts the notes in the log, restarting one character after each hit. Sixteen means one for
    // each stored entry and none for the refused 17th.
    std::size_t n = 0;
    for (std::size_t at = log.find("serration not implemented yet"); at != std::string::npos;
         at = log.find("serration not implemented yet", at + 1))
        ++n;
    EXPECT_EQ(n, 16u);
    EXPECT_TRUE(tanid.noise_active);
}

TEST_F(NoiseInput, ObserverTableHolds256) {
    std::string text;
    // The x coordinate is the observer's index, so xobs(256) = 256 shows that number 257 was
    // dropped and did not replace the last one.
    for (int k = 1; k <= 257; ++k) text += "xyz_observer " + std::to_string(k) + " 0 -1 ;\n";
    const std::string log = read(text + "noise_deltat 0.1 ;\nend ;\n");
    EXPECT_EQ(tanid.nobs, 256);
    EXPECT_EQ(tanid.xobs(256), 256.0);
    EXPECT_TRUE(has(log, " *** ERROR * Number of observers too large >         256\n"
                         "           * Further entries discarded!\n"));
    EXPECT_EQ(tanid.noise_deltat, 0.1);  // reading went on
}

TEST_F(NoiseInput, ObserverAboveGroundAccepted) {
    const std::string log = read("xyz_observer 1 1 0 ;\nxyz_observer 1 1 5 ;\nend ;\n");
    EXPECT_EQ(tanid.nobs, 2);
    EXPECT_EQ(tanid.zobs(2), 5.0);
    std::size_t first = log.find("*** WARNING * Observer altitude SHOULD be <0 (Glob.ref.sys.: Z<0 above ground)");
    ASSERT_NE(first, std::string::npos);
    // The phrase starts 14 characters into the first hit, so a search from 20 on skips it and
    // would find only a second warning.
    EXPECT_EQ(log.find("Observer altitude", first + 20), std::string::npos);  // z = 0 gives none
    EXPECT_TRUE(has(log, "            * but this entry is accepted anyway!"));
}

TEST_F(NoiseInput, StallSeparation) {
    // With location 2 the given 0.4 is not kept and the separation point reads 1.0e9. Location 3
    // does store its value, as the test of all commands shows.
    read("stall_separation 2 0.4 ;\nxyz_observer 0 0 -1 ;\nend ;\n");
    EXPECT_EQ(tanid.stall_seploc, 2);
    EXPECT_EQ(tanid.stall_xsep, 1.0e9);
    // The statement runs in a child process, so the stop does not end the test program. If read
    // returned normally, the exit with 0 would miss the expected code 1 and fail the test.
    EXPECT_EXIT(
        {
            read("stall_separation 3 ;\nend ;\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(NoiseInput, MissingTablesAndModels) {
    // The commands placed before a valid observer, whether the noise code should end up active,
    // and a piece of the log or null.
    struct row {
        const char* text;
        bool active;
        const char* message;
    };
    // A missing table file switches the noise code off, whereas missing turbulence data is only
    // replaced by assumed values. Loading model 3 needs no file but model 2 does. A roughness of
    // -0.1 is reported as 0.1. The last message runs on into the octave line to show that nothing
    // is logged between the two.
    const row rows[] = {
        {"trailing_edge_noise 1 ;", false, "In aero. noise input for TE noise: boundary layer data filename not present"},
        {"loading_noise 3 ;", true, nullptr},
        {"loading_noise 2 ;", false, "In aero. noise input for LT noise: lift/pressure data filename not present"},
        {"turbulent_inflow_noise 1 ;", true,
         " In aero. noise input, turbulence intensity not present: Assumed value= 8.00000000000000\n"
         " In aero. noise input, turbulence length scale not present: Assumed value= -39.0000000000000 "
         " (<0 means L=0.7*min(Height,60))\n"},
        {"turbulent_inflow_noise 2 ;\nsurface_roughness -0.1 ;", true,
         " In aero. noise input, Mann turbulence parameters not present: Assumed values=\n"
         "  -> Gamma= 3.70000000000000\n"
         "  -> Integral length scale = 0.7*min(Height,60)\n"
         "  -> alpha*eps^2/3 based on surface roughness z_0 (Dflt: z_0=0.05)\n"
         "  -> z_0 (Surface roughness)= 0.100000000000000\n"},
        {"turbulent_inflow_noise 2 ;\nmann_turbulence_parameters 0 -1 3.9 ;", true,
         " In aero. noise input, Mann turb. param. L_int calculated automatically\n"
         " In aero. noise input, Mann turb. param. alpha.eps^2/3 calculated automatically\n"
         " In aero. noise input, octave"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        tanid = aeroload_noise::noise_input_type{};
        const std::string log = read(std::string(r.text) + "\nxyz_observer 0 0 -1 ;\nend ;\n");
        EXPECT_EQ(tanid.noise_active, r.active) << log;
        if (r.message) {
            EXPECT_TRUE(has(log, r.message)) << log;
        }
        EXPECT_FALSE(has(log, "lift/pressure") && r.active);
    }
    // The reset comes at the start of each pass, so tanid still holds the last row. The 0 and -1
    // that ask for automatic values are stored as entered.
    EXPECT_EQ(tanid.mann_l_int, 0.0);
    EXPECT_EQ(tanid.mann_alpha_eps, -1.0);
    EXPECT_EQ(tanid.mann_gamma, 3.9);
}

TEST_F(NoiseInput, UnknownCommandAndSecondBlock) {
    // The misspelled command is reported with its line number and skipped, and the observer on the
    // next line is still read.
    const std::string log = read("xyz_obsrver 1 2 -3 ;\nxyz_observer 4 5 -6 ;\nend ;\n");
    EXPECT_TRUE(has(log, " *** ERROR ***  in command line            2  Masterfile name: " + dir.file("noise.htc")))
        << log;
    EXPECT_EQ(tanid.nobs, 1);
    // A second block continues the observer list and decides the switch afresh.
    const std::string log2 = read("xyz_observer 7 8 -9 ;\nend ;\n");
    EXPECT_EQ(tanid.nobs, 2);
    EXPECT_EQ(tanid.xobs(2), 7.0);
    EXPECT_TRUE(tanid.noise_active);
    // This block names no observer, so the switch goes off although two are still stored from the
    // earlier blocks.
    read("noise_mode 1 ;\nend ;\n");
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_EQ(tanid.nobs, 2);
}

// The model file ends inside the block: the block ends at the line reader's
// "exit" with the refused-line error and the end-of-block checks.
TEST_F(NoiseInput, EndOfFileEndsTheBlock) {
    // There is no end line here. The observer read before the file ran out is enough for the
    // closing checks to succeed.
    const std::string log = read("xyz_observer 1 2 -3 ;\n");
    EXPECT_TRUE(has(log, "*** ERROR ***  in command line "));
    EXPECT_TRUE(has(log, " Aerodynamic noise commands read with success"));
    EXPECT_TRUE(tanid.noise_active);
}

}  // namespace
