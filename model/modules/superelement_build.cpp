// The build of a superelement: set-up of the linearised system, the shape
// stages, the shape set in interface coordinates, the reduced matrices and the
// output-node transformation.
#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "model/genout/input_tools.h"
#include "model/modules/esys.h"
#include "model/modules/modalsys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/superelement.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace superelement {

namespace {

using matrix = farray<double, 2>;

// An unallocated list counts as zero entries, so the stages test a plain count and skip their work
// without asking about allocation first.
int count_of(const farray<int, 1>& x) { return x.allocated() ? x.size(1) : 0; }
int rows_of(const matrix& x) { return x.allocated() ? x.size(1) : 0; }
int cols_of(const matrix& x) { return x.allocated() ? x.size(2) : 0; }

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// A build that cannot go on: one error line naming the superelement and what
// failed, then the run stops with the stop code "1".
[[noreturn]] void build_error(const superelement_type& se, std::string_view what) {
    input_tools::log_text("*** ERROR *** Superelement " + trimmed(se.name) + ": " + std::string(what));
    input_tools::stop_run();
}

// A LAPACK or library status that is not 0 stops the build.
void require_status(const superelement_type& se, int status, std::string_view stage, std::string_view what) {
    if (status != 0)
        build_error(se, std::string(stage) + ": " + std::string(what) + " failed (status " +
                            std::to_string(status) + ")");
}

// y = rmat x, accumulated from zero over the columns of rmat in order, into
// column col of out.
void rmat_times(const matrix& rmat, const double* x, matrix& out, int col) {
    // The sizes come from rmat itself, so x must hold as many entries as rmat has columns; the
    // first entry belongs to column 1.
    const int nd = rows_of(rmat), nq = cols_of(rmat);
    for (int r = 1; r <= nd; ++r) out(r, col) = 0.0;
    for (int j = 1; j <= nq; ++j)
        for (int r = 1; r <= nd; ++r) out(r, col) += rmat(r, j) * x[j - 1];
}

// Shape results handed to the shape-file writer with eigenvalue 0 + 1i, then
// released again.
void write_shape_file(modalsys::modalsys_type& sys, const std::vector<std::vector<double>>& cols,
                      std::string_view file) {
    // Each column must hold nind entries, since the writer gets shapes in the independent
    // coordinates, not in all DOFs.
    const int n = sys.nind;
    const int ns = static_cast<int>(cols.size());
    auto ev = std::make_shared<modalsys::complex_vector>();
    auto vv = std::make_shared<modalsys::complex_matrix>();
    ev->allocate(ns);
    vv->allocate(std::max(n, 0), ns);
    for (int i = 1; i <= ns; ++i) {
        (*ev)(i) = {0.0, 1.0};
        for (int r = 1; r <= n; ++r) (*vv)(r, i) = {cols[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(r - 1)], 0.0};
    }
    // The results are lent to the system just for the output call: whatever eval and evec held
    // before is dropped here, and both are empty on return. A stage that still needs solved modes
    // must use them before calling this.
    sys.eval = ev;
    sys.evec = vv;
    modalsys::modalsys_output(sys, false, ns, file);
    sys.eval.reset();
    sys.evec.reset();
}

// Right singular vectors (rows of vt), singular values s and left ones u of
// the stiffness k of the record.
void svd_of_k(const superelement_type& se, std::string_view stage, std::vector<double>& s, matrix& u,
              matrix& vt) {
    const modalsys::modalsys_type& sys = se.modal_system;
    int n = sys.nind;
    // dgesvd destroys its input matrix, so a copy is decomposed; the later stages still read k
    // from the system.
    matrix a;
    a.allocate(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) a(i, j) = (*sys.k)(i, j);
    s.assign(static_cast<std::size_t>(n), 0.0);
    u.allocate(n, n);
    vt.allocate(n, n);
    if (n < 1) return;
    // For a square matrix 5n is the smallest workspace LAPACK accepts here.
    int lwork = std::max(5 * n, 1);
    std::vector<double> work(static_cast<std::size_t>(lwork));
    int info = 0;
    // Both sets of vectors are asked for in full, so u and vt are n x n. LAPACK returns the
    // singular values in descending order, and the callers rely on it: near-zero stiffness sits in
    // the last rows of vt.
    dgesvd_("A", "A", &n, &n, a.data(), &n, s.data(), u.data(), &n, vt.data(), &n, work.data(), &lwork, &info);
    require_status(se, info, stage, "singular value decomposition of the stiffness matrix");
}

// The add_cstr rows that clamp every interface DOF.
void clamp_interface(superelement_type& se) {
    // One row per interface DOF with a single 1 in that DOF's column, which states that the DOF is
    // zero. Both callers run modalsys_defsys right afterwards, so the system is defined anew with
    // these rows and nind, rmat and the matrices must be read again.
    modalsys::modalsys_type& sys = se.modal_system;
    const int ni = count_of(se.iface_global_dofs);
    sys.add_cstr.allocate(ni, sys.ndof);
    sys.add_cstr.fill(0.0);
    for (int i = 1; i <= ni; ++i) sys.add_cstr(i, se.iface_global_dofs(i)) = 1.0;
}

structur_type& structure() { return *structure_typesnvars::gpstrc; }

body_type& first_body_of_main(std::string_view name);

// The first body of the structure of that name.
body_type& body_named(std::string_view name) {
    structur_type& st = *structure_typesnvars::gpstrc;
    for (int b = 1; b <= st.nbody; ++b)
        if (trimmed(st.body(b).name) == trimmed(name)) return st.body(b);
    // A name that fits no body is looked up as a main body, whose first body stands for it.
    return first_body_of_main(name);
}

// The first body of the main body of that name.
body_type& first_body_of_main(std::string_view name) {
    auto& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name(trimmed(name));
    return structure().body(mb.body_nr_vec(1));
}

}  // namespace

