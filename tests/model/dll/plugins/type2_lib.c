/* A double-precision library for the tests of the user-library interface.
   "Initialize" takes three constants (sizes of the update arrays and a
   factor) and returns 10 times the factor; "Update" returns factor times
   each value handed in and, beyond those, the number of update calls;
   "initstring" records the init string and answers with "initstring ok";
   "message" writes "type2 call <n>". "update_past_guard" and
   "init_past_guard" write one element past their returned values. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define MAXV 32

static int nout = 1, nin = 1;
static double factor = 1.0;
static int update_calls = 0, init_calls = 0, initstring_calls = 0;
static double last_out[MAXV];
static char seen_initstring[257];

void initstring(char* text) {
    ++initstring_calls;
    memcpy(seen_initstring, text, 257);
    memset(text, ' ', 256);
    memcpy(text, "initstring ok", 13);
}

void Initialize(double* out, double* in) {
    ++init_calls;
    nout = (int)out[0];
    nin = (int)out[1];
    factor = out[2];
    in[0] = 10.0 * factor;
}

void Update(double* out, double* in) {
    ++update_calls;
    for (int i = 0; i < nout && i < MAXV; ++i) last_out[i] = out[i];
    for (int i = 0; i < nin; ++i) in[i] = i < nout ? factor * out[i] : (double)update_calls;
}

void update_past_guard(double* out, double* in) {
    Update(out, in);
    in[nin] = -1.0;
}

void init_past_guard(double* out, double* in) {
    (void)out;
    in[0] = 1.0;
    in[1] = -1.0;
}

void message(char* text, int64_t length) { snprintf(text, (size_t)length, "type2 call %d", update_calls); }

/* Probes of the tests. */
void probe_set(int n_out, int n_in, double f) {
    nout = n_out;
    nin = n_in;
    factor = f;
}
int probe_update_calls(void) { return update_calls; }
int probe_init_calls(void) { return init_calls; }
int probe_initstring(char* text) {
    memcpy(text, seen_initstring, 257);
    return initstring_calls;
}
double probe_last_out(int i) { return last_out[i]; }
void probe_reset(void) {
    nout = nin = 1;
    factor = 1.0;
    update_calls = init_calls = initstring_calls = 0;
    memset(last_out, 0, sizeof last_out);
    memset(seen_initstring, 0, sizeof seen_initstring);
}
