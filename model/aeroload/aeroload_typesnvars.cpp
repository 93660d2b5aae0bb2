#include "model/aeroload/aeroload_typesnvars.h"

namespace aeroload_typesnvars {

rotor_list_type* rotors_gl = nullptr;

}  // namespace aeroload_typesnvars
