// Run-time records of the rotor aerodynamics: the rotor list, each rotor with
// its blades and aerodynamic sections, and the coefficient table of a
// section. The rotor initialisation builds them; the aerodynamic tools, the
// wind outputs and the load linker read them. Only the fields that these
// readers use are held here so far; the rotor aerodynamics adds its own.
#pragma once

#include <memory>

#include "utils/utils/farray.h"

struct dsso_sec_type;
struct dsateflap_sec_type;

// Chord, thickness and coefficient tables of one section on the uniform
// angle grid: entry i belongs to the angle of attack (i - 1)*dalfa - pi.
struct profdata_type {
    double chord = 0.0;                 // m
    double thickness = 0.0;             // relative thickness (%)
    int nalfa = 3601;
    double dalfa = 0.0017453292519943296;
    farray<double, 1> cl;               // cl(1..nalfa)
    farray<double, 1> cd;
    farray<double, 1> cm;
};

// One aerodynamic section of a blade; the same record serves as the load
// point of drag, hydrodynamic and soil elements, which the load linker ties
// to the structure.
struct aero_section_type {
    vec3 pos_b{};          // reference point in the coordinates of the centre-line definition (m)
    mat33 tsb{};           // section-to-b orientation (columns: section axes in b)
    mat33 tbs{};           // its transpose
    double radius = 0.0;   // coordinate along the blade: polygon length from the first section (m)
    double radius_rel = 0.0;
    mat33 tsg{};           // section-to-global transformation (columns: section axes, global)
    mat33 tgs{};           // its transpose
    vec3 pos_g{};          // section point, global (m)
    vec3 vel_g{};          // m/s
    vec3 acc_g{};          // m/s2
    vec3 omega_g{};        // angular velocity of the section, global (rad/s)
    vec3 omegadot_g{};     // angular acceleration of the section, global (rad/s2)
    vec3 force_sec{};      // force per unit span, section frame (N/m)
    vec3 moment_sec{};     // moment per unit span, section frame (Nm/m)
    vec3 fconc{};          // concentrated force at the point, section frame (N)
    vec3 mconc{};          // concentrated moment at the point, section frame (Nm)
    double vrel = 0.0;     // relative speed in the section plane (m/s)
    double alfa = 0.0;     // angle of attack (rad)
    double cl = 0.0;
    double cd = 0.0;
    double cm = 0.0;
    double dw_ds = 0.0;    // downwash lag of the attached-flow states of the dynamic stall model
    std::shared_ptr<dsso_sec_type> dsso_sec;
    std::shared_ptr<dsateflap_sec_type> dsateflap_sec;
    std::shared_ptr<profdata_type> profdata;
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
    int nsec = 0;                        // number of aerodynamic sections
    farray<aero_section_type, 1> sec;    // sec(1..nsec), root to tip
    vec3 pos_root{};                     // blade root position: pos_g of the root section (m)
    base_link_type base_link;            // frame of the blade's first body
};

// One rotor.
struct rotor_type {
    int nblades = 0;
    farray<rotor_blade_type, 1> blade;   // blade(1..nblades)
    mat33 tgr{};                         // global-to-rotor (non-rotating) transformation
    mat33 trg{};                         // its transpose: columns are the rotor axes, the second the rotor axis
    vec3 center_g{};                     // rotor centre (hub node), global (m)
    vec3 center_vel_g{};                 // its velocity, global (m/s)
    vec3 omega_r{};                      // angular velocity of the hub node, rotor coordinates (rad/s)
    int no_sec_rotation = 1;             // 0 once the sections were turned half a revolution (rotate_sec)
};

// The rotors of the model.
struct rotor_list_type {
    int nrotor = 0;
    farray<rotor_type, 1> rotor;         // rotor(1..nrotor)
};

namespace aeroload_typesnvars {

// The rotor list; null while the model has no aerodynamic rotor.
extern rotor_list_type* rotors_gl;

}  // namespace aeroload_typesnvars
