/*
 * Builds the lists of bodies and constraints of a multibody structure, forms its residuals and
 * energies, finds initial states and writes the animation file. Once the lists stand,
 * structure_initialise_globals lays all multipliers into one vector and gives each constraint a
 * view into it; the residuals depend on that layout. structure_residual leaves in totres what the
 * static solver puts, negated, on its right-hand side, and structure_increment applies the inc and
 * dlambda that the solver returns. The animation header has to come before further frames, since
 * it opens the unit they write to.
 */
#include "model/modules/structur.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "NUM_LIB/source/imsl_opt.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "NUM_LIB/source/small_blas.h"
#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/constraint.h"
#include "model/modules/esys.h"
#include "model/modules/mbe_timoshenko.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/string_utils.h"

namespace structur {

namespace {

// The view is made from the storage address and the count, so it has to be renewed whenever the
// body storage moves.
void renew_body_view(structur_type& structure) {
    body_typesnvars::bodies = vec_view_t<body_type>{structure.body.data(), structure.nbody};
}

// The storage of a list grown to `capacity` default records, the records in
// use carried over.
template <class T>
void grow_storage(farray<T, 1>& list, int capacity) {
    if (list.allocated()) {
        list.grow(capacity);
    } else {
        list.allocate(capacity);
    }
}

// Step of the one-sided differences, and the trial rotation of a frame by
// that angle about one of its own axes: cos and sin of half the step.
constexpr double delta = 1.0e-6;
// The half angle is 5e-7, with cosine 1 - 1.25e-13; both constants belong to this delta and have
// to change along with it.
constexpr double de_cos = 0.999999999999875;
constexpr double de_sin = 4.999999999999791e-07;

// Euler parameters of e0 followed by the trial rotation about frame axis a.
void turn_frame(body_type& b, const utils::vec4& e0, int a) {
    // de(1) holds the cosine, so axis a = 2 puts the sine into de(3). Both euler and amat of the
    // body are overwritten; the caller keeps e0 to undo the turn.
    utils::vec4 de{de_cos, 0.0, 0.0, 0.0};
    de(1 + a) = de_sin;
    utils::sumrotrel(e0, de, b.euler);
    mat33 amat;
    utils::camat(b.euler, amat);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) b.amat(i, j) = amat(i, j);
}

// Refreshes amat alone; b.euler is left to the caller, who has to keep the two consistent.
void set_amat(body_type& b, const utils::vec4& e) {
    mat33 amat;
    utils::camat(e, amat);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) b.amat(i, j) = amat(i, j);
}

// y += V * lambda block (V: ndof x neq, leading dimension ndof), column by
// column as a matrix-vector product in that order, over the rows of V that
// the constraint's type writes (constraint_gradient_runs); its other rows
// are zeros. A whole block (a user library's) has runs of eight rows whose
// entries are all zero passed over, the other rows get their terms. The
// skipped terms are zeros, whose addition changes no entry of y (y starts
// from +0 and stays off -0), so the sums are those of the full product.
void add_constraint_force(const constraint_type& c, int k, const farray<double, 2>& v, int ndof, int neq,
                          const double* lam, double* y) {
    if (ndof < 1 || neq < 1) return;
    constraint::gradient_runs_type runs;
    constraint::constraint_gradient_runs(c, k, runs);
    const bool whole = runs.count == 1 && runs.from(1) == 1 && runs.to(1) == ndof;
    constexpr int run = 8;
    for (int j = 0; j < neq; ++j) {
        const double t = lam[j];
        const double* col = v.data() + static_cast<long>(j) * ndof;
        if (!whole) {
            for (int r = 1; r <= runs.count; ++r)
                for (int e = runs.from(r) - 1; e < runs.to(r); ++e) y[e] += t * col[e];
            continue;
        }
        // With ndof = 20 the runs cover the elements 0 to 7 and 8 to 15, and the last loop takes
        // 16 to 19 without a zero test.
        int i = 0;
        for (; i + run <= ndof; i += run) {
            if (small_blas::eight_zeros(col + i, true)) continue;
            for (int e = i; e < i + run; ++e) y[e] += t * col[e];
        }
        for (; i < ndof; ++i) y[i] += t * col[i];
    }
}

}  // namespace

// ---- Arrays and multipliers ----------------------------------------------------------

