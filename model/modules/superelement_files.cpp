// The files of a superelement build: excluded rows and the shape file,
// the semi-full system file and the data file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "NUM_LIB/source/lapack_prototypes.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/superelement.h"
#include "model/modules/utils.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace superelement {

namespace {

using matrix = farray<double, 2>;

// An unallocated list counts as empty, so loops over optional lists such as the excluded bodies or
// the output nodes run zero times.
int count_of(const farray<int, 1>& x) { return x.allocated() ? x.size(1) : 0; }
std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// Cuts or blank-pads the name to exactly 256 characters, which gives the name column of the shape
// file a constant width.
std::string name256(const std::string& name) {
    std::string n = name.substr(0, 256);
    n.resize(256, ' ');
    return n;
}

std::string field(double x) { return ffmt::e(x, 15, 6); }

// Opens a file for writing on a free unit; a file that cannot be opened
// stops the run with an error line.
int open_out(const superelement_type& se, const std::string& path) {
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open_regular_write(unit, path) != 0) {
        input_tools::log_text("*** ERROR *** Superelement " + trimmed(se.name) + ": cannot open file " + path);
        input_tools::stop_run();
    }
    return unit;
}

// Writes the four bytes as they lie in memory, without a length marker; a reader must know the
// order and size of the items.
void put_int(int unit, std::int32_t v) { units::write_bytes(unit, &v, sizeof v); }
// The values go out in memory order, which for a matrix is column by column. With n = 0 nothing is
// written and p is not used.
void put_reals(int unit, const double* p, std::size_t n) {
    if (n > 0) units::write_bytes(unit, p, n * sizeof(double));
}

// Zeroes the rows of the excluded bodies and external systems.
void zero_excluded(const superelement_type& se, matrix& x) {
    const modalsys::modalsys_type& sys = se.modal_system;
    const int nc = x.allocated() ? x.size(2) : 0;
    // nindex(d) gives the row of x that holds degree of freedom d of the member; that row is
    // cleared in every column. An unallocated x gives nc = 0, so it is left untouched.
    auto zero_rows = [&](const modalsys::modal_member_type& m) {
        for (int d = 1; d <= m.nindex.size(); ++d)
            for (int j = 1; j <= nc; ++j) x(m.nindex(d), j) = 0.0;
    };
    // The exclusion entries index modal_bodies and modal_esyss directly. They are therefore
    // positions within the subset lists, not the numbers that st.body or esys::esyss take.
    for (int i = 1; i <= count_of(se.exclude_ibody); ++i) zero_rows(sys.modal_bodies(se.exclude_ibody(i)));
    for (int i = 1; i <= count_of(se.exclude_iesys); ++i) zero_rows(sys.modal_esyss(se.exclude_iesys(i)));
}

// Multiplies v by the orientation matrix amat, which turns body-frame components into the frame of
// the body position qall(1..3).
vec3 amul(const body_type& b, const vec3& v) {
    vec3 r{};
    for (int i = 1; i <= 3; ++i) r(i) = b.amat(i, 1) * v(1) + b.amat(i, 2) * v(2) + b.amat(i, 3) * v(3);
    return r;
}

// Body-frame position of body node k (0 = first node of element 1).
vec3 node_position(const body_type& b, int k) {
    // Node k >= 1 is the end of element k, r1 + r12. Node 0 has no element of its own, so it takes
    // r1 of element 1; the body must therefore have at least one element. For example, k = 0 and k
    // = 1 both read element 1, the latter adding r12.
    const auto& g = b.elem(std::max(k, 1)).geometry;
    vec3 p{};
    for (int i = 1; i <= 3; ++i) p(i) = g.r1(i) + (k >= 1 ? g.r12(i) : 0.0);
    return p;
}

}  // namespace

