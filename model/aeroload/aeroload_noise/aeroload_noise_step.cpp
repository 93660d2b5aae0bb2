// The noise computation step: the time gate and the dispatch on the noise
// mode, the store file of the rotor states, and the stages of a computed
// step (section state and observer geometry, the source blocks, the sums and
// levels, the output rows), each over the module state of the noise model.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "ffmt.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/inflow_turb_noise_amiet_model.h"
#include "model/aeroload/aeroload_noise/loading_thickness_noise_model.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/psd_to_spl_mod.h"
#include "model/aeroload/aeroload_noise/stall_noise_model.h"
#include "model/aeroload/aeroload_noise/tip_noise_model.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"
#include "model/general/global_vars.h"
#include "string_utils.h"
#include "units.h"

namespace aeroload_noise {

// Time of the step being worked on: the gate sets it to the start of the global time step (time
// minus deltat), a replay to the time read from the store file. It is also the first item of each
// store record.
double timer = 0.0;
// State of the one section in work. section_state refills sect for each section, and the source
// blocks read it and partly write to it, so the blocks of a section must finish before the next
// section starts.
noise_section_type sect;
noise_turbulence_type turb;
noise_boundary_layer_type blst;
int itenoisemod = 0, istnoisemod = 1, itpnoisemod = 1, itab = 1;
// Reduction factor per frequency band. It is allocated at the start of a computed step only when
// serrations are given (nser at least 1), and it is freed when the section loops end or a block
// fails.
farray<double, 1> xserfact;
int npmx = 0;
double clift = 0.0, cdrag = 0.0;
double ratio_nbsectors = 1.0;
double spl_max = 0.0, spla_max = 0.0;
std::string hubtxt, azitxt, tiptxt;
int nc_azitxt = 0;

namespace {

namespace lt = loading_thickness_noise_model;

// Stands in for zero in the spectra, so that a silent source still has a positive density. It is
// small enough to vanish in a sum: a section whose four sources are all silent totals 5e-99.
constexpr double floor_psd = 1.0e-99;
const char* const deactivated_step = "!! in subroutine 'aeronoise_calc' -> Aerodynamic noise modelling is de-activated";

// A formatted record of the noise log: the text as it stands.
void record(const std::string& text) {
    // Without an open log unit the text is dropped silently, so a call is harmless before the log
    // exists.
    const int u = tanod.iolog;
    if (u > 0 && units::is_open(u)) units::write_line(u, text);
}

// The items of a free-format line without its leading blank (noise_log
// puts it back).
std::string items(const ffmt::line& l) { return l.str().substr(1); }

// A fatal condition of the step: its lines in the noise log, then noise off.
void switch_off_with(std::initializer_list<std::string> lines) {
    for (const std::string& l : lines) noise_log(l);
    switch_off();
}

// The band column of a spectrum of the section arrays, blade, section,
// slot or side and observer fixed.
std::span<double> column(farray<double, 5>& a, int b, int s, int k, int o) {
    if (a.size(1) < 1) return {};
    return {a.ptr(1, b, s, k, o), static_cast<std::size_t>(a.size(1))};
}
std::span<double> column(farray<double, 4>& a, int b, int s, int k) {
    if (a.size(1) < 1) return {};
    return {a.ptr(1, b, s, k), static_cast<std::size_t>(a.size(1))};
}

void fill(std::span<double> c, double v) { std::fill(c.begin(), c.end(), v); }
void scale(std::span<double> c, double f) {
    for (double& x : c) x *= f;
}

// Every observer's band column of one slot of the section at the floor.
void floor_slot(int b, int s, int k) {
    for (int o = 1; o <= nobsl; ++o) fill(column(psd_sct, b, s, k, o), floor_psd);
}

// The ny points of one side (1 suction, 2 pressure) of a boundary-layer
// profile; null while the profiles do not exist.
const double* side_profile(const farray<double, 2>& a, int side) {
    if (!a.allocated() || a.size(1) < 1 || side > a.size(2)) return nullptr;
    return a.ptr(1, side);
}

// The section's column of a panel array: its first index whole.
std::span<double> panel3(farray<double, 3>& a, int b, int s) {
    if (!a.allocated() || a.size(1) < 1) return {};
    return {a.ptr(1, b, s), static_cast<std::size_t>(a.size(1))};
}
// The three components follow one another, each over the full first extent and not just the npmx
// points in use. With 200 rows, component 2 starts at offset 200 even if only 3 points are filled.
std::span<double> panel4(farray<double, 4>& a, int b, int s) {
    if (!a.allocated() || a.size(1) < 1) return {};
    return {a.ptr(1, 1, b, s), static_cast<std::size_t>(a.size(1)) * 3};
}

// Work columns of the level routines.
farray<double, 1> psd_col, spl_col, spla_col, spl_one, spla_one;
// Items of one store record.
std::vector<double> store_items;

void size_work(int nf) {
    // The three band columns are allocated together, so the size of one speaks for all. psdd does
    // not belong to this group and has its own test below.
    if (psd_col.size(1) != nf || !psd_col.allocated()) {
        psd_col.allocate(nf);
        spl_col.allocate(nf);
        spla_col.allocate(nf);
    }
    if (!spl_one.allocated()) {
        spl_one.allocate(1);
        spla_one.allocate(1);
    }
    if (!psdd.allocated() || psdd.size(1) != nf) psdd.allocate(nf, 1);
}

// Band and overall levels of the work column psdd(:, 1) for observer o.
void levels_of_psdd(int o, double& spl_tot, double& spla_tot) {
    const noise_state_type& st = tanod;
    const int nf = st.nfreq;
    for (int f = 1; f <= nf; ++f) psd_col(f) = psdd(f, 1);
    noise_annex_mod::calc_spls_from_psd(nf, st.freq, st.dfreq, psd_col, spl_col, spl_tot, spl_max, spla_col, spla_tot,
                                        spla_max);
    if (spl.allocated() && o <= spl.size(2))
        for (int f = 1; f <= nf; ++f) {
            spl(f, o) = spl_col(f);
            spla(f, o) = spla_col(f);
        }
}

// Number of items of a blade's store record with n sections.
std::size_t store_count(int n) { return 6 + 28 * static_cast<std::size_t>(n); }

// Copies the n items q[0], q[ld], q[2 ld], ... of a blade's sections to p
// and moves p past them; two at a time, which halves the loop's overhead.
void gather(double*& p, const double* q, int n, std::size_t ld) {
    int s = 0;
    for (; s + 1 < n; s += 2) {
        p[0] = q[0];
        p[1] = q[ld];
        p += 2;
        q += 2 * ld;
    }
    if (s < n) *p++ = *q;
}

}  // namespace

// ---- Wait, window and step gate -----------------------------------------------

bool noise_step_gate() {
    const noise_input_type& in = tanid;
    if (in.noise_mode != 1 && in.noise_mode != 2) return true;
    // The flag swallows one call and clears itself, so the first call in mode 1 or 2 does nothing.
    if (iter_wait_1it) {
        iter_wait_1it = false;
        return false;
    }
    const global_vars::global_type& g = global_vars::global;
    // The step is dated at its start, so the start and end times of the window are compared with
    // time minus deltat. Both limits belong to the window.
    timer = g.time - g.deltat;
    if (in.noise_start_time > timer || timer > in.noise_end_time) {
        noise_log("* Aerodynamic noise model not active at time t=" + ffmt::es(timer, 24, 16));
        return false;
    }
    // With its own interval, noise runs only when enough time has passed since the last computed
    // step. The factor 0.9999 absorbs rounding: for an interval of 0.1 s, a gap of 0.0999999999 s
    // still counts. The step length is then the true gap and not the nominal interval.
    if (in.noise_deltat > 0.0) {
        const double d = timer - last_calc_timer;
        if (!(d > 0.9999 * tanod.noise_dt)) return false;
        // Moved only when the step is accepted, so the time of skipped steps adds up until the
        // interval is reached.
        last_calc_timer = timer;
        tanod.dt = d;
    } else {
        tanod.dt = g.deltat;
    }
    record(" Noise calculation at actual Tarvik2 global time:" + ffmt::es(timer, 15, 7));
    return true;
}

// ---- Dispatch on the noise mode -----------------------------------------------

bool noise_step_dispatch() {
    noise_input_type& in = tanid;
    noise_state_type& st = tanod;
    switch (in.noise_mode) {
        case 2:
            store_write_step();
            return false;
        case 3:
        case 4: {
            // The end of the file and a read failure both stop here. The reader has already set
            // the stop flag or switched noise off.
            if (store_read_step() != 0) return false;
            timer = st.store_time;
            if (in.noise_mode == 3) {
                // A last time below -1e10 means that no step has been replayed yet, so there is no
                // gap to measure and the global step length is used. Later steps take the
                // difference of the stored times, for example 0.2 s between records at 10.0 and
                // 10.2 s.
                st.dt = last_calc_timer < -1e10 ? global_vars::global.deltat : timer - last_calc_timer;
                last_calc_timer = timer;
            }
            record("* Noise calculation POST-PROCESSING at actual Tarvik2 global time:" + ffmt::es(timer, 15, 7) +
                   " * dT:" + ffmt::es(st.dt, 11, 3));
            if (in.noise_mode == 4) {
                postproc_sector_averaging(in.noise_mode);
                return false;
            }
            return true;
        }
        case -4:
            record("* Noise calculation POST-PROCESSING - Final AVERAGING calculations");
            postproc_sector_averaging(in.noise_mode);
            // Read after the averaging, so that nothing is computed if noise has been switched off
            // by then.
            return in.noise_active;
        default:
            return true;
    }
}

// ---- The store file ------------------------------------------------------------

void store_write_step() {
    const noise_state_type& st = tanod;
    record(" ... only storing for later noise calculation as post-processing!");
    // Element (b, s) of a stored array lies nblades apart from (b, s + 1):
    // the items of a blade are gathered into one buffer and written as one
    // record.
    const std::size_t ld = static_cast<std::size_t>(st.radius.size(1));
    for (int b = 1; b <= st.nblades; ++b) {
        const int n = st.nscts(b);
        std::vector<double>& v = store_items;
        // The buffer is shared with the reader and keeps its capacity between blades. The pointer
        // p is not checked, so the items written below must add up to exactly store_count(n).
        v.resize(store_count(n));
        double* p = v.data();
        *p++ = timer;
        for (int c = 1; c <= 3; ++c) *p++ = st.hub_pos(c);
        *p++ = st.hub_height;
        *p++ = st.hub_wsp;
        // A blade without sections has no element (b, 1) to point at. Its record consists of the
        // six head items alone.
        if (n >= 1) {
            for (const farray<double, 2>* a : {&st.radius, &st.chord, &st.thick, &st.aoa, &st.cl, &st.cd, &st.xsep})
                gather(p, a->ptr(b, 1), n, ld);
            for (const farray<double, 3>* a : {&st.wsp, &st.induc, &st.pos_g, &st.vel_g})
                for (int c = 1; c <= 3; ++c) gather(p, a->ptr(b, 1, c), n, ld);
            for (int c = 1; c <= 3; ++c)
                for (int r = 1; r <= 3; ++r) gather(p, st.tgs.ptr(b, 1, r, c), n, ld);
        }
        // One record per blade, each repeating the head. On a failure the remaining blades are not
        // written, and noise is switched off.
        const int status = units::write_record(io_store, v.data(), v.size() * sizeof(double));
        if (status != 0) {
            switch_off_with({"!!", items(ffmt::line() << "!! NOISE STORE FILE NOT WRITTEN - BLADE, STATUS=" << b << status),
                             deactivated_step});
            return;
        }
    }
}

// Returns 0 for a full step, 1 at the end of the file and 2 for a bad record. The numbers of
// blades and sections are not in the file, so nblades and nscts must already match those of the
// run that wrote it.
int store_read_step() {
    noise_state_type& st = tanod;
    for (int b = 1; b <= st.nblades; ++b) {
        const int n = st.nscts(b);
        units::record_reader r;
        const int status = r.read(io_store);
        // Tested for each blade, so a file that ends in the middle of a step also ends the replay.
        // The blades read before that have already replaced their old values, but the step is not
        // computed.
        if (status == units::iostat_end) {
            // No further complete step: the replay ends here.
            aeroload_noise_stop_postproc = true;
            return 1;
        }
        if (status != 0) {
            switch_off_with({"!!",
                             items(ffmt::line() << "!! NOISE STORE FILE RECORD CANNOT BE READ - BLADE, STATUS=" << b
                                                << status),
                             deactivated_step});
            return 2;
        }
        // The length is checked before anything is unpacked, which catches a file written with
        // another section count. If 20 sections are expected, 4528 bytes are wanted, while a
        // record of 18 sections has only 4080.
        const std::size_t want = store_count(n) * sizeof(double);
        if (r.size() != want) {
            switch_off_with({"!!",
                             items(ffmt::line() << "!! NOISE STORE FILE RECORD OF WRONG LENGTH - BLADE, LENGTH, EXPECTED="
                                                << b << static_cast<long long>(r.size())
                                                << static_cast<long long>(want)),
                             deactivated_step});
            return 2;
        }
        std::vector<double>& v = store_items;
        v.resize(store_count(n));
        r.get_n(v.data(), v.size());
        std::size_t i = 0;
        // The head comes with each blade's record, so the values of the last blade read are the
        // ones that stay.
        st.store_time = v[i++];
        for (int c = 1; c <= 3; ++c) st.hub_pos(c) = v[i++];
        st.hub_height = v[i++];
        st.hub_wsp = v[i++];
        for (farray<double, 2>* a : {&st.radius, &st.chord, &st.thick, &st.aoa, &st.cl, &st.cd, &st.xsep})
            for (int s = 1; s <= n; ++s) (*a)(b, s) = v[i++];
        // Component outside and section inside, as gather laid them out. Swapping the two loops
        // would still read the right number of items but put them in the wrong places.
        for (farray<double, 3>* a : {&st.wsp, &st.induc, &st.pos_g, &st.vel_g})
            for (int c = 1; c <= 3; ++c)
                for (int s = 1; s <= n; ++s) (*a)(b, s, c) = v[i++];
        for (int c = 1; c <= 3; ++c)
            for (int r3 = 1; r3 <= 3; ++r3)
                for (int s = 1; s <= n; ++s) st.tgs(b, s, r3, c) = v[i++];
    }
    return 0;
}

// ---- The computed step --------------------------------------------------------

bool noise_step_compute() {
    const noise_state_type& st = tanod;
    step_reset_totals();
    step_serration_setup();
    // A fatal path ends the step at once, without rows and without hand-over.
    auto abort_step = [] {
        xserfact.deallocate();
        return false;
    };
    for (int b = 1; b <= st.nblades; ++b) {
        record("* Noise calculation - Blade(or Azimuth sector) no.=" + ffmt::i(b, 5));
        for (int s = 1; s <= st.nscts(b); ++s) {
            section_state(b, s);
            observer_geometry(b, s);
            // The order of the blocks matters. The trailing-edge block may set the separation
            // locations that the stall block reads, and all four must have filled their slots
            // before sum_section adds them.
            if (!inflow_turbulence_block(b, s)) return abort_step();
            if (!trailing_edge_block(b, s)) return abort_step();
            if (!stall_block(b, s)) return abort_step();
            if (!tip_block(b, s)) return abort_step();
            // The panel state of the section must be current before the time series uses it. The
            // time series in turn leaves that state behind as the previous one for the next step.
            if (tanid.lt_model_type != 0) {
                if (!lt_panel_state(b, s)) return abort_step();
                if (!lt_time_series(b, s)) return abort_step();
            }
            sum_section(b, s);
        }
        sum_blade(b);
    }
    // Freed before the output stages, which do not need it. step_serration_setup allocates it anew
    // for the next computed step.
    xserfact.deallocate();
    // Must come before the rows, since the levels and the ratio of blades to sectors that
    // write_step_rows prints are set there. Both depend on the same flag.
    if (wriosp) level_stage();
    if (!step_header_texts()) return false;
    write_step_rows();
    return true;
}

// ---- End of the call ----------------------------------------------------------

void noise_step_end(rotor_type& rotor, bool compute) {
    // Cleared only after the whole step, so that all sections of the first call, and its output
    // rows, see the flag still set. Clearing it earlier would let the later sections use a
    // previous state that does not exist yet.
    if (tanid.lt_model_type != 0) first_lt_calc = false;
    if (compute && tanid.noise_mode != -4) store_tk2_rotor_data(rotor);
}

// ---- Section state and observer geometry -----------------------------------------

void step_reset_totals() {
    psd_rotor.fill(floor_psd);
    psd_blade.fill(floor_psd);
    psd_azi.fill(floor_psd);
    if (wriolt) {
        plt_blade.fill(0.0);
        plt_rotor.fill(0.0);
    }
}

void step_serration_setup() {
    if (tanid.nser >= 1) xserfact.allocate(std::max(tanod.nfreq, 0));
}

// Must run first for each section, because the source blocks take chord, span, separation and
// velocities from sect and not from the rotor arrays.
void section_state(int b, int s) {
    const noise_state_type& st = tanod;
    noise_section_type& q = sect;
    const int n = st.nscts(b);
    q.chord = st.chord(b, s);
    q.thick = st.thick(b, s);
    // Span width and span vector from the neighbouring sections; a blade of
    // one section has neither.
    if (s == 1 && n < 2) {
        q.dspan = 0.0;
        q.spanvct = vec3{};
    } else if (s == 1) {
        q.dspan = st.radius(b, 2) - st.radius(b, 1);
        for (int k = 1; k <= 3; ++k) q.spanvct(k) = st.pos_g(b, 2, k) - st.pos_g(b, 1, k);
    } else if (s == n) {
        q.dspan = st.radius(b, n) - st.radius(b, n - 1);
        for (int k = 1; k <= 3; ++k) q.spanvct(k) = st.pos_g(b, n, k) - st.pos_g(b, n - 1, k);
    } else {
        q.dspan = (st.radius(b, s + 1) - st.radius(b, s - 1)) * 0.5;
        for (int k = 1; k <= 3; ++k) q.spanvct(k) = (st.pos_g(b, s + 1, k) - st.pos_g(b, s - 1, k)) * 0.5;
    }
    q.aoa = st.aoa(b, s);
    // Separation locations handed to the stall model.
    q.xsepn(1) = 1e9;
    q.xsepn(2) = 1e9;
    // The stored location belongs to the suction side (1) at zero or positive angle of attack and
    // to side 2 at negative angles. The other side stays attached.
    if (tanid.stall_seploc == 2) {
        if (q.aoa >= 0.0)
            q.xsepn(1) = st.xsep(b, s);
        else
            q.xsepn(2) = st.xsep(b, s);
    } else if (tanid.stall_seploc == 3) {
        // The sign of the input selects the side and its size gives the location: 0.6 separates
        // side 1 at 60 % chord, -0.6 separates side 2 at the same place.
        const double v = tanid.stall_xsep;
        if (v >= 0.0)
            q.xsepn(1) = v;
        else
            q.xsepn(2) = -v;
    }
    q.wsp_abs = std::sqrt(st.wsp(b, s, 1) * st.wsp(b, s, 1) + st.wsp(b, s, 2) * st.wsp(b, s, 2) +
                          st.wsp(b, s, 3) * st.wsp(b, s, 3));
    // The third global axis points down, so a section at -90 lies 90 m above the ground.
    q.section_height = -st.pos_g(b, s, 3);
    for (int r = 1; r <= 3; ++r) {
        double vi = 0.0, va = 0.0;
        for (int c = 1; c <= 3; ++c) {
            // Wind plus induction minus the section's own motion, turned from global to section
            // axes. The first index of tgs after the section is the section axis, the second the
            // global one. The motion alone is turned in the same way for the noise models.
            vi += st.tgs(b, s, r, c) * (st.wsp(b, s, c) + st.induc(b, s, c) - st.vel_g(b, s, c));
            va += st.tgs(b, s, r, c) * st.vel_g(b, s, c);
        }
        q.vinfl(r) = vi;
        q.vairf(r) = va;
    }
    q.inflow_speed = std::sqrt(q.vinfl(1) * q.vinfl(1) + q.vinfl(2) * q.vinfl(2) + q.vinfl(3) * q.vinfl(3));
    q.reynolds_number = q.chord * q.inflow_speed / noise_annex_mod::nup;
}

// Turns the vector from section to observer into section axes and keeps it in xobsh, yobsh and
// zobsh. The frame functions below derive each model's axes from these, so they stay unchanged
// while the section is in work.
void observer_geometry(int b, int s) {
    const noise_state_type& st = tanod;
    noise_section_type& q = sect;
    for (int o = 1; o <= nobsl; ++o) {
        for (int k = 1; k <= 3; ++k) q.obsps1(k) = st.obsloc(k, o) - st.pos_g(b, s, k);
        for (int r = 1; r <= 3; ++r) {
            double x = 0.0;
            for (int c = 1; c <= 3; ++c) x += st.tgs(b, s, r, c) * q.obsps1(c);
            q.obsps(r) = x;
        }
        xobsh(o) = q.obsps(1);
        yobsh(o) = q.obsps(2);
        zobsh(o) = q.obsps(3);
    }
}

// ---- Inflow-turbulence noise ------------------------------------------------------

void observer_ti_frame(int o) {
    xobsl(o) = -xobsh(o);
    yobsl(o) = zobsh(o);
    zobsl(o) = yobsh(o);
}

// Here (1, 2, 3) becomes (-1, 2, -3), a half turn about the second axis. The trailing-edge call
// gives its velocity arguments the same signs.
void observer_te_frame(int o) {
    xobsl(o) = -xobsh(o);
    yobsl(o) = yobsh(o);
    zobsl(o) = -zobsh(o);
}

// Fills slot 1. The turbulence values are worked out once per section, because they do not depend
// on the observer. False means that noise has been switched off and the step must stop.
bool inflow_turbulence_block(int b, int s) {
    namespace ti = inflow_turb_noise_amiet_model;
    noise_input_type& in = tanid;
    const noise_state_type& st = tanod;
    const noise_section_type& q = sect;
    noise_turbulence_type& t = turb;
    if (in.ti_model_type == 0) {
        floor_slot(b, s, 1);
        return true;
    }
    // Length scale from the height above the ground: 0.7 times the height,
    // 42 m above 60 m.
    const double height_rule = q.section_height > 60.0 ? 42.0 : 0.7 * q.section_height;
    // The first type works with intensity and length scale, the second with the Mann parameters.
    // Each puts -1 into the values that it does not have, so nothing is left over from an earlier
    // section.
    if (in.ti_model_type == 1) {
        t.turb_intensity = in.inflow_turbulence_intensity;
        t.turb_lengthscale = in.inflow_turbulence_lengthscale > 0.0 ? in.inflow_turbulence_lengthscale : height_rule;
        t.mann_gamma = -1.0;
        t.mann_alphaeps = -1.0;
        ti::rotate_turbmat_in_amiet = false;
    } else if (in.ti_model_type == 2) {
        t.turb_lengthscale = in.mann_l_int > 0.0 ? in.mann_l_int : height_rule;
        t.mann_gamma = std::abs(in.mann_gamma);
        if (in.mann_alpha_eps > 0.0) {
            t.mann_alphaeps = in.mann_alpha_eps;
        } else {
            // Friction velocity of the logarithmic profile at the hub; a hub
            // at or below the roughness length has none.
            const double z0 = std::abs(in.surface_roughness);
            // Written as a negated test so that a height that is not a number is refused as well.
            // At equal heights the logarithm would be zero and the division below would fail.
            if (!(st.hub_height > z0)) {
                switch_off_with({"!!",
                                 items(ffmt::line() << "!! HUB HEIGHT NOT ABOVE SURFACE ROUGHNESS FOR MANN PARAMETERS"
                                                    << " - HUB_HEIGHT, SURFACE_ROUGHNESS=" << st.hub_height << z0),
                                 deactivated_step});
                return false;
            }
            // For a hub at 90 m with 10 m/s and a roughness of 0.05 m, this is 0.41 * 10 /
            // ln(1800), about 0.547 m/s. A section at 90 m then gets 2.8 * 0.299 / 20.08, about
            // 0.042.
            const double ustar = 0.41 * st.hub_wsp / std::log(st.hub_height / z0);
            in.friction_velocity = ustar;
            // The height is kept at 1 m or more, because a fractional power of a negative number
            // is not a number and zero would divide by zero.
            t.mann_alphaeps = 2.8 * (ustar * ustar) / std::pow(std::max(q.section_height, 1.0), 2.0 / 3.0);
        }
        t.turb_intensity = -1.0;
        // Section frame to (global 2, global 1, -global 3).
        for (int r = 1; r <= 3; ++r)
            for (int c = 1; c <= 3; ++c) t.wmat(r, c) = st.tgs(b, s, c, r);
        for (int c = 1; c <= 3; ++c) {
            // Swapping two rows and changing the sign of the third leaves the determinant as it
            // was, so the handedness of the frame is kept.
            ti::rotmat_turbmat_in_amiet(1, c) = t.wmat(2, c);
            ti::rotmat_turbmat_in_amiet(2, c) = t.wmat(1, c);
            ti::rotmat_turbmat_in_amiet(3, c) = -t.wmat(3, c);
        }
        ti::rotate_turbmat_in_amiet = true;
    }
    for (int o = 1; o <= nobsl; ++o) {
        observer_ti_frame(o);
        const std::span<double> slot = column(psd_sct, b, s, 1, o);
        ti::tinflow_noise_spectrum(st.nfreq, st.omega, slot, q.chord, q.dspan, q.wsp_abs, t.turb_intensity,
                                   t.turb_lengthscale, t.mann_gamma, t.mann_alphaeps, -q.vinfl(1),
                                   q.vinfl(3), q.vinfl(2), -q.vairf(1), q.vairf(3), q.vairf(2), xobsl(o), yobsl(o),
                                   zobsl(o));
        // The model call hands back no status. A failure shows only in noise_active, which
        // therefore has to be tested before the spectrum is used.
        if (!in.noise_active) return false;
        // The factor is about 12.566 and is applied once to each computed spectrum. Slots held at
        // the floor are not scaled. The thickness correction below is a plain multiplier per band,
        // so it could be applied before or after.
        scale(slot, 2.0 * twopi);
        if (in.turbulent_inflow_thickness_correction == 1) {
            ti::tinflow_thickness_correction(st.nfreq, st.omega, titc_xfact, q.chord, q.inflow_speed, trel1pct(b, s),
                                             trel10pct(b, s));
            if (!in.noise_active) return false;
            for (int f = 1; f <= st.nfreq; ++f) slot[f - 1] *= titc_xfact(f);
        }
    }
    return true;
}

// ---- Trailing-edge noise ----------------------------------------------------------

bool trailing_edge_block(int b, int s) {
    namespace te = trailing_edge_noise_model;
    const noise_input_type& in = tanid;
    const noise_state_type& st = tanod;
    noise_section_type& q = sect;
    noise_boundary_layer_type& bl = blst;
    if (in.te_model_type == 0) {
        floor_slot(b, s, 2);
        return true;
    }
    // The table values come back relative to chord and inflow speed. The loops below convert them
    // in place, which is right only because this call refills them for each section.
    interp_input_bldata(q.thick, q.reynolds_number, q.aoa, bl.ue_vinf, bl.cf, bl.dcpdx, bl.delta, bl.dstar, bl.theta,
                        bl.xtrsn, bl.xsep, ny, yd, uy, kine, epsi);
    if (!in.noise_active) return false;
    // Only this choice takes the locations from the table. For the others section_state has
    // already set them, and they must not be overwritten.
    if (in.stall_seploc == 1) {
        q.xsepn(1) = bl.xsep(1);
        q.xsepn(2) = bl.xsep(2);
    }
    const double c = q.chord, v = q.inflow_speed, rho = noise_annex_mod::rhop;
    for (int side = 1; side <= 2; ++side) {
        bl.uedge(side) = v * bl.ue_vinf(side);
        bl.delta(side) *= c;
        bl.dstar(side) *= c;
        bl.xsep(side) = c * q.xsepn(side);
        const double ue2 = bl.ue_vinf(side) * bl.ue_vinf(side);
        // Moves the friction coefficient from the free-stream to the edge dynamic pressure. With
        // ue_vinf = 1.2 the square is 1.44, and a cf of 0.00288 becomes 0.002. ue_vinf must not be
        // zero.
        bl.cf_edge(side) = bl.cf(side) / ue2;
        // uedge squared contains the same ue2, so it cancels and the result equals -dcpdx * 0.5 *
        // rho * v * v / c. The gradient is taken per chord length, hence the division by c.
        bl.dpdx_edge(side) = -(bl.dcpdx(side) / ue2) * (0.5 * rho * bl.uedge(side) * bl.uedge(side)) / c;
    }
    if (st.raw_in_bldatyp == 2) {
        // The number of points is limited to the rows that exist, and a negative ny gives no pass
        // at all. The scaling is done before the observer loop, since a repeat for each observer
        // would multiply the profiles again.
        const int n = std::min(std::max(ny, 0), yd.size(1));
        const double fy = c, fu = v, fk = v * v, fe = noise_annex_mod::nup * (v / c) * (v / c);
        for (int side = 1; side <= 2; ++side)
            for (int j = 1; j <= n; ++j) {
                yd(j, side) *= fy;
                uy(j, side) *= fu;
                kine(j, side) *= fk;
                epsi(j, side) *= fe;
            }
    }
    for (int o = 1; o <= nobsl; ++o) {
        itenoisemod = in.te_model_type;
        observer_te_frame(o);
        for (int side = 1; side <= 2; ++side) {
            // This array has no observer index. It holds the two sides for the current observer
            // only, so their sum must be stored in slot 2 before the next observer overwrites
            // them.
            const std::span<double> spectrum = column(psd_te_sct, b, s, side);
            // An attached side radiates; a separated side (or one without a
            // number) holds the floor.
            if (q.xsepn(side) >= 0.975) {
                te::lwrt_in_te_noise_model = false;
                // Names the section while the model runs and is emptied again right after the
                // call, so that it does not stick to later work.
                te::section_in_te_noise_model = "blade " + std::to_string(b) + " section " + std::to_string(s);
                te::te_noise_spectrum(st.nfreq, st.omega.data(), spectrum.data(), st.raw_in_bldatyp, itenoisemod, 1,
                                      side, ny, bl.xtew(side), side_profile(yd, side), side_profile(uy, side),
                                      side_profile(kine, side), side_profile(epsi, side), c, q.dspan, v,
                                      std::abs(bl.uedge(side)), 0, 0.0, 0.0, bl.delta(side), bl.dstar(side),
                                      std::abs(bl.cf_edge(side)), bl.dpdx_edge(side), -q.vairf(1), q.vairf(2),
                                      -q.vairf(3), xobsl(o), yobsl(o), zobsl(o));
                te::section_in_te_noise_model.clear();
                if (!in.noise_active) return false;
                scale(spectrum, 2.0 * twopi);
            } else {
                fill(spectrum, floor_psd);
            }
        }
        const std::span<double> slot = column(psd_sct, b, s, 2, o);
        for (int f = 1; f <= st.nfreq; ++f) slot[f - 1] = psd_te_sct(f, b, s, 1) + psd_te_sct(f, b, s, 2);
        // Both limits are exclusive, so a section exactly at r1 or r2 gets no reduction from that
        // serration. Where ranges overlap, the factors multiply.
        for (int k = 1; k <= in.nser; ++k) {
            if (!(in.r1_ser(k) < st.radius(b, s) && st.radius(b, s) < in.r2_ser(k))) continue;
            // delta was turned into a length above and is made relative to the chord again. Only
            // side 1 enters, but the factor is applied to the sum of both sides. psd_te_sct keeps
            // the spectra without the reduction.
            te::serration_reduction_factor(bl.delta(1) / c, in.hch_ser(k) / c, 0.0, in.lsp_ser(k) / in.hch_ser(k),
                                           st.nfreq, st.freq.data(), xserfact.data());
            if (!in.noise_active) return false;
            for (int f = 1; f <= st.nfreq; ++f) slot[f - 1] *= xserfact(f);
        }
    }
    return true;
}

// ---- Stall and tip noise ----------------------------------------------------------

bool stall_block(int b, int s) {
    const noise_input_type& in = tanid;
    const noise_state_type& st = tanod;
    const noise_section_type& q = sect;
    if (in.st_model_type == 0) {
        floor_slot(b, s, 3);
        return true;
    }
    // With this choice the locations come from the trailing-edge block. When that block is off,
    // both sides would still hold 1e9 and the stall noise would silently stay at the floor, so the
    // combination is refused.
    if (in.te_model_type == 0 && in.stall_seploc == 1) {
        switch_off_with({"!!", "!! SEPARATION LOCATION NOT DEFINED IN STALL NOISE MODELLING!",
                         "!! in subroutine 'aeronoise_calc' -> Aerodynamic noise modelling is de-activated"});
        return false;
    }
    const bool separated = q.xsepn(1) < 0.975 || q.xsepn(2) < 0.975;
    if (separated) {
        // The side that separates nearer the leading edge is used, and a tie goes to side 1. With
        // locations 0.6 and 1e9, side 1 is taken at 0.6 chord. Without separation itab is left as
        // it was, so it may be read only when separated is true.
        itab = q.xsepn(2) < q.xsepn(1) ? 2 : 1;
        blst.xsep(itab) = q.xsepn(itab) * q.chord;
    }
    for (int o = 1; o <= nobsl; ++o) {
        const std::span<double> slot = column(psd_sct, b, s, 3, o);
        if (!separated) {
            fill(slot, floor_psd);
            continue;
        }
        istnoisemod = in.st_model_type;
        observer_ti_frame(o);
        // The model leaves a location off the chord unwritten: the slot then
        // keeps the floor.
        const double x = blst.xsep(itab);
        // Mirrors the range that the model accepts, from 0 to just below 0.998 chord. The negated
        // form also covers a value that is not a number. The two must be kept in step.
        const bool declined = !(x >= 0.0 && x < 0.998 * q.chord);
        fill(slot, floor_psd);
        stall_noise_model::stall_noise_spectrum(st.nfreq, st.omega, slot, istnoisemod, q.chord, q.dspan, x,
                                                -q.vinfl(1), q.vinfl(3), q.vinfl(2), -q.vairf(1), q.vairf(3),
                                                q.vairf(2), xobsl(o), yobsl(o), zobsl(o));
        if (!in.noise_active) return false;
        // The floor is put back unscaled. Multiplying it as if it were a computed spectrum would
        // give 1.26e-98 instead.
        if (declined)
            fill(slot, floor_psd);
        else
            scale(slot, 2.0 * twopi);
    }
    return true;
}

bool tip_block(int b, int s) {
    const noise_input_type& in = tanid;
    const noise_state_type& st = tanod;
    const noise_section_type& q = sect;
    if (in.tp_model_type == 0) {
        floor_slot(b, s, 4);
        return true;
    }
    for (int o = 1; o <= nobsl; ++o) {
        const std::span<double> slot = column(psd_sct, b, s, 4, o);
        // Only the outermost section radiates tip noise. The others hold the floor, so the blade
        // sum of slot 4 is in effect the spectrum of that one section.
        if (s != st.nscts(b)) {
            fill(slot, floor_psd);
            continue;
        }
        observer_ti_frame(o);
        tip_noise_model::tip_noise_spectrum(st.nfreq, st.omega, slot, itpnoisemod, q.chord, q.aoa, -q.vinfl(1),
                                            q.vinfl(3), q.vinfl(2), -q.vairf(1), q.vairf(3), q.vairf(2), xobsl(o),
                                            yobsl(o), zobsl(o));
        if (!in.noise_active) return false;
        scale(slot, 2.0 * twopi);
    }
    return true;
}

// ---- Loading-thickness noise --------------------------------------------------------

bool lt_panel_state(int b, int s) {
    const noise_input_type& in = tanid;
    const noise_state_type& st = tanod;
    const noise_section_type& q = sect;
    for (int k = 1; k <= 3; ++k) lt::spvct_in_lt(k, b, s) = q.spanvct(k);
    if (in.lt_model_type == 3) {
        clift = st.cl(b, s);
        cdrag = st.cd(b, s);
    } else {
        // The look-up writes nprf rows of the contour columns and pressures.
        const bool fits = xyprof.allocated() && cpload.allocated() && nprf >= 1 && nprf <= xyprof.size(1) &&
                          nprf <= cpload.size(1);
        interp_input_ltdata(q.thick, q.reynolds_number, q.aoa, clift, cdrag, nprf, fits ? xyprof.ptr(1, 1) : nullptr,
                            fits ? xyprof.ptr(1, 2) : nullptr, fits ? cpload.data() : nullptr);
        if (!in.noise_active) return false;
    }
    return lt_panel_contour(b, s);
}

bool lt_panel_contour(int b, int s) {
    const noise_input_type& in = tanid;
    const noise_state_type& st = tanod;
    const noise_section_type& q = sect;
    const int type = in.lt_model_type;
    // Type 2 follows the tabulated contour, the others a plate of three points.
    npmx = type == 2 ? nprf : 3;
    // The contour must fit the profile arrays and the panel arrays.
    if (npmx > xyprof.size(1) || npmx > lt::xyzprf_in_lt.size(1) || (type == 2 && npmx > cpload.size(1))) {
        switch_off_with({"!!",
                         items(ffmt::line() << "!! PROBLEM WITH CONTOUR POINTS OF LOADING-THICKNESS NOISE - NPMX, ROWS="
                                            << npmx << std::min(xyprof.size(1), lt::xyzprf_in_lt.size(1))),
                         deactivated_step});
        return false;
    }
    const double c = q.chord, v = q.inflow_speed, rho = noise_annex_mod::rhop, patm = in.atmospheric_pressure;
    if (type == 1 || type == 3) {
        // Flat plate from one end of the chord to the other and back.
        xyprof(1, 1) = 0.5 * c;
        xyprof(2, 1) = -0.5 * c;
        xyprof(3, 1) = 0.5 * c;
        for (int j = 1; j <= 3; ++j) xyprof(j, 2) = 0.0;
        const double alpha = q.aoa / raddeg;
        const double qdyn = v * v * (0.5 * rho);
        // Lift and drag projected onto the normal of the chord. At 8 deg with a lift of 1.0 and a
        // drag of 0.01 this is 0.990 + 0.001, about 0.992.
        const double cn = std::cos(alpha) * clift + std::sin(alpha) * cdrag;
        const double dp = cn * qdyn;
        // Share of the dynamic pressure on side 1, rising with the angle of
        // attack from 0.1 at 0 deg to 0.5 at 16 deg.
        double share = 0.0;
        if (q.aoa < 0.0)
            share = 0.1;
        else if (q.aoa > 16.0)
            share = 0.5;
        else
            share = q.aoa * 0.4 * 0.0625 + 0.1;
        // The share decides only how the load is split between the sides; their difference is dp
        // in every case. With a share of 0.3 and cn = 0.9, side 1 lies 0.3 dynamic pressures above
        // the atmosphere and side 2 lies 0.6 below it.
        lt::pnrm_in_lt(1, b, s) = (0.5 * rho) * v * v * share + patm;
        lt::pnrm_in_lt(2, b, s) = lt::pnrm_in_lt(1, b, s) - dp;
    } else {
        // Moves the origin to mid-chord and scales to length: a tabulated 0 becomes -0.5 c and a 1
        // becomes 0.5 c. This works in place, so it may run only once after each look-up.
        for (int j = 1; j <= nprf; ++j) xyprof(j, 1) = (xyprof(j, 1) - 0.5) * c;
        for (int j = 1; j <= nprf; ++j) xyprof(j, 2) = c * xyprof(j, 2);
        const double qdyn = 0.5 * rho * v * v;
        for (int j = 1; j <= nprf; ++j) lt::pload_in_lt(j, b, s) = qdyn * cpload(j) + patm;
    }
    for (int j = 1; j <= npmx; ++j) {
        const double vct[3] = {-xyprof(j, 1), xyprof(j, 2), 0.0};
        for (int k = 1; k <= 3; ++k) {
            double x = 0.0;
            // The section axis is now the summed index, which is the reverse of the turn in
            // section_state: from section to global axes.
            for (int m = 1; m <= 3; ++m) x += st.tgs(b, s, m, k) * vct[m - 1];
            lt::xyzprf_in_lt(j, k, b, s) = x + st.pos_g(b, s, k);
            // All points of the contour get the velocity of the section, so a turning of the
            // section about its own span does not appear in it.
            lt::xyzvel_in_lt(j, k, b, s) = st.vel_g(b, s, k);
        }
    }
    return true;
}

// Computes the loading and thickness pressures of one section for each observer, from the current
// panel state and that of the previous step.
bool lt_time_series(int b, int s) {
    const noise_input_type& in = tanid;
    const noise_state_type& st = tanod;
    const noise_section_type& q = sect;
    mat33 m{};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) m(r, c) = st.tgs(b, s, r, c);
    vec3 vrel{};
    // The same relative velocity as in section_state but left in global axes. The observers are
    // passed in global coordinates too, and the matrix goes along as an argument.
    for (int k = 1; k <= 3; ++k) vrel(k) = st.wsp(b, s, k) + st.induc(b, s, k) - st.vel_g(b, s, k);
    for (int o = 1; o <= nobsl; ++o) {
        xobsl(o) = st.obsloc(1, o);
        yobsl(o) = st.obsloc(2, o);
        zobsl(o) = st.obsloc(3, o);
        // The previous time follows from the step length, so st.dt must be the true distance to
        // the last computed step, as the gate or the replay has set it.
        lt::timem1_in_lt = timer - st.dt;
        lt::lt_noise_timeseries(timer, lt::timem1_in_lt, first_lt_calc, pac_load_sct(b, s, o),
                                pac_thick_sct(b, s, o), in.lt_model_type, st.raw_in_ltdatyp, m, q.chord, q.dspan,
                                panel3(lt::spvct_in_lt, b, s), panel3(lt::spvctm1_in_lt, b, s),
                                panel3(lt::pnrm_in_lt, b, s), panel3(lt::pnrmm1_in_lt, b, s), npmx,
                                panel4(lt::xyzprf_in_lt, b, s), panel4(lt::xyzvel_in_lt, b, s),
                                panel3(lt::pload_in_lt, b, s), panel4(lt::xyzprfm1_in_lt, b, s),
                                panel4(lt::xyzvelm1_in_lt, b, s), panel3(lt::ploadm1_in_lt, b, s), vrel(1), vrel(2),
                                vrel(3), xobsl(o), yobsl(o), zobsl(o));
        if (!in.noise_active) return false;
    }
    // The current state becomes the previous one only after all observers are done. Inside the
    // loop, the second observer would find the current state in place of the previous one and see
    // no change in time.
    lt::lt_noise_renew_m1(in.lt_model_type, npmx, timer, panel3(lt::spvct_in_lt, b, s), panel3(lt::pnrm_in_lt, b, s),
                          panel4(lt::xyzprf_in_lt, b, s), panel4(lt::xyzvel_in_lt, b, s),
                          panel3(lt::pload_in_lt, b, s), lt::timem1_in_lt,
                          panel3(lt::spvctm1_in_lt, b, s), panel3(lt::pnrmm1_in_lt, b, s),
                          panel4(lt::xyzprfm1_in_lt, b, s), panel4(lt::xyzvelm1_in_lt, b, s),
                          panel3(lt::ploadm1_in_lt, b, s));
    return true;
}