void inc_body_array(structur_type& structure) {
    if (structure.nbody < 1) {
        structure.nbody = 1;
        structure.body.allocate(1);
    } else {
        structure.nbody += 1;
        structure.body.grow(structure.nbody);
    }
    renew_body_view(structure);
}

void inc_constraint_array(structur_type& structure) {
    if (structure.ncstr < 1) {
        structure.ncstr = 1;
        structure.cstr.allocate(1);
    } else {
        structure.ncstr += 1;
        structure.cstr.grow(structure.ncstr);
    }
}

// Hands out the next free record and, when none is left, enlarges the storage to five beyond the
// count: the first call makes 5 places, the sixth makes 10. Such a growth moves the records, so
// references and pointers to bodies taken earlier, including those held by constraints, no longer
// hold.
body_type& structure_new_body(structur_type& structure) {
    const int capacity = structure.body.allocated() ? structure.body.size(1) : 0;
    const bool moved = structure.nbody >= capacity;
    if (moved) grow_storage(structure.body, structure.nbody + 5);
    structure.nbody += 1;
    // The records moved: the view follows them.
    if (moved) renew_body_view(structure);
    return structure.body(structure.nbody);
}

// Same scheme as for bodies, with no view to renew. The returned reference holds only until the
// next growth.
constraint_type& structure_new_constraint(structur_type& structure) {
    const int capacity = structure.cstr.allocated() ? structure.cstr.size(1) : 0;
    if (structure.ncstr >= capacity) grow_storage(structure.cstr, structure.ncstr + 5);
    structure.ncstr += 1;
    return structure.cstr(structure.ncstr);
}

// The counts nbody, ncstr and ndistload have to be set beforehand; a negative count is taken as no
// records.
void structur_initialise(structur_type& structure) {
    structure.body.allocate(structure.nbody > 0 ? structure.nbody : 0);
    structure.cstr.allocate(structure.ncstr > 0 ? structure.ncstr : 0);
    structure.distload.allocate(structure.ndistload > 0 ? structure.ndistload : 0);
    for (int i = 1; i <= structure.nbody; ++i) structure.body(i).id = i;
    renew_body_view(structure);
}

// Lays the multipliers of all constraints end to end in lambda, in constraint order. Constraints
// with 5, 0 and 3 equations get the elements 1 to 5, an empty view and 6 to 8. The neq of each
// constraint has to be final by then, because a later change would shift the sections.
void structure_initialise_globals(structur_type& structure) {
    using namespace constraint_typesnvars;
    nceq = 0;
    for (int i = 1; i <= structure.ncstr; ++i) nceq += structure.cstr(i).neq;
    // Releasing the old vectors invalidates the earlier views, so the loop below sets each
    // constraint's view anew, also the empty ones.
    if (dlambda.allocated()) dlambda.deallocate();
    if (lambda.allocated()) lambda.deallocate();
    const int n = nceq > 0 ? nceq : 0;
    dlambda.allocate(n);
    lambda.allocate(n);
    lambda.fill(0.0);
    int k = 1;
    for (int i = 1; i <= structure.ncstr; ++i) {
        constraint_type& c = structure.cstr(i);
        c.lambda = c.neq > 0 ? vec_view{lambda.data() + (k - 1), c.neq} : vec_view{};
        if (c.neq > 0) k += c.neq;
    }
}

// ---- Time integration ------------------------------------------------------------------

void structure_update_predictor(structur_type& structure) {
    for (int i = 1; i <= structure.nbody; ++i) body::body_update_predictor(structure.body(i));
}

