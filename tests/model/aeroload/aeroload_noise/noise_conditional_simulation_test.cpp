// Conditional simulation of the noise tools: the closed form of one known
// and one unknown component, the blocks of the factor as they enter a step,
// the draws it takes, and the stops of wrong use.
#include <gtest/gtest.h>

#include <string>

#include "model/aeroload/aeroload_noise/rand_gauss_mod.h"
#include "model/aeroload/aeroload_noise/statistic_method_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

namespace sm = statistic_method_mod;
using noise_test::filled;
using noise_test::vec;

namespace {

void reseed() {
    rand_gauss_mod::init_rmar = false;
    rand_gauss_mod::random_mar_init(1234, 5678);
}

double next_normal() {
    double g = 0.0;
    rand_gauss_mod::my_randgauss_mar(g);
    return g;
}

void release() {
    if (sm::kts_mean_condisim.allocated()) sm::conditional_simulation_end();
}

// Reads the model text; returns the caller's values.
void load(const test_support::scratch_dir& dir, const std::string& text) {
    release();
    int nbk = 0, nbu = 0, i4 = 0, i5 = 0, i6 = 0;
    double r7 = 0.0;
    sm::conditional_simulation_read(dir.write("condsim.dat", text), nbk, nbu, i4, i5, i6, r7);
}

}  // namespace

TEST(NoiseConditionalSimulation, OneKnownOneUnknownClosedForm) {
    test_support::scratch_dir dir;
    // a = 2, b = 3, c = 0.5, mk = 1, mu = 10; the title and the caller's values.
    release();
    int nbk = 0, nbu = 0, i4 = 0, i5 = 0, i6 = 0;
    double r7 = 0.0;
    reseed();
    sm::conditional_simulation_read(
        dir.write("condsim.dat", "title line\n1 1 7 8\n9 extra\n0.25\n1.0 9 9\n10.0\n2.0\n3.0\n0.5\n"), nbk, nbu, i4,
        i5, i6, r7);
    EXPECT_EQ(nbk, 1);
    EXPECT_EQ(nbu, 1);
    EXPECT_EQ(i4, 7);
    EXPECT_EQ(i5, 8);
    EXPECT_EQ(i6, 9);
    EXPECT_EQ(r7, 0.25);
    EXPECT_EQ(sm::nb_of_k, 1);
    // The read kept the seeded stream.
    const auto saved_u = rand_gauss_mod::u;
    const int i97 = rand_gauss_mod::i97, j97 = rand_gauss_mod::j97;
    const double c = rand_gauss_mod::c;
    const double g = next_normal();
    rand_gauss_mod::u = saved_u;
    rand_gauss_mod::i97 = i97;
    rand_gauss_mod::j97 = j97;
    rand_gauss_mod::c = c;
    auto z2 = filled(1, 0.0);
    sm::conditional_simulation_step(1, 1, vec({5.0}), z2);
    EXPECT_DOUBLE_EQ(z2(1), 10.0 + 3.0 * (5.0 - 1.0) / 2.0 + 0.5 * g);
    release();
}

TEST(NoiseConditionalSimulation, BlocksEnterAsRead) {
    test_support::scratch_dir dir;
    // NBK 2, NBU 2: L11 lower [2 0; 1 1] with 99 above the diagonal (unused),
    // L21 [1 0; 0 2], L22 zero: deterministic mu_U + L21 L11^-1 (Z1 - mu_K).
    load(dir, "t\n2 2 0 0 0\n0\n1 2\n10 20\n2 99\n1 1\n1 0\n0 2\n0 0\n0 0\n");
    reseed();
    auto z2 = filled(2, 0.0);
    // Z1 - mu_K = (4, 3): y = (2, 1); Z2 = (10 + 2, 20 + 2).
    sm::conditional_simulation_step(2, 2, vec({5.0, 5.0}), z2);
    EXPECT_EQ(z2(1), 12.0);
    EXPECT_EQ(z2(2), 22.0);
    // The step still took two normal draws.
    double after_step = next_normal();
    reseed();
    next_normal();
    next_normal();
    EXPECT_EQ(next_normal(), after_step);

    // L22 with an upper entry: column j takes draw j.
    load(dir, "t\n1 2 0 0 0\n0\n0\n0 0\n1\n0\n0\n1 2\n0 1\n");
    reseed();
    const double g1 = next_normal(), g2 = next_normal();
    reseed();
    sm::conditional_simulation_step(1, 2, vec({0.0}), z2);
    EXPECT_EQ(z2(1), g1 + 2.0 * g2);
    EXPECT_EQ(z2(2), g2);
    release();
}

TEST(NoiseConditionalSimulationDeath, WrongUseStops) {
    test_support::scratch_dir dir;
    load(dir, "t\n1 1 0 0 0\n0\n0\n0\n1\n0\n1\n");
    auto z2 = filled(2, 0.0);
    EXPECT_NOISE_STOP(sm::conditional_simulation_step(2, 1, vec({0.0, 0.0}), z2),
                      {" !!", " !! PROBLEM IN COMPATIBILITY OF DIMENSIONS", " !!  NBK=           2  * NB_OF_K=           1",
                       " !!  NBU=           1  * NB_OF_U=           1",
                       " !! IN SUBROUTINE 'CONDITIONAL_SIMULATION_STEP' ", " !!! STOP COMPUTING !!!"});
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    double r = 0.0;
    const std::string path = dir.write("second.dat", "t\n1 1 0 0 0\n0\n0\n0\n1\n0\n1\n");
    EXPECT_NOISE_STOP(sm::conditional_simulation_read(path, a, b, c, d, e, r),
                      {" !! A conditional simulation model is loaded already",
                       " !! IN SUBROUTINE 'CONDITIONAL_SIMULATION_READ' ", " !!! STOP COMPUTING !!!"});
    release();
    EXPECT_NOISE_STOP(sm::conditional_simulation_end(),
                      {" !! No conditional simulation model to release", " !! IN SUBROUTINE 'CONDITIONAL_SIMULATION_END' ",
                       " !!! STOP COMPUTING !!!"});
    // A step before any model (or with no known component).
    EXPECT_NOISE_STOP(sm::nb_of_k = 0; sm::nb_of_u = 1; sm::conditional_simulation_step(0, 1, vec({0.0}), z2),
                      {" !! NO CONDITIONAL SIMULATION MODEL WITH NBK=           0  AT LEAST 1",
                       " !! IN SUBROUTINE 'CONDITIONAL_SIMULATION_STEP' ", " !!! STOP COMPUTING !!!"});
    const std::string none = dir.write("none.dat", "t\n0 1 0 0 0\n0\n");
    EXPECT_NOISE_STOP(sm::conditional_simulation_read(none, a, b, c, d, e, r),
                      {" !! THE NUMBER OF KNOWN COMPONENTS NBK=           0  MUST BE AT LEAST 1",
                       " !! IN SUBROUTINE 'CONDITIONAL_SIMULATION_READ' ", " !!! STOP COMPUTING !!!"});
    const std::string shortf = dir.write("short.dat", "t\n1 1 0 0 0\n0\n0\nx\n");
    EXPECT_NOISE_STOP(sm::conditional_simulation_read(shortf, a, b, c, d, e, r),
                      {" !! Input error in file '" + shortf + "' at line 5"});
}
