#include "model/modules/superelement.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace superelement {

int nsuperelement = 0;
farray<superelement_type, 1> superelements;

void superelement_initialise(superelement_type& se, double time) {
    if (se.built || se.init_at > time) return;
    quenmarglobals::not_available("superelement::superelement_initialise");
}

void superelement_update(superelement_type&) {
    quenmarglobals::not_available("superelement::superelement_update");
}

}  // namespace superelement