// Forms totres of bodies and external systems as qres + gres. gres is cleared first and then
// collects G * lambda over the constraints, so an object held by several of them gets the sum;
// qres is left to the residual calls of the bodies and systems.
void structure_residual(structur_type& structure) {
    using constraint_typesnvars::lambda;
    for (int i = 1; i <= structure.nbody; ++i) {
        body_type& b = structure.body(i);
        for (int k = 1; k <= b.ntot; ++k) b.gres(k) = 0.0;
    }
    for (int j = 1; j <= esys::nesys; ++j) {
        esys_type& s = esys::esyss(j);
        for (int k = 1; k <= s.ndof; ++k) s.gres(k) = 0.0;
    }
    // k follows the layout made by structure_initialise_globals, so the order of the constraints
    // must not have changed since.
    int k = 1;
    for (int i = 1; i <= structure.ncstr; ++i) {
        constraint_type& c = structure.cstr(i);
        if (c.neq > 0) {
            const double* lam = lambda.data() + (k - 1);
            for (int p = 1; p <= c.nbodies; ++p) {
                body_type& b = *c.body(p).b;
                add_constraint_force(c, p, c.g(p).v, b.ntot, c.neq, lam, b.gres.data());
            }
            for (int j = 1; j <= c.nesys; ++j) {
                esys_type& s = *c.esys(j).e;
                // The gradient blocks of the external systems follow those of the bodies, hence
                // the index nbodies + j.
                add_constraint_force(c, c.nbodies + j, c.g(c.nbodies + j).v, s.ndof, c.neq, lam, s.gres.data());
            }
        }
        k += c.neq;
    }
    for (int i = 1; i <= structure.nbody; ++i) body::body_residual(structure.body(i));
    for (int j = 1; j <= esys::nesys; ++j) esys::esys_residual(esys::esyss(j));
    for (int i = 1; i <= structure.nbody; ++i) {
        body_type& b = structure.body(i);
        for (int m = 1; m <= b.ntot; ++m) b.totres(m) = b.qres(m) + b.gres(m);
    }
    for (int j = 1; j <= esys::nesys; ++j) {
        esys_type& s = esys::esyss(j);
        for (int m = 1; m <= s.ndof; ++m) s.totres(m) = s.qres(m) + s.gres(m);
    }
}

// Adds relax times the solver's increments to coordinates and multipliers alike; relax = 1 takes
// them whole, 0.5 takes half.
void structure_increment(structur_type& structure, double relax) {
    using namespace constraint_typesnvars;
    for (int i = 1; i <= structure.nbody; ++i) {
        body_type& b = structure.body(i);
        for (int k = 1; k <= b.ntot; ++k) b.qall(k) += relax * b.inc(k);
    }
    if (lambda.allocated())
        for (int k = 1; k <= lambda.size(1); ++k) lambda(k) += relax * dlambda(k);
    for (int j = 1; j <= esys::nesys; ++j) esys::esys_increment(esys::esyss(j), relax);
}

// ---- Initial conditions ------------------------------------------------------------------

namespace {

// Waits for the operator on a terminal; a run without one goes on at once.
void console_pause() {
    if (isatty(STDIN_FILENO) == 0) return;
    std::fputs(" Press Enter to continue\n", stdout);
    std::fflush(stdout);
    int c = 0;
    while ((c = std::getchar()) != '\n' && c != EOF) {
    }
}

// The body's mass matrix in WRKNDOFNDOF: MRR completed from its upper
// triangle, MQR and its transpose, MQQ.
void assemble_mass(body_type& b) {
    const int nr = b.nr;
    const int n = b.ntot;
    for (int k = 1; k <= nr; ++k)
        for (int j = 1; j <= k; ++j) {
            b.wrkndofndof(j, k) = b.mrr(j, k);
            b.wrkndofndof(k, j) = b.mrr(j, k);
        }
    for (int i = nr + 1; i <= n; ++i)
        for (int j = 1; j <= nr; ++j) {
            b.wrkndofndof(i, j) = b.mqr(i - nr, j);
            b.wrkndofndof(j, i) = b.mqr(i - nr, j);
        }
    for (int i = nr + 1; i <= n; ++i)
        for (int j = nr + 1; j <= n; ++j) b.wrkndofndof(i, j) = b.mqq(i - nr, j - nr);
}

// The state of the structure from the variable vector of the combined problem.
void state_from_x(structur_type& s, const double* x) {
    // x holds the accelerations of all bodies in order, then the nceq multipliers; external
    // systems have no part in it.
    int pos = 0;
    for (int i = 1; i <= s.nbody; ++i) {
        body_type& b = s.body(i);
        for (int k = 1; k <= b.ntot; ++k) b.qalldot2(k) = x[pos++];
    }
    for (int k = 1; k <= constraint_typesnvars::nceq; ++k) constraint_typesnvars::lambda(k) = x[pos++];
}

}  // namespace

