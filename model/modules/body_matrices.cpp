// The matrix update of a body: element stiffness, damping and mass with the
// body's damping model, the elastic block of the Newmark effective matrix and
// its factor (built once), and at every update the frame mass, the
// frame-elastic coupling, the quadratic-velocity and gravity loads and the
// frame blocks of the effective matrix. Also the numerical stiffness of the
// loads that the update adds.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "imsl.h"
#include "imsl_ls.h"
#include "logging.h"
#include "model/general/global_vars.h"
#include "model/modules/body.h"
#include "model/modules/body_detail.h"
#include "model/modules/fpm_timoshenko.h"
#include "model/modules/mbe_timoshenko.h"
#include "model/modules/timoshenko.h"
#include "string_utils.h"

namespace body {

namespace {

// The column groups within a band of half-width ks: from column 1 on, each
// group takes the next columns while the rows of their nonzero entries,
// together, stay inside that band of each of them, up to
// detail::band_group_columns. Within such a group the residual's band
// product runs over the rows of the group's nonzero entries once, each row
// taking the group's columns in order: the rows it passes over hold zeros
// in every column of the group. The true band kb bounds the search for
// nonzero entries.
std::vector<std::array<int, 4>> column_groups(const body_type& body, int kb, int ks) {
    const int nq = body.nq;
    // The first and last row of column j's nonzero entries; none: false.
    auto column_rows = [&](int j, int& lo, int& hi) {
        lo = 0;
        hi = -1;
        for (int i = std::max(1, j - kb); i <= std::min(nq, j + kb); ++i)
            if (body.kqq(i, j) != 0.0 || body.cqq(i, j) != 0.0 || body.mqq(i, j) != 0.0) {
                if (lo == 0) lo = i;
                hi = i;
            }
        return lo > 0;
    };
    std::vector<std::array<int, 4>> groups;
    int j = 1;
    while (j <= nq) {
        const int j0 = j;
        int lo = 0, hi = -1;
        bool any = column_rows(j, lo, hi);
        for (++j; j <= nq && j - j0 < detail::band_group_columns; ++j) {
            // A zero column too must hold the group's rows in its band.
            int l = 0, h = -1;
            const bool nonzero = column_rows(j, l, h);
            int l2 = lo, h2 = hi;
            if (nonzero) {
                l2 = any ? std::min(lo, l) : l;
                h2 = any ? std::max(hi, h) : h;
            }
            if ((any || nonzero) && (l2 < j - ks || h2 > j0 + ks)) break;
            lo = l2;
            hi = h2;
            any = any || nonzero;
        }
        if (!any) {
            lo = j0;
            hi = j0 - 1;
        }
        groups.push_back({j0, j - 1, lo, hi});
    }
    return groups;
}

}  // namespace

// Of the half-widths from the true band to six rows beyond it, the one
// whose groups take the fewest reads and writes (a group's rows times its
// columns and the load and store of its rows; the narrower on a tie): a
// band one row short of what a node's rows need would split every node's
// columns into groups of a few.
void detail::band_column_groups(body_type& body) {
    const int kb = body.qq_band;
    int best = kb;
    long best_cost = -1;
    std::vector<std::array<int, 4>> groups;
    for (int ks = kb; ks <= std::max(kb, std::min(body.nq - 1, kb + 6)); ++ks) {
        std::vector<std::array<int, 4>> g = column_groups(body, kb, ks);
        long cost = 0;
        for (const std::array<int, 4>& x : g)
            cost += static_cast<long>(std::max(0, x[3] - x[2] + 1)) * (x[1] - x[0] + 3) + 4;
        if (best_cost < 0 || cost < best_cost) {
            best_cost = cost;
            best = ks;
            groups = std::move(g);
        }
    }
    body.qq_band = best;
    const int ng = static_cast<int>(groups.size());
    body.qq_groups.allocate(5, ng);
    int count = 0;
    for (int g = 1; g <= ng; ++g) {
        const std::array<int, 4>& x = groups[static_cast<std::size_t>(g - 1)];
        for (int k = 1; k <= 4; ++k) body.qq_groups(k, g) = x[k - 1];
        body.qq_groups(5, g) = count + 1;
        count += std::max(0, x[3] - x[2] + 1) * (x[1] - x[0] + 1);
    }
    body.qq_blocks.allocate(std::max(count, 1), 3);
    for (int g = 1; g <= ng; ++g) {
        int o = body.qq_groups(5, g);
        for (int j = body.qq_groups(1, g); j <= body.qq_groups(2, g); ++j)
            for (int i = body.qq_groups(3, g); i <= body.qq_groups(4, g); ++i, ++o) {
                body.qq_blocks(o, 1) = body.kqq(i, j);
                body.qq_blocks(o, 2) = body.cqq(i, j);
                body.qq_blocks(o, 3) = body.mqq(i, j);
            }
    }
}

bool detail::band_node_blocks(body_type& body) {
    body.qq_nodes.deallocate();
    const int nq = body.nq;
    if (nq < 6 || nq % 6 != 0) return false;
    const farray<double, 2>* mats[3] = {&body.kqq, &body.cqq, &body.mqq};
    const auto same_bits = [](double u, double v) { return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v); };
    for (int j = 1; j <= nq; ++j)
        for (int i = 1; i <= nq; ++i) {
            const int ni = (i - 1) / 6, nj = (j - 1) / 6;
            for (const farray<double, 2>* a : mats) {
                const double v = (*a)(i, j);
                if (std::abs(ni - nj) > 1 && v != 0.0) return false;
                if (ni == nj + 1 && !same_bits(v, (*a)(j, i))) return false;
            }
        }
    const int nnode = nq / 6;
    body.qq_nodes.allocate(216, nnode);
    for (int n = 1; n <= nnode; ++n)
        for (int k = 0; k < 3; ++k)
            for (int c = 1; c <= 6; ++c)
                for (int r = 1; r <= 12; ++r) {
                    const int row = 6 * (n - 2) + r;
                    body.qq_nodes(72 * k + 12 * (c - 1) + r, n) = row >= 1 ? (*mats[k])(row, 6 * (n - 1) + c) : 0.0;
                }
    return true;
}

