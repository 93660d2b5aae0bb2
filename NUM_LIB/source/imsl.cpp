#include "imsl.h"

#include "ffmt.h"
#include "units.h"

// The one error code of the process. It is exported with default visibility so
// that, where more than one library carrying numerical routines is loaded, the
// dynamic linker binds every reference to a single definition.
extern "C" {
__attribute__((visibility("default"))) int imsl_error_transfer_ = 0;
}

namespace imsl {

int iercd() { return imsl_error_transfer_; }

void erset(int& /*iersvr*/, int& /*ipact*/, int& /*isact*/) {
    units::write_line(units::stdout_unit, (ffmt::line() << "ERSET not implemented, ignored").str());
    imsl_error_transfer_ = 1;
}

}  // namespace imsl
