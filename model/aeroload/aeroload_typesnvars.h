// Run-time records of the rotor aerodynamics: the rotor list, each rotor with
// its blades and aerodynamic sections, and the coefficient table of a
// section. The rotor initialisation builds them; the aerodynamic tools, the
// wind outputs and the load linker read them. Only the fields that these
// readers use are held here so far; the rotor aerodynamics adds its own.
#pragma once

#include "utils/utils/farray.h"

// One aerodynamic section of a blade.
struct aero_section_type {
    double radius = 0.0;   // coordinate along the blade: polygon length from the first section (m)
    mat33 tsg{};           // section-to-global transformation (columns: section axes, global)
    vec3 pos_g{};          // section point, global (m)
    vec3 force_sec{};      // aerodynamic force per unit span, section frame (N/m)
    vec3 moment_sec{};     // aerodynamic moment per unit span, section frame (Nm/m)
};

// One blade of a rotor.
struct rotor_blade_type {
    int nsec = 0;                        // number of aerodynamic sections
    farray<aero_section_type, 1> sec;    // sec(1..nsec), root to tip
    vec3 pos_root{};                     // blade root position: pos_g of the root section (m)
};

// One rotor.
struct rotor_type {
    int nblades = 0;
    farray<rotor_blade_type, 1> blade;   // blade(1..nblades)
    mat33 tgr{};                         // global-to-rotor (non-rotating) transformation
    mat33 trg{};                         // its transpose: columns are the rotor axes, the second the rotor axis
    int no_sec_rotation = 1;             // 0 once the sections were turned half a revolution (rotate_sec)
};

// The rotors of the model.
struct rotor_list_type {
    int nrotor = 0;
    farray<rotor_type, 1> rotor;         // rotor(1..nrotor)
};

// Coefficient tables of one section on the uniform angle grid: entry i
// belongs to the angle of attack (i - 1)*dalfa - pi.
struct profdata_type {
    int nalfa = 3601;
    double dalfa = 0.0017453292519943296;
    farray<double, 1> cl;                // cl(1..nalfa)
    farray<double, 1> cd;
    farray<double, 1> cm;
};

namespace aeroload_typesnvars {

// The rotor list; null while the model has no aerodynamic rotor.
extern rotor_list_type* rotors_gl;

}  // namespace aeroload_typesnvars
