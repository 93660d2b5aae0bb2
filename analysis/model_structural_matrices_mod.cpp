#include "model_structural_matrices_mod.h"

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_section_matrices_mod.h"
#include "analysis/model_shape_functions_mod.h"

namespace model_structural_matrices_mod {

double om = 0.0;

namespace {

// Section inertia blocks of a blade pair (overwritten by every pair).
mat33 mb_ij, gb_ij, sb_ij;

}  // namespace

// ---------------------------------------------------- inertia of one pair

void setup_structural_matrix_sub(double w, int itype, double om, int isub, const element_data_type* elem,
                                 const mass_data_type* kmass, const section_kine_type& a, int i, int j, int kind_i,
                                 int kind_j, int iop) {
    namespace sm = model_section_matrices_mod;
    if (itype != 1 && itype != 2) return;
    auto& op = system_data::opstate_mat(iop);
    auto& tm = op.tm;
    auto& tc = op.tc;
    auto& tk = op.tk;
    double m_ij = 0.0, g_ij = 0.0;
    switch (isub) {
        case 1:
            if (itype == 1)
                sm::sect_inertia_mat_ground_fixed_body(a, *elem, m_ij, kind_i, kind_j);
            else
                sm::mass_inertia_mat_ground_fixed_body(a, *kmass, m_ij, kind_i, kind_j);
            tm(i, j) += w * m_ij;
            if (i != j) tm(j, i) += w * m_ij;
            return;
        case 2:
            if (itype == 1)
                sm::sect_inertia_mat_rotating_axissym_body(a, *elem, m_ij, g_ij, kind_i, kind_j);
            else
                sm::mass_inertia_mat_rotating_axissym_body(a, *kmass, m_ij, g_ij, kind_i, kind_j);
            tm(i, j) += w * m_ij;
            tc(i, j) += w * g_ij * om;
            if (i != j) {
                tm(j, i) += w * m_ij;
                tc(j, i) -= w * g_ij * om;
            }
            return;
        case 3:
            break;
        default:
            return;
    }
    // Rotating three-bladed substructure; a concentrated mass there adds nothing.
    if (itype == 1) {
        sm::sect_inertia_mat_rotating_3bladed_body(a, *elem, mb_ij, gb_ij, sb_ij, kind_i, kind_j);
    } else {
        mb_ij.fill(0.0);
        gb_ij.fill(0.0);
        sb_ij.fill(0.0);
    }
    const int n = model_data::substructure(3).ndofs;
    const int nk = system_data::nblades3;
    if (kind_i == 1 && kind_j == 1) {
        tm(i, j) += w * mb_ij(1, 1);
        tc(i, j) += w * gb_ij(1, 1) * om;
        if (i != j) {
            tm(j, i) += w * mb_ij(1, 1);
            tc(j, i) -= w * gb_ij(1, 1) * om;
        }
    } else if (kind_i == 1) {
        for (int k = 1; k <= nk; ++k) {
            const int c = j + (k - 1) * n;
            tm(i, c) += w * mb_ij(1, k);
            tc(i, c) += w * gb_ij(1, k) * om;
            if (i != c) {
                tm(c, i) += w * mb_ij(1, k);
                tc(c, i) -= w * gb_ij(1, k) * om;
            }
        }
    } else if (kind_j != 1) {
        for (int k = 1; k <= nk; ++k) {
            const int r = i + (k - 1) * n;
            const int c = j + (k - 1) * n;
            tm(r, c) += w * mb_ij(k, k);
            tc(r, c) += w * gb_ij(k, k) * om;
            tk(r, c) += w * sb_ij(k, k) * om * om;
            if (i != j) {
                tm(c, r) += w * mb_ij(k, k);
                tc(c, r) -= w * gb_ij(k, k) * om;
                tk(c, r) += w * sb_ij(k, k) * om * om;
            }
        }
        // Cosine-sine coupling: skew in the damping, symmetric in the stiffness.
        const double g = w * gb_ij(2, 3) * om;
        const double s = w * sb_ij(2, 3) * om * om;
        tc(i + n, j + 2 * n) += g;
        tk(i + n, j + 2 * n) += s;
        tc(i + 2 * n, j + n) -= g;
        tk(i + 2 * n, j + n) += s;
        if (i != j) {
            tc(j + 2 * n, i + n) -= g;
            tk(j + 2 * n, i + n) += s;
            tc(j + n, i + 2 * n) += g;
            tk(j + n, i + 2 * n) += s;
        }
    }
}

// ------------------------------------------------------- elastic part

void setup_potential_part(double w, const mat66& tsb, int isub, const element_data_type& elem, double xi,
                          const vec9& x0, int iop) {
    namespace sf = model_shape_functions_mod;
    fixed_array<double, 3> coleman_factor;
    if (isub == 3) {
        coleman_factor(1) = system_data::coleman_sym_factor;
        coleman_factor(2) = system_data::coleman_sym_factor * system_data::coleman_assym_factor;
        coleman_factor(3) = coleman_factor(2);
    } else {
        coleman_factor(1) = 1.0;
    }
    const sf::mat69 n_shape = sf::n_shape_fcn(elem, xi);
    const sf::mat69 n_dshape = sf::n_dshape_dz_fcn(elem, xi);
    mat66 n66, dn66;
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) {
            n66(r, c) = n_shape(r, c + 3);
            dn66(r, c) = n_dshape(r, c + 3);
        }
    mat66 k1, k2, ka;
    model_section_matrices_mod::potential_energy_mat(elem, k1, k2, ka);

