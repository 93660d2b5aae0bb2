/*
 * Sets up flexible beam bodies on a moving frame and carries their state, loads and residual
 * through the Newmark time integration. The settings are read once and turned into factors, which
 * the predictor, the orientation update and the trial-state residual share through the global
 * newmark record. body_initialise has to come first for a body, since it makes the arrays and
 * views that the other routines index. In a time step the predictor is formed from the old state,
 * loads are added to qextall, and the residual gathers loads, stiffness, damping and inertia. The
 * residual takes one of several routes depending on how the elastic matrices are stored and on
 * whether the processor has AVX.
 */
#include "model/modules/body.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ffmt.h"
#include "imsl_ls.h"
#include "logging.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/master_input_skip.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body_detail.h"
#include "model/modules/fpm_timoshenko.h"
#include "model/modules/mbe_timoshenko.h"
#include "small_blas.h"
#include "string_utils.h"

namespace body {

newmark_type newmark{};
solver_var_type solver_var{};
// Set at the end of the first settings block, so that later blocks are skipped; reset_state clears
// it for a new model.
bool newmark_input_done = false;
// The motion of node 1 relative to the frame, shared by the first element of every body. It has to
// stay zero, because a value written here would move the fixed node of all bodies at once.
fixed_array<double, 6> zerodof;
// Stands in as the load vector of the frame-fixed node, which has no elastic coordinates. It is
// kept apart from zerodof so that a load written through qext1 cannot turn into a displacement.
fixed_array<double, 6> dummyext;

using detail::block_of;
using detail::gemv;
using detail::view_of;

namespace {

// Bodies initialised for the present model.
int nbodies_initialised = 0;

// The node views of element e: its second node owns entries 6e-5..6e of the
// elastic block; its first node is the second node of element e-1, or the
// frame-fixed node 1 for element 1.
void set_element_views(body_type& body, int e) {
    body_element_type& el = body.elem(e);
    // For e = 2, o is 12: the second node starts at offset 6 (entries 7 to 12) and the first node
    // at offset 0 (entries 1 to 6). The views hold raw addresses in the state and load arrays, so
    // they must be set again whenever those arrays are allocated anew.
    const int o = 6 * e;
    el.dof2 = vec_view{body.q.data() + (o - 6), 6};
    el.dofdot2 = vec_view{body.qdot.data() + (o - 6), 6};
    el.dofdot22 = vec_view{body.qdot2.data() + (o - 6), 6};
    el.qext2 = vec_view{body.qextq.data() + (o - 6), 6};
    if (e == 1) {
        el.dof1 = vec_view{zerodof.data(), 6};
        el.dofdot1 = vec_view{zerodof.data(), 6};
        el.dofdot21 = vec_view{zerodof.data(), 6};
        el.qext1 = vec_view{dummyext.data(), 6};
    } else {
        el.dof1 = vec_view{body.q.data() + (o - 12), 6};
        el.dofdot1 = vec_view{body.qdot.data() + (o - 12), 6};
        el.dofdot21 = vec_view{body.qdot2.data() + (o - 12), 6};
        el.qext1 = vec_view{body.qextq.data() + (o - 12), 6};
    }
}

// The four block views of an all-coordinate matrix.
void set_block_views(body_type& body, farray<double, 2>& x, mat_view& rr, mat_view& qr, mat_view& rq, mat_view& qq) {
    // In the view names the first letter gives the rows and the second the columns, r for frame
    // and q for elastic coordinates: qr has rows nr+1 to ntot and columns 1 to nr.
    rr = block_of(x, 1, body.nr, 1, body.nr);
    qr = block_of(x, body.nr + 1, body.ntot, 1, body.nr);
    rq = block_of(x, 1, body.nr, body.nr + 1, body.ntot);
    qq = block_of(x, body.nr + 1, body.ntot, body.nr + 1, body.ntot);
}

void allocate_added(body_type& body, farray<double, 2>& x, mat_view& rr, mat_view& qr, mat_view& rq,
                    mat_view& qq) {
    // The storage has to exist before the views are taken, as they point into it; the fill through
    // x then reaches all four blocks.
    x.allocate(body.ntot, body.ntot);
    set_block_views(body, x, rr, qr, rq, qq);
    x.fill(0.0);
}

// A body of nelem elements has nelem + 1 nodes, so with 3 elements the accepted numbers are 1 to
// 4. The callers index straight after their range check and rely on this function not coming back.
[[noreturn]] void node_outside(const body_type& body, const char* what, int node) {
    logging::log_error_c(std::string("*** ERROR *** ") + what + " at node " + std::to_string(node) +
                         " outside the nodes 1 to " + std::to_string(body.nelem + 1) + " of body " +
                         std::string(stringutils::trim_trailing_blanks(body.name)));
}

}  // namespace

// ---- Newmark settings --------------------------------------------------------

void newmark_input(masterfile_type*& masterfile) {
    if (newmark_input_done) {
        // The settings of the first sub-block stay; this one is read to its
        // own end so that its lines do not reach the simulation block.
        master_input::skip_block(masterfile, "newmark");
        return;
    }
    newmark_type& nm = newmark;
    bool deltat_given = false;
    line_type line;
    command_words_type words;
    double p[1] = {0.0};
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w = input_tools::word(words, 1);
        if (w == "beta") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            nm.beta = p[0];
        } else if (w == "gamma") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            nm.gamma = p[0];
        } else if (w == "deltat") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            nm.deltat = p[0];
            // The step is also put in the global record at once, so that it is there before
            // newmark_initialise derives the factors from it.
            global_vars::global.deltat = p[0];
            deltat_given = true;
        } else if (w == "bdynamic") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            // Rounded to a whole number but held as a double.
            nm.bdynamic = static_cast<double>(input_tools::nint(p[0]));
        } else if (w == "symmetry") {
            genout_tools::get_parameters(words, 2, 1, p, masterfile);
            nm.symmetry = input_tools::nint(p[0]);
            // Only the value 1 selects symmetric treatment; any other number leaves it off.
            nm.symmetric = nm.symmetry == 1;
        } else if (w.empty()) {
        } else if (w == "end" || w == "exit") {
            break;
        } else {
            input_tools::log_error_in_command_line(masterfile);
        }
    }
    // Set whatever commands the block held. Only deltat is tracked for the message below; beta and
    // gamma keep their earlier values when the block does not give them.
    newmark_input_done = true;
    if (deltat_given)
        input_tools::log_text("Newmark commands read with succes");
    else
        input_tools::log_text("*** ERROR *** Not all needed Newmark input commands present - error");
}

