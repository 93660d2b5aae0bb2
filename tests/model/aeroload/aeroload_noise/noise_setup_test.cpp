// The set-up of the noise model: noise log, checks, bands, air and ground,
// observer result files and their headers, result arrays, store file and
// replay, and the stop.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/general/global_vars.h"
#include "tests/model/aeroload/aeroload_noise/noise_rotor_support.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

namespace an = aeroload_noise;
using an::tanid;
using an::tanod;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as written for the exact comparisons. A file that cannot be opened
// gives an empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Only regular files directly in the folder count; subfolders are neither counted nor entered.
int count_files(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1 : 0;
    return n;
}

// A working folder with ./log and ./res, the run's log captured, and the
// noise state at its starting values.
class NoiseSetup : public ::testing::Test {
protected:
    void SetUp() override {
        // The noise state is global and outlives a test, so it is reset before the inputs below
        // are set; a reset after them would wipe them.
        noise_rotor::reset_noise();
        saved_cwd = fs::current_path();
        fs::create_directories(dir.path() / "log");
        fs::create_directories(dir.path() / "res");
        fs::current_path(dir.path());
        // These two times come back in the checks: the 30 s as the total simulation time in the
        // log, and the 0.02 s as the noise time step.
        global_vars::global.time_stop = 30.0;
        global_vars::global.deltat = 0.02;
        tanid.noise_active = true;
        // One source model has to be on, or aeronoise_init switches the noise off. Tests that need
        // another choice change or reset this one.
        tanid.tp_model_type = 1;
        tanid.nobs = 1;
        tanid.xobs(1) = 100.0;
        tanid.zobs(1) = -2.5;
    }
    void TearDown() override {
        // Files are closed before the reset, while the unit numbers are still held in the state.
        // Which of these arrays exist depends on the noise mode and the model types, hence the
        // test for each; they hold one unit per observer, counted from 1.
        for (farray<int, 1>* a : {&an::ioal, &an::ioti, &an::iote, &an::iost, &an::iotp, &an::ioaf, &an::ioav,
                                  &an::ioaz, &an::iolt})
            if (a->allocated())
                for (int k = 1; k <= a->size(1); ++k) units::close((*a)(k));
        if (tanod.iolog > 0) units::close(tanod.iolog);
        if (an::io_store > 0) units::close(an::io_store);
        // The scratch folder is left before the fixture's members are destroyed, so it is no
        // longer the working folder when its object goes.
        fs::current_path(saved_cwd);
        noise_rotor::reset_noise();
        global_vars::global = global_vars::global_type{};
    }
    std::string noise_log() const {
        // An open log may still hold text in its buffer, so it is flushed before the file is read.
        // After a refused set-up or a stop the unit is closed and can be read directly.
        if (tanod.iolog > 0 && units::is_open(tanod.iolog)) units::flush(tanod.iolog);
        return slurp(dir.path() / "log" / "aeroload_noise.log");
    }
    // The order of these members matters: the captured log is built with the folder, and being
    // declared later it is destroyed first.
    test_support::scratch_dir dir;
    test_support::captured_log log{dir, 97991};
    fs::path saved_cwd;
};

TEST_F(NoiseSetup, FileNames) {
    // The observer number is padded to three digits; the cases sit on both sides of the steps from
    // one to two and from two to three digits.
    const std::pair<int, const char*> tags[] = {{1, "_Obs001"}, {9, "_Obs009"}, {10, "_Obs010"},
                                                {99, "_Obs099"}, {100, "_Obs100"}, {256, "_Obs256"}};
    for (const auto& [n, tag] : tags) EXPECT_EQ(an::observer_file_name("_noise_spl", n), std::string("./res/aeroload_noise_spl") + tag + ".out");
    EXPECT_EQ(an::observer_file_name("_noise_psd", 12), "./res/aeroload_noise_psd_Obs012.out");
    // Trailing blanks of the chosen name are cut before the suffix is added; with the starting
    // value, as above, the stem is "aeroload".
    tanid.output_filename = "Rotor_A   ";
    EXPECT_EQ(an::observer_file_name("_noise_psd", 12), "./res/Rotor_A_noise_psd_Obs012.out");
}