namespace stages {

// ---- Interface coordinates --------------------------------------------------------------

void interface_coordinates(superelement_type& se) {
    // Changes the independent coordinates so that the first ni of them are the interface DOFs
    // themselves. With G the interface rows of rmat, a matrix T is built for which G T is a unit
    // block followed by zeros; k, c, m and rmat are then carried over to the new coordinates.
    // static_shapes_fixed depends on this split into interface and internal coordinates.
    modalsys::modalsys_type& sys = se.modal_system;
    const int ni = count_of(se.iface_global_dofs);
    const int nq = sys.nind, nd = sys.ndof;
    if (ni == 0) return;
    const char* stage = "interface coordinates";
    matrix gmat, qr;
    gmat.allocate(ni, nq);
    for (int j = 1; j <= nq; ++j)
        for (int i = 1; i <= ni; ++i) gmat(i, j) = sys.rmat(se.iface_global_dofs(i), j);
    // Zeros leave all columns free for pivoting, so the factorisation itself picks ni columns of G
    // that are well independent.
    std::vector<int> ipvt(static_cast<std::size_t>(nq), 0);
    std::vector<double> qraux(static_cast<std::size_t>(nq)), conorm(static_cast<std::size_t>(nq));
    qr.allocate(ni, nq);
    imsl_ls::dlqrrr(ni, nq, gmat.data(), ni, 1, ipvt.data(), qr.data(), ni, qraux.data(), conorm.data());
    require_status(se, imsl::iercd(), stage, "QR factorisation of the interface rows");
    // Interface DOFs that the independent coordinates cannot move one by one.
    const double r11 = std::abs(qr(1, 1));
    // With column pivoting the diagonal of R falls in magnitude, so its last entry measured
    // against the first shows whether the rows are independent. An interface node listed twice
    // gives two equal rows and ends here. Reading qr(ni, ni) needs ni <= nq, which check_lists has
    // made sure of in a build.
    if (r11 == 0.0 || std::abs(qr(ni, ni)) <= 1.0e-10 * r11)
        build_error(se, std::string(stage) + ": the interface DOFs are not independent");
    // qr is reused: the factors are no longer needed, and it now takes the columns of G in pivot
    // order, so that its leading ni x ni block can be inverted. This must happen before gmat is
    // overwritten below.
    for (int j = 1; j <= nq; ++j)
        for (int i = 1; i <= ni; ++i) qr(i, j) = gmat(i, ipvt[static_cast<std::size_t>(j - 1)]);
    matrix fac;
    fac.allocate(ni, ni);
    std::vector<int> fac_ipvt(static_cast<std::size_t>(ni));
    imsl_ls::dlftrg(ni, qr.data(), ni, fac.data(), ni, fac_ipvt.data());
    require_status(se, imsl::iercd(), stage, "LU factorisation of the interface block");
    std::vector<double> rhs(static_cast<std::size_t>(ni)), x(static_cast<std::size_t>(ni));
    // Solving for the unit vectors one by one puts the inverse of the leading block G1 in the
    // first ni columns of gmat.
    for (int i = 1; i <= ni; ++i) {
        std::fill(rhs.begin(), rhs.end(), 0.0);
        rhs[static_cast<std::size_t>(i - 1)] = 1.0;
        imsl_ls::dlfsrg(ni, fac.data(), ni, fac_ipvt.data(), rhs.data(), 1, x.data());
        require_status(se, imsl::iercd(), stage, "solution with the interface block");
        for (int r = 1; r <= ni; ++r) gmat(r, i) = x[static_cast<std::size_t>(r - 1)];
    }
    // The other columns become -inv(G1) G2: the correction the picked coordinates need so that a
    // free coordinate moves without moving the interface.
    for (int j = ni + 1; j <= nq; ++j) {
        for (int r = 1; r <= ni; ++r) rhs[static_cast<std::size_t>(r - 1)] = -qr(r, j);
        imsl_ls::dlfsrg(ni, fac.data(), ni, fac_ipvt.data(), rhs.data(), 1, x.data());
        require_status(se, imsl::iercd(), stage, "solution with the interface block");
        for (int r = 1; r <= ni; ++r) gmat(r, j) = x[static_cast<std::size_t>(r - 1)];
    }
    matrix t;
    t.allocate(nq, nq);
    t.fill(0.0);
    // Undoes the pivoting, since row ipvt(j) of T belongs to the old coordinate picked as number
    // j. Example with ni = 1 and G = [2 4]: column 2 is picked, gmat becomes [0.25 -0.5], and T
    // has the rows [0 1] and [0.25 -0.5]. Then G T = [1 0], so the first new coordinate is the
    // interface DOF and the second leaves it at rest.
    for (int j = 1; j <= nq; ++j) {
        const int row = ipvt[static_cast<std::size_t>(j - 1)];
        if (j <= ni)
            for (int c = 1; c <= nq; ++c) t(row, c) = gmat(j, c);
        else
            t(row, j) = 1.0;
    }
    const double one = 1.0, zero = 0.0;
    int n = nq;
    matrix w;
    w.allocate(nq, nq);
    // Each matrix X becomes T' X T in place, by way of w, because dgemm may not write over its own
    // input.
    for (auto* xp : {sys.k.get(), sys.c.get(), sys.m.get()}) {
        if (n < 1) break;
        dgemm_("N", "N", &n, &n, &n, &one, xp->data(), &n, t.data(), &n, &zero, w.data(), &n);
        dgemm_("T", "N", &n, &n, &n, &one, t.data(), &n, w.data(), &n, &zero, xp->data(), &n);
    }
    matrix r2;
    r2.allocate(nd, nq);
    int ndd = nd;
    if (nd >= 1 && nq >= 1)
        dgemm_("N", "N", &ndd, &n, &n, &one, sys.rmat.data(), &ndd, t.data(), &n, &zero, r2.data(), &ndd);
    // From here on an interface row of rmat is a unit vector among the first ni coordinates. rmat
    // has to change together with the matrices, or expanded shapes would no longer fit them.
    sys.rmat = std::move(r2);
}

// ---- Rigid-body shapes ------------------------------------------------------------------

void rigid_shapes(superelement_type& se) {
    // Rigid-body shapes are taken as the directions of least stiffness: the right singular vectors
    // of k with the smallest singular values, expanded to all DOFs by rmat.
    modalsys::modalsys_type& sys = se.modal_system;
    const int nr = count_of(se.rshape_index);
    if (nr == 0) return;
    const int n = sys.nind;
    std::vector<double> s;
    matrix u, vt;
    svd_of_k(se, "rigid-body shapes", s, u, vt);
    se.revec.allocate(sys.ndof, nr);
    std::vector<std::vector<double>> cols;
    for (int i = 1; i <= nr; ++i) {
        // Shape numbers count from the smallest singular value upwards, while the rows of vt run
        // from the largest down. With n = 10, shape 1 is row 10 and shape 6 is row 5.
        const int row = n + 1 - se.rshape_index(i);
        std::vector<double> v(static_cast<std::size_t>(n));
        for (int c = 1; c <= n; ++c) v[static_cast<std::size_t>(c - 1)] = vt(row, c);
        rmat_times(sys.rmat, v.data(), se.revec, i);
        cols.push_back(std::move(v));
    }
    write_shape_file(sys, cols, "./modes_rigid/rigid.dat");
}

// ---- Static shapes, fixed interface -----------------------------------------------------

void static_shapes_fixed(superelement_type& se) {
    // Shape j sets interface coordinate j to 1, keeps the other interface coordinates at 0 and
    // lets the internal ones follow in static balance, -inv(Krr) Kri. It needs the coordinates
    // left by interface_coordinates, with the interface in places 1 .. ni and the internal ones
    // after them.
    modalsys::modalsys_type& sys = se.modal_system;
    const int ni = count_of(se.iface_global_dofs);
    const int nq = sys.nind;
    int nr = nq - ni;
    const int nsf = count_of(se.sfshape_index);
    if (nsf <= 0 || nr <= 0) return;
    const modalsys::real_matrix& k = *sys.k;
    matrix krr, kri;
    krr.allocate(nr, nr);
    kri.allocate(nr, std::max(ni, 1));
    for (int b = 1; b <= nr; ++b)
        for (int a = 1; a <= nr; ++a) krr(a, b) = k(ni + a, ni + b);
    for (int j = 1; j <= ni; ++j)
        for (int a = 1; a <= nr; ++a) kri(a, j) = k(ni + a, j);
    std::vector<int> ipiv(static_cast<std::size_t>(nr));
    int nrhs = ni, info = 0;
    // One call solves for all ni interface coordinates at once: kri comes in as the right-hand
    // sides and leaves as the solution, and krr is overwritten by its factors. Without interface
    // DOFs there is nothing to solve and info stays 0.
    if (nrhs >= 1) dgesv_(&nr, &nrhs, krr.data(), &nr, ipiv.data(), kri.data(), &nr, &info);
    require_status(se, info, "static shapes with fixed interface", "solution with the internal stiffness");
    se.sfevec.allocate(sys.ndof, nsf);
    std::vector<std::vector<double>> cols;
    for (int i = 1; i <= nsf; ++i) {
        // The list holds interface coordinate numbers, so a shape number picks a column of the
        // solution; check_lists has kept it within 1 .. ni.
        const int j = se.sfshape_index(i);
        std::vector<double> v(static_cast<std::size_t>(nq), 0.0);
        v[static_cast<std::size_t>(j - 1)] = 1.0;
        for (int a = 1; a <= nr; ++a) v[static_cast<std::size_t>(ni + a - 1)] = -kri(a, j);
        rmat_times(sys.rmat, v.data(), se.sfevec, i);
        cols.push_back(std::move(v));
    }
    write_shape_file(sys, cols, "./modes_static_fixed/static_fixed.dat");
}

// ---- Static shapes, free interface ------------------------------------------------------

void static_shapes_free(superelement_type& se) {
    // Each shape is the static response to a load on one interface DOF while the interface stays
    // free. The stiffness may then be singular, so the solution goes through its singular values
    // and leaves the rigid part out.
    modalsys::modalsys_type& sys = se.modal_system;
    const int ni = count_of(se.iface_global_dofs);
    const int ns = std::min(ni, count_of(se.sshape_index));
    if (ns <= 0) return;
    int n = sys.nind;
    std::vector<double> s;
    matrix u, vt;
    svd_of_k(se, "static shapes with free interface", s, u, vt);
    // ne is the number of singular values kept; the n - ne smallest are treated as rigid motion. A
    // count given by the user is taken as it stands and gives no warning.
    int ne = n;
    if (se.nof_rigid_modes >= 0) {
        ne = n - se.nof_rigid_modes;
    } else if (n >= 1) {
        const double s1 = s[0];
        const double smallest = *std::min_element(s.begin(), s.end());
        // Values below 1e-12 of the largest count as zero. With s = 1e9, 1e8, 1e-5 the last ratio
        // is 1e-14, so the loop stops with ne = 2 and the warning reports 1 rigid mode. The count
        // can stop at the first small value because s is in descending order.
        if (!(smallest / s1 > 1.0e-12)) {
            ne = 1;
            for (int r = 2; r <= n; ++r) {
                if (s[static_cast<std::size_t>(r - 1)] / s1 < 1.0e-12) break;
                ++ne;
            }
        }
        if (ne != n)
            logging::log_plain_line("*** WARNING *** " + ffmt::i(n - ne, 4) +
                                    " rigid mode shapes were found when calculating static modes for superelement"
                                    " - use keyword 'nof_rigid_modes' if this is not correct");
    }
    ne = std::max(ne, 0);
    se.sevec.allocate(sys.ndof, ns);
    std::vector<std::vector<double>> cols;
    std::vector<double> rhs(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(std::max(n, 1)), 0.0);
    const double one = 1.0, zero = 0.0;
    const int inc = 1;
    for (int i = 1; i <= ns; ++i) {
        // The shape number picks an entry of the interface list, and that entry is the system DOF
        // carrying the load. The DOF's row of rmat is the same load expressed in the independent
        // coordinates. The size of 1e12 has no effect on the shape set, as shape_set divides the
        // group by one of its own entries.
        const int g = se.iface_global_dofs(se.sshape_index(i));
        for (int c = 1; c <= n; ++c) rhs[static_cast<std::size_t>(c - 1)] = 1.0e12 * sys.rmat(g, c);
        std::vector<double> x(static_cast<std::size_t>(n), 0.0);
        if (ne >= 1) {
            // Pseudo-inverse in three steps: project the load on the first ne left vectors, divide
            // by the singular values, and combine the first ne rows of vt. Dividing by the dropped
            // values as well would swamp the shape with rigid motion.
            dgemv_("T", &n, &ne, &one, u.data(), &n, rhs.data(), &inc, &zero, y.data(), &inc);
            for (int r = 1; r <= ne; ++r) y[static_cast<std::size_t>(r - 1)] /= s[static_cast<std::size_t>(r - 1)];
            dgemv_("T", &ne, &n, &one, vt.data(), &n, y.data(), &inc, &zero, x.data(), &inc);
        }
        rmat_times(sys.rmat, x.data(), se.sevec, i);
        cols.push_back(std::move(x));
    }
    write_shape_file(sys, cols, "./modes_static/static.dat");
}

// ---- Eigen shapes -----------------------------------------------------------------------

void eigen_shapes(superelement_type& se) {
    // Modes of the system before any clamping, so this stage has to run ahead of internal_shapes
    // and gravity_shape, which redefine the system.
    modalsys::modalsys_type& sys = se.modal_system;
    const int nm = count_of(se.dshape_index);
    if (nm <= 0) return;
    modalsys::modalsys_solve(sys, false, sys.nind);
    const int n = sys.nind;
    se.devec.allocate(sys.ndof, nm);
    std::vector<double> v(static_cast<std::size_t>(n));
    int top = 0;
    // Shape i of the record is mode p of the list, so the list may skip modes. top keeps the
    // highest number used and is passed to the output as its count; for the list 2, 5 that is 5.
    for (int i = 1; i <= nm; ++i) {
        const int p = se.dshape_index(i);
        top = std::max(top, p);
        // Only the real part of the mode enters the shape, since the reduced matrices are real.
        for (int r = 1; r <= n; ++r) v[static_cast<std::size_t>(r - 1)] = (*sys.evec)(r, p).real();
        rmat_times(sys.rmat, v.data(), se.devec, i);
        // The imaginary part of the eigenvalue is an angular frequency in rad/s, and dividing by 2
        // pi gives Hz: 6.2831853 is logged as 1 Hz.
        const double f = (*sys.eval)(p).imag() * 0.5 / 3.14159265;
        logging::log_plain_line("superelement mode - " + ffmt::i(p, 3, 3) + " = " + ffmt::e(f, 15, 6) + " Hz");
    }
    modalsys::modalsys_output(sys, false, top, "./modes_eigen/eigen.dat");
    sys.eval.reset();
    sys.evec.reset();
}

// ---- Internal shapes, fixed interface ---------------------------------------------------

void internal_shapes(superelement_type& se) {
    // Modes with the interface held fixed. The system is clamped and defined again, which replaces
    // the coordinates made by interface_coordinates; the rigid, static and eigen stages must
    // therefore be finished before this one.
    modalsys::modalsys_type& sys = se.modal_system;
    const int nc = count_of(se.cshape_index);
    if (nc == 0) return;
    clamp_interface(se);
    modalsys::modalsys_defsys(sys);
    // nind is read after the new definition, because the clamped system has its own number of
    // independent coordinates.
    const int n = sys.nind;
    int top = 0;
    // The upper limit of the shape numbers is known only now that the clamped system exists, so it
    // is tested here; check_lists tests just the lower limit. The test comes before the solve,
    // whose columns are indexed with these numbers.
    for (int i = 1; i <= nc; ++i) {
        const int s = se.cshape_index(i);
        if (s < 1 || s > n)
            build_error(se, "internal_shapes: shape number " + std::to_string(s) + " outside 1 .. " +
                                std::to_string(n) + " (modes of the clamped system)");
        top = std::max(top, s);
    }
    modalsys::modalsys_solve(sys, false, n);
    se.cevec.allocate(sys.ndof, nc);
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 1; i <= nc; ++i) {
        const int s = se.cshape_index(i);
        for (int r = 1; r <= n; ++r) v[static_cast<std::size_t>(r - 1)] = (*sys.evec)(r, s).real();
        // rmat is the one of the clamped system, so the expanded shape has all DOFs again and fits
        // beside the shapes of the earlier stages.
        rmat_times(sys.rmat, v.data(), se.cevec, i);
    }
    modalsys::modalsys_output(sys, false, top, "./modes_internal/internal.dat");
}

