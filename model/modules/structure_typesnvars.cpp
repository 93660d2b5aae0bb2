/*
 * Defines the module's shared variables and puts them back to their starting values.
 */
#include "model/modules/structure_typesnvars.h"

namespace structure_typesnvars {
structur_type* gpstrc = nullptr;
int animationpoints = 4;
int fid_animation = 0;
void reset_state() {
    gpstrc = nullptr;
    animationpoints = 4;
    fid_animation = 0;
}

}  // namespace structure_typesnvars
