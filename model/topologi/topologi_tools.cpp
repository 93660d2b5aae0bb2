#include "model/topologi/topologi_tools.h"

#include <cmath>
#include <complex>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "imsl.h"
#include "imsl_ev.h"
#include "imsl_ls.h"
#include "lapack_prototypes.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools2.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/modules/body.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace topologi_tools {

namespace {

std::tm wall_clock() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
}

}  // namespace

std::tm (*local_time)() = wall_clock;

namespace {

const std::string separator(168, '_');

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// The first w characters of a text, filled with blanks to w.
std::string left(std::string_view s, std::size_t w) {
    std::string out(s.substr(0, std::min(w, s.size())));
    out.resize(w, ' ');
    return out;
}

void put(int unit, std::string_view line) { units::write_line(unit, line); }

// Opens a text report under the trimmed name (its folders created first) and
// writes the common header with the report's title lines. A report that
// cannot be opened ends the run.
// An output file that cannot be opened ends the run with its name (or the
// word that it is blank) and the reason.
[[noreturn]] void open_failure(const std::string& name, int status) {
    logging::log_error_c("Error opening out file " +
                         (name.empty() ? std::string("(blank: no file name given)") : name) + ": " +
                         units::open_failure_text(status));
}

int open_report(std::string_view filename, std::initializer_list<std::string_view> titles) {
    const std::tm now = local_time();
    const std::string name = trimmed(filename);
    genout_tools2::create_dirs_of_model_path(name);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (const int st = units::open(unit, name, units::action::write); st != 0) open_failure(name, st);
    put(unit, "Version ID : " + trimmed(global_vars::global.version));
    put(unit, separator);
    for (std::string_view t : titles) put(unit, t);
    put(unit, separator);
    put(unit, "Time : " + ffmt::i(now.tm_hour, 2, 2) + ":" + ffmt::i(now.tm_min, 2, 2) + ":" + ffmt::i(now.tm_sec, 2, 2));
    put(unit, "Date : " + ffmt::i(now.tm_mday, 2, 2) + ":" + ffmt::i(now.tm_mon + 1, 2, 2) + "." +
                  ffmt::i(now.tm_year + 1900, 4, 4));
    put(unit, separator);
    return unit;
}

// One blank, then the value as d.dddddE+xx in 12 columns.
std::string real_cell(double x) { return " " + ffmt::es(x, 12, 5); }
// One blank, then the integer in 4 columns.
std::string int_cell(int v) { return " " + ffmt::i(v, 4); }

mat33 to_mat33(const farray<double, 2>& a) {
    mat33 m;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = a(i, j);
    return m;
}

vec3 body_origin(const body_type& b) { return vec3{b.qall(1), b.qall(2), b.qall(3)}; }

// Offset of the centre of gravity from the reference point of a 6 x 6 rigid
// mass matrix, in its axes.
vec3 cog_of(const mat66& m) { return vec3{m(2, 6) / m(1, 1), -m(1, 6) / m(1, 1), m(1, 5) / m(1, 1)}; }

// Offset of the centre of gravity from the body frame origin in body axes,
// from the coupling block of the frame mass matrix.
vec3 cog_local(const body_type& b) {
    mat33 mrt;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) mrt(i, j) = b.mrr(i, 3 + j);
    const mat33 local = utils::matmul(utils::transpose(to_mat33(b.amat)), mrt);
    const double m = b.mrr(1, 1);
    return vec3{local(2, 3) / m, -local(1, 3) / m, local(1, 2) / m};
}

// Reference position of node k (1 to nelem+1) in body axes.
vec3 node_position(const body_type& b, int k) {
    if (k == 1) return b.elem(1).geometry.r1;
    const element_geometry_type& g = b.elem(k - 1).geometry;
    return vec3{g.r1(1) + g.r12(1), g.r1(2) + g.r12(2), g.r1(3) + g.r12(3)};
}

}  // namespace

// ---- Beam data ----------------------------------------------------------------------

