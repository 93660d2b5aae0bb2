#include "model/modules/force_data.h"

namespace force_data {
int nforce_classs = 0;
farray<force_class_type, 1> force_classs;
}  // namespace force_data
