// The aerodynamic stages of the model translation: the rotor and its
// settings, the axial induction versus thrust table, the aerodynamic sections
// with their coefficient splines, the flap sections, the per-point
// aerodynamic states and the placement of the sections on the elements.
#include <algorithm>
#include <cmath>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_ateflap_inp_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_shape_functions_mod.h"
#include "analysis/model_translator_stages.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/windturb/windturb_typesnvars.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace model_translator_mod::stages {

namespace {

// The index is 1-based and the pointer is not checked here. rotor_settings tests it and the rotor
// count before its first use, so the later stages rely on that stage having succeeded.
rotor_type& the_rotor() { return aeroload_typesnvars::rotors_gl->rotor(1); }
aeinp_type& the_aeinp() { return aeroload_typesnvars::aeinps_gl->aeinp(1); }
genlink_type& blade_link() { return gen_mbdy_link::rotorslink(1).bladelinks(1); }

// Substructure 3 is the rotor. The reference is looked up anew on each call, because structure()
// deallocates and reallocates the substructure array.
model_substructure_type& rotor_sub() { return model_data::substructure(3); }
// The last body of the rotor substructure carries the aerodynamic sections. Bodies before it, such
// as a hub, get a section count of zero in rotor_settings.
int aero_body() { return rotor_sub().nbodies; }

// Indexing from the lower bounds lets a source array with other bounds, such as 0 to 2, land in
// the 1-based matrix.
mat33 to_mat33(const farray<double, 2>& a) {
    mat33 m;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = a(a.lbound(1) + i - 1, a.lbound(2) + j - 1);
    return m;
}

// Place of a link's element in the element sequence of the aerodynamic main
// body, numbered along the main body across its flexible bodies; 0 when the
// element lies on another main body.
int element_on_aero_body(const genlink_section_type& asec) {
    const auto& names = quenmar2_calls::substructure_mbdys(3).names;
    const auto& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name(names(aero_body()));
    // Counts the elements of the flexible bodies already passed. With bodies of 4 and 3 elements,
    // element 2 of the second body gives 4 + 2 = 6.
    int before = 0;
    for (int k = 1; k <= mb.nbody_nr_vec; ++k) {
        const body_type& b = body_typesnvars::bodies(mb.body_nr_vec(k));
        // Bodies are told apart by address, so asec.body must point into the same global body
        // array that is searched here.
        if (&b == asec.body) return before + asec.elem->number;
        before += b.nelem;
    }
    return 0;
}

}  // namespace