// ---- Gravity shape, fixed interface -----------------------------------------------------

void gravity_shape(superelement_type& se) {
    // Static deflection under gravity with the interface held. Clamping and definition are
    // repeated here because internal_shapes returns early when its list is empty, and this stage
    // must not depend on it.
    modalsys::modalsys_type& sys = se.modal_system;
    if (count_of(se.gshape_index) == 0) return;
    const char* stage = "gravity shape";
    clamp_interface(se);
    modalsys::modalsys_defsys(sys);
    // Fills gext, the load on all DOFs that is projected below.
    superelement_gravity(se);
    const int n = sys.nind, nd = sys.ndof;
    se.gevec.allocate(nd, 1);
    // With no independent coordinate left nothing can deflect and the shape is zero; shape_set
    // then stops the build, since a group of zeros cannot be scaled.
    if (n < 1) {
        se.gevec.fill(0.0);
        return;
    }
    matrix fac;
    fac.allocate(n, n);
    std::vector<int> ipvt(static_cast<std::size_t>(n));
    imsl_ls::dlftrg(n, sys.k->data(), n, fac.data(), n, ipvt.data());
    require_status(se, imsl::iercd(), stage, "LU factorisation of the clamped stiffness matrix");
    std::vector<double> rhs(static_cast<std::size_t>(n), 0.0), sol(static_cast<std::size_t>(n));
    // The load moves to the independent coordinates with the transpose of rmat, the counterpart of
    // expanding displacements with rmat itself.
    for (int r = 1; r <= nd; ++r)
        for (int j = 1; j <= n; ++j) rhs[static_cast<std::size_t>(j - 1)] += sys.rmat(r, j) * se.gext(r);
    imsl_ls::dlfsrg(n, fac.data(), n, ipvt.data(), rhs.data(), 1, sol.data());
    require_status(se, imsl::iercd(), stage, "solution with the clamped stiffness matrix");
    rmat_times(sys.rmat, sol.data(), se.gevec, 1);
    sys.evec.reset();
}

