/*
 * Carries three chained beam substructures from DOF increments to positions, rotations and their
 * derivatives by the global DOFs. An increment first renews the element triads, then the chain of
 * positions and rotations is rebuilt from base to tip, and last come the element derivatives,
 * which read that chain. Second derivatives of elements are not tabulated: point_actions keeps one
 * action per DOF and state, and pairs are combined from these and the first derivatives on
 * request. The base derivatives of substructures 2 and 3 build on the element derivatives of state
 * 0. Chord systems and linear motion matrices read the same stored kinematics, so they have to
 * follow these steps.
 */
#include "model_kinematics_mod.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace model_kinematics_mod {

namespace {

// Column c of a.
vec3 column(const mat33& a, int c) { return vec3{a(1, c), a(2, c), a(3, c)}; }

// a - b and a + b.
vec3 minus(const vec3& a, const vec3& b) { return vec3{a(1) - b(1), a(2) - b(2), a(3) - b(3)}; }
vec3 plus(const vec3& a, const vec3& b) { return vec3{a(1) + b(1), a(2) + b(2), a(3) + b(3)}; }

// Slice c of the cross-product matrices of the unit vectors: a_c x = e_c x x.
mat33 axis_cross(int c) {
    mat33 a;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = constants::aux_mats(i, j, c);
    return a;
}

// Cross-product matrix of axis c of the frame b in the frame's reference
// axes: b (a_c b^T).
mat33 frame_axis_cross(const mat33& b, int c) { return utils::matmul(b, utils::matmul(axis_cross(c), utils::transpose(b))); }

// Processor time [s] in single precision.
float processor_time() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

}  // namespace

// ---- Element positions and rotations -----------------------------------------

void element_position_rotation(int iop) {
    // Walks from base to tip with rvec and unitmat holding the end position and rotation reached
    // so far. Both start anew in each substructure, so the positions and rotations of bodies and
    // elements are relative to the base of their own substructure, not to the ground.
    auto& subs = model_data::substructure;
    mat33 unitmat = constants::i_3;
    // The last element passed gives the blade tip.
    const element_kine_type* last_ek = nullptr;
    double last_length = 0.0;
    for (int s = 1; s <= 3; ++s) {
        auto& sub = subs(s);
        vec3 rvec;
        sub.rotation = utils::matmul(unitmat, sub.unit_vectors);
        // The reset has to come after sub.rotation is formed, which still needs the last rotation
        // of the substructure below. sub.rotation is therefore relative to that substructure, and
        // a ground rotation takes a product such as m1 m2. It is stored once per substructure, not
        // per state, so it belongs to the state passed last.
        unitmat = constants::i_3;
        auto& op = sub.opstate(iop);
        for (int b = 1; b <= sub.nbodies; ++b) {
            auto& bk = op.body_kine(b);
            const auto& bd = sub.body_data(b);
            bk.position_sub = rvec;
            // The body's own rotation acts on top of the last element of the body before it, so a
            // bend at the end of one body is handed on to the next.
            bk.rotation_sub = utils::matmul(unitmat, bk.rotation);
            unitmat = bk.rotation_sub;
            for (int i = 1; i <= bd.nelem; ++i) {
                auto& ek = bk.element_kine(i);
                ek.position = rvec;
                ek.rotation = utils::matmul(unitmat, ek.rotation_rel);
                unitmat = ek.rotation;
                // The element runs along its axis 3 over its length plus elongation.
                const double l = bd.element_data(i).length + ek.elongation();
                const vec3 v{0.0, 0.0, l};
                const vec3 dv = utils::matmul(unitmat, v);
                for (int k = 1; k <= 3; ++k) rvec(k) = rvec(k) + dv(k);
                last_ek = &ek;
                last_length = l;
            }
        }
    }
    // Without a single element there is no tip, and rotor_radius and tip_position keep their
    // former values.
    if (last_ek == nullptr) return;
    vec3 tip;
    for (int k = 1; k <= 3; ++k) tip(k) = last_ek->position(k) + last_ek->rotation(k, 3) * last_length;
    auto& op3 = subs(3).opstate(iop);
    // The radius is the tip's distance from axis 2 of substructure 3, so the component along that
    // axis drops out: a tip at (3, 5, 4) gives 5.
    op3.rotor_radius = std::sqrt(tip(1) * tip(1) + tip(3) * tip(3));
    op3.tip_position = tip;
}

// ---- Element coordinate systems and states -------------------------------------