bool detail::frame_terms_avx = small_blas::avx_available();

[[gnu::target("avx")]] void detail::frame_rows_avx(int nq, double cm_f, const double (&g)[3], bool clear_loads,
                                                   const double* mq, double* qq, double* kqr, double* krq) {
    const __m256d f = _mm256_set1_pd(cm_f), g0 = _mm256_set1_pd(g[0]), g1 = _mm256_set1_pd(g[1]),
                  g2 = _mm256_set1_pd(g[2]);
    int i = 0;
    for (; i + 3 < nq; i += 4) {
        __m256d m[6], v[6];
        for (int j = 0; j < 6; ++j) {
            m[j] = _mm256_loadu_pd(mq + static_cast<long>(j) * nq + i);
            v[j] = _mm256_mul_pd(f, m[j]);
            _mm256_storeu_pd(kqr + static_cast<long>(j) * nq + i, v[j]);
        }
        const __m256d q0 = clear_loads ? _mm256_setzero_pd() : _mm256_loadu_pd(qq + i);
        _mm256_storeu_pd(qq + i, _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(q0, _mm256_mul_pd(m[0], g0)),
                                                             _mm256_mul_pd(m[1], g1)),
                                               _mm256_mul_pd(m[2], g2)));
        // Rows i..i+3 of KEFFQR as columns i..i+3 of KEFFRQ, the 24
        // entries one after the other in six registers: the pairs of
        // columns 2l and 2l+1 of rows i, i+2 (lo) and i+1, i+3 (hi), two
        // pairs to a register.
        const __m256d a01 = _mm256_unpacklo_pd(v[0], v[1]), b01 = _mm256_unpackhi_pd(v[0], v[1]);
        const __m256d a23 = _mm256_unpacklo_pd(v[2], v[3]), b23 = _mm256_unpackhi_pd(v[2], v[3]);
        const __m256d a45 = _mm256_unpacklo_pd(v[4], v[5]), b45 = _mm256_unpackhi_pd(v[4], v[5]);
        double* const c = krq + static_cast<long>(i) * 6;
        _mm256_storeu_pd(c, _mm256_permute2f128_pd(a01, a23, 0x20));
        _mm256_storeu_pd(c + 4, _mm256_permute2f128_pd(a45, b01, 0x20));
        _mm256_storeu_pd(c + 8, _mm256_permute2f128_pd(b23, b45, 0x20));
        _mm256_storeu_pd(c + 12, _mm256_permute2f128_pd(a01, a23, 0x31));
        _mm256_storeu_pd(c + 16, _mm256_permute2f128_pd(a45, b01, 0x31));
        _mm256_storeu_pd(c + 20, _mm256_permute2f128_pd(b23, b45, 0x31));
    }
    for (; i < nq; ++i) {
        const double* m = mq + i;
        const double q0 = clear_loads ? 0.0 : qq[i];
        qq[i] = ((q0 + m[0] * g[0]) + m[nq] * g[1]) + m[2L * nq] * g[2];
        for (int j = 0; j < 6; ++j) {
            const double v = cm_f * m[static_cast<long>(j) * nq];
            kqr[static_cast<long>(j) * nq + i] = v;
            krq[static_cast<long>(i) * 6 + j] = v;
        }
    }
}

namespace {

using mat12 = timoshenko::mat12;

std::string trimmed_name(const body_type& body) { return std::string(stringutils::trim_trailing_blanks(body.name)); }

// The 12 x 12 matrix turned block by block with the element axes E (element
// to frame components): to_frame gives R*A*R^T, otherwise R^T*A*R, with
// R = diag(E, E, E, E). Each 3 x 3 block is formed as (A_IJ * E^T) then E * that
// (or A_IJ * E, then E^T * that).
template <class Src, class Dst>
void turn_blocks(const Src& a, const mat33& e, bool to_frame, Dst& out) {
    for (int bi = 0; bi < 4; ++bi)
        for (int bj = 0; bj < 4; ++bj) {
            double tmp[3][3];
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) {
                    double s = 0.0;
                    for (int k = 1; k <= 3; ++k)
                        s += a(3 * bi + i, 3 * bj + k) * (to_frame ? e(j, k) : e(k, j));
                    tmp[i - 1][j - 1] = s;
                }
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) {
                    double s = 0.0;
                    for (int k = 1; k <= 3; ++k) s += (to_frame ? e(i, k) : e(k, i)) * tmp[k - 1][j - 1];
                    out(3 * bi + i, 3 * bj + j) = s;
                }
        }
}

