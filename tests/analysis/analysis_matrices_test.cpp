// Storage of the analysis matrices of a translated model.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_translator_mod.h"
#include "analysis/point_store_mod.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

using test_support::body_shape;

void set_counts(int ndofs) {
    using namespace system_data;
    system_data::ndofs = ndofs;
    naerostates_ds = 8;
    naerostates_di = 0;
    naeroforces = 6;
    naerosections = 2;
    nflaps_dof = 0;
    nbearings = 2;
}

int lo(const farray<kine_derivative_type, 1>& d) { return d.lbound(1); }
int hi(const farray<kine_derivative_type, 1>& d) { return d.ubound(1); }
// First derivative of substructure 2's only element by its bearing (DOF 19).
const kine_derivative_type& bk_first(int, int iop) {
    return model_data::substructure(2).opstate(iop).body_kine(1).element_kine(1).first_derivative(19);
}

// The linear motion matrices of the operational points are made when a
// reader asks for them, for one point at a time: those of another point are
// released (the reference state's stay) and made again alike when asked for.
TEST(AllocateMatrices, LinearMotionMatricesOfOnePointAtATime) {
    test_support::build_analysis_model({{{0, 3, 1.0}}, {{1, 1, 1.0}}, {{1, 1, 1.0}, {1, 2, 1.0}}}, 2);
    set_counts(model_data::ndofs_global);
    system_data::opstate_mat.allocate(bnd{0, 2});
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    for (int iop = 0; iop <= 2; ++iop) model_kinematics_mod::element_position_rotation(iop);
    model_translator_mod::allocate_matrices();
    auto& s3 = model_data::substructure(3);
    auto body = [&](int iop) -> const body_kine_type& { return s3.opstate(iop).body_kine(2); };
    model_kinematics_mod::create_linear_body_motion_matrix(3, 0, 2);
    model_kinematics_mod::create_linear_body_motion_matrix(3, 1, 2);
    model_kinematics_mod::create_linear_substructure_motion_matrix(3, 1);
    const auto first = body(1).linear_motion_mat_full;
    const auto first_sub = s3.opstate(1).linear_motion_mat_full;
    auto same = [](const farray<double, 2>& a, const farray<double, 2>& b) {
        if (!a.allocated() || !b.allocated() || a.size(1) != b.size(1) || a.size(2) != b.size(2)) return false;
        for (int j = 1; j <= a.size(2); ++j)
            for (int i = 1; i <= a.size(1); ++i)
                if (a(i, j) != b(i, j)) return false;
        return true;
    };
    double largest = 0.0;
    for (int j = 1; j <= first.size(2); ++j)
        for (int i = 1; i <= first.size(1); ++i) largest = std::max(largest, std::abs(first(i, j)));
    EXPECT_GT(largest, 0.5);
    model_kinematics_mod::create_linear_body_motion_matrix(3, 2, 2);
    model_kinematics_mod::create_linear_substructure_motion_matrix(3, 2);
    EXPECT_FALSE(body(1).linear_motion_mat.allocated());
    EXPECT_FALSE(body(1).linear_motion_mat_full.allocated());
    EXPECT_FALSE(s3.opstate(1).linear_motion_mat_full.allocated());
    EXPECT_TRUE(body(0).linear_motion_mat_full.allocated());
    EXPECT_TRUE(s3.opstate(0).linear_motion_mat_full.allocated());
    EXPECT_TRUE(body(2).linear_motion_mat_full.allocated());
    model_kinematics_mod::create_linear_body_motion_matrix(3, 1, 2);
    model_kinematics_mod::create_linear_substructure_motion_matrix(3, 1);
    EXPECT_TRUE(same(body(1).linear_motion_mat_full, first));
    EXPECT_TRUE(same(s3.opstate(1).linear_motion_mat_full, first_sub));
    EXPECT_FALSE(body(2).linear_motion_mat_full.allocated());
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST(AllocateMatrices, DerivativeRangesFollowTheDofNumbering) {
    // Substructure 1: one body of three elements, DOFs 1-18; substructure 2: a
    // bearing (19) and one element (20-25); substructure 3: hub with a bearing
    // (26) and one element (27-32), blade with a bearing (33) and two elements.
    test_support::build_analysis_model({{{0, 3, 1.0}}, {{1, 1, 1.0}}, {{1, 1, 1.0}, {1, 2, 1.0}}}, 1);
    set_counts(model_data::ndofs_global);
    system_data::opstate_mat.allocate(bnd{0, 1});
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    quenmarglobals::error_flag = false;
    for (int iop = 0; iop <= 1; ++iop) model_kinematics_mod::element_position_rotation(iop);
    model_translator_mod::allocate_matrices();

    const auto& s1 = model_data::substructure(1);
    for (int iop = 0; iop <= 1; ++iop) {
        const auto& bk = s1.opstate(iop).body_kine(1);
        EXPECT_FALSE(bk.element_kine(1).first_derivative.allocated());
        EXPECT_EQ(lo(bk.element_kine(2).first_derivative), 1);
        EXPECT_EQ(hi(bk.element_kine(2).first_derivative), 6);
        EXPECT_EQ(hi(bk.element_kine(3).first_derivative), 12);
        // The linear motion matrices of an operational point are made when
        // asked for; the reference state has its own from the start.
        EXPECT_EQ(bk.linear_motion_mat.allocated(), iop == 0);
        if (iop == 1) model_kinematics_mod::create_linear_body_motion_matrix(1, 1, 1);
        EXPECT_EQ(bk.linear_motion_mat.size(1), 9);
        EXPECT_EQ(bk.linear_motion_mat_full.size(2), 18);
        // Likewise the body bases, made with the point's reduction basis.
        EXPECT_EQ(bk.phi_mat.allocated(), iop == 0);
    }
    EXPECT_EQ(s1.opstate(0).body_kine(1).phi_mat.size(1), 18);
    EXPECT_EQ(s1.opstate(0).body_kine(1).phi_mat.size(2), 9);
    EXPECT_EQ(s1.opstate(0).linear_motion_mat_full.size(1), 24);
    EXPECT_FALSE(s1.opstate(1).linear_motion_mat_full.allocated());
    model_kinematics_mod::create_linear_substructure_motion_matrix(1, 1);
    EXPECT_EQ(s1.opstate(1).linear_motion_mat_full.size(1), 24);
    EXPECT_FALSE(s1.opstate(0).linear_sub_base_translation_mat.allocated());

    const auto& s3 = model_data::substructure(3);
    const auto& op3 = s3.opstate(1);
    EXPECT_EQ(op3.linear_sub_base_translation_mat.size(2), 25);
    EXPECT_EQ(op3.linear_sub_base_orientation_mat.size(1), 9);
    // Hub element 1 hangs on the hub bearing; the blade's first element on the
    // blade bearing, not on the hub's last DOF.
    const auto& hub1 = op3.body_kine(1).element_kine(1);
    EXPECT_EQ(lo(hub1.first_derivative), 26);
    EXPECT_EQ(hi(hub1.first_derivative), 26);
    const auto& blade1 = op3.body_kine(2).element_kine(1);
    EXPECT_EQ(hi(blade1.first_derivative), 33);
    const auto& blade2 = op3.body_kine(2).element_kine(2);
    EXPECT_EQ(hi(blade2.first_derivative), 39);

    // Base derivatives of the rotating substructures.
    const auto& s2 = model_data::substructure(2);
    EXPECT_EQ(lo(s2.first_derivative), 1);
    EXPECT_EQ(hi(s2.first_derivative), 18);
    EXPECT_EQ(hi(s2.second_derivative), 171);
    EXPECT_EQ(hi(s3.first_derivative), 25);
    EXPECT_EQ(hi(s3.second_derivative), 325);
    EXPECT_FALSE(s1.first_derivative.allocated());

    // Structural and system matrices.
    const int n = system_data::ndofs;
    EXPECT_EQ(system_data::opstate_mat(0).tkelas.size(1), n);
    EXPECT_EQ(point_store_mod::point(1).tkelas.size(1), n);
    EXPECT_EQ(system_data::fint0.size(1), n);
    EXPECT_EQ(system_data::aero_tb_wind_loc_v.size(2), 6);
    EXPECT_EQ(system_data::aero_ds2di.size(1), 0);
    EXPECT_EQ(system_data::aero_ds2di.size(2), 8);
    EXPECT_TRUE(system_data::aero_fmat_di.allocated());
    EXPECT_EQ(system_data::aero_fmat_di.size(2), 0);
    EXPECT_EQ(system_data::bearing_moment_bmat.size(2), 2);

    // The derivatives of every point are computed (all three substructures on
    // the first call) and those of the bases once: on the straight chain the
    // bearing of substructure 2 turns its element about axis 3, and the last
    // translation along axis 1 of substructure 1 moves substructure 2's base.
    for (int iop = 0; iop <= 1; ++iop) {
        EXPECT_FALSE(s1.opstate(iop).derivatives_pending);
        EXPECT_EQ(bk_first(2, iop).position(1), 0.0);
        EXPECT_EQ(bk_first(2, iop).rotation(2, 1), 1.0);
        EXPECT_EQ(s1.opstate(iop).body_kine(1).element_kine(3).first_derivative(9).position(3), 1.0);
    }
    EXPECT_EQ(model_data::substructure(2).first_derivative(13).position(1), 1.0);
    EXPECT_EQ(log.count("not available"), 0);
    EXPECT_FALSE(quenmarglobals::error_flag);
    model_translator_mod::deallocate_matrices();
}

TEST(AllocateMatrices, RangesOfAnElementOfTheRotor) {
    // Substructure 3 starting at DOF 25 with a body of one bearing (25) and
    // elements; element 1 with last upstream DOF 25, element 2 with 31.
    test_support::build_analysis_model({{{0, 4, 1.0}}, {}, {{1, 2, 1.0}}}, 0);
    set_counts(model_data::ndofs_global);
    system_data::opstate_mat.allocate(bnd{0, 0});
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    model_translator_mod::allocate_matrices();
    const auto& bk = model_data::substructure(3).opstate(0).body_kine(1);
    EXPECT_EQ(lo(bk.element_kine(1).first_derivative), 25);
    // Substructure 2 without DOFs: base arrays of extent 0 above 1..24.
    const auto& s2 = model_data::substructure(2);
    EXPECT_EQ(s2.first_derivative.size(1), 24);
    const auto& e2 = bk.element_kine(2);
    EXPECT_EQ(hi(e2.first_derivative), 31);
    quenmarglobals::error_flag = false;
    model_translator_mod::deallocate_matrices();
}

TEST(AllocateMatrices, NoOperationalPointsStillGivesTheSystemMatrices) {
    test_support::build_analysis_model({{}, {{0, 1, 1.0}}, {{1, 1, 1.0}}}, -1);
    set_counts(model_data::ndofs_global);
    system_data::opstate_mat.allocate(bnd{0, -1});
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    model_translator_mod::allocate_matrices();
    // Substructure 1 without DOFs: substructure 2's bases have extent 0.
    EXPECT_EQ(model_data::substructure(2).first_derivative.size(1), 0);
    EXPECT_TRUE(model_data::substructure(2).second_derivative.allocated());
    EXPECT_EQ(model_data::substructure(2).second_derivative.size(1), 0);
    EXPECT_TRUE(system_data::fint0.allocated());
    EXPECT_EQ(log.count("not available"), 0);
    quenmarglobals::error_flag = false;
    model_translator_mod::deallocate_matrices();
}

}  // namespace
