// Values of the global data modules as the common library is loaded: the
// initial values of the run settings and dimensions, everything else zero,
// false, blank or unallocated. Each test runs in a process of its own under
// ctest, so nothing has written the modules yet.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model_data.h"
#include "quenmarglobals.h"
#include "result_data.h"
#include "system_data.h"

namespace {

// A table of label and address pairs for variables of one type T. The pointers are to const, so a
// test can read a module variable through the table but not write it. An entry of the wrong type,
// such as a double in named<int>, does not compile because its address does not convert.
template <class T>
using named = std::vector<std::pair<const char*, const T*>>;

// Expands to one braced pair: NV(system_data, inow) becomes {"inow", &system_data::inow}. The
// label is the bare variable name without its module, and a misspelt or removed variable stops the
// build instead of silently dropping out of a test.
#define NV(m, x) {#x, &m::x}

}  // namespace

TEST(GlobalDataAtLoad, RunStatus) {
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_FALSE(quenmarglobals::runcomputation);
    EXPECT_FALSE(quenmarglobals::steadystate_computed);
    EXPECT_FALSE(quenmarglobals::can_draw);
    EXPECT_EQ(quenmarglobals::iprog, std::int16_t{0});
    EXPECT_TRUE(quenmarglobals::textversion.empty());
}

// The nine expected values differ from one another, so two initial values in swapped positions
// cannot pass: bem_tolerance and steady_tolerance, for example, are 1.0e-6 and 1.0e-5. A field
// inserted in the middle of a positional initialiser would shift the later values and fail here
// too.
TEST(GlobalDataAtLoad, ConvergenceLimitsInFieldOrder) {
    const auto& c = system_data::steady_state_convergence_limits;
    // Exact equality holds because the same decimal literal rounds to the same double on both
    // sides. A value that had passed through single precision would fail for fractions such as
    // 0.02, since 0.02f widened is not equal to 0.02.
    EXPECT_EQ(c.bem_tolerance, 1.0e-6);
    EXPECT_EQ(c.bem_max_iterations, 10000);
    EXPECT_EQ(c.bem_relaxation, 0.02);
    EXPECT_EQ(c.steady_tolerance, 1.0e-5);
    EXPECT_EQ(c.steady_max_iterations, 500);
    // Zero is the expected start value here, unlike the 0.02 of bem_relaxation, so giving both
    // groups the same relaxation would be caught.
    EXPECT_EQ(c.steady_relaxation, 0.0);
    EXPECT_EQ(c.optimal_search_width, 10.0);
    EXPECT_EQ(c.optimal_pitch_width, 5.0);
    EXPECT_EQ(c.optimal_tolerance, 1.0e-9);
}

TEST(GlobalDataAtLoad, RunSettingsWithInitialValues) {
    // The value 3 is held under several names, among them the floating-point dnblades. Each is
    // pinned by itself, so changing the default in one place and not in the others fails here.
    EXPECT_EQ(system_data::nblades, 3);
    EXPECT_EQ(system_data::nblades3, 3);
    EXPECT_EQ(system_data::dnblades, 3.0);
    EXPECT_EQ(system_data::coleman_sym_factor, 3.0);
    EXPECT_EQ(system_data::coleman_assym_factor, 0.5);
    EXPECT_EQ(system_data::factor_eigenvalue_distance, 6.0);
    EXPECT_EQ(system_data::phi_per_node, 3);
    EXPECT_EQ(system_data::matrixwriteout, 1);
    // The one flag in these tests that is expected to be true at load, which is why it is checked
    // here and not in the table of false flags below.
    EXPECT_TRUE(system_data::groundfixedsubstructure);
    EXPECT_TRUE(system_data::wmxfile.empty());
    EXPECT_TRUE(system_data::controller_input_filename.empty());
}