// ---- Sums, levels and sector averages -------------------------------------------------

void sum_section(int b, int s) {
    const int nf = tanod.nfreq;
    if (nf < 1) return;
    // Slot 0 is the sum over the sources and must restart for each section. Spectral densities are
    // added, not levels, so two equal sources give twice the density, about 3 dB more.
    for (int o = 1; o <= nobsl; ++o) fill(column(psd_sct, b, s, 0, o), floor_psd);
    for (int k = 1; k <= 4; ++k)
        for (int o = 1; o <= nobsl; ++o) {
            double* all = psd_sct.ptr(1, b, s, 0, o);
            const double* one = psd_sct.ptr(1, b, s, k, o);
            for (int f = 0; f < nf; ++f) all[f] += one[f];
        }
    // Runs over slot 0 as well, so the blade total is built from the section totals and needs no
    // separate sum over the sources.
    for (int o = 1; o <= nobsl; ++o)
        for (int k = 0; k <= 4; ++k) {
            double* sum = psd_blade.ptr(1, b, k, o);
            const double* one = psd_sct.ptr(1, b, s, k, o);
            for (int f = 0; f < nf; ++f) sum[f] += one[f];
        }
    if (wriolt) {
        for (int o = 1; o <= nobsl; ++o) plt_blade(b, 1, o) += pac_load_sct(b, s, o);
        for (int o = 1; o <= nobsl; ++o) plt_blade(b, 2, o) += pac_thick_sct(b, s, o);
        // Column 0 is the sum of loading and thickness. It is formed once, at the last section,
        // when columns 1 and 2 are complete.
        if (s == tanod.nscts(b))
            for (int o = 1; o <= nobsl; ++o) plt_blade(b, 0, o) = plt_blade(b, 1, o) + plt_blade(b, 2, o);
    }
}

