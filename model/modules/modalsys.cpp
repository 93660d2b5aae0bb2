#include "model/modules/modalsys.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace modalsys {

void modalsys_do_structure(std::string_view, bool, int) {
    quenmarglobals::not_available("modalsys::modalsys_do_structure");
}

}  // namespace modalsys
