// Records of the rotor aerodynamics: the input of each aero block
// (aeinp_type) and the run-time state of its rotor (rotor_type) with the
// blades, the aerodynamic sections, their profile data and the induction
// state; the two process-wide lists that hold them, grown by one record per
// aero block, and the look-ups by name.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/modules/visualization_typesnvars.h"
#include "utils/utils/farray.h"

struct dsso_input_type;
struct dsateflap_input_type;
struct dsso_sec_type;
struct dsateflap_sec_type;
struct bem_state_type;
struct nearwake_type;
struct nearwake_sweep_state_type;
struct vawt_induc_type;
struct a_ct_data_type;
struct a_ct_table_type;
struct custom_tiploss_type;

// ---- Aero input --------------------------------------------------------------

// How the aerodynamic sections are placed along the blades.
struct aero_distribution_type {
    std::string kind;   // "default" or "ae_file"
    int number = 0;     // sections per blade ("default") or the blade whose ae set gives the stations ("ae_file")
};

// Input of one blade.
struct blade_input_type {
    int ae_set = 0;     // set of the blade-layout file
    std::string link;   // main body carrying the blade, or "blade_c2_def"
};

// Settings of one time filter of the induction models (far wake or near wake).
struct wake_filter_type {
    fixed_array<double, 3> tau_coef{};  // time-constant coefficients of the BEM model
    double tau_fac = 0.0;               // factor of the filter time constant
    double weight = 0.0;                // weight of the filter's output in the induced velocity
    farray<double, 1> tau;              // per-radius time constants of the BEM model
};

// One aero block.
struct aeinp_type {
    std::string name;
    bool update_sec_freewind = true;
    int induction_method = 0;       // 0 none, 1 BEM, 2 BEM with near wake, 3 vertical-axis rotor
    int aerocalc_method = 0;        // loads are computed only with 1
    int dynstall_method = 0;        // -1 per section, 0 none, 1 SO, 2 and 3 unified (vek/ATEFlap)
    int tiploss_method = 0;
    int correct_3d_method = 0;      // 1: rotational correction of the lift tables
    std::shared_ptr<aero_distribution_type> distribution;
    std::string pc_filename;
    std::string ae_filename;
    int nblades_inp = 0;
    farray<blade_input_type, 1> blade_input;  // blade_input(1..nblades_inp)
    std::string hub_vec_mbdy;
    int hub_vec_coo = 0;            // signed axis of the hub vector on its main body
    int hub_vec_node = 0;           // node of that main body; 0 the last
    std::shared_ptr<std::string> output_prof_coef_filename;
    std::shared_ptr<dsso_input_type> dsso_input;
    std::shared_ptr<dsateflap_input_type> dsateflap_input;
    std::shared_ptr<wake_filter_type> bem_fw;  // far-wake filter settings
    std::shared_ptr<wake_filter_type> bem_nw;  // near-wake filter settings
    int nazi = 0;                   // azimuth points of the induction grid; 0 the model's own
    bool nw_sweep = false;
    bool nw_curved_bound = true;
    int only_one_nw_function = 1;
    int only_axial_nw = 0;
    int fast_nwm = 1;
    int nw_log_output = 0;
    float fixed_kfw = 1000.0f;
    float r_core = 0.0f;
    std::shared_ptr<a_ct_data_type> a_ct;
    std::shared_ptr<a_ct_table_type> a_ct_table;
    std::shared_ptr<custom_tiploss_type> custom_tiploss;
    bool use_mean_average_load = false;
    bool only_lift_for_momentum_balancing = false;
    bool wake_rot_effect = false;
    bool radial_induc = false;
    bool vortex_cylinder_model = false;
    bool a_ct_table_read = false;
    bool tip_loss_sectional_angle = false;
    bool only_update_r_mono_incr = false;
    vec3 rotate_sec_axis{};         // unit axis of the section rotation
    double rotate_sec_angle = 0.0;  // rad
};

struct aeinp_list_type {
    int naeinp = 0;
    farray<aeinp_type, 1> aeinp;    // aeinp(1..naeinp)
};

// ---- Profile data of a section -----------------------------------------------

// Chord, thickness and coefficient tables of one section on the uniform
// angle grid: entry i belongs to the angle of attack (i - 1)*dalfa - pi.
struct profdata_type {
    double chord = 0.0;                 // m
    double thickness = 0.0;             // relative thickness
    std::optional<int> stall_model;     // present when the ae set has a stall-model column
    vec3 force_offset{};                // arm from the section point to where the force acts, section frame
    int nalfa = 3601;
    double dalfa = 0.0017453292519943296;
    farray<double, 1> cl;               // cl(1..nalfa)
    farray<double, 1> cd;
    farray<double, 1> cm;
};

// ---- Rotor, blades, sections ------------------------------------------------