// Callback of the minimiser: the objective is the sum of the squared multipliers, and the
// constraints are the total residuals of the bodies, to be brought to zero. Each call overwrites
// the structure's accelerations and multipliers with the trial point. The structure is reached
// through gpstrc, as the signature has no room for it.
void structure_minfunc(const int& m, const int&, const int& n, const double* x, const int*, double& f, double* g) {
    structur_type& s = *structure_typesnvars::gpstrc;
    state_from_x(s, x);
    f = 0.0;
    for (int k = m; k < n; ++k) f += x[k] * x[k];
    structure_residual(s);
    int pos = 0;
    for (int i = 1; i <= s.nbody; ++i) {
        const body_type& b = s.body(i);
        for (int k = 1; k <= b.ntot; ++k) g[pos++] = b.totres(k);
    }
}

// Looks for accelerations and multipliers that bring the bodies' total residuals to zero with the
// smallest sum of squared multipliers, which settles the choice when the multipliers are not
// unique. Two bodies with 6 and 12 degrees of freedom and 11 constraint equations give m = 18 and
// n = 29. structure_initialise_globals must have run for the present constraints, because
// state_from_x reads nceq multipliers while n is built from the sum of neq.
void structure_initial_lagacc(structur_type& structure) {
    structure_typesnvars::gpstrc = &structure;
    int m = 0;
    for (int i = 1; i <= structure.nbody; ++i) {
        body::body_update_t(structure.body(i), false, true);
        m += structure.body(i).ntot;
    }
    int e = 0;
    for (int i = 1; i <= structure.ncstr; ++i) {
        e += structure.cstr(i).neq;
        constraint::constraint_update(structure.cstr(i));
    }
    double sum = 0.0;
    for (int i = 1; i <= structure.ncstr; ++i) {
        constraint_type& c = structure.cstr(i);
        constraint::constraint_update(c);
        for (int k = 1; k <= c.neq; ++k) sum += c.geq(k) * c.geq(k);
    }
    // The measure is the root of the sum of squares over all equations. A violation is reported,
    // and the search goes on after the pause.
    if (std::sqrt(sum) > 1.0e-8) {
        input_tools::log_line(ffmt::line()
                              << "*** ERROR *** Not all constraints are satisfied: SUM(ABS(g(i))) = " << std::sqrt(sum));
        console_pause();
    }
    const int n = m + e;
    // Start from the present accelerations and multipliers.
    std::vector<double> xguess(static_cast<std::size_t>(n)), xlb(static_cast<std::size_t>(n), -1.0e6),
        xub(static_cast<std::size_t>(n), 1.0e6), xscale(static_cast<std::size_t>(n), 1.0),
        x(static_cast<std::size_t>(n), 0.0);
    std::size_t pos = 0;
    for (int i = 1; i <= structure.nbody; ++i) {
        const body_type& b = structure.body(i);
        for (int k = 1; k <= b.ntot; ++k) xguess[pos++] = b.qalldot2(k);
    }
    for (int k = 1; k <= constraint_typesnvars::nceq && pos < xguess.size(); ++k)
        xguess[pos++] = constraint_typesnvars::lambda(k);
    double fvalue = 0.0;
    imsl_error_transfer_ = 0;
    // m is passed twice: all m constraints are equalities.
    imsl_opt::dnconf(&structure_minfunc, m, m, n, xguess.data(), 0, xlb.data(), xub.data(), xscale.data(), 3, 100,
                     x.data(), fvalue);
    if (imsl::iercd() != 0) {
        logging::log_warning_c("Initial accelerations and multipliers: the minimisation failed, error code " +
                               std::to_string(imsl::iercd()));
        return;
    }
    // The last trial point evaluated need not be the solution, so the state is written once more
    // and the residuals are formed from it.
    state_from_x(structure, x.data());
    structure_residual(structure);
}

// Solves M a = r for one body at a time, where r is the total residual with the body's own
// accelerations at zero, and stores -a. The multipliers keep their present values, so the
// accelerations follow from the forces already there and not from the constraint equations.
void structure_initial_acceleration(structur_type& structure) {
    structure_update_predictor(structure);
    for (int i = 1; i <= structure.nbody; ++i) {
        body_type& b = structure.body(i);
        b.qalldot2.fill(0.0);
        body::body_update(b);
        structure_residual(structure);
        assemble_mass(b);
        const int n = b.ntot;
        std::vector<double> a(static_cast<std::size_t>(n > 0 ? n : 0), 0.0);
        if (n > 0) {
            imsl_ls::dlslrg(n, b.wrkndofndof.data(), n, b.totres.data(), 1, a.data());
            if (imsl::iercd() != 0) {
                logging::log_warning_c("Initial accelerations: singular mass matrix of body " + std::to_string(i));
            }
        }
        for (int k = 1; k <= n; ++k) b.qalldot2(k) = -a[static_cast<std::size_t>(k - 1)];
        structure_residual(structure);
    }
}

