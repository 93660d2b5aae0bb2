// Storing of the modal results: frequencies, damping ratios, modal masses and
// the mode shapes in the structural DOFs, the aerodynamic states and the
// aerodynamic section forces.
#include <gtest/gtest.h>

#include <cmath>

#include "COMMON_LIB/constants.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/compute_modal_mod.h"
#include "analysis/compute_stability_mod.h"
#include "tests/analysis/eigen_fixture.h"
#include "tests/support/test_files.h"

namespace {

using namespace eigen_test;
namespace ce = compute_eigensol_mod;
using system_data::ceval;
using system_data::cevecs;

// Two modes over two reduced coordinates, small enough to work out by hand: one complex and one
// real eigenvalue, a full 2 x 2 basis and unit mass.
class SaveStructural : public eigen_fixture {
protected:
    void SetUp() override {
        eigen_fixture::SetUp();
        ce::nphis_modal = 2;
        ce::ndofs_modal = 2;
        system_data::ndofs = 2;
        system_data::npoints = 1;
        result_data::nmodes = 2;
        compute_modal_mod::init_compute_modal();
        allocate_store(4, 1);
        ceval(1, 1) = zc(-1.0, 10.0);
        ceval(2, 1) = zc(-2.0, 0.0);
        cevecs(1, 1, 1) = zc(0.3, 0.4);
        cevecs(2, 1, 1) = zc(0.1, 0.0);
        cevecs(1, 2, 1) = zc(1.0, 0.0);
        cevecs(2, 2, 1) = zc(0.0, -0.5);
        mat phi;
        phi.allocate(2, 2);
        phi(1, 1) = 1.0;
        phi(1, 2) = 2.0;
        phi(2, 1) = 3.0;
        phi(2, 2) = 4.0;
        // With a unit mass matrix the modal mass of a mode is the sum of the squared magnitudes of
        // its components.
        set_records(1, phi, diag({1.0, 1.0}), diag({1.0, 1.0}));
        // Record 0 gets a different, constant basis, so that a shape tells which of the two
        // records was used to map it.
        system_data::opstate_mat(0).phi_mat.fill(0.5);
    }
};

TEST_F(SaveStructural, FrequencyDampingMassAndShapes) {
    system_data::modal_vs_wind = true;
    ce::savemodes();
    using namespace result_data;
    // The frequency is the imaginary part over 2 pi, here 10/(2 pi).
    EXPECT_DOUBLE_EQ(modalfreq(1, 1), 10.0 * 0.5 / constants::pi);
    // The ratio is minus the real part over the magnitude, in percent: 100 x 1/sqrt(1 + 100) =
    // 9.95.
    EXPECT_NEAR(dampratio(1, 1), 100.0 / std::sqrt(101.0), 1e-13);
    EXPECT_NEAR(dampratio(1, 1), 9.95, 0.001);
    EXPECT_EQ(modalfreq(2, 1), 0.0);
    EXPECT_EQ(dampratio(2, 1), 100.0);  // a real eigenvalue
    // 0.3² + 0.4² + 0.1² = 0.26 for mode 1, and 1 + 0.5² = 1.25 for mode 2.
    EXPECT_NEAR(struct_modalmass(1, 1), 0.26, 1e-15);
    EXPECT_NEAR(struct_modalmass(2, 1), 1.25, 1e-15);
    // Shapes with the basis of the point's own record.
    EXPECT_NEAR(realmode(1, 1, 1), 0.5, 1e-15);
    EXPECT_NEAR(realmode(2, 1, 1), 1.3, 1e-15);
    EXPECT_NEAR(imagmode(1, 1, 1), 0.4, 1e-15);
    EXPECT_NEAR(imagmode(2, 1, 1), 1.2, 1e-15);
    EXPECT_NEAR(imagmode(1, 2, 1), -1.0, 1e-15);
}

TEST_F(SaveStructural, RotorSpeedSweepMapsWithRecordZero) {
    system_data::modal_vs_wind = false;
    ce::savemodes();
    // Both basis values of record 0 are 0.5, which gives 0.2; the basis of record 1 would give
    // 0.5.
    EXPECT_NEAR(result_data::realmode(1, 1, 1), 0.5 * (0.3 + 0.1), 1e-15);
}

TEST_F(SaveStructural, BladeOnlyWritesTheBladeRows) {
    model_data::substructure.deallocate();
    model_data::substructure.allocate(3);
    // The two rows of the basis belong to DOFs 3 and 4 of the full structure, so the shape is
    // shifted there and rows 1 and 2 stay zero.
    model_data::substructure(3).idof_first = 3;
    model_data::substructure(3).idof_last = 4;
    system_data::blade_only = true;
    system_data::ndofs = 4;
    // Run again after ndofs became 4, because the result arrays of SetUp were prepared for two
    // DOFs.
    compute_modal_mod::init_compute_modal();
    ce::savemodes();
    using result_data::realmode;
    EXPECT_EQ(realmode(1, 1, 1), 0.0);
    EXPECT_EQ(realmode(2, 1, 1), 0.0);
    EXPECT_NEAR(realmode(3, 1, 1), 0.5, 1e-15);
    EXPECT_NEAR(realmode(4, 1, 1), 1.3, 1e-15);
    // The substructures are global, so they are released here and do not reach later tests.
    model_data::substructure.deallocate();
}

TEST_F(SaveStructural, TimingLineAndUnknownKind) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    // Lower case is not recognised as a kind: no results are stored, yet the timing line is still
    // written.
    ce::type_eigensol = "structural";
    system_data::verbose = 1;
    ce::savemodes();
    EXPECT_EQ(result_data::modalfreq(1, 1), 0.0);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Time used in routine sortmodes:", 0), 0u);
    // The text takes 31 characters, followed by 15 more for the time and what follows it. Its
    // value varies, so just the start and the length are compared.
    EXPECT_EQ(lines[0].size(), 31u + 12u + 3u);
    system_data::verbose = 0;
    // Blanks around the upper-case word are accepted. With verbose at 0 the log keeps its one line
    // while the results are now stored.
    ce::type_eigensol = " STRUCTURAL ";
    ce::savemodes();
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_GT(result_data::modalfreq(1, 1), 0.0);
}

