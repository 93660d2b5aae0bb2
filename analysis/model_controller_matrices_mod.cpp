#include "model_controller_matrices_mod.h"

#include "COMMON_LIB/system_data.h"

namespace model_controller_matrices_mod {

void deallocate_controller_matrices() {
    using namespace system_data;
    for (auto* a : {&acmat, &bcmat, &ccmat, &dcmat})
        if (a->allocated()) a->deallocate();
}

}  // namespace model_controller_matrices_mod
