// The noise snapshot of the rotor: creation of the rotor-state arrays, the
// copy of the blade sections, the separation values and the hub means; and
// the noise step's hand-over to the store and its switch-off.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_dynstall_so_types.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "tests/model/aeroload/aeroload_noise/noise_rotor_support.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

using aeroload_noise::tanid;
using aeroload_noise::tanod;
using noise_rotor::make_rotor;
using noise_rotor::set_counts;

class NoiseStore : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() { noise_rotor::reset_noise(); }
};

TEST_F(NoiseStore, CreateAndFree) {
    aeroload_noise::alloc_dealloc_tk2data(0, 5, true);
    EXPECT_TRUE(tanod.tgs.allocated());
    EXPECT_EQ(tanod.radius.size(1), 0);
    EXPECT_EQ(tanod.radius.size(2), 5);
    aeroload_noise::alloc_dealloc_tk2data(0, 0, false);
    EXPECT_FALSE(tanod.radius.allocated());
    EXPECT_FALSE(tanod.tgs.allocated());
    // A fresh creation is zero whatever the arrays held before.
    aeroload_noise::alloc_dealloc_tk2data(2, 3, true);
    tanod.aoa(2, 3) = 7.0;
    tanod.tgs(2, 3, 3, 3) = 7.0;
    aeroload_noise::alloc_dealloc_tk2data(0, 0, false);
    aeroload_noise::alloc_dealloc_tk2data(2, 3, true);
    EXPECT_EQ(tanod.aoa(2, 3), 0.0);
    EXPECT_EQ(tanod.tgs(2, 3, 3, 3), 0.0);
    EXPECT_EQ(tanod.wsp.size(3), 3);
}

// Two blades with 3 and 2 sections: the copy, the unused entry and the hub
// means over 5 sections.
TEST_F(NoiseStore, CopyAndHubMeans) {
    const rotor_type r = make_rotor({3, 2});
    set_counts(r);
    aeroload_noise::store_tk2_rotor_data(r);
    EXPECT_EQ(tanod.aoa(1, 1), 5.729577951308233);
    EXPECT_EQ(tanod.cl(2, 2), 1.1);
    EXPECT_EQ(tanod.cd(1, 3), 0.03);
    EXPECT_EQ(tanod.radius(1, 3), 30.0);
    EXPECT_EQ(tanod.chord(2, 1), 2.9);
    EXPECT_EQ(tanod.thick(2, 2), 26.0);
    EXPECT_EQ(tanod.vel_g(1, 3, 2), -15.0);
    EXPECT_EQ(tanod.induc(2, 1, 3), 0.5);
    EXPECT_EQ(tanod.tgs(2, 2, 3, 1), 31.0);  // row: section axis
    EXPECT_EQ(tanod.tgs(2, 2, 1, 3), 13.0);
    // Entry (2, 3) holds no section.
    EXPECT_EQ(tanod.radius(2, 3), 0.0);
    EXPECT_EQ(tanod.pos_g(2, 3, 3), 0.0);
    // x: (1 + 1 + 1 + 2 + 2) / 5, y: (1 + 2 + 3 + 1 + 2) / 5.
    EXPECT_DOUBLE_EQ(tanod.hub_pos(1), 7.0 / 5.0);
    EXPECT_DOUBLE_EQ(tanod.hub_pos(2), 9.0 / 5.0);
    EXPECT_EQ(tanod.hub_pos(3), -90.0);
    EXPECT_EQ(tanod.hub_height, 90.0);
    EXPECT_EQ(tanod.hub_wsp, 5.0);
    // Without the stall model the separation values are not written.
    EXPECT_EQ(tanod.xsep(1, 1), 0.0);
}

TEST_F(NoiseStore, OneSectionAndNoSection) {
    rotor_type r = make_rotor({1});
    r.blade(1).sec(1).pos_g = vec3{2.0, -3.0, 4.0};
    r.blade(1).sec(1).wsp_g = vec3{2.0, 3.0, 6.0};
    set_counts(r);
    aeroload_noise::store_tk2_rotor_data(r);
    EXPECT_EQ(tanod.hub_pos(1), 2.0);
    EXPECT_EQ(tanod.hub_pos(2), -3.0);
    EXPECT_EQ(tanod.hub_height, 4.0);
    EXPECT_EQ(tanod.hub_wsp, 7.0);
    // No stored section: the means stay 0.
    tanod.nscts(1) = 0;
    aeroload_noise::store_tk2_rotor_data(r);
    EXPECT_EQ(tanod.hub_height, 0.0);
    EXPECT_EQ(tanod.hub_wsp, 0.0);
    EXPECT_FALSE(std::isnan(tanod.hub_pos(1)));
}