// ---- Shape set in interface coordinates -------------------------------------------------

void shape_set(superelement_type& se) {
    // Collects the shapes of all stages, scales them group by group, and combines them so that the
    // first ni reduced coordinates are the interface DOFs and the others leave the interface at
    // rest. The combined set is rmatr; the scaled set stays in shapes.
    const int nd = se.modal_system.ndof;
    struct group {
        const farray<int, 1>* list;
        const matrix* shapes;
        const char* name;
    };
    // The order of the groups is the order of the columns. It matters, because the first ni
    // columns must be able to move the interface DOFs one by one: the rigid and static groups come
    // first, while the clamped internal and gravity shapes, which are zero there, come last.
    const group groups[] = {{&se.rshape_index, &se.revec, "rigid_shapes"},
                            {&se.sfshape_index, &se.sfevec, "static_shapes_fixed"},
                            {&se.sshape_index, &se.sevec, "static_shapes"},
                            {&se.dshape_index, &se.devec, "eigen_shapes"},
                            {&se.cshape_index, &se.cevec, "internal_shapes"},
                            {&se.gshape_index, &se.gevec, "gravity_shapes"}};
    se.nshapes = 0;
    for (const group& g : groups) se.nshapes += count_of(*g.list);
    const int ns = se.nshapes;
    se.shapes.allocate(nd, ns);
    int c = 0;
    for (const group& g : groups) {
        const int m = count_of(*g.list);
        if (m == 0) continue;
        const matrix& x = *g.shapes;
        // The list and the stage result are produced separately, so their sizes are compared
        // before anything is copied; a stage that returned early leaves no columns and is caught
        // here.
        if (cols_of(x) < m || rows_of(x) != nd)
            build_error(se, std::string("shape set: ") + g.name + " lists " + std::to_string(m) +
                                " shapes, its stage made " + std::to_string(cols_of(x)));
        // One factor serves the whole group, so the shapes in it keep their relative size. It is
        // the largest signed entry: a group whose extremes are 4 and -8 is divided by 4 and runs
        // from -2 to 1.
        double s = x(1, 1), big = 0.0;
        for (int j = 1; j <= cols_of(x); ++j)
            for (int i = 1; i <= nd; ++i) {
                s = std::max(s, x(i, j));
                if (std::abs(x(i, j)) > std::abs(big)) big = x(i, j);
            }
        // A group without a positive entry is divided by its entry of
        // largest magnitude; a group of zeros cannot be scaled.
        if (s == 0.0) s = big;
        if (s == 0.0) build_error(se, std::string("shape set: the shapes of ") + g.name + " are all zero");
        for (int j = 1; j <= m; ++j)
            for (int i = 1; i <= nd; ++i) se.shapes(i, c + j) = x(i, j) / s;
        c += m;
    }
    const int ni = count_of(se.iface_global_dofs);
    // Without an interface there is nothing to combine and the reduced coordinates are the
    // amplitudes of the scaled shapes.
    if (ni == 0) {
        se.rmatr = se.shapes;
        return;
    }
    // The interface block is cut from the first ni columns and must be square, so fewer shapes
    // than interface DOFs cannot work.
    if (ns < ni) {
        input_tools::log_text("*** ERROR *** To build a superelement the number of deflection shapes");
        input_tools::log_line(ffmt::line() << "              (here " << ns
                                           << ") must be greater or equal than the number");
        input_tools::log_line(ffmt::line() << "              of interface degrees of freedom (here " << ni << ")");
        input_tools::stop_run();
    }
    const char* stage = "shape set";
    matrix gmat, t;
    gmat.allocate(ni, ns);
    for (int j = 1; j <= ns; ++j)
        for (int i = 1; i <= ni; ++i) gmat(i, j) = se.shapes(se.iface_global_dofs(i), j);
    t.allocate(ns, ns);
    t.fill(0.0);
    std::vector<int> ipvt(static_cast<std::size_t>(ni));
    // Factors the first ni columns in place. Columns ni + 1 .. ns are not touched and still hold
    // the interface values of the other shapes, which the second loop reads. Unlike in
    // interface_coordinates no columns are exchanged, so the first ni shapes themselves must be
    // independent at the interface.
    imsl_ls::dlftrg(ni, gmat.data(), ni, gmat.data(), ni, ipvt.data());
    require_status(se, imsl::iercd(), stage, "LU factorisation of the interface values of the first shapes");
    std::vector<double> rhs(static_cast<std::size_t>(ni)), x(static_cast<std::size_t>(ni));
    for (int i = 1; i <= ni; ++i) {
        std::fill(rhs.begin(), rhs.end(), 0.0);
        rhs[static_cast<std::size_t>(i - 1)] = 1.0;
        imsl_ls::dlfsrg(ni, gmat.data(), ni, ipvt.data(), rhs.data(), 1, x.data());
        require_status(se, imsl::iercd(), stage, "solution with the interface values");
        for (int r = 1; r <= ni; ++r) t(r, i) = x[static_cast<std::size_t>(r - 1)];
    }
    // Each further shape keeps factor 1 and gets as much of the first ni shapes as cancels its
    // interface values. Example with ni = 1 and interface values [2 6]: t has the rows [0.5 -3]
    // and [0 1], giving 2 x 0.5 = 1 for the first column and 6 - 2 x 3 = 0 for the second.
    for (int j = ni + 1; j <= ns; ++j) {
        for (int r = 1; r <= ni; ++r) rhs[static_cast<std::size_t>(r - 1)] = -gmat(r, j);
        imsl_ls::dlfsrg(ni, gmat.data(), ni, ipvt.data(), rhs.data(), 1, x.data());
        require_status(se, imsl::iercd(), stage, "solution with the interface values");
        for (int r = 1; r <= ni; ++r) t(r, j) = x[static_cast<std::size_t>(r - 1)];
        t(j, j) = 1.0;
    }
    se.rmatr.allocate(nd, ns);
    se.rmatr.fill(0.0);
    // rmatr = shapes times t. The zeros of t, among them nearly all entries below row ni, are
    // skipped.
    for (int j = 1; j <= ns; ++j)
        for (int k = 1; k <= ns; ++k) {
            const double f = t(k, j);
            if (f == 0.0) continue;
            for (int i = 1; i <= nd; ++i) se.rmatr(i, j) += se.shapes(i, k) * f;
        }
}

