// The structure stages of the model translation: substructures, bodies and
// frames, bearings, elements, masses, operational states, degrees of freedom
// and target logarithmic decrements.
#include <algorithm>
#include <cmath>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_fcn_mod.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_translator_stages.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_timoschenko_types.h"
#include "model/topologi/topologi_typesnvars.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace model_translator_mod::stages {

namespace {

using topologi_typesnvars::main_body_input_type;

// Reads from the array's lower bounds, so the source need not start at index 1.
mat33 to_mat33(const farray<double, 2>& a) {
    mat33 m;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = a(a.lbound(1) + i - 1, a.lbound(2) + j - 1);
    return m;
}

// For rotation matrices the transpose is the inverse, so this expresses frame b in the axes of
// frame a.
mat33 transpose_times(const mat33& a, const mat33& b) { return utils::matmul(utils::transpose(a), b); }

const std::string& body_name(int s, int b) { return quenmar2_calls::substructure_mbdys(s).names(b); }

main_body_input_type& main_body(int s, int b) {
    return topologi_mainbody_typesnvars::get_main_body_input_by_name(body_name(s, b));
}

// A signed permutation: one entry of magnitude 1 in every row and column.
bool signed_permutation(const mat33& u) {
    // Counts entries that are not zero and does not look at their size. The caller has already
    // rounded them to -1, 0 or 1, which is what makes the count sufficient.
    for (int i = 1; i <= 3; ++i) {
        int nrow = 0, ncol = 0;
        for (int j = 1; j <= 3; ++j) {
            if (u(i, j) != 0.0) ++nrow;
            if (u(j, i) != 0.0) ++ncol;
        }
        if (nrow != 1 || ncol != 1) return false;
    }
    return true;
}

// The flexible body holding the last element looked up for each body of the
// current translation (the main body's first flexible body when it has none).
body_type* tail_body = nullptr;

// Must follow body_elements for the same body, which sets tail_body. Gravity and damping type are
// taken from that flexible body.
void body_tail(int s, int b) {
    auto& body = model_data::substructure(s).body_data(b);
    const body_type& f = *tail_body;
    body.gravity = f.gravity;
    body.damping_code = f.damping_type;
    const int n = f.mhyd.allocated() ? f.mhyd.size(1) : 0;
    if (n != 0) {
        // The first 6 rows and columns are dropped, so a matrix of size 30 gives one of size 24. A
        // size of 6 or less leaves an empty matrix, yet has_mhyd is still set.
        const int m = std::max(0, n - 6);
        body.mhyd_mat.allocate(m, m);
        const int l1 = f.mhyd.lbound(1), l2 = f.mhyd.lbound(2);
        for (int j = 1; j <= m; ++j)
            for (int i = 1; i <= m; ++i) body.mhyd_mat(i, j) = f.mhyd(l1 + 5 + i, l2 + 5 + j);
        body.has_mhyd = true;
    } else {
        body.has_mhyd = false;
    }
}

}  // namespace

// One function-local state shared by the translation stages. It carries the accumulated frame and
// the previous main body's name from one body to the next, and structure() resets both.
chain_state& chain() {
    static chain_state state;
    return state;
}

// Returns false so that a stage can log, raise the global error flag and leave in one statement.
bool fail(const std::string& line) {
    logging::log_info_c(line);
    quenmarglobals::error_flag = true;
    return false;
}