// Variables are grouped into one table per type, since a table holds pointers to a single type.
// Nothing finds the variables automatically: a new scalar is covered after it is added to the
// table of its type, or to the test above if it starts at a value other than zero.
TEST(GlobalDataAtLoad, SystemDataScalarsWithoutInitialValueAreZero) {
    const named<int> ints = {
        NV(system_data, verbose), NV(system_data, dyninflow), NV(system_data, nmodes_final),
        NV(system_data, npoints), NV(system_data, inow), NV(system_data, noptiwinds),
        NV(system_data, prvs_turbine), NV(system_data, n_gain_scheduling), NV(system_data, nfreqs),
        NV(system_data, iregion1), NV(system_data, iregion2), NV(system_data, iregion3),
        NV(system_data, iregion4), NV(system_data, nops_u), NV(system_data, nops_y),
        NV(system_data, ndofs), NV(system_data, ndofs3), NV(system_data, ndofs_n),
        NV(system_data, ndofs_esys), NV(system_data, ndofs_esys_assembled), NV(system_data, ncsts_esys),
        NV(system_data, nbearings), NV(system_data, nbearings_n), NV(system_data, nfree_bearings),
        NV(system_data, nflaps_dof), NV(system_data, nphis), NV(system_data, nphis3),
        NV(system_data, nphis_n), NV(system_data, naerosections), NV(system_data, naeroforces),
        NV(system_data, naeroforces_bld), NV(system_data, naeroforces_n), NV(system_data, naerostates),
        NV(system_data, naerostates_bld), NV(system_data, naerostates_ds), NV(system_data, naerostates_ds_bld),
        NV(system_data, naerostates_ds_n), NV(system_data, naerostates_di), NV(system_data, naerostates_di_bld),
        NV(system_data, naerostates_di_n), NV(system_data, n_dynamic_states), NV(system_data, n_quasi_steady),
        NV(system_data, ndim), NV(system_data, ndim_u), NV(system_data, ndim_y),
        NV(system_data, ndim_xc), NV(system_data, ndim_uc), NV(system_data, ndim_yc),
        NV(system_data, ndim_ase), NV(system_data, ndim_y_ase), NV(system_data, ndim_z_ase),
        NV(system_data, ndim_utcl), NV(system_data, ndim_ztcl),
    };
    // EXPECT_EQ does not stop the loop, so one run reports every variable that is not zero. The
    // streamed name is needed to tell them apart, because the failing line is the same for the
    // whole table.
    for (const auto& [name, p] : ints) EXPECT_EQ(*p, 0) << name;

    const named<double> reals = {
        NV(system_data, minwind), NV(system_data, maxwind), NV(system_data, stormwind),
        NV(system_data, mingen), NV(system_data, maxgen), NV(system_data, stormgen),
        NV(system_data, minpitch), NV(system_data, maxpow), NV(system_data, refpow),
        NV(system_data, opt_lambda), NV(system_data, gearratio), NV(system_data, ksi_pole_part),
        NV(system_data, ksi_pole_full), NV(system_data, omega_pole_part), NV(system_data, omega_pole_full),
        NV(system_data, maxfreq),
    };
    // The comparison is exact with no tolerance, so even a tiny leftover value fails. A NaN fails
    // as well, because it equals nothing, while a negative zero passes.
    for (const auto& [name, p] : reals) EXPECT_EQ(*p, 0.0) << name;

    const named<bool> flags = {
        NV(system_data, precision), NV(system_data, blade_only), NV(system_data, include_induction),
        NV(system_data, include_tipcorrect), NV(system_data, include_torsiondeform),
        NV(system_data, include_controller), NV(system_data, compute_grads), NV(system_data, modal_vs_wind),
        NV(system_data, quasi_steady_ds), NV(system_data, standstill), NV(system_data, frozen_wake),
        NV(system_data, aeroelas_vs_rpm), NV(system_data, wind_computation),
        NV(system_data, operational_data_file_wind), NV(system_data, torque_limits),
        NV(system_data, use_a_ct_table), NV(system_data, constant_power), NV(system_data, rotorspeed_gs),
        NV(system_data, rayleigh_damp_calculated), NV(system_data, rayleigh_damp_blade_only_calculated),
        NV(system_data, turbine_basis), NV(system_data, blade_basis),
    };
    // The pointer must be dereferenced here: p itself is never null, so testing p instead of *p
    // would fail for each entry.
    for (const auto& [name, p] : flags) EXPECT_FALSE(*p) << name;
}