namespace stages {

// ---- Excluded rows and shape file -------------------------------------------------------

void excluded_rows_and_shape_file(superelement_type& se) {
    // The rows are cleared in se.rmatr itself and before the file name is tested, so the exclusion
    // takes effect even when no shape file is requested.
    zero_excluded(se, se.rmatr);
    const std::string file = trimmed(se.write_shapes);
    if (file.find_first_not_of(' ') == std::string::npos) return;
    structur_type& st = *structure_typesnvars::gpstrc;
    const modalsys::modalsys_type& sys = se.modal_system;
    genout_tools2::create_dirs_of_model_path(file);
    se.data_unit = open_out(se, file);
    const int unit = se.data_unit;
    const matrix& r = se.rmatr;
    for (int j = 1; j <= se.nshapes; ++j) {
        units::write_line(unit, "mode " + ffmt::i(j, 12));
        for (int ib = 1; ib <= count_of(sys.ibody_subset); ++ib) {
            const body_type& b = st.body(sys.ibody_subset(ib));
            // The first row of this body in rmatr. The node loop reads rows s to s + 6n - 1, so
            // the rows of a body must be consecutive.
            const int s = sys.modal_bodies(ib).nindex.size() >= 1 ? sys.modal_bodies(ib).nindex(1) : 1;
            // Six degrees of freedom per node, with node 0 included: ntot = 18 gives nodes 0, 1
            // and 2.
            const int n = b.ntot / 6;
            const vec3 q{b.qall(1), b.qall(2), b.qall(3)};
            for (int k = 0; k < n; ++k) {
                vec3 xloc{}, t{}, rot{};
                const vec3 p = node_position(b, k);
                const vec3 ap = amul(b, p);
                for (int i = 1; i <= 3; ++i) xloc(i) = q(i) + ap(i);
                const vec3 dr{r(s, j), r(s + 1, j), r(s + 2, j)};
                const vec3 dt{r(s + 3, j), r(s + 4, j), r(s + 5, j)};
                // The first six rows are the motion of the body's reference node: dr is used as it
                // stands, dt is in body axes and needs amat. Node 0 must be treated apart, because
                // with k = 0 the node rows would be these same rows and the motion would be
                // counted twice.
                if (k == 0) {
                    t = dr;
                    rot = amul(b, dt);
                } else {
                    const vec3 du{r(s + 6 * k, j), r(s + 6 * k + 1, j), r(s + 6 * k + 2, j)};
                    const vec3 dphi{r(s + 6 * k + 3, j), r(s + 6 * k + 4, j), r(s + 6 * k + 5, j)};
                    // Linearised motion of a node: the reference rotation moves it by dt x p, its
                    // own displacement du is added in body axes, and the sum is turned by amat
                    // before dr is added. The rotations dt and dphi are simply summed, which holds
                    // for small angles.
                    vec3 c = utils::crossprod(dt, p);
                    for (int i = 1; i <= 3; ++i) c(i) += du(i);
                    const vec3 ac = amul(b, c);
                    vec3 sum{};
                    for (int i = 1; i <= 3; ++i) {
                        t(i) = dr(i) + ac(i);
                        sum(i) = dt(i) + dphi(i);
                    }
                    rot = amul(b, sum);
                }
                std::string l;
                for (int i = 1; i <= 3; ++i) l += field(xloc(i));
                for (int i = 1; i <= 3; ++i) l += field(t(i));
                for (int i = 1; i <= 3; ++i) l += field(rot(i));
                units::write_line(unit, l + "  " + name256(b.name));
            }
        }
        // The external system rows are written from a single column over the whole system;
        // nindex(1) tells where the system's rows start in it.
        farray<double, 1> col;
        col.allocate(std::max(sys.ndof, 0));
        for (int i = 1; i <= sys.ndof; ++i) col(i) = r(i, j);
        for (int ie = 1; ie <= count_of(sys.iesys_subset); ++ie) {
            const esys_type& e = esys::esyss(sys.iesys_subset(ie));
            // A system without degrees of freedom has no nindex(1) to read.
            if (e.ndof < 1) continue;
            superelement_write_esys_rows(unit, e, col, sys.modal_esyss(ie).nindex(1));
        }
    }
    units::close(unit);
}

// ---- Semi-full system file --------------------------------------------------------------

void semi_full_file(superelement_type& se) {
    const std::string file = trimmed(se.write_semi_full);
    if (file.find_first_not_of(' ') == std::string::npos) return;
    structur_type& st = *structure_typesnvars::gpstrc;
    modalsys::modalsys_type& sys = se.modal_system;
    int nd = sys.ndof, nq = sys.nind;
    // The exclusion is applied to t, which serves the matrix products and is written below. The
    // nodal transformation further down is built from sys.rmat instead.
    matrix t = sys.rmat;
    zero_excluded(se, t);
    const int unit = open_out(se, file);
    put_int(unit, nq);
    const double one = 1.0, zero = 0.0;
    matrix w, p;
    w.allocate(nd, nq);
    p.allocate(nq, nq);
    // Reduces gm, gc and gk in that order to t^T g t. First w = g t (nd x nq), then p = t^T w (nq
    // x nq). With nd = 12 and nq = 3, w is 12 x 3 and nine values are written per matrix.
    for (auto* g : {sys.gm.get(), sys.gc.get(), sys.gk.get()}) {
        // Keeps the file layout intact when nd is 0: the products are skipped, but nq x nq zeros
        // are still written.
        p.fill(0.0);
        if (nd >= 1 && nq >= 1) {
            dgemm_("N", "N", &nd, &nq, &nd, &one, g->data(), &nd, t.data(), &nd, &zero, w.data(), &nd);
            dgemm_("T", "N", &nq, &nq, &nd, &one, t.data(), &nd, w.data(), &nd, &zero, p.data(), &nq);
        }
        put_reals(unit, p.data(), static_cast<std::size_t>(nq) * static_cast<std::size_t>(nq));
    }
    put_int(unit, nd);
    put_reals(unit, t.data(), static_cast<std::size_t>(nd) * static_cast<std::size_t>(nq));

    // Configuration: node positions and rotations; the rotations of every
    // node are those of the body frame.
    std::vector<double> c(static_cast<std::size_t>(std::max(nd, 0)), 0.0);
    // Offset of the current member in c. Bodies come first, then external systems, both in subset
    // order; their sizes together must not exceed nd, the length of c.
    int pos = 0;
    for (int ib = 1; ib <= count_of(sys.ibody_subset); ++ib) {
        const body_type& b = st.body(sys.ibody_subset(ib));
        const int n = b.ntot / 6;
        const vec3 rot = amul(b, vec3{b.qall(4), b.qall(5), b.qall(6)});
        for (int k = 0; k < n; ++k) {
            const vec3 ap = amul(b, node_position(b, k));
            for (int i = 1; i <= 3; ++i) {
                // c is zero-based: with pos = 0, node 1 puts its position in c[6] to c[8] and its
                // rotation in c[9] to c[11].
                c[static_cast<std::size_t>(pos + 6 * k + i - 1)] = b.qall(i) + ap(i);
                c[static_cast<std::size_t>(pos + 6 * k + 3 + i - 1)] = rot(i);
            }
        }
        pos += 6 * n;
    }
    for (int ie = 1; ie <= count_of(sys.iesys_subset); ++ie) {
        const esys_type& e = esys::esyss(sys.iesys_subset(ie));
        for (int i = 1; i <= e.ndof; ++i) c[static_cast<std::size_t>(pos + i - 1)] = e.qall(i);
        pos += std::max(e.ndof, 0);
    }
    put_reals(unit, c.data(), c.size());

    // Nodal transformation.
    matrix nmat;
    nmat.allocate(nd, nq);
    nmat.fill(0.0);
    int off = 0;
    for (int ib = 1; ib <= count_of(sys.ibody_subset); ++ib) {
        const body_type& b = st.body(sys.ibody_subset(ib));
        int d = b.ntot;
        const int n = d / 6;
        // bm turns the body's own degrees of freedom into motions of its nodes, using the same
        // linearised relation as the shape file, in matrix form.
        matrix bm;
        bm.allocate(d, d);
        bm.fill(0.0);
        // Node 0: translations pass through unchanged and rotations are turned by amat.
        for (int i = 1; i <= 3; ++i) {
            bm(i, i) = 1.0;
            for (int j = 1; j <= 3; ++j) bm(3 + i, 3 + j) = b.amat(i, j);
        }
        for (int k = 1; k < n; ++k) {
            const mat33 s = utils::asymmat(node_position(b, k));
            for (int i = 1; i <= 3; ++i) {
                // Every further node also follows the translation of the reference node, in
                // addition to its own terms in columns 6k + 1 to 6k + 6.
                bm(6 * k + i, i) = 1.0;
                for (int j = 1; j <= 3; ++j) {
                    double as = 0.0;
                    for (int m = 1; m <= 3; ++m) as += b.amat(i, m) * s(m, j);
                    // The lever-arm term amat (dt x p). The sign is negative because s multiplies
                    // dt from the left as p x dt, and dt x p = -(p x dt).
                    bm(6 * k + i, 3 + j) = -as;
                    bm(6 * k + i, 6 * k + j) = b.amat(i, j);
                    bm(6 * k + 3 + i, 3 + j) = b.amat(i, j);
                    bm(6 * k + 3 + i, 6 * k + 3 + j) = b.amat(i, j);
                }
            }
        }
        // Multiplies just this body's block of rows: the pointers start at row off + 1 while the
        // leading dimension stays nd. With off = 12 and d = 18, rows 13 to 30 are handled. An
        // empty block is skipped, since it has no first element to point to.
        if (d >= 1 && nq >= 1)
            dgemm_("n", "n", &d, &nq, &d, &one, bm.data(), &d, &sys.rmat(off + 1, 1), &nd, &zero, &nmat(off + 1, 1),
                   &nd);
        off += d;
    }
    // The rows after the bodies belong to the external systems and are copied unchanged, as no
    // node relation applies to them.
    for (int i = off + 1; i <= nd; ++i)
        for (int j = 1; j <= nq; ++j) nmat(i, j) = sys.rmat(i, j);
    put_reals(unit, nmat.data(), static_cast<std::size_t>(nd) * static_cast<std::size_t>(nq));
    units::close(unit);
}

// ---- Data file --------------------------------------------------------------------------

void data_file(superelement_type& se) {
    const std::string fmt = trimmed(se.data_format);
    // The comparison is exact and in lower case; with any other value no data file is created.
    if (fmt != "binary" && fmt != "ascii") return;
    const std::string path = trimmed(se.name) + ".dat";
    genout_tools2::create_dirs_of_model_path(trimmed(se.name));
    se.data_unit = open_out(se, path);
    const int unit = se.data_unit;
    const int ns = se.nshapes;
    // Six output channels per output node, which is the row count of output_t.
    const int nch = 6 * count_of(se.output_node);
    if (fmt == "binary") {
        put_int(unit, ns);
        // Order of the binary file: ns, the three ns x ns matrices, nch, then output_t with nch
        // rows and ns columns. The matrices go out by columns, whereas the ascii form writes them
        // by rows.
        for (const matrix* x : {&se.mr, &se.cr, &se.kr})
            put_reals(unit, x->data(), static_cast<std::size_t>(ns) * static_cast<std::size_t>(ns));
        put_int(unit, nch);
        put_reals(unit, se.output_t.data(), static_cast<std::size_t>(nch) * static_cast<std::size_t>(ns));
    } else {
        auto rows = [&](const matrix& x, int nr) {
            for (int i = 1; i <= nr; ++i) {
                std::string l;
                for (int j = 1; j <= ns; ++j) {
                    l += field(x(i, j));
                    // Wraps a row after 30 values. The test j < ns prevents an empty extra line
                    // when ns is a multiple of 30: ns = 60 gives two lines of 30, ns = 65 gives
                    // lines of 30, 30 and 5.
                    if (j % 30 == 0 && j < ns) {
                        units::write_line(unit, l);
                        l.clear();
                    }
                }
                units::write_line(unit, l);
            }
        };
        units::write_line(unit, "Number of Mode Shapes: nshapes");
        units::write_line(unit, ffmt::i(ns, 5, 2));
        units::write_line(unit, "Generalized Mass Matrix: M");
        rows(se.mr, ns);
        units::write_line(unit, "Generalized Damping Matrix: C");
        rows(se.cr, ns);
        units::write_line(unit, "Generalized Stiffness Matrix: K");
        rows(se.kr, ns);
        units::write_line(unit, "Number of Output Channels: noutput");
        units::write_line(unit, ffmt::i(nch, 5, 2));
        units::write_line(unit, "Generalized Transformation Matrix: T");
        rows(se.output_t, nch);
        units::write_line(unit, "Generalized Force: F");
    }
    // The unit is flushed but stays open, with its number kept in se.data_unit, so that writing
    // can continue after what is already in the file.
    units::flush(unit);
}

}  // namespace stages

}  // namespace superelement
