// Records of the structure block of the model file: the main bodies, the
// orientations that place them, the constraint input that joins them and the
// structure data file requests; and the one record that holds them all.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "model/topologi/topologi_constraint_bearing1.h"
#include "model/topologi/topologi_constraint_bearing2.h"
#include "model/topologi/topologi_constraint_bearing3.h"
#include "model/topologi/topologi_constraint_bearing4.h"
#include "model/topologi/topologi_constraint_bearing5.h"
#include "model/topologi/topologi_constraint_fix0.h"
#include "model/topologi/topologi_constraint_fix1.h"
#include "model/topologi/topologi_constraint_fix2.h"
#include "model/topologi/topologi_constraint_fix3.h"
#include "model/topologi/topologi_constraint_fix4.h"
#include "utils/utils/farray.h"

struct c2def_input_type;
struct timoschenko_input_type;
struct damping_input_type;
namespace topologi_visualization_profile {
struct visualization_profile_input_type;
}

namespace topologi_typesnvars {

// One concentrated mass of a main body, from one "concentrated_mass" line.
struct conc_mass_input_type {
    double mass = 0.0;
    int node = 0;                // main-body node that carries the mass
    vec3 offset{0.0, 0.0, 0.0};  // offset of the mass from the node
    vec3 inertia{0.0, 0.0, 0.0}; // Ixx, Iyy, Izz
    vec3 inertia_product{0.0, 0.0, 0.0};  // Ixy, Ixz, Iyz
};

// One main body: a flexible beam structure such as a tower, a shaft or a
// blade. A copy of a main body starts with its source's values and is
// independent of it from then on: the sub-block records are shared until the
// copy reads a sub-block of its own, which replaces the shared record.
struct main_body_input_type {
    std::string name;
    std::string type;
    int nbodies = 0;                       // bodies the main body is split into
    int nnodes = 0;                        // main-body nodes
    std::string body_distribution = "auto";
    std::string node_distribution;         // "uniform" or "c2_def"
    std::shared_ptr<c2def_input_type> c2def_input;
    std::shared_ptr<topologi_visualization_profile::visualization_profile_input_type> visualization_profile_input;
    std::shared_ptr<timoschenko_input_type> timoschenko_input;
    std::shared_ptr<damping_input_type> damping_input;
    fixed_array<double, 6> damping{};      // the six coefficients of the damping line
    std::optional<double> gravity;         // gravity of this main body, when given
    int nconc_mass = 0;
    farray<conc_mass_input_type, 1> conc_mass;
    std::string damp_type = "   ";         // damping code; three blanks: no damping given
    std::optional<std::string> damp_file;  // damping file name, when given
    // Filled by the split of the main body into bodies.
    int nbody_nr_vec = 0;
    farray<int, 1> body_nr_vec;            // structure body numbers along the main body
    farray<double, 1> r;                   // curve position of each main-body node
    farray<double, 1> rr;                  // relative curve position of each node
    std::string copy_name;                 // source main body of a copy
};

// One base orientation: places a main body in the global frame.
struct ori_base_input_type {
    std::string mbdy_name;
    vec3 inipos{0.0, 0.0, 0.0};            // position of the frame of the main body's first node (m)
    vec3 ini_rotvec_d1{0.0, 0.0, 0.0};     // initial angular velocity in the frame's own axes (rad/s)
    fixed_array<double, 4> eulerpar{1.0, 0.0, 0.0, 0.0};
};

// One relative orientation: places a child main body or external system
// relative to a node of a mother main body.
struct ori_rel_input_type {
    std::string mbdy1_name;
    std::string mbdy2_name;                // blank when the child is an external system
    std::string esys_name;
    int mbdy1_nodenr = 0;
    int mbdy2_nodenr = 0;
    vec3 relpos{0.0, 0.0, 0.0};            // child node relative to the mother node, mother axes (m)
    fixed_array<double, 4> eulerpar{1.0, 0.0, 0.0, 0.0};
    vec3 ini_rotvec_d1{0.0, 0.0, 0.0};     // relative angular velocity in the child's axes (rad/s)
    bool used = false;                     // the orientation has been applied
};

// The orientation sub-blocks of the structure block.
struct orientation_input_type {
    int nori_base = 0;
    farray<ori_base_input_type, 1> ori_base_input;
    int nori_rel = 0;
    farray<ori_rel_input_type, 1> ori_rel_input;
};

// The constraint sub-blocks of the structure block: per constraint kind the
// number of entries and their list, in input order (the fix1 list followed by
// the joints that the split of the main bodies adds). The library constraints
// are kept apart, in topologi_constraint_dll::constraint_dlls.
struct constraint_input_type {
    int nctr_fix0 = 0;
    farray<ctr_fix0_input_type, 1> ctr_fix0_input;  // nctr_fix0 in use
    int nctr_fix1 = 0;
    farray<ctr_fix1_input_type, 1> ctr_fix1_input;  // fix1 joints, nctr_fix1 in use
    int nctr_fix2 = 0;
    farray<ctr_fix2_input_type, 1> ctr_fix2_input;
    int nctr_fix3 = 0;
    farray<ctr_fix3_input_type, 1> ctr_fix3_input;
    int nctr_fix4 = 0;
    farray<ctr_fix4_input_type, 1> ctr_fix4_input;
    int nctr_bea1 = 0;
    farray<ctr_bea1_input_type, 1> ctr_bea1_input;
    int nctr_bea2 = 0;
    farray<ctr_bea2_input_type, 1> ctr_bea2_input;
    int nctr_bea3 = 0;
    farray<ctr_bea3_input_type, 1> ctr_bea3_input;
    int nctr_bea4 = 0;
    farray<ctr_bea4_input_type, 1> ctr_bea4_input;
    int nctr_bea5 = 0;
    farray<ctr_bea5_input_type, 1> ctr_bea5_input;
};

// Everything the structure block defines.
struct structure_input_type {
    int nmain_body = 0;
    farray<main_body_input_type, 1> main_body;  // main_body(1..nmain_body), input order
    std::unique_ptr<orientation_input_type> orientation;  // made at the first orientation sub-block
    std::unique_ptr<constraint_input_type> constraint;    // made at the first constraint sub-block
    bool beam_output = false;
    std::string beam_output_file_name;
    bool body_output = false;
    std::string body_output_file_name;
    bool struct_inertia_output = false;
    std::string struct_inertia_output_file_name;
    bool body_eigenanalysis = false;
    std::string body_eigenanalysis_file_name;
    bool constraint_output = false;
    std::string constraint_output_file_name;
    bool structure_eigenanalysis = false;
    std::string structure_eigenanalysis_file_name;
    bool structure_eigenanalysis_option = true;
    bool system_eigenanalysis = false;             // pending; cleared when the analysis has run
    std::string system_eigenanalysis_file_name;
    bool system_eigenanalysis_standard_form = true;
    int system_eigenanalysis_nmodes = 20;
    double system_eigenanalysis_time = 0.0;        // simulation time at or after which it runs (s)
    bool body_matrix_output = false;
    std::string body_matrix_output_file_name;
    bool element_matrix_output = false;
    std::string element_matrix_output_file_name;
};

// The record of the structure block; none until the first structure block
// has been read.
extern std::unique_ptr<structure_input_type> structure_input;

// No structure block read, as before any model was read.
void reset_state();

}  // namespace topologi_typesnvars
