// Time averaging by azimuth sectors of the post-processing mode: each
// replayed blade section is filed under the sector of the rotor disc in
// which it stood and summed there; at the end the sums become means, one
// pseudo-blade per sector, in the place of the blades of the rotor snapshot.
#include <cmath>
#include <initializer_list>
#include <string>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/genout/input_tools.h"
#include "units.h"

namespace aeroload_noise {

// The value -1 means no sample yet, 0 means a first reference instant is held, and a positive
// number counts the intervals summed so far.
int rpm_cnt = -1;
// While states are being added this is a sum of angular speeds in radians per time unit; end_phase
// turns it into mean revolutions per minute, or into -9e99 when there are too few samples.
double rpm = 0.0;
// A sum of hub-to-tip distances at first, and their mean after end_phase.
double rtip = 0.0;
double rpm_azim_sav = 0.0;
double rpm_time_sav = 0.0;

namespace {

const char* const in_routine = "!! IN SUBROUTINE 'POSTPROC_SECTOR_AVERAGING' ";

// Both tests are needed: switch_off closes the log but leaves its number in iolog.
bool noise_log_open() { return tanod.iolog > 0 && units::is_open(tanod.iolog); }

// A line first to the noise log, then to the run's log.
void both_logs(const std::string& text) {
    // The text is formatted once, so both logs get the same line with the same leading blank.
    const std::string line = (ffmt::line() << text).str();
    if (noise_log_open()) units::write_line(tanod.iolog, line);
    logging::log_plain_line(line);
}

// A report that ends the run, its lines in both logs.
[[noreturn]] void stop_computing(std::initializer_list<std::string> lines) {
    for (const std::string& l : lines) both_logs(l);
    // The flush has to come before stop_run, which does not return.
    if (noise_log_open()) units::flush(tanod.iolog);
    input_tools::stop_run();
}

void create_store() {
    noise_state_type& s = tanod;
    const int nsec = std::max(tanid.noise_azimuth_sectors, 0);
    const int nsct = std::max(s.nscts_max, 0);
    const int no = std::max(nobsl, 0);
    // Whether this counter is allocated also tells whether the store exists;
    // postproc_sector_averaging, end_phase and aeronoise_stop all test it.
    s.noise_avrg_sect_cnt.allocate(nsec, nsct);
    s.as_azim.allocate(tanid.noise_azimuth_sectors < 0 ? 0 : nsec + 1);
    for (auto* a : {&s.as_radius, &s.as_chord, &s.as_thick, &s.as_aoa, &s.as_xsep}) a->allocate(nsec, nsct);
    for (auto* a : {&s.as_wsp, &s.as_induc, &s.as_pos_g, &s.as_vel_g}) a->allocate(nsec, nsct, 3);
    s.as_tgs.allocate(nsec, nsct, 3, 3);
    s.noise_avrg_hub_cnt = 0;
    s.as_hub_pos = vec3{};
    s.as_hub_height = 0.0;
    s.as_hub_wsp = 0.0;
    s.as_dazim = (pival + pival) / tanid.noise_azimuth_sectors;
    // These are sector centres, not edges. With 16 sectors the step is 0.3927 rad, so sector 1 is
    // centred on 0, sector 5 on pi/2, and the extra entry 17 on the full circle.
    for (int k = 1; k <= nsec + 1 && k <= s.as_azim.size(1); ++k) s.as_azim(k) = static_cast<double>(k - 1) * s.as_dazim;
    spl_avg.allocate(nsec, nsct, bnd{0, 4}, no);
    spla_avg.allocate(nsec, nsct, bnd{0, 4}, no);
    as_dspan.allocate(nsec, nsct);
}

// One rotor-speed and tip-radius sample from the last section of blade 1.
void speed_sample(double psi, int s) {
    noise_state_type& st = tanod;
    // A speed needs two instants, so the first call only clears the sums and, further down, saves
    // its azimuth and time.
    if (rpm_cnt < 0) {
        rpm_cnt = 0;
        st.dt = 0.0;
        rpm = 0.0;
        rtip = 0.0;
    } else {
        double d2 = 0.0;
        for (int i = 1; i <= 3; ++i) d2 += (st.pos_g(1, s, i) - st.hub_pos(i)) * (st.pos_g(1, s, i) - st.hub_pos(i));
        const double d = std::sqrt(d2);
        // Passing the zero azimuth makes the raw difference jump: from 6.2 to 0.1 it is -6.1, and
        // the correction below adds a full turn to give about 0.18 rad.
        double dpsi = psi - rpm_azim_sav;
        const double dt = st.store_time - rpm_time_sav;
        // The shorter way about the circle.
        if (std::abs(dpsi) > pival) dpsi = dpsi > 0.0 ? dpsi - 2.0 * pival : dpsi + 2.0 * pival;
        rpm_cnt += 1;
        rpm += dpsi / dt;
        st.dt += dt;
        rtip += d;
    }
    // Saved on both paths, so that the next call always has the instant just before it to compare
    // with.
    rpm_azim_sav = psi;
    rpm_time_sav = st.store_time;
}

void accumulate() {
    noise_state_type& st = tanod;
    const int n = tanid.noise_azimuth_sectors;
    // Half a sector plus a tiny margin: neighbouring sectors overlap by a hair, so rounding cannot
    // leave a gap between them.
    const double h = st.as_dazim * 0.500000000000001;
    for (int b = 1; b <= st.nblades; ++b) {
        for (int s = 1; s <= st.nscts(b); ++s) {
            const double x = st.pos_g(b, s, 1), z = st.pos_g(b, s, 3);
            const double xc = st.hub_pos(1), zc = st.hub_pos(3);
            // Azimuth about the hub: 0 below the hub (-z), pi/2 towards -x.
            const double psi0 = 0.5 * pival - std::atan2(-(z - zc), -(x - xc));
            // The angle is brought into the range covered by the sectors, from -h to a full turn
            // less h. With 16 sectors h is 0.196: -0.1 stays and falls in sector 1, while -1.0
            // becomes 5.283 and falls in sector 14.
            const double psi = psi0 < -h ? psi0 + 2.0 * pival : psi0;
            // One sample per rotor state is enough, so just the outermost section of blade 1
            // supplies it.
            if (b == 1 && s == st.nscts(1)) speed_sample(psi, s);
            int k = 0;
            // The search would not do here: sector 1 would end at about pi, while the angle can
            // reach 1.5 pi.
            if (n == 1) {
                // One sector holds the whole disc.
                k = 1;
            } else {
                for (int kk = 1; kk <= n; ++kk)
                    if (st.as_azim(kk) - h <= psi && psi <= st.as_azim(kk) + h) {
                        // On a shared edge two sectors match, and the lower number wins because
                        // the search stops there.
                        k = kk;
                        break;
                    }
            }
            if (k == 0)
                stop_computing({"!! PROBLEM WITH AZIMUTH SEARCH - MAX. NUMBER OF AZIMUTH SECTORS REACHED", in_routine,
                                "!!! STOP COMPUTING !!!"});
            // The sector takes the place of the blade while the section index is kept, so sections
            // of different blades are summed together when they pass the same sector.
            st.as_radius(k, s) += st.radius(b, s);
            st.as_chord(k, s) += st.chord(b, s);
            st.as_thick(k, s) += st.thick(b, s);
            st.as_aoa(k, s) += st.aoa(b, s);
            st.as_xsep(k, s) += st.xsep(b, s);
            for (int i = 1; i <= 3; ++i) {
                st.as_wsp(k, s, i) += st.wsp(b, s, i);
                st.as_induc(k, s, i) += st.induc(b, s, i);
                st.as_pos_g(k, s, i) += st.pos_g(b, s, i);
                st.as_vel_g(k, s, i) += st.vel_g(b, s, i);
            }
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) st.as_tgs(k, s, i, j) += st.tgs(b, s, i, j);
            // Counted per section, since the sections of one blade need not stand in the same
            // sector at the same instant.
            st.noise_avrg_sect_cnt(k, s) += 1;
        }
    }
    // Hub values are added once per rotor state, not once per section, and so need a counter of
    // their own.
    st.noise_avrg_hub_cnt += 1;
    for (int c = 1; c <= 3; ++c) st.as_hub_pos(c) += st.hub_pos(c);
    st.as_hub_height += st.hub_height;
    st.as_hub_wsp += st.hub_wsp;
}

void end_phase() {
    noise_state_type& st = tanod;
    const std::string unread = "!! IT SEEMS THAT THE STORAGE FILE HAS NOT BEEN READ PROPERLY...";
    if (!st.noise_avrg_sect_cnt.allocated())
        stop_computing({unread, "!! THE SECTOR AVERAGE COUNTER IS NOT ALLOCATED", in_routine, "!!! STOP COMPUTING !!!"});
    // Each sector must have been visited at every section, otherwise its pseudo-blade would have
    // no mean value there; a single zero ends the run.
    bool null_count = st.noise_avrg_hub_cnt == 0;
    for (int j = 1; j <= st.noise_avrg_sect_cnt.size(2); ++j)
        for (int k = 1; k <= st.noise_avrg_sect_cnt.size(1); ++k) null_count = null_count || st.noise_avrg_sect_cnt(k, j) == 0;
    if (null_count) {
        input_tools::log_text("!!");
        stop_computing({unread, "!! ONE OF THE SECTOR AVERAGE COUNTER IS NULL", in_routine, "!!! STOP COMPUTING !!!"});
    }

    if (rpm_cnt <= 1) {
        rpm = -9e99;
        rtip = -9e99;
    } else {
        const double m = rpm_cnt;
        // The mean is turned from radians per second into revolutions per minute: 1.0 rad/s gives
        // 60 / 6.283 = 9.55.
        rpm = ((rpm / m) * 60.0) / (pival + pival);
        st.dt = st.dt / m;
        rtip = rtip / m;
    }

    const int nsect = tanid.noise_azimuth_sectors;
    const int nsct = st.nscts_max;
    auto listing = [&](const std::string& line) {
        if (noise_log_open()) units::write_line(st.iolog, line);
    };
    listing("* NOISE_AVRG_SECT_CNT(Nsector,1:N_section):");
    for (int k = 1; k <= nsect; ++k) {
        std::string line = "* Sector no.=" + ffmt::i(k, 3) + " =>";
        for (int j = 1; j <= nsct; ++j) line += " " + ffmt::i(st.noise_avrg_sect_cnt(k, j), 6);
        listing(line);
        for (int j = 1; j <= nsct; ++j) {
            const int n = st.noise_avrg_sect_cnt(k, j);
            if (n < 1) continue;
            const double f = 1.0 / n;
            for (auto* a : {&st.as_radius, &st.as_chord, &st.as_thick, &st.as_aoa, &st.as_xsep}) (*a)(k, j) *= f;
            for (auto* a : {&st.as_wsp, &st.as_induc, &st.as_pos_g, &st.as_vel_g})
                for (int c = 1; c <= 3; ++c) (*a)(k, j, c) *= f;
            for (int d = 1; d <= 3; ++d)
                for (int c = 1; c <= 3; ++c) st.as_tgs(k, j, c, d) *= f;
        }
    }
    listing("* NOISE_AVRG_HUB_CNT= " + ffmt::i(st.noise_avrg_hub_cnt, 6));
    // This cannot be zero, as the check above has already stopped the run in that case.
    const double hc = st.noise_avrg_hub_cnt;
    for (int c = 1; c <= 3; ++c) st.as_hub_pos(c) = st.as_hub_pos(c) / hc;
    st.as_hub_height = st.as_hub_height / hc;
    st.as_hub_wsp = st.as_hub_wsp / hc;

    // Must be tested before nscts is overwritten below, since afterwards the pseudo-blades all
    // have the same number of sections.
    bool differ = false;
    for (int b = 1; b <= st.nblades; ++b) differ = differ || st.nscts(b) != nsct;
    if (differ) {
        ffmt::line l;
        l << "!! PROBLEM WITH BLADES NOT ALL HAVING SAME NUMBER OF SECTIONS: ";
        for (int b = 1; b <= st.nblades; ++b) l << st.nscts(b);
        stop_computing({l.str().substr(1), in_routine, "!!! STOP COMPUTING !!!"});
    }
    // A pseudo-blade of one section has no span width to take.
    if (nsct == 1)
        stop_computing({"!! PROBLEM WITH ONLY ONE SECTION PER BLADE: NO SPAN WIDTH CAN BE DEFINED", in_routine,
                        "!!! STOP COMPUTING !!!"});

    // The snapshot arrays can be released because the means live in the as_ arrays. They are then
    // sized anew, for instance from 3 blades to 16 pseudo-blades.
    alloc_dealloc_tk2data(0, 0, false);
    st.nblades = nsect;
    st.nscts.allocate(st.nblades);
    st.nscts.fill(nsct);
    alloc_dealloc_tk2data(st.nblades, nsct, true);
    for (int j = 1; j <= nsct; ++j)
        for (int k = 1; k <= nsect; ++k) {
            st.radius(k, j) = st.as_radius(k, j);
            st.chord(k, j) = st.as_chord(k, j);
            st.thick(k, j) = st.as_thick(k, j);
            st.aoa(k, j) = st.as_aoa(k, j);
            st.xsep(k, j) = st.as_xsep(k, j);
            for (int c = 1; c <= 3; ++c) {
                st.wsp(k, j, c) = st.as_wsp(k, j, c);
                st.induc(k, j, c) = st.as_induc(k, j, c);
                st.pos_g(k, j, c) = st.as_pos_g(k, j, c);
                st.vel_g(k, j, c) = st.as_vel_g(k, j, c);
            }
            for (int d = 1; d <= 3; ++d)
                for (int c = 1; c <= 3; ++c) st.tgs(k, j, c, d) = st.as_tgs(k, j, c, d);
        }
    st.hub_pos = st.as_hub_pos;
    st.hub_height = st.as_hub_height;
    st.hub_wsp = st.as_hub_wsp;

    for (int b = 1; b <= st.nblades; ++b) {
        const int n = st.nscts(b);
        for (int s = 1; s <= n; ++s) {
            // End sections take the whole distance to their one neighbour, inner ones half the
            // distance between both neighbours. Radii 10, 14 and 20 give widths 4, 5 and 6.
            if (s == 1)
                as_dspan(b, 1) = st.radius(b, 2) - st.radius(b, 1);
            else if (s == n)
                as_dspan(b, n) = st.radius(b, n) - st.radius(b, n - 1);
            else
                as_dspan(b, s) = 0.5 * (st.radius(b, s + 1) - st.radius(b, s - 1));
        }
    }

    // The result arrays are sized by the number of blades, so they are made again for the sectors,
    // which also puts the spectra back to their vanishing start value.
    alloc_dealloc_noise(st.nfreq, st.nblades, nsct, false);
    alloc_dealloc_noise(st.nfreq, st.nblades, nsct, true);

    // The reallocation discarded the values found in the set-up, so they are interpolated again,
    // now from the mean thickness of each pseudo-blade.
    if (tanid.turbulent_inflow_thickness_correction == 1 && tanid.ti_model_type != 0) {
        for (int b = 1; b <= st.nblades; ++b)
            for (int s = 1; s <= st.nscts(b); ++s) {
                interp_input_titrel(st.thick(b, s), trel1pct(b, s), trel10pct(b, s));
                if (!tanid.noise_active) return;
            }
    }
}

}  // namespace

// Call it once for each replayed state with the snapshot filled, then once with mode -4. That last
// call replaces the snapshot by the means, so no further state may be added after it.
void postproc_sector_averaging(int mode) {
    if (mode == -4) {
        end_phase();
        return;
    }
    // The store is made on the first state, when the sector count, section count and number of
    // observers are known from the set-up.
    if (!tanod.noise_avrg_sect_cnt.allocated()) create_store();
    accumulate();
}

}  // namespace aeroload_noise
