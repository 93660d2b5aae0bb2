// Plant input matrix and sensor output rows of the open-loop system.
#include <algorithm>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_bearing_moment_mod.h"
#include "analysis/model_controller_matrices_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_shape_functions_mod.h"
#include "analysis/point_store_mod.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace model_controller_matrices_mod {

namespace {

using matrix = farray<double, 2>;

// Logs the line and raises both error flags but returns normally, so the caller itself must
// return, continue or clear its ok flag to keep away from the bad record.
void refuse(const std::string& line) {
    logging::log_info_c(line);
    quenmarglobals::error_flag = true;
    model_reduction_mod::model_red_error = true;
}

void refuse_input(int input_no, const std::string& what) {
    refuse("Error: Plant input number" + ffmt::i(input_no, 4) + " lies outside the plant input matrix (" + what +
           ").");
}

void refuse_sensor(int row) {
    refuse("Error: Output sensor number" + ffmt::i(row, 4) + " lies outside the system being built.");
}

// Aerodynamic states ahead of the modal coordinates in the open-loop state vector.
int aero_state_offset() {
    // The inflow states count only when dyninflow is nonzero: 40 stall states and 20 inflow states
    // give an offset of 60 with it and 40 without it. The sensor columns of modal coordinates are
    // counted from this offset.
    return system_data::naerostates_ds + (system_data::dyninflow != 0 ? system_data::naerostates_di : 0);
}

// The sensor element exists in the model.
bool element_exists(int isubs, int ibody, int ielem) {
    // The checks go from the outside in, because the body lookup needs a valid substructure number
    // and the element count needs a valid body number.
    if (isubs < 1 || isubs > 3) return false;
    const auto& sub = model_data::substructure(isubs);
    if (ibody < 1 || ibody > sub.nbodies) return false;
    return ielem >= 1 && ielem <= sub.body_data(ibody).nelem;
}

// Columns first..last of the output row lie inside matrix a and row inside it.
bool inside(const matrix& a, int row, int first, int last) {
    // Only the outer limits are tested, so an empty range such as columns 5 to 4 passes; the
    // column loops of the callers then run zero times.
    return a.allocated() && row >= 1 && row <= a.size(1) && first >= 1 && last <= a.size(2);
}

// Force (rows 1-3 of the node) or moment (rows 4-6) sensor rows.
void vector_sensor_rows(int iop, const vector_output_type& rec, int row_shift, int naero) {
    const auto& cmat = system_data::cmat;
    const auto& om = point_store_mod::point(iop);
    const auto& phi = om.phi_mat;
    const int row = rec.sensor_no;
    // The indices are checked before the references below are taken from them. A refused sensor
    // leaves its row as setup_output_matrices cleared it.
    if (!element_exists(rec.substructure_no, rec.mbdy_no, rec.element) || rec.component < 1 ||
        rec.component > 3 || rec.mbc_code < 0 || rec.mbc_code > 2) {
        refuse_sensor(row);
        return;
    }
    const int s = rec.substructure_no;
    const auto& subs = model_data::substructure;
    const auto& sub = subs(s);
    const auto& elem = sub.body_data(rec.mbdy_no).element_data(rec.element);
    const auto& bk = sub.opstate(iop).body_kine(rec.mbdy_no);
    const auto& ek = bk.element_kine(rec.element);
    // mbc_code selects one of three equally sized blocks of substructure 3 coordinates. With 120
    // DOFs in that substructure, mbc_code 2 and a first element DOF of 7, d0 is 247; p0 applies
    // the same shift to the modal coordinates.
    const int d0 = rec.mbc_code * subs(3).ndofs + elem.idof_global(1);
    const int p0 = subs(3).nphis * rec.mbc_code + sub.iphi_first;
    const int p1 = p0 + sub.nphis - 1;
    // Row d0 + 5 is the last one the sums reach, both as the sixth DOF in phi and as the third
    // moment row (m = 3, row_shift = 3) in tkelas.
    if (!inside(cmat, row, naero + p0, naero + p1) || d0 + 5 > phi.size(1) || p1 > phi.size(2) ||
        d0 + 5 > om.tkelas.size(1)) {
        refuse_sensor(row);
        return;
    }
    // Only substructure 3 is scaled: block 0 is divided by the symmetric factor, blocks 1 and 2 by
    // the product of both factors.
    double f = 1.0;
    if (s == 3)
        f = rec.mbc_code == 0 ? 1.0 / system_data::coleman_sym_factor
                              : 1.0 / (system_data::coleman_assym_factor * system_data::coleman_sym_factor);
    const std::string& csys = rec.coordinate_system;
    for (int p = p0; p <= p1; ++p) {
        vec3 clocal;
        for (int m = 1; m <= 3; ++m) {
            double sum = 0.0;
            // A 3 x 6 block of tkelas times the element's first six rows of phi gives three
            // components for a unit value of modal coordinate p. row_shift 0 picks rows 1 to 3 of
            // the block and 3 picks rows 4 to 6.
            for (int k = 1; k <= 6; ++k) sum += om.tkelas(d0 + m - 1 + row_shift, d0 + k - 1) * phi(d0 + k - 1, p);
            clocal(m) = f * sum;
        }
        // The components start in element axes. "local" keeps them, "body" rotates them by the
        // element rotation and then back by the transposed rotation_sub, and any other text stops
        // after the element rotation.
        vec3 cvec;
        if (csys == "local")
            cvec = clocal;
        else if (csys == "body")
            cvec = utils::matmul_t(bk.rotation_sub, utils::matmul(ek.rotation, clocal));
        else
            cvec = utils::matmul(ek.rotation, clocal);
        // The entry is assigned, not added, so a later vector sensor with the same number replaces
        // it. The factor stores a component of 2500 as 2.5.
        system_data::cmat(row, naero + p) = 0.001 * cvec(rec.component);
    }
}

// State sensor row of one record (kinds 1 to 4).
void state_sensor_rows(int iop, const state_output_type& rec, int naero) {
    using namespace system_data;
    const auto& om = point_store_mod::point(iop);
    const auto& phi = om.phi_mat;
    const int row = rec.sensor_no;
    const int nph = system_data::nphis;
    if (!element_exists(rec.substructure_no, rec.mbdy_no, rec.element) || rec.component < 1 ||
        rec.component > 3 || rec.mbc_code < 0 || rec.mbc_code > 2 || !cmat.allocated() || row < 1 ||
        row > cmat.size(1)) {
        refuse_sensor(row);
        return;
    }
    const int s = rec.substructure_no;
    const auto& subs = model_data::substructure;
    const auto& sub = subs(s);
    const auto& elem = sub.body_data(rec.mbdy_no).element_data(rec.element);
    const auto& bk = sub.opstate(iop).body_kine(rec.mbdy_no);
    const auto& ek = bk.element_kine(rec.element);
    // The sums below run over DOFs 1 to n, with n the sixth DOF of the element, so DOFs behind it
    // do not enter the sensor.
    const int n = elem.idof_global(6);
    const int p0 = sub.iphi_first + rec.mbc_code * subs(3).nphis;
    const int p1 = p0 + sub.nphis - 1;
    const int kind = rec.state_kind;
    if (n > phi.size(1) || p1 > phi.size(2)) {
        refuse_sensor(row);
        return;
    }
    if ((kind == 1 || kind == 4) && !inside(cmat, row, naero + p0, naero + p1)) {
        refuse_sensor(row);
        return;
    }
    if (kind == 2 && !inside(cmat, row, naero + nph + p0, naero + nph + p1)) {
        refuse_sensor(row);
        return;
    }
    // Kind 3 combines whole rows of the state equation, so each output matrix must have as many
    // columns as the matrix it draws from, and amat must have at least nph rows to hold the
    // velocity rows.
    if (kind == 3 && (nph > phi.size(2) || !amat.allocated() || amat.size(1) < nph ||
                      cmat.size(2) != amat.size(2) || dmat.size(2) != bmat.size(2) ||
                      dvmat.size(2) != bvmat.size(2) || dvmat_loc_v.size(2) != bvmat_loc_v.size(2) ||
                      row > dmat.size(1) || row > dvmat.size(1) || row > dvmat_loc_v.size(1))) {
        refuse_sensor(row);
        return;
    }

    // Steady geometry of the point.
    const model_kinematics_mod::nodal_dofs_type x0 = model_kinematics_mod::steady_state_nodal_dofs(ek);
    const model_kinematics_mod::shape_fcn_type nsb = model_shape_functions_mod::nsb_shape_fcn(elem, rec.relative_position);
    const double zpos = elem.length * rec.relative_position;  // the shape functions add the elongation
    model_kinematics_mod::deflection_type u0;
    mat33 tsect0;
    mat66 du;
    model_kinematics_mod::steady_state_deflection(nsb, zpos, x0, u0, tsect0, du);
    const vec3 upos{u0(1), u0(2), u0(3)};

    // emat turns vectors into the sensor's axes. It is the transposed element rotation for
    // "local", the transposed rotation_sub for "body", and stays the identity for any other text.
    mat33 emat = constants::i_3;
    const std::string& csys = rec.coordinate_system;
    if (csys == "local")
        emat = utils::transpose(ek.rotation);
    else if (csys == "body")
        emat = utils::transpose(bk.rotation_sub);

    matrix drdxj, deuler;
    drdxj.allocate(3, std::max(0, n));
    deuler.allocate(3, std::max(0, n));
    if (s == 1) {
        // DOFs ahead of the element carry it along as a whole: the sensor point moves by the
        // derivative of the element rotation applied to the steady local position, plus the
        // derivative of the element origin.
        for (int j = 1; j <= elem.idof_global(1) - 1; ++j) {
            const auto& fd = ek.first_derivative(j);
            vec3 v = utils::matmul(fd.rotation, upos);
            for (int i = 1; i <= 3; ++i) v(i) += fd.position(i);
            const vec3 dr = utils::matmul(emat, v);
            const vec3 da = misc_mat_fcn_mod::linear_euler_angles(fd.rotation, emat);
            for (int i = 1; i <= 3; ++i) {
                drdxj(i, j) = dr(i);
                deuler(i, j) = da(i);
            }
        }
        // The element's own six DOFs move the point through the deflection, whose derivative du is
        // in element axes. It is therefore rotated by the element rotation first and then into the
        // sensor axes.
        const mat33 et = utils::matmul(emat, ek.rotation);
        for (int k = 1; k <= 6; ++k) {
            const vec3 dr = utils::matmul(et, vec3{du(1, k), du(2, k), du(3, k)});
            for (int i = 1; i <= 3; ++i) drdxj(i, elem.idof_global(k)) = dr(i);
        }
    } else {
        logging::log_plain_line(" *** ERROR *** Only isubs = 1 output sensors supported");
    }

    const int ic = rec.component;
    if (kind == 1 || kind == 2 || kind == 4) {
        const matrix& d = kind == 4 ? deuler : drdxj;
        // The position is linear in the reduced coordinates, so its velocity uses the same
        // derivative on the modal velocities. Kind 2 thus writes the same numbers nph columns
        // further on.
        const int shift = naero + (kind == 2 ? nph : 0);
        for (int p = p0; p <= p1; ++p) {
            double sum = 0.0;
            for (int j = 1; j <= n; ++j) sum += d(ic, j) * phi(j, p);
            // Entries are added up, so the row must be zero beforehand, which
            // setup_output_matrices sees to. Two records of kinds 1, 2 or 4 with the same sensor
            // number give their sum.
            cmat(row, shift + p) += sum;
        }
        return;
    }
    if (kind != 3) return;  // an unknown kind keeps its zero row

    // Acceleration: the position derivative by the reduced coordinates times
    // the modal-velocity rows of the state equation.
    const int nphi_cols = phi.size(2);
    farray<double, 1> t;
    t.allocate(nphi_cols);
    for (int p = 1; p <= nphi_cols; ++p) {
        double sum = 0.0;
        for (int j = 1; j <= n; ++j) sum += drdxj(ic, j) * phi(j, p);
        t(p) = sum;
    }
    // The modal-velocity rows are the last nph rows of amat: with 24 rows and nph = 10, r0 is 14
    // and rows 15 to 24 are used. The matrices amat, bmat, bvmat and bvmat_loc_v must be complete
    // before this point.
    const int r0 = amat.size(1) - nph;
    auto compose = [&](matrix& out, const matrix& src) {
        farray<double, 1> v;
        // The sums start from what allocate leaves in v, so this code depends on new storage being
        // zero.
        v.allocate(src.size(2));
        for (int c = 1; c <= src.size(2); ++c)
            for (int i = 1; i <= nph; ++i) v(c) += t(i) * src(r0 + i, c);
        // The whole output row is replaced, the aerodynamic state columns included, unlike the
        // other kinds, which add to their columns.
        for (int c = 1; c <= src.size(2); ++c) out(row, c) = v(c);
    };
    compose(cmat, amat);
    compose(dmat, bmat);
    compose(dvmat, bvmat);
    compose(dvmat_loc_v, bvmat_loc_v);
}

}  // namespace