// Needs the counts left by global_dofs: it reads the global and per-substructure totals of degrees
// of freedom, phis and bearings, and extends them to the copied blades. It also sizes the section
// storage that aero_sections fills.
bool rotor_settings() {
    using namespace system_data;
    const auto* rotors = aeroload_typesnvars::rotors_gl;
    if (rotors == nullptr || rotors->nrotor < 1) return fail("Error: There is no aerodynamic rotor defined.");
    if (rotors->nrotor >= 2) return fail("Error: There is more than one aerodynamic rotor defined.");
    auto& rotor = the_rotor();
    auto& aeinp = the_aeinp();
    const int nsec = rotor.blade(1).nsec;
    // The first and last calculation points of the blade get no section of their own, so three
    // points are the least that leave one section.
    if (nsec < 3)
        return fail("Error: The blade of the aerodynamic rotor has fewer than 3 aerodynamic calculation points.");
    // The sections are placed on the structure through the blade's links.
    const auto& links = gen_mbdy_link::rotorslink;
    // The tests run from the outer array inwards, so an unallocated level ends the chain before
    // its contents are touched. blade_link() later indexes the same path without tests.
    if (!links.allocated() || links.size(1) < 1 || !links(1).bladelinks.allocated() ||
        links(1).bladelinks.size(1) < 1 || !links(1).bladelinks(1).asec.allocated() ||
        links(1).bladelinks(1).asec.size(1) < nsec)
        return fail("Error: The blade of the aerodynamic rotor is not linked to the structure.");
    if (aeinp.induction_method == 1) aeroload_induction_bem::get_induction_bem_post_init(rotor, aeinp);

    nblades = rotor.nblades;
    dnblades = static_cast<double>(nblades);
    coleman_sym_factor = dnblades;
    auto& subs = model_data::substructure;
    // The first two substructures exist once, while the rotor substructure stands for one blade
    // and is repeated nblades3 - 1 more times in the three-blade counts.
    subs(1).nextra_copies = 0;
    subs(2).nextra_copies = 0;
    subs(3).nextra_copies = nblades3 - 1;
    const auto &s1 = subs(1), &s2 = subs(2), &s3 = subs(3);
    const int b = nblades, b3 = nblades3;
    // The global count already holds the rotor substructure once, so just the extra copies are
    // added. With 100 global and 60 rotor degrees of freedom and 2 copies this gives 220.
    ndofs3 = s3.nextra_copies * s3.ndofs + model_data::ndofs_global;
    nphis3 = s1.nphis + s2.nphis + (s3.nextra_copies + 1) * s3.nphis;
    // Must come before the next line, which overwrites nbearings with the count including the
    // copies. With 2 bearings, 1 of them on the rotor, and 3 blades, both results are 4; in the
    // reverse order this one would be 6. A second run without global_dofs in between would add the
    // copies twice.
    nbearings_n = (b - 1) * s3.nbear + nbearings;
    nbearings = nbearings + s3.nextra_copies * s3.nbear;
    ndofs_n = (b - 1) * s3.ndofs + model_data::ndofs_global;
    nphis_n = s1.nphis + s2.nphis + b * s3.nphis;

    auto& sub3 = subs(3);
    sub3.body_aero_data.allocate(sub3.nbodies);
    for (int k = 1; k < sub3.nbodies; ++k) sub3.body_aero_data(k).naerosections = 0;
    // Both end points are left out, and section i corresponds to calculation point i + 1
    // throughout the later stages.
    const int k = nsec - 2;
    naerosections = k;
    // A section has 4 dynamic stall states, 2 dynamic inflow states and 3 forces. With 20 points k
    // is 18, so a blade has 72 stall states, 36 inflow states and 54 forces. The totals below
    // repeat this for nblades3 and, with the suffix _n, for the real number of blades.
    naerostates_ds_bld = 4 * k;
    naerostates_bld = 4 * k;
    naerostates_di_bld = 2 * k;
    naeroforces_bld = 3 * k;
    naerostates_ds = 4 * k * b3;
    naerostates = 4 * k * b3;
    naerostates_di = 2 * k * b3;
    naeroforces = 3 * k * b3;
    naerostates_ds_n = 4 * k * b;
    naerostates_di_n = 2 * k * b;
    naeroforces_n = 3 * k * b;
    auto& aero = sub3.body_aero_data(sub3.nbodies);
    aero.naerosections = k;
    aero.nds_states = 4;
    aero.ndi_states = 2;
    aero.aerosec_data.allocate(k);

    const double d = windturb_typesnvars::gwsd.density;
    // A density near zero is taken as a sign that no wind input was read, and standard air is used
    // instead.
    if (d < 0.001) {
        logging::log_info_c("WARNING! Missing wind input block. Setting air density to 1.225km/m3.");
        model_data::rho = 1.225;
    } else {
        model_data::rho = d;
    }
    // Zero switches the correction off. A value other than 0 or 1 is logged but still switches it
    // on, and the induction setting below follows the same pattern.
    if (aeinp.tiploss_method == 0) {
        include_tipcorrect = false;
    } else {
        if (aeinp.tiploss_method != 1)
            logging::log_info_c(" Unknown tip correction in TK2 AERO section - Normal tiploss enabled");
        include_tipcorrect = true;
    }
    if (aeinp.induction_method == 0) {
        include_induction = false;
    } else {
        if (aeinp.induction_method != 1)
            logging::log_info_c(" Unknown induction method in TK2 AERO section - Normal induction enabled");
        include_induction = true;
    }
    // The fit runs when a table was read, and its failure ends the stage before the coefficients
    // below are set.
    if (aeinp.a_ct_table_read && !a_ct_fit()) return false;

    using namespace model_data;
    // The choice depends on whether the flap input record exists, not on dynstall_method. Without
    // it the constants in the else branch apply.
    if (const auto& ds = aeinp.dsateflap_input) {
        a1coef = ds->ais(1);
        a2coef = ds->ais(2);
        b1coef = ds->bis(1);
        b2coef = ds->bis(2);
        taupre = ds->taupre;
        taubly = ds->taubly;
    } else {
        a1coef = 0.165;
        a2coef = 0.335;
        b1coef = 0.0455;
        b2coef = 0.3;
        taupre = 1.5;
        taubly = 6.0;
    }
    // A wake record holds the weight a, the coefficients k3, k2, k1 and k0.
    auto wake = [](const std::shared_ptr<wake_filter_type>& w, double& a, double& k3, double& k2, double& k1,
                   double& k0, const fixed_array<double, 5>& dflt) {
        if (w) {
            a = w->weight;
            k3 = w->tau_coef(1);
            k2 = w->tau_coef(2);
            k1 = w->tau_coef(3);
            k0 = w->tau_fac;
        } else {
            a = dflt(1), k3 = dflt(2), k2 = dflt(3), k1 = dflt(4), k0 = dflt(5);
        }
    };
    // The default lists follow the order a, k3, k2, k1, k0. The far and near weights 0.4153 and
    // 0.5847 add up to 1; weights taken from an input record are not checked for this.
    wake(aeinp.bem_fw, a_fw, k3_fw, k2_fw, k1_fw, k0_fw, {0.4153, 0.0, -0.1667, 0.0881, 2.0214});
    wake(aeinp.bem_nw, a_nw, k3_nw, k2_nw, k1_nw, k0_nw, {0.5847, 0.0, -0.7048, 0.1819, 0.7329});
    return true;
}