// Mode 1 on a three-bladed rotor: banner, summary, bands, the six observer
// files with their headers, the arrays, and success in the run's log.
TEST_F(NoiseSetup, InteractiveMode) {
    rotor_type r = noise_rotor::make_rotor({3, 3, 2});
    an::aeronoise_init(r);
    // An ASSERT, because the checks further down index arrays that a failed set-up would not have
    // left allocated.
    ASSERT_TRUE(an::aeroload_noise_init) << noise_log();
    EXPECT_TRUE(tanid.noise_active);
    EXPECT_TRUE(log.has(" Aerodynamic noise model initialized with success\n"));
    const std::string nl = noise_log();
    const std::string stars42(42, '*'), stars50(50, '*');
    // Position 0 means that the banner opens the log, with nothing before it.
    EXPECT_EQ(nl.find(" " + stars42 + "\n *** INITIALIZE AERODYNAMIC NOISE MODEL ***\n " + stars42 + "\n\n"), 0u) << nl;
    EXPECT_NE(nl.find(" * NOISE_MODE:           1   -> Interactive (i.e. on the fly)\n"), std::string::npos) << nl;
    EXPECT_NE(nl.find(" * TP_MODEL_TYPE:           1\n"), std::string::npos);
    EXPECT_NE(nl.find("\n * Tarvik2 INPUT DATA:\n   Number of blades           =           3\n"), std::string::npos) << nl;
    EXPECT_NE(nl.find("   -> Number used currently   =           3\n"), std::string::npos);
    EXPECT_NE(nl.find("   Number of sections per blade=           3           3           2\n"), std::string::npos) << nl;
    EXPECT_NE(nl.find("   Total time of Tarvik2 simulation [s]= 30.0000000000000\n"), std::string::npos) << nl;
    EXPECT_NE(nl.find("   User-defined time-step for noise calculation [s]= 2.000000000000000E-002\n"),
              std::string::npos)
        << nl;
    EXPECT_NE(nl.find(" " + stars50 + "\n *** AERODYNAMIC NOISE INITIALIZATION COMPLETED ***\n " + stars50 + "\n\n"),
              std::string::npos);

    EXPECT_EQ(tanod.nblades, 3);
    EXPECT_EQ(tanod.nblades_orig, 3);
    // The blades have 3, 3 and 2 sections, and the maximum is kept.
    EXPECT_EQ(tanod.nscts_max, 3);
    EXPECT_EQ(tanod.noise_dt, 0.02);
    EXPECT_EQ(tanod.nfreq, 34);
    // Compared with ==, so the set-up has to form omega as the same single product of 2 pi and the
    // band frequency.
    for (int i = 1; i <= 34; ++i) EXPECT_EQ(tanod.omega(i), 6.283185307179586 * tanod.freq(i));
    // The first index of obsloc is the coordinate and the second the observer: xobs lands in row 1
    // and zobs in row 3.
    EXPECT_EQ(tanod.obsloc(1, 1), 100.0);
    EXPECT_EQ(tanod.obsloc(3, 1), -2.5);
    EXPECT_EQ(an::nobsl, 1);
    EXPECT_EQ(an::psd_sct.size(1), 34);
    EXPECT_EQ(tanod.radius.size(2), 3);
    EXPECT_TRUE(an::wriosp);
    EXPECT_FALSE(an::wriolt);

    // Six result files for the observer, and no store file in this mode.
    units::flush(an::ioal(1));
    EXPECT_EQ(count_files(dir.path() / "res"), 6);
    // The whole file is compared, so it holds the header and no results yet. The Y of zero is the
    // starting value, as the fixture sets only X and Z.
    EXPECT_EQ(slurp("res/aeroload_noise_spl_Obs001.out"),
              "# Aerodynamic noise frequency-INTEGRATED SPECTRA (SPL[dB]) data for ALL noise sources - Model "
              "types(TI/TE/ST/TP)= 0/ 0/ 0/ 1 - Tarvik2 noise mode= 1\n"
              "# Time[s], SPL(All blades), SPL(Blade 1), SPL(Blade 2), ...[dB] , SPL_A(All blades), ..., ... [dB(A)]\n"
              "# Nb. of blades=  3\n"
              "# Observer no.  1 at X,Y,Z=  1.000E+02  0.000E+00 -2.500E+00\n");
    // Each result file has its own unit, so flushing the SPL file did nothing for this one.
    units::flush(an::ioaf(1));
    const std::string psd = slurp("res/aeroload_noise_psd_Obs001.out");
    // Four spectra are announced for three blades: one for all blades together and one for each
    // blade.
    EXPECT_NE(psd.find("all+indiv. blades=  4 times  -> indiv."), std::string::npos) << psd;
    EXPECT_NE(psd.find("\n# using 1/ 3 octave bands frequency centers  # Nb. of frequencies=  34\n"), std::string::npos);
}