// Walks the substructures and their bodies in order, from the base to the rotor. The order matters
// because each frame is stored relative to the one reached before it, and bearings are found
// through the preceding body's name.
bool structure() {
    const auto& si = topologi_typesnvars::structure_input;
    const int nbase = (si && si->orientation) ? si->orientation->nori_base : 0;
    if (nbase == 0) return fail("Error: There is no base node defined.");
    if (nbase >= 2) return fail("Error: There is more than one base node defined.");
    // Checked for all three before anything is allocated. Later code uses the first body of a
    // substructure without testing for an empty one.
    for (int s = 1; s <= 3; ++s)
        if (quenmar2_calls::substructure_mbdys(s).nnames == 0)
            return fail("Error: There is no definition of substructure no. " + ffmt::i(s, 1));

    const int nop = model_data::nopstate;
    auto& subs = model_data::substructure;
    subs.deallocate();
    subs.allocate(3);
    // The reference state 0 exists in every translation.
    for (int s = 1; s <= 3; ++s) subs(s).opstate.allocate(bnd{0, std::max(0, nop)});
    system_data::opstate_mat.deallocate();
    system_data::opstate_mat.allocate(bnd{0, std::max(-1, nop)});

    auto& ch = chain();
    // Starts again from the global frame with no previous body, so that nothing from an earlier
    // translation leaks into this chain.
    ch.global_unitsys = constants::i_3;
    ch.previous_mbdy_name.clear();
    const mat33& t = constants::tmat_tarvik2_to_qm2;
    const double right_angle = 90.0 * constants::degrad;

    for (int s = 1; s <= 3; ++s) {
        auto& sub = subs(s);
        sub.nbodies = quenmar2_calls::substructure_mbdys(s).nnames;
        sub.body_data.allocate(sub.nbodies);
        sub.opstate(0).body_kine.allocate(sub.nbodies);
        for (int b = 1; b <= sub.nbodies; ++b) {
            auto& mb = main_body(s, b);
            // The main body's orientation is that of its first flexible body.
            const mat33 a = to_mat33(body_typesnvars::bodies(mb.body_nr_vec(1)).amat);
            auto& body = sub.body_data(b);
            body.name = body_name(s, b);
            // The first body also defines its substructure's frame. That frame is restricted to
            // right-angle turns of the frame reached so far, and any smaller tilt is left for the
            // body rotation below.
            if (b == 1) {
                const mat33 tmat = transpose_times(ch.global_unitsys, utils::matmul(t, a));
                for (int j = 1; j <= 3; ++j)
                    for (int i = 1; i <= 3; ++i) {
                        const double x = tmat(i, j);
                        // Rounds to the nearest axis. For a tilt of 5 degrees the entries 0.996
                        // and 0.087 become 1 and 0. At 45 degrees both are 0.707 and become 1 in
                        // size, so a row holds two entries and the check below rejects it.
                        sub.unit_vectors(i, j) = std::abs(x) > 0.5 ? (x < 0.0 ? -1.0 : 1.0) : 0.0;
                    }
                if (!signed_permutation(sub.unit_vectors))
                    return fail("Error: The first main body of substructure no. " + ffmt::i(s, 1) +
                                " is not aligned with the coordinate axes.");
                // Must precede the computation of r, which then holds just the part of the
                // orientation that the axis-aligned frame does not cover.
                ch.global_unitsys = utils::matmul(ch.global_unitsys, sub.unit_vectors);
                const mat33& g = ch.global_unitsys;
                if (s == 2) {
                    const double c = misc_mat_fcn_mod::dotproduct(vec3{g(1, 3), g(2, 3), g(3, 3)}, vec3{0.0, -1.0, 0.0});
                    // The angle between the shaft axis and the negative global y-direction may be
                    // at most 90 degrees. An axis along -y gives c = 1 and an angle of 0.
                    if (std::acos(c) > right_angle)
                        return fail(
                            "Error: The e3 vector (unit vector of z-coordinate) of shaft substructure system must go "
                            "upwind.");
                }
                if (s == 3) {
                    // Here the second axis is compared with the positive global y-direction, under
                    // the same 90 degree limit.
                    const double c = misc_mat_fcn_mod::dotproduct(vec3{g(1, 2), g(2, 2), g(3, 2)}, vec3{0.0, 1.0, 0.0});
                    if (std::acos(c) > right_angle)
                        return fail(
                            "Error: The e2 vector (unit vector of y-coordinate) of rotor substructure system must go "
                            "downwind.");
                }
            }
            const mat33 r = transpose_times(ch.global_unitsys, utils::matmul(t, a));
            sub.opstate(0).body_kine(b).rotation = r;
            // The state's copy may be changed by pitch, while this one stays the unpitched
            // reference that operational_states starts from.
            body.rotation = r;
            ch.global_unitsys = utils::matmul(ch.global_unitsys, r);
            // The bearing search compares with the previous body's name, so that name is updated
            // after it. body_elements carries the frame on through the elements, which makes the
            // next body start from the last element's frame.
            if (!body_bearings(s, b)) return false;
            if (!body_elements(s, b)) return false;
            body_tail(s, b);
            ch.previous_mbdy_name = body_name(s, b);
        }
    }
    return true;
}

