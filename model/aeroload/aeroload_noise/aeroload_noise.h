// Aerodynamic noise of a rotor: the noise input of the aero_noise sub-block,
// the noise work state with its snapshot of the rotor's blade sections, the
// set-up and the per-step entry. Noise is switched on by an aero_noise
// sub-block of an aero block.
#pragma once

#include <string>

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

namespace aeroload_noise {

// Room for trailing-edge serrations and observers in the noise input.
constexpr int max_serrations = 16;
constexpr int max_observers = 256;

// The noise input: run mode, time window, source-model choices, inflow
// turbulence, serrations, observers, air data, frequency bands, file names
// and the master switch of all noise modelling.
struct noise_input_type {
    bool noise_active = false;
    int noise_mode = 1;                    // 0 none, 1 during the run, 2 store, 3 and 4 replay (-4 final averaging)
    double noise_start_time = -9.9e99;     // s
    double noise_end_time = 9.9e99;        // s
    double noise_deltat = -1.0;            // s; not above 0: every step
    int noise_azimuth_sectors = 16;
    std::string bldata_filename;           // boundary-layer table file
    std::string loading_data_filename;     // lift, drag and pressure table file
    int te_model_type = 0;                 // trailing edge
    int ti_model_type = 0;                 // turbulent inflow: 1 intensity and length scale, 2 Mann parameters
    int st_model_type = 0;                 // stall
    int tp_model_type = 0;                 // tip
    int lt_model_type = 0;                 // loading and thickness
    int turbulent_inflow_thickness_correction = 0;
    int stall_seploc = 1;                  // separation location: 1 trailing-edge model, 2 dynamic stall, 3 stall_xsep
    double stall_xsep = 1.0e9;             // fraction of chord; negative: pressure side
    double inflow_turbulence_intensity = 8.0;     // %
    double inflow_turbulence_lengthscale = -39.0;  // m; not above 0: 0.7 min(height, 60)
    double surface_roughness = -0.05;      // m
    double friction_velocity = 0.0;        // m/s, derived
    double mann_l_int = -29.4;             // m
    double mann_alpha_eps = -1.0;          // m^(4/3)/s^2
    double mann_gamma = -3.7;
    int nser = 0;
    fixed_array<double, max_serrations> r1_ser{};   // inner radius of the serrated stretch (m)
    fixed_array<double, max_serrations> r2_ser{};   // outer radius (m)
    fixed_array<double, max_serrations> lsp_ser{};  // spacing (m)
    fixed_array<double, max_serrations> hch_ser{};  // height (m)
    int nobs = 0;
    fixed_array<double, max_observers> xobs{};  // global frame, z negative above the ground (m)
    fixed_array<double, max_observers> yobs{};
    fixed_array<double, max_observers> zobs{};
    double temperature = 20.0;             // deg C
    double atmospheric_pressure = 101325.0;  // Pa
    int octave_bandwidth = 3;              // 1/n octave bands: 1, 3, 12 or 24
    double fmin = -1.0;                    // Hz; negative: no limit
    double fmax = -1.0;                    // Hz
    std::string output_filename = "aeroload";  // root of the noise log and result files
};

// The noise work state: log unit, time bookkeeping, the snapshot of the
// rotor's blade sections with its hub means, the sector-averaging sums, the
// look-up tables, the frequency bands and the observer positions. Index
// order of the snapshot: blade (or sector), section, component, component.
struct noise_state_type {
    int iolog = 0;                         // unit of the noise log
    double noise_dt = -1.0;                // s
    double dt = -9e99;                     // s since the previous noise computation
    double store_time = -9e99;             // s of the last replayed state; below -1e10: none
    int nblades = 0;
    int nblades_orig = 0;
    int nscts_max = 0;
    farray<int, 1> nscts;
    double hub_height = 0.0;               // m
    double hub_wsp = 0.0;                  // m/s
    vec3 hub_pos{};                        // m
    farray<double, 2> radius;              // m
    farray<double, 2> chord;               // m
    farray<double, 2> thick;               // %
    farray<double, 2> aoa;                 // deg
    farray<double, 2> cl;
    farray<double, 2> cd;
    farray<double, 2> xsep;                // lagged separation value; 9e99 without one
    farray<double, 3> wsp;                 // free wind, global (m/s)
    farray<double, 3> induc;               // induced velocity, global (m/s)
    farray<double, 3> pos_g;               // m
    farray<double, 3> vel_g;               // m/s
    farray<double, 4> tgs;                 // row c: section axis c in global coordinates
    int noise_avrg_hub_cnt = 0;
    farray<int, 2> noise_avrg_sect_cnt;
    double as_dazim = 0.0;                 // rad
    double as_hub_wsp = 0.0;
    double as_hub_height = 0.0;
    vec3 as_hub_pos{};
    farray<double, 1> as_azim;
    farray<double, 2> as_radius;
    farray<double, 2> as_chord;
    farray<double, 2> as_thick;
    farray<double, 2> as_aoa;
    farray<double, 2> as_xsep;
    farray<double, 3> as_wsp;
    farray<double, 3> as_induc;
    farray<double, 3> as_pos_g;
    farray<double, 3> as_vel_g;
    farray<double, 4> as_tgs;
    int raw_in_bldatyp = 0;
    int raw_in_ltdatyp = 0;
    int raw_in_nval = 0;                   // values of one side of a table row
    int raw_in_ny = 0;
    int rlt_in_nprf = 0;
    int raw_in_nthick = -1;
    int rlt_in_nthick = -1;
    farray<int, 1> raw_in_irey;
    farray<int, 1> rlt_in_irey;
    farray<int, 2> raw_in_iaoa;
    farray<int, 2> rlt_in_iaoa;
    farray<double, 1> raw_in_thick;
    farray<double, 1> rlt_in_thick;
    farray<double, 1> raw_in_tr1pct;
    farray<double, 1> raw_in_tr10pct;
    farray<double, 2> raw_in_reyn;
    farray<double, 2> rlt_in_reyn;
    farray<double, 2> rlt_in_xprf;
    farray<double, 2> rlt_in_yprf;
    farray<double, 3> raw_in_aoa;
    farray<double, 3> rlt_in_aoa;
    farray<double, 4> raw_in_ltdata;
    farray<double, 5> raw_in_bldata;
    int nfreq = 0;
    farray<double, 1> freq;                // Hz
    farray<double, 1> dfreq;               // Hz
    farray<double, 1> omega;               // rad/s
    farray<double, 2> obsloc;              // (3, observers), global (m)
};

// The noise input and the noise work state of the model.
extern noise_input_type tanid;
extern noise_state_type tanod;

// True once the noise model has been set up.
extern bool aeroload_noise_init;

// Degrees per radian.
extern double raddeg;

// Units of the observer result files (element n: observer n) and the
// switches of the averaged and loading-thickness files.
extern farray<int, 1> ioal, ioti, iote, iost, iotp, ioaf, ioav, ioaz, iolt;
extern bool wriosp, wrioav, wriolt;
// True while the next loading-thickness computation is the first one.
extern bool first_lt_calc;

// Set-up state: end of the store file reached in the replay, the store
// file unit, the double-precision constants, the band fraction in use.
extern bool aeroload_noise_stop_postproc;
extern int io_store;
extern double pival, twopi;
extern int octavb;
// Number of observers of the result arrays, and the observer coordinates
// in a section frame and in the hub frame.
extern int nobsl;
extern farray<double, 1> xobsl, yobsl, zobsl, xobsh, yobsh, zobsh;
// Profile contour of the loading-thickness model: points, contour and
// pressure coefficients.
extern int nprf;
extern farray<double, 2> xyprof;
extern farray<double, 1> cpload;
// Boundary-layer profile points and profiles.
extern int ny;
extern farray<double, 2> yd, uy, kine, epsi;  // (point, profile side)
// Noise step bookkeeping: skip the first computing call, time of the last
// computation (s).
extern bool iter_wait_1it;
extern double last_calc_timer;
// Sector averages: levels per metre of span (sector, section, source,
// observer) and the span widths (sector, section).
extern farray<double, 4> spl_avg, spla_avg;
extern farray<double, 2> as_dspan;
// Rotor-speed samples of the sector averaging: count (-1 before the first
// observation), sum of azimuth rates (rad/s, then the mean in rpm), sum of
// tip radii (m, then the mean), azimuth (rad) and time (s) of the previous
// observation.
extern int rpm_cnt;
extern double rpm, rtip, rpm_azim_sav, rpm_time_sav;

// Result arrays of the noise step; the source index runs 0 (all) to 4, the
// pressure component 0 (loading plus thickness) to 2.
extern farray<double, 2> psdd;           // (frequency, 1) [Pa^2/Hz]
extern farray<double, 3> psd_rotor;      // (frequency, source, observer)
extern farray<double, 4> psd_blade;      // (frequency, blade, source, observer)
extern farray<double, 5> psd_sct;        // (frequency, blade, section, source, observer)
extern farray<double, 4> psd_te_sct;     // (frequency, blade, section, profile side)
extern farray<double, 4> psd_azi;        // (frequency, sector, source, observer)
extern farray<double, 1> titc_xfact;     // (frequency)
extern farray<double, 2> trel1pct, trel10pct;  // (blade, section) [%]
extern farray<double, 2> spl_rot, spla_rot;    // (source, observer) [dB], [dB(A)]
extern farray<double, 3> spl_bld, spla_bld;    // (blade, source, observer)
extern farray<double, 2> spl, spla;            // (frequency, observer)
extern farray<double, 2> plt_rotor;            // (component, observer) [Pa]
extern farray<double, 3> plt_blade;            // (blade, component, observer)
extern farray<double, 3> pac_load_sct, pac_thick_sct;  // (blade, section, observer) [Pa]

// Reads one aero_noise sub-block from the line after its opening line up to
// its end line into tanid; its messages go to the log.
void aeronoise_input(masterfile_type*& masterfile);

// Creates (zero-filled) or frees the rotor-state arrays of the snapshot.
void alloc_dealloc_tk2data(int nblades, int nsections, bool allocate);

// Copies the blade sections of the rotor into the snapshot and forms the hub
// means.
void store_tk2_rotor_data(const rotor_type& rotor);

// "./res/" + output root + kind + "_Obs" + three-digit observer number + ".out".
std::string observer_file_name(const std::string& kind, int n);

// Opens the result files of every observer with their header lines (none
// while only storing rotor states); nblades is the rotor's blade count.
void open_observer_files(int nblades);

// Creates (spectra at 1e-99, levels and section pressures at 0) or frees
// the result arrays; the loading-thickness pressures only while their output
// is on.
void alloc_dealloc_noise(int nfreq, int nblades, int nscts_max, bool create);

// Closes the observer result files and frees their unit arrays.
void close_io_obs();

// A line of the noise log (one blank, then the text; an empty text gives an
// empty line), while the log is open.
void noise_log(const std::string& text);

// Noise modelling switched off after an error: the observer files and the
// noise log are closed, and every noise procedure returns at once from now.
void switch_off();

// Airfoil look-up tables of the source models: the boundary-layer table,
// the lift, drag and pressure table, and the relative thickness at 1 % and
// 10 % chord for a profile thickness. A failure switches noise off.
void read_input_bldata();
void read_input_ltdata();
// Frees the boundary-layer table arrays; no table is held afterwards
// (RAW_IN_NTHICK -1).
void free_bl_tables();
void interp_input_titrel(double thickness, double& trel1, double& trel10);
// Boundary-layer data of both profile sides (element 1 suction, 2 pressure)
// at a section's relative thickness, Reynolds number and angle of attack
// (deg), with the ny-point profiles of a profile table; never extrapolated.
void interp_input_bldata(double thickness, double reynolds, double aoa_deg, fixed_array<double, 2>& ue_vinf,
                         fixed_array<double, 2>& cf, fixed_array<double, 2>& dcpdx, fixed_array<double, 2>& delta,
                         fixed_array<double, 2>& dstar, fixed_array<double, 2>& theta, fixed_array<double, 2>& xtrsn,
                         fixed_array<double, 2>& xsep, int nyp, farray<double, 2>& ydp, farray<double, 2>& uyp,
                         farray<double, 2>& kinep, farray<double, 2>& epsip);
// Lift and drag coefficients of a section and, under loading model 2, the
// pressure coefficients and the contour (fractions of the chord) at its np
// points; np other than the table's point count ends the run.
void interp_input_ltdata(double thickness, double reynolds, double aoa_deg, double& clift_out, double& cdrag_out,
                         int np, double* xp, double* yp, double* cp);

// Sector averaging of the replayed rotor states: with -4 the end phase that
// turns the sums into one pseudo-blade per sector, else the sums of the
// rotor state now held (the store created on the first call).
void postproc_sector_averaging(int mode);

// Returns the noise model to its state before the set-up and closes its
// files; only while noise is on and set up.
void aeronoise_stop();

// One-time set-up of the noise model; returns at once while noise is off.
// In the post-processing modes it replays the store file and ends the run.
void aeronoise_init(rotor_type& rotor);
// The replay of the store file in the post-processing modes (the final
// averaging pass after mode 4): ends the run, with exit status 0 when the
// file has been replayed, 1 when noise modelling went off during it.
[[noreturn]] void aeronoise_replay(rotor_type& rotor);
// With compute the noise computation of the step, else the store of the
// rotor's section state; returns at once while noise is off.
void aeronoise_calc(rotor_type& rotor, bool compute);

// ---- The noise computation step ---------------------------------------------
// The stages of a noise step, each over the module state below, in the order
// in which aeronoise_calc runs them.

// Time of the rotor state of the current noise step (s), kept between calls.
extern double timer;

// State of the blade section in hand, shared by its source blocks: chord
// (m), relative thickness, span width (m) and span vector (global, m),
// angle of attack (deg), separation location of the suction and pressure
// side (chord fractions; 1e9: none), free wind speed (m/s), height above
// the ground (m), inflow and section velocity in the section frame (m/s),
// inflow speed (m/s), Reynolds number, and the last observer's offset from
// the section in the global and in the section frame (m).
struct noise_section_type {
    double chord = 0.0;
    double thick = 0.0;
    double dspan = 0.0;
    vec3 spanvct{};
    double aoa = 0.0;
    fixed_array<double, 2> xsepn{};
    double wsp_abs = 0.0;
    double section_height = 0.0;
    vec3 vinfl{};
    vec3 vairf{};
    double inflow_speed = 0.0;
    double reynolds_number = 0.0;
    vec3 obsps1{};
    vec3 obsps{};
};
extern noise_section_type sect;

// Turbulence of the section's inflow-turbulence noise: intensity (%;
// -1 for Mann), length scale (m), Mann Gamma and alpha eps^(2/3)
// (m^(4/3)/s^2; -1 for von Karman), and the transposed section frame.
struct noise_turbulence_type {
    double turb_intensity = 0.0;
    double turb_lengthscale = 0.0;
    double mann_gamma = 0.0;
    double mann_alphaeps = 0.0;
    mat33 wmat{};
};
extern noise_turbulence_type turb;

// Boundary-layer state at the trailing edge, element 1 suction side, 2
// pressure side: edge velocity over inflow speed, skin friction, pressure
// coefficient gradient, boundary-layer and displacement thickness (m after
// scaling), momentum thickness, transition location, separation location
// (m; the stall block sets its chosen side), edge pressure gradient
// (Pa/m), chordwise position (x/c, 0), edge velocity (m/s) and skin
// friction referred to it.
struct noise_boundary_layer_type {
    fixed_array<double, 2> ue_vinf{}, cf{}, dcpdx{}, delta{}, dstar{}, theta{}, xtrsn{}, xsep{};
    fixed_array<double, 2> dpdx_edge{}, xtew{}, uedge{}, cf_edge{};
};
extern noise_boundary_layer_type blst;

// Model types handed to the trailing-edge, stall and tip models, and the
// separated side chosen for the stall model.
extern int itenoisemod, istnoisemod, itpnoisemod, itab;
// Serration factor per band while serrations are defined.
extern farray<double, 1> xserfact;
// Contour points of the loading-thickness panel state of the section.
extern int npmx;
// Lift and drag coefficient of the loading-thickness section.
extern double clift, cdrag;
// Scale of the rotor and sector spectra before their levels: blades of the
// rotor over azimuth sectors in the averaging pass, else 1.
extern double ratio_nbsectors;
// Largest band level and A-weighted band level of the latest level call.
extern double spl_max, spla_max;
// Header texts of the step's output blocks: hub position and wind speed,
// blade count and azimuths (nc_azitxt characters), mean tip radius.
extern std::string hubtxt, azitxt, tiptxt;
extern int nc_azitxt;

// The wait, the time window and the step gate of modes 1 and 2;
// false when the call ends here.
bool noise_step_gate();
// The dispatch on the noise mode (store, replay, sector sums, final
// averaging); true when a computed step follows.
bool noise_step_dispatch();
// The store file: one record per blade of the step's rotor state; the
// reader gives 0 for a step read, 1 at the end of the file (no further
// complete step) and 2 for a damaged file (noise switched off).
void store_write_step();
int store_read_step();
// The computed step; false when a fatal path switched noise off.
bool noise_step_compute();
// The end of a call that computed (first loading-thickness step over,
// hand-over of the rotor state).
void noise_step_end(rotor_type& rotor, bool compute);

// Stages of the computed step. Those that return a flag give false when
// noise has been switched off; the step then ends at once.
void step_reset_totals();
void step_serration_setup();
void section_state(int iblade, int isct);
void observer_geometry(int iblade, int isct);
bool inflow_turbulence_block(int iblade, int isct);
bool trailing_edge_block(int iblade, int isct);
bool stall_block(int iblade, int isct);
bool tip_block(int iblade, int isct);
// Observer o in the frame of the inflow-turbulence, stall and tip models
// (-x, z, y of the section frame) and of the trailing-edge model (-x, y, -z).
void observer_ti_frame(int iobs);
void observer_te_frame(int iobs);
bool lt_panel_state(int iblade, int isct);
// Contour, pressures and global contour points of the section from the
// coefficients and the profile arrays in hand (part of lt_panel_state).
bool lt_panel_contour(int iblade, int isct);
bool lt_time_series(int iblade, int isct);
void sum_section(int iblade, int isct);
void sum_blade(int iblade);
void level_stage();
// Header texts of the step; false (noise off) when the azimuth text does
// not fit.
bool step_header_texts();
// The rows and blocks of the step in every observer's files.
void write_step_rows();

// Every variable of the noise model back to its value before any model was
// read.
void reset_state();

}  // namespace aeroload_noise
