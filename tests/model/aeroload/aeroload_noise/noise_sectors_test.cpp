// Sector averaging of replayed rotor states: the store, the sector search by
// azimuth, the rotor-speed samples and the end phase with its pseudo-blades.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "tests/model/aeroload/aeroload_noise/noise_rotor_support.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

namespace an = aeroload_noise;
using an::tanid;
using an::tanod;
const double pi = 3.141592653589793;

class NoiseSectors : public ::testing::Test {
protected:
    void SetUp() override {
        noise_rotor::reset_noise();
        an::rpm_cnt = -1;
        an::rpm = an::rtip = an::rpm_azim_sav = an::rpm_time_sav = 0.0;
    }
    void TearDown() override {
        if (tanod.iolog > 0) units::close(tanod.iolog);
        SetUp();
    }
    // A snapshot of nb blades with ns sections each, section s of blade b at
    // azimuth psi(b) on radius s about a hub at (0, 0, -90).
    void snapshot(int nb, int ns) {
        tanod.nblades = nb;
        tanod.nscts_max = ns;
        tanod.nscts.allocate(nb);
        tanod.nscts.fill(ns);
        an::alloc_dealloc_tk2data(nb, ns, true);
        tanod.hub_pos = vec3{0.0, 0.0, -90.0};
    }
    void place(int b, int s, double psi, double r) {
        tanod.pos_g(b, s, 1) = -r * std::sin(psi);
        tanod.pos_g(b, s, 2) = 5.0;
        tanod.pos_g(b, s, 3) = -90.0 - r * std::cos(psi);
        tanod.radius(b, s) = r;
    }
    // The sector in which a single section at psi0 is counted.
    int sector_of(double psi0, int n = 16) {
        SetUp();
        tanid.noise_azimuth_sectors = n;
        snapshot(1, 1);
        place(1, 1, psi0, 10.0);
        an::postproc_sector_averaging(4);
        for (int k = 1; k <= n; ++k)
            if (tanod.noise_avrg_sect_cnt(k, 1) == 1) return k;
        return 0;
    }
};

TEST_F(NoiseSectors, StoreCreatedOnTheFirstCall) {
    snapshot(3, 2);
    an::nobsl = 0;
    an::postproc_sector_averaging(4);
    EXPECT_EQ(tanod.as_dazim, (pi + pi) / 16);
    ASSERT_EQ(tanod.as_azim.size(1), 17);
    for (int k = 1; k <= 17; ++k) EXPECT_EQ(tanod.as_azim(k), (k - 1) * ((pi + pi) / 16));
    EXPECT_NEAR(tanod.as_azim(17), 2 * pi, 1e-15);
    EXPECT_EQ(tanod.noise_avrg_hub_cnt, 1);
    EXPECT_EQ(an::spl_avg.size(4), 0);
    EXPECT_EQ(an::spl_avg.lbound(3), 0);
    EXPECT_EQ(an::as_dspan.size(1), 16);
    // A second call adds on.
    an::postproc_sector_averaging(4);
    EXPECT_EQ(tanod.noise_avrg_hub_cnt, 2);
    int total = 0;
    for (int k = 1; k <= 16; ++k) total += tanod.noise_avrg_sect_cnt(k, 2);
    EXPECT_EQ(total, 2 * 3);
    EXPECT_EQ(tanod.as_hub_height, 0.0);  // the hub height field was 0 in both steps
    EXPECT_EQ(tanod.as_hub_pos(3), -180.0);
}

TEST_F(NoiseSectors, SectorSearch) {
    struct row {
        double psi0;
        int sector;
    };
    for (const row& r : {row{0.19, 1}, row{0.2, 2}, row{-0.19, 1}, row{-0.2, 16}, row{1.5 * pi, 13}, row{-0.19634, 1},
                         row{-0.19636, 16}, row{3.0 * pi / 16 - 1e-12, 2}})
        EXPECT_EQ(sector_of(r.psi0), r.sector) << r.psi0;
    // One sector holds every azimuth.
    for (double psi : {0.0, 3.0, 4.5, -1.0}) EXPECT_EQ(sector_of(psi, 1), 1) << psi;
    // Along +x at hub height: a negative zero gives 3 pi / 2; just below the
    // hub (z smaller) the azimuth is just above -pi/2.
    SetUp();
    tanid.noise_azimuth_sectors = 2;
    snapshot(1, 2);
    tanod.pos_g(1, 1, 1) = 10.0;
    tanod.pos_g(1, 1, 3) = -90.0;
    tanod.pos_g(1, 2, 1) = 10.0;
    tanod.pos_g(1, 2, 3) = -90.0 - 1e-9;
    an::postproc_sector_averaging(4);
    EXPECT_EQ(tanod.noise_avrg_sect_cnt(2, 1), 1);
    EXPECT_EQ(tanod.noise_avrg_sect_cnt(1, 2), 1);
}