// Mass matrices of element e at its elastic coordinates and their rates: the
// first element's are qf and qfdot (its node 1 is no elastic node of the
// body), the others' are their two nodes' entries of Q and Q-dot.
void element_mass_matrices(body_type& body, int e, const fixed_array<double, 12>& qf,
                           const fixed_array<double, 12>& qfdot) {
    if (e == 1) {
        mbe_timoshenko::calcmassmatrices(body.elem(e), std::span<const double>(qf.data(), 12),
                                         std::span<const double>(qfdot.data(), 12), false);
    } else {
        // Entries 6e-11 to 6e of Q and Q-dot, in place.
        mbe_timoshenko::calcmassmatrices(body.elem(e), std::span<const double>(&body.q(6 * e - 11), 12),
                                         std::span<const double>(&body.qdot(6 * e - 11), 12), false);
    }
}

// Element matrices with the body's damping model, summed into KQQ, CQQ, MQQ.
void element_matrices(body_type& body, const fixed_array<double, 12>& qf, const fixed_array<double, 12>& qfdot) {
    mat12 kloc, mloc, cloc;
    const std::string& code = body.damping_type;
    for (int e = 1; e <= body.nelem; ++e) {
        body_element_type& el = body.elem(e);
        element_mass_matrices(body, e, qf, qfdot);
        if (el.section.fpm_flag == 1.0) {
            fpm_timoshenko::fpm_timoshenko_create(el.fpm_data);
            kloc = el.fpm_data.kelem;
        } else {
            timoshenko::elstif_sym(el.section, el.geometry, kloc);
        }
        const mat33& ax = el.geometry.local_vec;
        turn_blocks(kloc, ax, true, el.kbody);
        turn_blocks(el.inertia.mqq, ax, false, mloc);

        bool turn_damping = true;
        if (code == "kbw") {
            timoshenko::eldamp_sym(el.section.coefdp, mloc, kloc, cloc);
        } else if (code == "pos") {
            timoshenko::vek_damp(mloc, kloc, el.section.coefdp, cloc, el.section, el.geometry);
        } else if (code == "ani" || code == "an2") {
            timoshenko::welk_damp(mloc, kloc, el.section.coefdp, cloc, code);
        } else if (code == "stf") {
            timoshenko::stiffdamp(kloc, el.section.coefdp, cloc);
        } else if (code == "fie") {
            const std::string_view lookup =
                stringutils::trim_trailing_blanks(body.damp_file_body).empty() ? body.name : body.damp_file_body;
            timoshenko::read_damp_file_edamp(body.damp_file != nullptr ? *body.damp_file : std::string(), lookup, e,
                                             el.cbody);
            turn_damping = false;
        } else if (code == "fib") {
            turn_damping = false;
        } else {
            cloc.fill(0.0);
        }
        if (turn_damping) turn_blocks(cloc, ax, true, el.cbody);

        const int o = 6 * e - 12;
        const int i0 = e == 1 ? 7 : 1;
        for (int i = i0; i <= 12; ++i)
            for (int j = i; j <= 12; ++j) {
                body.kqq(o + i, o + j) += el.kbody(i, j);
                body.kqq(o + j, o + i) = body.kqq(o + i, o + j);
                body.cqq(o + i, o + j) += el.cbody(i, j);
                body.cqq(o + j, o + i) = body.cqq(o + i, o + j);
                body.mqq(o + i, o + j) += el.inertia.mqq(i, j);
                body.mqq(o + j, o + i) = body.mqq(o + i, o + j);
            }
    }
}

