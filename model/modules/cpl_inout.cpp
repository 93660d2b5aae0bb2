/*
 * Keeps two coupling flags, false until set from outside, beside two hooks with empty bodies.
 */
#include "model/modules/cpl_inout.h"

namespace cpl_inout {
bool is_fsi = false;
bool is_velnor = false;

void cpl_fsi_insert_forces(rotor_link_type&, rotor_type&, int, int) {}
void cpl_velnor_insert_forces(rotor_link_type&, rotor_type&, int, int) {}
void reset_state() {
    is_fsi = false;
    is_velnor = false;
}

}  // namespace cpl_inout
