// The one-time set-up of the noise model and its stop: the noise log, the
// checks of the source-model choices, bands, observers, work arrays and
// result files, the store file of the post-processing modes with the replay
// of its rotor states, and the return to the state before the set-up.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/loading_thickness_noise_model.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/stall_noise_model.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools2.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"

namespace aeroload_noise {

// Ends the loop in aeronoise_replay once it becomes true; the replay clears it before its first
// step.
bool aeroload_noise_stop_postproc = false;
// Unit of the store file, written in mode 2 and read in modes 3 and 4; it stays 0 until a unit has
// been assigned, which the failure path of the replay tests before closing.
int io_store = 0;
double pival = 3.141592653589793;
double twopi = 6.283185307179586;
int octavb = 0;
farray<double, 1> xobsl, yobsl, zobsl, xobsh, yobsh, zobsh;
int nprf = 0;
farray<double, 2> xyprof;
farray<double, 1> cpload;
int ny = 1;
farray<double, 2> yd, uy, kine, epsi;
bool iter_wait_1it = true;
// Lies far before any simulation time; aeronoise_stop puts the same value back for a later set-up.
double last_calc_timer = -1e99;
// Allocated with the sector store on the first averaged state, and released by aeronoise_stop
// together with it.
farray<double, 4> spl_avg, spla_avg;
farray<double, 2> as_dspan;

namespace {

const char* const deactivated = "!!! Aerodynamic noise modelling is de-activated !!!";

// The items of a free-format line without its leading blank.
std::string items(const ffmt::line& l) { return l.str().substr(1); }

void log_lines(std::initializer_list<std::string> lines) {
    for (const std::string& l : lines) noise_log(l);
}

// Trailing blanks are cut because the name goes into the middle of file paths, ahead of endings
// such as _noise.log.
std::string root() { return std::string(stringutils::trim_trailing_blanks(tanid.output_filename)); }

// A file of the noise model that cannot be opened ends the run.
void open_failed(const std::string& name) { logging::log_error_c("Error opening file: " + name); }

// The consistency checks of the source-model choices; false after a
// switch-off.
bool models_consistent() {
    const noise_input_type& in = tanid;
    // The input block stores this choice unchecked, so this is where a value such as 0 or 4 is
    // caught. The tests form one chain: only the first that fails is reported.
    if (in.stall_seploc < 1 || in.stall_seploc > 3) {
        log_lines({"!!", items(ffmt::line() << "!! SUBROUTINE 'aeronoise_init' - STALL_SEPLOC:" << in.stall_seploc
                                            << " not defined"),
                   deactivated});
    } else if (in.st_model_type != 0 && in.te_model_type == 0 && in.stall_seploc == 1) {
        // Location 1 depends on the trailing-edge model to place the separation; choices 2 and 3
        // pass without that model.
        log_lines({"!!", "!! STALL MODEL ACTIVE BUT NOT TE MODEL",
                   items(ffmt::line() << "!! SEPARATION CANNOT BE DEFINED WITH STALL_SEPLOC:" << 1), deactivated});
    } else if (in.lt_model_type != 0 &&
               (in.ti_model_type != 0 || in.te_model_type != 0 || in.st_model_type != 0 || in.tp_model_type != 0)) {
        // The loading-thickness model works in time and the others with spectra, so it must run
        // alone: loading type 1 together with trailing-edge type 1 is refused.
        log_lines({"!!", "!! USING TIME-BASED LOADING-THICKNESS NOISE MODEL",
                   "!! TOGETHER WITH OTHER SPECTRAL NOISE MODEL IS NOT ALLOWED", "!! IN SUBROUTINE 'aeronoise_init'",
                   deactivated});
    } else if (in.ti_model_type < 0 || in.ti_model_type > 2) {
        log_lines({"!!", items(ffmt::line() << "!! SUBROUTINE 'aeronoise_init' - TI_MODEL_TYPE:" << in.ti_model_type
                                            << " not defined"),
                   deactivated});
    } else if (in.lt_model_type < 0 || in.lt_model_type > 3) {
        log_lines({"!!", items(ffmt::line() << "!! SUBROUTINE 'aeronoise_init' - LT_MODEL_TYPE:" << in.lt_model_type
                                            << " not defined"),
                   deactivated});
    } else if (in.te_model_type == 7) {
        log_lines({"!!", items(ffmt::line() << "!! SUBROUTINE 'aeronoise_init' - TE_MODEL_TYPE:" << 7
                                            << " (serrated trailing edge) has no serration data in the noise step"),
                   deactivated});
    } else if (in.lt_model_type != 0 && in.noise_mode == 4) {
        // Sector averaging replaces the time sequence of rotor states by means, which leaves a
        // time-based model nothing to work on.
        log_lines({"!!", items(ffmt::line() << "!! SUBROUTINE 'aeronoise_init' - NOISE_MODE:" << 4
                                            << " (Averaging) cannot be used when loading-thickness noise model is active"),
                   deactivated});
    } else {
        return true;
    }
    // Shared by all failing branches. Their messages have to be written first, because this call
    // closes the noise log.
    switch_off();
    return false;
}

}  // namespace

void noise_log(const std::string& text) {
    const int u = tanod.iolog;
    // Without an open log the text is dropped silently, so callers need no check of their own. An
    // empty text gives a truly empty line, without the leading blank.
    if (u > 0 && units::is_open(u)) units::write_line(u, text.empty() ? text : " " + text);
}

void switch_off() {
    // Callers up the chain learn of a failure through this flag, which they test after each step
    // that may clear it.
    tanid.noise_active = false;
    close_io_obs();
    // The number in iolog is not cleared, so later writers must ask whether the unit is still
    // open, as noise_log does.
    if (tanod.iolog > 0) units::close(tanod.iolog);
}

// Expects the input block to have been read. In modes 1 and 2 control comes back to the caller; in
// modes 3 and 4 a completed set-up goes on to the replay, which ends the program.
void aeronoise_init(rotor_type& rotor) {
    noise_input_type& in = tanid;
    noise_state_type& s = tanod;
    if (!in.noise_active) return;
    // Decided before any file is opened, so a run without noise leaves no noise log behind.
    if (in.octave_bandwidth == 0 || in.noise_mode == 0) {
        in.noise_mode = 0;
        in.noise_active = false;
        return;
    }

    // The noise log.
    {
        const std::string name = "./log/" + root() + "_noise.log";
        int unit = 0;
        genout_tools2::getfreeunit(unit);
        if (units::open_regular_write(unit, name) != 0) open_failed(name);
        // Set only after the file has been opened, since noise_log writes to whatever unit stands
        // here.
        s.iolog = unit;
        log_lines({std::string(42, '*'), "*** INITIALIZE AERODYNAMIC NOISE MODEL ***", std::string(42, '*')});
    }
    if (in.ti_model_type == 0 && in.te_model_type == 0 && in.st_model_type == 0 && in.tp_model_type == 0 &&
        in.lt_model_type == 0) {
        log_lines({"!!", "!! SUBROUTINE 'aeronoise_init' - All types of noise models inactive!", deactivated});
        switch_off();
        return;
    }
    // The flag is raised at the end of a complete set-up and cleared by aeronoise_stop, so a new
    // set-up is accepted after a stop but not before.
    if (aeroload_noise_init) {
        log_lines({"!!", "!! SUBROUTINE 'aeronoise_init' SHOULD ONLY BE CALLED ONCE!", deactivated});
        switch_off();
        return;
    }
    noise_log("");
    {
        const char* text = nullptr;
        switch (in.noise_mode) {
            case 1: text = "  -> Interactive (i.e. on the fly)"; break;
            case 2: text = "  -> Storing data for later post-processing"; break;
            case 3: text = "  -> Post-processing stored data at all time-steps"; break;
            case 4: text = "  -> Post-processing stored data by time-averaging"; break;
            default: break;
        }
        // A mode without a text is one outside 1 to 4, so the switch above serves as the validity
        // check as well.
        if (text == nullptr) {
            log_lines({"!!", items(ffmt::line() << "!! SUBROUTINE 'aeronoise_init' - NOISE_MODE:" << in.noise_mode
                                                << " not defined"),
                       deactivated});
            switch_off();
            return;
        }
        noise_log(items(ffmt::line() << "* NOISE_MODE:" << in.noise_mode << text));
    }
    log_lines({items(ffmt::line() << "* TI_MODEL_TYPE:" << in.ti_model_type),
               items(ffmt::line() << "* TE_MODEL_TYPE:" << in.te_model_type),
               items(ffmt::line() << "* ST_MODEL_TYPE:" << in.st_model_type),
               items(ffmt::line() << "* TP_MODEL_TYPE:" << in.tp_model_type),
               items(ffmt::line() << "* LT_MODEL_TYPE:" << in.lt_model_type)});
    // Nothing is left to clean up here: models_consistent has already written its message and
    // switched the model off.
    if (!models_consistent()) return;

    pival = 3.141592653589793;
    twopi = 6.283185307179586;
    raddeg = 57.29577951308232;
    // Used just for the report below; the arrays are sized by the real blades until end_phase
    // changes them to sectors.
    const int nsect_use = in.noise_mode == 4 ? in.noise_azimuth_sectors : rotor.nblades;

    // Frequency bands.
    octavb = in.octave_bandwidth;
    int nb = 0;
    // Fills the band tables of noise_annex_mod and returns their number in nb, so it has to come
    // before the allocations and the copy loop.
    noise_annex_mod::define_octave_bands(octavb, nb);
    s.freq.allocate(nb);
    s.dfreq.allocate(nb);
    s.omega.allocate(nb);
    s.nfreq = nb;
    for (int i = 1; i <= nb; ++i) {
        s.freq(i) = noise_annex_mod::freq_oct(i);
        s.dfreq(i) = noise_annex_mod::dfreq_oct(i);
        // Angular frequency of the band: 1000 Hz gives 6283.2 rad/s.
        s.omega(i) = twopi * noise_annex_mod::freq_oct(i);
    }

    // Mode 2 merely stores rotor states for a later run and has no levels to write for the
    // observers.
    if (in.noise_mode != 2) open_observer_files(rotor.nblades);

    // Blades and sections of the rotor snapshot.
    s.nblades = rotor.nblades;
    s.nscts.allocate(std::max(s.nblades, 0));
    s.nblades_orig = s.nblades;
    s.nscts_max = 0;
    for (int b = 1; b <= s.nblades; ++b) {
        s.nscts(b) = rotor.blade(b).nsec;
        // The arrays are rectangular, blades by sections, so the largest count sets their size:
        // blades with 18 and 20 sections give 20. The allocation must therefore follow this loop.
        s.nscts_max = std::max(s.nscts_max, s.nscts(b));
    }
    alloc_dealloc_tk2data(s.nblades, s.nscts_max, true);

    // Zero or a negative step means that none was chosen, as with the reset value -1.0; the
    // simulation step is then used.
    s.noise_dt = in.noise_deltat > 0.0 ? in.noise_deltat : global_vars::global.deltat;

    noise_log("");
    noise_log("* Tarvik2 INPUT DATA:");
    noise_log(items(ffmt::line() << "  Number of blades           =" << s.nblades));
    noise_log(items(ffmt::line() << "  Number of averaging sectors=" << in.noise_azimuth_sectors << " (Used only if averaging)"));
    noise_log(items(ffmt::line() << "  -> Number used currently   =" << nsect_use));
    {
        ffmt::line l;
        l << "  Number of sections per blade=";
        for (int b = 1; b <= s.nblades; ++b) l << s.nscts(b);
        noise_log(l.str().substr(1));
    }
    noise_log(items(ffmt::line() << "  Total time of Tarvik2 simulation [s]=" << global_vars::global.time_stop));
    noise_log(items(ffmt::line() << "  Time step of Tarvik2 simulation  [s]=" << global_vars::global.deltat));
    noise_log(items(ffmt::line() << "  Starting time for noise calculation [s]=" << in.noise_start_time));
    noise_log(items(ffmt::line() << "  Ending   time for noise calculation [s]=" << in.noise_end_time));
    noise_log(items(ffmt::line() << "  User-defined time-step for noise calculation [s]=" << s.noise_dt));

    // Look-up tables.
    if (in.te_model_type != 0 || in.st_model_type != 0 ||
        (in.ti_model_type != 0 && in.turbulent_inflow_thickness_correction == 1)) {
        noise_log("* Input BL look-up table data for trailing-edge/stall noise...");
        read_input_bldata();
        // A failed read shows itself by a cleared switch, not by a return value, so the flag must
        // be tested before the tables are used. The loading data below follow the same rule.
        if (!in.noise_active) return;
        noise_log("* Input BL data for trailing-edge/stall noise read successfully!");
    }
    if (in.lt_model_type == 3) {
        // Type 3 reads no file, so the number of profile points and the arrays that a file would
        // otherwise supply are set up here.
        s.rlt_in_nprf = 3;
        nprf = 3;
        xyprof.allocate(3, 2);
        cpload.allocate(3);
        s.raw_in_ltdatyp = 1;
    } else if (in.lt_model_type != 0) {
        noise_log("* Input Lift/Drag/Pressure coefs. look-up table data for loading-thickness noise...");
        read_input_ltdata();
        if (!in.noise_active) return;
        noise_log("* Input Lift/Drag/Pressure coefs. data for loading-thickness noise read successfully!");
    }

    trailing_edge_noise_model::te_noise_alloc(s.nfreq, 50, 40);
    trailing_edge_noise_model::floor_reported_in_te_noise_model.clear();
    stall_noise_model::stall_noise_alloc(s.nfreq, stall_noise_model::nxt_in_stall_noise_model,
                                         stall_noise_model::nk2_in_stall_noise_model);
    // Has to follow the block above, as it needs the number of profile points in rlt_in_nprf.
    if (in.lt_model_type != 0)
        loading_thickness_noise_model::lt_noise_alloc(in.lt_model_type, s.rlt_in_nprf, s.nblades, s.nscts_max);

    noise_annex_mod::calc_airprop_noise(in.temperature, in.atmospheric_pressure);

    // Friction velocity of the ground roughness (Charnock's relation).
    if (in.ti_model_type == 2) {
        // The square root below needs a positive roughness. A value of -0.05 becomes 0.05 and zero
        // becomes 0.0002, while a positive entry is kept however small it is.
        if (!(in.surface_roughness > 0.0)) in.surface_roughness = std::max(std::abs(in.surface_roughness), 0.0002);
        // The relation z0 = 0.0167 u^2 / g solved for u: a roughness of 0.05 gives sqrt(0.05 *
        // 9.81 / 0.0167), about 5.42 m/s.
        in.friction_velocity = std::sqrt(in.surface_roughness * 9.81 / 0.0167);
    }

    // Observers.
    nobsl = in.nobs;
    for (farray<double, 1>* a : {&xobsl, &yobsl, &zobsl, &xobsh, &yobsh, &zobsh}) a->allocate(std::max(nobsl, 0));
    s.obsloc.allocate(3, std::max(nobsl, 0));
    for (int k = 1; k <= nobsl; ++k) {
        s.obsloc(1, k) = in.xobs(k);
        s.obsloc(2, k) = in.yobs(k);
        s.obsloc(3, k) = in.zobs(k);
    }

    alloc_dealloc_noise(s.nfreq, s.nblades, s.nscts_max, true);

    if (in.turbulent_inflow_thickness_correction == 1 && in.ti_model_type != 0) {
        for (int b = 1; b <= s.nblades; ++b)
            for (int k = 1; k <= s.nscts(b); ++k) {
                const aero_section_type& sec = rotor.blade(b).sec(k);
                // A section without profile data counts as having zero thickness, so the pointer
                // is not followed when it is null.
                const double thickness = sec.profdata ? sec.profdata->thickness : 0.0;
                interp_input_titrel(thickness, trel1pct(b, k), trel10pct(b, k));
                if (!in.noise_active) return;
            }
    }

    log_lines({std::string(50, '*'), "*** AERODYNAMIC NOISE INITIALIZATION COMPLETED ***", std::string(50, '*'), ""});
    input_tools::log_text("Aerodynamic noise model initialized with success");
    // Raised before the replay starts, because aeronoise_stop, called at the end of the replay,
    // returns without doing anything while the flag is false.
    aeroload_noise_init = true;

    // The store file of the storing and post-processing modes.
    const std::string store = "./res/" + root() + "_noise_store.dat";
    if (in.noise_mode == 2) {
        genout_tools2::getfreeunit(io_store);
        if (units::open_regular_write(io_store, store) != 0) open_failed(store);
        return;
    }
    // Mode 1 needs no store file, and its set-up ends here.
    if (in.noise_mode != 3 && in.noise_mode != 4) return;
    {
        const std::string path = path_utils::fix_path("", store);
        genout_tools2::getfreeunit(io_store);
        if (units::open(io_store, path, units::action::read) != 0) open_failed(path);
    }

    aeronoise_replay(rotor);
}

// Does not return: success ends in exit with status 0, failure in stop_run.
void aeronoise_replay(rotor_type& rotor) {
    noise_input_type& in = tanid;
    // Replay of the stored rotor states; the loop also ends when an error has
    // switched noise modelling off.
    aeroload_noise_stop_postproc = false;
    for (;;) {
        aeronoise_calc(rotor, true);
        // Tested ahead of the end mark, so that an error cannot lead on to the averaging step.
        if (!in.noise_active) break;
        if (!aeroload_noise_stop_postproc) continue;
        if (in.noise_mode == 4) {
            // The extra call with -4 makes postproc_sector_averaging turn its sums into means, so
            // it must come after the last stored state has been added.
            in.noise_mode = -4;
            aeronoise_calc(rotor, true);
        }
        break;
    }
    if (!in.noise_active) {
        input_tools::log_text("*** ERROR * Aerodynamic noise post-processing ended without success: "
                              "noise modelling was de-activated");
        if (io_store > 0) units::close(io_store);
        input_tools::stop_run();
    }
    // Written before aeronoise_stop, which closes the noise log.
    log_lines({std::string(47, '*'), "* AERODYNAMIC NOISE POST-PROCESSING COMPLETED *", std::string(47, '*')});
    aeronoise_stop();
    input_tools::log_text("Aerodynamic noise model post-processed with success... Terminating program!");
    logging::close_log();
    std::exit(0);
}

void aeronoise_stop() {
    noise_input_type& in = tanid;
    noise_state_type& s = tanod;
    // Nothing is released unless a set-up was completed, and a second call finds the flag cleared
    // and returns.
    if (!in.noise_active || !aeroload_noise_init) return;
    // These copies are taken before the resets below, since closing the files at the end needs the
    // values the run was using.
    const int log_unit = s.iolog;
    const int mode = in.noise_mode;
    const int nobs = in.nobs;
    const bool avrg = wrioav;

    in.noise_mode = 0;
    in.stall_seploc = 1;
    in.stall_xsep = 1.0e9;
    in.noise_azimuth_sectors = 16;
    // The negative numbers stand for assumed values; code that uses them takes the magnitude or
    // calculates its own.
    in.surface_roughness = -0.05;
    in.mann_l_int = -29.4;
    in.mann_alpha_eps = -1.0;
    in.mann_gamma = -3.7;
    in.noise_deltat = -1.0;
    in.nobs = 0;

    alloc_dealloc_tk2data(0, 0, false);
    // The sector store exists only if at least one state was averaged, so its arrays are released
    // as one group on the strength of the counter.
    if (s.noise_avrg_sect_cnt.allocated()) {
        s.noise_avrg_sect_cnt.deallocate();
        s.as_azim.deallocate();
        for (auto* a : {&s.as_radius, &s.as_chord, &s.as_thick, &s.as_aoa, &s.as_xsep}) a->deallocate();
        for (auto* a : {&s.as_wsp, &s.as_induc, &s.as_pos_g, &s.as_vel_g}) a->deallocate();
        s.as_tgs.deallocate();
        spl_avg.deallocate();
        spla_avg.deallocate();
        wrioav = false;
        as_dspan.deallocate();
    }
    s.freq.deallocate();
    s.dfreq.deallocate();
    s.omega.deallocate();
    s.obsloc.deallocate();
    for (farray<double, 1>* a : {&xobsl, &yobsl, &zobsl, &xobsh, &yobsh, &zobsh}) a->deallocate();
    ny = 1;
    // The allocation of yd stands for all four arrays, so they have to be allocated and released
    // together.
    if (yd.allocated())
        for (farray<double, 2>* a : {&yd, &uy, &kine, &epsi}) a->deallocate();
    // The sizes do not matter when releasing, but wriolt must still be as it was at allocation,
    // for it decides whether the loading-thickness arrays are included.
    alloc_dealloc_noise(0, 0, 0, false);
    s.nscts.deallocate();
    if (s.raw_in_bldata.allocated()) {
        s.raw_in_bldatyp = 0;
        s.raw_in_nval = 0;
        s.raw_in_ny = 0;
        free_bl_tables();
    }
    nprf = 0;
    if (xyprof.allocated()) {
        xyprof.deallocate();
        cpload.deallocate();
    }
    if (s.raw_in_ltdata.allocated()) {
        s.raw_in_ltdatyp = 0;
        s.rlt_in_nprf = 0;
        s.rlt_in_nthick = -1;
        s.rlt_in_irey.deallocate();
        s.rlt_in_iaoa.deallocate();
        s.rlt_in_thick.deallocate();
        s.rlt_in_reyn.deallocate();
        s.rlt_in_aoa.deallocate();
        s.rlt_in_xprf.deallocate();
        s.rlt_in_yprf.deallocate();
        s.raw_in_ltdata.deallocate();
    }
    // From here on aeronoise_init accepts a new set-up.
    aeroload_noise_init = false;
    iter_wait_1it = true;
    last_calc_timer = -1e99;
    aeroload_noise_stop_postproc = false;

    // The observer files of the run as it was on entry.
    {
        const int mode_now = in.noise_mode;
        in.nobs = nobs;
        in.noise_mode = mode;
        wrioav = avrg;
        close_io_obs();
        in.nobs = 0;
        in.noise_mode = mode_now;
    }
    nobsl = 0;
    // Mode 1 opened no store file. The value -4 is listed because a run with averaging arrives
    // here with the mode that aeronoise_replay set.
    if (mode == 2 || mode == 3 || mode == 4 || mode == -4) units::close(io_store);
    trailing_edge_noise_model::te_noise_dealloc();
    stall_noise_model::stall_noise_dealloc();
    // The loading model type is not among the values reset above, so it still tells whether these
    // arrays were allocated in the set-up.
    if (in.lt_model_type != 0) loading_thickness_noise_model::lt_noise_dealloc();
    first_lt_calc = true;
    // The closing lines go straight to the unit saved on entry, and the log is closed after
    // everything else.
    for (const char* t : {"# **********************************************",
                          "# *** AERODYNAMIC NOISE MODELLING TERMINATED ***",
                          "# **********************************************"})
        units::write_line(log_unit, t);
    units::close(log_unit);
}

}  // namespace aeroload_noise