// The column is the number of active inputs whose number does not exceed input_no. With the
// numbers 9, 2 and 5 in use, input 5 gets column 2, while input 4 gets 0 because no input carries
// it. Changing the set of inputs therefore moves the columns of all higher numbers.
int plant_input_column(int input_no) {
    const bool flaps = model_data::nbeta_inputs > 0;
    bool present = false;
    int col = 0;
    auto rank = [&](int no) {
        if (no <= input_no) ++col;
        if (no == input_no) present = true;
    };
    for (int i = 1; i <= model_data::nb_inputs; ++i) rank(model_data::b_input(i).input_no);
    for (int i = 1; i <= model_data::nesys_force_input; ++i) rank(model_data::esys_force_input(i).input_no);
    for (int i = 1; i <= model_data::nf_inputs; ++i) rank(model_data::f_input(i).input_no);
    for (int i = 1; i <= model_data::nm_inputs; ++i) rank(model_data::m_input(i).input_no);
    if (flaps)
        for (int i = 1; i <= model_data::nbeta_inputs; ++i) rank(model_data::beta_input(i).input_no);
    return present ? col : 0;
}

void setup_input_matrices(int iop) {
    using namespace system_data;
    model_bearing_moment_mod::setup_bearing_moment_tmat(iop);
    const int nd = std::max(0, ndofs);
    const int nu = std::max(0, ndim_u);
    // Only selected entries are written further down, so the remaining zeros of the matrix depend
    // on allocate clearing it.
    dofbmat.allocate(nd, nu);
    const auto& bm = bearing_moment_bmat;
    const int nbm = bm.allocated() ? bm.size(2) : 0;
    const int nflap = aero_tb_beta.allocated() ? aero_tb_beta.size(2) : 0;
    const int nb3 = model_data::substructure(3).nbear;

    // Every record is checked before any column is written.
    bool ok = true;
    // Called in the check loops for its test alone. A failure clears ok without ending the loop,
    // so one run reports each bad record.
    auto column = [&](int no) {
        const int c = plant_input_column(no);
        if (c < 1 || c > nu) {
            refuse_input(no, "input column" + ffmt::i(c, 4));
            ok = false;
        }
        return c;
    };
    for (int i = 1; i <= model_data::nb_inputs; ++i) {
        const auto& in = model_data::b_input(i);
        column(in.input_no);
        // With 3 bearings in substructure 3, mbc_code 1 and global_dof 2 this is column 5. The
        // copy loop below repeats the formula, so both must change together.
        const int j = nb3 * in.mbc_code + in.global_dof;
        if (j < 1 || j > nbm || bm.size(1) < nd) {
            refuse_input(in.input_no, "bearing column" + ffmt::i(j, 4));
            ok = false;
        }
    }
    // Force and moment inputs share one check because both put a unit load on a single DOF. The
    // address of the list decides which count applies.
    for (const auto* list : {&model_data::f_input, &model_data::m_input}) {
        const int cnt = list == &model_data::f_input ? model_data::nf_inputs : model_data::nm_inputs;
        for (int i = 1; i <= cnt; ++i) {
            const auto& in = (*list)(i);
            column(in.input_no);
            if (in.global_dof < 1 || in.global_dof > nd) {
                refuse_input(in.input_no, "DOF" + ffmt::i(in.global_dof, 6));
                ok = false;
            }
        }
    }
    for (int i = 1; i <= model_data::nesys_force_input; ++i) {
        const auto& in = model_data::esys_force_input(i);
        column(in.input_no);
        // External-system DOFs follow the first ndofs3 rows, so DOF 4 behind 200 rows is row 204,
        // which must still lie within the matrix.
        if (in.esys_dof < 1 || in.esys_dof > ndofs_esys_assembled || ndofs3 + in.esys_dof > nd) {
            refuse_input(in.input_no, "external-system DOF" + ffmt::i(in.esys_dof, 6));
            ok = false;
        }
    }
    for (int i = 1; i <= model_data::nbeta_inputs; ++i) {
        const auto& in = model_data::beta_input(i);
        column(in.input_no);
        // Without an allocated aero_tb_beta, nflap is 0 and each flap input is refused here.
        if (in.flap_column < 1 || in.flap_column > nflap || aero_tb_beta.size(1) < nd) {
            refuse_input(in.input_no, "flap column" + ffmt::i(in.flap_column, 4));
            ok = false;
        }
    }
    // A single bad record stops the whole fill, so dofbmat is then allocated to size but has no
    // input columns written.
    if (!ok) return;

    for (int i = 1; i <= model_data::nb_inputs; ++i) {
        const auto& in = model_data::b_input(i);
        const int c = plant_input_column(in.input_no);
        const int j = nb3 * in.mbc_code + in.global_dof;
        for (int r = 1; r <= nd; ++r) dofbmat(r, c) = bm(r, j);
    }
    for (int i = 1; i <= model_data::nf_inputs; ++i)
        dofbmat(model_data::f_input(i).global_dof, plant_input_column(model_data::f_input(i).input_no)) = 1.0;
    for (int i = 1; i <= model_data::nm_inputs; ++i)
        dofbmat(model_data::m_input(i).global_dof, plant_input_column(model_data::m_input(i).input_no)) = 1.0;
    for (int i = 1; i <= model_data::nesys_force_input; ++i) {
        const auto& in = model_data::esys_force_input(i);
        dofbmat(ndofs3 + in.esys_dof, plant_input_column(in.input_no)) = 1.0;
    }
    for (int i = 1; i <= model_data::nbeta_inputs; ++i) {
        const auto& in = model_data::beta_input(i);
        const int c = plant_input_column(in.input_no);
        for (int r = 1; r <= nd; ++r) dofbmat(r, c) = aero_tb_beta(r, in.flap_column);
    }
}

