/*
 * Derives the 12 x 12 stiffness and mass matrices of a beam element from its 6 x 6 section
 * matrices. nbe_nitialise integrates both in polynomial coefficients and finds the matrix nalpha
 * that expresses all coefficients by the nodal displacements; fpm_timoshenko_create must run after
 * it and uses nalpha to reduce both matrices to nodal size. The work arrays are shared by the
 * whole module and exist only between fpm_timoshenko_initialise and fpm_timoshenko_exit, so one
 * element is set up at a time.
 */
#include "model/modules/fpm_timoshenko.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "imsl.h"
#include "imsl_ls.h"
#include "imsl_qd.h"
#include "lapack_prototypes.h"
#include "utils/io/logging.h"

namespace fpm_timoshenko {

// The interpolation and end-node matrices write out six terms by hand, so this number cannot be
// changed alone. With 6 there are 36 coefficients, of which 12 are tied to the nodes and 24 remain
// free.
int nip = 6;
farray<double, 1> xgauss;
farray<double, 1> wgauss;
farray<double, 1> f;
farray<double, 1> df;
farray<double, 2> nmat;
farray<double, 2> bmat;
double k55 = 0.0;

namespace {

using dmat = farray<double, 2>;

// The 21 section stiffness terms, upper triangle row by row: entry (i, j),
// the element mean and the values at the Gauss points.
struct section_term {
    int i;
    int j;
    double element_section_type::*mean;
    farray<double, 1> element_section_type::*point;
};
using S = element_section_type;
// The running index n pairs each matrix position with its member pointers: n = 0 is (1, 1), n = 6
// is (2, 2) and n = 20 is (6, 6). The two member tables must therefore list their terms in this
// same row order.
const std::array<section_term, 21> section_terms = [] {
    std::array<section_term, 21> t{};
    std::size_t n = 0;
    for (int i = 1; i <= 6; ++i)
        for (int j = i; j <= 6; ++j, ++n) t[n] = {i, j, stiffness_terms<S>[n], stiffness_point_terms[n]};
    return t;
}();

// Work matrices of fpm_timoshenko_initialise.
mat66 temp_a;
mat66 temp_b;

// Upper triangle of temp_a from the 21 terms, the diagonal halved, so that
// temp_a + temp_a^T is the full symmetric matrix.
template <class Term>
void fill_upper(Term term) {
    // A diagonal term of 8 is stored as 4 and doubled again by adding the transpose. An
    // off-diagonal 3 meets a zero below the diagonal and appears as 3 on both sides, so the lower
    // triangle must be zero.
    for (const section_term& t : section_terms) temp_a(t.i, t.j) = (t.i == t.j) ? 0.5 * term(t) : term(t);
}

// op(a) * op(b) into a new matrix; op is the transpose for 'T'.
dmat mul(const dmat& a, char ta, const dmat& b, char tb) {
    const int m = ta == 'T' ? a.size(2) : a.size(1);
    const int k = ta == 'T' ? a.size(1) : a.size(2);
    const int n = tb == 'T' ? b.size(1) : b.size(2);
    dmat c;
    c.allocate(m, n);
    const double one = 1.0;
    const double zero = 0.0;
    // Leading dimensions are the row counts as stored, before any transposition, and BLAS demands
    // at least 1 even for an empty matrix.
    const int lda = std::max(1, a.size(1));
    const int ldb = std::max(1, b.size(1));
    const int ldc = std::max(1, m);
    dgemm_(&ta, &tb, &m, &n, &k, &one, a.data(), &lda, b.data(), &ldb, &zero, c.data(), &ldc);
    return c;
}
dmat mul(const dmat& a, const dmat& b) { return mul(a, 'N', b, 'N'); }
dmat mul_t(const dmat& a, const dmat& b) { return mul(a, 'T', b, 'N'); }

// x - y and x + y entry by entry.
dmat sub(const dmat& x, const dmat& y) {
    dmat r = x;
    for (int j = 1; j <= r.size(2); ++j)
        for (int i = 1; i <= r.size(1); ++i) r(i, j) -= y(i, j);
    return r;
}
dmat add(const dmat& x, const dmat& y) {
    dmat r = x;
    for (int j = 1; j <= r.size(2); ++j)
        for (int i = 1; i <= r.size(1); ++i) r(i, j) += y(i, j);
    return r;
}

// The inverse of a, or the end of the run when a is singular.
dmat inverse(const dmat& a, int element_id, const char* what) {
    dmat ainv;
    ainv.allocate(a.size(1), a.size(1));
    const int n = a.size(1);
    imsl_ls::dlinrg(n, a.data(), n, ainv.data(), n);
    // The error code belongs to the latest IMSL call, so it is read straight after the inversion.
    if (imsl::iercd() != 0)
        logging::log_error_c("FPM element " + std::to_string(element_id) + ": the " + what +
                             " is singular and cannot be inverted");
    return ainv;
}

// acc = acc + w * op(x)^T (c x), x of 6 rows.
void add_weighted_product(dmat& acc, double w, const dmat& x, const dmat& c) {
    const dmat cx = mul(c, x);
    const dmat xtcx = mul_t(x, cx);
    for (int j = 1; j <= acc.size(2); ++j)
        for (int i = 1; i <= acc.size(1); ++i) acc(i, j) += w * xtcx(i, j);
}

dmat as_dmat(const mat66& m) {
    dmat r;
    r.allocate(6, 6);
    std::copy(m.begin(), m.end(), r.begin());
    return r;
}

}  // namespace

void fpm_timoshenko_initialise(const element_section_type& section, fpm_element_type& fpm_data) {
    temp_a = 0.0;
    temp_b = 0.0;
    fill_upper([&](const section_term& t) { return section.*t.mean; });

    fpm_data.a_2.allocate(6, 6, std::max(nip, 0));
    // The per-point matrices are filled only for a flag of exactly 1. Otherwise a_2 is allocated
    // but not read, as nbe_nitialise tests the same flag.
    if (section.var_element_flag == 1.0) {
        for (int ip = 1; ip <= nip; ++ip) {
            temp_a = 0.0;
            fill_upper([&](const section_term& t) { return (section.*t.point)(ip); });
            for (int j = 1; j <= 6; ++j)
                for (int i = 1; i <= 6; ++i) fpm_data.a_2(i, j, ip) = temp_a(i, j) + temp_a(j, i);
        }
    }
    // For a section given per Gauss point this is the stiffness at the last point.
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) fpm_data.a(i, j) = temp_a(i, j) + temp_a(j, i);
    fpm_data.msec = temp_b;
    fpm_data.var_element = section.var_element_flag;