// ---- Aeroelastic results --------------------------------------------------------

struct aero_case {
    // 0 leaves the inflow states out, 1 condenses them as quasi-steady, and 2 keeps them in the
    // eigen-problem.
    int dyninflow;
    // True condenses the stall states, false keeps them in the eigen-problem.
    bool qs_ds;
    int ndi;
    int nds;
};

// Builds an aeroelastic case with made-up but fixed matrices and modes for a given inflow and
// stall model. full_state() then rebuilds a mode independently, and the tests compare the stored
// results with it.
class SaveAeroelastic : public eigen_fixture {
protected:
    static constexpr int np = 2;
    static constexpr int nd = 3;
    static constexpr int naf = 3;
    int n = 0;         // states of the eigen-problem
    int nsf = 0;       // states before the condensation
    int ncol_di = 0;
    mat phi;

    void setup(const aero_case& c, int naemodes = 2) {
        using namespace system_data;
        ce::type_eigensol = "AEROELASTIC";
        dyninflow = c.dyninflow;
        quasi_steady_ds = c.qs_ds;
        naerostates_di = c.ndi;
        naerostates_ds = c.nds;
        ndofs = nd;
        naeroforces = naf;
        ce::nphis_modal = np;
        ce::ndofs_modal = nd;
        // Number of aerodynamic states ahead of the structural ones in the eigen-problem. Inflow
        // counts only when dynamic and stall only when not quasi-steady: {2, false, 2, 2} gives 4,
        // {1, true, 2, 1} gives 0.
        ce::noffset = (c.dyninflow == 2 ? c.ndi : 0) + (c.qs_ds ? 0 : c.nds);
        n = ce::noffset + 2 * np;
        ncol_di = c.dyninflow != 0 ? c.ndi : 0;
        // Size before the condensation, in the order inflow, stall, displacements, velocities. For
        // {1, true, 2, 1} it is 2 + 1 + 4 = 7, of which three are condensed and n = 4 remain.
        nsf = ncol_di + c.nds + 2 * np;
        // Quasi-steady inflow (dyninflow 1) and stall leave the state vector.
        i_quasi_steady.deallocate();
        i_dynamic_states.deallocate();
        std::vector<int> qs, dyn;
        // Splits the positions into condensed and kept ones. Both lists stay in ascending order,
        // and together they cover each position once.
        for (int p = 1; p <= nsf; ++p) {
            const bool is_qs = (c.dyninflow == 1 && p <= ncol_di) ||
                               (c.qs_ds && p > ncol_di && p <= ncol_di + c.nds);
            (is_qs ? qs : dyn).push_back(p);
        }
        n_quasi_steady = static_cast<int>(qs.size());
        n_dynamic_states = static_cast<int>(dyn.size());
        // Checks the split against the count from noffset. A failed assertion returns from this
        // helper alone, not from the test that called it.
        ASSERT_EQ(n_dynamic_states, n);
        i_quasi_steady.allocate(n_quasi_steady);
        i_dynamic_states.allocate(n_dynamic_states);
        for (int k = 1; k <= n_quasi_steady; ++k) i_quasi_steady(k) = qs[k - 1];
        for (int k = 1; k <= n_dynamic_states; ++k) i_dynamic_states(k) = dyn[k - 1];
        inva11a12.deallocate();
        inva11a12.allocate(n_quasi_steady, n_dynamic_states);
        // Arbitrary coupling values that differ over the rows and columns, so a mix-up of indices
        // changes the recovered states. Without condensed states the matrix has no rows.
        for (int j = 1; j <= n_dynamic_states; ++j)
            for (int i = 1; i <= n_quasi_steady; ++i) inva11a12(i, j) = 0.3 * i - 0.1 * j + 0.05 * i * j;

        phi.allocate(nd, np);
        for (int k = 1; k <= np; ++k)
            for (int d = 1; d <= nd; ++d) phi(d, k) = 1.0 + d - 0.7 * k * d;
        set_records(1, phi, diag({1.0}), diag({1.0}));
        auto fill = [](mat& m, int rows, int cols, double s) {
            m.deallocate();
            m.allocate(rows, cols);
            for (int j = 1; j <= cols; ++j)
                for (int i = 1; i <= rows; ++i) m(i, j) = s * (i + 0.5 * j) - 0.2 * i * j;
        };
        fill(aero_fmat_di, naf, c.ndi, 1.0);
        fill(aero_fmat_ds, naf, c.nds, -0.6);
        fill(aero_fmat_displ, naf, nd, 0.9);
        fill(aero_fmat_vel, naf, nd, 0.4);

        result_data::naemodes = naemodes;
        model_data::nopstate = 1;
        // Called after the state counts and the number of modes are set, since the results are
        // stored for this case's sizes.
        compute_stability_mod::init_compute_stability();
        allocate_store(n, 1);
        inow = 1;
        for (int j = 1; j <= n; ++j) {
            ceval(j, 1) = zc(-0.3 * j, 1.5 * j);
            // The components fill the velocity rows too, with values that do not fit i omega z.
            // The expected results form the velocities from the displacements, so use of the
            // stored rows would show.
            for (int r = 1; r <= n; ++r) cevecs(r, j, 1) = zc(0.1 * r + j, 0.05 * r * j - 0.2);
        }
    }