namespace {

// A group label over three real cells: blank cell, label, blank cell.
std::string group_label(std::string_view label) { return std::string(13, ' ') + ffmt::a(label, 13) + std::string(13, ' '); }

std::string without_trailing_blanks(const std::string& s) { return trimmed(s); }

void orientation_heads(int unit, const char* x, const char* y, const char* z) {
    put(unit, without_trailing_blanks(ffmt::a("nr_l", 5) + ffmt::a("ID", 5) + group_label("Local x-vec") +
                                      group_label("Local y-vec") + group_label("Local z-vec")));
    std::string l = ffmt::a("-", 5) + ffmt::a("-", 5);
    for (int r = 0; r < 3; ++r) l += ffmt::a(x, 13) + ffmt::a(y, 13) + ffmt::a(z, 13);
    put(unit, l);
}

}  // namespace

void write_body_beam_data(structur_type& structure, std::string_view filename) {
    const int unit = open_report(filename, {"Beam element data in used bodies"});
    put(unit, separator);
    const double rad2deg = global_vars::global.rad2deg;
    // The element records carry no identification number of their own (their
    // running number belongs to the element formulation): the column shows 0.
    constexpr int element_id = 0;
    for (int b = 1; b <= structure.nbody; ++b) {
        const body_type& body = structure.body(b);
        put(unit, "Beam data for body number :" + ffmt::i(b, 3) + " with the name :" + trimmed(body.name));

        put(unit, "Element positions in body coordinates:");
        std::string l = ffmt::a("nr_l", 5) + ffmt::a("ID", 5);
        for (const char* h : {"L", "r1_x", "r1_y", "r1_z", "r12_x", "r12_y", "r12_z"}) l += ffmt::a(h, 13);
        put(unit, l);
        l = ffmt::a("-", 5) + ffmt::a("-", 5);
        for (int k = 0; k < 7; ++k) l += ffmt::a("m", 13);
        put(unit, l);
        for (int e = 1; e <= body.nelem; ++e) {
            const element_geometry_type& g = body.elem(e).geometry;
            l = int_cell(e) + int_cell(element_id) + real_cell(g.l);
            for (int i = 1; i <= 3; ++i) l += real_cell(g.r1(i));
            for (int i = 1; i <= 3; ++i) l += real_cell(g.r12(i));
            put(unit, l);
        }

        put(unit, "Element orientation in body coordinates");
        orientation_heads(unit, "x_B", "y_B", "z_B");
        for (int e = 1; e <= body.nelem; ++e) {
            const mat33& v = body.elem(e).geometry.local_vec;
            l = int_cell(e) + int_cell(element_id);
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) l += real_cell(v(i, j));
            put(unit, l);
        }

        put(unit, "Element orientation in global coordinates");
        orientation_heads(unit, "x_G", "y_G", "z_G");
        const mat33 a = to_mat33(body.amat);
        for (int e = 1; e <= body.nelem; ++e) {
            const mat33 v = utils::matmul(a, body.elem(e).geometry.local_vec);
            l = int_cell(e) + int_cell(element_id);
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) l += real_cell(v(i, j));
            put(unit, l);
        }

        l = ffmt::a("nr_l", 5) + ffmt::a("ID", 5);
        for (const char* h : {"M", "x_cg", "y_cg", "ri_x", "ri_y", "XSC", "YSC", "EMOD", "GMOD", "IX", "IY", "IZ", "KX",
                              "KY", "AREA", "STRC_P"})
            l += ffmt::a(h, 13);
        put(unit, l);
        l = ffmt::a("-", 5) + ffmt::a("-", 5);
        for (const char* h : {"kg/m", "m", "m", "m", "m", "m", "m", "N/m^2", "N/m^2", "m^4", "m^4", "m^4", "-", "-",
                              "m^2", "deg"})
            l += ffmt::a(h, 13);
        put(unit, l);
        for (int e = 1; e <= body.nelem; ++e) {
            const element_section_type& s = body.elem(e).section;
            l = int_cell(e) + int_cell(element_id);
            for (double x : {s.m, s.x_cg, s.y_cg, s.ri_x, s.ri_y, s.xsc, s.ysc, s.emod, s.gmod, s.ix, s.iy, s.iz, s.kx,
                             s.ky, s.area, s.strc_p * rad2deg})
                l += real_cell(x);
            put(unit, l);
        }
        put(unit, separator);
    }
    units::close(unit);
}

// ---- Body initial data ----------------------------------------------------------------