TEST_F(NoiseSetup, FilesPerMode) {
    struct row {
        int mode, lt;
        int files;
    };
    // An active loading-thickness model turns wriosp off and wriolt on. Mode 4 opens the
    // rotor-average files on top of the usual six, and mode 2 opens no observer file at all.
    for (const row& r : {row{3, 0, 6}, row{1, 2, 7}, row{4, 0, 8}, row{2, 0, 0}}) {
        // The trace shows mode and model type as two digits: 12 is mode 1 with type 2.
        SCOPED_TRACE(r.mode * 10 + r.lt);
        noise_rotor::reset_noise();
        // The folder is emptied for each row, so the count covers the files of that row alone.
        fs::remove_all("res");
        fs::create_directory("res");
        tanid.noise_mode = r.mode;
        tanid.lt_model_type = r.lt;
        tanid.nobs = 1;
        // Called directly, without aeronoise_init; the 3 is the blade count that the headers below
        // report.
        an::open_observer_files(3);
        EXPECT_EQ(count_files("res"), r.files);
        EXPECT_EQ(an::wriosp, r.mode != 2 && r.lt == 0);
        EXPECT_EQ(an::wriolt, r.lt != 0);
        EXPECT_EQ(an::wrioav, r.mode == 4);
        EXPECT_EQ(an::ioal.allocated(), r.mode != 2);
        if (r.mode == 4) {
            units::flush(an::ioav(1));
            const std::string av = slurp("res/aeroload_noise_spl_ROTAVRG_Obs001.out");
            EXPECT_NE(av.find("\n# Integration within: FMIN=-1.0000000E+00 < Freq.[Hz] < FMAX=-1.0000000E+00 (if FMIN"),
                      std::string::npos)
                << av;
            // Averaging treats the 16 azimuth sectors as blades, so the headers give both that
            // count and the 3 blades of the simulation.
            EXPECT_NE(av.find("\n# Nb. of (averaging) azimuth sectors= 16  # Nb. of blades (original Tarvik2 "
                              "simulation)=  3\n"),
                      std::string::npos);
            units::flush(an::ioal(1));
            EXPECT_NE(slurp("res/aeroload_noise_spl_Obs001.out")
                          .find("\n# Nb. of 'blades'= 16 = Nb. or rotor azimuth sectors because AVERAGING mode is "
                                "chosen # Actual nb. of blades in original Tarvik2 simulation=  3\n"),
                      std::string::npos);
        }
        // This also runs for mode 2, where no observer unit array exists. It frees the arrays and
        // puts the write flags back, so that the next row starts without them.
        an::close_io_obs();
        EXPECT_FALSE(an::wrioav);
        EXPECT_FALSE(an::wriolt);
        EXPECT_EQ(an::ioal.allocated(), false);
    }
}