// Finds the multipliers of the first constraint that best cancel the first body's qres in the
// least-squares sense: G^T G lambda = -G^T qres. Other bodies and constraints do not enter the
// solve.
void structure_initial_lagrange(structur_type& structure) {
    // The counts are tested first, since the later tests read the records they guard.
    if (structure.nbody < 1 || structure.ncstr < 1 || structure.cstr(1).nbodies < 1 ||
        structure.cstr(1).body(1).b != &structure.body(1)) {
        logging::log_warning_c("Initial multipliers need a first constraint on the first body");
        return;
    }
    body_type& b = structure.body(1);
    constraint_type& c = structure.cstr(1);
    body::body_update(b);
    body::body_residual(b);
    constraint::constraint_update(c);
    const int n = b.ntot;
    const int neq = c.neq;
    // Without equations there is nothing to solve, and BLAS does not accept a leading dimension of
    // 0.
    if (neq < 1) {
        structure_residual(structure);
        return;
    }
    farray<double, 2> gtg;
    farray<double, 1> gtr;
    gtg.allocate(neq, neq);
    gtr.allocate(neq);
    const double one = 1.0, zero = 0.0, minus_one = -1.0;
    const int inc = 1;
    dgemm_("T", "N", &neq, &neq, &n, &one, c.g(1).v.data(), &n, c.g(1).v.data(), &n, &zero, gtg.data(), &neq);
    dgemv_("T", &n, &neq, &minus_one, c.g(1).v.data(), &n, b.qres.data(), &inc, &zero, gtr.data(), &inc);
    // c.lambda is a view into the global vector, so the result reaches structure_residual without
    // a copy.
    imsl_ls::dlslsf(neq, gtg.data(), neq, gtr.data(), c.lambda.data());
    if (imsl::iercd() != 0) logging::log_warning_c("Initial multipliers: the matrix G^T G of the first constraint is singular");
    structure_residual(structure);
}

// ---- Constraint stiffness and energies ------------------------------------------------

namespace {

// R = G(k).v * lambda of object k of the constraint.
void reaction_of(const constraint_type& c, int k, int ndof, std::vector<double>& r) {
    r.assign(static_cast<std::size_t>(ndof > 0 ? ndof : 0), 0.0);
    for (int j = 1; j <= c.neq; ++j)
        for (int i = 1; i <= ndof; ++i) r[static_cast<std::size_t>(i - 1)] += c.g(k).v(i, j) * c.lambda(j);
}

}  // namespace

