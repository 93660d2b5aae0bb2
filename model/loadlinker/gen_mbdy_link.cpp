#include "model/loadlinker/gen_mbdy_link.h"

namespace gen_mbdy_link {
farray<rotor_link_type, 1> rotorslink;
}  // namespace gen_mbdy_link