// Concentrated masses into MQQ, the elastic effective block, its factor and
// the definiteness checks.
void elastic_effective_matrix(body_type& body) {
    const int nq = body.nq;
    for (int k = 1; k <= body.nconc_mass; ++k) {
        const body_conc_mass_type& cm = body.conc_mass(k);
        if (cm.node < 2) continue;
        const int o = 6 * (cm.node - 2);
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) body.mqq(o + i, o + j) += cm.m_q_q(i, j);
    }

    // The band of the elastic matrices and the column groups of their
    // products in the residual.
    int kb = 0;
    for (int j = 1; j <= nq; ++j)
        for (int i = 1; i <= nq; ++i)
            if (body.kqq(i, j) != 0.0 || body.cqq(i, j) != 0.0 || body.mqq(i, j) != 0.0)
                kb = std::max(kb, std::abs(i - j));
    body.qq_band = kb;
    detail::band_column_groups(body);
    detail::band_node_blocks(body);

    const double cm_f = newmark.bdynamic * newmark.acc_per_dq;
    const double cd_f = newmark.bdynamic * newmark.vel_per_dq;
    body.keffqq.fill(0.0);
    for (int j = 1; j <= nq; ++j)
        for (int i = 1; i <= nq; ++i)
            body.keffqq(i, j) = (cm_f * body.mqq(i, j) + cd_f * body.cqq(i, j)) + body.kqq(i, j);
    auto add = [&](const farray<double, 2>& x, const mat_view& xqq, double f) {
        if (!x.allocated()) return;
        for (int j = 1; j <= nq; ++j)
            for (int i = 1; i <= nq; ++i) body.keffqq(i, j) += f * xqq(i, j);
    };
    add(body.kadd, body.kaddqq, 1.0);
    add(body.cadd, body.caddqq, cd_f);
    add(body.madd, body.maddqq, cm_f);
    add(body.mhyd, body.mhydqq, cm_f);

    if (nq > 0) {
        // A symmetry setting other than 1 takes the LU factorisation also
        // when the symmetric switch does not agree with it.
        if (newmark.symmetry != 1) {
            imsl_ls::dlftrg(nq, body.keffqq.data(), nq, body.fackeffqq.data(), nq, body.ipvt.data());
            if (imsl::iercd() != 0)
                logging::log_error_c("EFFECTIVE MATRIX IS SINGULAR IN BODY: " + trimmed_name(body));
        } else if (newmark.symmetric) {
            const int b = body.band_rows;
            body.bfackeffqq.allocate(b, nq);
            for (int j = 1; j <= nq; ++j)
                for (int k = 1; k <= std::min(b, j); ++k) body.bfackeffqq(b - k + 1, j) = body.keffqq(j - k + 1, j);
            imsl_ls::dlftqs(nq, body.bfackeffqq.data(), b, b - 1, body.bfackeffqq.data(), b);
            if (imsl::iercd() != 0)
                logging::log_error_c("EFFECTIVE MATRIX IS NOT POSITIVE DEFINITE IN BODY: " + trimmed_name(body));
        } else {
            imsl_ls::dlftds(nq, body.keffqq.data(), nq, body.fackeffqq.data(), nq);
            if (imsl::iercd() != 0)
                logging::log_error_c("EFFECTIVE MATRIX IS NOT POSITIVE DEFINITE IN BODY: " + trimmed_name(body));
        }
    }

    struct check {
        const farray<double, 2>* m;
        const char* literal;
    } checks[] = {{&body.mqq, "MATRIX IS NOT DEFINITE: MASS MATRIX IN BODY: "},
                  {&body.cqq, "MATRIX IS NOT DEFINITE: DAMPING MATRIX IN BODY: "},
                  {&body.kqq, "MATRIX IS NOT DEFINITE: STIFNESS MATRIX IN BODY: "}};
    for (const check& c : checks) {
        int info = 0;
        check_def(nq, c.m->data(), std::max(1, nq), info);
        if ((info & 1) != 0) logging::log_error_c(c.literal + trimmed_name(body));
    }
}

void conc_mass_frame_terms(body_type& body);

// Four columns of a 3 x n matrix stored column by column (its 12 entries
// from p on) as its three rows, one to a register: row 1 in a, 2 in b and
// 3 in c.
[[gnu::target("avx"), gnu::always_inline]] inline void rows_of_3x4(const double* p, __m256d& a, __m256d& b,
                                                                    __m256d& c) {
    const __m256d x0 = _mm256_loadu_pd(p), x1 = _mm256_loadu_pd(p + 4), x2 = _mm256_loadu_pd(p + 8);
    const __m256d u = _mm256_blend_pd(x0, x1, 0xC);              // a0 b0 | a2 b2
    const __m256d v = _mm256_permute2f128_pd(x0, x2, 0x21);      // c0 a1 | c2 a3
    const __m256d w = _mm256_blend_pd(x1, x2, 0xC);              // b1 c1 | b3 c3
    a = _mm256_shuffle_pd(u, v, 0xA);
    b = _mm256_shuffle_pd(u, w, 0x5);
    c = _mm256_shuffle_pd(v, w, 0xA);
}

// Twelve entries of one element at d, the first six onto the node the
// element shares with the one before (first_node), the last six from 0.0:
// d[k] += s[k] for k < 6, d[k] = 0.0 + s[k] for k >= 6; without first_node
// only the last six, d pointing at entry 0 of the second node.
[[gnu::target("avx"), gnu::always_inline]] inline void onto_element_rows(double* d, bool first_node, __m256d s0,
                                                                          __m256d s1, __m256d s2) {
    const __m256d zero = _mm256_setzero_pd();
    if (first_node) {
        _mm256_storeu_pd(d, _mm256_add_pd(_mm256_loadu_pd(d), s0));
        _mm256_storeu_pd(d + 4, _mm256_add_pd(_mm256_blend_pd(_mm256_loadu_pd(d + 4), zero, 0xC), s1));
        _mm256_storeu_pd(d + 8, _mm256_add_pd(zero, s2));
    } else {
        _mm_storeu_pd(d, _mm_add_pd(_mm_setzero_pd(), _mm256_extractf128_pd(s1, 1)));
        _mm256_storeu_pd(d + 2, _mm256_add_pd(zero, s2));
    }
}