// Builds a spline giving the induction a as a function of the thrust coefficient. The table is
// copied into the global settings first and the fit then works on that copy.
bool a_ct_fit() {
    using namespace system_data;
    const auto& in = *the_aeinp().a_ct_table;
    use_a_ct_table = true;
    const int n = in.nrow;
    a_ct_table.nrow = n;
    // The arrays are global and may still hold an earlier translation's table, so they are
    // released before being sized again.
    a_ct_table.a_ct_table_raw.deallocate();
    a_ct_table.a_ct_table_raw.allocate(std::max(0, n), 2);
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= n; ++r) a_ct_table.a_ct_table_raw(r, c) = in.a_ct_table_raw(r, c);
    a_ct_table.filename = in.filename;
    akima_a_ct_break.deallocate();
    akima_a_ct_coef.deallocate();
    akima_a_ct_break.allocate(std::max(0, n));
    akima_a_ct_coef.allocate(4, std::max(0, n));
    // The spline routine takes plain pointers, so the columns are copied into contiguous vectors.
    // Column 1 of the table is a and column 2 is the thrust coefficient, which is the abscissa
    // here.
    std::vector<double> ct(static_cast<std::size_t>(std::max(0, n))), a(ct.size());
    for (int r = 1; r <= n; ++r) {
        a[static_cast<std::size_t>(r - 1)] = a_ct_table.a_ct_table_raw(r, 1);
        ct[static_cast<std::size_t>(r - 1)] = a_ct_table.a_ct_table_raw(r, 2);
    }
    imsl_cs::dcsakm(n, ct.data(), a.data(), akima_a_ct_break.data(), akima_a_ct_coef.data());
    // The spline routine refuses thrust coefficients that do not ascend.
    if (imsl::iercd() != 0)
        return fail("Error: The thrust coefficients of the a-CT table " +
                    std::string(stringutils::trim_blanks(a_ct_table.filename)) + " must ascend.");
    return true;
}