void write_body_initial_data(structur_type& structure, std::string_view filename) {
    const int unit = open_report(filename, {"Body initial positions and orientations in global coordinates"});
    auto three = [](double x, double y, double z) { return real_cell(x) + real_cell(y) + real_cell(z); };
    for (int b = 1; b <= structure.nbody; ++b) {
        const body_type& body = structure.body(b);
        const vec3 origin = body_origin(body);
        mat66 mrigid;
        body::body_rigid_global_mass(body, origin, mrigid);
        const vec3 cog = cog_of(mrigid);
        const vec3 cogl = cog_local(body);
        const farray<double, 1>& q = body.qall;
        const farray<double, 1>& qd = body.qalldot;
        const farray<double, 2>& m = body.mrr;
        put(unit, separator);
        put(unit, "Body data for body number :" + ffmt::i(b, 3) + " with the name :" + trimmed(body.name));
        put(unit, left("Body initial position:", 38) + three(q(1), q(2), q(3)));
        put(unit, left("Body initial velocity:", 38) + three(qd(1), qd(2), qd(3)));
        put(unit, left("Body initial rotation velocity vector:", 38) + three(qd(4), qd(5), qd(6)));
        put(unit, left("Body mass     [kg]   :", 38) + real_cell(m(1, 1)));
        put(unit, "Body inertia  [kg m^2]:                 Ixx          Iyy          Izz          Ixy          Ixz"
                  "          Iyz");
        put(unit, std::string(38, ' ') + three(m(4, 4), m(5, 5), m(6, 6)) + three(-m(4, 5), -m(4, 6), -m(5, 6)));
        put(unit, "Body Center of gravity (Gl) [m]:        COG_x        COG_y        COG_z");
        put(unit, std::string(38, ' ') + three(cog(1), cog(2), cog(3)));
        put(unit, "Body Center of gravity (Body) [m]:      COG_x        COG_y        COG_z");
        put(unit, std::string(38, ' ') + three(cogl(1), cogl(2), cogl(3)));
        put(unit, "Body coo orientation (the A-matrix):");
        put(unit, ffmt::a("xvec", 13) + ffmt::a("yvec", 13) + ffmt::a("zvec", 13));
        for (int i = 1; i <= 3; ++i) put(unit, three(body.amat(i, 1), body.amat(i, 2), body.amat(i, 3)));
    }
    put(unit, separator);
    put(unit, "NODE POSITIONS OF BODY NODES IN GLOBAL COORDINATES:");
    put(unit, ffmt::a("Body name", 20) + ffmt::a("node", 8) + ffmt::a("X", 15) + ffmt::a("Y", 15) + ffmt::a("Z", 15));
    put(unit, separator);
    for (int b = 1; b <= structure.nbody; ++b) {
        const body_type& body = structure.body(b);
        if (body.nelem < 1) continue;
        const vec3 origin = body_origin(body);
        for (int k = 1; k <= body.nelem + 1; ++k) {
            const vec3 p = utils::matmul(body.amat, node_position(body, k));
            std::string l = left(body.name, 20) + ffmt::i(k, 8);
            for (int i = 1; i <= 3; ++i) l += ffmt::es(origin(i) + p(i), 15, 6);
            put(unit, l);
        }
    }
    units::close(unit);
}

// ---- Structure inertia ------------------------------------------------------------------

