#include "model/hydroload/hydroload_calls.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "model/hydroload/hydroload_typesnvars.h"

namespace hydroload_calls {

void hydroload_init() {
    if (!hydroload_typesnvars::hydro_object) return;
    quenmarglobals::not_available("hydroload_calls::hydroload_init");
}

void get_hydroload(bool) {
    if (!hydroload_typesnvars::hydro_object) return;
    quenmarglobals::not_available("hydroload_calls::get_hydroload");
}

}  // namespace hydroload_calls