// Derives the factors that tie displacement, velocity and acceleration together, and must be run
// again after a change of beta, gamma or deltat. With beta = 0.25, gamma = 0.5 and a step of 0.1:
// acc_per_dq = 400, vel_per_dacc = 0.05, vel_pred_factor = 0.05, pos_pred_factor = 0.0025 and
// vel_per_dq = 20, which is 400 times 0.05. The divisions need beta and the step to be nonzero.
void newmark_initialise(newmark_type& nm) {
    const double beta = nm.beta;
    const double gamma = nm.gamma;
    const double dt = nm.deltat;
    nm.acc_per_dq = ((1.0 / beta) / dt) / dt;
    nm.vel_per_dacc = dt * gamma;
    nm.vel_pred_factor = (1.0 - gamma) * dt;
    nm.pos_pred_factor = dt * dt * 0.5 * (1.0 - 2.0 * beta);
    nm.vel_per_dq = (gamma / beta) / dt;
    global_vars::global.deltat = dt;
}


// ---- Body set-up ------------------------------------------------------------------

namespace {

// A load vector of the body (ntot) with its views of the frame (1..nr) and
// the elastic (nr+1..ntot) entries.
void allocate_load(const body_type& body, farray<double, 1>& all, vec_view& frame, vec_view& elastic) {
    // The full vector is the single store and the two views are windows on it, so a load added to
    // qextall is seen in qextr and qextq without copying.
    all.allocate(body.ntot);
    frame = view_of(all, 1, body.nr);
    elastic = view_of(all, body.nr + 1, body.ntot);
}

// A state vector of the body (ntot) with its views r (1..ndimr), t
// (ndimr+1..nr) and q (nr+1..ntot), as qall has r, t and q.
void allocate_state(const body_type& body, farray<double, 1>& all, vec_view& r, vec_view& t, vec_view& q) {
    all.allocate(body.ntot);
    r = view_of(all, 1, body.ndimr);
    t = view_of(all, body.ndimr + 1, body.nr);
    q = view_of(all, body.nr + 1, body.ntot);
}

}  // namespace

// Sizes the body, allocates its arrays, puts the frame at zero rotation and prepares the elements.
// With ndimt = ndimr = 3 and 10 elements, nr is 6, nq is 60 and ntot is 66. Node 1 is fixed to the
// frame and brings no unknowns, hence six elastic coordinates per element rather than per node.
void body_initialise(body_type& body) {
    body.nq = 6 * body.nelem;
    body.nr = body.ndimt + body.ndimr;
    body.ntot = body.nr + body.nq;
    // The number counts calls and is not tied to the body's place in a list, so initialising the
    // same body again gives it a new id.
    ++nbodies_initialised;
    body.id = nbodies_initialised;
    const int nq = body.nq, nr = body.nr, ntot = body.ntot;

    body.amat.allocate(body.ndimr, body.ndimr);
    body.gmat.allocate(body.ndimr, body.ndimt);
    body.gdot.allocate(body.ndimr, body.ndimt);
    body.damat.allocate(body.ndimr, body.ndimr, body.ndimt);
    body.kqq.allocate(nq, nq);
    body.cqq.allocate(nq, nq);
    body.mrr.allocate(nr, nr);
    body.mqr.allocate(nq, nr);
    body.mqq.allocate(nq, nq);
    allocate_load(body, body.qvall, body.qvr, body.qvq);
    allocate_load(body, body.qextall, body.qextr, body.qextq);
    body.keffrr.allocate(nr, nr);
    body.keffqr.allocate(nq, nr);
    body.keffrq.allocate(nr, nq);
    body.keffqq.allocate(nq, nq);
    body.fackeffqq.allocate(nq, nq);
    body.ipvt.allocate(nq);
    // Freed here because the allocate-on-demand routines return at once when the matrix exists; a
    // matrix left from an earlier set-up would otherwise keep its old size and contents.
    body.kadd.deallocate();
    body.cadd.deallocate();
    body.madd.deallocate();
    body.workqr.allocate(nq, nr);
    body.workrr.allocate(nr, nr);
    body.workrn.allocate(nr, body.work_columns);
    body.workqn.allocate(nq, body.work_columns);
    body.ipvtr.allocate(nr);
    body.wrkndof.allocate(ntot);
    body.wrkndofndof.allocate(ntot, ntot);
    // These must be allocated before the element loop below, where set_element_views takes
    // addresses inside q, qdot and qdot2.
    allocate_state(body, body.qall, body.r, body.t, body.q);
    allocate_state(body, body.qalldot, body.rdot, body.tdot, body.qdot);
    allocate_state(body, body.qalldot2, body.rdot2, body.tdot2, body.qdot2);
    body.predq.allocate(ntot);
    body.predqdot.allocate(ntot);
    body.qres.allocate(ntot);
    body.gres.allocate(ntot);
    body.totres.allocate(ntot);
    body.inc.allocate(ntot);

    body.gmat.fill(0.0);
    for (int i = 1; i <= std::min(body.ndimt, 3); ++i) body.gmat(i, i) = 1.0;
    body.gdot.fill(0.0);

    // Euler parameters (1, 0, 0, 0) mean no rotation, and the zero rates mean a frame at rest.
    body.euler = utils::vec4{1.0, 0.0, 0.0, 0.0};
    body.eulerdot.fill(0.0);
    body.eulerdot2.fill(0.0);
    body.eulerold = body.euler;

    for (int e = 1; e <= body.nelem; ++e) {
        body_element_type& el = body.elem(e);
        mbe_timoshenko::mbe_timoshenko_initialise(el, body.ndimr, body.ndimt, body.amat, body.gmat, body.gdot);
        // Comes before the shape integrals, which take the same fpm_data.
        if (el.section.fpm_flag == 1.0)
            fpm_timoshenko::nbe_nitialise(el.section, el.geometry, el.fpm_data, el.id);
        mbe_timoshenko::createinertiashapeintegrals(el.geometry, el.section, el.fpm_data, el.inertia);
        set_element_views(body, e);
        el.number = e;
    }
    // An element joins two nodes of six coordinates, so a column of the elastic band spans at most
    // 12 rows; a body of one element has just the 6 of its second node.
    body.band_rows = std::min(nq, 12);
}

// ---- Frame transformations ----------------------------------------------------------

void body_transformations(body_type& body) { body_transformations_t(body, true); }