void write_structure_inertia(structur_type& structure, std::string_view filename) {
    const int unit = open_report(filename, {"Structure inertia"});
    mat66 mtot;
    vec3 origin{0.0, 0.0, 0.0};
    mat66 mrigid;
    std::string l = "Body name      ";
    l += ' ';
    for (const char* h : {"mass", "cog_global_x", "cog_global_y", "cog_global_z", "cog_local_x", "cog_local_y",
                          "cog_local_z"})
        l += ffmt::a(h, 14);
    put(unit, l);
    put(unit, separator);
    for (int b = 1; b <= structure.nbody; ++b) {
        const body_type& body = structure.body(b);
        body::body_rigid_global_mass(body, origin, mrigid);
        const vec3 cog = cog_of(mrigid);
        const vec3 cogl = cog_local(body);
        l = left(body.name, 15) + " " + ffmt::e(mrigid(1, 1), 14, 4);
        for (int i = 1; i <= 3; ++i) l += ffmt::e(cog(i), 14, 4);
        for (int i = 1; i <= 3; ++i) l += ffmt::e(cogl(i), 14, 4);
        put(unit, l);
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) mtot(i, j) += mrigid(i, j);
    }
    auto matrix = [&](const char* title) {
        put(unit, separator);
        put(unit, title);
        for (int i = 1; i <= 6; ++i) {
            std::string row = "| ";
            for (int j = 1; j <= 6; ++j) row += ffmt::e(mtot(i, j), 12, 4);
            put(unit, row + " |");
        }
        const vec3 cog = cog_of(mtot);
        put(unit, "COG: ( " + ffmt::e(cog(1), 12, 4) + ffmt::e(cog(2), 12, 4) + ffmt::e(cog(3), 12, 4) + " )");
        return cog;
    };
    origin = matrix("MASS MATRIX REFERRED TO GLOBAL ORIGIN");

    mtot = mat66{};
    for (int b = 1; b <= structure.nbody; ++b) {
        body::body_rigid_global_mass(structure.body(b), origin, mrigid);
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) mtot(i, j) += mrigid(i, j);
    }
    matrix("MASS MATRIX REFERRED TO COG");

    put(unit, separator);
    put(unit, "Hydro added mass (lateral) - if defined");
    // The added mass exists only where the hydrodynamic loads built it.
    if (hydroload_typesnvars::hydro_object) {
        for (int b = 1; b <= structure.nbody; ++b) {
            const body_type& body = structure.body(b);
            if (!body.mhydc.allocated() || !body.mhydcrr.associated()) continue;
            put(unit, left(body.name, 15) + " " + ffmt::e(body.mhydcrr(1, 1), 12, 4));
        }
    }
    units::close(unit);
}

// ---- Body eigenanalysis ------------------------------------------------------------------

namespace {

using zcomplex = std::complex<double>;

// Eigenvalues (-lambda, so that a damped mode has a positive real part) and
// state-space eigenvectors (velocities first, then displacements) of one body.
struct body_eigensolution_type {
    farray<zcomplex, 1> eval;
    farray<zcomplex, 2> evec;
    std::string failure;  // why there are no results; empty when there are
};

bool usable(const farray<double, 2>& a, int n) { return a.allocated() && a.size(1) >= n && a.size(2) >= n; }

// The eigen-solution of one body held at its first node, with its elastic
// mass, damping and stiffness. On failure only the reason is kept.
void body_eigenanalysis(const body_type& body, body_eigensolution_type& sol) {
    const int n = body.nq, nn = 2 * n;
    if (n < 1) return;
    const farray<double, 2>& m = body.mqq;
    const farray<double, 2>& c = body.cqq;
    const farray<double, 2>& k = body.kqq;
    if (!usable(m, n) || !usable(c, n) || !usable(k, n)) {
        sol.failure = "its mass, damping or stiffness matrix is not set";
        return;
    }
    farray<double, 1> tscale;
    tscale.allocate(nn);
    for (int i = 1; i <= n; ++i) {
        const double mi = m(i, i), ki = k(i, i);
        if (!(std::isfinite(mi) && mi != 0.0 && std::isfinite(ki) && ki != 0.0)) {
            sol.failure = "a diagonal entry of its mass or stiffness matrix is zero or not finite";
            return;
        }
        tscale(i) = 1.0 / mi;
        tscale(n + i) = 1.0 / ki;
    }
    farray<double, 2> a, bb, bbinv, q;
    a.allocate(nn, nn);
    bb.allocate(nn, nn);
    bbinv.allocate(nn, nn);
    q.allocate(nn, nn);
    a.fill(0.0);
    bb.fill(0.0);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            a(i, j) = m(i, j);
            a(i, n + j) = c(i, j);
            bb(i, n + j) = k(i, j);
        }
    for (int i = 1; i <= n; ++i) {
        a(n + i, n + i) = 1.0;
        bb(n + i, i) = -1.0;
    }
    for (int j = 1; j <= nn; ++j)
        for (int i = 1; i <= nn; ++i) {
            a(i, j) *= tscale(j);
            bb(i, j) *= tscale(j);
        }
    imsl_ls::dlinrg(nn, bb.data(), nn, bbinv.data(), nn);
    if (imsl::iercd() != 0) {
        sol.failure = "its stiffness matrix is singular";
        return;
    }
    const double one = 1.0, zero = 0.0;
    dgemm_("N", "N", &nn, &nn, &nn, &one, bbinv.data(), &nn, a.data(), &nn, &zero, q.data(), &nn);
    sol.eval.allocate(nn);
    sol.evec.allocate(nn, nn);
    imsl_ev::devcrg(nn, q.data(), nn, sol.eval.data(), sol.evec.data(), nn);
    if (imsl::iercd() != 0) {
        sol.failure = "the eigenvalue solution failed";
        return;
    }
    for (int l = 1; l <= nn; ++l)
        if (sol.eval(l) == zcomplex(0.0, 0.0) || !std::isfinite(sol.eval(l).real()) ||
            !std::isfinite(sol.eval(l).imag())) {
            sol.failure = "its mass matrix is singular";
            return;
        }
    for (int l = 1; l <= nn; ++l) {
        const zcomplex z = sol.eval(l);
        sol.eval(l) = z.imag() == 0.0 ? zcomplex(1.0 / z.real(), 0.0) : 1.0 / z;
    }
    for (int j = 1; j <= nn; ++j)
        for (int i = 1; i <= nn; ++i) sol.evec(i, j) *= tscale(i);
}

