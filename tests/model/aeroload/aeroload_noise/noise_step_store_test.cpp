// The noise store file of the noise step: its record layout, the bit-exact
// round trip, the end of a replay (end of file, an incomplete last step, a
// damaged file), and whole replays in modes 3 and 4 with every source model
// off, through the set-up's replay loop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ffmt.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/general/global_vars.h"
#include "tests/model/aeroload/aeroload_noise/noise_step_support.h"
#include "units.h"

namespace {

namespace an = aeroload_noise;
namespace fs = std::filesystem;
using an::tanid;
using an::tanod;
using noise_step::lines_of;
using noise_step::slurp;

const char* const store_path = "res/aeroload_noise_store.dat";

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(bytes[at + i]);
    return n;
}
double le64(const std::string& bytes, std::size_t at) {
    double x = 0.0;
    std::memcpy(&x, bytes.data() + at, 8);
    return x;
}

class NoiseStepStore : public noise_step::StepTest {
protected:
    // Every stored field of every blade section a value of its own.
    void fill_state(double seed) {
        an::noise_state_type& st = tanod;
        int field = 0;
        for (farray<double, 2>* a : {&st.radius, &st.chord, &st.thick, &st.aoa, &st.cl, &st.cd, &st.xsep}) {
            ++field;
            for (int b = 1; b <= st.nblades; ++b)
                for (int s = 1; s <= st.nscts(b); ++s) (*a)(b, s) = seed + field * 1e4 + b * 1e3 + s + 1.0 / 3.0;
        }
        for (farray<double, 3>* a : {&st.wsp, &st.induc, &st.pos_g, &st.vel_g}) {
            ++field;
            for (int b = 1; b <= st.nblades; ++b)
                for (int s = 1; s <= st.nscts(b); ++s)
                    for (int c = 1; c <= 3; ++c) (*a)(b, s, c) = -(seed + field * 1e4 + b * 1e3 + s * 10 + c) / 7.0;
        }
        for (int b = 1; b <= st.nblades; ++b)
            for (int s = 1; s <= st.nscts(b); ++s)
                for (int r = 1; r <= 3; ++r)
                    for (int c = 1; c <= 3; ++c) st.tgs(b, s, r, c) = std::sin(seed + b * 1e3 + s * 10 + r * 3 + c);
        st.hub_pos = vec3{seed + 0.1, -0.2, -80.3};
        st.hub_height = 80.3;
        st.hub_wsp = 7.7;
    }
    void open_store(units::action how) {
        an::io_store = 97958;
        ASSERT_EQ(units::open(an::io_store, store_path, how), 0);
    }
    // A rotor state at rotor azimuth theta (rad) with the blades of prepare.
    void turn_to(double theta) {
        an::noise_state_type& st = tanod;
        for (int b = 1; b <= st.nblades; ++b)
            for (int s = 1; s <= st.nscts(b); ++s) {
                const vec3 p = noise_step::blade_point(theta + (b - 1) * an::twopi / st.nblades, st.radius(b, s));
                for (int c = 1; c <= 3; ++c) st.pos_g(b, s, c) = p(c);
            }
    }
    // Stored steps at the given times, the rotor turned by 30 degrees each.
    void write_steps(const std::vector<double>& times) {
        open_store(units::action::write);
        for (std::size_t i = 0; i < times.size(); ++i) {
            turn_to(i * an::pival / 6.0);
            an::timer = times[i];
            an::store_write_step();
        }
        units::close(an::io_store);
    }
};