// A bearing belongs to the body it leads to. It is matched when its first body is the previous one
// in the chain and its second is this one. Returns false when a bearing is not along the z-axis.
bool body_bearings(int s, int b) {
    using stringutils::trim_blanks;
    auto& body = model_data::substructure(s).body_data(b);
    const std::string_view prev = trim_blanks(chain().previous_mbdy_name);
    const std::string_view self = trim_blanks(body_name(s, b));
    const auto& si = topologi_typesnvars::structure_input;
    const topologi_typesnvars::constraint_input_type* c = si ? si->constraint.get() : nullptr;
    const int n1 = c ? c->nctr_bea1 : 0;
    const int n2 = c ? c->nctr_bea2 : 0;
    auto matches = [&](const auto& bea) {
        // The pair is ordered, so a bearing defined with the two bodies swapped is not found. The
        // previous name carries over between substructures, which lets a bearing join the last
        // body of one to the first of the next.
        return trim_blanks(bea.mbdy1_name) == prev && trim_blanks(bea.mbdy2_name) == self;
    };
    // The matches are counted first so that the storage can be sized exactly. The second pass
    // applies the same test and therefore fills precisely that many records.
    int nbear = 0;
    for (int k = 1; k <= n1; ++k) nbear += matches(c->ctr_bea1_input(k)) ? 1 : 0;
    for (int k = 1; k <= n2; ++k) nbear += matches(c->ctr_bea2_input(k)) ? 1 : 0;
    body.nbear = nbear;
    body.bear_data.allocate(nbear);

    const auto& def = quenmar2_calls::substructure_mbdys(s);
    const std::string_view actuator = stringutils::trim_trailing_blanks(def.actuator_name);
    int k = 0;
    auto fill = [&](const auto& bea, bool driven) {
        auto& bd = body.bear_data(++k);
        const double z = bea.bearing_vector(3);
        const std::string name(trim_blanks(bea.name));
        // For a unit vector, 0.99 allows about 8 degrees of deviation from the axis. The sign
        // becomes the direction of rotation, and a vector in between is refused.
        if (z > 0.99)
            bd.direction = 1.0;
        else if (z < -0.99)
            bd.direction = -1.0;
        else
            return fail("Error: Bearings must be in the z-direction and bearing '" + name + "' is not.");
        bd.axis = 3;
        bd.name = name.substr(0, 64);
        const bool named = stringutils::trim_trailing_blanks(bea.name) == actuator;
        // A bearing of the first kind that is not the named actuator turns freely and gets type 1.
        // Driven bearings and the actuator get type 2 with a two-number model.
        if (!driven && !named) {
            bd.model_type = 1;
            return true;
        }
        bd.model_type = 2;
        bd.bear_model.allocate(2);
        if (named) {
            // The factor turns a frequency in cycles into an angular one, so 1.5 becomes about
            // 9.42. The fallback for a driven bearing without a named actuator, 200 pi,
            // corresponds to 100 cycles with a damping of 0.7.
            bd.bear_model(1) = def.actuator_freq * 2.0 * constants::pi;
            bd.bear_model(2) = def.actuator_damping;
        } else {
            bd.bear_model(1) = constants::pi * 200.0;
            bd.bear_model(2) = 0.7;
        }
        return true;
    };
    // Bearings of the first kind come before those of the second in bear_data, and global_dofs
    // numbers them in that order.
    for (int j = 1; j <= n1; ++j)
        if (matches(c->ctr_bea1_input(j)) && !fill(c->ctr_bea1_input(j), false)) return false;
    for (int j = 1; j <= n2; ++j)
        if (matches(c->ctr_bea2_input(j)) && !fill(c->ctr_bea2_input(j), true)) return false;
    return true;
}