// Differentiates G * lambda numerically with the multipliers fixed and adds the result to kadd,
// which the static solver reads for the bodies. Each coordinate in turn is moved by delta, the
// constraint is updated and the change of the reaction is divided by delta: a reaction going from
// 10 to 10.000005 gives 5. Columns belong to the moved coordinates, rows to the reaction
// components. For bodies the terms of several constraints add up, and so do those of repeated
// calls.
void structure_calc_constraint_stiffness(structur_type& structure) {
    const double t = global_vars::global.time;
    std::vector<double> r;
    for (int ic = 1; ic <= structure.ncstr; ++ic) {
        constraint_type& c = structure.cstr(ic);
        if (!c.active) continue;
        for (int ib = 1; ib <= c.nbodies; ++ib) {
            body_type& bd = *c.body(ib).b;
            const int n = bd.ntot;
            if (!bd.kadd.allocated()) body::body_allocate_additional_stiffness(bd);
            // wrkndof keeps the unmoved coordinates for the whole loop, so nothing called inside
            // may use it as scratch.
            for (int k = 1; k <= n; ++k) bd.wrkndof(k) = bd.qall(k);
            constraint::constraint_update_t(c, t);
            reaction_of(c, ib, n, r);
            for (int k = 1; k <= n; ++k) c.reaction(ib).v(k) = r[static_cast<std::size_t>(k - 1)];
            const utils::vec4 e0 = bd.euler;
            for (int j = 1; j <= n; ++j) {
                for (int k = 1; k <= n; ++k) bd.qall(k) = bd.wrkndof(k);
                bd.euler = e0;
                // Coordinates 4 to 6 are rotations: the trial step is a turn of the frame through
                // the Euler parameters, not an addition to qall.
                if (j >= 4 && j <= 6) {
                    turn_frame(bd, e0, j - 3);
                } else {
                    bd.qall(j) += delta;
                }
                constraint::constraint_update_t(c, t);
                reaction_of(c, ib, n, r);
                for (int i = 1; i <= n; ++i)
                    bd.kadd(i, j) = (r[static_cast<std::size_t>(i - 1)] - c.reaction(ib).v(i)) / delta + bd.kadd(i, j);
                // amat goes back here because the start of the next column resets only qall and
                // euler.
                set_amat(bd, e0);
            }
            for (int k = 1; k <= n; ++k) bd.qall(k) = bd.wrkndof(k);
            bd.euler = e0;
            set_amat(bd, bd.euler);
            // Brings the constraint's own values back to the unmoved state; otherwise they would
            // stay at the last trial step.
            constraint::constraint_update_t(c, t);
        }
        for (int ie = 1; ie <= c.nesys; ++ie) {
            esys_type& sys = *c.esys(ie).e;
            const int k0 = c.nbodies + ie;
            const int n = sys.ndof;
            esys::esys_allocate_added_stiffness(sys);
            for (int k = 1; k <= n; ++k) sys.wrkndof(k) = sys.qall(k);
            constraint::constraint_update_t(c, t);
            reaction_of(c, k0, n, r);
            for (int k = 1; k <= n; ++k) c.reaction(k0).v(k) = r[static_cast<std::size_t>(k - 1)];
            // For external systems each coordinate is moved by plain addition; there is no frame
            // to turn.
            for (int j = 1; j <= n; ++j) {
                for (int k = 1; k <= n; ++k) sys.qall(k) = sys.wrkndof(k);
                sys.qall(j) += delta;
                constraint::constraint_update_t(c, t);
                reaction_of(c, k0, n, r);
                for (int i = 1; i <= n; ++i)
                    sys.kadd(i, j) = (r[static_cast<std::size_t>(i - 1)] - c.reaction(k0).v(i)) / delta + sys.kadd(i, j);
            }
            for (int k = 1; k <= n; ++k) sys.qall(k) = sys.wrkndof(k);
            constraint::constraint_update_t(c, t);
        }
    }
}

// Half of v^T M v, with M applied block by block so that it need not be assembled. With one
// coordinate in each part, mrr = 2, mqr = 1, mqq = 3 and v = (1, 2), w becomes (4, 7) and the
// energy 0.5 * 18 = 9.
double structure_ekin(structur_type& structure) {
    double e = 0.0;
    const double one = 1.0;
    const int inc = 1;
    for (int i = 1; i <= structure.nbody; ++i) {
        body_type& b = structure.body(i);
        const int nr = b.nr, nq = b.nq, n = b.ntot;
        // Needed because the BLAS calls below add to w (their beta is one).
        b.wrkndof.fill(0.0);
        double* w = b.wrkndof.data();
        const double* v = b.qalldot.data();
        if (nr > 0) dsymv_("U", &nr, &one, b.mrr.data(), &nr, v, &inc, &one, w, &inc);
        if (nr > 0 && nq > 0) {
            dgemv_("T", &nq, &nr, &one, b.mqr.data(), &nq, v + nr, &inc, &one, w, &inc);
            dgemv_("N", &nq, &nr, &one, b.mqr.data(), &nq, v, &inc, &one, w + nr, &inc);
        }
        if (nq > 0) dgemv_("N", &nq, &nq, &one, b.mqq.data(), &nq, v + nr, &inc, &one, w + nr, &inc);
        if (n > 0) e += 0.5 * ddot_(&n, v, &inc, w, &inc);
    }
    return e;
}