// Must follow the last section of the blade, since it adds the finished blade sums to the rotor.
// The LT total in column 0 is carried over with the other two.
void sum_blade(int b) {
    const int nf = tanod.nfreq;
    if (nf >= 1)
        for (int o = 1; o <= nobsl; ++o)
            for (int k = 0; k <= 4; ++k) {
                double* sum = psd_rotor.ptr(1, k, o);
                const double* one = psd_blade.ptr(1, b, k, o);
                for (int f = 0; f < nf; ++f) sum[f] += one[f];
            }
    if (wriolt)
        for (int o = 1; o <= nobsl; ++o)
            for (int c = 0; c <= 2; ++c) plt_rotor(c, o) += plt_blade(b, c, o);
}

void level_stage() {
    if (!wriosp) return;
    const noise_input_type& in = tanid;
    const noise_state_type& st = tanod;
    const int nf = st.nfreq;
    // With sector averaging the blade index runs over azimuth sectors. The sum over all sectors is
    // then reduced to the number of real blades: 3 blades and 36 sectors give 0.0833. The casts
    // keep the integer division from returning 0.
    ratio_nbsectors = wrioav ? static_cast<double>(st.nblades_orig) / static_cast<double>(in.noise_azimuth_sectors) : 1.0;
    size_work(nf);
    for (int o = 1; o <= nobsl; ++o)
        for (int k = 0; k <= 4; ++k) {
            for (int b = 1; b <= st.nblades; ++b) {
                for (int f = 1; f <= nf; ++f) psdd(f, 1) = psd_blade(f, b, k, o);
                levels_of_psdd(o, spl_bld(b, k, o), spla_bld(b, k, o));
            }
            // Only the rotor spectrum is weighted with the ratio. The levels of a single blade or
            // sector above are taken as they are.
            for (int f = 1; f <= nf; ++f) psdd(f, 1) = ratio_nbsectors * psd_rotor(f, k, o);
            levels_of_psdd(o, spl_rot(k, o), spla_rot(k, o));
        }
    if (!wrioav) return;
    // A sector section without span width has no level per span length: its
    // levels keep their start value.
    if (nobsl >= 1)
        for (int b = 1; b <= st.nblades; ++b)
            for (int s = 1; s <= st.nscts(b); ++s)
                if (as_dspan(b, s) == 0.0)
                    noise_log(items(ffmt::line() << "!! ZERO SPAN WIDTH - NO SPL PER SPAN LENGTH FOR SECTOR, SECTION="
                                                 << b << s));
    const bool limited = in.fmin > 0.0 || in.fmax > 0.0;
    for (int o = 1; o <= nobsl; ++o)
        for (int k = 0; k <= 4; ++k)
            for (int b = 1; b <= st.nblades; ++b)
                for (int s = 1; s <= st.nscts(b); ++s) {
                    const bool width = as_dspan(b, s) != 0.0;
                    if (width) {
                        // The section spectrum is weighted and divided by the span width, which
                        // gives a level per unit of span. The result stays in psdd and is used
                        // again below when a frequency range is set.
                        for (int f = 1; f <= nf; ++f)
                            psdd(f, 1) = ratio_nbsectors * psd_sct(f, b, s, k, o) / as_dspan(b, s);
                        levels_of_psdd(o, spl_avg(b, s, k, o), spla_avg(b, s, k, o));
                    }
                    // Summed along the span for sections of zero width too, and without the ratio
                    // or the division by width.
                    for (int f = 1; f <= nf; ++f) psd_azi(f, b, k, o) += psd_sct(f, b, s, k, o);
                    // With a frequency range given, the overall levels just stored are replaced by
                    // those integrated from fmin to fmax. This needs the spectrum still standing
                    // in psdd, hence the same condition on the width.
                    if (width && limited) {
                        psd_to_spl_mod::write_to_file_in_psd2spl = false;
                        psd_to_spl_mod::psd_to_splint(nf, 1, st.freq, psdd, in.fmin, in.fmax, spl_one, spla_one);
                        spl_avg(b, s, k, o) = spl_one(1);
                        spla_avg(b, s, k, o) = spla_one(1);
                    }
                }
}

