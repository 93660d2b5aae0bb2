#include "model/soil/soil_calls.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "model/soil/soil_typesnvars.h"

namespace soil_calls {

void soil_preinit() {
    if (!soil_typesnvars::soil_object) return;
    quenmarglobals::not_available("soil_calls::soil_preinit");
}

void soil_postinit() {
    if (!soil_typesnvars::soil_object) return;
    quenmarglobals::not_available("soil_calls::soil_postinit");
}

void get_soilload() {
    if (!soil_typesnvars::soil_object) return;
    quenmarglobals::not_available("soil_calls::get_soilload");
}

}  // namespace soil_calls
