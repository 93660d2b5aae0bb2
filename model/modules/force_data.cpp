/*
 * Holds the shared force registry and the element lists; the counters, not the array sizes, tell
 * how many records are in use.
 */
#include "model/modules/force_data.h"

namespace force_data {
int nforce_classs = 0;
farray<force_class_type, 1> force_classs;
int nforce_bases = 0;
farray<force_base_type, 1> force_bases;
int nforce_dlls = 0;
farray<force_dll_type, 1> force_dlls;
// Registry and element lists are cleared together because the entries point into those lists.
void reset_state() {
    nforce_classs = 0;
    force_classs = farray<force_class_type, 1>{};
    nforce_bases = 0;
    force_bases = farray<force_base_type, 1>{};
    nforce_dlls = 0;
    force_dlls = farray<force_dll_type, 1>{};
}

}  // namespace force_data