// The elements' part of inertia_coupling for three rotations and three
// translations of the frame, with the sums of the plain loop in its order
// (the same bits): the frame sums (MRR, frame rows of QVALL) kept in
// registers from 0.0 over the elements and stored once, each element's
// rows of MRQ and MTQ turned into columns of four rows for MQR and its
// load vector, four rows to a register.
[[gnu::target("avx")]] void element_frame_terms_avx(body_type& body, bool update_inertia, bool clear_loads,
                                                    const fixed_array<double, 12>& qf,
                                                    const fixed_array<double, 12>& qfdot) {
    const int nq = body.nq;
    const __m256d g0 = _mm256_set1_pd(body.gravity_vector(1)), g1 = _mm256_set1_pd(body.gravity_vector(2)),
                  g2 = _mm256_set1_pd(body.gravity_vector(3) + body.gravity);
    double* const mq = body.mqr.data();
    double* const qvq = body.qvall.data() + 6;
    // MRT and MTT entry by entry (column order, eight in registers and the
    // ninth alone), the diagonal of MRR and the frame loads.
    __m256d rt03 = _mm256_setzero_pd(), rt47 = _mm256_setzero_pd(), tt03 = _mm256_setzero_pd(),
            tt47 = _mm256_setzero_pd();
    double rt8 = 0.0, tt8 = 0.0, d1 = 0.0, d2 = 0.0, d3 = 0.0;
    double v1 = 0.0, v2 = 0.0, v3 = 0.0, v4 = 0.0, v5 = 0.0, v6 = 0.0;
    for (int e = 1; e <= body.nelem; ++e) {
        body_element_type& el = body.elem(e);
        if (update_inertia) element_mass_matrices(body, e, qf, qfdot);
        const inertia_integrals_type& in = el.inertia;
        const double* rt = in.mrt.data();
        const double* tt = in.mtt.data();
        rt03 = _mm256_add_pd(rt03, _mm256_loadu_pd(rt));
        rt47 = _mm256_add_pd(rt47, _mm256_loadu_pd(rt + 4));
        rt8 += rt[8];
        tt03 = _mm256_add_pd(tt03, _mm256_loadu_pd(tt));
        tt47 = _mm256_add_pd(tt47, _mm256_loadu_pd(tt + 4));
        tt8 += tt[8];
        d1 += in.mrr(1, 1);
        d2 += in.mrr(2, 2);
        d3 += in.mrr(3, 3);
        v1 += in.qvr(1);
        v2 += in.qvr(2);
        v3 += in.qvr(3);
        v4 += in.qvt(1);
        v5 += in.qvt(2);
        v6 += in.qvt(3);
        const bool first_node = e >= 2;
        // Row 0 of the element's rows at entry 6(e-2) of an elastic column;
        // the first element starts at its second node, entry 0.
        const long r0 = first_node ? 6L * (e - 2) : 0L;
        __m256d r[3][3], t[3][3];
        for (int b = 0; b < 3; ++b) {
            rows_of_3x4(in.mrq.data() + 12 * b, r[0][b], r[1][b], r[2][b]);
            rows_of_3x4(in.mtq.data() + 12 * b, t[0][b], t[1][b], t[2][b]);
        }
        for (int i = 0; i < 3; ++i) {
            onto_element_rows(mq + static_cast<long>(i) * nq + r0, first_node, r[i][0], r[i][1], r[i][2]);
            onto_element_rows(mq + static_cast<long>(3 + i) * nq + r0, first_node, t[i][0], t[i][1], t[i][2]);
        }
        const double* qe = in.qvq.data();
        onto_element_rows(qvq + r0, first_node, _mm256_loadu_pd(qe), _mm256_loadu_pd(qe + 4),
                          _mm256_loadu_pd(qe + 8));
        double* const load = el.elem_load.data();
        for (int b = 0; b < 3; ++b) {
            const __m256d l0 = clear_loads ? _mm256_setzero_pd() : _mm256_loadu_pd(load + 4 * b);
            _mm256_storeu_pd(load + 4 * b,
                             _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(l0, _mm256_mul_pd(g0, r[0][b])),
                                                         _mm256_mul_pd(g1, r[1][b])),
                                           _mm256_mul_pd(g2, r[2][b])));
        }
    }
    // MRR(i, 3 + j) and MRR(3 + j, i) the same sums of MRT(i, j);
    // MRR(3 + i, 3 + j) those of MTT(i, j).
    double rts[9], tts[9];
    _mm256_storeu_pd(rts, rt03);
    _mm256_storeu_pd(rts + 4, rt47);
    rts[8] = rt8;
    _mm256_storeu_pd(tts, tt03);
    _mm256_storeu_pd(tts + 4, tt47);
    tts[8] = tt8;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            body.mrr(i, 3 + j) = rts[3 * (j - 1) + (i - 1)];
            body.mrr(3 + j, i) = rts[3 * (j - 1) + (i - 1)];
            body.mrr(3 + i, 3 + j) = tts[3 * (j - 1) + (i - 1)];
        }
    body.mrr(1, 1) = d1;
    body.mrr(2, 2) = d2;
    body.mrr(3, 3) = d3;
    const double v[6] = {v1, v2, v3, v4, v5, v6};
    for (int i = 1; i <= 6; ++i) body.qvall(i) = v[i - 1];
}