TEST_F(NoiseSetup, ResultArrays) {
    // Without observers the arrays are still allocated, with an observer dimension of size 0. The
    // loading-thickness arrays are allocated only when wriolt is set, as the second half of the
    // test does.
    an::nobsl = 0;
    an::alloc_dealloc_noise(34, 3, 5, true);
    EXPECT_EQ(an::psd_rotor.size(3), 0);
    EXPECT_EQ(an::psd_te_sct.size(1), 34);
    EXPECT_EQ(an::trel1pct.size(2), 5);
    EXPECT_FALSE(an::plt_rotor.allocated());
    // With false as the last argument the arrays are freed, and the sizes play no part: 7, 7, 7
    // does not match the 34, 3, 5 they were created with.
    an::alloc_dealloc_noise(7, 7, 7, false);
    EXPECT_FALSE(an::psdd.allocated());
    EXPECT_FALSE(an::spla.allocated());
    an::nobsl = 2;
    an::wriolt = true;
    an::alloc_dealloc_noise(11, 16, 4, true);
    EXPECT_EQ(an::psd_sct.lbound(4), 0);
    // The spectra start at 1e-99, a positive value whose logarithm is finite, while the levels
    // below start at 0. The fourth index runs from 0 to 4, so the first and last elements are both
    // looked at.
    EXPECT_EQ(an::psd_sct(11, 16, 4, 4, 2), 1e-99);
    EXPECT_EQ(an::psd_sct(1, 1, 1, 0, 1), 1e-99);
    EXPECT_EQ(an::psdd(1, 1), 1e-99);
    EXPECT_EQ(an::spl_rot(0, 2), 0.0);
    EXPECT_EQ(an::spl_bld.size(1), 16);
    EXPECT_EQ(an::plt_blade.lbound(2), 0);
    EXPECT_EQ(an::pac_thick_sct(16, 4, 2), 0.0);
    an::alloc_dealloc_noise(0, 0, 0, false);
    EXPECT_FALSE(an::pac_load_sct.allocated());
}

TEST_F(NoiseSetup, BandCounts) {
    // The first number is the octave bandwidth and the second the number of bands. The count does
    // not simply grow with the first: 24 gives 81 bands, fewer than the 95 of 12.
    for (const auto& [n, nb] : {std::pair{1, 11}, {3, 34}, {12, 95}, {24, 81}}) {
        noise_rotor::reset_noise();
        tanid.noise_active = true;
        tanid.tp_model_type = 1;
        tanid.octave_bandwidth = n;
        rotor_type r = noise_rotor::make_rotor({1});
        an::aeronoise_init(r);
        EXPECT_EQ(tanod.nfreq, nb);
        // Each pass opens the same log and result files again, so they are closed before the next
        // reset and set-up.
        units::close(tanod.iolog);
        an::close_io_obs();
    }
}

TEST_F(NoiseSetup, FrictionVelocity) {
    struct row {
        double z0_in, z0, ustar;
    };
    // A negative roughness comes back positive: -0.05 as 0.05, but -0.0001 as 0.0002. A positive
    // 0.0001 is kept as given.
    for (const row& c : {row{-0.05, 0.05, 5.4195}, row{-0.0001, 0.0002, 0.34276}, row{0.0001, 0.0001, 0.24237}}) {
        noise_rotor::reset_noise();
        tanid.noise_active = true;
        tanid.ti_model_type = 2;
        tanid.surface_roughness = c.z0_in;
        rotor_type r = noise_rotor::make_rotor({1});
        an::aeronoise_init(r);
        EXPECT_EQ(tanid.surface_roughness, c.z0);
        EXPECT_NEAR(tanid.friction_velocity, c.ustar, 5e-5);
        // The relation is z0 = 0.0167 u*u / 9.81 solved for u; for z0 = 0.05 this is sqrt(29.37) =
        // 5.4195. The tight tolerance leaves room for a difference in the last bit only, while the
        // table above holds rounded values.
        EXPECT_NEAR(tanid.friction_velocity, std::sqrt(c.z0 * 9.81 / 0.0167), 1e-15);
        units::close(tanod.iolog);
        an::close_io_obs();
    }
}