// ---- Interface frame and rigid-body transformation --------------------------------------

void interface_frame(superelement_type& se) {
    // The frame name governs the whole stage: without it neither the rotation of axes nor the
    // rigid-body transformation is applied.
    if (count_of(se.iface_global_dofs) == 0 || trimmed(se.csys_body_iface_nodes).empty()) return;
    matrix& r = se.rmatr;
    int nd = rows_of(r);
    const int ns = cols_of(r);
    // The body interface entries in the order of their interface DOFs (the
    // structure's body order), so that columns 6i-5 .. 6i belong to entry i.
    std::vector<std::string> names;
    {
        // set_up numbers the interface DOFs with the same nesting, bodies outside and list entries
        // inside. The two must stay alike, or the six columns of one node would be turned with the
        // axes of another.
        structur_type& st = structure();
        const int nbi = std::min(se.nbody_iface, count_of(se.body_iface_node));
        for (int b = 1; b <= st.nbody; ++b)
            for (int j = 1; j <= nbi; ++j)
                if (trimmed(se.body_iface_body(j)) == trimmed(st.body(b).name)) names.push_back(se.body_iface_body(j));
    }
    const int n = static_cast<int>(names.size());
    const double one = 1.0, zero = 0.0;
    int three = 3, six = 6;
    auto amat_of = [](body_type& b) {
        matrix a;
        a.allocate(3, 3);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) a(i, j) = b.amat(i, j);
        return a;
    };
    const bool global = trimmed(se.csys_body_iface_nodes) == "global";
    // dgemm may not read and write the same columns, so the products read from a copy; it is
    // renewed before the second pass, which has to start from the result of the first.
    matrix ttmp = r;
    // Only the three rotation columns of a node are turned with its own body's matrix; for node 2
    // these are columns 10 .. 12. The translation columns 7 .. 9 stay as they are.
    for (int i = 1; i <= n && nd >= 1; ++i) {
        matrix a = amat_of(body_named(names[static_cast<std::size_t>(i - 1)]));
        dgemm_("N", "T", &nd, &three, &three, &one, &ttmp(1, 6 * i - 2), &nd, a.data(), &three, &zero,
               &r(1, 6 * i - 2), &nd);
    }
    matrix aref;
    if (!global) {
        // Now translations and rotations are both turned, all nodes with the same matrix, so the
        // interface coordinates share the axes of the named body.
        ttmp = r;
        aref = amat_of(first_body_of_main(se.csys_body_iface_nodes));
        for (int i = 1; i <= n && nd >= 1; ++i)
            for (int c : {6 * i - 5, 6 * i - 2})
                dgemm_("N", "N", &nd, &three, &three, &one, &ttmp(1, c), &nd, aref.data(), &three, &zero, &r(1, c),
                       &nd);
    } else {
        // For global axes no second turn is needed; the unit matrix just lets the lever arms below
        // use the same formula.
        aref.allocate(3, 3);
        aref.fill(0.0);
        for (int i = 1; i <= 3; ++i) aref(i, i) = 1.0;
    }
    (void)ns;
    if (!se.use_rigid_body_transformation) return;
    if (n < 2) {
        input_tools::log_text("*** WARNING *** Too few interface nodes defined for applying rigid body transformation");
        return;
    }
    // Makes the first six reduced coordinates move all body interface nodes together as a rigid
    // body, led by the first node. The coordinates of the other nodes then measure their motion
    // relative to that. ttmp is reused as the sum of the contributions of nodes 2 .. n, so it
    // starts from zero.
    ttmp.allocate(std::max(nd, 1), 6);
    ttmp.fill(0.0);
    matrix tmat;
    tmat.allocate(6, 6);
    tmat.fill(0.0);
    for (int i = 1; i <= 6; ++i) tmat(i, i) = 1.0;
    body_type& b1 = body_named(names[0]);
    const vec3 r1{b1.r(1), b1.r(2), b1.r(3)};
    for (int i = 2; i <= n; ++i) {
        body_type& bi = body_named(names[static_cast<std::size_t>(i - 1)]);
        vec3 dg{bi.r(1) - r1(1), bi.r(2) - r1(2), bi.r(3) - r1(3)};
        vec3 dr{};
        // The distance between the nodes' bodies is expressed in the reference axes with the
        // transpose of aref, because the columns of r already refer to those axes.
        for (int a = 1; a <= 3; ++a) dr(a) = aref(1, a) * dg(1) + aref(2, a) * dg(2) + aref(3, a) * dg(3);
        const mat33 sm = utils::asymmat(dr);
        // tmat stays a unit matrix apart from this block, which is rewritten for each node. It
        // adds the translation of node i caused by a rotation of the first node over the lever
        // arm.
        for (int a = 1; a <= 3; ++a)
            for (int b = 1; b <= 3; ++b) tmat(a, 3 + b) = -sm(a, b);
        // The factor one on the target makes this a sum over the nodes. r is only read here, so
        // each contribution uses the unchanged columns of its node.
        if (nd >= 1)
            dgemm_("N", "N", &nd, &six, &six, &one, &r(1, 6 * i - 5), &nd, tmat.data(), &six, &one, ttmp.data(),
                   &nd);
    }
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= nd; ++i) r(i, j) += ttmp(i, j);
}