    // Mode j over the state vector before the condensation: the states of
    // the eigen-problem, the displacement velocities as i omega z, and the
    // quasi-steady states -inv(A11) A12 x.
    std::vector<zc> full_state(int j) const {
        using namespace system_data;
        // One element more than there are states, so that the indices count from 1 as in the
        // arrays; element 0 is unused.
        std::vector<zc> x(n + 1);
        for (int r = 1; r <= ce::noffset; ++r) x[r] = cevecs(r, j, 1);
        const double omega = ceval(j, 1).imag();
        for (int k = 1; k <= np; ++k) {
            x[ce::noffset + k] = cevecs(ce::noffset + k, j, 1);
            // For a mode in exp(lambda t) just the imaginary part of lambda is used here, so the
            // damping does not enter the velocities.
            x[ce::noffset + np + k] = zc(0.0, omega) * cevecs(ce::noffset + k, j, 1);
        }
        std::vector<zc> full(nsf + 1, zc(0.0, 0.0));
        // Puts the kept states back to their positions before the condensation. The condensed
        // positions are filled from the same x afterwards, so the velocities have to be formed
        // first.
        for (int k = 1; k <= n_dynamic_states; ++k) full[i_dynamic_states(k)] = x[k];
        for (int q = 1; q <= n_quasi_steady; ++q) {
            zc s(0.0, 0.0);
            for (int k = 1; k <= n_dynamic_states; ++k) s += inva11a12(q, k) * x[k];
            full[i_quasi_steady(q)] = -s;
        }
        return full;
    }
};

TEST_F(SaveAeroelastic, FrequencyRealPartDampingAndMass) {
    // Without aerodynamic states the eigen-problem has 2 np = 4 states, enough for four modes that
    // cover the cases of the eigenvalue.
    setup({0, true, 0, 0}, 4);
    ceval(1, 1) = zc(-1.0, 10.0);
    // Real eigenvalues have zero frequency and a ratio of +100 when they decay and -100 when they
    // grow.
    ceval(2, 1) = zc(-2.0, 0.0);
    ceval(3, 1) = zc(2.0, 0.0);
    ceval(4, 1) = zc(0.0, 0.0);
    ce::savemodes();
    using namespace result_data;
    EXPECT_DOUBLE_EQ(aeroelas_freq(1, 1), 10.0 * 0.5 / constants::pi);
    EXPECT_EQ(aeroelas_realpart(1, 1), -1.0);
    EXPECT_NEAR(aeroelas_dratio(1, 1), 100.0 / std::sqrt(101.0), 1e-13);
    EXPECT_EQ(aeroelas_freq(2, 1), 0.0);
    EXPECT_EQ(aeroelas_dratio(2, 1), 100.0);
    EXPECT_EQ(aeroelas_dratio(3, 1), -100.0);
    EXPECT_EQ(aeroelas_dratio(4, 1), 100.0);  // a zero eigenvalue: not 0/0
    double mass = 0.0;
    // No states precede the structural ones here, so the first np components are the displacements
    // that make up the modal mass.
    for (int k = 1; k <= np; ++k) mass += std::norm(cevecs(k, 1, 1));
    EXPECT_NEAR(aeroelas_modalmass(1, 1), mass, 1e-14);
    EXPECT_FALSE(x_remo.allocated());
    EXPECT_FALSE(x_immo.allocated());
}