// Each section is located on its structural element, its chord frame is expressed in that
// element's axes, and its coefficient curves are fitted. The stage needs the element lengths,
// s_end values and reference rotations to be in place, along with the storage from rotor_settings.
bool aero_sections() {
    auto& sub3 = rotor_sub();
    const int nb = aero_body();
    auto& body = sub3.body_data(nb);
    auto& aero = sub3.body_aero_data(nb);
    const auto& subs = model_data::substructure;
    // The chained rotations of the three substructures lead from the global frame to the rotor
    // substructure frame. They are the same for the whole blade and so are formed once.
    const mat33 g0 = utils::matmul(utils::matmul(subs(1).rotation, subs(2).rotation), subs(3).rotation);
    auto& rotor = the_rotor();
    const auto& link = blade_link();
    const int induction = the_aeinp().induction_method;
    for (int i = 1; i <= system_data::naerosections; ++i) {
        const int j = i + 1;
        const genlink_section_type& asec = link.asec(j);
        auto& sec = aero.aerosec_data(i);
        const int ielem = element_on_aero_body(asec);
        // Zero means the point lies on another main body. The upper limit guards the element
        // lookup that follows.
        if (ielem < 1 || ielem > body.nelem)
            return fail("Error: Aerodynamic calculation point " + ffmt::i(j, 3) +
                        " of the blade does not lie on an element of main_body " +
                        std::string(stringutils::trim_trailing_blanks(body.name)) + ".");
        sec.ielem = ielem;
        const auto& ed = body.element_data(ielem);
        const double l = ed.length;
        // The distance is held 1e-10 away from both element ends, so a point exactly on a node
        // still falls inside its element. A zel of 0 becomes 1e-10, which keeps the relative
        // position within the 0 to 1 range that place_aero_sections demands.
        const double dc = std::min(std::max(asec.zel, 1.0e-10), l - 1.0e-10);
        sec.zrel = dc / l;
        // Distance along the body from its start. If element 1 ends at 5 and the point lies 2 into
        // element 2, s is 7.
        sec.s = ielem == 1 ? dc : dc + body.element_data(ielem - 1).s_end;
        const profdata_type& prof = *rotor.blade(1).sec(j).profdata;
        sec.chord = prof.chord;
        const mat33& emat = asec.secl->tsb;
        const vec3 e3{emat(1, 3), emat(2, 3), emat(3, 3)};
        mat33 e0;
        // Gives a reference frame for the section's own third axis at zero angle, against which
        // the twist is measured.
        misc_mat_fcn_mod::chord_system(e3, 0.0, e0);
        const mat33 rmat = utils::matmul(utils::transpose(e0), emat);
        // The first column of rmat is the section's first axis seen in the untwisted frame, so for
        // a turn about the third axis its entries are the cosine and sine of the twist. With 0.995
        // and 0.0998 the twist is about 0.1 rad.
        sec.twist = std::atan2(rmat(2, 1), rmat(1, 1));
        // The profile data gives the thickness in percent, so 24 becomes 0.24.
        sec.rel_thickness = 0.01 * prof.thickness;
        sec.nsb_mat = model_shape_functions_mod::nsb_shape_fcn(ed, sec.zrel);
        const mat33 g = utils::matmul(g0, sub3.opstate(0).body_kine(nb).element_kine(ielem).rotation);
        chain().global_unitsys = g;
        const mat33 p = utils::matmul(to_mat33(asec.body->amat), emat);
        // The section frame is carried by its body's orientation, converted to this model's axes
        // and then expressed in the element frame through the transpose of g.
        sec.chord_mat = utils::matmul(utils::transpose(g), utils::matmul(constants::tmat_tarvik2_to_qm2, p));
        sec.aero_offset = utils::matmul(sec.chord_mat, asec.rsec);
        // Moves the aerodynamic offset half a chord along the first axis of the chord frame. A
        // chord of 3 gives a shift of 1.5 in that direction.
        for (int k = 1; k <= 3; ++k) sec.offset(k) = sec.aero_offset(k) + (sec.chord / 2.0) * sec.chord_mat(k, 1);

        // Lift, drag and moment splines over the full circle of angles.
        const int n = prof.nalfa;
        sec.npoints = n;
        std::vector<double> x(static_cast<std::size_t>(std::max(0, n)));
        // The profile tables hold no angles, just an even step, so the abscissa is rebuilt from
        // -pi upwards and must match the order of the coefficients.
        for (int k = 1; k <= n; ++k) x[static_cast<std::size_t>(k - 1)] = (k - 1) * prof.dalfa - constants::pi;
        sec.aoa_min = -constants::pi;
        sec.aoa_max = constants::pi;
        sec.aoa_break.allocate(std::max(0, n));
        sec.cl_cs.allocate(4, std::max(0, n));
        sec.cd_cs.allocate(4, std::max(0, n));
        sec.cm_cs.allocate(4, std::max(0, n));
        // The three fits share one abscissa. Each call writes the same break points to aoa_break,
        // so a single array serves all three coefficient sets.
        imsl_cs::dcsakm(n, x.data(), prof.cl.data(), sec.aoa_break.data(), sec.cl_cs.data());
        imsl_cs::dcsakm(n, x.data(), prof.cd.data(), sec.aoa_break.data(), sec.cd_cs.data());
        imsl_cs::dcsakm(n, x.data(), prof.cm.data(), sec.aoa_break.data(), sec.cm_cs.data());
        // The polynomial is held per calculation point, hence the index j and not i. The other
        // induction settings skip this, so the pointers to the induction data are not followed.
        if (induction == 1) {
            const auto& poly = rotor.dyn_induc->bem->grid(1, j).a_ct_poly;
            for (int k = 1; k <= 4; ++k) sec.dyn_inflow_coef(k) = poly(k);
        }
    }
    return true;
}

