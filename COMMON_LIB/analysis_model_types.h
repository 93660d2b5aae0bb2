// Records of the linear(ised) analysis model: the tree below
// model_data::substructure (substructures, bodies, bearings, elements,
// concentrated masses, per-operational-point states and kinematics,
// aerodynamic bodies and sections, node and section geometry), the global
// degree-of-freedom records, the axial-induction table and the per-point
// structural matrices of system_data::opstate_mat.
//
// Every array component is owned by its record, starts unallocated and is
// created by the model translation or the analysis that fills it. Fixed-size
// components are always present. Components without a stated default start
// at zero, false or blank. Lengths in metres, angles in radians.
#pragma once

#include <string>

#include "farray.h"

// Derivative of a rotation matrix and of a position with respect to one
// degree of freedom (or one pair of them).
struct kine_derivative_type {
    mat33 rotation;  // derivative of the rotation matrix
    vec3 position;   // derivative of the position
};
using pos_rot_derivative_type = kine_derivative_type;

// Kinematics of one element at one operational point.
struct element_kine_type {
    mat33 rotation_rel;                        // element frame relative to the element before it (first: body frame)
    // Co-rotational state of the steady deflection: the elongation (deformed
    // chord length minus the undeformed length), then the x-y-z angles of the
    // first-node and of the second-node triad in element axes.
    fixed_array<double, 7> steady_dofs;
    // Node triads in element axes: (:,:,1) first node, (:,:,2) second node,
    // (:,:,3) the second node's triad before its last update.
    fixed_array<double, 3, 3, 3> defl_rotations;
    mat33 rotation;                            // element frame in the substructure's axes (column 3: beam axis)
    vec3 position;                             // first node in the substructure's axes
    farray<kine_derivative_type, 1> first_derivative;   // by global DOF

    // The element state by name.
    double& elongation() { return steady_dofs(1); }
    double elongation() const { return steady_dofs(1); }
    vec3 theta_node1() const { return vec3{steady_dofs(2), steady_dofs(3), steady_dofs(4)}; }
    vec3 theta_node2() const { return vec3{steady_dofs(5), steady_dofs(6), steady_dofs(7)}; }
    void set_theta_node1(const vec3& t) {
        for (int k = 1; k <= 3; ++k) steady_dofs(1 + k) = t(k);
    }
    void set_theta_node2(const vec3& t) {
        for (int k = 1; k <= 3; ++k) steady_dofs(4 + k) = t(k);
    }
    mat33 triad_node1() const { return triad(1); }
    mat33 triad_node2() const { return triad(2); }
    mat33 triad_node2_prev() const { return triad(3); }
    void set_triad_node1(const mat33& t) { set_triad(1, t); }
    void set_triad_node2(const mat33& t) { set_triad(2, t); }
    void set_triad_node2_prev(const mat33& t) { set_triad(3, t); }

private:
    mat33 triad(int n) const {
        mat33 t;
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) t(i, j) = defl_rotations(i, j, n);
        return t;
    }
    void set_triad(int n, const mat33& t) {
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) defl_rotations(i, j, n) = t(i, j);
    }
};

// Kinematics of one body at one operational point.
struct body_kine_type {
    mat33 rotation;                          // body frame relative to the frame at the end of the body before it
    farray<element_kine_type, 1> element_kine;  // (1:nelem)
    mat33 rotation_sub;                      // body frame in the substructure's axes
    vec3 position_sub;                       // first node of the body in the substructure's axes
    farray<double, 2> linear_motion_mat;       // 3 rows per element
    farray<double, 2> linear_motion_mat_full;  // 6 rows per element
    farray<double, 2> phi_mat;                 // reduction basis of the body: body DOFs x body reduced coordinates
};

// State of one aerodynamic section at one operational point.
struct aerosec_state_type {
    vec3 position_elem;   // section point in the axes of its element
    mat33 rotation_elem;  // section axes in the axes of its element
    vec3 position_init;   // copy of position as the translation computed it
    vec3 position;        // origin of the chord system in the substructure's axes
    mat33 rotation_init;  // copy of rotation as the translation computed it
    mat33 rotation;       // chord system in the substructure's axes (columns: chord axes)
    fixed_array<double, 2> aap;