// Frame mass, frame-elastic coupling and quadratic-velocity terms of the
// elements and concentrated masses. The caller has cleared MRR and the frame
// rows of QVALL; every row of MQR and of the elastic rows of QVALL is first
// written here: element e's rows of its second node start from 0.0 + its
// entry (as a cleared array would), the rows of its first node take its sum
// onto those of element e-1. The sums are those of clearing and adding, in
// the same order. With clear_loads each element's load vector starts from
// 0.0, as after clearing it.
void inertia_coupling(body_type& body, bool update_inertia, bool clear_loads, const fixed_array<double, 12>& qf,
                      const fixed_array<double, 12>& qfdot) {
    const int ndimr = body.ndimr, ndimt = body.ndimt, nr = body.nr, nq = body.nq;
    if (detail::frame_terms_avx && ndimr == 3 && ndimt == 3) {
        element_frame_terms_avx(body, update_inertia, clear_loads, qf, qfdot);
        conc_mass_frame_terms(body);
        return;
    }
    const double g[3] = {body.gravity_vector(1), body.gravity_vector(2), body.gravity_vector(3) + body.gravity};
    double* const mr = body.mrr.data();
    double* const mq = body.mqr.data();
    double* const qv = body.qvall.data();
    double* const qvq = qv + nr;
    // MRR(i, j) at mr[rr(i, j)].
    auto rr = [nr](int i, int j) { return static_cast<long>(j - 1) * nr + (i - 1); };
    for (int e = 1; e <= body.nelem; ++e) {
        body_element_type& el = body.elem(e);
        if (update_inertia) element_mass_matrices(body, e, qf, qfdot);
        const inertia_integrals_type& in = el.inertia;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                mr[rr(i, 3 + j)] += in.mrt(i, j);
                mr[rr(3 + j, i)] += in.mrt(i, j);
            }
        for (int i = 1; i <= 3; ++i) mr[rr(i, i)] += in.mrr(i, i);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) mr[rr(3 + i, 3 + j)] += in.mtt(i, j);
        // The element's rows of MQR, column by column: row 6(e-2)+k of
        // column c at mq[base + k].
        const bool first_node = e >= 2;
        // Two rows to a register, src(i, k) and src(i, k+1) three apart.
        auto rows = [&](const fixed_array<double, 3, 12>& src, int i, int c) {
            const long base = static_cast<long>(c - 1) * nq + 6 * (e - 2) - 1;
            const double* sp = src.data() + (i - 1);
            const __m128d zero = _mm_setzero_pd();
            if (first_node)
                for (int k = 1; k <= 5; k += 2) {
                    const __m128d a = _mm_set_pd(sp[3 * k], sp[3 * (k - 1)]);
                    _mm_storeu_pd(mq + base + k, _mm_add_pd(_mm_loadu_pd(mq + base + k), a));
                }
            for (int k = 7; k <= 11; k += 2) {
                const __m128d a = _mm_set_pd(sp[3 * k], sp[3 * (k - 1)]);
                _mm_storeu_pd(mq + base + k, _mm_add_pd(zero, a));
            }
        };
        for (int i = 1; i <= ndimr; ++i) rows(in.mrq, i, i);
        for (int i = 1; i <= ndimt; ++i) rows(in.mtq, i, ndimr + i);
        for (int i = 1; i <= ndimr; ++i) qv[i - 1] += in.qvr(i);
        for (int i = 1; i <= ndimt; ++i) qv[ndimr + i - 1] += in.qvt(i);
        const int o = 6 * (e - 2) - 1;
        if (first_node)
            for (int k = 1; k <= 6; ++k) qvq[o + k] += in.qvq(k);
        for (int k = 7; k <= 12; ++k) qvq[o + k] = 0.0 + in.qvq(k);
        // Gravity on the element's load vector, while its record is at hand:
        // each entry takes its three rows of MRQ in row order, in one pass.
        double* const load = el.elem_load.data();
        const double* const mrq = in.mrq.data();
        if (clear_loads)
            for (int j = 0; j < 12; ++j)
                load[j] = ((0.0 + g[0] * mrq[3 * j]) + g[1] * mrq[3 * j + 1]) + g[2] * mrq[3 * j + 2];
        else
            for (int j = 0; j < 12; ++j)
                load[j] = ((load[j] + g[0] * mrq[3 * j]) + g[1] * mrq[3 * j + 1]) + g[2] * mrq[3 * j + 2];
    }
    conc_mass_frame_terms(body);
}

// The concentrated masses' shares of MRR, MQR and QVALL, after the elements'.
void conc_mass_frame_terms(body_type& body) {
    for (int c = 1; c <= body.nconc_mass; ++c) {
        const body_conc_mass_type& cm = body.conc_mass(c);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                body.mrr(i, j) += cm.m_trans_trans(i, j);
                body.mrr(i, 3 + j) += cm.m_trans_rot(i, j);
                body.mrr(3 + i, j) += cm.m_trans_rot(j, i);
                body.mrr(3 + i, 3 + j) += cm.m_rot_rot(i, j);
            }
        const int o = 6 * (cm.node - 2);
        if (cm.node >= 2) {
            for (int k = 1; k <= 6; ++k) {
                for (int i = 1; i <= 3; ++i) body.mqr(o + k, i) += cm.m_trans_q(i, k);
                for (int i = 1; i <= 3; ++i) body.mqr(o + k, 3 + i) += cm.m_rot_q(i, k);
            }
        }
        for (int i = 1; i <= 3; ++i) {
            body.qvr(i) += cm.qv_trans(i);
            body.qvr(3 + i) += cm.qv_rot(i);
        }
        if (cm.node >= 2)
            for (int k = 1; k <= 6; ++k) body.qvq(o + k) += cm.qv_q(k);
    }
}