void flap_sections() {
    using model_ateflap_inp_mod::aero_flapinp_all;
    // A new record replaces the one from an earlier translation, so no old flap sections remain.
    aero_flapinp_all = std::make_shared<flapinp_all_type>();
    auto& aeinp = the_aeinp();
    auto& aero = rotor_sub().body_aero_data(aero_body());
    // Method 3 is the flap model. In other cases the counts are set to zero explicitly, because
    // later code reads them whether or not flaps are in use.
    if (aeinp.dynstall_method == 3) {
        model_ateflap_inp_mod::init_atef_inp(aeinp.dsateflap_input.get(), *aero_flapinp_all);
        aero.nflaps = aero_flapinp_all->nflapsec;
        // Flaps are counted on the nblades3 blades, so 2 flap sections and 3 blades give 6 degrees
        // of freedom.
        system_data::nflaps_dof = system_data::nblades3 * aero_flapinp_all->nflapsec;
        const auto& blade = the_rotor().blade(1);
        for (int i = 1; i <= system_data::naerosections; ++i) {
            const auto& ds = blade.sec(i + 1).dsateflap_sec;
            // A section without flap data gets index 0, which means that no flap acts on it.
            aero.aerosec_data(i).iflap = ds ? ds->flapsec : 0;
        }
        logging::log_info_c("ATEFlap Model Input Loaded!");
        logging::log_info_c(" ");
    } else {
        aero_flapinp_all->nflapsec = 0;
        aero.nflaps = 0;
        system_data::nflaps_dof = 0;
        if (aeinp.dsateflap_input) {
            logging::log_info_c(" ");
            logging::log_info_c(
                "*** WARNING *** ATEFlap model is inactive BUT flap sections were defined. All flaps will be ignored, "
                "set -dynstall_method 3- in aero command block to activate the ATEFlap model.");
            logging::log_info_c(" ");
        }
    }
    // This test must follow the branches above, which settle nflaps_dof. Clearing the input count
    // keeps flap commands from referring to flaps that do not exist.
    if (model_data::nbeta_inputs >= 1 && system_data::nflaps_dof < 1) {
        logging::log_info_c(" ");
        logging::log_info_c(
            "*** WARNING *** ATEFlap model is inactive BUT flap input commands were defined. All flap commands will be "
            "ignored, please remove aero beta commands from quenmar2/controller/input command block OR define flap "
            "sections.");
        logging::log_info_c(" ");
        model_data::nbeta_inputs = 0;
    }
}

