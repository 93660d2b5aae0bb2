#include "model/modules/force_data.h"

namespace force_data {
int nforce_classs = 0;
farray<force_class_type, 1> force_classs;
int nforce_bases = 0;
farray<force_base_type, 1> force_bases;
int nforce_dlls = 0;
farray<force_dll_type, 1> force_dlls;
}  // namespace force_data