// Gravity on the frame and elastic loads (on the element load vectors in
// inertia_coupling). Each elastic row takes its three columns of MQR in
// column order. With clear_loads the loads start from 0.0, as after
// clearing them.
void gravity_loads(body_type& body, bool clear_loads, bool elastic_rows) {
    const int nr = body.nr, nq = body.nq;
    const double g[3] = {body.gravity_vector(1), body.gravity_vector(2), body.gravity_vector(3) + body.gravity};
    const double* const mr = body.mrr.data();
    double* const qr = body.qextall.data();
    if (clear_loads) std::fill(qr, qr + nr, 0.0);
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < nr; ++i) qr[i] += mr[static_cast<long>(i) * nr + r] * g[r];
    if (nq < 1 || !elastic_rows) return;
    const double* const m1 = body.mqr.data();
    const double* const m2 = m1 + nq;
    const double* const m3 = m2 + nq;
    double* const qq = qr + nr;
    if (clear_loads)
        for (int i = 0; i < nq; ++i) qq[i] = ((0.0 + m1[i] * g[0]) + m2[i] * g[1]) + m3[i] * g[2];
    else
        for (int i = 0; i < nq; ++i) qq[i] = ((qq[i] + m1[i] * g[0]) + m2[i] * g[1]) + m3[i] * g[2];
}

// KEFFQR = cm_f MQR and KEFFRQ = its transpose, nr columns of nq rows.
void frame_coupling_blocks(int nq, int nr, double cm_f, const double* mq, double* kqr, double* krq) {
    int i = 0;
    if (nr == 6) {
        // Two rows at a time: the pairs of each column of KEFFQR, then their
        // halves paired column by column for the two columns of KEFFRQ.
        const __m128d f = _mm_set1_pd(cm_f);
        for (; i + 1 < nq; i += 2) {
            __m128d v[6];
            for (int j = 0; j < 6; ++j) {
                v[j] = _mm_mul_pd(f, _mm_loadu_pd(mq + static_cast<long>(j) * nq + i));
                _mm_storeu_pd(kqr + static_cast<long>(j) * nq + i, v[j]);
            }
            double* r0 = krq + static_cast<long>(i) * 6;
            for (int j = 0; j < 6; j += 2) {
                _mm_storeu_pd(r0 + j, _mm_unpacklo_pd(v[j], v[j + 1]));
                _mm_storeu_pd(r0 + 6 + j, _mm_unpackhi_pd(v[j], v[j + 1]));
            }
        }
    }
    for (; i < nq; ++i)
        for (int j = 0; j < nr; ++j) {
            const double v = cm_f * mq[static_cast<long>(j) * nq + i];
            kqr[static_cast<long>(j) * nq + i] = v;
            krq[static_cast<long>(i) * nr + j] = v;
        }
}

// Hydrodynamic added mass in current axes, then the frame blocks of the
// effective matrix.
void frame_blocks(body_type& body, bool coupling_blocks) {
    const int nr = body.nr, nq = body.nq;
    if (body.mhyd.allocated()) {
        const farray<double, 2>& a = body.amat;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                double s = 0.0;
                for (int k = 1; k <= 3; ++k)
                    for (int l = 1; l <= 3; ++l) s += a(i, k) * body.mhydcrr(k, l) * a(j, l);
                body.mhydrr(i, j) = s;
            }
        for (int i = 1; i <= 3; ++i)
            for (int j = 4; j <= 6; ++j) {
                double s = 0.0;
                for (int k = 1; k <= 3; ++k) s += a(i, k) * body.mhydcrr(k, j);
                body.mhydrr(i, j) = s;
            }
        for (int i = 4; i <= 6; ++i)
            for (int j = 1; j <= 3; ++j) body.mhydrr(i, j) = body.mhydrr(j, i);
        for (int j = 1; j <= nq; ++j)
            for (int i = 1; i <= 3; ++i) {
                double s = 0.0;
                for (int k = 1; k <= 3; ++k) s += a(i, k) * body.mhydcrq(k, j);
                body.mhydrq(i, j) = s;
            }
        for (int j = 1; j <= nr; ++j)
            for (int i = 1; i <= nq; ++i) body.mhydqr(i, j) = body.mhydrq(j, i);
    }

    const double cm_f = newmark.bdynamic * newmark.acc_per_dq;
    const double cd_f = newmark.bdynamic * newmark.vel_per_dq;
    const double* const mr = body.mrr.data();
    double* const kr = body.keffrr.data();
    for (int i = 0; i < nr; ++i)
        for (int j = i; j < nr; ++j) {
            const double v = cm_f * mr[static_cast<long>(j) * nr + i];
            kr[static_cast<long>(j) * nr + i] = v;
            kr[static_cast<long>(i) * nr + j] = v;
        }
    double* const kqr = body.keffqr.data();
    double* const krq = body.keffrq.data();
    if (coupling_blocks) frame_coupling_blocks(nq, nr, cm_f, body.mqr.data(), kqr, krq);
    auto add = [&](const farray<double, 2>& x, const mat_view& rr, const mat_view& qr, const mat_view& rq,
                   double f) {
        if (!x.allocated()) return;
        for (int j = 0; j < nr; ++j) {
            const double* s = rr.p + static_cast<long>(j) * rr.ld;
            double* d = kr + static_cast<long>(j) * nr;
            for (int i = 0; i < nr; ++i) d[i] += f * s[i];
        }
        for (int j = 0; j < nr; ++j) {
            const double* s = qr.p + static_cast<long>(j) * qr.ld;
            double* d = kqr + static_cast<long>(j) * nq;
            for (int i = 0; i < nq; ++i) d[i] += f * s[i];
        }
        for (int j = 0; j < nq; ++j) {
            const double* s = rq.p + static_cast<long>(j) * rq.ld;
            double* d = krq + static_cast<long>(j) * nr;
            for (int i = 0; i < nr; ++i) d[i] += f * s[i];
        }
    };
    add(body.kadd, body.kaddrr, body.kaddqr, body.kaddrq, 1.0);
    add(body.cadd, body.caddrr, body.caddqr, body.caddrq, cd_f);
    add(body.madd, body.maddrr, body.maddqr, body.maddrq, cm_f);
    add(body.mhyd, body.mhydrr, body.mhydqr, body.mhydrq, cm_f);
}

}  // namespace