// Brings the rotation matrix amat and its derivatives damat in line with the Euler parameters,
// after first updating those if update_euler is set. In a time simulation the update reads tdot
// and the predicted Euler parameters, so the predictor must have run for this step; in a static
// solution it applies the rotation part of inc, once per call. With update_euler false the stored
// parameters are used as they are.
void body_transformations_t(body_type& body, bool update_euler) {
    utils::vec4& e = body.euler;
    if (update_euler) {
        if (newmark.deltat > 0.0) {
            // Newmark relation of the Euler parameter rates made equal to the
            // kinematic equation de/dt = W(omega) e / 2.
            const double c = newmark.vel_per_dq;
            const double w1 = body.tdot(1), w2 = body.tdot(2), w3 = body.tdot(3);
            const double w[4][4] = {{0.0, -w1, -w2, -w3}, {w1, 0.0, w3, -w2}, {w2, -w3, 0.0, w1}, {w3, w2, -w1, 0.0}};
            fixed_array<double, 4, 4> smat;
            utils::vec4 rhs, x;
            for (int i = 1; i <= 4; ++i) {
                // Newmark gives de/dt = predeulerdot + c (e - predeuler). Setting this equal to W
                // e / 2 and gathering e on the left gives (c I - W/2) e = c predeuler -
                // predeulerdot, the system built here. W is skew-symmetric, so the matrix cannot
                // be singular while c is nonzero.
                for (int j = 1; j <= 4; ++j) smat(i, j) = (i == j ? c : 0.0) - 0.5 * w[i - 1][j - 1];
                rhs(i) = c * body.predeuler(i) - body.predeulerdot(i);
            }
            // The small LU solve in place; a zero pivot goes to the library
            // solve, which reports it.
            x = rhs;
            // Factored in a copy, with the solution built in x, so that smat and rhs are still
            // whole if the library solve has to take over.
            fixed_array<double, 4, 4> lu = smat;
            if (small_blas::lu_solve(4, lu.data(), 4, x.data()) != 0)
                imsl_ls::dlslrg(4, smat.data(), 4, rhs.data(), 1, x.data());
            // The linear solve does not keep the four parameters at unit length, which a rotation
            // matrix needs.
            const double len = std::sqrt(x(1) * x(1) + x(2) * x(2) + x(3) * x(3) + x(4) * x(4));
            for (int i = 1; i <= 4; ++i) e(i) = x(i) / len;
            for (int i = 1; i <= 4; ++i) {
                // Taken from the normalised parameters, not from x, so that e and its two rates
                // satisfy the Newmark relations together. The acceleration comes first because the
                // rate is built from it.
                body.eulerdot2(i) = newmark.acc_per_dq * (e(i) - body.predeuler(i));
                body.eulerdot(i) = body.predeulerdot(i) + newmark.vel_per_dacc * body.eulerdot2(i);
            }
        } else {
            // Static solution: the orientation followed by the rotation increment.
            const double th1 = body.inc(4), th2 = body.inc(5), th3 = body.inc(6);
            const double phi = std::sqrt(th1 * th1 + th2 * th2 + th3 * th3);
            utils::vec4 r;
            r(1) = std::cos(phi / 2.0);
            // The ratio sin(phi/2)/phi tends to 1/2 as the angle vanishes; the fixed value avoids
            // dividing zero by zero when there is no rotation increment. For phi = 0.2 the ratio
            // is about 0.49917.
            const double f = phi > 1.0e-14 ? std::sin(phi / 2.0) / phi : 0.5;
            r(2) = f * th1;
            r(3) = f * th2;
            r(4) = f * th3;
            // A copy, because e is also the output of the composition.
            const utils::vec4 old = e;
            utils::sumrotrel(old, r, e);
            // Scaled back to unit length so that rounding does not build up over many increments.
            const double len = std::sqrt(e(1) * e(1) + e(2) * e(2) + e(3) * e(3) + e(4) * e(4));
            for (int i = 1; i <= 4; ++i) e(i) = e(i) / len;
        }
    }
    mat33 a;
    utils::camat(e, a);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) body.amat(i, j) = a(i, j);
    // DAMAT(:, :, k) = AMAT * (e_k x): column j of e_k x is zero for j = k,
    // otherwise +-e_l for the third axis l, so that column j of the product
    // is 0.0 + (+-AMAT(:, l)), the sum with its terms of zero factor left
    // out (the same values).
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 3; ++j) {
            if (j == k) {
                for (int i = 1; i <= 3; ++i) body.damat(i, j, k) = 0.0;
                continue;
            }
            // The three axis numbers add up to 6, which yields the remaining one. For k = 3 and j
            // = 1, l is 2 and (1 - 3 + 3) % 3 = 1, so the column is +AMAT(:, 2), matching e_3 x
            // e_1 = e_2; for k = 3 and j = 2 the remainder is 2 and the column is -AMAT(:, 1).
            const int l = 6 - j - k;
            // (e_k x)(l, j) = +1 where (k, j, l) is a cyclic order of (1, 2, 3).
            const double sign = (j - k + 3) % 3 == 1 ? 1.0 : -1.0;
            // Adding 0.0 is not idle: a zero entry times -1.0 is -0.0, and the addition makes it
            // +0.0 as the full sum would.
            for (int i = 1; i <= 3; ++i) body.damat(i, j, k) = 0.0 + a(i, l) * sign;
        }
}

// ---- Newmark predictor ------------------------------------------------------------------

void body_update_predictor(body_type& body) {
    // Forms the part of the new state that is known from the old one, leaving out the terms of the
    // new acceleration. It must run before the state is overwritten with trial values, since it
    // reads position, velocity and acceleration of the finished step. With q = 1, velocity 2,
    // acceleration 4, a step of 0.1, beta = 0.25 and gamma = 0.5, predq is 1 + 0.2 + 0.01 = 1.21
    // and predqdot is 2 + 0.2 = 2.2.
    const double dt = newmark.deltat;
    const double pf = newmark.pos_pred_factor;
    const double vf = newmark.vel_pred_factor;
    for (int i = 1; i <= body.predq.size(1); ++i)
        body.predq(i) = (body.qall(i) + dt * body.qalldot(i)) + pf * body.qalldot2(i);
    for (int i = 1; i <= body.predqdot.size(1); ++i) body.predqdot(i) = body.qalldot(i) + vf * body.qalldot2(i);
    // The Euler parameters are predicted by the same formulas although they are not among the
    // unknowns; body_transformations_t solves for them around these values.
    for (int i = 1; i <= 4; ++i) body.predeuler(i) = (body.euler(i) + dt * body.eulerdot(i)) + pf * body.eulerdot2(i);
    for (int i = 1; i <= 4; ++i) body.predeulerdot(i) = body.eulerdot(i) + vf * body.eulerdot2(i);
}

