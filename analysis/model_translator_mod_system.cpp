// The system stages of the model translation: tower top and drive-train
// lengths, node and section geometry, external systems and matrix storage,
// control bearings, output sensors, system inputs, controller and the
// dimension log.
#include <algorithm>
#include <cmath>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_ateflap_inp_mod.h"
#include "analysis/model_shape_functions_mod.h"
#include "analysis/model_translator_mod.h"
#include "analysis/model_translator_stages.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/modules/esys.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_constraint_dll.h"
#include "model/topologi/topologi_typesnvars.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace model_translator_mod::stages {

namespace {

using stringutils::trim_blanks;

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// Axis (column 3 of the first element's frame) and tip (outer node of the last
// element) of body b of substructure s at the reference state.
vec3 body_axis(int s, int b) {
    // At the reference state, opstate 0, an element frame exists only if the body has elements. A
    // body without any falls back on its own rotation_sub, so tower_top can compare axes without
    // treating empty bodies apart.
    const auto& bk = model_data::substructure(s).opstate(0).body_kine(b);
    const mat33& r = model_data::substructure(s).body_data(b).nelem >= 1 ? bk.element_kine(1).rotation : bk.rotation_sub;
    return vec3{r(1, 3), r(2, 3), r(3, 3)};
}
vec3 body_tip(int s, int b) {
    const auto& body = model_data::substructure(s).body_data(b);
    const auto& bk = model_data::substructure(s).opstate(0).body_kine(b);
    // Without elements there is no outer node, so the body's own position serves as its tip.
    if (body.nelem < 1) return bk.position_sub;
    const auto& ek = bk.element_kine(body.nelem);
    const double l = body.element_data(body.nelem).length;
    vec3 tip;
    // The tip lies one element length from the last element's origin, straight along its third
    // axis. With origin (0, 0, 10), length 5 and an identity rotation the result is (0, 0, 15).
    for (int k = 1; k <= 3; ++k) tip(k) = ek.position(k) + l * ek.rotation(k, 3);
    return tip;
}
double distance(const vec3& a, const vec3& b) {
    const double dx = a(1) - b(1), dy = a(2) - b(2), dz = a(3) - b(3);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Multi-blade option code: "no" and "collective" 0, "cosine" 1, "sine" 2; -1 any other word.
int mbc_code(std::string_view option) {
    // Blanks around the word are dropped but the match is case sensitive, and an empty word gives
    // -1 as well. Callers treat a negative code as an input error. The valid codes also serve as
    // block multipliers in system_inputs, so their values can't be renumbered freely.
    const std::string_view w = trim_blanks(option);
    if (w == "no" || w == "collective") return 0;
    if (w == "cosine") return 1;
    if (w == "sine") return 2;
    return -1;
}

std::string i3(int v) { return ffmt::i(v, 3); }

}  // namespace

// Finds where substructure 1 bends away from the axis of its first body, then measures lengths
// from there to the far end of substructure 2. Substructure 1 must have at least one body. The
// results go to model_data, where geometry reads sft_l, so this stage has to run before it.
void tower_top() {
    const auto& s1 = model_data::substructure(1);
    const auto& s2 = model_data::substructure(2);
    model_data::ibody_tower_top = 0;
    const vec3 a1 = body_axis(1, 1);
    // A body more than 20 degrees off the first axis marks the body before it as the tower top.
    // With bodies 1 and 2 upright and body 3 horizontal, 90 > 20 gives 2. The scan doesn't stop at
    // a hit, so the last tilted body decides. If rounding pushes the dot product of parallel axes
    // above 1, acos returns NaN, the comparison is false and the body counts as aligned.
    for (int b = 2; b <= s1.nbodies; ++b)
        if (std::acos(misc_mat_fcn_mod::dotproduct(a1, body_axis(1, b))) > 20.0 * constants::degrad)
            model_data::ibody_tower_top = b - 1;
    const vec3 end1 = body_tip(1, s1.nbodies);
    // Zero means that no body was tilted. The start point is then the end of substructure 1, and
    // sft_l covers substructure 2 alone.
    const vec3 v1 = model_data::ibody_tower_top != 0 ? body_tip(1, model_data::ibody_tower_top) : end1;
    vec3 v2 = end1;
    if (s2.nbodies >= 1) {
        // The tip of substructure 2 is known in that substructure's own frame. It is rotated first
        // and then added to the end of substructure 1, where substructure 2 begins.
        const vec3 tip2 = utils::matmul(s2.rotation, body_tip(2, s2.nbodies));
        for (int k = 1; k <= 3; ++k) v2(k) = end1(k) + tip2(k);
    }
    model_data::sft_l = distance(v1, v2);
    // What remains of the straight line v1 to v2 after taking off the part beyond substructure 1.
    // For v1 = (0, 0, 100), end1 = (0, 0, 102) and v2 = (0, -5, 102), sft_l is about 5.39 and
    // nac_l about 0.39. Without a tilted body v1 equals end1 and nac_l is 0.
    model_data::nac_l = model_data::sft_l - distance(end1, v2);
}

// Gives each body of the three substructures a list of nodes with element number, position, shape
// function matrix, chord and orientation. The last body of substructure 3 takes its nodes from the
// aerodynamic sections, and the other bodies take theirs from the element ends. Substructure 3
// needs at least one body, and that last body at least one section, because the first chord is
// read up front.
void geometry() {
    using model_shape_functions_mod::nsb_shape_fcn;
    const double sft_l = model_data::sft_l;
    auto& s3 = model_data::substructure(3);
    const auto& aero = s3.body_aero_data(s3.nbodies);
    const double c1 = aero.aerosec_data(1).chord;
    // Chord factor at the foot of the current substructure 1 body. It is 0.4 for the first body
    // and is lowered to 0.3 at the end of the body loop, so the taper lies in the first body only.
    double btm_r = 0.4;
    for (int s = 1; s <= 3; ++s) {
        auto& sub = model_data::substructure(s);
        sub.body_geom.allocate(sub.nbodies);
        for (int b = 1; b <= sub.nbodies; ++b) {
            const auto& body = sub.body_data(b);
            auto& geom = sub.body_geom(b);
            const int ne = body.nelem;
            if (s == 3 && b == sub.nbodies) {
                // Two nodes are added for the body's ends, so section k sits at node k + 1. With
                // 30 sections there are 32 nodes: the root is node 1, the sections are nodes 2 to
                // 31 and the tip is node 32.
                const int n = system_data::naerosections + 2;
                geom.nnode_sections = n;
                geom.node_section_geom.allocate(n);
                for (int k = 1; k <= system_data::naerosections; ++k) {
                    const auto& sec = aero.aerosec_data(k);
                    auto& g = geom.node_section_geom(k + 1);
                    g.ielem = sec.ielem;
                    // zrel is a fraction of the element length, so a section at 0.25 of a 4 long
                    // element gets 1.0. The shape function takes the fraction itself.
                    g.zelem = body.element_data(sec.ielem).length * sec.zrel;
                    g.nsb_mat = nsb_shape_fcn(body.element_data(sec.ielem), sec.zrel);
                    g.rel_thickness = sec.rel_thickness;
                    g.chord = sec.chord;
                    g.offset = sec.offset;
                    g.unit_vectors = sec.chord_mat;
                }
                // The root borrows offset and unit vectors from node 2, so it must be filled after
                // the section loop.
                auto& root = geom.node_section_geom(1);
                root.ielem = 1;
                root.zelem = 0.0;
                root.nsb_mat = nsb_shape_fcn(body.element_data(1), 0.0);
                root.rel_thickness = 1.0;
                root.chord = c1;
                root.offset = geom.node_section_geom(2).offset;
                root.unit_vectors = geom.node_section_geom(2).unit_vectors;
                // The tip closes the body at the outer end of the last element. Its chord is tiny
                // but not zero, and it has no offset or twist of its own.
                auto& tip = geom.node_section_geom(n);
                tip.ielem = ne;
                tip.zelem = body.element_data(ne).length;
                tip.nsb_mat = nsb_shape_fcn(body.element_data(ne), 1.0);
                tip.rel_thickness = 1.0;
                tip.chord = 1.0e-4;
                tip.offset = vec3{};
                tip.unit_vectors = constants::i_3;
                continue;
            }
            // A body without elements has no node to describe.
            geom.nnode_sections = ne >= 1 ? ne + 1 : 0;
            geom.node_section_geom.allocate(geom.nnode_sections);
            for (int i = 1; i <= geom.nnode_sections; ++i) {
                auto& g = geom.node_section_geom(i);
                // Node 1 is the inner end of element 1, and each later node i is the outer end of
                // element i - 1. Three elements give four nodes, on elements 1, 1, 2 and 3 at
                // fractions 0, 1, 1 and 1.
                const int e = i == 1 ? 1 : i - 1;
                const double xi = i == 1 ? 0.0 : 1.0;
                g.ielem = e;
                g.zelem = i == 1 ? 0.0 : body.element_data(e).length;
                g.nsb_mat = nsb_shape_fcn(body.element_data(e), xi);
                g.rel_thickness = 1.0;
                g.offset = vec3{};
                g.unit_vectors = constants::i_3;
                // The chord in substructure 1 falls linearly with s_end from btm_r to 0.3, times
                // twice sft_l. With sft_l = 5 the first body has 4.0 at its foot, (0.4 - 0.1 *
                // 0.5) * 10 = 3.5 halfway and 3.0 at its top.
                if (s == 1) {
                    if (i == 1)
                        g.chord = btm_r * (2.0 * sft_l);
                    else if (i <= ne)
                        g.chord = (btm_r + (0.3 - btm_r) * body.element_data(i - 1).s_end / body.element_data(ne).s_end) *
                                  (2.0 * sft_l);
                    else
                        g.chord = (2.0 * sft_l) * 0.3;
                } else if (s == 2) {
                    g.chord = 0.16 * sft_l;
                } else {
                    // Bodies of substructure 3 inside the last one have no sections here, so they
                    // carry the chord of the first section throughout.
                    g.chord = c1;
                }
            }
            // Later bodies of substructure 1 start at 0.3, which makes the taper term zero and
            // continues the first body's top chord without a step.
            if (s == 1) btm_r = 0.3;
        }
    }
}

// Adds up the external systems' degrees of freedom and constraints, derives the total sizes, and
// then rebuilds the analysis matrices. The totals build on ndofs3 and nphis3, which must be set
// beforehand. The constraint listing at the end only writes to the log.
void external_systems() {
    using namespace system_data;
    // The loop below accumulates, so the counters restart here; otherwise a second translation
    // would count the systems twice.
    ndofs_esys = 0;
    ncsts_esys = 0;
    ndofs_esys_assembled = 0;
    for (int i = 1; i <= esys::nesys; ++i) {
        const auto& es = esys::esyss(i);
        logging::log_info_c(" External system: " + trimmed(es.name) + ", NQ: " + i3(es.nq) + ", NR:" + i3(es.nr) +
                            ", NDOF:" + i3(es.ndof));
        ndofs_esys += es.ndof;
        ncsts_esys += 6;
        // Only degrees of freedom beyond the six constraints of a system enlarge the assembled
        // model. A system with 8 adds 8 to ndofs_esys, 6 to ncsts_esys and 2 here; one with 6 or
        // fewer adds nothing here.
        if (es.ndof > 6) ndofs_esys_assembled += es.ndof - 6;
    }
    ndofs = ndofs3 + ndofs_esys_assembled;
    nphis = nphis3 + ndofs_esys_assembled;
    const auto& si = topologi_typesnvars::structure_input;
    // A missing structure input or constraint block counts as having no fix0 constraint.
    const int nfix0 = (si && si->constraint) ? si->constraint->nctr_fix0 : 0;
    if (nfix0 == 0) {
        logging::log_info_c("No fix0 constraint found");
        groundfixedsubstructure = false;
    }
    // The analysis matrices of an earlier translation go first (releasing them
    // twice is harmless); the release takes the per-point records with it, so
    // this translation's records are made again.
    if (fint0.allocated()) {
        model_translator_mod::deallocate_matrices();
        // One record per operating point, with index 0 for the reference state: nopstate = 5 gives
        // 0 to 5. The clamp keeps the upper bound from dropping below -1.
        opstate_mat.allocate(bnd{0, std::max(-1, model_data::nopstate)});
    }
    model_translator_mod::allocate_matrices();
    if (esys::nesys == 0) return;
    const auto& dlls = topologi_constraint_dll::constraint_dlls;
    if (!dlls.allocated()) return;
    // The array's own bounds are used, so the loop doesn't depend on its starting at 1.
    for (int k = dlls.lbound(1); k <= dlls.ubound(1); ++k) {
        const auto& c = dlls(k);
        logging::log_info_c("External system constraint");
        if (c.mbdy_names.allocated() && c.mbdy_names.size(1) >= 1 && c.mbdy_nodes.allocated() && c.mbdy_nodes.size(1) >= 1)
            logging::log_info_c(trimmed(c.mbdy_names(1)) + " " + std::to_string(c.mbdy_nodes(1)));
        if (c.esys_names.allocated() && c.esys_names.size(1) >= 1 && c.esys_nodes.allocated() && c.esys_nodes.size(1) >= 1)
            logging::log_info_c(trimmed(c.esys_names(1)) + " " + std::to_string(c.esys_nodes(1)));
    }
}

// Links the substructures to their control bearings: 1 to yaw, 2 to shaft and 3 to pitch. For each
// it sets a flag and the global degree of freedom. The controller stage tests the pitch and shaft
// flags, so it must come later.
void control_bearings() {
    struct row {
        // The members are references, so writing through a const row still changes the model_data
        // variables.
        bool& flag;
        int& index;
        const char* label;
    };
    const row rows[3] = {{model_data::is_yaw, model_data::idof_yaw_global, "Yaw bearing:   "},
                         {model_data::is_omega, model_data::idof_gen_global, "Shaft bearing: "},
                         {model_data::is_pitch, model_data::idof_pitch_global, "Pitch bearing: "}};
    for (int s = 1; s <= 3; ++s) {
        const auto& sub = model_data::substructure(s);
        const row& r = rows[s - 1];
        // The flag starts afresh with each translation but the index does not, so the index has
        // meaning only while the flag is true.
        r.flag = false;
        for (int b = 1; b <= sub.nbodies; ++b) {
            const auto& body = sub.body_data(b);
            // Only the first bearing of a body is considered. If several bodies have one, each is
            // logged and the last one's index stands.
            if (body.nbear < 1) continue;
            r.flag = true;
            r.index = body.bear_data(1).idof_global;
            logging::log_info_c(std::string(r.label) + trimmed(body.bear_data(1).name));
        }
    }
}

namespace {

// Body matches of a main-body name over the substructure definitions, in
// substructure and body order; every match runs on_match, and the search goes
// on after a match so that the last one stands.
enum class search { not_found, found, failed };
template <class F>
search for_each_body_named(std::string_view name, F on_match) {
    search result = search::not_found;
    for (int s = 1; s <= 3; ++s)
        for (int b = 1; b <= model_data::substructure(s).nbodies; ++b)
            if (trim_blanks(quenmar2_calls::substructure_mbdys(s).names(b)) == trim_blanks(name)) {
                result = search::found;
                // A false from the callback ends the search at once. Callers rely on failed being
                // distinct from not_found: on failed the callback has already reported the error,
                // while on not_found they must report it themselves.
                if (!on_match(s, b)) return search::failed;
            }
    return result;
}

// The coordinate-system word as first read: a later translation resolves the
// same word again, not the word an earlier one wrote back.
std::string csys_as_read(std::string& word, std::string& read) {
    // Filled on the first pass only. A sensor on body "tower" with the word "tower" is rewritten
    // to "body". Resolving "body" on the next pass would miss the body name and end as
    // "substructure", whereas the kept word gives "body" again.
    if (read.empty()) read = word;
    return std::string(trim_blanks(read));
}

// Hands back the result of fail, so a caller can report the error and leave in a single return
// statement.
bool sensor_error(int sensor_no, const std::string& text) {
    return fail("Error: Output sensor number " + i3(sensor_no) + text);
}

}  // namespace

// Resolves the bearing, force, moment and state sensors in that order, turning names into
// substructure, body and bearing numbers and option words into codes. It returns false at the
// first error, and sensors handled before that keep what was written to them.
bool output_sensors() {
    using namespace model_data;
    for (int i = 1; i <= nb_outputs; ++i) {
        auto& o = b_output(i);
        bool found = false;
        for (int s = 1; s <= 3; ++s)
            for (int b = 1; b <= substructure(s).nbodies; ++b) {
                const auto& body = substructure(s).body_data(b);
                for (int j = 1; j <= body.nbear; ++j) {
                    // The search carries on after a match, so with duplicate names the last
                    // bearing stands, though the checks below apply to each match.
                    if (trim_blanks(body.bear_data(j).name) != trim_blanks(o.bearing_name)) continue;
                    found = true;
                    o.substructure_no = s;
                    o.body_no = b;
                    o.bearing_no = j;
                    o.global_dof = body.bear_data(j).idof_global;
                    o.mbc_code = mbc_code(o.mbc_option);
                    if (o.mbc_code < 0) return sensor_error(o.sensor_no, " has an error.");
                    if (o.unit_code < 1 || o.unit_code > 5) return sensor_error(o.sensor_no, " has an error.");
                    const double deg = 180.0 / constants::pi;
                    // The scale turns radians into the requested unit. Code 2 gives 57.2958 for
                    // component 1 and 30 / pi = 9.549, rad/s to rpm, for the others. Code 5 gives
                    // 57.2958 for every component, and codes 3 and 4 give it for component 1 only.
                    if (o.unit_code == 1)
                        o.scale = 1.0;
                    else if (o.unit_code == 2)
                        o.scale = o.component == 1 ? deg : 30.0 / constants::pi;
                    else if (o.unit_code == 5)
                        o.scale = deg;
                    else
                        o.scale = o.component == 1 ? deg : 1.0;
                }
            }
        if (!found)
            return sensor_error(o.sensor_no,
                                " has an error. Bearing " + std::string(trim_blanks(o.bearing_name)) + " not found.");
    }
    // Force and moment sensors follow the same rules, and what only fills in the message text.
    auto vectors = [](farray<vector_output_type, 1>& list, int count, const char* what) {
        for (int i = 1; i <= count; ++i) {
            auto& o = list(i);
            // Read before the search, because each match overwrites coordinate_system.
            const std::string word = csys_as_read(o.coordinate_system, o.coordinate_system_read);
            const search found = for_each_body_named(o.mbdy_name, [&](int s, int b) {
                o.substructure_no = s;
                o.mbdy_no = b;
                if (o.node == 1)
                    return sensor_error(o.sensor_no, std::string(": ") + what +
                                                         " can currently not be output from first node on a "
                                                         "substructure.");
                if (o.element > model_data::substructure(s).body_data(b).nelem || o.element < 1)
                    return sensor_error(o.sensor_no, ": Element number larger than number of elements on body.");
                // The keyword is tested before the body name, so it wins if a body is called
                // "local". Any other word, "global" included, becomes "substructure" with a
                // warning and not an error.
                if (word == "local") {
                    o.coordinate_system = "local";
                } else if (word == trim_blanks(o.mbdy_name)) {
                    o.coordinate_system = "body";
                } else {
                    logging::log_info_c("Warning: Output sensor number " + i3(o.sensor_no) +
                                        ": Coordinate system is interpreted as substructure coordinate system.");
                    o.coordinate_system = "substructure";
                }
                o.mbc_code = mbc_code(o.mbc_option);
                if (o.mbc_code < 0) return sensor_error(o.sensor_no, " has an error.");
                return true;
            });
            if (found == search::failed) return false;
            if (found == search::not_found)
                return sensor_error(o.sensor_no, " has an error. Main body " + std::string(trim_blanks(o.mbdy_name)) +
                                                     " not found.");
        }
        return true;
    };
    if (!vectors(f_output, nf_outputs, "Forces")) return false;
    if (!vectors(m_output, nm_outputs, "Moments")) return false;
    for (int i = 1; i <= ns_outputs; ++i) {
        auto& o = s_output(i);
        const std::string word = csys_as_read(o.coordinate_system, o.coordinate_system_read);
        const search found = for_each_body_named(o.mbdy_name, [&](int s, int b) {
            o.substructure_no = s;
            o.mbdy_no = b;
            // State sensors accept "global" as well as "local" and keep the word as it is; forces
            // and moments know only "local".
            if (word == "local" || word == "global") {
                o.coordinate_system = word;
            } else if (word == trim_blanks(o.mbdy_name)) {
                o.coordinate_system = "body";
            } else {
                logging::log_info_c("Warning: Output sensor number " + i3(o.sensor_no) +
                                    ": Coordinate system is interpreted as substructure coordinate system.");
                o.coordinate_system = "substructure";
            }
            o.mbc_code = mbc_code(o.mbc_option);
            if (o.mbc_code < 0) return sensor_error(o.sensor_no, " has an error.");
            return true;
        });
        if (found == search::failed) return false;
        if (found == search::not_found)
            return sensor_error(o.sensor_no,
                                " has an error. Main body " + std::string(trim_blanks(o.mbdy_name)) + " not found.");
    }
    return true;
}

// Counts the outputs and inputs and gives each input its place in the global vectors. The
// controller stage depends on ndim_y, ndim_u and is_io from here, so it has to run afterwards. As
// in output_sensors, the first error ends the stage.
bool system_inputs() {
    using namespace model_data;
    system_data::ndim_y = nb_outputs + nf_outputs + nm_outputs + ns_outputs;
    for (int i = 1; i <= nb_inputs; ++i) {
        auto& in = b_input(i);
        bool found = false;
        for (int s = 1; s <= 3; ++s)
            for (int b = 1; b <= substructure(s).nbodies; ++b) {
                const auto& body = substructure(s).body_data(b);
                for (int j = 1; j <= body.nbear; ++j) {
                    if (trim_blanks(body.bear_data(j).name) != trim_blanks(in.bearing_name)) continue;
                    found = true;
                    // An input stores ibear_global, while a bearing output sensor stores
                    // idof_global; the two indices are not interchangeable.
                    in.global_dof = body.bear_data(j).ibear_global;
                    in.mbc_code = mbc_code(in.mbc_option);
                    if (in.mbc_code < 0) return fail("Error: input sensor number " + i3(in.input_no) + " has an error.");
                }
            }
        if (!found)
            return fail("Error: input sensor number " + i3(in.input_no) + " has an error. Bearing " +
                        std::string(trim_blanks(in.bearing_name)) + " not found.");
    }
    // Number of degrees of freedom in one multi-blade block, used below as the step from
    // collective to cosine to sine.
    const int ndofs3 = substructure(3).ndofs;
    auto loads = [&](farray<load_input_type, 1>& list, int count, int shift) {
        for (int i = 1; i <= count; ++i) {
            auto& in = list(i);
            const std::string word = csys_as_read(in.coordinate_system, in.coordinate_system_read);
            const search found = for_each_body_named(in.mbdy_name, [&](int s, int b) {
                const auto& body = substructure(s).body_data(b);
                // The range check comes before element_data is indexed with in.element further
                // down.
                if (in.element > body.nelem)
                    return fail("Error: Input number " + i3(in.input_no) +
                                ": Element number larger than number of elements on body.");
                if (in.element < 1) return fail("Error: Input number " + i3(in.input_no) + " has an error.");
                if (word == "local") {
                    in.coordinate_system = "local";
                } else if (word == trim_blanks(in.mbdy_name)) {
                    in.coordinate_system = "body";
                } else {
                    logging::log_info_c("Warning: Input number " + i3(in.input_no) +
                                        ": Coordinate system is interpreted as substructure coordinate system.");
                    in.coordinate_system = "substructure";
                }
                in.mbc_code = mbc_code(in.mbc_option);
                if (in.mbc_code < 0) return fail("Error: Input number " + i3(in.input_no) + " has an error.");
                // A moment drives the rotation about its component's axis.
                const int idof_elem = in.component + shift;
                // The index is the element's first global number plus the one-based local
                // position, less one, plus the multi-blade block. If the element starts at 13,
                // force component 2 with code 0 gives 14. Moment component 2 with code 1 and
                // ndofs3 = 60 gives 13 + 5 - 1 + 60 = 77.
                in.global_dof = body.element_data(in.element).idof_global(1) + idof_elem - 1 + in.mbc_code * ndofs3;
                return true;
            });
            if (found == search::failed) return false;
            if (found == search::not_found)
                return fail("Error: Input number " + i3(in.input_no) + " has an error. Main body " +
                            std::string(trim_blanks(in.mbdy_name)) + " not found.");
        }
        return true;
    };
    if (!loads(f_input, nf_inputs, 0)) return false;
    if (!loads(m_input, nm_inputs, 3)) return false;
    // Without flap data the section count is 0, so any flap input fails the range check below.
    const int nflapsec = model_ateflap_inp_mod::aero_flapinp_all ? model_ateflap_inp_mod::aero_flapinp_all->nflapsec : 0;
    for (int i = 1; i <= nbeta_inputs; ++i) {
        auto& in = beta_input(i);
        in.mbc_code = mbc_code(in.mbc_option);
        if (in.mbc_code < 0 || in.flap_no < 1 || in.flap_no > nflapsec)
            return fail("Error: input sensor number " + i3(in.input_no) + " has an error.");
        // Columns run through all flaps of one multi-blade code before the next. With 5 flap
        // sections, flap 3 with code 2 lands in column 13.
        in.flap_column = nflapsec * in.mbc_code + in.flap_no;
    }
    system_data::ndim_u = nb_inputs + nesys_force_input + nf_inputs + nm_inputs + nbeta_inputs;
    // The product is positive only if there is at least one output and one input.
    is_io = system_data::ndim_y * system_data::ndim_u >= 1;
    return true;
}

namespace {

// Cyclic controller parameters as read and as the last translation converted
// them: a later translation converts the values as read again.
struct controller_values {
    bool have = false;
    // cyclic_read holds the values as entered and cyclic_done the values left behind by the last
    // controller call; comparing against the latter shows whether new input has arrived.
    pi_cyclic_controller_type cyclic_read, cyclic_done;
};
controller_values& controller_memory() {
    // One instance lives for the whole run, which is what lets one translation recognise the
    // values of the one before.
    static controller_values v;
    return v;
}
bool same(const pi_cyclic_controller_type& a, const pi_cyclic_controller_type& b) {
    // Exact comparison is right here, since an untouched set is a plain copy of the stored one. A
    // field added to the conversion in controller must be added here too, or a change in it alone
    // goes unnoticed.
    return a.phase == b.phase && a.kp == b.kp && a.ki == b.ki && a.offset_angle == b.offset_angle &&
           a.filter_frequency == b.filter_frequency && a.filter_damping == b.filter_damping;
}

// 1 / (degrad^power * k); a zero coefficient drops its term and stays 0.
double inverse_radians(double k, int power) {
    // For k = 2 the first power gives 1 / (0.0174533 * 2) = 28.65 and the second about 1641. Any
    // power other than 1 is handled as 2.
    if (k == 0.0) return 0.0;
    const double d = constants::degrad;
    return power == 1 ? 1.0 / (d * k) : 1.0 / (d * d * k);
}

// Sets up a ready-made collective pitch controller of four blocks for a model that defines none.
// Blocks are wired by name: an input names the system_name of the block that feeds it, so renaming
// one means changing its readers too.
void default_blocks() {
    using model_data::sub_system;
    if (!sub_system.allocated()) sub_system.allocate(quenmar2_calls::max_sub_systems);
    auto in = [](sub_system_type& blk, int k, const std::string& name, int port) {
        // The same wiring goes into every region, 0 to the maximum.
        for (int r = 0; r <= sub_system_max_region; ++r) {
            blk.input_sysname(k, r) = name;
            blk.input_portno(k, r) = port;
        }
    };
    auto out = [](sub_system_type& blk, int k, int port) {
        for (int r = 0; r <= sub_system_max_region; ++r) blk.output_portno(k, r) = port;
    };
    // The PI block takes filtered speed from block 3, its integral from block 2 and filtered pitch
    // from block 4. Its four inputs and two outputs match the sizes controller assigns to this
    // type.
    auto& b1 = sub_system(1);
    b1.type_name = "pi_pitch_col";
    b1.system_name = "pi_pitch_col";
    in(b1, 1, "gen_speed_filt_lp2", 1);
    in(b1, 2, "gen_speed_filt_int", 1);
    in(b1, 3, "col_pitch_filt_lp1", 1);
    in(b1, 4, "", 1);
    out(b1, 1, 1);
    out(b1, 2, 2);
    auto& b2 = sub_system(2);
    b2.type_name = "integrator";
    b2.system_name = "gen_speed_filt_int";
    in(b2, 1, "gen_speed_filt_lp2", 1);
    auto& b3 = sub_system(3);
    b3.type_name = "lowpass_filter2";
    b3.system_name = "gen_speed_filt_lp2";
    b3.parameters(1) = 1.0;
    b3.parameters(2) = 10.0;
    b3.parameters(3) = 0.7;
    in(b3, 1, "", 1);
    auto& b4 = sub_system(4);
    b4.type_name = "lowpass_filter1";
    b4.system_name = "col_pitch_filt_lp1";
    b4.parameters(1) = 1.0;
    b4.parameters(2) = 10.0;
    in(b4, 1, "", 2);
    // A nonzero count also keeps a later translation from filling in the defaults again.
    model_data::nsub_system = 4;
}

}  // namespace

// Checks the signal counts, fills in default blocks, converts controller parameters to working
// units, sizes the blocks and selects the signals for the turbine controller. It needs the bearing
// flags from control_bearings and the dimensions from system_inputs. Conversion is arranged so
// that repeated translations give the same values.
bool controller() {
    using namespace model_data;
    using system_data::ndim_u;
    using system_data::ndim_y;
    if (quenmar2_calls::is_tarvik_op_cntl_filename) {
        const std::string file(trim_blanks(quenmar2_calls::tarvik_op_cntl_filename));
        if (ndim_u != system_data::nops_u)
            return fail("Error: Number of inputs defined in " + file + " is " + i3(system_data::nops_u) +
                        " but defined inputs in the WMX file is " + i3(ndim_u));
        if (ndim_y != system_data::nops_y)
            return fail("Error: Number of outputs defined in " + file + " is " + i3(system_data::nops_y) +
                        " but defined outputs in the WMX file is " + i3(ndim_y));
    }
    if (nsub_system == 0) default_blocks();

    auto& mem = controller_memory();
    // If the current values differ from those left last time, they are new input and become the
    // reference. Otherwise the earlier reference is restored and converted afresh. A kp entered as
    // 100 becomes 1.745e-6; converting that again would give about 3e-14.
    if (!mem.have || !same(pi_cyclic_controller, mem.cyclic_done)) mem.cyclic_read = pi_cyclic_controller;
    mem.have = true;
    pi_cyclic_controller = mem.cyclic_read;
    const double d = constants::degrad;
    if (quenmar2_calls::read_is_controller && is_pitch && is_omega && is_io) {
        is_controller = true;
        // Coefficients converted before, or tuned since, are in 1/rad already.
        if (!model_translator_mod::pitch_controller_in_working_units) {
            auto& p = pi_pitch_controller;
            // The conversion is an inversion, so repeating it would undo it: 2 becomes 28.65, and
            // 28.65 would become 2 again. The flag set below prevents that.
            p.k1 = inverse_radians(p.k1, 1);
            p.k2 = inverse_radians(p.k2, 2);
            p.ko1 = inverse_radians(p.ko1, 1);
            p.ko2 = inverse_radians(p.ko2, 2);
            model_translator_mod::pitch_controller_in_working_units = true;
        }
        if (pi_torque_controller.full_load_mode == 0) system_data::constant_power = false;
    }
    if (quenmar2_calls::read_is_cyclic_controller && is_pitch && is_omega && is_io) {
        is_cyclic_controller = true;
        auto& c = pi_cyclic_controller;
        // Angles go from degrees to radians and the offset also changes sign. The gains take a
        // further factor of 1e-6, and the filter frequency goes from Hz to rad/s, so 0.5 becomes
        // 3.1416.
        c.phase = d * c.phase;
        c.kp = d * c.kp * 1.0e-6;
        c.ki = d * c.ki * 1.0e-6;
        c.offset_angle = -d * c.offset_angle;
        c.filter_frequency = 2.0 * constants::pi * c.filter_frequency;
    }
    // Stored even when nothing was converted, so that the comparison on the next call has a valid
    // counterpart.
    mem.cyclic_done = pi_cyclic_controller;

    for (int k = 1; k <= nsub_system; ++k) {
        auto& blk = sub_system(k);
        // Only trailing blanks are removed. A type that matches none of the names below keeps the
        // sizes it already has.
        const std::string_view kind = stringutils::trim_trailing_blanks(blk.type_name);
        if (kind == "pi_pitch_col") {
            blk.nx = 0, blk.ny = 2, blk.nu = 4;
        } else if (kind == "gain") {
            blk.nx = 0, blk.ny = 1, blk.nu = 1;
        } else if (kind == "integrator" || kind == "lowpass_filter1") {
            blk.nx = 1, blk.ny = 1, blk.nu = 1;
        } else if (kind == "lowpass_filter2" || kind == "bandpass_filter" || kind == "bandstop_filter") {
            blk.nx = 2, blk.ny = 1, blk.nu = 1;
        }
    }

    using system_data::indx_utcl;
    using system_data::indx_ztcl;
    // Cleared before the early return, so a model without a controller doesn't keep index lists
    // from an earlier translation.
    indx_utcl.deallocate();
    indx_ztcl.deallocate();
    system_data::ndim_utcl = 0;
    system_data::ndim_ztcl = 0;
    if (!is_controller) return true;
    // Two signals each way for the basic controller, four when cyclic control is on too.
    const int need = is_cyclic_controller ? 4 : 2;
    if (ndim_y < need)
        return fail("Error: output vector mismatch, needed " + std::to_string(need) + " sensors but got " + i3(ndim_y) +
                    ".");
    if (ndim_u < need)
        return fail("Error: input vector mismatch, needed " + std::to_string(need) + " sensors but got " + i3(ndim_u) +
                    ".");
    system_data::ndim_utcl = need;
    system_data::ndim_ztcl = need;
    indx_utcl.allocate(need);
    indx_ztcl.allocate(need);
    // The controller uses the first signals in the order they were defined, for example 1, 2, 3, 4
    // with cyclic control, so the order of sensors and inputs in the model matters.
    for (int k = 1; k <= need; ++k) indx_utcl(k) = indx_ztcl(k) = k;
    return true;
}

// Writes the model dimensions to the log, one per line. The values are copied when the table is
// built, so this belongs after the stages that set them.
void dimension_log() {
    using namespace system_data;
    const std::pair<const char*, int> rows[] = {
        {"nblades:", nblades},
        {"nblades3:", nblades3},
        {"ndofs:", ndofs},
        {"ndofs3:", ndofs3},
        {"ndofs_n:", ndofs_n},
        {"nesys:", esys::nesys},
        {"ndofs_esys:", ndofs_esys},
        {"nfree_bearings:", nfree_bearings},
        {"nbearings:", nbearings},
        {"nbearings_n:", nbearings_n},
        {"naerostates_ds_bld:", naerostates_ds_bld},
        {"naerostates_ds:", naerostates_ds},
        {"naerostates_ds_n:", naerostates_ds_n},
        {"naeroforces_bld:", naeroforces_bld},
        {"naeroforces:", naeroforces},
        {"naeroforces_n:", naeroforces_n},
        {"naerosections:", naerosections},
        {"nphis:", nphis},
        {"nphis3:", nphis3},
        {"nphis_n:", nphis_n},
        {"phi_per_node:", phi_per_node},
        {"ndim_y:", ndim_y},
        {"ndim_u:", ndim_u},
    };
    logging::log_info_c("");
    for (const auto& [label, value] : rows) {
        std::string line(label);
        // Padding to 22 characters lines up the numbers. resize would also cut a longer label, but
        // the longest one here has 19.
        line.resize(22, ' ');
        logging::log_info_c(line + i3(value));
    }
}

}  // namespace model_translator_mod::stages