void setup_output_matrices(int iop, int nphis) {
    using namespace system_data;
    const int naero = aero_state_offset();
    // Dynamic inflow adds states, so cmat gets a new width here, two columns per reduced
    // coordinate plus the aerodynamic states. Without it the present cmat is kept and must already
    // have the right shape.
    if (dyninflow != 0) cmat.allocate(std::max(0, ndim_y), std::max(0, 2 * nphis + naero));
    // Clearing comes before the sensor loops because state sensors add to their row and a refused
    // sensor must leave zeros.
    if (cmat.allocated()) cmat.fill(0.0);
    if (dmat.allocated()) dmat.fill(0.0);
    if (dvmat.allocated()) dvmat.fill(0.0);

    // Bearing sensors: the bearing's modal displacement or velocity coordinate.
    const auto& subs = model_data::substructure;
    for (int i = 1; i <= model_data::nb_outputs; ++i) {
        const auto& rec = model_data::b_output(i);
        const int s = rec.substructure_no;
        if (s < 1 || s > 3 || rec.body_no < 1 || rec.body_no > subs(s).nbodies || rec.bearing_no < 1 ||
            rec.bearing_no > subs(s).body_data(rec.body_no).nbear || rec.component < 1 || rec.component > 2) {
            refuse_sensor(rec.sensor_no);
            continue;
        }
        const auto& bear = subs(s).body_data(rec.body_no).bear_data(rec.bearing_no);
        // Component 1 points at the displacement and component 2 at the velocity of the bearing
        // coordinate. With naero = 8, nphis = 20, component 2, mbc_code 1, 5 coordinates in
        // substructure 3 and iphi = 3, the column is 8 + 20 + 5 + 3 = 36.
        const int j = naero + (rec.component - 1) * system_data::nphis + rec.mbc_code * subs(3).nphis + bear.iphi;
        if (!inside(cmat, rec.sensor_no, j, j)) {
            refuse_sensor(rec.sensor_no);
            continue;
        }
        cmat(rec.sensor_no, j) = rec.scale;
    }
    for (int i = 1; i <= model_data::nf_outputs; ++i) vector_sensor_rows(iop, model_data::f_output(i), 0, naero);
    // The shift of 3 selects the moment rows of the same six-row block that the force sensors read
    // with shift 0.
    for (int i = 1; i <= model_data::nm_outputs; ++i) vector_sensor_rows(iop, model_data::m_output(i), 3, naero);
    for (int i = 1; i <= model_data::ns_outputs; ++i) state_sensor_rows(iop, model_data::s_output(i), naero);
}

}  // namespace model_controller_matrices_mod