// ---- Loads at body nodes ----------------------------------------------------------------

void body_get_nodepos(const body_type& body, int node, vec3& pos) {
    // Gives the undeformed position from the element geometry. Node i is the start of element i,
    // and the last node is the end of the last element, r1 + r12. A number out of range, or a body
    // without elements, gives zeros and no message, so callers that care check the node first.
    pos.fill(0.0);
    if (body.nelem < 1) return;
    if (node >= 1 && node <= body.nelem) {
        pos = body.elem(node).geometry.r1;
    } else if (node == body.nelem + 1) {
        const element_geometry_type& g = body.elem(body.nelem).geometry;
        for (int i = 1; i <= 3; ++i) pos(i) = g.r1(i) + g.r12(i);
    }
}

// Adds a force given in global axes to the load vector: as it stands to the frame translations,
// turned into frame axes to the node, and as a moment about the frame origin to the frame
// rotations. Loads accumulate over calls, as nothing is cleared here. It relies on amat being up
// to date and on six frame coordinates ahead of the elastic ones.
void body_external_force(body_type& body, int node, const vec3& force) {
    if (node < 1 || node > body.nelem + 1) node_outside(body, "Force", node);
    vec3 u;
    body_get_nodepos(body, node, u);
    for (int i = 1; i <= 3; ++i) body.qextall(i) += force(i);
    vec3 fbody;
    for (int i = 1; i <= 3; ++i) {
        double s = 0.0;
        // Runs down column i of amat, which applies its transpose and so turns a global vector
        // into frame axes.
        for (int k = 1; k <= 3; ++k) s += body.amat(k, i) * force(k);
        fbody(i) = s;
    }
    if (node >= 2) {
        // Node 2 gives 7, the first elastic entry after the six frame coordinates. Node 1 is fixed
        // to the frame and has no entries of its own, so its force reaches the frame rows alone.
        const int i0 = 6 * node - 5;
        for (int i = 1; i <= 3; ++i) {
            // The elastic displacement joins the arm before the moment is formed, so the moment
            // follows the deformed shape.
            u(i) += body.qall(i0 + i - 1);
            body.qextall(i0 + i - 1) += fbody(i);
        }
    }
    mat33 ut;
    utils::asym(u, ut);
    for (int i = 1; i <= 3; ++i) {
        double s = 0.0;
        for (int k = 1; k <= 3; ++k) s += ut(i, k) * fbody(k);
        body.qextall(3 + i) += s;
    }
}

// Adds a moment given in global axes, turned into frame axes, to the frame rotations and to the
// rotations of the node. Unlike a force it needs no arm. For node 2 the elastic entries are 6*2 -
// 3 + i, that is 10 to 12.
void body_external_moment(body_type& body, int node, const vec3& moment) {
    if (node < 1 || node > body.nelem + 1) node_outside(body, "Moment", node);
    vec3 ms;
    for (int i = 1; i <= 3; ++i) {
        double s = 0.0;
        for (int k = 1; k <= 3; ++k) s += body.amat(k, i) * moment(k);
        ms(i) = s;
    }
    for (int i = 1; i <= 3; ++i) body.qextall(3 + i) += ms(i);
    if (node >= 2)
        for (int i = 1; i <= 3; ++i) body.qextall(6 * node - 3 + i) += ms(i);
}

// ---- Residual -----------------------------------------------------------------------------

// The band product of a column group, two rows to a register: each lane is
// one row's sum in the order of the scalar loop of the rest.
void detail::band_group_rows_sse2(const double* k, const double* c, const double* m, long step, int ncol,
                                  const double* x, const double* xd, const double* xdd, int r0, int r1,
                                  double* res) {
    using small_blas::detail::load2;
    using small_blas::detail::pair2;
    using small_blas::detail::store2;
    // Rows r0 to r1 are zero-based with both ends included, and an empty range leaves res
    // untouched. The products are added to what res already holds.
    int i = r0;
    for (; i + 1 <= r1; i += 2) {
        pair2 acc = load2(res + i);
        for (int p = 0; p < ncol; ++p) {
            const long o = p * step + i;
            const pair2 a = {x[p], x[p]}, b = {xd[p], xd[p]}, d = {xdd[p], xdd[p]};
            // The bracketing, K and C terms first, then M, then the running sum, has to be the
            // same in the pair loop, the single-row loop and the AVX build; regrouping one of them
            // would make the last bits depend on the processor or on a row's position.
            acc = acc + ((load2(k + o) * a + load2(c + o) * b) + load2(m + o) * d);
        }
        store2(res + i, acc);
    }
    for (; i <= r1; ++i) {
        double acc = res[i];
        for (int p = 0; p < ncol; ++p) {
            const long o = p * step + i;
            acc = acc + ((k[o] * x[p] + c[o] * xd[p]) + m[o] * xdd[p]);
        }
        res[i] = acc;
    }
}

// R registers of four rows each, rows i to i+4R-1: each register takes the
// column's three factors in turn.
template <int R>
[[gnu::target("avx"), gnu::always_inline]] inline void band_rows_avx(const double* k, const double* c,
                                                                      const double* m, long step, int ncol,
                                                                      const double* x, const double* xd,
                                                                      const double* xdd, int i, double* res) {
    // The sums stay in registers over all columns, so res is read and written once per block of
    // rows instead of once per column.
    __m256d acc[R];
    for (int r = 0; r < R; ++r) acc[r] = _mm256_loadu_pd(res + i + 4 * r);
    for (int p = 0; p < ncol; ++p) {
        const long o = p * step + i;
        const __m256d a = _mm256_broadcast_sd(x + p), b = _mm256_broadcast_sd(xd + p),
                      d = _mm256_broadcast_sd(xdd + p);
        for (int r = 0; r < R; ++r) {
            const __m256d t = _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(k + o + 4 * r), a),
                                            _mm256_mul_pd(_mm256_loadu_pd(c + o + 4 * r), b));
            acc[r] = _mm256_add_pd(acc[r], _mm256_add_pd(t, _mm256_mul_pd(_mm256_loadu_pd(m + o + 4 * r), d)));
        }
    }
    for (int r = 0; r < R; ++r) _mm256_storeu_pd(res + i + 4 * r, acc[r]);
}