// ---- Output rows ----------------------------------------------------------------

bool step_header_texts() {
    const noise_state_type& st = tanod;
    const int nb = st.nblades;
    hubtxt = "  # Hub pos.:";
    for (int c = 1; c <= 3; ++c) {
        hubtxt += ' ';
        hubtxt += ffmt::es(st.hub_pos(c), 11, 3);
    }
    hubtxt += "  # Hub vel.: ";
    hubtxt += ffmt::es(st.hub_wsp, 11, 3);
    // The fixed text takes 56 characters and each blade 11. The limit of 2048 allows 181 blades
    // (2047 characters), and 182 would need 2058.
    nc_azitxt = 56 + 11 * nb;
    if (nc_azitxt > 2048) {
        switch_off_with({"!!", items(ffmt::line() << "!! PROBLEM WITH NC>1024 - NC=" << nc_azitxt), deactivated_step});
        return false;
    }
    azitxt = "  # Nb. of blades NB=";
    azitxt += ffmt::i(nb, 3);
    azitxt += "  # Azim(Nbld)[deg] (Nbld=1,NB)=";
    double rsum = 0.0;
    for (int b = 1; b <= nb; ++b) {
        // Azimuth and radius of the blade's outermost section about the hub,
        // in the plane of the first and third global axes.
        const int s = st.nscts(b);
        const double dx = s >= 1 ? st.pos_g(b, s, 1) - st.hub_pos(1) : 0.0;
        const double dz = s >= 1 ? st.pos_g(b, s, 3) - st.hub_pos(3) : 0.0;
        // The third axis points down, so a blade straight up has dz = -R and dx = 0, which gives
        // psi = 90 deg and azimuth 0. A blade towards the positive first axis ends at 270 deg.
        const double psi = std::atan2(-dz, -dx);
        double a = pival / 2.0 - psi;
        // Brings the angle into the range from 0 to a full turn: -90 deg becomes 270 deg.
        a = a - 2.0 * pival * std::floor(a / (2.0 * pival));
        azitxt += ffmt::es(a * raddeg, 11, 3);
        rsum += std::sqrt(dz * dz + dx * dx);
    }
    tiptxt = "  # Tip radius[m]=";
    // The mean over the blades of the distance in the plane, not the longest blade. Without blades
    // a zero is written instead of dividing by zero.
    tiptxt += ffmt::es(nb > 0 ? rsum / nb : 0.0, 11, 3);
    return true;
}