// The checks of the model choices, first failing one written.
TEST_F(NoiseSetup, ChecksSwitchOff) {
    struct row {
        int ti, te, st, tp, lt, seploc, mode;
        const char* line;  // nullptr: accepted
    };
    // Separation locations 0 and 4 are refused even though the stall model is off in those rows.
    // The loading-thickness model is refused in modes 3 and 4 and accepted in mode 1. A new row
    // has to fail just the check it names, since only the first failure is written.
    const row rows[] = {
        {0, 0, 0, 0, 0, 1, 1, " !! SUBROUTINE 'aeronoise_init' - All types of noise models inactive!\n"},
        {0, 0, 0, 1, 0, 4, 1, " !! SUBROUTINE 'aeronoise_init' - STALL_SEPLOC:           4  not defined\n"},
        {0, 0, 0, 1, 0, 0, 1, " !! SUBROUTINE 'aeronoise_init' - STALL_SEPLOC:           0  not defined\n"},
        {0, 0, 1, 0, 0, 2, 1, nullptr},
        {0, 0, 1, 0, 0, 3, 1, nullptr},
        {0, 0, 1, 0, 1, 1, 1, " !! SEPARATION CANNOT BE DEFINED WITH STALL_SEPLOC:           1\n"},
        {1, 0, 0, 0, 1, 1, 3, " !! USING TIME-BASED LOADING-THICKNESS NOISE MODEL\n"},
        {0, 0, 0, 0, 3, 1, 4, " (Averaging) cannot be used when loading-thickness noise model is active\n"},
        {0, 0, 0, 0, 3, 1, 1, nullptr},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.line ? c.line : "accepted");
        noise_rotor::reset_noise();
        tanid.noise_active = true;
        tanid.nobs = 1;
        tanid.ti_model_type = c.ti;
        tanid.te_model_type = c.te;
        tanid.st_model_type = c.st;
        tanid.tp_model_type = c.tp;
        tanid.lt_model_type = c.lt;
        tanid.stall_seploc = c.seploc;
        tanid.noise_mode = c.mode;
        rotor_type r = noise_rotor::make_rotor({1});
        // A stored state in the replay modes is none: only the accepted
        // interactive cases run through.
        an::aeronoise_init(r);
        const std::string nl = noise_log();
        if (c.line == nullptr) {
            // Past the checks; the stall model goes on to its boundary-layer
            // table, which is not part of this build.
            EXPECT_EQ(nl.find(" !!"), std::string::npos) << nl;
            // The trace of a missing table has no blank before its "!!", so it does not trip the
            // check above, although the stall rows end without a finished set-up.
            EXPECT_EQ(an::aeroload_noise_init, c.st == 0) << nl;
            // Type 3 sets the profile count to 3, and the same number has to appear in both
            // modules and as the first extent of the profile and load arrays.
            if (c.lt == 3) {
                EXPECT_EQ(an::nprf, 3);
                EXPECT_EQ(tanod.rlt_in_nprf, 3);
                EXPECT_EQ(an::xyprof.size(1), 3);
                EXPECT_EQ(an::xyprof.size(2), 2);
                EXPECT_EQ(an::cpload.size(1), 3);
                EXPECT_TRUE(an::wriolt);
            }
        } else {
            EXPECT_FALSE(tanid.noise_active);
            EXPECT_FALSE(an::aeroload_noise_init);
            // A refused set-up closes its own log after writing the reason, so the text read above
            // is complete.
            EXPECT_FALSE(units::is_open(tanod.iolog));
            EXPECT_NE(nl.find(c.line), std::string::npos) << nl;
            EXPECT_NE(nl.find(" !!! Aerodynamic noise modelling is de-activated !!!\n"), std::string::npos);
            // The run's log is one capture for all rows. The accepted row that does initialize
            // therefore stands last, as its success line would upset this check in any row after
            // it.
            EXPECT_FALSE(log.has("initialized with success"));
        }
        if (tanod.iolog > 0) units::close(tanod.iolog);
        an::close_io_obs();
    }
}

TEST_F(NoiseSetup, NothingWhenOffOrModeZero) {
    rotor_type r = noise_rotor::make_rotor({1});
    tanid.noise_active = false;
    an::aeronoise_init(r);
    EXPECT_FALSE(fs::exists("log/aeroload_noise.log"));
    tanid.noise_active = true;
    // A bandwidth of 0 is taken as mode 0: the call returns before any log file is created and
    // clears noise_active as well.
    tanid.octave_bandwidth = 0;
    an::aeronoise_init(r);
    EXPECT_FALSE(fs::exists("log/aeroload_noise.log"));
    EXPECT_EQ(tanid.noise_mode, 0);
    EXPECT_FALSE(tanid.noise_active);
}

// A missing boundary-layer table switches noise off and the set-up returns.
TEST_F(NoiseSetup, MissingTableSwitchesOff) {
    tanid.bldata_filename = "no_such_table.dat";
    // The trailing-edge model is what asks for the table; with the tip model alone the set-up goes
    // through without one, as InteractiveMode shows.
    tanid.te_model_type = 1;
    rotor_type r = noise_rotor::make_rotor({2});
    an::aeronoise_init(r);
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_FALSE(an::aeroload_noise_init);
    const std::string nl = noise_log();
    EXPECT_NE(nl.find(" * Input BL look-up table data for trailing-edge/stall noise...\n"
                      "!!\n!! File 'no_such_table.dat' does not exist \n"),
              std::string::npos)
        << nl;
    EXPECT_FALSE(an::ioal.allocated());  // the observer files were closed
}