// Element type and rank are both part of the farray type, so this table takes two-dimensional
// arrays of double. Arrays of other types or ranks are checked after it.
TEST(GlobalDataAtLoad, SystemDataArraysUnallocated) {
    const named<farray<double, 2>> mats = {
        NV(system_data, operation_data), NV(system_data, optimal_ops_data),
        NV(system_data, aero_fmat_displ), NV(system_data, aero_fmat_vel), NV(system_data, aero_fmat_ds),
        NV(system_data, aero_fmat_di), NV(system_data, aero_fmat_wind), NV(system_data, aero_fmat_wind_loc_v),
        NV(system_data, aero_fmat_beta), NV(system_data, aero_ku2ds), NV(system_data, aero_cu2ds),
        NV(system_data, aero_ku2di), NV(system_data, aero_cu2di), NV(system_data, aero_b2ds_wind),
        NV(system_data, aero_b2ds_wind_loc_v), NV(system_data, aero_b2di_wind),
        NV(system_data, aero_b2di_wind_loc_v), NV(system_data, aero_b2di_beta), NV(system_data, aero_ds2di),
        NV(system_data, aero_di2ds), NV(system_data, aero_fds2u), NV(system_data, aero_fdi2u),
        NV(system_data, aero_tk), NV(system_data, aero_tc), NV(system_data, aero_tb_wind),
        NV(system_data, aero_tb_wind_loc_v), NV(system_data, aero_tb_beta), NV(system_data, aero_force_tmat),
        NV(system_data, bearing_moment_bmat), NV(system_data, steadyforce_tk), NV(system_data, akima_a_ct_coef),
        NV(system_data, amat), NV(system_data, bmat), NV(system_data, cmat), NV(system_data, dmat),
        NV(system_data, bvmat), NV(system_data, dvmat), NV(system_data, bvmat_loc_v),
        NV(system_data, dvmat_loc_v), NV(system_data, vtmtotv), NV(system_data, vtctotv),
        NV(system_data, vtktotv), NV(system_data, dofbmat), NV(system_data, inva11a12),
        NV(system_data, inverse_adyn_aero), NV(system_data, acmat), NV(system_data, bcmat),
        NV(system_data, ccmat), NV(system_data, dcmat), NV(system_data, amat_ase), NV(system_data, bmat_ase),
        NV(system_data, cmat_ase), NV(system_data, dmat_ase), NV(system_data, bvmat_ase),
        NV(system_data, dvmat_ase), NV(system_data, bvmat_loc_v_ase), NV(system_data, dvmat_loc_v_ase),
        NV(system_data, emat_ase), NV(system_data, fmat_ase), NV(system_data, fvmat_ase),
        NV(system_data, fvmat_loc_v_ase),
    };
    // The test asks for the allocation status and reads no element or bound, as an unallocated
    // array has none to read.
    for (const auto& [name, p] : mats) EXPECT_FALSE(p->allocated()) << name;

    // A braced list in a range-for needs one common element type, so these three addresses must be
    // of the same array type. The next loop is separate because its arrays have a different type.
    for (const auto* p : {&system_data::fext0, &system_data::fint0, &system_data::akima_a_ct_break})
        EXPECT_FALSE(p->allocated());
    for (const auto* p : {&system_data::i_dynamic_states, &system_data::i_quasi_steady, &system_data::indx_utcl,
                          &system_data::indx_ztcl, &system_data::evp_sorted})
        EXPECT_FALSE(p->allocated());
    EXPECT_FALSE(system_data::opstate_mat.allocated());
    EXPECT_FALSE(system_data::ceval.allocated());
    EXPECT_FALSE(system_data::cevecs.allocated());
    EXPECT_FALSE(system_data::turbine_ceval.allocated());
    EXPECT_FALSE(system_data::turbine_cevecs.allocated());
    EXPECT_FALSE(system_data::blade_ceval.allocated());
    EXPECT_FALSE(system_data::blade_cevecs.allocated());
    // The table is a record, so its members are checked one by one: no file name, no rows and no
    // raw data.
    EXPECT_TRUE(system_data::a_ct_table.filename.empty());
    EXPECT_EQ(system_data::a_ct_table.nrow, 0);
    EXPECT_FALSE(system_data::a_ct_table.a_ct_table_raw.allocated());
}