void update_element_systems_and_states(int isub, int iop, const farray<double, 1>& xdof, int ndof) {
    auto& sub = model_data::substructure(isub);
    auto& op = sub.opstate(iop);
    // Bounds the reads by both ndof and the real size of xdof; an unallocated xdof gives 0, and
    // every element then takes the branch that leaves its state as it is.
    const int nx = std::min(ndof, xdof.allocated() ? xdof.ubound(1) : 0);
    for (int b = 1; b <= sub.nbodies; ++b) {
        const auto& bd = sub.body_data(b);
        auto& bk = op.body_kine(b);
        for (int i = 1; i <= bd.nelem; ++i) {
            const auto& ed = bd.element_data(i);
            auto& ek = bk.element_kine(i);
            // Offset of the element's six DOFs in xdof, which starts at the substructure's first
            // DOF. With idof_first 7 and a first element DOF of 13, k is 6 and xdof(7) to xdof(12)
            // are read.
            const int k = ed.idof_global(1) - sub.idof_first;
            bool sound = k >= 0 && k + 6 <= nx;
            vec3 e3;
            double len = 0.0;
            if (sound) {
                for (int c = 1; c <= 6; ++c) sound = sound && std::isfinite(xdof(k + c));
                // Vector from first to second node after the increment, in the element's old
                // frame: the node lay at the deformed length on axis 3 and is moved by the three
                // translations. Length 2, elongation 0.1 and an increment of (0, 0, 0.05) give (0,
                // 0, 2.15), hence a new elongation of 0.15.
                e3 = vec3{xdof(k + 1), xdof(k + 2), xdof(k + 3) + ed.length + ek.elongation()};
                len = std::sqrt(e3(1) * e3(1) + e3(2) * e3(2) + e3(3) * e3(3));
                sound = sound && std::isfinite(len) && len > 0.0;
            }
            if (!sound) {
                // The element keeps its state; its second node has not turned.
                logging::log_info_c("Error: the increment of element " + std::to_string(i) + " of body " +
                                    std::to_string(b) + " of substructure " + std::to_string(isub) +
                                    " folds the element back or is not finite; it is not applied.");
                quenmarglobals::error_flag = true;
                // With both second-node triads equal, the product formed by the next element
                // becomes the identity, so this element passes no turn on. Leaving the older triad
                // here would apply the turn of an earlier update a second time.
                ek.set_triad_node2_prev(ek.triad_node2());
                if (i > 1) {
                    // The element before may have taken its increment, so its turn still has to
                    // enter the relative rotation even though this element's own increment is
                    // dropped.
                    const auto& prev = bk.element_kine(i - 1);
                    const mat33 m = utils::matmul(prev.triad_node2(), utils::transpose(prev.triad_node2_prev()));
                    ek.rotation_rel = utils::matmul(m, ek.rotation_rel);
                }
                continue;
            }
            mat33 e;
            // Only axis 3 is fixed by the node positions. The two end triads passed to
            // mean_element_system_from_triads settle the turn about it, and e must hold this
            // column before that call.
            for (int r = 1; r <= 3; ++r) e(r, 3) = e3(r) / len;
            ek.elongation() = len - ed.length;
            const mat33 t = ek.triad_node1();
            const vec3 theta{xdof(k + 4), xdof(k + 5), xdof(k + 6)};
            const mat33 tmat = misc_mat_fcn_mod::t_matrix(theta);
            // The rotation increment turns the second node alone. The first node's triad t is
            // unchanged in the old frame, because the increment is measured from the element's own
            // first node.
            const mat33 u = utils::matmul(tmat, ek.triad_node2());
            misc_mat_fcn_mod::mean_element_system_from_triads(t, u, e);
            const mat33 et = utils::transpose(e);
            vec3 angles;
            // Both end triads are re-expressed in the new element frame e, which removes the rigid
            // turn and leaves the local deformation. The angles are then taken from these triads,
            // so triad and angles have to be updated together.
            ek.set_triad_node1(utils::matmul(et, t));
            misc_mat_fcn_mod::m2ea_xyz(ek.triad_node1(), angles);
            ek.set_theta_node1(angles);
            // The old triad must be saved before it is overwritten below, since the next element
            // in the loop forms its joint rotation from the old and the new one.
            ek.set_triad_node2_prev(ek.triad_node2());
            ek.set_triad_node2(utils::matmul(et, u));
            misc_mat_fcn_mod::m2ea_xyz(ek.triad_node2(), angles);
            ek.set_theta_node2(angles);
            // The joint with the element before is rigid: the turn of its
            // second node enters this element's relative rotation.
            mat33 p = ek.rotation_rel;
            if (i > 1) {
                const auto& prev = bk.element_kine(i - 1);
                // For a previous element that took its increment this product equals e^T tmat of
                // that element: it undoes the turn of its mean frame and puts in the turn of its
                // second node. The elements therefore have to be passed in ascending order, each
                // after the one it is attached to.
                const mat33 m = utils::matmul(prev.triad_node2(), utils::transpose(prev.triad_node2_prev()));
                p = utils::matmul(m, ek.rotation_rel);
            }
            // The joint turn multiplies from the left because it acts at the upstream end; e
            // multiplies from the right because it is expressed in this element's own old frame.
            ek.rotation_rel = utils::matmul(p, e);
        }
    }
    // Positions and rotations must be rebuilt first, as the derivatives take their axes and lever
    // arms from them.
    element_position_rotation(iop);
    element_position_rotation_derivatives(iop);
}

// ---- Element position and rotation derivatives ------------------------------------

int last_upstream_dof(const model_substructure_type& sub, int v, int j) {
    // Finds the highest DOF that moves the first node of element j of body v. The element's own
    // six DOFs act on its far end and do not count, so element 3 gets the sixth DOF of element 2.
    // For the first element the search goes to the body's last bearing, then to the bodies before
    // it; 0 means that nothing in the substructure moves the element.
    const auto& body = sub.body_data(v);
    if (j >= 2) return body.element_data(j - 1).idof_global(6);
    if (body.nbear >= 1) return body.bear_data(body.nbear).idof_global;
    if (v >= 2) {
        const auto& prev = sub.body_data(v - 1);
        // A preceding body without elements passes the chain on unchanged.
        if (prev.nelem >= 1) return prev.element_data(prev.nelem).idof_global(6);
        return last_upstream_dof(sub, v - 1, 1);
    }
    return 0;
}