TEST_F(NoiseSectors, SumsAndRotorSpeedSamples) {
    snapshot(1, 2);
    const double t[] = {0.0, 0.1, 0.2}, psi[] = {6.0, 0.1, 0.4};
    for (int i = 0; i < 3; ++i) {
        tanod.store_time = t[i];
        place(1, 1, psi[i], 5.0);
        place(1, 2, psi[i], 20.0);
        tanod.aoa(1, 2) = 2.0 + i;
        an::postproc_sector_averaging(4);
        if (i == 0) {
            EXPECT_EQ(an::rpm_cnt, 0);
            EXPECT_EQ(tanod.dt, 0.0);
        }
    }
    EXPECT_EQ(an::rpm_cnt, 2);
    EXPECT_NEAR(an::rpm, (0.1 - 6.0 + 2 * pi) / 0.1 + 3.0, 1e-9);
    EXPECT_NEAR(an::rpm, 6.8319, 1e-4);
    EXPECT_NEAR(tanod.dt, 0.2, 1e-15);
    EXPECT_NEAR(an::rtip, 2.0 * std::sqrt(20.0 * 20.0 + 5.0 * 5.0), 1e-9);  // y counts in the distance
    // 6.0 rad lies in sector 16, 0.1 in sector 1, 0.4 in sector 2.
    EXPECT_EQ(tanod.noise_avrg_sect_cnt(16, 2), 1);
    EXPECT_EQ(tanod.noise_avrg_sect_cnt(1, 2), 1);
    EXPECT_EQ(tanod.noise_avrg_sect_cnt(2, 2), 1);
    EXPECT_EQ(tanod.as_aoa(2, 2), 4.0);
    EXPECT_EQ(tanod.as_radius(16, 2), 20.0);
}

// The end phase on a two-sector store filled by hand: means, listing,
// rotor speed, pseudo-blades and span widths.
TEST_F(NoiseSectors, EndPhase) {
    test_support::scratch_dir dir;
    tanod.iolog = 97995;
    units::open(tanod.iolog, dir.file("noise.log"), units::action::write);
    tanid.noise_azimuth_sectors = 2;
    tanod.nfreq = 11;
    snapshot(3, 3);
    an::postproc_sector_averaging(4);  // creates the store; the sums are set below
    tanod.noise_avrg_sect_cnt.fill(3);
    tanod.noise_avrg_sect_cnt(2, 3) = 1234567;
    tanod.noise_avrg_hub_cnt = 3;
    for (int k = 1; k <= 2; ++k)
        for (int j = 1; j <= 3; ++j) tanod.as_radius(k, j) = 7.0 * j;
    tanod.as_radius(2, 3) = 1234567.0 * 21.0;
    tanod.as_tgs(1, 1, 2, 3) = 7.0;
    tanod.as_hub_height = 7.0;
    an::rpm_cnt = 4;
    an::rpm = 12.566370614359172;
    an::rtip = 8.0;
    tanod.dt = 0.4;
    an::postproc_sector_averaging(-4);

    EXPECT_EQ(an::rpm, 29.999999999999996);
    EXPECT_EQ(an::rtip, 2.0);
    EXPECT_EQ(tanod.dt, 0.1);
    EXPECT_EQ(tanod.as_tgs(1, 1, 2, 3), 2.333333333333333);
    EXPECT_EQ(tanod.as_hub_height, 2.3333333333333335);
    EXPECT_EQ(tanod.hub_height, 2.3333333333333335);
    EXPECT_EQ(tanod.nblades, 2);
    EXPECT_EQ(tanod.nblades_orig, 0);  // untouched here
    EXPECT_EQ(tanod.nscts.size(1), 2);
    EXPECT_EQ(tanod.nscts(2), 3);
    EXPECT_EQ(tanod.tgs(1, 1, 2, 3), 2.333333333333333);
    EXPECT_EQ(tanod.radius(1, 2), 14.0 * (1.0 / 3));
    EXPECT_EQ(tanod.cl(2, 2), 0.0);
    // Span widths of the mean radii 7/3, 14/3, 7 (times 1/3 as multiplied).
    const double r1 = 7.0 * (1.0 / 3), r2 = 14.0 * (1.0 / 3), r3 = 21.0 * (1.0 / 3);
    EXPECT_EQ(an::as_dspan(1, 1), r2 - r1);
    EXPECT_EQ(an::as_dspan(1, 2), 0.5 * (r3 - r1));
    EXPECT_EQ(an::as_dspan(1, 3), r3 - r2);
    EXPECT_EQ(an::psd_blade.size(2), 2);
    units::flush(tanod.iolog);
    std::ifstream in(dir.file("noise.log"));
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(),
              "* NOISE_AVRG_SECT_CNT(Nsector,1:N_section):\n"
              "* Sector no.=  1 =>      3      3      3\n"
              "* Sector no.=  2 =>      3      3 ******\n"
              "* NOISE_AVRG_HUB_CNT=      3\n");
    EXPECT_EQ(std::string("* Sector no.=  1 =>      3      3      3").size(), 19u + 7u * 3u);
}