// One aerodynamic section of a blade; the same record serves as the load
// point of drag, hydrodynamic and soil elements, which the load linker ties
// to the structure.
struct aero_section_type {
    vec3 pos_b{};          // aerodynamic reference point in the blade's centre-line coordinates (m)
    mat33 tsb{};           // section-to-b orientation (columns: section axes in b)
    mat33 tbs{};           // its transpose
    double radius = 0.0;   // coordinate along the blade: polygon length from the first section (m)
    double radius_rel = 0.0;
    mat33 tsg{};           // section-to-global transformation (columns: section axes, global)
    mat33 tgs{};           // its transpose
    vec3 pos_g{};          // section point, global (m)
    vec3 vel_g{};
    vec3 acc_g{};
    vec3 omega_g{};
    vec3 omegadot_g{};
    vec3 force_sec{};      // aerodynamic force per unit span, section frame, start-up ramp applied (N/m)
    vec3 moment_sec{};     // aerodynamic moment per unit span, section frame (Nm/m)
    vec3 fconc{};          // concentrated force at the point, section frame (N)
    vec3 mconc{};          // concentrated moment at the point, section frame (Nm)
    vec3 wsp_g{};          // free wind at the section (m/s)
    vec3 induc_g{};        // induced velocity of the BEM or vertical-axis induction (m/s)
    vec3 induc_nw_g{};     // induced velocity of the near wake (m/s)
    vec3 vrel_rp{};        // relative air velocity in the rotor polar frame: tangential, axial, radial (m/s)
    double vrel = 0.0;     // relative speed in the section plane (m/s)
    double alfa = 0.0;     // angle of attack (rad)
    // The sine and cosine of the angle alfa_trig, as the relative velocity's
    // direction gives them when the angle of attack is formed; they serve the
    // section's loads while alfa is still that angle.
    double alfa_trig = 0.0;
    double sin_alfa = 0.0;
    double cos_alfa = 1.0;
    double lift = 0.0;     // per unit span, without start-up ramp
    double drag = 0.0;
    double moment = 0.0;
    double cl = 0.0;
    double cd = 0.0;
    double cm = 0.0;
    double gamma = 0.0;    // bound circulation (m2/s)
    double dw_ds = 0.0;    // downwash lag of the attached-flow states of the dynamic stall model
    std::shared_ptr<dsso_sec_type> dsso_sec;
    std::shared_ptr<dsateflap_sec_type> dsateflap_sec;
    std::shared_ptr<profdata_type> profdata;
    mat33 trpg_sec{};      // polar frame of the blade to global (BEM induction)
    mat33 tgrp_sec{};      // its transpose
    double azi_sec = 0.0;      // azimuth of the section in the rotor plane, (-pi, pi] (rad)
    double azi_sec_pos = 0.0;  // the same in [0, 2 pi) (rad)
};

// Frame of a load object (the base of a blade, of a drag, hydrodynamic or
// soil element), which the load linker keeps on the object's first body.
struct base_link_type {
    mat33 tbase{};         // global axes to the object's axes
    mat33 tbase_t{};       // its transpose
    vec3 xbase{};          // position of the frame origin, global (m)
    vec3 vbase{};          // velocity of the frame origin, global (m/s)
    vec3 obase{};          // angular velocity, object axes (rad/s)
};

// One blade of a rotor.
struct rotor_blade_type {
    int ae_set = 0;
    int nsec = 0;                        // number of aerodynamic sections
    farray<aero_section_type, 1> sec;    // sec(1..nsec), root to tip
    base_link_type base_link;            // frame of the blade's first body; its third axis, the
                                         // blade's spanwise direction, gives the blade's azimuth
    std::string name;                    // the blade's main body, set by the visualisation
    visualization_body_type visualization_data;  // time buffers of the visualisation file
};

// Per-section record of the induction models (the BEM model's contents).
struct dyn_induc_sec_type {
    fixed_array<double, 21> val{};
};

struct induction_blade_type {
    farray<dyn_induc_sec_type, 1> sec;   // sec(1..nsec)
};

// The induction state of a rotor; each pointer is null until its model is set up.
struct induction_state_type {
    farray<induction_blade_type, 1> blade;   // blade(1..nblades)
    std::shared_ptr<bem_state_type> bem;
    std::shared_ptr<nearwake_type> nearwake;
    std::shared_ptr<nearwake_sweep_state_type> nearwake_sweep;
    std::shared_ptr<vawt_induc_type> vawt;
};

// One rotor.
struct rotor_type {
    std::string name;
    int nblades = 0;
    farray<rotor_blade_type, 1> blade;   // blade(1..nblades)
    std::shared_ptr<induction_state_type> dyn_induc;
    mat33 tgr{};                         // global-to-rotor (non-rotating) transformation
    mat33 trg{};                         // its transpose: columns are the rotor axes, the second the rotor axis
    vec3 center_g{};                     // rotor centre (hub node), global (m)
    vec3 center_vel_g{};
    vec3 omega_r{};                      // angular velocity of the hub node, rotor coordinates
    int no_sec_rotation = 1;             // 0 once the sections were turned half a revolution (rotate_sec)
    double radius = 0.0;                 // rotor radius (m)
    double tsr = 0.0;                    // tip-speed ratio of the induction model
    bool post_init_done = false;
};

// The rotors of the model.
struct rotor_list_type {
    int nrotor = 0;
    farray<rotor_type, 1> rotor;         // rotor(1..nrotor)
};

namespace aeroload_typesnvars {

// The lists; null until the first aero block is read. Entry i of both
// belongs to the i-th aero block.
extern rotor_list_type* rotors_gl;
extern aeinp_list_type* aeinps_gl;

// Append one record holding its initial values; a null list is created.
void new_aeinp(aeinp_list_type*& list);
void new_rotor(rotor_list_type*& list);

// The first record whose name equals the name (trailing blanks ignored on
// both sides, case-sensitive); else the plain log line
// "*** ERROR *** Aero rotor <name> not found" and null.
rotor_type* get_rotor(std::string_view name);
aeinp_type* get_aeinp(std::string_view name);

// No rotor and no aerodynamic input, as before any model was read.
void reset_state();

}  // namespace aeroload_typesnvars