TEST_F(NoiseStore, SeparationValues) {
    tanid.st_model_type = 1;
    {
        rotor_type r = make_rotor({2, 2});
        set_counts(r);
        aeroload_noise::store_tk2_rotor_data(r);
        EXPECT_EQ(tanod.xsep(1, 1), 9e99);
        EXPECT_EQ(tanod.xsep(2, 2), 9e99);
    }
    {
        // ATEFlap records win over SO records; a section without one stores 9e99.
        rotor_type r = make_rotor({2, 1});
        for (int b = 1; b <= 2; ++b)
            for (int k = 1; k <= r.blade(b).nsec; ++k) {
                aero_section_type& s = r.blade(b).sec(k);
                s.dsso_sec = std::make_shared<dsso_sec_type>();
                s.dsso_sec->f_dyn = 0.25;
                if (b == 2) continue;
                s.dsateflap_sec = std::make_shared<dsateflap_sec_type>();
                s.dsateflap_sec->dynvarstep = std::make_shared<dynvarstep_type>();
                s.dsateflap_sec->dynvarstep->state(9) = 0.5 + 0.1 * k;
            }
        set_counts(r);
        aeroload_noise::store_tk2_rotor_data(r);
        EXPECT_EQ(tanod.xsep(1, 1), 0.6);
        EXPECT_EQ(tanod.xsep(1, 2), 0.7);
        EXPECT_EQ(tanod.xsep(2, 1), 9e99);
        // SO records alone.
        r.blade(1).sec(1).dsateflap_sec.reset();
        aeroload_noise::store_tk2_rotor_data(r);
        EXPECT_EQ(tanod.xsep(1, 1), 0.25);
        EXPECT_EQ(tanod.xsep(2, 1), 0.25);
    }
}

// The noise step: nothing while noise is off; the not-initialised
// switch-off; with the flag false the store; with the flag true the first
// request of a run only clears the wait.
TEST_F(NoiseStore, StepHandOverAndSwitchOff) {
    test_support::scratch_dir dir;
    rotor_type r = make_rotor({2, 2});
    set_counts(r);
    aeroload_noise::aeronoise_calc(r, false);
    EXPECT_EQ(tanod.hub_height, 0.0);  // noise off: nothing stored

    const std::string log_path = dir.file("noise.log");
    tanod.iolog = 97981;
    units::open(tanod.iolog, log_path, units::action::write);
    tanid.noise_active = true;
    aeroload_noise::aeronoise_calc(r, false);
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_FALSE(units::is_open(tanod.iolog));
    EXPECT_EQ(tanod.hub_height, 0.0);

    units::open(tanod.iolog, log_path, units::action::write);
    tanid.noise_active = true;
    aeroload_noise::aeroload_noise_init = true;
    aeroload_noise::aeronoise_calc(r, false);
    EXPECT_EQ(tanod.hub_height, 90.0);
    EXPECT_TRUE(tanid.noise_active);
    tanod.hub_height = 0.0;
    aeroload_noise::aeronoise_calc(r, true);
    EXPECT_TRUE(tanid.noise_active);
    EXPECT_FALSE(aeroload_noise::iter_wait_1it);
    EXPECT_EQ(tanod.hub_height, 0.0);  // skipped silently, without hand-over
    units::close(tanod.iolog);
    std::ifstream in(log_path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "");
}

TEST_F(NoiseStore, NotInitialisedLines) {
    test_support::scratch_dir dir;
    rotor_type r = make_rotor({1});
    const std::string log_path = dir.file("noise.log");
    tanod.iolog = 97982;
    units::open(tanod.iolog, log_path, units::action::write);
    tanid.noise_active = true;
    aeroload_noise::aeronoise_calc(r, true);
    std::ifstream in(log_path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(),
              " !!\n"
              " !! The aerodynamic noise model has not been properly initialized\n"
              " !! in subroutine 'aeronoise_calc' - Aerodynamic noise modelling is de-activated\n");
    EXPECT_FALSE(tanid.noise_active);
}

}  // namespace
