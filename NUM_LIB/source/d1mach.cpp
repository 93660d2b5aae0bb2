#include "d1mach.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "ffmt.h"
#include "units.h"

extern "C" {

double d1mach(const int& i) {
    switch (i) {
        case 1: return 0x1p-1022;
        case 2: return 0x1.fffffffffffffp+1023;
        case 3: return 0x1p-53;
        case 4: return 0x1p-52;
        case 5: {
            // Worked out by the math library at each call.
            volatile double two = 2.0;
            return std::log10(two);
        }
        default: break;
    }
    // An index without a constant is a programming error of the caller: no
    // value could be returned that the caller would use correctly.
    units::write_line(units::stdout_unit, " D1MACH - I OUT OF BOUNDS" + ffmt::i(i, 10));
    units::flush(units::stdout_unit);
    std::exit(1);
}

double d1mach_(const int& i) __attribute__((alias("d1mach")));

double d_pi() { return 3.141592653589793; }

double d_pi_() __attribute__((alias("d_pi")));

}  // extern "C"