// ---- Reduced matrices -------------------------------------------------------------------

void reduced_matrices(superelement_type& se) {
    // Projects the full system matrices on the reduced coordinates, after taking out the
    // contributions the user excluded. rmatr must be final by now, including the changes of
    // interface_frame.
    modalsys::modalsys_type& sys = se.modal_system;
    structur_type& st = structure();
    const int nb = count_of(sys.ibody_subset);
    if (se.exclude_mhyd) {
        int o = 0;
        for (int i = 1; i <= nb; ++i) {
            body_type& b = st.body(sys.ibody_subset(i));
            const int n = b.ntot;
            modalsys::modal_member_type& mb = sys.modal_bodies(i);
            // mb.m is a view on the body's diagonal block of gm, so the subtraction changes gm
            // itself. Running this stage twice on one system would subtract twice. A body without
            // DOFs gets the start of the matrix as its address, so that no index beyond the end is
            // formed.
            mb.m = mat_view{n >= 1 ? &(*sys.gm)(o + 1, o + 1) : sys.gm->data(), std::max(sys.ndof, 1), n, n};
            if (b.mhyd.allocated())
                for (int c = 1; c <= n; ++c)
                    for (int r = 1; r <= n; ++r) mb.m(r, c) -= b.mhyd(r, c);
            // The offset advances for bodies without mhyd too, as the blocks follow each other in
            // the order of ibody_subset.
            o += n;
        }
    }
    if (se.exclude_kadd) {
        int o = 0;
        for (int i = 1; i <= nb; ++i) {
            body_type& b = st.body(sys.ibody_subset(i));
            const int n = b.ntot;
            modalsys::modal_member_type& mb = sys.modal_bodies(i);
            // Same scheme on gk. Two contributions may come off here: the body's own kadd and the
            // one attached to the member, each only if present.
            mb.k = mat_view{n >= 1 ? &(*sys.gk)(o + 1, o + 1) : sys.gk->data(), std::max(sys.ndof, 1), n, n};
            if (b.kadd.allocated())
                for (int c = 1; c <= n; ++c)
                    for (int r = 1; r <= n; ++r) mb.k(r, c) -= b.kadd(r, c);
            if (mb.kadd.associated())
                for (int c = 1; c <= n; ++c)
                    for (int r = 1; r <= n; ++r) mb.k(r, c) -= mb.kadd(r, c);
            o += n;
        }
    }
    int nd = sys.ndof, ns = se.nshapes;
    const double one = 1.0, zero = 0.0;
    matrix w;
    w.allocate(nd, ns);
    // Each result is rmatr' G rmatr, formed through w. The matrices used are the ndof x ndof ones,
    // not those in independent coordinates, because rmatr expands to all DOFs.
    for (auto [g, out] : {std::pair{sys.gm.get(), &se.mr}, std::pair{sys.gc.get(), &se.cr},
                          std::pair{sys.gk.get(), &se.kr}}) {
        out->allocate(ns, ns);
        out->fill(0.0);
        if (nd < 1 || ns < 1) continue;
        dgemm_("N", "N", &nd, &ns, &nd, &one, g->data(), &nd, se.rmatr.data(), &nd, &zero, w.data(), &nd);
        dgemm_("T", "N", &ns, &ns, &nd, &one, se.rmatr.data(), &nd, w.data(), &nd, &zero, out->data(), &ns);
    }
}

// ---- Output-node transformation ---------------------------------------------------------