namespace {

// What one global DOF does to the elements downstream of it at one state.
struct dof_action {
    int kind = 0;   // 1 bearing rotation, 2 node translation, 3 node rotation
    int body = 0;
    int elem = 0;
    mat33 axis;     // cross-product matrix of the rotation axis (kinds 1 and 3)
    vec3 dir;       // direction of a translation (kind 2)
    vec3 origin;    // kind 1: the body origin; kind 3: the first node of the DOF's element
    vec3 node;      // kind 3: the DOF's end node from its element's first node
};

// The actions of the DOFs of each substructure (1 to 3) at each state, by
// global DOF, as the last derivatives of that state were computed with them.
// The element second derivatives are formed from these and the element first
// derivatives when they are read, so that no state holds a table of DOF pairs.
std::array<std::vector<farray<dof_action, 1>>, 4> point_actions;

// Grows the table on demand up to state iop. Growing can move the stored entries, so a reference
// obtained earlier for the same substructure must not be used after a call with a higher state.
farray<dof_action, 1>& actions_of(int s, int iop) {
    auto& per_point = point_actions[static_cast<std::size_t>(s)];
    if (static_cast<int>(per_point.size()) <= iop) per_point.resize(static_cast<std::size_t>(iop) + 1);
    return per_point[static_cast<std::size_t>(iop)];
}

// The actions of a state as stored; an unallocated table where none was
// computed (any index into it then fails the bounds check).
const farray<dof_action, 1>& stored_actions(int s, int iop) {
    static const farray<dof_action, 1> none;
    if (s < 1 || s > 3 || iop < 0) return none;
    const auto& per_point = point_actions[static_cast<std::size_t>(s)];
    if (static_cast<int>(per_point.size()) <= iop) return none;
    return per_point[static_cast<std::size_t>(iop)];
}

// Freezes the axes, directions and pivots of the substructure's DOFs at the present geometry. It
// has to run after element_position_rotation and before element_derivatives; if the geometry
// changes afterwards, second derivatives on request still use the frozen values until this runs
// again.
void set_dof_actions(int s, int iop) {
    const auto& sub = model_data::substructure(s);
    const int f = sub.idof_first;
    const int last = std::min(sub.idof_last, model_data::global_dof_data.allocated() ? model_data::global_dof_data.ubound(1) : 0);
    auto& actions = actions_of(s, iop);
    // The bounds are global DOF numbers. A substructure without DOFs gets an empty range, for
    // example 7:6, instead of a reversed one.
    actions.allocate(bnd{f, std::max(f - 1, last)});
    for (int q = f; q <= last; ++q) {
        const auto& g = model_data::global_dof_data(q);
        auto& a = actions(q);
        // Clears every field first, so those that a kind does not set hold their defaults and not
        // values of an earlier computation.
        a = dof_action{};
        a.kind = g.dof_type;
        a.body = g.ibody;
        a.elem = g.ielem;
        const auto& dsub = model_data::substructure(g.isub);
        const auto& bk = dsub.opstate(iop).body_kine(g.ibody);
        if (g.dof_type == 1) {
            a.axis = frame_axis_cross(bk.rotation_sub, g.idir);
            a.origin = bk.position_sub;
        } else if (g.dof_type == 2) {
            // The translation is measured along the axes of the element that owns the DOF, so its
            // direction in the substructure is a column of that element's rotation.
            a.dir = column(bk.element_kine(g.ielem).rotation, g.idir);
        } else if (g.dof_type == 3) {
            const auto& ek = bk.element_kine(g.ielem);
            const double l = dsub.body_data(g.ibody).element_data(g.ielem).length + ek.elongation();
            a.axis = frame_axis_cross(ek.rotation, g.idir);
            a.origin = ek.position;
            // A node rotation pivots about the second node, which lies at origin + node. The
            // deformed length is used, so this matches the start of the next element as
            // element_position_rotation places it.
            a.node = utils::matmul(ek.rotation, vec3{0.0, 0.0, l});
        }
    }
}

void zero(kine_derivative_type& d) {
    d.rotation.fill(0.0);
    d.position.fill(0.0);
}

// d = s x (rotation and position of x); with_rotation false leaves the rotation zero.
void axis_times(kine_derivative_type& d, const mat33& s, const kine_derivative_type& x, bool with_rotation) {
    if (with_rotation)
        d.rotation = utils::matmul(s, x.rotation);
    else
        d.rotation.fill(0.0);
    d.position = utils::matmul(s, x.position);
}

// How the second derivative by the DOFs l <= k of an element is formed: the
// axis matrix of one of them (axis_of) times the element's first derivative
// by the other (derivative_of), its rotation kept or not; or zero. The axis
// matrix of the DOF further up the chain acts last.
struct second_derivative_factors {
    // A default-made value thus stands for a pair without second derivative, and the rule below
    // returns just that for such pairs.
    bool zero = true;
    int axis_of = 0;
    int derivative_of = 0;
    bool with_rotation = false;
};

// Decides by DOF kinds which of the two acts as the outer rotation. Among DOFs in chain order the
// lower number is further up, so l is usually the outer one; bearings are the exception, as their
// number can be higher than those of DOFs downstream of them.
second_derivative_factors second_derivative_rule(int l, int k, const dof_action& al, const dof_action& ak) {
    const int kk = ak.kind, kl = al.kind;
    auto factors = [](int axis_of, int derivative_of, bool with_rotation) {
        return second_derivative_factors{false, axis_of, derivative_of, with_rotation};
    };
    if (kk == 1 && kl == 1) return factors(l, k, true);
    // A translation in the bearing's body or a later one is carried round by the bearing although
    // its number is lower, so the bearing is the outer factor. A translation in an earlier body
    // merely shifts the bearing with all that follows, which gives zero.
    if (kk == 1 && kl == 2) return al.body >= ak.body ? factors(k, l, false) : second_derivative_factors{};
    // The same body test settles the order of two rotations: the bearing k is the outer one when
    // the node lies in its body or beyond, otherwise the node rotation l is.
    if (kk == 1 && kl == 3) return al.body >= ak.body ? factors(k, l, true) : factors(l, k, true);
    // The upstream rotation turns the direction of the translation. A translation has no rotation
    // derivative, so the rotation part is dropped.
    if (kk == 2 && (kl == 1 || kl == 3)) return factors(l, k, false);
    // This also covers l equal to k, where the axis matrix is applied twice. For two rotations of
    // one node the lower-numbered axis acts last, the same convention as in the substructure
    // derivatives.
    if (kk == 3 && (kl == 1 || kl == 3)) return factors(l, k, true);
    // A translation with another translation, or with a rotation of its own
    // end node or of a node further down: the rotation turns the chain about
    // its node where the translation has put it, so the pair moves nothing
    // to second order.
    return second_derivative_factors{};
}

// Second derivative by the DOFs l <= k of an element whose first derivatives
// by them are fl and fk.
void pair_second_derivative(int l, int k, const dof_action& al, const dof_action& ak, const kine_derivative_type& fl,
                            const kine_derivative_type& fk, kine_derivative_type& sd) {
    const second_derivative_factors r = second_derivative_rule(l, k, al, ak);
    if (r.zero) {
        zero(sd);
        return;
    }
    const dof_action& axis = r.axis_of == l ? al : ak;
    axis_times(sd, axis.axis, r.derivative_of == l ? fl : fk, r.with_rotation);
}

// Fills the element's first derivatives for the DOFs from the substructure's first up to the last
// one upstream. Entries of DOFs further down are left untouched, so callers must not read them as
// zeros.
void element_derivatives(int s, int iop, int b, int e) {
    auto& sub = model_data::substructure(s);
    const int f = sub.idof_first;
    const int m = last_upstream_dof(sub, b, e);
    if (m == 0 || m < f) return;
    auto& ek = sub.opstate(iop).body_kine(b).element_kine(e);
    const mat33& te = ek.rotation;
    const vec3& re = ek.position;
    const auto& actions = stored_actions(s, iop);
    for (int k = f; k <= m; ++k) {
        const dof_action& ak = actions(k);
        auto& fd = ek.first_derivative(k);
        switch (ak.kind) {
            case 1:
                fd.rotation = utils::matmul(ak.axis, te);
                // Rotation about the body origin: the position derivative is the axis crossed with
                // the arm. With an unrotated frame, axis 3 and an arm of (2, 0, 0), the result is
                // (0, 2, 0).
                fd.position = utils::matmul(ak.axis, minus(re, ak.origin));
                break;
            case 2:
                fd.rotation.fill(0.0);
                fd.position = ak.dir;
                break;
            case 3:
                fd.rotation = utils::matmul(ak.axis, te);
                // The arm starts at the second node of the DOF's element, not at its first. For
                // the element directly behind that node the arm is zero: its rotation changes but
                // its first node stays in place.
                fd.position = utils::matmul(ak.axis, minus(minus(re, ak.origin), ak.node));
                break;
            default:
                zero(fd);
        }
    }
}

}  // namespace