TEST_F(SaveAeroelastic, ShapesInDofsStatesAndForcesForEveryInflowAndStallModel) {
    const aero_case cases[] = {
        {0, false, 2, 2},  // frozen inflow: no inflow block whatever the count
        {2, false, 2, 2},  // dynamic inflow and stall
        {1, false, 2, 2},  // quasi-steady inflow condensed
        {2, true, 2, 2},   // quasi-steady stall condensed
        {1, true, 2, 1},   // both condensed
        {2, false, 2, 0},  // no stall states
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dyninflow " << c.dyninflow << " qs_ds " << c.qs_ds << " nds " << c.nds);
        setup(c);
        ce::savemodes();
        using namespace result_data;
        // Offsets of the displacement and velocity blocks. For {2, false, 2, 2} they are 4 and 6,
        // so displacements are states 5 and 6 and velocities 7 and 8.
        const int c0 = ncol_di + c.nds, c1 = c0 + np;
        for (int j = 1; j <= 2; ++j) {
            const std::vector<zc> x = full_state(j);
            std::vector<zc> dofs(nd + 1), vel(nd + 1);
            for (int d = 1; d <= nd; ++d) {
                for (int k = 1; k <= np; ++k) {
                    dofs[d] += phi(d, k) * x[c0 + k];
                    vel[d] += phi(d, k) * x[c1 + k];
                }
                EXPECT_NEAR(aeroelas_remo(d, j, 1), dofs[d].real(), 1e-12);
                EXPECT_NEAR(aeroelas_immo(d, j, 1), dofs[d].imag(), 1e-12);
            }
            for (int i = 1; i <= c.ndi; ++i) {
                // With frozen inflow the two inflow rows still exist in the results but must hold
                // zeros, since no such states are in the vector.
                const zc expect = c.dyninflow != 0 ? x[i] : zc(0.0, 0.0);
                EXPECT_NEAR(aerodyn_di_remo(i, j, 1), expect.real(), 1e-12);
                EXPECT_NEAR(aerodyn_di_immo(i, j, 1), expect.imag(), 1e-12);
            }
            for (int i = 1; i <= c.nds; ++i) {
                EXPECT_NEAR(aerodyn_ds_remo(i, j, 1), x[ncol_di + i].real(), 1e-12);
                EXPECT_NEAR(aerodyn_ds_immo(i, j, 1), x[ncol_di + i].imag(), 1e-12);
            }
            for (int f = 1; f <= naf; ++f) {
                // The section force is the sum of the inflow, stall, displacement and velocity
                // parts, formed from the rebuilt full state. The code's condensed output matrix
                // has to give the same.
                zc force(0.0, 0.0);
                for (int i = 1; i <= ncol_di; ++i) force += system_data::aero_fmat_di(f, i) * x[i];
                for (int i = 1; i <= c.nds; ++i) force += system_data::aero_fmat_ds(f, i) * x[ncol_di + i];
                for (int d = 1; d <= nd; ++d)
                    force += system_data::aero_fmat_displ(f, d) * dofs[d] + system_data::aero_fmat_vel(f, d) * vel[d];
                EXPECT_NEAR(force_remo(f, j, 1), force.real(), 1e-11);
                EXPECT_NEAR(force_immo(f, j, 1), force.imag(), 1e-11);
            }
        }
        // The output matrices stay (over the states of the eigen-problem);
        // the split matrices and the state-vector shapes are released.
        EXPECT_EQ(ce::cmat_aeroforce.size(2), n);
        EXPECT_FALSE(ce::cmat_aeroforce_1.allocated());
        EXPECT_FALSE(ce::cmat_aeroelas_2.allocated());
        EXPECT_FALSE(result_data::x_remo.allocated());
    }
}

TEST_F(SaveAeroelastic, NoModesFormNoShapes) {
    // Zero modes are allowed: the output matrix over the n states is still formed, but the
    // state-vector shapes are not.
    setup({2, false, 2, 2}, 0);
    ce::savemodes();
    EXPECT_FALSE(result_data::x_remo.allocated());
    EXPECT_EQ(ce::cmat_aeroelas.size(2), n);
}

}  // namespace