void body_update_t(body_type& body, bool update_euler, bool update_inertia, bool clear_loads) {
    for (int i = 1; i <= 3; ++i) body.gravity_vector(i) = global_vars::global.quake(i);
    // MQR and the elastic rows of QVALL are first written in inertia_coupling.
    body.mrr.fill(0.0);
    for (int i = 1; i <= body.nr; ++i) body.qvall(i) = 0.0;
    body.keff_condensed = false;
    body_transformations_t(body, update_euler);
    mbe_timoshenko::setcurrentconfiguration(std::span<const double>(body.t.data(), 3),
                                            std::span<const double>(body.tdot.data(), 3), body.amat, body.gmat,
                                            body.gdot);
    body_update_concentrated_mass(body);

    fixed_array<double, 12> qf, qfdot;
    if (body.nq >= 6)
        for (int k = 1; k <= 6; ++k) {
            qf(6 + k) = body.q(k);
            qfdot(6 + k) = body.qdot(k);
        }

    if (body.rebuild_matrices) {
        body.rebuild_matrices = false;
        if (body.mhyd.allocated()) std::copy(body.mhydc.begin(), body.mhydc.end(), body.mhyd.begin());
        body.kqq.fill(0.0);
        body.cqq.fill(0.0);
        body.mqq.fill(0.0);
        element_matrices(body, qf, qfdot);
        elastic_effective_matrix(body);
    }
    inertia_coupling(body, update_inertia, clear_loads, qf, qfdot);
    // Six frame coordinates: the elastic rows' gravity loads, KEFFQR and
    // KEFFRQ in one pass over the rows of MQR.
    const bool rows_pass = detail::frame_terms_avx && body.nr == 6 && body.nq > 0;
    gravity_loads(body, clear_loads, !rows_pass);
    if (rows_pass) {
        const double g[3] = {body.gravity_vector(1), body.gravity_vector(2), body.gravity_vector(3) + body.gravity};
        detail::frame_rows_avx(body.nq, newmark.bdynamic * newmark.acc_per_dq, g, clear_loads, body.mqr.data(),
                               body.qextall.data() + 6, body.keffqr.data(), body.keffrq.data());
    }
    frame_blocks(body, !rows_pass);
}

// ---- Numerical added stiffness ------------------------------------------------------

void body_added_stiffness(body_type& body, farray<double, 2>& kadd_num) {
    const int ntot = body.ntot;
    const double h = 1.0e-6;
    farray<double, 1> qext0, qextini;
    qext0.allocate(ntot);
    qextini.allocate(ntot);
    for (int i = 1; i <= ntot; ++i) qext0(i) = body.qextall(i);
    // The element load vectors are restored at the end: each update adds its
    // gravity share to them.
    farray<fixed_array<double, 12>, 1> load0;
    load0.allocate(body.nelem);
    for (int e = 1; e <= body.nelem; ++e) load0(e) = body.elem(e).elem_load;

    body_update_t(body, false, true);
    for (int i = 1; i <= ntot; ++i) qextini(i) = body.qextall(i);
    const utils::vec4 e0 = body.euler;
    for (int i = 1; i <= ntot; ++i) body.wrkndof(i) = body.qall(i);
    kadd_num.fill(0.0);

    for (int i = 1; i <= ntot; ++i) {
        for (int j = 1; j <= ntot; ++j) {
            body.qextall(j) = qext0(j);
            body.qall(j) = body.wrkndof(j);
        }
        mat33 a;
        if (i >= 4 && i <= 6) {
            const int k = i - 3;
            utils::vec4 de{std::cos(h / 2.0), 0.0, 0.0, 0.0};
            de(k + 1) = std::sin(h / 2.0);
            utils::sumrotrel(e0, de, body.euler);
            utils::camat(body.euler, a);
            for (int c = 1; c <= 3; ++c)
                for (int r = 1; r <= 3; ++r) body.amat(r, c) = a(r, c);
        } else {
            body.qall(i) = body.qall(i) + h;
        }
        body_update_t(body, false, true);
        for (int j = 1; j <= ntot; ++j) kadd_num(j, i) = -(body.qextall(j) - qextini(j)) / h;
        utils::camat(e0, a);
        for (int c = 1; c <= 3; ++c)
            for (int r = 1; r <= 3; ++r) body.amat(r, c) = a(r, c);
        body.euler = e0;
    }
    for (int j = 1; j <= ntot; ++j) {
        body.qall(j) = body.wrkndof(j);
        body.qextall(j) = qext0(j);
    }
    body.euler = e0;
    for (int e = 1; e <= body.nelem; ++e) body.elem(e).elem_load = load0(e);
}

}  // namespace body