    // Steady state of the section (blade element momentum solution).
    double axial_induction = 0.0;       // a
    double tangential_induction = 0.0;  // a'
    double v_axial_induced = 0.0;       // axial induced velocity [m/s]
    double v_tangential_induced = 0.0;  // tangential induced velocity [m/s]
    double aoa = 0.0;                   // angle of attack
    double v_rel = 0.0;                 // relative speed W in the chord plane [m/s]
    fixed_array<double, 2> v_rel_chord; // -W cos(aoa), W sin(aoa)
    double phi = 0.0;                   // inflow angle
    double ct_local = 0.0;              // local thrust coefficient after tip-loss division and limit
    double ct_f = 0.0;                  // tip-loss factor times ct_local
    double cp_local = 0.0;              // local power coefficient
    double cl_total = 0.0;              // lift coefficient with pitch-rate and added-mass terms
    double cd_total = 0.0;              // drag coefficient with pitch-rate term
    double cm_total = 0.0;              // moment coefficient with pitch-rate term
    vec3 force_sub;                     // aerodynamic force per unit span in the substructure's axes [N/m]
    double moment = 0.0;                // aerodynamic moment per unit span [Nm/m]
    double dcl_dbeta = 0.0;             // slopes of cl, cd, cm over the flap angle (0 outside a flap)
    double dcd_dbeta = 0.0;
    double dcm_dbeta = 0.0;

    // Fixed-size linear load and inflow-state gradients of the section.
    mat33 tmat_fv_alpha;                // load change per inflow velocity through the geometric angle of attack
    mat33 tmat_fv_ac;                   // load change per inflow velocity at the aerodynamic centre
    mat33 tmat_fv_34;                   // load change per inflow velocity at the three-quarter-chord point
    vec3 tvec_f_dott;                   // load change per pitch rate of the section
    vec3 tvec_f_beta;                   // load change per flap angle
    vec3 tvec_f_di;                     // load change per inflow state
    fixed_array<double, 2, 3> tmat_div_ac;    // inflow states driven by the velocity at the aerodynamic centre
    fixed_array<double, 2, 3> tmat_div_34;    // the same at the three-quarter-chord point
    fixed_array<double, 2, 3> tmat_div_wind;  // inflow states driven by the free wind
    fixed_array<double, 2> tvec_di_dott;      // inflow states driven by the pitch rate
    fixed_array<double, 2> tvec_di_beta;      // inflow states driven by the flap angle

    // State matrices of the unsteady aerodynamic model (nds dynamic-stall, ndi inflow states).
    farray<double, 2> tmat_fx;      // (1:3, 1:nds)
    farray<double, 2> tmat_ds2di;   // (1:ndi, 1:nds)
    farray<double, 2> tmat_di2ds;   // (1:nds, 1:ndi)
    farray<double, 2> amat_ds;      // (1:nds, 1:nds)
    farray<double, 2> inv_amat_ds;  // (1:nds, 1:nds)
    farray<double, 2> amat_di;      // (1:2, 1:2)
    farray<double, 2> inv_amat_di;  // (1:ndi, 1:ndi)
    farray<double, 2> tmat_xv_ac;   // (1:nds, 1:3)
    farray<double, 2> tmat_xv_34;   // (1:nds, 1:3)
    farray<double, 1> tmat_xdott;   // (1:nds)
};

// Aerodynamic state of one body: sections of the last body of substructure 3 only.
struct body_aero_state_type {
    farray<aerosec_state_type, 1> aerosec_state;  // (1:system_data::naerosections)
};

// State of one substructure at one operational point (0: reference state).
struct opstate_type {
    fixed_array<double, 3> lead_values;   // left at 0 by the translation, read by no analysis
    farray<body_kine_type, 1> body_kine;  // (1:nbodies)
    bool derivatives_pending = true;      // position and rotation derivatives still to be computed
    double wind_speed = 0.0;    // free wind speed [m/s]
    double rotor_speed = 0.0;   // [rad/s]
    double pitch = 0.0;         // pitch angle as stored in the operational data
    double rotor_radius = 0.0;  // distance of the blade tip from the rotor axis

    // Steady rotor results of the point (substructure 3).
    double aero_power = 0.0;    // aerodynamic torque times rotor speed [W]
    double thrust = 0.0;        // aerodynamic thrust [N]
    double torque = 0.0;        // aerodynamic torque [Nm]
    double pitch_moment = 0.0;  // aerodynamic pitch, flap and edge moments [Nm]
    double flap_moment = 0.0;
    double edge_moment = 0.0;
    vec3 tip_position;          // blade tip in substructure-3 axes [m]
    double rotor_inertia = 0.0;      // [kg m^2], 0 until the structural set-up of the point
    double generator_inertia = 0.0;  // drivetrain inertia [kg m^2], 0 until the full structural set-up
    double mean_induction = 0.0;     // mean axial induction of the rotor's sections
    // Torque and thrust derivatives, in this order: torque by pitch [Nm/rad],
    // by wind speed [Nm s/m], by rotor speed [Nm s/rad]; thrust by pitch [N/rad],
    // by wind speed [N s/m], by rotor speed [N s/rad]; pitch in the internal sign.
    fixed_array<double, 6> gradients;     // from steady states re-solved at perturbed conditions
    fixed_array<double, 6> gradients_fw;  // quasi-steady (frozen wake)