    const int n = std::max(nip, 0);
    bmat.allocate(6, 6 * n);
    nmat.allocate(6, 6 * n);
    f.allocate(n);
    df.allocate(n);
    xgauss.allocate(n);
    wgauss.allocate(n);
}

void fpm_timoshenko_exit() {
    bmat.deallocate();
    nmat.deallocate();
    f.deallocate();
    df.deallocate();
    xgauss.deallocate();
    wgauss.deallocate();
}

// Builds each power and derivative from the one before by the product rule, which also gives a
// clean 1 for the constant term at s = 0. For s = 2 the values are 1, 2, 4, 8, 16, 32 and the
// derivatives 0, 1, 4, 12, 32, 80.
void get_intfunc(double s, farray<double, 1>& fv, farray<double, 1>& dfv) {
    fv(1) = 1.0;
    dfv(1) = 0.0;
    for (int i = 2; i <= nip; ++i) {
        fv(i) = s * fv(i - 1);
        dfv(i) = fv(i - 1) + s * dfv(i - 1);
    }
}

void get_n_matrix_diff(double s, farray<double, 2>& n) {
    n = 0.0;
    get_intfunc(s, f, df);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) n(i, 6 * (j - 1) + i) = f(j);
}

void get_b_matrix_diff(double s, farray<double, 2>& b) {
    b = 0.0;
    get_intfunc(s, f, df);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) b(i, 6 * (j - 1) + i) = df(j);
    // Shear strains: gamma_1 = u1' - theta_2, gamma_2 = u2' + theta_1.
    for (int j = 1; j <= 6; ++j) {
        // The rotations enter the shear strains undifferentiated, hence f and not df. For j = 2
        // the entries are -s in column 11 and s in column 10, clear of the derivatives set above.
        b(1, 6 * (j - 1) + 5) = -f(j);
        b(2, 6 * (j - 1) + 4) = f(j);
    }
}