// Accepts i and j in either order, since the pair is sorted first. ek must be an element of
// substructure s at state iop, both DOFs must lie upstream of it, and its first derivatives must
// be those computed with the stored actions.
kine_derivative_type element_second_derivative(int s, int iop, const element_kine_type& ek, int i, int j) {
    const int l = std::min(i, j);
    const int k = std::max(i, j);
    kine_derivative_type sd;
    // A DOF before the substructure's own moves its base, not the element in it.
    if (l < model_data::substructure(s).idof_first) return sd;
    const auto& actions = stored_actions(s, iop);
    pair_second_derivative(l, k, actions(l), actions(k), ek.first_derivative(l), ek.first_derivative(k), sd);
    return sd;
}

// For each pair l <= k from first to last, writes zp . (second position derivative) + <zr, second
// rotation derivative> into w. The matrix is stored by columns with leading dimension ld; entries
// below the diagonal are not written.
void element_second_derivative_weighted(int s, int iop, const element_kine_type& ek, int first, int last,
                                        const vec3& zp, const mat33& zr, double* w, int ld) {
    if (last < first) return;
    const auto& actions = stored_actions(s, iop);
    // With an axis matrix S acting on a first derivative f:
    // zp . (S f_r) + <zr, S f_T> = f_r . (S^T zp) + <f_T, S^T zr>.
    struct axis_weights {
        vec3 p;
        mat33 r;
    };
    static std::vector<axis_weights> by_axis;
    by_axis.resize(static_cast<std::size_t>(last - first + 1));
    for (int x = first; x <= last; ++x) {
        const dof_action& a = actions(x);
        // Translations have no axis matrix and are passed over. Since the buffer is static, their
        // slots can hold values of an earlier call; second_derivative_rule names bearings and node
        // rotations alone as axis_of, so those slots are not read.
        if (a.kind != 1 && a.kind != 3) continue;
        const mat33 st = utils::transpose(a.axis);
        auto& bw = by_axis[static_cast<std::size_t>(x - first)];
        bw.p = utils::matmul(st, zp);
        bw.r = utils::matmul(st, zr);
    }
    for (int k = first; k <= last; ++k) {
        const dof_action& ak = actions(k);
        // Start of the column of DOF k, counted from first. With first 4 and ld 10, k = 6 starts
        // at w + 20, and l = 5 is the second entry there.
        double* col = w + static_cast<std::size_t>(ld) * static_cast<std::size_t>(k - first);
        for (int l = first; l <= k; ++l) {
            double& out = col[l - first];
            if (l < model_data::substructure(s).idof_first) {
                out = 0.0;
                continue;
            }
            const second_derivative_factors rule = second_derivative_rule(l, k, actions(l), ak);
            if (rule.zero) {
                out = 0.0;
                continue;
            }
            // With the axis matrix moved onto the weights, a pair costs 3 products, or 12 when the
            // rotation counts, and no matrix product.
            const auto& bw = by_axis[static_cast<std::size_t>(rule.axis_of - first)];
            const kine_derivative_type& f = ek.first_derivative(rule.derivative_of);
            double sum = 0.0;
            for (int r = 1; r <= 3; ++r) sum += f.position(r) * bw.p(r);
            if (rule.with_rotation)
                for (int c = 1; c <= 3; ++c)
                    for (int r = 1; r <= 3; ++r) sum += f.rotation(r, c) * bw.r(r, c);
            out = sum;
        }
    }
}

std::string derivative_timing_line(double ms) {
    return "Time used in routine element_position_rotation_derivatives:" + ffmt::f(ms, 12, 5) + " ms";
}

void element_position_rotation_derivatives(int iop) {
    const float t0 = processor_time();
    auto& subs = model_data::substructure;
    auto& pending = subs(1).opstate(iop).derivatives_pending;
    // The flag on substructure 1 decides for the whole state: when it is raised all three
    // substructures are done, otherwise substructure 3 alone, and substructures 1 and 2 keep the
    // derivatives and actions last computed. It is lowered here, so whatever changes the first two
    // at this state has to raise it again.
    const int s_first = pending ? 1 : 3;
    pending = false;
    for (int s = s_first; s <= 3; ++s) {
        // The actions of the whole substructure must stand before its first element is treated,
        // because element_derivatives reads those of all DOFs upstream.
        set_dof_actions(s, iop);
        const auto& sub = subs(s);
        for (int b = 1; b <= sub.nbodies; ++b)
            for (int e = 1; e <= sub.body_data(b).nelem; ++e) element_derivatives(s, iop, b, e);
    }
    if (system_data::verbose > 2) {
        const float t1 = processor_time();
        const float dt = t1 - t0;
        units::write_line(logging::logfile_unit, derivative_timing_line(static_cast<double>(dt) * 1000.0));
    }
}

// ---- Substructure position and rotation derivatives ---------------------------------

namespace {

// The element that carries the next substructure: the last element of the
// last body; nullptr when the substructure has none.
struct carrier {
    const element_kine_type* ek = nullptr;
    double length = 0.0;  // deformed length
};

carrier carrying_element(int s) {
    const auto& sub = model_data::substructure(s);
    carrier c;
    if (sub.nbodies < 1) return c;
    const auto& bd = sub.body_data(sub.nbodies);
    if (bd.nelem < 1) return c;
    // Points into the element data of state 0 and is not a copy, so a carrier is valid only as
    // long as that data is not reallocated.
    c.ek = &sub.opstate(0).body_kine(sub.nbodies).element_kine(bd.nelem);
    c.length = bd.element_data(bd.nelem).length + c.ek->elongation();
    return c;
}

// Products a b and a v.
mat33 mm(const mat33& a, const mat33& b) { return utils::matmul(a, b); }
vec3 mv(const mat33& a, const vec3& v) { return utils::matmul(a, v); }

}  // namespace