TEST_F(NoiseSectors, FewSpeedSamplesGiveTheMarker) {
    tanid.noise_azimuth_sectors = 1;
    snapshot(1, 2);
    place(1, 1, 0.0, 5.0);
    place(1, 2, 0.0, 10.0);
    an::postproc_sector_averaging(4);
    tanod.store_time = 0.1;
    place(1, 2, 0.2, 10.0);
    an::postproc_sector_averaging(4);
    EXPECT_EQ(an::rpm_cnt, 1);
    const double dt = tanod.dt;
    an::postproc_sector_averaging(-4);
    EXPECT_EQ(an::rpm, -9e99);
    EXPECT_EQ(an::rtip, -9e99);
    EXPECT_EQ(tanod.dt, dt);
    EXPECT_EQ(an::as_dspan(1, 1), 5.0);
    EXPECT_EQ(an::as_dspan(1, 2), 5.0);
}

// The end phase's stops: their lines in both logs, exit status 1.
TEST_F(NoiseSectors, EndPhaseStops) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir, 97996);
    EXPECT_EXIT(an::postproc_sector_averaging(-4), ::testing::ExitedWithCode(1), "");
    // Null counter.
    tanid.noise_azimuth_sectors = 4;
    snapshot(1, 2);
    an::postproc_sector_averaging(4);
    EXPECT_EXIT(an::postproc_sector_averaging(-4), ::testing::ExitedWithCode(1), "");
    // Section counts 20, 20 and 19.
    SetUp();
    tanid.noise_azimuth_sectors = 1;
    snapshot(3, 20);
    tanod.nscts(3) = 19;
    an::postproc_sector_averaging(4);
    EXPECT_EXIT(an::postproc_sector_averaging(-4), ::testing::ExitedWithCode(1), "");
    // One section per blade.
    SetUp();
    tanid.noise_azimuth_sectors = 1;
    snapshot(2, 1);
    an::postproc_sector_averaging(4);
    EXPECT_EXIT(an::postproc_sector_averaging(-4), ::testing::ExitedWithCode(1), "");
    const std::string t = log.text();
    EXPECT_NE(t.find(" !! IT SEEMS THAT THE STORAGE FILE HAS NOT BEEN READ PROPERLY...\n"
                     " !! THE SECTOR AVERAGE COUNTER IS NOT ALLOCATED\n"
                     " !! IN SUBROUTINE 'POSTPROC_SECTOR_AVERAGING' \n"
                     " !!! STOP COMPUTING !!!\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find(" !!\n !! IT SEEMS THAT THE STORAGE FILE HAS NOT BEEN READ PROPERLY...\n"
                     " !! ONE OF THE SECTOR AVERAGE COUNTER IS NULL\n"),
              std::string::npos);
    EXPECT_NE(t.find(" !! PROBLEM WITH BLADES NOT ALL HAVING SAME NUMBER OF SECTIONS:           20          20          19\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find(" !! PROBLEM WITH ONLY ONE SECTION PER BLADE"), std::string::npos);
}

}  // namespace