// Half of q^T kqq q, summed over the bodies with elastic coordinates; only the upper triangle of
// kqq is read. Gravity and external systems do not enter the sum.
double structure_epot(structur_type& structure) {
    double e = 0.0;
    const double one = 1.0, zero = 0.0;
    const int inc = 1;
    for (int i = 1; i <= structure.nbody; ++i) {
        body_type& b = structure.body(i);
        const int nq = b.nq;
        if (nq < 1) continue;
        dsymv_("U", &nq, &one, b.kqq.data(), &nq, b.q.data(), &inc, &zero, b.wrkndof.data(), &inc);
        e += 0.5 * ddot_(&nq, b.q.data(), &inc, b.wrkndof.data(), &inc);
    }
    return e;
}

// ---- Animation file ---------------------------------------------------------------------

namespace {

void write_or_stop(const void* bytes, std::size_t n) {
    if (n == 0) return;
    if (units::write_bytes(structure_typesnvars::fid_animation, bytes, n) != 0)
        logging::log_error_c("Error writing animation file " + units::name(structure_typesnvars::fid_animation));
}
void write_int(int v) { write_or_stop(&v, sizeof v); }
void write_reals(const double* v, int n) {
    if (n > 0) write_or_stop(v, sizeof(double) * static_cast<std::size_t>(n));
}
void write_name(std::string_view name) {
    const std::string_view t = stringutils::trim_trailing_blanks(name);
    write_or_stop(t.data(), t.size());
    // No length is written ahead of a name, so the zero byte and the newline mark its end.
    const char tail[2] = {'\0', '\n'};
    write_or_stop(tail, 2);
}

// Header and frames both ask this, so they pass over the same systems.
bool has_visual(const esys_type& s) { return s.nvis != 0 && s.proc_visual != nullptr; }

// Distances of the animation points from an element's first node.
std::vector<double> point_distances(double length) {
    // Spreads the points evenly over the element, ends included: length 2 with 5 points gives 0,
    // 0.5, 1, 1.5, 2. A single point lies at 0, and the loop with its division by n - 1 is not
    // entered.
    const int n = structure_typesnvars::animationpoints;
    std::vector<double> x;
    if (n <= 0) return x;
    x.push_back(0.0);
    for (int k = 1; k < n; ++k) x.push_back(x.back() + length / static_cast<double>(n - 1));
    return x;
}

}  // namespace

// Opens the file, writes the sizes and the geometry that a reader needs to place the later frames,
// and ends with the first frame. The unit stays open in fid_animation for
// structure_animation_write.
void structure_animation_header(structur_type& structure, std::string_view name, int length) {
    std::string_view field = name.substr(0, static_cast<std::size_t>(length > 0 ? length : 0));
    const std::string file(stringutils::trim_trailing_blanks(field));
    int nelem = 0;
    for (int i = 1; i <= structure.nbody; ++i) nelem += structure.body(i).nelem;
    genout_tools2::create_dirs_of_model_path(file);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, file, units::action::write) != 0) {
        logging::log_error_c("Error opening animation file " + file);
        return;
    }
    structure_typesnvars::fid_animation = unit;
    const double dt = body::newmark.deltat;
    write_reals(&dt, 1);
    write_int(nelem);
    write_int(structure_typesnvars::animationpoints);
    write_int(structure.nbody);
    for (int i = 1; i <= structure.nbody; ++i) {
        const body_type& b = structure.body(i);
        write_reals(b.qall.data(), 3);
        write_int(b.nelem);
        for (int e = 1; e <= b.nelem; ++e) {
            const element_geometry_type& g = b.elem(e).geometry;
            for (double x : point_distances(g.l)) {
                // First the point on the straight element axis in body coordinates: x = 0.5 on an
                // element of length 2 gives r1 + 0.25 * r12. The second half of p is the same
                // point turned by amat and shifted by the body's position.
                const double xi = x / g.l;
                double p[6];
                for (int k = 1; k <= 3; ++k) p[k - 1] = g.r1(k) + xi * g.r12(k);
                for (int k = 1; k <= 3; ++k) {
                    p[k + 2] = b.qall(k);
                    for (int j = 1; j <= 3; ++j) p[k + 2] += b.amat(k, j) * p[j - 1];
                }
                write_reals(p, 6);
            }
        }
    }
    if (global_vars::global.esys_in_animation) {
        // Five bytes: the literal's closing zero is written too.
        write_or_stop("ESYS", 5);
        int count = 0;
        for (int j = 1; j <= esys::nesys; ++j)
            if (has_visual(esys::esyss(j))) ++count;
        write_int(count);
        for (int j = 1; j <= esys::nesys; ++j) {
            esys_type& s = esys::esyss(j);
            if (!has_visual(s)) continue;
            write_name(s.filename);
            write_name(s.proc_name_visual);
            std::vector<double> work(static_cast<std::size_t>(s.nvis_init > 0 ? s.nvis_init : 0) + 1, 0.0);
            // Mode 2 is used once, for the nvis_init values of the header; the frames call the
            // same procedure with mode 1 for nvis values.
            int mode = 2;
            s.proc_visual(&s.data_slot, &mode, work.data());
            write_int(s.nvis_init);
            write_reals(work.data(), s.nvis_init);
            write_int(s.nvis);
        }
    }
    structure_animation_write(structure);
}