// Three blades of 50 sections: records of 11248 bytes (11256 framed), the
// items in their places, and the bit-exact round trip.
TEST_F(NoiseStepStore, RecordLayoutAndRoundTrip) {
    prepare({50, 50, 50}, 1, 2, false);
    fill_state(3.0);
    const an::noise_state_type saved = tanod;
    open_store(units::action::write);
    an::timer = 12.25;
    an::store_write_step();
    units::close(an::io_store);
    EXPECT_NE(noise_log().find(" ... only storing for later noise calculation as post-processing!\n"),
              std::string::npos);

    const std::string bytes = slurp(store_path);
    ASSERT_EQ(bytes.size(), 3u * 11256u);
    const int n = 50;
    for (int b = 1; b <= 3; ++b) {
        const std::size_t rec = (b - 1) * 11256u;
        EXPECT_EQ(le32(bytes, rec), 11248u);
        EXPECT_EQ(le32(bytes, rec + 4 + 11248), 11248u);
        const auto item = [&](std::size_t k) { return le64(bytes, rec + 4 + 8 * (k - 1)); };
        EXPECT_EQ(item(1), 12.25);
        EXPECT_EQ(item(2), saved.hub_pos(1));
        EXPECT_EQ(item(5), 80.3);
        EXPECT_EQ(item(6), 7.7);
        EXPECT_EQ(item(7 + 3), saved.radius(b, 4));
        EXPECT_EQ(item(6 + 6 * n + 7), saved.xsep(b, 7));  // item 11
        // Item 13 (induced velocity): section fastest, then component.
        EXPECT_EQ(item(6 + 7 * n + 3 * n + 5 + n * 1), saved.induc(b, 5, 2));
        // TGS(s, r, c) at s + n (r - 1) + 3 n (c - 1) within item 16.
        for (int s : {1, 17, 50})
            for (int r = 1; r <= 3; ++r)
                for (int c = 1; c <= 3; ++c)
                    EXPECT_EQ(item(6 + 19 * n + s + n * (r - 1) + 3 * n * (c - 1)), saved.tgs(b, s, r, c));
    }

    // Read back over a cleared state.
    an::alloc_dealloc_tk2data(3, 50, true);
    tanod.hub_pos = vec3{};
    open_store(units::action::read);
    EXPECT_EQ(an::store_read_step(), 0);
    EXPECT_EQ(tanod.store_time, 12.25);
    EXPECT_EQ(tanod.hub_pos, saved.hub_pos);
    EXPECT_EQ(tanod.hub_height, saved.hub_height);
    EXPECT_EQ(tanod.hub_wsp, saved.hub_wsp);
    const auto same = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0;
    };
    EXPECT_TRUE(same(tanod.radius, saved.radius));
    EXPECT_TRUE(same(tanod.chord, saved.chord));
    EXPECT_TRUE(same(tanod.thick, saved.thick));
    EXPECT_TRUE(same(tanod.aoa, saved.aoa));
    EXPECT_TRUE(same(tanod.cl, saved.cl));
    EXPECT_TRUE(same(tanod.cd, saved.cd));
    EXPECT_TRUE(same(tanod.xsep, saved.xsep));
    EXPECT_TRUE(same(tanod.wsp, saved.wsp));
    EXPECT_TRUE(same(tanod.induc, saved.induc));
    EXPECT_TRUE(same(tanod.pos_g, saved.pos_g));
    EXPECT_TRUE(same(tanod.vel_g, saved.vel_g));
    EXPECT_TRUE(same(tanod.tgs, saved.tgs));
    // Then the end of the file.
    EXPECT_EQ(an::store_read_step(), 1);
    EXPECT_TRUE(an::aeroload_noise_stop_postproc);
    EXPECT_TRUE(tanid.noise_active);
}

// A step cut after two of its three records is not used; the records read
// stay in the state. An empty file ends the replay at once.
TEST_F(NoiseStepStore, IncompleteLastStepAndEmptyFile) {
    prepare({2, 2, 2}, 1, 2, false);
    write_steps({0.5, 1.0, 1.5});
    std::string bytes = slurp(store_path);
    const std::size_t record = 4 + 48 + 224 * 2 + 4;
    bytes.resize(bytes.size() - record);
    std::ofstream(store_path, std::ios::binary) << bytes;
    tanid.noise_mode = 3;
    open_store(units::action::read);
    EXPECT_EQ(an::store_read_step(), 0);
    EXPECT_EQ(an::store_read_step(), 0);
    EXPECT_EQ(tanod.store_time, 1.0);
    EXPECT_EQ(an::store_read_step(), 1);
    EXPECT_EQ(tanod.store_time, 1.5);  // blade 1 and 2 of the cut step
    EXPECT_TRUE(an::aeroload_noise_stop_postproc);
    EXPECT_TRUE(tanid.noise_active);
    units::close(an::io_store);

    std::ofstream(store_path, std::ios::binary).close();
    an::aeroload_noise_stop_postproc = false;
    open_store(units::action::read);
    EXPECT_EQ(an::store_read_step(), 1);
    EXPECT_TRUE(an::aeroload_noise_stop_postproc);
}

// A record of another rotor or a record cut in the middle switches noise
// off with a "!!" block.
TEST_F(NoiseStepStore, DamagedFiles) {
    prepare({2, 2}, 1, 3, false);
    write_steps({0.5});
    tanod.nscts(2) = 1;  // a rotor of other section counts
    open_store(units::action::read);
    EXPECT_EQ(an::store_read_step(), 2);
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_FALSE(an::aeroload_noise_stop_postproc);
    EXPECT_NE(noise_log().find(" !!\n !! NOISE STORE FILE RECORD OF WRONG LENGTH - BLADE, LENGTH, EXPECTED=           2"
                               "         496         272\n !! in subroutine 'aeronoise_calc' -> Aerodynamic noise "
                               "modelling is de-activated\n"),
              std::string::npos)
        << noise_log();
    units::close(an::io_store);

    std::string bytes = slurp(store_path);
    bytes.resize(bytes.size() - 100);
    std::ofstream(store_path, std::ios::binary) << bytes;
    tanod.nscts(2) = 2;
    tanid.noise_active = true;
    tanod.iolog = 97960;
    units::open(tanod.iolog, "log/aeroload_noise.log", units::action::write);
    open_store(units::action::read);
    EXPECT_EQ(an::store_read_step(), 2);
    EXPECT_FALSE(tanid.noise_active);
    EXPECT_NE(noise_log().find(" !! NOISE STORE FILE RECORD CANNOT BE READ - BLADE, STATUS=           2"),
              std::string::npos);
}

