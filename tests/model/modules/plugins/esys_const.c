/* An external system of constant matrices for the tests of external systems.
   Its first data line holds "nr nq nout nvis nheader variant"; without data
   lines it has nr 1, nq 2, nout 3, nvis 2, nheader 1 and variant 0. With n
   states:
     MEFF = 2 I, CEFF = 0.5 I,
     KEFF(i, i) = 10 + i + time, KEFF(i, i+1) = KEFF(i+1, i) = -1,
   variant 1 adds 0.75 at (i, i+1) only (an unsymmetric system), variant 2
   makes all three matrices zero (a singular system).
   initcond: QALL(i) = i, QALLDOT(i) = 0.1 i, QALLDOT2(i) = 0.01 i.
   residual: QRES(i) += 3 QALL(i).  output: OUTPUT(k) = 10 time + k.
   Each instance keeps its counts behind the data slot; the probe functions
   report what the last calls received. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
    int nr, nq, variant;
    const double* q; /* the host's states, as last handed over */
} instance;

static int output_calls = 0;
static int input_calls = 0;
static int last_input_n = -1;
static double last_input[16];
static int64_t last_data_length = -1;
static char last_data[1024];
static int calc_initcond_node = 0;
static double calc_initcond_values[18];
static int exit_calls = 0;
static int64_t* last_slot = 0;

static instance* self(int64_t* slot) { return (instance*)(intptr_t)*slot; }

void init(int64_t* slot, int32_t* nr, int32_t* nq, int32_t* nout, int32_t* nvis, int32_t* nheader, const char* data,
          int64_t length) {
    int v[6] = {1, 2, 3, 2, 1, 0};
    last_data_length = length;
    memset(last_data, 0, sizeof last_data);
    if (length > 0) {
        char line[257];
        memcpy(last_data, data, (size_t)(length < 1024 ? length : 1024));
        memcpy(line, data, 256);
        line[256] = 0;
        sscanf(line, "%d %d %d %d %d %d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    }
    instance* in = (instance*)malloc(sizeof(instance));
    in->nr = v[0];
    in->nq = v[1];
    in->variant = v[5];
    in->q = 0;
    *slot = (int64_t)(intptr_t)in;
    *nr = v[0];
    *nq = v[1];
    *nout = v[2];
    *nvis = v[3];
    *nheader = v[4];
}

void initcond(int64_t* slot, double* q, double* qd, double* qdd) {
    instance* in = self(slot);
    in->q = q;
    for (int i = 1; i <= in->nr + in->nq; ++i) {
        q[i - 1] = i;
        qd[i - 1] = 0.1 * i;
        qdd[i - 1] = 0.01 * i;
    }
}

void update(int64_t* slot, const double* time, double* q, double* qd, double* qdd, double* m, double* c, double* k) {
    (void)qd;
    (void)qdd;
    instance* in = self(slot);
    in->q = q;
    const int n = in->nr + in->nq;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            double mv = 0.0, cv = 0.0, kv = 0.0;
            if (i == j) {
                mv = 2.0;
                cv = 0.5;
                kv = 10.0 + i + *time;
            } else if (i == j + 1 || j == i + 1) {
                kv = -1.0;
            }
            if (in->variant == 1 && j == i + 1) kv += 0.75;
            if (in->variant == 2) mv = cv = kv = 0.0;
            m[(j - 1) * n + (i - 1)] = mv;
            c[(j - 1) * n + (i - 1)] = cv;
            k[(j - 1) * n + (i - 1)] = kv;
        }
}

void residual(int64_t* slot, double* q, double* qd, double* qdd, double* qres) {
    (void)qd;
    (void)qdd;
    instance* in = self(slot);
    for (int i = 0; i < in->nr + in->nq; ++i) qres[i] += 3.0 * q[i];
}

void output(int64_t* slot, const double* time, double* out) {
    (void)slot;
    ++output_calls;
    for (int k = 1; k <= 3; ++k) out[k - 1] = 10.0 * *time + k;
}

void input(int64_t* slot, const double* time, const int32_t* n, const double* values) {
    (void)time;
    last_slot = slot;
    ++input_calls;
    last_input_n = *n;
    for (int i = 0; i < *n && i < 16; ++i) last_input[i] = values[i];
}

void visual(int64_t* slot, int32_t* action, double* values) {
    (void)slot;
    values[0] = *action;
}

#ifdef WITH_VISEIG
/* Eigenmode visualisation: code 2 gives the header numbers 42, 43, ...
   (nheader of them), code 1 copies the first nvis states the host last
   handed over. */
static int viseig_nheader = 1;
void viseig(int64_t* slot, int32_t* code, double* values) {
    instance* in = self(slot);
    if (*code == 2) {
        for (int k = 0; k < viseig_nheader; ++k) values[k] = 42.0 + k;
        return;
    }
    for (int i = 0; i < in->nr + in->nq && in->q; ++i) values[i] = in->q[i];
}
#endif

/* The exit procedure; not named "exit", which is the C library's. */
void finish(int64_t* slot) {
    (void)slot;
    ++exit_calls;
}

void calc_initcond(int64_t* slot, const int32_t* node, const double* pos, const double* amat, const double* vel,
                   const double* omega) {
    (void)slot;
    calc_initcond_node = *node;
    for (int i = 0; i < 3; ++i) {
        calc_initcond_values[i] = pos[i];
        calc_initcond_values[12 + i] = vel[i];
        calc_initcond_values[15 + i] = omega[i];
    }
    for (int i = 0; i < 9; ++i) calc_initcond_values[3 + i] = amat[i];
}

/* A second update under a prefixed name, for the "module" naming. */
void alt_update(int64_t* slot, const double* time, double* q, double* qd, double* qdd, double* m, double* c,
                double* k) {
    update(slot, time, q, qd, qdd, m, c, k);
}

/* Probes of the tests. */
int probe_output_calls(void) { return output_calls; }
int probe_input_calls(void) { return input_calls; }
int probe_last_input(double* values) {
    for (int i = 0; i < last_input_n && i < 16; ++i) values[i] = last_input[i];
    return last_input_n;
}
int64_t probe_last_data(char* data) {
    memcpy(data, last_data, sizeof last_data);
    return last_data_length;
}
int probe_calc_initcond(double* values) {
    memcpy(values, calc_initcond_values, sizeof calc_initcond_values);
    return calc_initcond_node;
}
int probe_exit_calls(void) { return exit_calls; }
void probe_reset(void) {
    output_calls = input_calls = exit_calls = 0;
    last_input_n = -1;
    last_slot = 0;
}