// The indices of the modes written: a conjugate pair counts once.
std::vector<int> selected_modes(const farray<zcomplex, 1>& eval) {
    std::vector<int> out;
    if (!eval.allocated()) return out;
    for (int l = 1; l <= eval.size(1);) {
        out.push_back(l);
        l += eval(l).imag() != 0.0 ? 2 : 1;
    }
    return out;
}

}  // namespace

void write_body_eigenanalysis_data(structur_type& structure, std::string_view filename) {
    const int unit = open_report(filename, {"Body eigenanalysis output",
                                            "In the analysis is assumed that the body is rigidly connected at the first node",
                                            "and completely free in the last node"});
    put(unit, "Results:         fd [Hz]       fn [Hz]       log.decr [%]");
    const double twopi = global_vars::global.pi + global_vars::global.pi;
    std::vector<body_eigensolution_type> evecs(static_cast<std::size_t>(std::max(structure.nbody, 0)));
    for (int b = 1; b <= structure.nbody; ++b) {
        const body_type& body = structure.body(b);
        const std::string name = trimmed(body.name);
        logging::log_plain_line((ffmt::line() << "Eigenanalysis performed on body : " << name).str());
        put(unit, separator);
        put(unit, "Body data for body number :" + ffmt::i(b, 2) + " with the name :" + name);
        body_eigensolution_type& sol = evecs[static_cast<std::size_t>(b - 1)];
        body_eigenanalysis(body, sol);
        if (!sol.failure.empty()) {
            put(unit, "No eigenanalysis of this body: " + sol.failure);
            logging::log_warning_c("No eigenanalysis of body " + name + ": " + sol.failure);
            continue;
        }
        int mode = 0;
        for (int l : selected_modes(sol.eval)) {
            const double re = sol.eval(l).real(), im = sol.eval(l).imag();
            const double fd = im / twopi;
            const double fn = std::sqrt(re * re + im * im) / twopi;
            const double logd = (re / fn) * 100.0;
            put(unit, "Mode nr:" + ffmt::i(++mode, 3) + ":  " + ffmt::es(std::abs(fd), 12, 5) + "   " +
                          ffmt::es(std::abs(fn), 12, 5) + "   " + ffmt::es(logd, 12, 5));
        }
    }
    put(unit, separator);
    put(unit, "Body eigenanalysis output - Eigenvectors");
    put(unit, "In the analysis is assumed that the body is rigidly connected at the first node");
    put(unit, "and completely free in the last node");
    put(unit, separator);
    put(unit, separator);
    for (int b = 1; b <= structure.nbody; ++b) {
        const body_type& body = structure.body(b);
        const body_eigensolution_type& sol = evecs[static_cast<std::size_t>(b - 1)];
        put(unit, separator);
        put(unit, (ffmt::line() << "Eigenvectors for body : " << trimmed(body.name)).str());
        if (!sol.failure.empty()) continue;
        const int n = body.nq;
        int mode = 0;
        for (int l : selected_modes(sol.eval)) {
            put(unit, "Mode nr:" + ffmt::i(++mode, 3));
            put(unit, "Complex Eigenvector: (each line contains 6*(real part) followed by 6*(imag part) for each node)");
            for (int j = 1; j <= n / 6; ++j) {
                std::string row;
                for (int i = 1; i <= 6; ++i) row += ffmt::es(sol.evec(n + 6 * (j - 1) + i, l).real(), 15, 5);
                for (int i = 1; i <= 6; ++i) row += ffmt::es(sol.evec(n + 6 * (j - 1) + i, l).imag(), 15, 5);
                put(unit, row);
            }
        }
    }
    units::close(unit);
}