void output_transformation(superelement_type& se) {
    // Builds, for each output node, six rows that give the element end loads per unit of each
    // reduced coordinate: rows of the element stiffness times the matching rows of rmatr. Output k
    // fills rows 6k - 5 .. 6k, so the second output starts at row 7.
    structur_type& st = structure();
    const int nout = count_of(se.output_node);
    const int ns = se.nshapes;
    se.output_t.allocate(6 * nout, ns);
    se.output_t.fill(0.0);
    for (int k = 1; k <= nout; ++k) {
        // s adds up the DOFs of the bodies passed by, so at the match it is the number of system
        // DOFs ahead of the body.
        int s = 0, found = 0;
        for (int b = 1; b <= st.nbody; ++b) {
            if (trimmed(st.body(b).name) == trimmed(se.output_body(k))) {
                found = b;
                break;
            }
            s += st.body(b).ntot;
        }
        if (found == 0) continue;
        body_type& b = st.body(found);
        const int n = se.output_node(k), e = b.nelem;
        // Rows of the element stiffness and the first system row of its DOFs.
        int el, r0, c0, row0;
        // A node takes the element that starts at it, except the last node, which takes the end of
        // the last element. In a body of 3 elements node 3 uses element 3, rows 1 .. 6, and node 4
        // uses the same element, rows 7 .. 12; both read system DOFs s + 13 .. s + 24. Node 1 uses
        // only columns 7 .. 12 of element 1, which go with DOFs s + 7 .. s + 12.
        if (n <= 1) {
            el = 1, r0 = 1, c0 = 7, row0 = s + 6;
        } else if (n <= e) {
            el = n, r0 = 1, c0 = 1, row0 = s + 6 * n - 6;
        } else {
            el = e, r0 = 7, c0 = 1, row0 = s + 6 * e - 6;
        }
        const matrix& kb = b.elem(el).kbody;
        const int ncols = n <= 1 ? 6 : 12;
        for (int j = 1; j <= ns; ++j)
            for (int a = 1; a <= 6; ++a) {
                double sum = 0.0;
                for (int c = 1; c <= ncols; ++c) sum += kb(r0 + a - 1, c0 + c - 1) * se.rmatr(row0 + c, j);
                se.output_t(6 * (k - 1) + a, j) = sum;
            }
    }
}

// ---- checks at the start of a build ------------------------------------------------------

void check_lists(superelement_type& se) {
    // Runs after the first definition of the system, as the limits depend on nind. The stages
    // index arrays with the listed numbers without testing them again, apart from internal_shapes.
    const modalsys::modalsys_type& sys = se.modal_system;
    const int ni = count_of(se.iface_global_dofs);
    const int nq = sys.nind;
    auto range = [&](const farray<int, 1>& list, const char* name, int hi, const char* what) {
        for (int i = 1; i <= count_of(list); ++i)
            if (list(i) < 1 || list(i) > hi)
                build_error(se, std::string(name) + ": shape number " + std::to_string(list(i)) + " outside 1 .. " +
                                    std::to_string(hi) + " (" + what + ")");
    };
    // interface_coordinates needs at least one independent coordinate per interface DOF to
    // exchange for it.
    if (ni > nq)
        build_error(se, "interface nodes: " + std::to_string(ni) + " interface DOFs but only " + std::to_string(nq) +
                            " independent coordinates");
    range(se.rshape_index, "rigid_shapes", nq, "independent coordinates");
    range(se.sfshape_index, "static_shapes_fixed", ni, "interface DOFs");
    range(se.sshape_index, "static_shapes", ni, "interface DOFs");
    range(se.dshape_index, "eigen_shapes", nq, "independent coordinates");
    if (count_of(se.sfshape_index) > 0 && nq - ni <= 0)
        build_error(se, "static_shapes_fixed: the system has no internal coordinates");
    // static_shapes_free makes at most ni shapes, so a longer list, for instance with repeated
    // numbers, would not get all its columns.
    if (count_of(se.sshape_index) > ni)
        build_error(se, "static_shapes: " + std::to_string(count_of(se.sshape_index)) + " shapes but only " +
                            std::to_string(ni) + " interface DOFs");
    if (se.nof_rigid_modes > nq)
        build_error(se, "nof_rigid_modes: " + std::to_string(se.nof_rigid_modes) + " above the " +
                            std::to_string(nq) + " independent coordinates");
    // gevec has a single column, whatever number the list gives.
    if (count_of(se.gshape_index) > 1)
        build_error(se, "gravity_shapes: one gravity shape is made, " + std::to_string(count_of(se.gshape_index)) +
                            " are listed");
    for (int i = 1; i <= count_of(se.cshape_index); ++i)
        if (se.cshape_index(i) < 1) build_error(se, "internal_shapes: shape number below 1");
}

}  // namespace stages