void write_step_rows() {
    const noise_input_type& in = tanid;
    const noise_state_type& st = tanod;
    const int nb = st.nblades, nf = st.nfreq;
    const std::string t17 = ffmt::es(timer, 17, 9);
    const auto e12 = [](double x) { return ffmt::es(x, 12, 4); };
    // One row text for all rows, so that its storage is kept from row to row.
    static std::string row;
    // Level row of slot k: rotor and blades, then the same A-weighted.
    const auto spl_row = [&](const farray<int, 1>& io, int k, int o) {
        row.assign(t17);
        row += e12(spl_rot(k, o));
        for (int b = 1; b <= nb; ++b) row += e12(spl_bld(b, k, o));
        row += e12(spla_rot(k, o));
        for (int b = 1; b <= nb; ++b) row += e12(spla_bld(b, k, o));
        units::write_line(io(o), row);
    };
    // Each part is set to its fixed width, so the columns of the header stay in place from step to
    // step. With 3 blades the line has 211 characters.
    const std::string block_header =
        ffmt::a("# ", 2) + t17 + ffmt::a(hubtxt, 74) + ffmt::a(azitxt, nc_azitxt) + ffmt::a(tiptxt, 29);
    for (int o = 1; o <= nobsl; ++o) {
        if (wriosp) {
            spl_row(ioal, 0, o);
            // The slot of a source that is switched off holds only the floor, so no row is written
            // for it.
            if (in.ti_model_type != 0) spl_row(ioti, 1, o);
            if (in.te_model_type != 0) spl_row(iote, 2, o);
            if (in.st_model_type != 0) spl_row(iost, 3, o);
            if (in.tp_model_type != 0) spl_row(iotp, 4, o);
        }
        // Nothing is written for the first calculation, as it has no earlier panel state to form a
        // change in time from.
        if (in.lt_model_type != 0 && wriolt && !first_lt_calc) {
            row.assign(t17);
            for (int c = 0; c <= 2; ++c) row += ffmt::es(plt_rotor(c, o), 15, 7);
            for (int b = 1; b <= nb; ++b)
                for (int c = 0; c <= 2; ++c) row += ffmt::es(plt_blade(b, c, o), 15, 7);
            units::write_line(iolt(o), row);
        }
        if (!wriosp) continue;
        const int u = ioaf(o);
        units::write_line(u, block_header);
        for (int f = 1; f <= nf; ++f) {
            row.clear();
            row += ffmt::es(st.freq(f), 17, 9);
            // The rotor columns carry the weighting with the ratio, the blade columns after them
            // do not. With sector averaging the blades therefore do not add up to the rotor.
            for (int k = 0; k <= 4; ++k) row += e12(ratio_nbsectors * psd_rotor(f, k, o));
            for (int b = 1; b <= nb; ++b)
                for (int k = 0; k <= 4; ++k) row += e12(psd_blade(f, b, k, o));
            units::write_line(u, row);
        }
        units::write_line(u, " ");
        if (!wrioav) continue;
        // Data are taken from sector b but the angle from index i, so as_azim needs nb + 1
        // entries. With 36 sectors there are 37 blocks, and the last closes the circle for a plot.
        for (int i = 1; i <= nb + 1; ++i) {
            // The closing block repeats sector 1 at the full turn.
            const int b = i <= nb ? i : 1;
            std::string text = ffmt::a("# ", 2) + e12(st.as_azim(i) * raddeg) + ffmt::a(hubtxt, 74) +
                               "  # Rot. speed[rpm]=" + ffmt::es(rpm, 11, 3) + "  # Tip radius[m]=" +
                               ffmt::es(rtip, 11, 3);
            text = std::string(stringutils::trim_trailing_blanks(text));
            units::write_line(ioav(o), text);
            units::write_line(ioaz(o), text);
            for (int s = 1; s <= st.nscts(b); ++s) {
                row.clear();
                row += ffmt::es(st.as_azim(i), 13, 5);
                row += ffmt::es(st.as_radius(b, s), 13, 5);
                // For a section of zero span width these are the start values, since level_stage
                // does not set them.
                for (int k = 0; k <= 4; ++k) row += e12(spl_avg(b, s, k, o));
                for (int k = 0; k <= 4; ++k) row += e12(spla_avg(b, s, k, o));
                units::write_line(ioav(o), row);
            }
            for (int f = 1; f <= nf; ++f) {
                row.clear();
                row += ffmt::es(st.freq(f), 17, 9);
                for (int k = 0; k <= 4; ++k) row += e12(psd_azi(f, b, k, o));
                units::write_line(ioaz(o), row);
            }
            // The empty line separates the blocks of two azimuths in both files.
            units::write_line(ioav(o), "");
            units::write_line(ioaz(o), "");
        }
    }
}

}  // namespace aeroload_noise