TEST_F(NoiseSetup, StoringModeAndStop) {
    tanid.noise_mode = 2;
    rotor_type r = noise_rotor::make_rotor({2, 2});
    an::aeronoise_init(r);
    ASSERT_TRUE(an::aeroload_noise_init);
    EXPECT_TRUE(fs::exists("res/aeroload_noise_store.dat"));
    // The store file is the only result file in this mode; the observer files stay unopened.
    EXPECT_EQ(count_files("res"), 1);
    EXPECT_TRUE(units::is_open(an::io_store));
    EXPECT_TRUE(trailing_edge_noise_model::k1_tab.allocated());

    an::aeronoise_stop();
    EXPECT_FALSE(an::aeroload_noise_init);
    // The stop puts the inputs back, with the mode going from 2 to 0 and the observers from 1 to
    // 0, yet noise_active is still true. That the model has ended shows in aeroload_noise_init.
    EXPECT_TRUE(tanid.noise_active);
    EXPECT_EQ(tanid.noise_mode, 0);
    EXPECT_EQ(tanid.nobs, 0);
    EXPECT_EQ(tanid.noise_azimuth_sectors, 16);
    EXPECT_FALSE(units::is_open(an::io_store));
    EXPECT_FALSE(units::is_open(tanod.iolog));
    EXPECT_FALSE(tanod.radius.allocated());
    EXPECT_FALSE(tanod.freq.allocated());
    EXPECT_FALSE(an::psd_sct.allocated());
    EXPECT_FALSE(trailing_edge_noise_model::k1_tab.allocated());
    EXPECT_EQ(stall_noise_model::nk2_in_stall_noise_model, 121);
    const std::string nl = noise_log();
    // Each closing line has 48 characters and a line end, so the last three take 3 * 49 = 147. On
    // a shorter log the unsigned subtraction would wrap and substr would throw, which fails the
    // test too.
    EXPECT_EQ(nl.substr(nl.size() - 3 * 49),
              "# **********************************************\n"
              "# *** AERODYNAMIC NOISE MODELLING TERMINATED ***\n"
              "# **********************************************\n");
    // A second stop does nothing.
    an::aeronoise_stop();
    EXPECT_EQ(noise_log(), nl);
}

// Replay of an empty store file: no step to compute, and the run ends with
// the success lines.
TEST_F(NoiseSetup, ReplayOfAnEmptyStoreFile) {
    tanid.noise_mode = 3;
    // The file has to exist with no content: a missing store file ends the run with exit code 1
    // instead.
    std::ofstream("res/aeroload_noise_store.dat").close();
    rotor_type r = noise_rotor::make_rotor({1});
    // In replay mode the set-up ends the program itself. It runs in a child process, so its
    // variables are lost here and only the files it wrote can be checked.
    EXPECT_EXIT(an::aeronoise_init(r), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(log.has("Aerodynamic noise model post-processed with success... Terminating program!"));
    EXPECT_FALSE(log.has("*** ERROR"));
    EXPECT_NE(noise_log().find(" * AERODYNAMIC NOISE POST-PROCESSING COMPLETED *\n"), std::string::npos);
}

// Model types that the noise step cannot run are refused at the set-up.
TEST_F(NoiseSetup, UndefinedModelTypesSwitchOff) {
    struct refused {
        int ti, lt, te;
        const char* line;
    };
    // The TI type is tried above and below its range, and LT type 4 lies just above the accepted
    // 3. TE type 7 is refused for want of serration data, with its own wording.
    const refused cases[] = {{3, 0, 0, " !! SUBROUTINE 'aeronoise_init' - TI_MODEL_TYPE:           3  not defined\n"},
                             {-1, 0, 0, " !! SUBROUTINE 'aeronoise_init' - TI_MODEL_TYPE:          -1  not defined\n"},
                             {0, 4, 0, " !! SUBROUTINE 'aeronoise_init' - LT_MODEL_TYPE:           4  not defined\n"},
                             {0, 0, 7, " !! SUBROUTINE 'aeronoise_init' - TE_MODEL_TYPE:           7  (serrated trailing "
                                       "edge) has no serration data in the noise step\n"}};
    for (const refused& c : cases) {
        noise_rotor::reset_noise();
        tanid.noise_active = true;
        // The tip model of the fixture is turned off, so that the refused type is the only model
        // asked for.
        tanid.tp_model_type = 0;
        tanid.ti_model_type = c.ti;
        tanid.lt_model_type = c.lt;
        tanid.te_model_type = c.te;
        tanid.nobs = 1;
        rotor_type r = noise_rotor::make_rotor({2});
        an::aeronoise_init(r);
        // A refused choice returns to the caller with noise off, whereas a missing folder or store
        // file ends the program.
        EXPECT_FALSE(tanid.noise_active);
        EXPECT_FALSE(an::aeroload_noise_init);
        EXPECT_NE(noise_log().find(c.line), std::string::npos) << noise_log();
    }
}

TEST_F(NoiseSetup, MissingFoldersEndTheRun) {
    rotor_type r = noise_rotor::make_rotor({1});
    fs::remove_all("log");
    // The last argument is a pattern searched for in the standard error text of the child. The
    // child's changes do not reach this process, so the same rotor serves for the second run.
    EXPECT_EXIT(an::aeronoise_init(r), ::testing::ExitedWithCode(1), "Error opening file: ./log/aeroload_noise.log");
    // The log folder is put back first, or the second run would stop at the log again and not
    // reach the store file.
    fs::create_directory("log");
    tanid.noise_mode = 3;  // no store file
    EXPECT_EXIT(an::aeronoise_init(r), ::testing::ExitedWithCode(1), "aeroload_noise_store.dat");
}

}  // namespace