// Mode 3 over K = 3 stored steps: K + 1 calls, one row per step with the
// stored time, dT the time step first and then the differences.
TEST_F(NoiseStepStore, ReplayModeThree) {
    prepare({2, 2, 2}, 1, 3, true);
    write_steps({0.1, 0.3, 0.6});
    rotor_type r = noise_rotor::make_rotor({2, 2, 2});
    open_store(units::action::read);
    int calls = 0;
    while (!an::aeroload_noise_stop_postproc && calls < 10) {
        an::aeronoise_calc(r, true);
        ++calls;
        ASSERT_TRUE(tanid.noise_active);
    }
    EXPECT_EQ(calls, 4);
    const std::vector<std::string> spl = file_lines("_noise_spl", 1);
    ASSERT_EQ(spl.size(), 7u);
    EXPECT_EQ(spl[4].substr(0, 17), "  1.000000000E-01");
    EXPECT_EQ(spl[6].substr(0, 17), "  6.000000000E-01");
    const std::string nl = noise_log();
    EXPECT_NE(nl.find("* Noise calculation POST-PROCESSING at actual Tarvik2 global time:  1.0000000E-01 * dT:  2.000E-02\n"),
              std::string::npos)
        << nl;
    EXPECT_NE(nl.find("global time:  3.0000000E-01 * dT:  2.000E-01\n"), std::string::npos);
    EXPECT_NE(nl.find("global time:  6.0000000E-01 * dT:  3.000E-01\n"), std::string::npos);
    // The rotor state of the model handed over after each step.
    EXPECT_EQ(tanod.hub_height, 90.0);
}

// The set-up's replay loop over the same file ends with exit status 0 and
// its success line; a damaged file ends it with status 1.
TEST_F(NoiseStepStore, ReplayEndsWithItsStatus) {
    prepare({2, 2, 2}, 1, 3, true);
    write_steps({0.1, 0.3});
    rotor_type r = noise_rotor::make_rotor({2, 2, 2});
    open_store(units::action::read);
    EXPECT_EXIT(an::aeronoise_replay(r), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(log.has("Aerodynamic noise model post-processed with success... Terminating program!"));
    EXPECT_EQ(lines_of(slurp(an::observer_file_name("_noise_spl", 1))).size(), 6u);

    units::close(an::io_store);
    std::string bytes = slurp(store_path);
    bytes[0] = 7;  // a length word that does not fit the rotor
    std::ofstream(store_path, std::ios::binary) << bytes;
    open_store(units::action::read);
    EXPECT_EXIT(an::aeronoise_replay(r), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(log.has(" *** ERROR * Aerodynamic noise post-processing ended without success"));
}

// Mode 4 over six steps of a turning rotor: the sector sums, exactly one
// final averaging pass, and both averaging files.
TEST_F(NoiseStepStore, ReplayModeFour) {
    tanid.noise_azimuth_sectors = 4;
    prepare({2, 2, 2}, 1, 4, true);
    write_steps({0.1, 0.2, 0.3, 0.4, 0.5, 0.6});
    rotor_type r = noise_rotor::make_rotor({2, 2, 2});
    open_store(units::action::read);
    EXPECT_EXIT(an::aeronoise_replay(r), ::testing::ExitedWithCode(0), "");
    const std::string nl = noise_log();
    int finals = 0;
    for (std::size_t at = nl.find("Final AVERAGING"); at != std::string::npos; at = nl.find("Final AVERAGING", at + 1))
        ++finals;
    EXPECT_EQ(finals, 1) << nl;
    const std::vector<std::string> av = lines_of(slurp(an::observer_file_name("_noise_spl_ROTAVRG", 1)));
    ASSERT_EQ(av.size(), 6u + 5u * 4u);
    EXPECT_EQ(av[6].substr(0, 14), "#   0.0000E+00");
    EXPECT_EQ(av[6].size(), 148u);
    EXPECT_EQ(av[7].size(), 13u * 2u + 12u * 10u);
    EXPECT_EQ(av[7].substr(0, 26), "  0.00000E+00  1.00000E+01");
    EXPECT_EQ(av[9], "");
    EXPECT_EQ(av[22].substr(0, 14), "#   3.6000E+02");
    EXPECT_EQ(av[23].substr(0, 13), "  6.28319E+00");
    const std::vector<std::string> az = lines_of(slurp(an::observer_file_name("_noise_psd_AZIAVRG", 1)));
    EXPECT_EQ(az.size(), 6u + 5u * 36u);
    EXPECT_EQ(az[7].size(), 17u + 12u * 5u);
    // The rotor columns of the spectrum block scaled by 3 blades over 4 sectors.
    const std::vector<std::string> psd = lines_of(slurp(an::observer_file_name("_noise_psd", 1)));
    ASSERT_EQ(psd.size(), 6u + 36u);
    EXPECT_EQ(psd[6].size(), 122u + 56u + 44u);
}

}  // namespace