void nbe_nitialise(const element_section_type& section, const element_geometry_type& geometry,
                   fpm_element_type& fpm_data, int element_id) {
    fpm_timoshenko_initialise(section, fpm_data);

    const int n = 6 * nip;
    const int m = 6 * nip - 12;
    const double l = geometry.l;
    fpm_data.d.allocate(n, n);
    fpm_data.e.allocate(n, n);
    dmat n1, n2, a1, a2;
    // Only the nonzero entries of these four matrices are written below, so they rely on allocate
    // delivering zeros, as do the sums in d and e.
    n1.allocate(12, 12);
    n2.allocate(12, m);
    a1.allocate(n, 12);
    a2.allocate(n, m);
    fpm_data.nalpha.allocate(n, 12);

    // Gauss-Legendre rule mapped onto [0, L].
    farray<double, 1> qxfix;
    qxfix.allocate(nip);
    // Six points integrate polynomials up to degree 11 exactly. The products here reach degree 10
    // when the section is constant, so the integrals then carry no quadrature error.
    imsl_qd::dgqrul(nip, 1, 0.0, 0.0, 0, qxfix.data(), xgauss.data(), wgauss.data());
    qxfix.deallocate();
    for (int k = 1; k <= nip; ++k) {
        // Maps -1, 0 and 1 to 0, L/2 and L; the weights, which sum to 2, then sum to L.
        xgauss(k) = (xgauss(k) + 1.0) * (0.5 * l);
        wgauss(k) = (0.5 * l) * wgauss(k);
    }

    // Stiffness and mass in the polynomial coefficients.
    const dmat a_const = as_dmat(fpm_data.a);
    const dmat msec = as_dmat(fpm_data.msec);
    for (int k = 1; k <= nip; ++k) {
        get_b_matrix_diff(xgauss(k), bmat);
        if (fpm_data.var_element == 1.0) {
            dmat c;
            c.allocate(6, 6);
            for (int j = 1; j <= 6; ++j)
                for (int i = 1; i <= 6; ++i) c(i, j) = fpm_data.a_2(i, j, k);
            add_weighted_product(fpm_data.d, wgauss(k), bmat, c);
        } else {
            add_weighted_product(fpm_data.d, wgauss(k), bmat, a_const);
        }
        get_n_matrix_diff(xgauss(k), nmat);
        add_weighted_product(fpm_data.e, wgauss(k), nmat, msec);
    }

    // Section displacements at the nodes: [N1 | N2] stacks N(0) over N(L).
    get_intfunc(0.0, f, df);
    for (int i = 1; i <= 6; ++i) {
        n1(i, i) = f(1);
        n1(i, i + 6) = f(2);
        n2(i, i) = f(3);
        n2(i, i + 6) = f(4);
        n2(i, i + 12) = f(5);
        n2(i, i + 18) = f(6);
    }
    get_intfunc(l, f, df);
    for (int i = 1; i <= 6; ++i) {
        n1(i + 6, i) = f(1);
        n1(i + 6, i + 6) = f(2);
        n2(i + 6, i) = f(3);
        n2(i + 6, i + 6) = f(4);
        n2(i + 6, i + 12) = f(5);
        n2(i + 6, i + 18) = f(6);
    }
    // a1 places the first 12 coefficients in the full vector and a2 the remaining ones. The nodal
    // displacements fix the first group once the second is known, which is why n1 has to be
    // invertible.
    for (int i = 1; i <= 12; ++i) a1(i, i) = 1.0;
    for (int i = 1; i <= m; ++i) a2(i + 12, i) = 1.0;

    const dmat& d = fpm_data.d;
    const dmat invn1 = inverse(n1, element_id, "end-node displacement matrix (element length 0)");

    // Products evaluated from the right.
    const dmat q1 = mul_t(n2, mul_t(invn1, mul_t(a1, mul(d, mul(a1, mul(invn1, n2))))));
    const dmat q2 = mul_t(a2, mul(d, mul(a1, mul(invn1, n2))));
    const dmat q3 = mul_t(n2, mul_t(invn1, mul_t(a1, mul(d, a2))));
    const dmat q4 = mul_t(a2, mul(d, a2));
    const dmat q = add(sub(sub(q1, q2), q3), q4);
    const dmat p1 = mul_t(n2, mul_t(invn1, mul_t(a1, mul(d, mul(a1, invn1)))));
    const dmat p2 = mul_t(a2, mul(d, mul(a1, invn1)));
    const dmat p = sub(p1, p2);

    const dmat invq = inverse(q, element_id, "stiffness of the higher polynomial coefficients");
    // Least strain energy gives the free coefficients as invq p times the nodal displacements.
    // Inserting them yields the three parts of nalpha: the linear part, its correction for the end
    // nodes, and the free coefficients themselves.
    const dmat nal1 = mul(a1, invn1);
    const dmat nal2 = mul(a1, mul(invn1, mul(n2, mul(invq, p))));
    const dmat nal3 = mul(a2, mul(invq, p));
    fpm_data.nalpha = add(sub(nal1, nal2), nal3);

    fpm_timoshenko_exit();
}

void fpm_timoshenko_create(fpm_element_type& fpm_data) {
    const dmat& na = fpm_data.nalpha;
    // Rows and columns 1 to 6 belong to the node at s = 0, and 7 to 12 to the node at s = L.
    const dmat k = mul_t(na, mul(fpm_data.d, na));
    const dmat me = mul_t(na, mul(fpm_data.e, na));
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) {
            fpm_data.kelem(i, j) = k(i, j);
            fpm_data.melem(i, j) = me(i, j);
        }
}

}  // namespace fpm_timoshenko