// Derives the base position and rotation of substructures 2 and 3 by all DOFs below them, at state
// 0. The element derivatives of substructures 1 and 2 must be current there. Substructure 2 comes
// first, because substructure 3 takes its dependence on the DOFs of substructure 1 from those
// results.
void substructure_position_rotation_derivatives() {
    using misc_mat_fcn_mod::ij2k;
    auto& subs = model_data::substructure;
    if (!subs.allocated() || !subs(1).opstate.allocated() || subs(1).opstate.ubound(1) < 0) return;
    auto& s1 = subs(1);
    auto& s2 = subs(2);
    auto& s3 = subs(3);
    const int f1 = s1.idof_first, l1 = s1.idof_last;
    const int f2 = s2.idof_first, l2 = s2.idof_last;
    const mat33& m1 = s1.rotation;
    // m2 already contains the rotation of the element that carries substructure 2. A derivative by
    // a DOF of substructure 1 therefore replaces that element's rotation and multiplies by sr2,
    // not by m2.
    const mat33& m2 = s2.rotation;
    const mat33& sr2 = s2.unit_vectors;
    const mat33& sr3 = s3.unit_vectors;
    auto& fd2 = s2.first_derivative;
    auto& sd2 = s2.second_derivative;
    auto& fd3 = s3.first_derivative;
    auto& sd3 = s3.second_derivative;

    // Substructure 2 on the carrying element of substructure 1.
    const carrier c1 = carrying_element(1);
    // The last six DOFs belong to the end node of the carrying element and are not among its
    // upstream derivatives, so they are treated apart. With l1 = 12 the loops take 1 to 6 from the
    // element, 7 to 9 as translations and 10 to 12 as rotations.
    if (c1.ek != nullptr && l1 - f1 + 1 >= 6) {
        const auto& ek1 = *c1.ek;
        const mat33& t1 = ek1.rotation;
        const vec3 v{0.0, 0.0, c1.length};
        for (int i = f1; i <= l1 - 6; ++i) {
            const auto& d1 = ek1.first_derivative(i);
            // The base sits at the end of the carrying element, p + T v, so its derivative is dp +
            // dT v, brought into the ground frame by m1.
            fd2(i).position = mv(m1, plus(mv(d1.rotation, v), d1.position));
            fd2(i).rotation = mm(m1, mm(d1.rotation, sr2));
            for (int j = f1; j <= i; ++j) {
                const int k = ij2k(j, i);
                const kine_derivative_type dd1 = element_second_derivative(1, 0, ek1, j, i);
                sd2(k).position = mv(m1, plus(mv(dd1.rotation, v), dd1.position));
                sd2(k).rotation = mm(m1, mm(dd1.rotation, sr2));
            }
        }
        for (int c = 1; c <= 3; ++c) {
            const int i = l1 - 6 + c;
            fd2(i).position = mv(m1, column(t1, c));
            fd2(i).rotation.fill(0.0);
            for (int j = f1; j <= i; ++j) zero(sd2(ij2k(j, i)));
        }
        for (int c = 1; c <= 3; ++c) {
            const int i = l1 - 3 + c;
            fd2(i).position.fill(0.0);
            const mat33 jtmp = mm(t1, axis_cross(c));
            fd2(i).rotation = mm(m1, mm(jtmp, sr2));
            for (int j = f1; j <= i; ++j) {
                const auto& g = model_data::global_dof_data(j);
                const auto& bk = subs(g.isub).opstate(0).body_kine(g.ibody);
                auto& sd = sd2(ij2k(j, i));
                if (g.dof_type == 1 || g.dof_type == 3) {
                    const mat33& b = g.dof_type == 1 ? bk.rotation_sub : bk.element_kine(g.ielem).rotation;
                    // If j is a rotation of the same end node, b equals t1, and the product with
                    // jtmp reduces to t1 times the cross-product matrices of j and c, the one of
                    // the lower DOF on the left.
                    const mat33 itmp = frame_axis_cross(b, g.idir);
                    sd.rotation = mm(m1, mm(itmp, mm(jtmp, sr2)));
                    sd.position.fill(0.0);
                } else if (g.dof_type == 2) {
                    zero(sd);
                }
            }
        }
    }

    // Substructure 3 on the carrying element of substructure 2.
    const carrier c2 = carrying_element(2);
    // Without elements in substructure 2 these stay the identity and zero vectors, which puts the
    // base of substructure 3 at that of substructure 2.
    mat33 t2 = constants::i_3;
    vec3 v;
    vec3 vsft;
    if (c2.ek != nullptr) {
        t2 = c2.ek->rotation;
        v = vec3{0.0, 0.0, c2.length};
        vsft = plus(mv(t2, v), c2.ek->position);
    }
    const mat33 t2s3 = mm(t2, sr3);
    if (c1.ek != nullptr && l1 - f1 + 1 >= 6) {
        for (int i = f1; i <= l1; ++i) {
            // For a DOF of substructure 1 all of substructure 2 moves as a rigid body, so the
            // fixed vector vsft and rotation t2s3 are carried along by the derivatives found
            // above, second derivatives included.
            fd3(i).position = plus(mv(fd2(i).rotation, vsft), fd2(i).position);
            fd3(i).rotation = mm(fd2(i).rotation, t2s3);
            for (int j = f1; j <= i; ++j) {
                const int k = ij2k(j, i);
                sd3(k).position = plus(mv(sd2(k).rotation, vsft), sd2(k).position);
                sd3(k).rotation = mm(sd2(k).rotation, t2s3);
            }
        }
    }
    // Only the DOFs of substructure 2 remain from here on; without a carrying element, or with
    // fewer than its six end-node DOFs, there is nothing to add.
    if (c2.ek == nullptr || l2 - f2 + 1 < 6) return;
    const auto& ek2 = *c2.ek;
    for (int i = f2; i <= l2 - 6; ++i) {
        const auto& d2 = ek2.first_derivative(i);
        const vec3 w = plus(mv(d2.rotation, v), d2.position);
        const mat33 d2s3 = mm(d2.rotation, sr3);
        fd3(i).position = mv(m1, mv(m2, w));
        fd3(i).rotation = mm(m1, mm(m2, d2s3));
        // Mixed pairs: the DOF of substructure 1 acts through the product m1 m2 alone, whose
        // derivative is fd2(j).rotation, while that of substructure 2 acts through w and d2s3
        // alone. The second derivative is thus the product of the two first ones.
        for (int j = f1; j <= l1; ++j) {
            const int k = ij2k(j, i);
            sd3(k).position = mv(fd2(j).rotation, w);
            sd3(k).rotation = mm(fd2(j).rotation, d2s3);
        }
        for (int j = f2; j <= i; ++j) {
            const int k = ij2k(j, i);
            const kine_derivative_type dd2 = element_second_derivative(2, 0, ek2, j, i);
            sd3(k).position = mv(m1, mv(m2, plus(mv(dd2.rotation, v), dd2.position)));
            sd3(k).rotation = mm(m1, mm(m2, mm(dd2.rotation, sr3)));
        }
    }
    for (int c = 1; c <= 3; ++c) {
        const int i = l2 - 6 + c;
        const vec3 w = column(t2, c);
        const vec3 ec = column(constants::i_3, c);
        fd3(i).position = mv(m1, mv(m2, w));
        fd3(i).rotation.fill(0.0);
        for (int j = f1; j <= l1; ++j) {
            const int k = ij2k(j, i);
            sd3(k).position = mv(fd2(j).rotation, w);
            sd3(k).rotation.fill(0.0);
        }
        for (int j = f2; j <= l2 - 6; ++j) {
            const int k = ij2k(j, i);
            // An upstream DOF turns the axis along which the end node is translated; the product
            // with ec picks column c of the rotation derivative, which is the change of w.
            sd3(k).position = mv(m1, mv(m2, mv(ek2.first_derivative(j).rotation, ec)));
            sd3(k).rotation.fill(0.0);
        }
        // Pairs of two translations of the end node vanish, because the position is linear in
        // them.
        for (int j = l2 - 5; j <= i; ++j) zero(sd3(ij2k(j, i)));
    }
    for (int c = 1; c <= 3; ++c) {
        const int i = l2 - 3 + c;
        // Turning the end node about its own axis c leaves the base of substructure 3 in place, so
        // in this loop all position derivatives are zero and just the rotations remain.
        const mat33 u = mm(axis_cross(c), sr3);
        fd3(i).position.fill(0.0);
        fd3(i).rotation = mm(m1, mm(m2, mm(t2, u)));
        for (int j = f1; j <= l1; ++j) {
            const int k = ij2k(j, i);
            sd3(k).position.fill(0.0);
            sd3(k).rotation = mm(fd2(j).rotation, mm(t2, u));
        }
        for (int j = f2; j <= l2 - 6; ++j) {
            const int k = ij2k(j, i);
            sd3(k).position.fill(0.0);
            sd3(k).rotation = mm(m1, mm(m2, mm(ek2.first_derivative(j).rotation, u)));
        }
        for (int j = l2 - 5; j <= l2 - 3; ++j) zero(sd3(ij2k(j, i)));
        for (int j = l2 - 2; j <= i; ++j) {
            const int k = ij2k(j, i);
            // Axis number of the earlier rotation DOF: with l2 = 18, DOFs 16, 17 and 18 give 1, 2
            // and 3. As j <= i, its cross-product matrix stands on the left, the same order as in
            // second_derivative_rule.
            const int b = j - l2 + 3;
            sd3(k).position.fill(0.0);
            sd3(k).rotation = mm(m1, mm(m2, mm(t2, mm(axis_cross(b), u))));
        }
    }
}

