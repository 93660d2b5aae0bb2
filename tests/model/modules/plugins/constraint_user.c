/* A constraint library for the tests of the user-library constraint. It
   keeps the addresses of the residuals and gradient blocks that the init
   calls hand it, and its update writes recognisable values through them:
   residual e = time + e, gradient entry (d, e) of body node i = 100 i + 10 e + d. */
#include <stdint.h>

#define MAX_NODES 8

static double* geq_store = 0;
static int neq_store = 0;
static double* g_store[MAX_NODES + 1];
static int rows_store[MAX_NODES + 1];
static int nbodies_store = 0;

void constraint_init(int64_t* slot, const int32_t* which, const double* a3, const double* a4, const double* a5,
                     double* a6, double* a7, const char* user, int64_t user_len) {
    (void)slot;
    (void)a5;
    (void)user;
    (void)user_len;
    if (*which == 0) {
        neq_store = (int)*a3;
        nbodies_store = (int)*a4;
        geq_store = a6;
    } else if (*which > 0 && *which <= MAX_NODES) {
        rows_store[*which] = (int)*a3;
        g_store[*which] = a7;
    }
}

void constraint_update(int64_t* slot, const double* time) {
    (void)slot;
    for (int e = 1; e <= neq_store; ++e) geq_store[e - 1] = *time + e;
    for (int i = 1; i <= nbodies_store && i <= MAX_NODES; ++i)
        for (int e = 1; e <= neq_store; ++e)
            for (int d = 1; d <= rows_store[i]; ++d)
                g_store[i][(e - 1) * rows_store[i] + (d - 1)] = 100.0 * i + 10.0 * e + d;
}