    // p^T k q of 6 x 6 matrices.
    auto triple = [](const mat66& p, const mat66& k, const mat66& q) {
        mat66 kq, r;
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) {
                double s = 0.0;
                for (int l = 1; l <= 6; ++l) s += k(i, l) * q(l, j);
                kq(i, j) = s;
            }
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) {
                double s = 0.0;
                for (int l = 1; l <= 6; ++l) s += p(l, i) * kq(l, j);
                r(i, j) = s;
            }
        return r;
    };
    const mat66 tmp_sym1 = triple(dn66, k1, dn66);
    const mat66 tmp_sym2 = triple(n66, k2, n66);
    const mat66 tmp_asym = triple(dn66, ka, n66);
    mat66 sum;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) sum(i, j) = tmp_sym1(i, j) + tmp_sym2(i, j) + tmp_asym(i, j) + tmp_asym(j, i);
    const mat66 k66 = triple(tsb, sum, tsb);

    fixed_array<double, 6> force;
    if (isub == 3) {
        // Steady strains over all nine element DOFs; the shear-centre
        // transformation acts on the resulting force only.
        fixed_array<double, 6> e, de;
        for (int r = 1; r <= 6; ++r) {
            double s = 0.0, ds = 0.0;
            for (int c = 1; c <= 9; ++c) {
                s += n_shape(r, c) * x0(c);
                ds += n_dshape(r, c) * x0(c);
            }
            e(r) = s;
            de(r) = ds;
        }
        auto mv = [](const mat66& m, const fixed_array<double, 6>& v, bool transposed) {
            fixed_array<double, 6> r;
            for (int i = 1; i <= 6; ++i) {
                double s = 0.0;
                for (int l = 1; l <= 6; ++l) s += (transposed ? m(l, i) : m(i, l)) * v(l);
                r(i) = s;
            }
            return r;
        };
        fixed_array<double, 6> vs, va;
        const auto s1 = mv(dn66, mv(k1, de, false), true);
        const auto s2 = mv(n66, mv(k2, e, false), true);
        const auto a1 = mv(dn66, mv(ka, e, false), true);
        const auto a2 = mv(n66, mv(ka, de, true), true);
        for (int r = 1; r <= 6; ++r) {
            vs(r) = s1(r) + s2(r);
            va(r) = a1(r) + a2(r);
        }
        const auto tvs = mv(tsb, vs, true);
        const auto tva = mv(tsb, va, true);
        for (int r = 1; r <= 6; ++r) force(r) = tvs(r) + tva(r);
    }

    const auto& sub = model_data::substructure(isub);
    const int n = sub.ndofs;
    const int mbc_last = sub.nextra_copies;
    auto& tkelas = system_data::opstate_mat(iop).tkelas;
    const auto& a = elem.idof_global;
    for (int i = 1; i <= 6; ++i) {
        for (int j = 1; j <= 6; ++j)
            for (int g = 0; g <= mbc_last; ++g)
                tkelas(a(j) + g * n, a(i) + g * n) += coleman_factor(g + 1) * w * k66(j, i);
        if (isub == 3) system_data::fint0(a(i)) -= w * force(i);
    }
}

// ------------------------------------------------------ external systems

void trans_esys_matrix_to_qm2(const mat66& m, const mat33& amat, mat66& result) {
    mat33 amat_transpose;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) amat_transpose(i, j) = amat(j, i);
    for (int bj = 0; bj <= 1; ++bj)
        for (int bi = 0; bi <= 1; ++bi) {
            mat33 temp_mat;
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) {
                    double s = 0.0;
                    for (int l = 1; l <= 3; ++l) s += amat(i, l) * m(3 * bi + l, 3 * bj + j);
                    temp_mat(i, j) = s;
                }
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) {
                    double s = 0.0;
                    for (int l = 1; l <= 3; ++l) s += temp_mat(i, l) * amat_transpose(l, j);
                    result(3 * bi + i, 3 * bj + j) = s;
                }
        }
}

void setup_structural_matrices_3b(int& iop) {
    (void)iop;
    quenmarglobals::not_available("setup_structural_matrices_3b");
}

}  // namespace model_structural_matrices_mod