[[gnu::target("avx")]] void detail::band_group_rows_avx(const double* k, const double* c, const double* m,
                                                        long step, int ncol, const double* x, const double* xd,
                                                        const double* xdd, int r0, int r1, double* res) {
    // Sixteen rows at a time, then eight, four, two and one.
    int i = r0;
    // At most 15 rows remain after this loop, so each smaller size is needed once at most. For 23
    // rows it takes 16, skips the eight, then takes 4, 2 and 1.
    for (; i + 15 <= r1; i += 16) band_rows_avx<4>(k, c, m, step, ncol, x, xd, xdd, i, res);
    if (i + 7 <= r1) {
        band_rows_avx<2>(k, c, m, step, ncol, x, xd, xdd, i, res);
        i += 8;
    }
    if (i + 3 <= r1) {
        band_rows_avx<1>(k, c, m, step, ncol, x, xd, xdd, i, res);
        i += 4;
    }
    if (i + 1 <= r1) {
        __m128d acc = _mm_loadu_pd(res + i);
        for (int p = 0; p < ncol; ++p) {
            const long o = p * step + i;
            const __m128d a = _mm_set1_pd(x[p]), b = _mm_set1_pd(xd[p]), d = _mm_set1_pd(xdd[p]);
            const __m128d t = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(k + o), a), _mm_mul_pd(_mm_loadu_pd(c + o), b));
            acc = _mm_add_pd(acc, _mm_add_pd(t, _mm_mul_pd(_mm_loadu_pd(m + o), d)));
        }
        _mm_storeu_pd(res + i, acc);
        i += 2;
    }
    if (i <= r1) {
        double acc = res[i];
        for (int p = 0; p < ncol; ++p) {
            const long o = p * step + i;
            acc = acc + ((k[o] * x[p] + c[o] * xd[p]) + m[o] * xdd[p]);
        }
        res[i] = acc;
    }
}

// Computes the elastic residual -qext + qv + K x + C xd + M xdd + MQR a, and MQR^T xdd for the
// frame, in one walk over the nodes. Each node has 216 values in w: K, C and M, each 12 rows by 6
// columns, with the coupling to the previous node in the upper six rows and the node's own block
// in the lower six. The coupling below the diagonal is read as the transpose of the one above, so
// the matrices must be symmetric. Unlike the group kernels it overwrites res.
void detail::node_band_rows(int nnode, const double* w, const double* x, const double* xd, const double* xdd,
                            const double* qext, const double* qv, const double* mq, long ldmq, const double* a,
                            double* res, double* frame) {
    double sum[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    // The rows of a node also need the columns of the next node, so they wait in prev for one pass
    // and are finished a node late.
    double prev[6] = {}, cur[6];
    // The last terms of the rows of node n, held in v, and its share of the
    // frame sums.
    auto finish = [&](int n, const double* v) {
        const long r = 6L * n;
        for (int i = 0; i < 6; ++i) {
            double y = v[i];
            for (int j = 0; j < 6; ++j) y = y + a[j] * mq[j * ldmq + r + i];
            res[r + i] = y;
        }
        for (int j = 0; j < 6; ++j) {
            const double* mj = mq + j * ldmq + r;
            double t[6];
            for (int i = 0; i < 6; ++i) t[i] = mj[i] * xdd[r + i];
            // Added in pairs because the AVX build adds neighbouring lanes; a plain running sum
            // could round differently.
            sum[j] = sum[j] + (((t[0] + t[1]) + (t[2] + t[3])) + (t[4] + t[5]));
        }
    };
    for (int n = 0; n < nnode; ++n) {
        const double* k = w + 216L * n;
        const double* c = k + 72;
        const double* m = k + 144;
        const long r = 6L * n;
        for (int i = 0; i < 6; ++i) cur[i] = -qext[r + i] + qv[r + i];
        if (n > 0) {
            // Node n-1's columns of these rows: the block above the
            // diagonal, column i, as row i.
            const long o = r - 6;
            for (int i = 0; i < 6; ++i) {
                double t[6];
                for (int l = 0; l < 6; ++l) {
                    // Entry (l, i) of the block above the diagonal, used as entry (i, l) below it.
                    const int e = 12 * i + l;
                    t[l] = (k[e] * x[o + l] + c[e] * xd[o + l]) + m[e] * xdd[o + l];
                }
                cur[i] = cur[i] + (((t[0] + t[1]) + (t[2] + t[3])) + (t[4] + t[5]));
            }
        }
        for (int p = 0; p < 6; ++p) {
            const double xp = x[r + p], xdp = xd[r + p], xddp = xdd[r + p];
            const int e = 12 * p;
            // The first node's neighbour is the frame-fixed node, which has no rows, so its
            // coupling block is left out.
            if (n > 0)
                for (int i = 0; i < 6; ++i)
                    prev[i] = prev[i] + ((k[e + i] * xp + c[e + i] * xdp) + m[e + i] * xddp);
            for (int i = 0; i < 6; ++i)
                cur[i] = cur[i] + ((k[e + 6 + i] * xp + c[e + 6 + i] * xdp) + m[e + 6 + i] * xddp);
        }
        // With node n's columns added, the rows of node n-1 lack just the frame accelerations,
        // which finish supplies.
        if (n > 0) finish(n - 1, prev);
        std::copy(cur, cur + 6, prev);
    }
    // The last node has no successor to complete it. With no nodes at all, res is left alone and
    // frame receives zeros.
    if (nnode > 0) finish(nnode - 1, prev);
    std::copy(sum, sum + 6, frame);
}

namespace {

// The pairwise sums ((u0 + u1) + (u2 + u3)) + (v0 + v1) of four columns,
// each column's four and two terms in u[c] and v[c], into lane c.
[[gnu::target("avx"), gnu::always_inline]] inline __m256d pair_sums4(const __m256d* u, const __m128d* v) {
    // A horizontal add works within each 128-bit half, so h01 holds the sums of terms 0 and 1 of
    // columns 0 and 1 in its low half and those of terms 2 and 3 in its high half. The permutes
    // gather the low halves (0x20) and the high halves (0x31), which puts column c in lane c
    // before the two are added.
    const __m256d h01 = _mm256_hadd_pd(u[0], u[1]), h23 = _mm256_hadd_pd(u[2], u[3]);
    const __m256d s = _mm256_add_pd(_mm256_permute2f128_pd(h01, h23, 0x20), _mm256_permute2f128_pd(h01, h23, 0x31));
    return _mm256_add_pd(s, _mm256_set_m128d(_mm_hadd_pd(v[2], v[3]), _mm_hadd_pd(v[0], v[1])));
}

// The same for two columns.
[[gnu::target("avx"), gnu::always_inline]] inline __m128d pair_sums2(const __m256d* u, const __m128d* v) {
    const __m256d h = _mm256_hadd_pd(u[0], u[1]);
    const __m128d s = _mm_add_pd(_mm256_castpd256_pd128(h), _mm256_extractf128_pd(h, 1));
    return _mm_add_pd(s, _mm_hadd_pd(v[0], v[1]));
}

}  // namespace

namespace {

// The last terms of the rows of node n, held in v03 and v45, to res, and
// the node's share of the frame sums.
[[gnu::target("avx"), gnu::always_inline]] inline void finish_node_avx(int n, __m256d v03, __m128d v45,
                                                                        const double* xdd, const double* mq,
                                                                        long ldmq, const double* a, double* res,
                                                                        __m256d& sum03, __m128d& sum45) {
    const long r = 6L * n;
    const __m256d q03 = _mm256_loadu_pd(xdd + r);
    const __m128d q45 = _mm_loadu_pd(xdd + r + 4);
    __m256d u[6];
    __m128d v[6];
    for (int j = 0; j < 6; ++j) {
        const double* mj = mq + j * ldmq + r;
        const __m256d m03 = _mm256_loadu_pd(mj);
        const __m128d m45 = _mm_loadu_pd(mj + 4);
        const __m256d aj = _mm256_broadcast_sd(a + j);
        // The six frame terms are added column by column in the order of the scalar finish, while
        // the frame products are set aside in u and v for the pairwise sums after the loop.
        v03 = _mm256_add_pd(v03, _mm256_mul_pd(aj, m03));
        v45 = _mm_add_pd(v45, _mm_mul_pd(_mm256_castpd256_pd128(aj), m45));
        u[j] = _mm256_mul_pd(m03, q03);
        v[j] = _mm_mul_pd(m45, q45);
    }
    _mm256_storeu_pd(res + r, v03);
    _mm_storeu_pd(res + r + 4, v45);
    sum03 = _mm256_add_pd(sum03, pair_sums4(u, v));
    sum45 = _mm_add_pd(sum45, pair_sums2(u + 4, v + 4));
}

// (K x + C xd) + M xdd of one column for four rows of a node block.
[[gnu::target("avx"), gnu::always_inline]] inline __m256d column_term_avx(const double* k, const double* c,
                                                                           const double* m, __m256d bx,
                                                                           __m256d bxd, __m256d bxdd) {
    return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(k), bx), _mm256_mul_pd(_mm256_loadu_pd(c), bxd)),
                         _mm256_mul_pd(_mm256_loadu_pd(m), bxdd));
}

}  // namespace