// ---- Constraint initial data ------------------------------------------------------------

void write_constraint_initial_data(structur_type& structure, std::string_view filename) {
    const int unit = open_report(filename, {"Constraint initial conditions in global coordinates"});
    for (int c = 1; c <= structure.ncstr; ++c) {
        const constraint_type& cstr = structure.cstr(c);
        put(unit, separator);
        put(unit, "Constraint nr :" + ffmt::i(c, 3) + " with the type :" + ffmt::i(cstr.type, 3));
        for (int j = 1; j <= cstr.nbodies; ++j) {
            const body_type* body = cstr.body.allocated() && j <= cstr.body.ubound(1) ? cstr.body(j).b : nullptr;
            if (body == nullptr) continue;
            put(unit, "Body " + ffmt::i(j, 3) + " attached : " + trimmed(body->name));
            // Node positions are kept for the first two bodies only.
            if (j > 2) continue;
            const vec3 x0{cstr.x0(1, j), cstr.x0(2, j), cstr.x0(3, j)};
            const vec3 p = utils::matmul(body->amat, x0);
            std::string l = "Constraint initial position " + ffmt::i(j, 3) + " :  ";
            for (int i = 1; i <= 3; ++i) l += real_cell(body->qall(i) + p(i));
            put(unit, l);
        }
        if (cstr.fix.allocated()) {
            put(unit, "Fix 1 values");
            std::string l;
            int on_line = 0;
            for (int i = cstr.fix.lbound(1); i <= cstr.fix.ubound(1); ++i) {
                l += real_cell(cstr.fix(i));
                if (++on_line == 50) {
                    put(unit, l);
                    l.clear();
                    on_line = 0;
                }
            }
            if (on_line > 0 || cstr.fix.size(1) == 0) put(unit, l);
        }
        put(unit, "r0 values (Fix1 values in local coordinates)");
        for (int j = 1; j <= 2; ++j) put(unit, real_cell(cstr.r0(1, j)) + real_cell(cstr.r0(2, j)) + real_cell(cstr.r0(3, j)));
    }
    units::close(unit);
}

// ---- Body matrices ------------------------------------------------------------------------

namespace {

constexpr std::size_t max_matrix_file_name = 512;

// Writes one column piece of n values.
void put_values(int unit, const double* x, int n) {
    if (n > 0) units::write_bytes(unit, x, sizeof(double) * static_cast<std::size_t>(n));
}

// One n x n body matrix as a byte stream: n twice, then the columns. The
// rigid-body columns 1-6 come first; damping and stiffness have no rigid part.
void put_body_matrix(const std::string& name, const body_type& body, char kind, const std::vector<double>& zeros) {
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (const int st = units::open(unit, name, units::action::write); st != 0) open_failure(name, st);
    const std::int32_t n = body.ntot;
    const int nq = body.nq;
    units::write_bytes(unit, &n, sizeof n);
    units::write_bytes(unit, &n, sizeof n);
    const farray<double, 2>& elastic = kind == 'm' ? body.mqq : kind == 'c' ? body.cqq : body.kqq;
    for (int j = 1; j <= n; ++j) {
        if (kind == 'm') {
            if (j <= 6) {
                put_values(unit, &body.mrr(1, j), 6);
                if (nq > 0) put_values(unit, &body.mqr(1, j), nq);
            } else {
                double row[6];
                for (int i = 1; i <= 6; ++i) row[i - 1] = body.mqr(j - 6, i);
                put_values(unit, row, 6);
                put_values(unit, &elastic(1, j - 6), nq);
            }
        } else if (j <= 6) {
            put_values(unit, zeros.data(), n);
        } else {
            put_values(unit, zeros.data(), 6);
            put_values(unit, &elastic(1, j - 6), nq);
        }
    }
    units::close(unit);
}

}  // namespace