    farray<body_aero_state_type, 1> body_aero_state;  // (1:nbodies), substructure 3 only
    farray<double, 1> fext;                           // steady external load vector (1:system_data::ndofs)
    farray<double, 2> linear_motion_mat_full;
    farray<double, 2> linear_sub_base_translation_mat;
    farray<double, 2> linear_sub_base_orientation_mat;
};

// One bearing between the preceding main body and a body.
struct bear_data_type {
    int axis = 0;             // local axis of the bearing; always 3
    double direction = 1.0;   // sign of the z component of the bearing vector
    int model_type = 0;       // 1 free bearing, 2 driven by a second-order actuator
    std::string name;         // (64)
    farray<double, 1> bear_model;  // (1:2) natural frequency [rad/s], damping ratio; model_type 2 only
    int idof_global = 0;      // global index of the bearing rotation
    int iphi = 0;             // index of the bearing's reduced coordinate
    int ibear_global = 0;     // running number of the bearing over the model
};

// Concentrated mass on an element.
struct mass_data_type {
    vec3 position;                    // offset from its node in element axes
    double zeta = 0.0;                // 0 first node, 1 second node
    double mass = 0.0;                // [kg]
    fixed_array<double, 6> inertia;   // xx, yy, zz, xy, xz, yz in element axes [kg m^2]
};

// Beam element of a body.
struct element_data_type {
    double length = 0.0;
    double s_end = 0.0;            // curve length from the main body's first node to the second node
    double mass_per_length = 0.0;  // [kg/m]
    double x_cg = 0.0;
    double y_cg = 0.0;
    double ri_x = 0.0;             // radii of gyration
    double ri_y = 0.0;
    double inertia_axis_angle = 0.0;
    double x_sc = 0.0;             // shear centre
    double y_sc = 0.0;
    double e_mod = 0.0;            // [N/m^2]
    double g_mod = 0.0;
    double i_x = 0.0;              // [m^4]
    double i_y = 0.0;
    double i_z = 0.0;
    double k_x = 0.0;              // shear factors
    double k_y = 0.0;
    double area = 0.0;             // [m^2]
    double beam_model = 0.0;       // 0 uncoupled Timoshenko section, 1 fully populated stiffness
    fixed_array<double, 21> stiffness_fpm;  // upper triangle of the 6x6 section stiffness, row by row
    fixed_array<double, 36, 12> nalpha;     // shape-function coefficients of the fully populated element
    fixed_array<double, 2, 3> damping_coef; // six structural damping coefficients
    farray<int, 1> idof_global;    // (1:6) DOFs of the second node: translations, then rotations
    mat33 rotation_rel;            // element frame relative to the element before it, reference state
    int nconc = 0;                 // concentrated masses on the element
    farray<mass_data_type, 1> mass_data;  // (1:nconc), only when nconc >= 1
    int naero = 0;                 // aerodynamic sections on the element
    farray<int, 1> iaero;          // (1:naero) section numbers in the body's aerosec_data, ascending
    farray<double, 1> zbreak;      // (1:naero) distance of each section from the first node
};

// Body of a substructure.
struct body_data_type {
    std::string name;            // main body name (256)
    int nbear = 0;               // bearings joining the preceding main body to this body
    farray<bear_data_type, 1> bear_data;  // (1:nbear)
    int nelem = 0;
    int ndofs = 0;               // nbear + 6 nelem
    int nphis = 0;
    int idof_first = 0;
    int iphi_first = 0;
    int idof_last = 0;
    int nlog_decrements = 0;
    farray<element_data_type, 1> element_data;  // (1:nelem)
    mat33 rotation;              // body frame relative to the frame at the end of the body before it
    bool update_spectral_dmp = false;  // spectral_dmp_mat must be (re)computed
    bool has_mhyd = false;       // the body carries a hydrodynamic added-mass matrix
    farray<double, 1> log_decrements;    // (1:nlog_decrements)
    farray<double, 2> spectral_dmp_mat;  // (ndofs-nbear) square
    farray<double, 2> mhyd_mat;          // hydrodynamic added mass of the node DOFs
    std::string damping_code = "pos";    // structural damping model code (3)
    double gravity = 0.0;        // [m/s^2]
};

// Geometry of the outline at one point of a body.
struct node_section_geom_type {
    int ielem = 0;
    double zelem = 0.0;
    fixed_array<double, 6, 9> nsb_mat;  // shape-function matrix of the element at the point
    double rel_thickness = 0.0;
    double chord = 0.0;
    vec3 offset;
    mat33 unit_vectors;
};