// ---- Steady-state deflection and nodal DOFs ------------------------------------------

nodal_dofs_type steady_state_nodal_dofs(const element_kine_type& ek) {
    // The element frame starts at the first node and has its axis 3 through the second. Hence the
    // first node needs no translations, the second has zeros across the axis, and the elongation
    // is the sixth of the nine values.
    const vec3 t1 = ek.theta_node1();
    const vec3 t2 = ek.theta_node2();
    return nodal_dofs_type{t1(1), t1(2), t1(3), 0.0, 0.0, ek.elongation(), t2(1), t2(2), t2(3)};
}

void steady_state_deflection(const shape_fcn_type& nsb, double z, const nodal_dofs_type& q, deflection_type& u,
                             mat33& tsect, mat66& du) {
    // The deflection is the product of shape functions and nodal values. The derivative matrix du
    // takes columns 4 to 9 of the shape functions, those of the second node; it holds for the
    // plain product, as the z added next does not depend on q.
    for (int r = 1; r <= 6; ++r) {
        double sum = 0.0;
        for (int j = 1; j <= 9; ++j) sum += nsb(r, j) * q(j);
        u(r) = sum;
    }
    // Turns the axial displacement into an axial position, which is why callers must pass the
    // undeformed coordinate and not one that already includes the elongation.
    u(3) = u(3) + z;
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) du(r, c) = nsb(r, c + 3);
    tsect = misc_mat_fcn_mod::t_matrix(vec3{u(4), u(5), u(6)});
}

// ---- Chord coordinate systems ----------------------------------------------------------

void update_chord_systems(int iop) {
    // Renews the deformed chord systems in element axes for the sections on the last body of
    // substructure 3, then carries them into the substructure frame. The element states and
    // rotations of iop must be updated before.
    auto& sub = model_data::substructure(3);
    const int b = sub.nbodies;
    const auto& aero = sub.body_aero_data(b);
    const auto& bd = sub.body_data(b);
    auto& op = sub.opstate(iop);
    deflection_type u0;
    mat33 tsect0;
    mat66 du;
    for (int i = 1; i <= aero.naerosections; ++i) {
        const auto& a = aero.aerosec_data(i);
        auto& st = op.body_aero_state(b).aerosec_state(i);
        const auto& ek = op.body_kine(b).element_kine(a.ielem);
        const nodal_dofs_type x0 = steady_state_nodal_dofs(ek);
        // Undeformed axial coordinate: the shape functions add the elongation.
        const double z = bd.element_data(a.ielem).length * a.zrel;
        steady_state_deflection(a.nsb_mat, z, x0, u0, tsect0, du);
        // The offset lies in the section plane, so it turns with the section rotation before the
        // deflected axis point u0 is added.
        const vec3 v{a.offset(1), a.offset(2), 0.0};
        const vec3 tv = utils::matmul(tsect0, v);
        for (int k = 1; k <= 3; ++k) st.position_elem(k) = tv(k) + u0(k);
        st.rotation_elem = utils::matmul(tsect0, a.chord_mat);
    }
    chord_position_rotation(iop);
}