TEST(GlobalDataAtLoad, ModelDataIsEmpty) {
    EXPECT_FALSE(model_data::substructure.allocated());
    EXPECT_FALSE(model_data::global_dof_data.allocated());
    EXPECT_FALSE(model_data::sub_system.allocated());
    EXPECT_FALSE(model_data::beta_input.allocated());
    EXPECT_FALSE(model_data::f_input.allocated());
    EXPECT_FALSE(model_data::m_input.allocated());
    EXPECT_FALSE(model_data::esys_force_input.allocated());
    EXPECT_FALSE(model_data::b_input.allocated());
    EXPECT_FALSE(model_data::s_output.allocated());
    EXPECT_FALSE(model_data::f_output.allocated());
    EXPECT_FALSE(model_data::m_output.allocated());
    EXPECT_FALSE(model_data::b_output.allocated());

    // Counts and indices start at zero alongside the unallocated arrays above. Code that sizes or
    // loops by one of these counts before a model is read therefore does nothing.
    const named<int> ints = {
        NV(model_data, ndofs_global), NV(model_data, idof_gen_global), NV(model_data, idof_pitch_global),
        NV(model_data, idof_yaw_global), NV(model_data, ibody_tower_top), NV(model_data, nopstate),
        NV(model_data, nsub_system), NV(model_data, nbeta_inputs), NV(model_data, nf_inputs),
        NV(model_data, nm_inputs), NV(model_data, nesys_force_input), NV(model_data, nb_inputs),
        NV(model_data, ns_outputs), NV(model_data, nf_outputs), NV(model_data, nm_outputs),
        NV(model_data, nb_outputs),
    };
    for (const auto& [name, p] : ints) EXPECT_EQ(*p, 0) << name;

    const named<double> reals = {
        NV(model_data, nac_l), NV(model_data, sft_l), NV(model_data, rho), NV(model_data, a1coef),
        NV(model_data, a2coef), NV(model_data, b1coef), NV(model_data, b2coef), NV(model_data, taupre),
        NV(model_data, taubly), NV(model_data, a_nw), NV(model_data, k0_nw), NV(model_data, k1_nw),
        NV(model_data, k2_nw), NV(model_data, k3_nw), NV(model_data, a_fw), NV(model_data, k0_fw),
        NV(model_data, k1_fw), NV(model_data, k2_fw), NV(model_data, k3_fw),
    };
    for (const auto& [name, p] : reals) EXPECT_EQ(*p, 0.0) << name;

    const named<bool> flags = {
        NV(model_data, upwind_turbine), NV(model_data, is_controller), NV(model_data, is_cyclic_controller),
        NV(model_data, is_io), NV(model_data, is_pitch), NV(model_data, is_omega), NV(model_data, is_yaw),
        NV(model_data, is_user_defined_controller),
    };
    for (const auto& [name, p] : flags) EXPECT_FALSE(*p) << name;

    // Bound by reference, so the checks read the module's own record and not a copy.
    const auto& tq = model_data::pi_torque_controller;
    EXPECT_EQ(tq.kp, 0.0);
    EXPECT_EQ(tq.ki, 0.0);
    EXPECT_EQ(tq.k, 0.0);
    EXPECT_EQ(tq.full_load_mode, 0);
    const auto& pc = model_data::pi_pitch_controller;
    // The list copies the member values and is deduced as one element type, so a member of another
    // type cannot be added to it and needs a check of its own, as full_load_mode has above. A
    // failure shows the value but not the member's name.
    for (double x : {pc.kp, pc.ki, pc.kp2, pc.ko1, pc.ko2, pc.k1, pc.k2}) EXPECT_EQ(x, 0.0);
    const auto& cc = model_data::pi_cyclic_controller;
    for (double x : {cc.phase, cc.kp, cc.ki, cc.offset_angle, cc.filter_frequency, cc.filter_damping})
        EXPECT_EQ(x, 0.0);
}

// The results follow the same pattern as the other modules: scalars are compared directly, then
// arrays are checked through tables by rank.
TEST(GlobalDataAtLoad, ResultDataIsEmpty) {
    EXPECT_EQ(result_data::nmodes, 0);
    EXPECT_EQ(result_data::naemodes, 0);
    EXPECT_EQ(result_data::omega2, 0.0);
    EXPECT_FALSE(result_data::wind_over_tip);

    const named<farray<double, 2>> mats = {
        NV(result_data, modal_oper_data), NV(result_data, modalfreq), NV(result_data, dampratio),
        NV(result_data, struct_modalmass), NV(result_data, aeroelas_freq), NV(result_data, aeroelas_dratio),
        NV(result_data, aeroelas_realpart), NV(result_data, aeroelas_modalmass),
    };
    for (const auto& [name, p] : mats) EXPECT_FALSE(p->allocated()) << name;
    // These need a table of their own because a pointer to a three-dimensional farray does not
    // convert to a pointer to a two-dimensional one.
    const named<farray<double, 3>> cubes = {
        NV(result_data, realmode), NV(result_data, imagmode), NV(result_data, aeroelas_remo),
        NV(result_data, aeroelas_immo), NV(result_data, aerodyn_ds_remo), NV(result_data, aerodyn_ds_immo),
        NV(result_data, aerodyn_di_remo), NV(result_data, aerodyn_di_immo), NV(result_data, force_remo),
        NV(result_data, force_immo), NV(result_data, x_remo), NV(result_data, x_immo),
    };
    for (const auto& [name, p] : cubes) EXPECT_FALSE(p->allocated()) << name;
}