struct body_geom_type {
    int nnode_sections = 0;
    farray<node_section_geom_type, 1> node_section_geom;  // (1:nnode_sections)
};

// Aerodynamic section of the aerodynamic body.
struct aerosec_data_type {
    int ielem = 0;               // element of the body that holds the section
    double zrel = 0.0;           // position along the element as a fraction of its length
    double s = 0.0;              // curve length from the body's first node
    fixed_array<double, 6, 9> nsb_mat;
    double chord = 0.0;
    double twist = 0.0;
    double rel_thickness = 0.0;
    vec3 offset;                 // reference point in element axes
    vec3 aero_offset;            // offset from the structure point in element axes
    mat33 chord_mat;             // orientation of the section in the axes of its element
    int npoints = 0;             // break points of the coefficient splines
    double aoa_min = 0.0;
    double aoa_max = 0.0;
    farray<double, 1> aoa_break;  // (1:npoints)
    farray<double, 2> cl_cs;      // (1:4, 1:npoints) Akima coefficients
    farray<double, 2> cd_cs;
    farray<double, 2> cm_cs;
    int iflap = 0;               // flap section covering the section; 0 none
    fixed_array<double, 4> dyn_inflow_coef{0.0, 0.24604, 0.058593, 0.088251};
};

// Aerodynamic data of one body (sections on the last body of substructure 3 only).
struct body_aero_data_type {
    int naerosections = 0;
    int nds_states = 0;   // dynamic-stall states per section (4 on the aerodynamic body)
    int ndi_states = 0;   // dynamic-inflow states per section (2 on the aerodynamic body)
    int nflaps = 0;
    farray<aerosec_data_type, 1> aerosec_data;  // (1:naerosections)
    farray<double, 1> s_break;                  // (1:naerosections+2)
};

// One substructure of the analysis model (1 ground-fixed, 2 rotating
// axisymmetric, 3 rotating three-bladed).
struct model_substructure_type {
    int nbodies = 0;
    int ndofs = 0;          // global DOFs of one copy
    int nphis = 0;          // reduced coordinates of one copy
    int nbear = 0;
    int iphi_first = 0;
    int idof_first = 0;
    int idof_last = 0;      // idof_first - 1 when none
    int nextra_copies = 0;  // number of blades - 1 for substructure 3
    int nnodes = 0;
    bool locked = false;    // only the bearings stay in the reduced coordinates
    mat33 unit_vectors;     // axis-aligned orientation relative to the frame before it
    farray<body_data_type, 1> body_data;  // (1:nbodies)
    farray<opstate_type, 1> opstate;      // (0:model_data::nopstate)
    farray<body_geom_type, 1> body_geom;  // (1:nbodies)
    mat33 rotation;         // substructure axes in the axes of the one before it
    farray<kine_derivative_type, 1> first_derivative;   // substructures 2 and 3 only
    farray<kine_derivative_type, 1> second_derivative;
    farray<body_aero_data_type, 1> body_aero_data;  // (1:nbodies), substructure 3 only
};

// One global degree of freedom of the analysis model.
struct global_dof_type {
    int dof_type = 0;    // 1 bearing rotation, 2 node translation, 3 node rotation
    int isub = 0;        // substructure 1 to 3
    int ibody = 0;
    int ielem = 0;       // 0 for a bearing
    int idir = 0;        // direction 1 to 3; for a bearing its axis
    int iaero_link = 0;  // aerodynamic section linked to the DOF; 1 where none applies
};

// Table of axial induction against thrust coefficient, as the a_ct_table file
// of the BEM induction gives it and as the analysis model copies it.
struct a_ct_table_type {
    std::string filename;              // (256)
    int nrow = 0;
    farray<double, 2> a_ct_table_raw;  // (1:nrow, 1:2): a, CT
};

// Structural matrices of one operational point (system_data::opstate_mat,
// 0: reference point). Rows and columns are global DOFs 1 to system_data::ndofs.
struct opstate_mat_type {
    bool setup_done = false;       // the set-up of the point is complete
    bool full_model_done = false;  // the set-up ran with the blade-only switch off
    farray<double, 2> tm;          // mass
    farray<double, 2> tc;          // damping: gyroscopic + tcelas + external systems
    farray<double, 2> tcelas;      // structural damping
    farray<double, 2> tk;          // stiffness terms of the inertia part
    farray<double, 2> tkelas;      // elastic stiffness
    farray<double, 2> phi_mat;     // reduction basis, made by the modal reduction
};
using t_opstate_mat = opstate_mat_type;
