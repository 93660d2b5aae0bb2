#include "model/modules/esys.h"

namespace esys {
farray<esys_type, 1> esyss;
int nesys = 0;
}  // namespace esys