// Copies the section properties of each element and stores its frame relative to the previous
// element. It also extends the shared frame chain and sets tail_body for body_tail.
bool body_elements(int s, int b) {
    auto& sub = model_data::substructure(s);
    auto& body = sub.body_data(b);
    auto& bk = sub.opstate(0).body_kine(b);
    auto& mb = main_body(s, b);
    auto& ch = chain();
    // A chain of n nodes has n - 1 elements. The allocation below is clamped at zero for a body
    // without nodes.
    body.nelem = mb.nnodes - 1;
    const int ne = std::max(0, body.nelem);
    body.element_data.allocate(ne);
    bk.element_kine.allocate(ne);
    // The default for a body without elements, so that body_tail has a valid body to read.
    tail_body = &body_typesnvars::bodies(mb.body_nr_vec(1));
    mat33 eref = constants::i_3;
    for (int i = 1; i <= body.nelem; ++i) {
        body_type* flex = nullptr;
        int k = 0;
        // Element i counts along the whole main body. The lookup turns it into a flexible body and
        // an element number k within it.
        topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_namenelemnr(body_name(s, b), i, flex, k);
        if (flex == nullptr) {
            // The look-up has logged its error line.
            quenmarglobals::error_flag = true;
            return false;
        }
        tail_body = flex;
        const body_element_type& e = flex->elem(k);
        const element_section_type& sec = e.section;
        auto& ed = body.element_data(i);
        ed.nconc = 0;
        ed.mass_per_length = sec.m;
        ed.x_cg = sec.x_cg;
        ed.y_cg = sec.y_cg;
        ed.ri_x = sec.ri_x;
        ed.ri_y = sec.ri_y;
        ed.inertia_axis_angle = std::atan2(sec.ri_xy, std::sqrt(sec.ri_x * sec.ri_x + sec.ri_y * sec.ri_y));
        ed.x_sc = sec.xsc;
        ed.y_sc = sec.ysc;
        ed.e_mod = sec.emod;
        ed.g_mod = sec.gmod;
        ed.i_x = sec.ix;
        ed.i_y = sec.iy;
        ed.i_z = sec.iz;
        ed.k_x = sec.kx;
        ed.k_y = sec.ky;
        ed.area = sec.area;
        ed.beam_model = sec.fpm_flag;
        const auto& terms = stiffness_terms<element_section_type>;
        // The table holds pointers to the 21 stiffness members of the section and is 0-based,
        // whereas the target array is 1-based.
        for (int m = 0; m < 21; ++m) ed.stiffness_fpm(m + 1) = sec.*terms[m];
        // For sections with a full stiffness matrix the 36 by 12 element matrix is copied and the
        // shear centre offsets read above are overwritten with zero. This has to happen before the
        // shaft symmetry test, which looks at those offsets.
        if (sec.fpm_flag == 1.0) {
            const auto& na = e.fpm_data.nalpha;
            for (int c = 1; c <= 12; ++c)
                for (int r = 1; r <= 36; ++r) ed.nalpha(r, c) = na(na.lbound(1) + r - 1, na.lbound(2) + c - 1);
            ed.x_sc = 0.0;
            ed.y_sc = 0.0;
        }
        ed.damping_coef = sec.coefdp;
        // Shaft elements must have the same properties in both directions and no offsets. The
        // comparisons are exact, so even a tiny difference in the input is refused.
        if (s == 2 && !(ed.i_x == ed.i_y && ed.ri_x == ed.ri_y && ed.x_cg == 0.0 && ed.y_cg == 0.0 &&
                        ed.inertia_axis_angle == 0.0 && ed.x_sc == 0.0 && ed.y_sc == 0.0))
            return fail("Error: The elements of main_body " +
                        std::string(stringutils::trim_trailing_blanks(body_name(s, b))) + " must axisymmetric.");
        ed.length = e.geometry.l;
        // Running length to the element's end: lengths 2 and 3 give 2 and 5. aero_sections and
        // place_aero_sections convert positions with these values.
        ed.s_end = i == 1 ? ed.length : body.element_data(i - 1).s_end + ed.length;
        const mat33& a = e.geometry.local_vec;
        auto& ek = bk.element_kine(i);
        // The first element is taken relative to the identity and later ones relative to their
        // predecessor, so the product of these matrices gives the orientation within the body.
        ek.rotation_rel = transpose_times(eref, a);
        ed.rotation_rel = ek.rotation_rel;
        ek.steady_dofs.fill(0.0);
        ek.defl_rotations.fill(0.0);
        // Puts an identity matrix in each of the three slots, which stands for an undeformed
        // element.
        for (int m = 1; m <= 3; ++m)
            for (int d = 1; d <= 3; ++d) ek.defl_rotations(d, d, m) = 1.0;
        eref = a;
        ed.idof_global.allocate(6);
        ch.global_unitsys = utils::matmul(ch.global_unitsys, ek.rotation_rel);
        // The first shaft element decides this: if its third axis has a negative global
        // y-component, the turbine counts as upwind.
        if (s == 2 && b == 1 && i == 1) model_data::upwind_turbine = ch.global_unitsys(2, 3) < 0.0;
    }
    return true;
}

