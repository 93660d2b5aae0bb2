// Eigenanalysis of the whole multibody system with its result files.
#pragma once

#include <string_view>

namespace modalsys {

// Eigenanalysis of all bodies and external systems, linearised at the
// present state, in standard form or not, for nmodes modes (0: the default);
// result files named from filename.
void modalsys_do_structure(std::string_view filename, bool standard_form, int nmodes);

}  // namespace modalsys