// Sizes the matrices of each section for the reference state 0 and the operational states, then
// places the chord frames. It reads the offsets, chord matrices and positions stored by
// aero_sections.
void aero_states() {
    auto& sub3 = rotor_sub();
    const int nb = aero_body();
    const auto& body = sub3.body_data(nb);
    auto& aero = sub3.body_aero_data(nb);
    const int ns = system_data::naerosections;
    const int nds = std::max(0, aero.nds_states), ndi = std::max(0, aero.ndi_states);
    for (int iop = 0; iop <= model_data::nopstate; ++iop) {
        auto& op = sub3.opstate(iop);
        // State 0 has no column in the operation table, whose columns start at 1 with wind speed,
        // pitch and rotor speed in rows 1 to 3.
        if (iop == 0) {
            op.wind_speed = 0.0;
            op.pitch = 0.0;
            op.rotor_speed = 0.0;
        } else {
            op.wind_speed = system_data::operation_data(1, iop);
            op.pitch = system_data::operation_data(2, iop);
            op.rotor_speed = system_data::operation_data(3, iop);
        }
        if (body.nelem >= 1) {
            const auto& ek = op.body_kine(nb).element_kine(body.nelem);
            const double l = body.element_data(body.nelem).length;
            // The tip is the origin of the last element plus its length along its third axis. The
            // radius uses components 1 and 3 and leaves out component 2, so a tip at (3, 1, 4)
            // gives 5.
            const double v1 = ek.position(1) + l * ek.rotation(1, 3);
            const double v3 = ek.position(3) + l * ek.rotation(3, 3);
            op.rotor_radius = std::sqrt(v1 * v1 + v3 * v3);
        }
        op.body_aero_state.allocate(sub3.nbodies);
        auto& states = op.body_aero_state(nb).aerosec_state;
        states.allocate(std::max(0, ns));
        // The break points are shared between states, so they are allocated once and rewritten
        // with the same values afterwards. Two extra places hold the body start and end: 18
        // sections need 20 values.
        if (iop == 0) aero.s_break.allocate(std::max(0, ns) + 2);
        for (int i = 1; i <= ns; ++i) {
            auto& st = states(i);
            const auto& sec = aero.aerosec_data(i);
            st.tmat_fx.allocate(3, nds);
            st.tmat_ds2di.allocate(ndi, nds);
            st.tmat_di2ds.allocate(nds, ndi);
            st.amat_ds.allocate(nds, nds);
            st.inv_amat_ds.allocate(nds, nds);
            st.amat_di.allocate(2, 2);
            st.inv_amat_di.allocate(ndi, ndi);
            st.tmat_xv_ac.allocate(nds, 3);
            st.tmat_xv_34.allocate(nds, 3);
            st.tmat_xdott.allocate(nds);
            st.aap.fill(0.0);
            st.position_elem = vec3{sec.offset(1), sec.offset(2), sec.zrel * body.element_data(sec.ielem).length};
            st.rotation_elem = sec.chord_mat;
            aero.s_break(i + 1) = sec.s;
        }
        aero.s_break(1) = 0.0;
        aero.s_break(ns + 2) = body.nelem >= 1 ? body.element_data(body.nelem).s_end : 0.0;
        // Runs after the element-relative position and rotation of the sections have been stored
        // for this state, and before the initial values are copied from the result.
        model_kinematics_mod::chord_position_rotation(iop);
        for (int i = 1; i <= ns; ++i) {
            states(i).position_init = states(i).position;
            states(i).rotation_init = states(i).rotation;
        }
    }
}

// Works in three passes: count the sections per element, store their numbers and local positions,
// then derive the section link of the degrees of freedom. The counts come first so that the arrays
// can be allocated to their exact size.
bool place_aero_sections() {
    auto& sub3 = rotor_sub();
    const int nb = aero_body();
    auto& body = sub3.body_data(nb);
    const auto& aero = sub3.body_aero_data(nb);
    const int ns = system_data::naerosections;
    for (int j = 1; j <= body.nelem; ++j) body.element_data(j).naero = 0;
    for (int i = 1; i <= ns; ++i) ++body.element_data(aero.aerosec_data(i).ielem).naero;
    int c = 0;
    for (int j = 1; j <= body.nelem; ++j) {
        auto& ed = body.element_data(j);
        if (ed.naero < 1) continue;
        ed.iaero.allocate(ed.naero);
        ed.zbreak.allocate(ed.naero);
        for (int k = 1; k <= ed.naero; ++k) {
            // Sections are handed out in running order, so they must be sorted from the body start
            // to its end. If they are not, an element may receive another element's section, which
            // the range test catches when the position falls outside.
            ++c;
            ed.iaero(k) = c;
            // Turns the distance along the body into one from the element start. With s = 7, an
            // element end of 10 and a length of 4, the result is 1 and the ratio 0.25.
            ed.zbreak(k) = aero.aerosec_data(c).s - ed.s_end + ed.length;
            const double r = ed.zbreak(k) / ed.length;
            if (r > 1.0 || r < 0.0)
                return fail("Error: An aerodynamic calculation point is placed outside the element it should be on.");
        }
    }
    auto& gd = model_data::global_dof_data;
    // Runs from the tip inwards because an element without sections copies the link of its outer
    // neighbour. With section counts 0, 2, 0, 1 the links are 1, 1, 3, 3. Elements beyond the last
    // section get ns + 1, one past the valid numbers.
    for (int j = body.nelem; j >= 1; --j) {
        const auto& ed = body.element_data(j);
        for (int m = 1; m <= 6; ++m) {
            auto& link = gd(ed.idof_global(m)).iaero_link;
            if (ed.naero >= 1)
                link = ed.iaero(1);
            else if (j < body.nelem)
                link = gd(body.element_data(j + 1).idof_global(m)).iaero_link;
            else
                link = ns + 1;
        }
    }
    return true;
}

}  // namespace model_translator_mod::stages