// Counts the masses per element, allocates, and then fills the records in element coordinates.
// Needs the bodies and elements from structure().
bool concentrated_masses() {
    // The element and substructure rotations of the reference state must be current, since the
    // mass offsets and inertias are turned with them below.
    model_kinematics_mod::element_position_rotation(0);
    for (int s = 1; s <= 3; ++s) {
        auto& sub = model_data::substructure(s);
        for (int b = 1; b <= sub.nbodies; ++b) {
            auto& body = sub.body_data(b);
            const auto& mb = main_body(s, b);
            for (int m = 1; m <= mb.nconc_mass; ++m) {
                const auto& cm = mb.conc_mass(m);
                if (cm.node > mb.nnodes) return fail("Error: The requested node for concentrated mass does not exist.");
                if (body.nelem < 1)
                    return fail("Error: The concentrated mass on main_body " +
                                std::string(stringutils::trim_trailing_blanks(body_name(s, b))) +
                                " has no element to sit on.");
                // A node is the end of the element before it, so node 5 belongs to element 4. Node
                // 1 has no such element and goes to element 1, where zeta 0 marks its start and
                // not its end.
                ++body.element_data(std::max(cm.node - 1, 1)).nconc;
            }
            for (int e = 1; e <= body.nelem; ++e) {
                auto& ed = body.element_data(e);
                if (ed.nconc >= 1) ed.mass_data.allocate(ed.nconc);
            }
            // Next free place per element. The extra entry allows 1-based element numbers, and the
            // increment before use makes the first mass number 1.
            std::vector<int> used(static_cast<std::size_t>(std::max(0, body.nelem)) + 1, 0);
            const auto& bk = sub.opstate(0).body_kine(b);
            for (int m = 1; m <= mb.nconc_mass; ++m) {
                const auto& cm = mb.conc_mass(m);
                const int e = std::max(cm.node - 1, 1);
                auto& md = body.element_data(e).mass_data(++used[static_cast<std::size_t>(e)]);
                // The element's orientation seen from the frame held in rotation_sub.
                const mat33 elemsys = transpose_times(bk.rotation_sub, bk.element_kine(e).rotation);
                md.position = utils::matmul_t(elemsys, cm.offset);
                md.zeta = cm.node == 1 ? 0.0 : 1.0;
                md.mass = cm.mass;
                mat33 j;
                for (int d = 1; d <= 3; ++d) j(d, d) = cm.inertia(d);
                j(1, 2) = j(2, 1) = cm.inertia_product(1);
                j(1, 3) = j(3, 1) = cm.inertia_product(2);
                j(2, 3) = j(3, 2) = cm.inertia_product(3);
                // Turns the symmetric inertia matrix into the element axes by multiplying from
                // both sides. The six independent values are then packed as 11, 22, 33, 12, 13,
                // 23, the order on which the shaft test below relies.
                j = transpose_times(elemsys, utils::matmul(j, elemsys));
                md.inertia = {j(1, 1), j(2, 2), j(3, 3), j(1, 2), j(1, 3), j(2, 3)};
                if (s == 2) {
                    // A shaft mass must sit exactly on the axis, with no tolerance. Its inertia
                    // may differ by up to 1e-6 between the two cross directions, and its products
                    // may reach the same size.
                    const double pmax =
                        std::max({std::abs(md.position(1)), std::abs(md.position(2)), std::abs(md.position(3))});
                    if (pmax > 0.0) return fail("Error: The concentrated mass on shaft must placed in (0,0,0).");
                    if (std::abs(md.inertia(1) - md.inertia(2)) > 1.0e-6 || std::abs(md.inertia(4)) > 1.0e-6 ||
                        std::abs(md.inertia(5)) > 1.0e-6 || std::abs(md.inertia(6)) > 1.0e-6)
                        return fail("Error: The concentrated mass on shaft must axis-symmetric.");
                }
                if (s == 3) logging::log_info_c("Warning: The concentrated masses on rotor are not implemented.");
            }
        }
    }
    return true;
}