namespace {

// The work-table sizes of the source models and their second-creation stops.
TEST(NoiseSourceTables, SizesAndStops) {
    // This test has no fixture, so it resets the shared module state itself, here and at its end.
    noise_rotor::reset_noise();
    stall_noise_model::stall_noise_alloc(34, 110, 120);
    EXPECT_EQ(stall_noise_model::nk2_in_stall_noise_model, 121);  // an even count is made odd
    EXPECT_EQ(stall_noise_model::nw_alloc, 34);
    // Creating the tables a second time without freeing them ends the run. The child inherits the
    // tables created above, and those of this process stay allocated until they are freed below.
    EXPECT_EXIT(stall_noise_model::stall_noise_alloc(34, 110, 121), ::testing::ExitedWithCode(1), "");
    stall_noise_model::stall_noise_dealloc();
    // The size still reads 110 once the tables are freed, so it does not tell whether they exist.
    EXPECT_EQ(stall_noise_model::nxt_in_stall_noise_model, 110);
    trailing_edge_noise_model::te_noise_alloc(34, 50, 40);
    EXPECT_EQ(trailing_edge_noise_model::nx2, 50);
    test_support::scratch_dir dir;
    {
        // The inner block ends the capture before the file is read below.
        test_support::captured_log log(dir, 97997);
        EXPECT_EXIT(trailing_edge_noise_model::te_noise_alloc(34, 50, 40), ::testing::ExitedWithCode(1), "");
    }
    // The text is compared as a whole, spelling included, so a change to the message has to be
    // made in both places.
    EXPECT_EQ(slurp(dir.file("captured.log")),
              " !!\n"
              " !! ARRAYS ALREADY ALLOCATED IN SUBROUTINE 'TE_NOISE_ALLOC' \n"
              " !! THEY SHOULD HAVE BEEN DEALLOTED USING 'TE_NOISE_DEALLOC' BEFORE CALLING THIS SUB.\n"
              " !!! STOP COMPUTING !!!\n");
    trailing_edge_noise_model::te_noise_dealloc();
    loading_thickness_noise_model::lt_noise_alloc(2, 3, 3, 20);
    EXPECT_EQ(loading_thickness_noise_model::nscts_in_lt, 20);
    loading_thickness_noise_model::lt_noise_dealloc();
    // Here freeing does change the size: -1 stands for no tables, unlike the stall model above,
    // which keeps its count.
    EXPECT_EQ(loading_thickness_noise_model::nprf_in_lt, -1);
    noise_rotor::reset_noise();
}

}  // namespace