// Uses position_elem and rotation_elem as they were last stored. It can be called by itself after
// a change of element positions and rotations alone, but a change of elongation or end angles
// needs update_chord_systems.
void chord_position_rotation(int iop) {
    auto& sub = model_data::substructure(3);
    const int b = sub.nbodies;
    const auto& aero = sub.body_aero_data(b);
    auto& op = sub.opstate(iop);
    for (int i = 1; i <= aero.naerosections; ++i) {
        const auto& ek = op.body_kine(b).element_kine(aero.aerosec_data(i).ielem);
        auto& st = op.body_aero_state(b).aerosec_state(i);
        const vec3 p = utils::matmul(ek.rotation, st.position_elem);
        for (int k = 1; k <= 3; ++k) st.position(k) = p(k) + ek.position(k);
        st.rotation = utils::matmul(ek.rotation, st.rotation_elem);
    }
}

// ---- Linear motion matrices -----------------------------------------------------------

// The linear motion matrices are made when a reader asks for them, from the
// point's kinematics that stay in memory: an operational point holds them
// only until those of another point are made (the reference state keeps
// its own), so that memory does not grow with the points.
namespace {

template <class Get>
void release_other_points(int isub, int iop, Get&& get) {
    // Starts at state 1 at the earliest, so the matrices of state 0 survive. A reference to
    // another point's matrix is no longer usable after this, so a reader comparing two points has
    // to copy the first.
    auto& ops = model_data::substructure(isub).opstate;
    for (int p = std::max(1, ops.lbound(1)); p <= ops.ubound(1); ++p)
        if (p != iop && get(ops(p)).allocated()) get(ops(p)).deallocate();
}

}  // namespace

// Builds the map from the body's element DOFs to the motion of the element end nodes in the body
// frame: per element three translations and three rotations in full, and three chosen rows in red.
// It reads stored first derivatives, which must be current for this state.
void create_linear_body_motion_matrix(int isub, int iop, int ibody) {
    auto& sub = model_data::substructure(isub);
    const auto& bd = sub.body_data(ibody);
    auto& bk = sub.opstate(iop).body_kine(ibody);
    const mat33 b = bk.rotation_sub;
    auto& full = bk.linear_motion_mat_full;
    auto& red = bk.linear_motion_mat;
    {
        const int ne = std::max(0, bd.nelem);
        // Storage is renewed just when the shape differs. A body of 4 elements needs 12 x 24 for
        // the reduced and 24 x 24 for the full matrix.
        if (!red.allocated() || red.size(1) != 3 * ne || red.size(2) != 6 * ne) red.allocate(3 * ne, 6 * ne);
        if (!full.allocated() || full.size(1) != 6 * ne || full.size(2) != 6 * ne) full.allocate(6 * ne, 6 * ne);
        release_other_points(isub, iop, [ibody](opstate_type& o) -> farray<double, 2>& {
            return o.body_kine(ibody).linear_motion_mat;
        });
        release_other_points(isub, iop, [ibody](opstate_type& o) -> farray<double, 2>& {
            return o.body_kine(ibody).linear_motion_mat_full;
        });
    }
    red.fill(0.0);
    full.fill(0.0);
    const int n = bd.nelem;
    for (int i = 1; i <= n; ++i) {
        const double l = bd.element_data(i).length;
        const auto& ek = bk.element_kine(i);
        const int r0 = 6 * (i - 1);
        // Elements further down do not move this end node, so their columns keep the zeros filled
        // in above and the matrix is lower block triangular.
        for (int j = 1; j <= i - 1; ++j) {
            for (int k = 1; k <= 6; ++k) {
                const int c = 6 * (j - 1) + k;
                const auto& d = ek.first_derivative(bd.element_data(j).idof_global(k));
                // End node at the undeformed length along the element axis.
                vec3 u;
                for (int m = 1; m <= 3; ++m) u(m) = d.position(m) + l * d.rotation(m, 3);
                const vec3 bu = utils::matmul_t(b, u);
                for (int m = 1; m <= 3; ++m) full(r0 + m, c) = bu(m);
                // Translations (k = 1 to 3) do not turn an element, so their angle rows stay zero.
                if (k >= 4) {
                    const vec3 ang = misc_mat_fcn_mod::linear_euler_angles(d.rotation, b);
                    for (int m = 1; m <= 3; ++m) full(r0 + 3 + m, c) = ang(m);
                }
            }
        }
        // The element's own DOFs are not among its first derivatives and are entered directly:
        // translations run along the element axes and are brought into the body frame, while the
        // rotations go in as an identity block.
        const mat33 btr = utils::matmul(utils::transpose(b), ek.rotation);
        for (int q = 1; q <= 3; ++q)
            for (int m = 1; m <= 3; ++m) {
                full(r0 + m, r0 + q) = btr(m, q);
                full(r0 + 3 + m, r0 + 3 + q) = constants::i_3(m, q);
            }
        // Reduced rows: x, y and the rotation about z.
        for (int c = 1; c <= 6 * n; ++c) {
            // For element 2 (r0 = 6) the reduced rows 4, 5 and 6 are the full rows 7, 8 and 12.
            red(3 * (i - 1) + 1, c) = full(r0 + 1, c);
            red(3 * (i - 1) + 2, c) = full(r0 + 2, c);
            red(3 * (i - 1) + 3, c) = full(r0 + 6, c);
        }
    }
}

void create_linear_substructure_base_motion_matrix(int isub, int iop) {
    // The base of substructure 1 has no DOFs below it. For the others the columns are global DOF
    // numbers, up to the last DOF of the substructure just below, and the values come from
    // substructure_position_rotation_derivatives, which must have run.
    if (isub == 1) return;
    auto& subs = model_data::substructure;
    const int first = subs(1).idof_first;
    const int last = isub == 2 ? subs(1).idof_last : subs(2).idof_last;
    if (last < first) return;
    auto& sub = subs(isub);
    auto& op = sub.opstate(iop);
    for (int g = first; g <= last; ++g) {
        const auto& d = sub.first_derivative(g);
        for (int m = 1; m <= 3; ++m) op.linear_sub_base_translation_mat(m, g) = d.position(m);
        // Stacks the columns of the rotation derivative into one column of nine: element (3, 2)
        // goes to row 6.
        for (int a = 1; a <= 3; ++a)
            for (int m = 1; m <= 3; ++m) op.linear_sub_base_orientation_mat(3 * (a - 1) + m, g) = d.rotation(m, a);
    }
}