void write_body_matrices(structur_type& structure, std::string_view filename) {
    const std::string prefix = trimmed(filename);
    genout_tools2::create_dirs_of_model_path(prefix);
    std::set<std::string> written;
    for (int b = 1; b <= structure.nbody; ++b) {
        const body_type& body = structure.body(b);
        const std::string name = trimmed(body.name);
        // Body names come from the model file: a name that would step into
        // another folder is refused, and a name is never cut, so two bodies
        // never share files by accident.
        if (name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
            logging::log_error_line("Error in body_matrix_output: the name of body " + name +
                                    " holds \"/\" or \"..\"; its matrix files are not written");
            quenmarglobals::error_flag = true;
            continue;
        }
        if (prefix.size() + name.size() + 6 > max_matrix_file_name) {
            logging::log_error_line("Error in body_matrix_output: the file names of body " + name +
                                    " are longer than 512 characters; its matrix files are not written");
            quenmarglobals::error_flag = true;
            continue;
        }
        if (!written.insert(name).second)
            logging::log_warning_c("body_matrix_output: more than one body is named " + name +
                                   "; the files of the later body replace those of the earlier");
        const std::vector<double> zeros(static_cast<std::size_t>(std::max(body.ntot, 0)), 0.0);
        put_body_matrix(prefix + name + "_m.bin", body, 'm', zeros);
        put_body_matrix(prefix + name + "_c.bin", body, 'c', zeros);
        put_body_matrix(prefix + name + "_k.bin", body, 'k', zeros);
    }
}

// ---- Element matrices ---------------------------------------------------------------------

namespace {

// A free-format line longer than 80 characters goes on over further lines,
// each beginning with one blank.
void put_free_format(int unit, const std::string& line) {
    constexpr std::size_t width = 80;
    put(unit, line.substr(0, width));
    for (std::size_t at = width; at < line.size(); at += width - 1) {
        std::string more(1, ' ');
        more.append(line, at, width - 1);
        put(unit, more);
    }
}

template <class M>
void put_element_matrix(int unit, const char* label, const M& a) {
    put(unit, std::string(" ") + label);
    for (int i = 1; i <= 12; ++i) {
        std::string row;
        for (int j = 1; j <= 12; ++j) row += ffmt::es(a(i, j), 15, 6);
        put(unit, row);
    }
}

}  // namespace

void write_element_matrices(structur_type& structure, std::string_view filename) {
    const std::string name = trimmed(filename);
    genout_tools2::create_dirs_of_model_path(name);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (const int st = units::open(unit, name, units::action::write); st != 0) open_failure(name, st);
    farray<double, 2> none;  // an element matrix that was never built reads as zero
    none.allocate(12, 12);
    none.fill(0.0);
    for (int b = 1; b <= structure.nbody; ++b) {
        const body_type& body = structure.body(b);
        // The body name in its stored width of 256 characters.
        put_free_format(unit, " BODY: " + left(body.name, 256));
        for (int e = 1; e <= body.nelem; ++e) {
            const body_element_type& el = body.elem(e);
            put(unit, " ELEMENT: " + ffmt::i(e, 12));
            put_element_matrix(unit, "STIFFNESS MATRIX", el.kbody.allocated() ? el.kbody : none);
            put_element_matrix(unit, "DAMPING MATRIX", el.cbody.allocated() ? el.cbody : none);
            put_element_matrix(unit, "MASS MATRIX", el.inertia.mqq);
        }
    }
    units::close(unit);
}

// ---- Rounding of the element distribution ------------------------------------------------

int roundup(double x) {
    const int n = static_cast<int>(x);
    constexpr double tolerance = static_cast<double>(1.0e-8f);
    return x - static_cast<double>(n) > tolerance ? n + 1 : n;
}

}  // namespace topologi_tools