[[gnu::target("avx")]] void detail::node_band_rows_avx(int nnode, const double* w, const double* x,
                                                       const double* xd, const double* xdd, const double* qext,
                                                       const double* qv, const double* mq, long ldmq,
                                                       const double* a, double* res, double* frame) {
    __m256d sum03 = _mm256_setzero_pd();
    __m128d sum45 = _mm_setzero_pd();
    // Flipping the sign bit negates every value, zeros included, exactly as the unary minus of the
    // scalar build does.
    const __m256d sign = _mm256_set1_pd(-0.0);
    // Rows 0-3 of node n-1 in p0, rows 4-5 of node n-1 and 0-1 of node n in
    // p1, rows 2-5 of node n in p2: the three registers of the twelve rows
    // of a node's block.
    __m256d p0 = _mm256_setzero_pd(), p1 = _mm256_setzero_pd(), p2 = _mm256_setzero_pd();
    for (int n = 0; n < nnode; ++n) {
        const double* k = w + 216L * n;
        const double* c = k + 72;
        const double* m = k + 144;
        const long r = 6L * n;
        __m256d c03 = _mm256_add_pd(_mm256_xor_pd(_mm256_loadu_pd(qext + r), sign), _mm256_loadu_pd(qv + r));
        __m128d c45 = _mm_add_pd(_mm_xor_pd(_mm_loadu_pd(qext + r + 4), _mm256_castpd256_pd128(sign)),
                                 _mm_loadu_pd(qv + r + 4));
        if (n > 0) {
            const long o = r - 6;
            const __m256d x03 = _mm256_loadu_pd(x + o), xd03 = _mm256_loadu_pd(xd + o),
                          xdd03 = _mm256_loadu_pd(xdd + o);
            const __m128d x45 = _mm_loadu_pd(x + o + 4), xd45 = _mm_loadu_pd(xd + o + 4),
                          xdd45 = _mm_loadu_pd(xdd + o + 4);
            __m256d u[6];
            __m128d v[6];
            for (int i = 0; i < 6; ++i) {
                const int e = 12 * i;
                u[i] = column_term_avx(k + e, c + e, m + e, x03, xd03, xdd03);
                v[i] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(k + e + 4), x45),
                                             _mm_mul_pd(_mm_loadu_pd(c + e + 4), xd45)),
                                  _mm_mul_pd(_mm_loadu_pd(m + e + 4), xdd45));
            }
            c03 = _mm256_add_pd(c03, pair_sums4(u, v));
            c45 = _mm_add_pd(c45, pair_sums2(u + 4, v + 4));
            // Node n-1's rows from the registers of the last block.
            p0 = _mm256_permute2f128_pd(p1, p2, 0x21);
            p1 = _mm256_set_m128d(_mm256_castpd256_pd128(c03), _mm256_extractf128_pd(p2, 1));
        } else {
            p1 = _mm256_set_m128d(_mm256_castpd256_pd128(c03), _mm_setzero_pd());
        }
        p2 = _mm256_set_m128d(c45, _mm256_extractf128_pd(c03, 1));
        for (int p = 0; p < 6; ++p) {
            const __m256d bx = _mm256_broadcast_sd(x + r + p), bxd = _mm256_broadcast_sd(xd + r + p),
                          bxdd = _mm256_broadcast_sd(xdd + r + p);
            const int e = 12 * p;
            if (n > 0) p0 = _mm256_add_pd(p0, column_term_avx(k + e, c + e, m + e, bx, bxd, bxdd));
            // For the first node the low half of p1 gathers the rows of the coupling block that
            // has no counterpart in res. They are not stored: the following step and the closing
            // call both take the high half of p1.
            p1 = _mm256_add_pd(p1, column_term_avx(k + e + 4, c + e + 4, m + e + 4, bx, bxd, bxdd));
            p2 = _mm256_add_pd(p2, column_term_avx(k + e + 8, c + e + 8, m + e + 8, bx, bxd, bxdd));
        }
        if (n > 0) finish_node_avx(n - 1, p0, _mm256_castpd256_pd128(p1), xdd, mq, ldmq, a, res, sum03, sum45);
    }
    // The last node still sits across p1 and p2, so it is picked out in the way the loop does for
    // a passed node.
    if (nnode > 0)
        finish_node_avx(nnode - 1, _mm256_permute2f128_pd(p1, p2, 0x21), _mm256_extractf128_pd(p2, 1), xdd, mq,
                        ldmq, a, res, sum03, sum45);
    _mm256_storeu_pd(frame, sum03);
    _mm_storeu_pd(frame + 4, sum45);
}

