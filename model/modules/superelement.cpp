#include "model/modules/superelement.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace superelement {

int nsuperelement = 0;
farray<superelement_type, 1> superelements;

void superelement_initialise(superelement_type& se, double time) {
    if (se.built || se.init_at > time) return;
    logging::log_info_c("superelement::superelement_initialise is not available in this build.");
    quenmarglobals::error_flag = true;
}

void superelement_update(superelement_type&) {
    logging::log_info_c("superelement::superelement_update is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace superelement
