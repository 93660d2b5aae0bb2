/*
 * Keeps the shared input and work state of the noise model and drives one noise step. A call of
 * aeronoise_calc without compute copies the rotor's blade sections into the snapshot in tanod; a
 * call with compute passes through the gate, dispatch and compute stages, where a false result
 * from one ends the call. The snapshot's arrays, blade count and section counts must be set before
 * it is filled. Closing the observer files relies on the observer count in tanid and on the write
 * flags, so it has to come before reset_state, which clears both.
 */
#include "model/aeroload/aeroload_noise/aeroload_noise.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "ffmt.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_dynstall_so_types.h"
#include "model/aeroload/aeroload_noise/inflow_turb_noise_amiet_model.h"
#include "model/aeroload/aeroload_noise/loading_thickness_noise_model.h"
#include "model/aeroload/aeroload_noise/stall_noise_model.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"
#include "units.h"

namespace aeroload_noise {

noise_input_type tanid;
noise_state_type tanod;
bool aeroload_noise_init = false;
double raddeg = 57.29577951308232;
farray<int, 1> ioal, ioti, iote, iost, iotp, ioaf, ioav, ioaz, iolt;
bool wriosp = false, wrioav = false, wriolt = false;

namespace {

// Stops at the smaller of nobs and the array size, so an observer count that differs from the one
// used at opening cannot index past the end. The array itself stays allocated; freeing it is left
// to the caller.
void close_units(const farray<int, 1>& io, int nobs) {
    if (!io.allocated()) return;
    for (int o = 1; o <= nobs && o <= io.size(1); ++o) units::close(io(o));
}

}  // namespace

// Negative counts become 0 and give empty arrays. nsections has to cover the blade with the most
// sections, because the arrays are rectangular. The counts nblades and nscts, which bound the
// loops of store_tk2_rotor_data, are not set here.
void alloc_dealloc_tk2data(int nblades, int nsections, bool allocate) {
    noise_state_type& s = tanod;
    if (allocate) {
        const int nb = std::max(nblades, 0), ns = std::max(nsections, 0);
        for (auto* a : {&s.radius, &s.chord, &s.thick, &s.aoa, &s.cl, &s.cd, &s.xsep}) a->allocate(nb, ns);
        for (auto* a : {&s.wsp, &s.induc, &s.pos_g, &s.vel_g}) a->allocate(nb, ns, 3);
        s.tgs.allocate(nb, ns, 3, 3);
    } else {
        for (auto* a : {&s.radius, &s.chord, &s.thick, &s.aoa, &s.cl, &s.cd, &s.xsep}) a->deallocate();
        for (auto* a : {&s.wsp, &s.induc, &s.pos_g, &s.vel_g}) a->deallocate();
        s.tgs.deallocate();
    }
}

// Loops run over the counts held in the snapshot, not over the rotor's own, so the rotor must have
// at least that many blades and sections.
void store_tk2_rotor_data(const rotor_type& rotor) {
    noise_state_type& s = tanod;
    for (int b = 1; b <= s.nblades; ++b) {
        const rotor_blade_type& blade = rotor.blade(b);
        for (int k = 1; k <= s.nscts(b); ++k) {
            const aero_section_type& sec = blade.sec(k);
            // The snapshot holds degrees while the section holds radians: 0.1 rad is stored as
            // about 5.73.
            s.aoa(b, k) = sec.alfa * raddeg;
            s.cl(b, k) = sec.cl;
            s.cd(b, k) = sec.cd;
            for (int c = 1; c <= 3; ++c) {
                s.wsp(b, k, c) = sec.wsp_g(c);
                s.induc(b, k, c) = sec.induc_g(c);
            }
            // A section without profile data leaves chord and thickness at the values already in
            // the snapshot.
            if (sec.profdata) {
                s.chord(b, k) = sec.profdata->chord;
                s.thick(b, k) = sec.profdata->thickness;
            }
            s.radius(b, k) = sec.radius;
            for (int c = 1; c <= 3; ++c) {
                s.pos_g(b, k, c) = sec.pos_g(c);
                s.vel_g(b, k, c) = sec.vel_g(c);
            }
            for (int c = 1; c <= 3; ++c)
                for (int d = 1; d <= 3; ++d) s.tgs(b, k, c, d) = sec.tgs(c, d);
        }
    }

    // Separation values for the stall noise, from the dynamic stall model
    // that the first section of the first blade carries; a section without
    // that model's record has none.
    if (tanid.st_model_type != 0 && s.nblades >= 1 && s.nscts(1) >= 1) {
        const aero_section_type& first = rotor.blade(1).sec(1);
        // With both records on the first section, the ateflap one wins. The choice then holds for
        // the whole rotor: a section that carries only the other model's record keeps the 9e99
        // marker.
        const bool ateflap = static_cast<bool>(first.dsateflap_sec);
        const bool so = !ateflap && static_cast<bool>(first.dsso_sec);
        for (int b = 1; b <= s.nblades; ++b)
            for (int k = 1; k <= s.nscts(b); ++k) {
                const aero_section_type& sec = rotor.blade(b).sec(k);
                // Stays at 9e99 also when the ateflap record is there but its dynvarstep is not.
                double x = 9e99;
                if (ateflap && sec.dsateflap_sec && sec.dsateflap_sec->dynvarstep)
                    x = sec.dsateflap_sec->dynvarstep->state(9);
                else if (so && sec.dsso_sec)
                    x = sec.dsso_sec->f_dyn;
                s.xsep(b, k) = x;
            }
    }

    // Hub means over every stored section.
    vec3 hubps{};
    double z = 0.0, w = 0.0;
    int n = 0;
    for (int b = 1; b <= s.nblades; ++b) {
        for (int k = 1; k <= s.nscts(b); ++k) {
            for (int c = 1; c <= 3; ++c) hubps(c) += s.pos_g(b, k, c);
            z += s.pos_g(b, k, 3);
            // Averages the wind magnitudes, not the vectors: winds (10,0,0) and (0,10,0)
            // contribute a mean of 10, where the mean vector would have length 7.07.
            w += std::sqrt(s.wsp(b, k, 1) * s.wsp(b, k, 1) + s.wsp(b, k, 2) * s.wsp(b, k, 2) +
                           s.wsp(b, k, 3) * s.wsp(b, k, 3));
        }
        // Each section counts once whatever its span, so a blade with more sections weighs more in
        // the means.
        n += s.nscts(b);
    }
    // Without any section the means are set to zero, which avoids the division by n.
    if (n == 0) {
        s.hub_pos = vec3{};
        s.hub_height = 0.0;
        s.hub_wsp = 0.0;
        return;
    }
    const double rn = n;
    for (int c = 1; c <= 3; ++c) s.hub_pos(c) = hubps(c) / rn;
    // Global z is negative above the ground, so heights of -90 and -110 average to -100 and give a
    // hub height of 100.
    s.hub_height = std::abs(z / rn);
    s.hub_wsp = w / rn;
}

void close_io_obs() {
    const int nobs = tanid.nobs;
    for (const farray<int, 1>* io : {&ioal, &ioti, &iote, &iost, &iotp, &ioaf}) close_units(*io, nobs);
    if (wrioav) {
        close_units(ioav, nobs);
        close_units(ioaz, nobs);
    }
    if (wriolt) close_units(iolt, nobs);
    // open_observer_files allocates none of these arrays in mode 2, so there is nothing to free.
    if (tanid.noise_mode != 2)
        for (farray<int, 1>* io : {&ioal, &ioti, &iote, &iost, &iotp, &ioaf})
            if (io->allocated()) io->deallocate();
    // Clearing the flag along with the arrays lets a second call pass over them.
    if (wrioav) {
        wrioav = false;
        ioav.deallocate();
        ioaz.deallocate();
    }
    if (wriolt) {
        wriolt = false;
        iolt.deallocate();
    }
}

void aeronoise_calc(rotor_type& rotor, bool compute) {
    if (!tanid.noise_active) return;
    if (!aeroload_noise_init) {
        // The message is written before switch_off, which closes the noise log.
        noise_log("!!");
        noise_log("!! The aerodynamic noise model has not been properly initialized");
        noise_log("!! in subroutine 'aeronoise_calc' - Aerodynamic noise modelling is de-activated");
        switch_off();
        return;
    }
    if (!compute) {
        store_tk2_rotor_data(rotor);
        return;
    }
    // The order matters, since each stage works on what the earlier ones left in the module state.
    // noise_step_end is reached only after a completed computation, not after a step that was
    // gated out or ended in the dispatch.
    if (!noise_step_gate()) return;
    if (!noise_step_dispatch()) return;
    if (!noise_step_compute()) return;
    noise_step_end(rotor, compute);
}

// Frees the unit arrays without closing their units, so open observer files have to be closed
// first.
void reset_state() {
    // Assigning fresh objects brings back the member defaults, such as noise_mode 1 and
    // octave_bandwidth 3.
    tanid = noise_input_type{};
    tanod = noise_state_type{};
    aeroload_noise_init = false;
    aeroload_noise_stop_postproc = false;
    io_store = 0;
    nobsl = 0;
    nprf = 0;
    ny = 1;
    wriosp = wrioav = wriolt = false;
    first_lt_calc = true;
    for (farray<int, 1>* a : {&ioal, &ioti, &iote, &iost, &iotp, &ioaf, &ioav, &ioaz, &iolt}) a->deallocate();
    alloc_dealloc_noise(0, 0, 0, false);
    plt_rotor.deallocate();
    plt_blade.deallocate();
    pac_load_sct.deallocate();
    pac_thick_sct.deallocate();
    xyprof.deallocate();
    cpload.deallocate();
    for (farray<double, 2>* a : {&yd, &uy, &kine, &epsi}) a->deallocate();
    for (farray<double, 1>* a : {&xobsl, &yobsl, &zobsl, &xobsh, &yobsh, &zobsh}) a->deallocate();
    // The source models keep variables of their own outside tanid and tanod, which therefore need
    // separate resetting.
    trailing_edge_noise_model::te_noise_dealloc();
    trailing_edge_noise_model::section_in_te_noise_model.clear();
    trailing_edge_noise_model::nfloor_in_te_noise_model = 0;
    trailing_edge_noise_model::floor_reported_in_te_noise_model.clear();
    stall_noise_model::stall_noise_dealloc();
    loading_thickness_noise_model::lt_noise_dealloc();
    // The noise step's own state.
    iter_wait_1it = true;
    // Lies far before any simulated time, so no earlier computation is taken into account.
    last_calc_timer = -1e99;
    timer = 0.0;
    sect = noise_section_type{};
    turb = noise_turbulence_type{};
    blst = noise_boundary_layer_type{};
    itenoisemod = 0;
    istnoisemod = itpnoisemod = itab = 1;
    xserfact.deallocate();
    npmx = 0;
    ratio_nbsectors = 1.0;
    spl_avg.deallocate();
    spla_avg.deallocate();
    as_dspan.deallocate();
    rpm_cnt = -1;
    rpm = rtip = 0.0;
    inflow_turb_noise_amiet_model::rotate_turbmat_in_amiet = false;
    inflow_turb_noise_amiet_model::rotmat_turbmat_in_amiet = mat33{};
    trailing_edge_noise_model::lwrt_in_te_noise_model = false;
}

}  // namespace aeroload_noise