namespace {
// Determined once at start-up, so the residual chooses its kernel without asking the processor
// each time.
const bool band_rows_have_avx = small_blas::avx_available();
}  // namespace

// Fills qres from the current state, loads and matrices without changing any of them. A flexible
// body with six frame coordinates and node blocks takes the single-pass route; otherwise the terms
// are added one by one, with the elastic products from column groups if qq_band is not negative
// and from the full matrices if it is. A new term has to be added on every route that can meet it.
void body_residual(body_type& body) {
    const int nr = body.nr, nq = body.nq, ntot = body.ntot;
    double* qres = body.qres.data();
    if (!body.rigid && nr == 6 && body.qq_band >= 0 && body.qq_nodes.allocated()) {
        // The elastic rows and MQR^T times the elastic accelerations in one
        // pass over the node blocks; the frame rows: loads, frame inertia
        // (the upper triangle of MRR, each row's sum in column order), then
        // that product.
        const double* qext = body.qextall.data();
        const double* qv = body.qvall.data();
        const double* a = body.qalldot2.data();
        const double* mr = body.mrr.data();
        for (int i = 0; i < 6; ++i) {
            double s = 0.0;
            // Entries below the diagonal are fetched from their mirror image above it, so only the
            // upper triangle of MRR has to be filled, as for the dsymv call on the other route.
            for (int j = 0; j < 6; ++j) s += (i <= j ? mr[6 * j + i] : mr[6 * i + j]) * a[j];
            qres[i] = (-qext[i] + qv[i]) + s;
        }
        double frame[6];
        auto* pass = band_rows_have_avx ? detail::node_band_rows_avx : detail::node_band_rows;
        pass(body.qq_nodes.size(2), body.qq_nodes.data(), body.q.data(), body.qdot.data(), body.qdot2.data(),
             qext + nr, qv + nr, body.mqr.data(), nq, a, qres + nr, frame);
        // Added last because the pass writes the product to a separate array, keeping the order of
        // loads, frame inertia, then coupling.
        for (int i = 0; i < 6; ++i) qres[i] = qres[i] + frame[i];
        if (body.mhyd.allocated())
            gemv('N', ntot, ntot, 1.0, body.mhyd.data(), ntot, body.qalldot2.data(), 1.0, qres);
        return;
    }
    // Loads and frame inertia; a rigid body has no elastic residual.
    const int nloaded = body.rigid ? nr : ntot;
    const double* qext = body.qextall.data();
    const double* qv = body.qvall.data();
    for (int i = 0; i < nloaded; ++i) qres[i] = -qext[i] + qv[i];
    // BLAS does not accept a leading dimension of zero, so a body without frame coordinates skips
    // the call.
    if (nr > 0) {
        const int one = 1;
        const double alpha = 1.0, beta = 1.0;
        dsymv_("U", &nr, &alpha, body.mrr.data(), &nr, body.qalldot2.data(), &one, &beta, qres, &one);
    }
    if (body.rigid) {
        // The loads were formed for the frame rows alone, so the elastic rows would otherwise keep
        // values from an earlier evaluation.
        for (int i = nr; i < ntot; ++i) qres[i] = 0.0;
        return;
    }
    // The elastic accelerations act on the frame rows through MQR transposed; the same matrix,
    // untransposed, carries the frame accelerations to the elastic rows further down.
    gemv('T', nq, nr, 1.0, body.mqr.data(), nq, body.qdot2.data(), 1.0, qres);
    // KQQ, CQQ and MQQ hold the element blocks along the diagonal: their
    // products take the column groups of their band made when they were
    // built, the three in one pass: each row of a group takes its columns
    // in order, as column by column over the whole band would, leaving out
    // only zeros of the band.
    double* res = qres + nr;
    if (body.qq_band >= 0) {
        const double* x = body.q.data();
        const double* xd = body.qdot.data();
        const double* xdd = body.qdot2.data();
        const int* gr = body.qq_groups.data();
        const int ngroups = body.qq_groups.size(2);
        const long nb = body.qq_blocks.size(1);
        const double* kblk = body.qq_blocks.data();
        auto* rows = band_rows_have_avx ? detail::band_group_rows_avx : detail::band_group_rows_sse2;
        for (int g = 0; g < ngroups; ++g) {
            // A group's record holds first and last column, first and last row, and the start of
            // its entries, all counted from 1. A record beginning 7, 12, 1, 18 gives j0 = 6, ncol
            // = 6, r0 = 0 and nrow = 18.
            const int* gg = gr + 5 * g;
            const int j0 = gg[0] - 1, ncol = gg[1] - gg[0] + 1, r0 = gg[2] - 1, nrow = gg[3] - gg[2] + 1;
            if (nrow < 1) continue;
            // The group's entries of KQQ, CQQ and MQQ, nb apart.
            const double* k = kblk + (gg[4] - 1);
            // Each group is a dense block with nrow rows per column, hence nrow as the step. The
            // kernel counts rows from the start of the block, so res is shifted by r0 to match.
            rows(k, k + nb, k + 2 * nb, nrow, ncol, x + j0, xd + j0, xdd + j0, 0, nrow - 1, res + r0);
        }
    } else {
        gemv('N', nq, nq, 1.0, body.kqq.data(), nq, body.q.data(), 1.0, res);
        gemv('N', nq, nq, 1.0, body.cqq.data(), nq, body.qdot.data(), 1.0, res);
        gemv('N', nq, nq, 1.0, body.mqq.data(), nq, body.qdot2.data(), 1.0, res);
    }
    if (nr == 6 && nq > 0) {
        // MQR times the frame accelerations in one pass over the rows, each
        // row taking the six columns in order, as gemv's column passes do.
        const double* mq = body.mqr.data();
        const double* a = body.qalldot2.data();
        for (int i = 0; i < nq; ++i) {
            double y = res[i];
            for (int j = 0; j < 6; ++j) y += (1.0 * a[j]) * mq[static_cast<long>(j) * nq + i];
            res[i] = y;
        }
    } else {
        gemv('N', nq, nr, 1.0, body.mqr.data(), nq, body.qalldot2.data(), 1.0, res);
    }
    if (body.mhyd.allocated())
        gemv('N', ntot, ntot, 1.0, body.mhyd.data(), ntot, body.qalldot2.data(), 1.0, qres);
}