namespace stages {

// Selects all bodies and external systems, checks the names and nodes of the lists, and turns them
// into system numbers. System DOFs run through the bodies in structure order and then through the
// external systems, and the offsets below count on that order.
void set_up(superelement_type& se) {
    structur_type& st = structure();
    modalsys::modalsys_type& sys = se.modal_system;
    sys.ibody_subset.allocate(st.nbody);
    for (int i = 1; i <= st.nbody; ++i) sys.ibody_subset(i) = i;
    sys.iesys_subset.allocate(esys::nesys);
    for (int i = 1; i <= esys::nesys; ++i) sys.iesys_subset(i) = i;

    // Names of the lists: each must match one body or external system.
    auto matches = [&](const std::string& name, bool body) {
        int n = 0;
        if (body) {
            for (int b = 1; b <= st.nbody; ++b)
                if (trimmed(st.body(b).name) == trimmed(name)) ++n;
        } else {
            for (int e = 1; e <= esys::nesys; ++e)
                if (trimmed(esys::esyss(e).name) == trimmed(name)) ++n;
        }
        return n;
    };
    auto check_names = [&](const farray<std::string, 1>& names, int n, const char* list, bool body) {
        for (int j = 1; j <= n && j <= names.size(1); ++j) {
            const int m = matches(names(j), body);
            if (m != 1)
                build_error(se, std::string(list) + ": the name " + trimmed(names(j)) +
                                    (m == 0 ? " matches no " : " matches several ") +
                                    (body ? "bodies" : "external systems"));
        }
    };
    // The smaller of the stated count and the list length is used here and below, so neither an
    // unfilled list nor a count that is too high leads past the end.
    check_names(se.body_iface_body, std::min(se.nbody_iface, count_of(se.body_iface_node)), "body_iface_nodes", true);
    check_names(se.esys_iface_body, std::min(se.nesys_iface, count_of(se.esys_iface_node)), "esys_iface_nodes", false);
    check_names(se.output_body, count_of(se.output_node), "output", true);
    for (int k = 1; k <= count_of(se.output_node); ++k) {
        for (int b = 1; b <= st.nbody; ++b)
            if (trimmed(st.body(b).name) == trimmed(se.output_body(k))) {
                const int node = se.output_node(k);
                // A body of nelem elements has nelem + 1 nodes. output_transformation would treat
                // a number outside this range as the first or last node without notice.
                if (node < 1 || node > st.body(b).nelem + 1)
                    build_error(se, "output: node " + std::to_string(node) + " outside body " +
                                        trimmed(se.output_body(k)));
            }
    }
    for (int j = 1; j <= std::min(se.nbody_iface, count_of(se.body_iface_node)); ++j)
        for (int b = 1; b <= st.nbody; ++b)
            if (trimmed(st.body(b).name) == trimmed(se.body_iface_body(j))) {
                const int node = se.body_iface_node(j);
                if (node < 1 || node > st.body(b).nelem + 1)
                    build_error(se, "body_iface_nodes: node " + std::to_string(node) + " outside body " +
                                        trimmed(se.body_iface_body(j)));
            }
    for (int j = 1; j <= std::min(se.nesys_iface, count_of(se.esys_iface_node)); ++j)
        for (int e = 1; e <= esys::nesys; ++e)
            if (trimmed(esys::esyss(e).name) == trimmed(se.esys_iface_body(j))) {
                const int node = se.esys_iface_node(j);
                // For an external system the node number is directly one of its DOFs, hence the
                // limit ndof.
                if (node < 1 || node > esys::esyss(e).ndof)
                    build_error(se, "esys_iface_nodes: node " + std::to_string(node) + " outside external system " +
                                        trimmed(se.esys_iface_body(j)));
            }

    // Interface DOFs, in the order of the bodies and external systems.
    const int nbi = std::min(se.nbody_iface, count_of(se.body_iface_node));
    const int nei = std::min(se.nesys_iface, count_of(se.esys_iface_node));
    // Six DOFs per body node and one per external-system node. The name checks above guarantee one
    // match per entry, so k ends exactly at this size; a name with no match would leave entries
    // unset.
    se.iface_global_dofs.allocate(6 * std::max(nbi, 0) + std::max(nei, 0));
    int k = 0, o = 0;
    // The order follows the structure, not the input list. If 24 DOFs lie ahead of a body, its
    // node 2 gives system DOFs 24 + 6 + 1 = 31 up to 36.
    for (int i = 1; i <= st.nbody; ++i) {
        body_type& b = st.body(i);
        for (int j = 1; j <= nbi; ++j)
            if (trimmed(se.body_iface_body(j)) == trimmed(b.name))
                for (int m = 1; m <= 6; ++m) se.iface_global_dofs(++k) = o + 6 * (se.body_iface_node(j) - 1) + m;
        o += b.ntot;
    }
    // o is not reset: the external systems are numbered on from the last body DOF.
    for (int i = 1; i <= esys::nesys; ++i) {
        esys_type& e = esys::esyss(i);
        for (int j = 1; j <= nei; ++j)
            if (trimmed(se.esys_iface_body(j)) == trimmed(e.name)) se.iface_global_dofs(++k) = o + se.esys_iface_node(j);
        o += std::max(e.ndof, 0);
    }

    // Excluded main bodies and external systems.
    const int nxb = std::min(se.nexclude_body, se.exclude_body.allocated() ? se.exclude_body.size(1) : 0);
    // A main body can consist of several bodies, so a first pass adds up their number for the
    // allocation and a second one fills in the body numbers.
    int total = 0;
    for (int i = 1; i <= nxb; ++i)
        total += topologi_mainbody_typesnvars::get_main_body_input_by_name(trimmed(se.exclude_body(i))).nbodies;
    se.exclude_ibody.allocate(total);
    int p = 0;
    for (int i = 1; i <= nxb; ++i) {
        auto& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name(trimmed(se.exclude_body(i)));
        for (int j = 1; j <= mb.nbodies; ++j) se.exclude_ibody(p + j) = mb.body_nr_vec(j);
        p += mb.nbodies;
    }
    const int nxe = std::min(se.nexclude_esys, se.exclude_esys.allocated() ? se.exclude_esys.size(1) : 0);
    se.exclude_iesys.allocate(nxe);
    se.exclude_iesys.fill(0);
    for (int i = 1; i <= nxe; ++i) {
        const std::string name = trimmed(se.exclude_esys(i));
        int found = 0;
        for (int j = 1; j <= esys::nesys; ++j)
            if (trimmed(esys::esyss(j).name) == name) {
                // The first match is stored and the search goes on, so that found shows whether
                // the name is missing or ambiguous; both stop the run.
                if (se.exclude_iesys(i) == 0) se.exclude_iesys(i) = j;
                ++found;
            }
        if (found == 0) {
            input_tools::log_text("*** ERROR *** Excluded ESYS " + name + " not found !");
            input_tools::stop_run();
        }
        if (found > 1) build_error(se, "exclude_esys: the name " + name + " matches several external systems");
    }

}

}  // namespace stages

// Runs the build once. set_up comes before the definition of the system because it chooses the
// subsets, and check_lists after it because it needs nind. Stages on the free system go first, the
// two clamped ones after them, then the combination of the shapes and the products of rmatr.
void superelement_initialise(superelement_type& se, double time) {
    if (se.built || se.init_at > time) return;
    // Set before the stages, so that a later call returns at once; the failures reported by the
    // stages stop the run, so there is no second attempt.
    se.built = true;
    modalsys::modalsys_type& sys = se.modal_system;
    stages::set_up(se);
    modalsys::modalsys_defsys(sys);
    stages::check_lists(se);

    const int ni = count_of(se.iface_global_dofs);
    // Has to precede the shape stages: they expand with the rmat it leaves, and
    // static_shapes_fixed reads k by the split it makes.
    if (ni > 0) stages::interface_coordinates(se);
    stages::rigid_shapes(se);
    stages::static_shapes_fixed(se);
    stages::static_shapes_free(se);
    stages::eigen_shapes(se);
    stages::internal_shapes(se);
    stages::gravity_shape(se);
    stages::shape_set(se);
    stages::interface_frame(se);
    stages::excluded_rows_and_shape_file(se);
    stages::reduced_matrices(se);
    stages::semi_full_file(se);
    stages::output_transformation(se);
    stages::data_file(se);
    // The step at which the superelement is built also gets its load vector, as the first one
    // after the data file has been started.
    superelement_update(se);
}

}  // namespace superelement
