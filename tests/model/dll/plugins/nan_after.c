/* A single-precision library for the tests of a failing controller: "nan_after"
   returns the values it is handed for its first NAN_CALL - 1 calls and a value
   that is not a number from call NAN_CALL on. */
#include <math.h>
#include <stdint.h>

#define NAN_CALL 6

static int calls = 0;

void nan_after(int32_t nout, float* out, int32_t nin, float* in) {
    ++calls;
    for (int i = 0; i < nin; ++i) in[i] = calls >= NAN_CALL ? NAN : (i < nout ? out[i] : 0.0f);
}