namespace {

// Rows r+1..r+3 and r+4..r+6 of column c: B^T (dx + l dR e3) and the
// linearised angles of dR relative to B.
void node_motion(farray<double, 2>& m, int r, int c, const mat33& b, const kine_derivative_type& d, double l) {
    // A length of 0 gives the motion of the element's first node, the element length that of its
    // end node.
    vec3 u;
    for (int k = 1; k <= 3; ++k) u(k) = d.position(k) + l * d.rotation(k, 3);
    const vec3 bu = utils::matmul_t(b, u);
    const vec3 ang = misc_mat_fcn_mod::linear_euler_angles(d.rotation, b);
    for (int k = 1; k <= 3; ++k) {
        m(r + k, c) = bu(k);
        m(r + 3 + k, c) = ang(k);
    }
}

}  // namespace

void create_linear_substructure_motion_matrix(int s, int p) {
    auto& sub = model_data::substructure(s);
    auto& op = sub.opstate(p);
    auto& mat = op.linear_motion_mat_full;
    {
        // Each body has six rows for its base node and six per element end node, in this order;
        // the columns are the substructure's own DOFs counted from 1.
        const int rows = std::max(0, 6 * (sub.nbodies + sub.nnodes));
        const int cols = std::max(0, sub.ndofs);
        if (!mat.allocated() || mat.size(1) != rows || mat.size(2) != cols) mat.allocate(rows, cols);
        release_other_points(s, p, [](opstate_type& o) -> farray<double, 2>& { return o.linear_motion_mat_full; });
    }
    mat.fill(0.0);
    const int f = sub.idof_first;
    int r = 0;
    int c = 0;
    for (int b = 1; b <= sub.nbodies; ++b) {
        const auto& bd = sub.body_data(b);
        const auto& bk = op.body_kine(b);
        const mat33 rb = bk.rotation_sub;
        if (bd.nelem >= 1) {
            // Base node of the body: the first node of its first element.
            const auto& q1 = bk.element_kine(1);
            // The first body has no body before it, so its base node moves with its own bearings
            // at most. Later ones take in all DOFs up to the end of the preceding body.
            if (b >= 2)
                for (int k = f; k <= sub.body_data(b - 1).idof_last; ++k)
                    node_motion(mat, r, k - f + 1, rb, q1.first_derivative(k), 0.0);
            for (int t = 1; t <= bd.nbear; ++t)
                node_motion(mat, r, c + t, rb, q1.first_derivative(bd.bear_data(t).idof_global), 0.0);
        }
        for (int j = 1; j <= bd.nelem; ++j) {
            const auto& ed = bd.element_data(j);
            const auto& qj = bk.element_kine(j);
            const int e = 6 * (j - 1);
            // All DOFs numbered before the element's own count as upstream here, its body's
            // bearings included, which relies on the numbering running down the chain.
            for (int k = f; k <= ed.idof_global(1) - 1; ++k)
                node_motion(mat, r + e + 6, k - f + 1, rb, qj.first_derivative(k), ed.length);
            const mat33 btr = utils::matmul(utils::transpose(rb), qj.rotation);
            // Within a body the columns hold the bearings first, then six per element. With c = 0,
            // one bearing and element 2, the element's own columns are 8 to 13.
            const int c0 = c + bd.nbear + e;
            for (int q = 1; q <= 3; ++q)
                for (int m = 1; m <= 3; ++m) {
                    mat(r + e + 6 + m, c0 + q) = btr(m, q);
                    mat(r + e + 9 + m, c0 + 3 + q) = constants::i_3(m, q);
                }
        }
        // Moves on to the next body's block: a body of 3 elements takes 24 rows, 6 for the base
        // node and 18 for the end nodes.
        r = r + 6 * bd.nelem + 6;
        c = c + bd.ndofs;
    }
}

void linear_motion_of_substructure(int first, int n, int nv, int p, const farray<std::complex<double>, 2>& dofvector,
                                   farray<std::complex<double>, 2>& linvector) {
    // Rows and columns that both arrays really have.
    const int nrow = std::min({n, dofvector.allocated() ? dofvector.size(1) : 0,
                               linvector.allocated() ? linvector.size(1) : 0});
    const int ncol = std::min({nv, dofvector.allocated() ? dofvector.size(2) : 0,
                               linvector.allocated() ? linvector.size(2) : 0});
    // Row offset of the current substructure in both arrays. It starts at 0 whatever first is, so
    // the vectors must begin with the DOFs of substructure first and not with those of
    // substructure 1.
    int o = 0;
    std::vector<std::complex<double>> y;
    for (int s = std::max(first, 1); s <= 3; ++s) {
        // Builds the matrix for state p at this moment and drops those of other operational
        // points, so the reference to it must be taken after this call.
        create_linear_substructure_motion_matrix(s, p);
        const auto& sub = model_data::substructure(s);
        const auto& mat = sub.opstate(p).linear_motion_mat_full;
        const int nd = sub.ndofs;
        const int nblocks = s == 3 ? 3 : 1;
        const int ny = mat.size(1);
        for (int v = 1; v <= ncol; ++v) {
            for (int blk = 0; blk < nblocks; ++blk) {
                // Substructure 3 occurs as three blocks in succession, all multiplied by the same
                // matrix. With o = 30 and nd = 20 they start after rows 30, 50 and 70.
                const int ob = o + blk * nd;
                // The product is collected in y and written back afterwards, so a block is read
                // completely before any of its rows is stored.
                y.assign(static_cast<std::size_t>(ny), std::complex<double>(0.0, 0.0));
                for (int j = 1; j <= mat.size(2) && ob + j <= nrow; ++j) {
                    const std::complex<double> x = dofvector(ob + j, v);
                    for (int i = 1; i <= ny; ++i) y[static_cast<std::size_t>(i - 1)] += mat(i, j) * x;
                }
                for (int i = 1; i <= std::min(nd, ny) && ob + i <= nrow; ++i)
                    linvector(ob + i, v) = y[static_cast<std::size_t>(i - 1)];
            }
        }
        o = o + nd;
    }
}

}  // namespace model_kinematics_mod