// Appends one frame: per body the four Euler parameters, the position and the displacement of each
// animation point in body coordinates, then the values of the visible external systems. The loops
// run in the header's order, so that a reader can match each displacement to its point there.
void structure_animation_write(structur_type& structure) {
    for (int i = 1; i <= structure.nbody; ++i) {
        body_type& b = structure.body(i);
        write_reals(&b.euler(1), 4);
        write_reals(b.qall.data(), 3);
        for (int e = 1; e <= b.nelem; ++e) {
            body_element_type& el = b.elem(e);
            // Each node has six entries in q, except the first node of element 1, which has none
            // and stays at zero. Element 3 has c = 12: its first node reads q(7) to q(12), its
            // second q(13) to q(18).
            const int c = 6 * (e - 1);
            double qb[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
            double tb[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
            if (e > 1)
                for (int k = 0; k < 3; ++k) {
                    qb[k] = b.q(c - 5 + k);
                    tb[k] = b.q(c - 2 + k);
                }
            for (int k = 0; k < 3; ++k) {
                qb[3 + k] = b.q(c + 1 + k);
                tb[3 + k] = b.q(c + 4 + k);
            }
            // Multiplying by the transpose of t turns body components into element components for
            // the shape functions. qe holds displacement and rotation of the first node, then
            // those of the second.
            const mat33& t = el.geometry.local_vec;
            double qe[12];
            for (int k = 1; k <= 3; ++k) {
                double s[4] = {0.0, 0.0, 0.0, 0.0};
                for (int j = 1; j <= 3; ++j) {
                    s[0] += t(j, k) * qb[j - 1];
                    s[1] += t(j, k) * tb[j - 1];
                    s[2] += t(j, k) * qb[j + 2];
                    s[3] += t(j, k) * tb[j + 2];
                }
                qe[k - 1] = s[0];
                qe[k + 2] = s[1];
                qe[k + 5] = s[2];
                qe[k + 8] = s[3];
            }
            for (double x : point_distances(el.geometry.l)) {
                mbe_timoshenko::mat6x12 nz;
                if (el.section.fpm_flag == 1.0) {
                    mbe_timoshenko::getshapefunction(x, el.fpm_data, nz);
                } else {
                    mbe_timoshenko::getshapefunction_ori(x, el.section, el.geometry, nz);
                }
                double ue[3] = {0.0, 0.0, 0.0};
                // Only the first three rows of the shape matrix are used, those of the
                // displacements; the next loop turns the result back into body components.
                for (int r = 1; r <= 3; ++r)
                    for (int k = 1; k <= 12; ++k) ue[r - 1] += nz(r, k) * qe[k - 1];
                double ub[3] = {0.0, 0.0, 0.0};
                for (int r = 1; r <= 3; ++r)
                    for (int k = 1; k <= 3; ++k) ub[r - 1] += t(r, k) * ue[k - 1];
                write_reals(ub, 3);
            }
        }
    }
    if (global_vars::global.esys_in_animation) {
        for (int j = 1; j <= esys::nesys; ++j) {
            esys_type& s = esys::esyss(j);
            if (!has_visual(s)) continue;
            // Made at the first frame and kept in the system for the later ones.
            if (!s.wrkvis.allocated()) s.wrkvis.allocate(s.nvis > 0 ? s.nvis : 0);
            int mode = 1;
            s.proc_visual(&s.data_slot, &mode, s.wrkvis.data());
            write_reals(s.wrkvis.data(), s.nvis);
        }
    }
}

}  // namespace structur