// Sets a trial position and evaluates its residual. Acceleration follows from the distance to the
// predictor and velocity from that acceleration, so this order matters and the predictor must
// belong to the present step. The body's state is replaced by the trial one, q must hold at least
// ntot values, and the matrices, loads and orientation stay as they are.
void body_residual_q(body_type& body, std::span<const double> q) {
    const int ntot = body.ntot;
    for (int i = 1; i <= ntot; ++i) body.qall(i) = q[static_cast<std::size_t>(i - 1)];
    for (int i = 1; i <= ntot; ++i) body.qalldot2(i) = newmark.acc_per_dq * (body.qall(i) - body.predq(i));
    for (int i = 1; i <= ntot; ++i) body.qalldot(i) = body.predqdot(i) + newmark.vel_per_dacc * body.qalldot2(i);
    body_residual(body);
}

void body_update(body_type& body) { body_update_t(body, true, true); }

// ---- Finite-difference check of the effective matrix ---------------------------------------

void check_keff(body_type& body, farray<double, 2>* keff_out) {
    // Builds the matrix one column at a time: coordinate j is raised by h, and the change of the
    // residual divided by h is column j. Since the matrices are held fixed, the residual is linear
    // in q and the difference carries rounding error only. The elastic block should come out as
    // KQQ + vel_per_dq CQQ + acc_per_dq MQQ.
    const int ntot = body.ntot;
    const double h = 1.0e-4;
    farray<double, 2> keff;
    farray<double, 1> saveq, saveres, workq;
    keff.allocate(ntot, ntot);
    saveq.allocate(ntot);
    saveres.allocate(ntot);
    workq.allocate(ntot);
    for (int i = 1; i <= ntot; ++i) saveq(i) = body.qall(i);
    body_residual_q(body, std::span<const double>(saveq.data(), static_cast<std::size_t>(ntot)));
    // A copy is needed, as each evaluation below writes over qres.
    for (int i = 1; i <= ntot; ++i) saveres(i) = body.qres(i);
    for (int j = 1; j <= ntot; ++j) {
        for (int i = 1; i <= ntot; ++i) workq(i) = saveq(i);
        workq(j) = workq(j) + h;
        body_residual_q(body, std::span<const double>(workq.data(), static_cast<std::size_t>(ntot)));
        for (int k = 1; k <= ntot; ++k) keff(k, j) = (body.qres(k) - saveres(k)) / h;
    }
    if (keff_out != nullptr) *keff_out = std::move(keff);
}

// ---- Concentrated-mass records and matrices on demand ---------------------------------------

void inc_body_conc_mass_array(farray<body_conc_mass_type, 1>& conc_mass, int& nconc_mass) {
    // Lengthens the list by one record, leaving the new one last, at index nconc_mass. A count
    // below 1 is taken as an empty list, whatever the array held.
    if (nconc_mass < 1) {
        nconc_mass = 1;
        conc_mass.allocate(1);
        return;
    }
    // The old records are set aside because allocate makes the array anew. References to records
    // should be taken again after this call.
    farray<body_conc_mass_type, 1> saved = conc_mass;
    const int n = nconc_mass;
    nconc_mass = n + 1;
    conc_mass.allocate(n + 1);
    for (int i = 1; i <= n; ++i) conc_mass(i) = saved(i);
}

// Makes the matrix at first need. Later calls leave it alone, so contributions already added
// survive, and every user may call this before adding its own. The body must have been
// initialised, as the size comes from ntot.
void body_allocate_additional_stiffness(body_type& body) {
    if (body.kadd.allocated()) return;
    allocate_added(body, body.kadd, body.kaddrr, body.kaddqr, body.kaddrq, body.kaddqq);
}

void body_allocate_additional_damping(body_type& body) {
    if (body.cadd.allocated()) return;
    allocate_added(body, body.cadd, body.caddrr, body.caddqr, body.caddrq, body.caddqq);
}

void body_allocate_additional_mass(body_type& body) {
    if (body.madd.allocated()) return;
    allocate_added(body, body.madd, body.maddrr, body.maddqr, body.maddrq, body.maddqq);
}

void body_allocate_mhyd(body_type& body) {
    // The test on mhyd covers mhydc too, since the two are made together.
    if (body.mhyd.allocated()) return;
    body.mhyd.allocate(body.ntot, body.ntot);
    set_block_views(body, body.mhyd, body.mhydrr, body.mhydqr, body.mhydrq, body.mhydqq);
    body.mhydc.allocate(body.ntot, body.ntot);
    set_block_views(body, body.mhydc, body.mhydcrr, body.mhydcqr, body.mhydcrq, body.mhydcqq);
    // Once mhyd exists, body_residual multiplies it by the accelerations of a flexible body, so it
    // has to start at zero to add nothing until it is filled.
    body.mhyd.fill(0.0);
    body.mhydc.fill(0.0);
}

// ---- Body look-up -------------------------------------------------------------------------------

void body_get_from_name(body_type*& result, std::string_view body_name) {
    // Blanks at the end are ignored on both sides, but upper and lower case count as different.
    // With equal names the first body in the list is returned.
    const std::string_view wanted = stringutils::trim_trailing_blanks(body_name);
    auto& list = body_typesnvars::bodies;
    for (int i = 1; i <= list.size(); ++i) {
        if (stringutils::trim_trailing_blanks(list(i).name) == wanted) {
            result = &list(i);
            return;
        }
    }
    // Only to the log file: the caller decides what follows.
    input_tools::log_text("*** ERROR *** Body " + std::string(wanted) + " not found");
    // The caller has to test for null before using the result. A body that is found is given as a
    // pointer into the list itself, not as a copy.
    result = nullptr;
}

void reset_state() {
    newmark = newmark_type{};
    solver_var = solver_var_type{};
    newmark_input_done = false;
    // The views of first elements point at these two arrays, so they are cleared in place and the
    // views see the zeros.
    zerodof = 0.0;
    dummyext = 0.0;
    // Body ids start again from 1 with the next body_initialise.
    nbodies_initialised = 0;
}

}  // namespace body