void operational_states() {
    const int nop = model_data::nopstate;
    for (int s = 1; s <= 3; ++s) {
        auto& sub = model_data::substructure(s);
        // The copy is taken from the completed reference state, so structure() and the reference
        // positions must be done first.
        for (int i = 1; i <= nop; ++i) sub.opstate(i) = misc_fcn_mod::initial_opstate_copy(sub.opstate(0), s);
    }
    auto& s3 = model_data::substructure(3);
    const int nb = s3.nbodies;
    for (int i = 1; i <= nop; ++i) {
        if (nb >= 1) {
            const double theta = system_data::operation_data(2, i);
            // The pitch is applied to the stored unpitched rotation of the last rotor body and not
            // to the state's own, so it does not accumulate when the stage runs again.
            s3.opstate(i).body_kine(nb).rotation =
                utils::matmul(s3.body_data(nb).rotation, misc_mat_fcn_mod::rot3_matrix(theta));
        }
        // Runs for each state after the pitch is set, because the element positions and rotations
        // follow from the body rotation.
        model_kinematics_mod::element_position_rotation(i);
    }
}

// Numbers the degrees of freedom through the substructures and bodies in order, with a body's
// bearings before its elements. rotor_settings builds its totals on these counts, and
// place_aero_sections uses the numbers stored per element.
void global_dofs() {
    auto& subs = model_data::substructure;
    const int phi = system_data::phi_per_node;
    int total = 0;
    for (int s = 1; s <= 3; ++s)
        for (int b = 1; b <= subs(s).nbodies; ++b) {
            const auto& body = subs(s).body_data(b);
            // A first pass finds the total so that the global table can be allocated once. An
            // element adds 6 degrees of freedom, those of its end node.
            total += std::max(0, body.nbear) + (body.nelem >= 1 ? 6 * body.nelem : 0);
        }
    model_data::ndofs_global = total;
    auto& gd = model_data::global_dof_data;
    gd.deallocate();
    gd.allocate(total);
    // Two counters run side by side: n for degrees of freedom and m for phis. A bearing advances
    // both by 1, an element advances them by 6 and phi.
    int n = 0, m = 0;
    system_data::nbearings = 0;
    system_data::nfree_bearings = 0;
    for (int s = 1; s <= 3; ++s) {
        auto& sub = subs(s);
        sub.ndofs = 0;
        sub.nphis = 0;
        sub.idof_first = n + 1;
        sub.iphi_first = m + 1;
        for (int b = 1; b <= sub.nbodies; ++b) {
            auto& body = sub.body_data(b);
            // With 1 bearing and 10 elements a body has 61 degrees of freedom and 10 phi + 1 phis.
            body.ndofs = body.nbear + 6 * body.nelem;
            body.nphis = phi * body.nelem + body.nbear;
            body.idof_first = n + 1;
            body.iphi_first = m + 1;
            sub.ndofs += body.ndofs;
            sub.nphis += body.nphis;
            body.update_spectral_dmp = false;
            for (int k = 1; k <= body.nbear; ++k) {
                auto& bd = body.bear_data(k);
                ++n;
                ++m;
                ++system_data::nbearings;
                if (bd.model_type == 1) ++system_data::nfree_bearings;
                bd.idof_global = n;
                bd.iphi = m;
                bd.ibear_global = system_data::nbearings;
                // Bearings are recorded as type 1 with element number 0, since they belong to the
                // body as a whole, and with their axis as the direction.
                gd(n) = {1, s, b, 0, bd.axis, 1};
            }
            const bool aero_body = s == 3 && b == sub.nbodies;
            for (int e = 1; e <= body.nelem; ++e) {
                m += phi;
                auto& ed = body.element_data(e);
                for (int k = 1; k <= 6; ++k) {
                    ++n;
                    ed.idof_global(k) = n;
                    auto& g = gd(n);
                    // The first three directions of an element are type 2 and the last three type
                    // 3, each numbered 1 to 3. So k = 5 gives type 3 and direction 2.
                    g.dof_type = k <= 3 ? 2 : 3;
                    g.isub = s;
                    g.ibody = b;
                    g.ielem = e;
                    g.idir = k <= 3 ? k : k - 3;
                    // On the last rotor body the link is left to place_aero_sections, which can
                    // set it once the sections are known.
                    if (!aero_body) g.iaero_link = 1;
                }
            }
            body.idof_last = n;
        }
        sub.idof_last = n;
    }
    for (int s = 1; s <= 3; ++s) {
        auto& sub = subs(s);
        sub.nnodes = 0;
        sub.nbear = 0;
        for (int b = 1; b <= sub.nbodies; ++b) {
            // One node is counted per element, so the start node of a body is not included.
            sub.nnodes += sub.body_data(b).nelem;
            sub.nbear += std::max(0, sub.body_data(b).nbear);
        }
    }
}

// Gives the bodies of a substructure the same target decrements. It needs the counts from
// global_dofs, which also resets update_spectral_dmp and would undo this stage if it ran
// afterwards.
void log_decrements() {
    for (int s = 1; s <= 3; ++s) {
        auto& sub = model_data::substructure(s);
        const auto& def = quenmar2_calls::substructure_mbdys(s);
        const int n = def.nlog_decrements;
        for (int b = 1; b <= sub.nbodies; ++b) {
            auto& body = sub.body_data(b);
            // Without targets the body keeps its damping as read and no matrix is allocated.
            if (n < 1) {
                body.nlog_decrements = 0;
                body.update_spectral_dmp = false;
                continue;
            }
            body.nlog_decrements = n;
            body.log_decrements.allocate(n);
            // Bearings are left out, so the damping matrix covers the elastic degrees of freedom
            // alone: 61 with 1 bearing gives 60 by 60.
            const int m = std::max(0, body.ndofs - body.nbear);
            body.spectral_dmp_mat.allocate(m, m);
            for (int k = 1; k <= n; ++k) body.log_decrements(k) = def.log_decrements(k);
            body.update_spectral_dmp = true;
        }
    }
}

}  // namespace model_translator_mod::stages
