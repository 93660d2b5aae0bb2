/* A force library for the tests of the library force element: a spring and a
   damper to the global origin, force = -1000 x - 10 xdot, no moment; with the
   init text "const" a constant force (1, 2, 3) instead. Three outputs: the
   number of update calls, the last time and the force's first component; the
   output procedure writes them through the array descriptor it is handed. */
#include <stdint.h>
#include <string.h>

static int constant = 0;
static int updates = 0;
static double last_time = 0.0;
static double last_force = 0.0;
static char init_text[257];
static int output_calls = 0;

void init(const char* text, int64_t len) {
    memcpy(init_text, text, (size_t)len);
    init_text[len] = '\0';
    constant = strncmp(text, "const", 5) == 0;
}

void update(const double* time, const double* x, const double* xdot, const double* xdot2, const double* rmat,
            const double* omega, const double* omegadot, double* force, double* moment) {
    (void)xdot2;
    (void)rmat;
    (void)omega;
    (void)omegadot;
    for (int i = 0; i < 3; ++i) {
        force[i] = constant ? (double)(i + 1) : -1000.0 * x[i] - 10.0 * xdot[i];
        moment[i] = 0.0;
    }
    ++updates;
    last_time = *time;
    last_force = force[0];
}

/* The count query (count 0) answers 3, and tries to raise it afterwards. */
void output(int32_t* count, int64_t* descriptor) {
    ++output_calls;
    if (*count == 0) {
        *count = 3;
        return;
    }
    double* values = (double*)(intptr_t)descriptor[0];
    const int64_t n = descriptor[6];
    const double v[3] = {(double)updates, last_time, last_force};
    for (int64_t i = 0; i < n && i < 3; ++i) values[i] = v[i];
    *count = 7;
}

void output_label(const int32_t* index, char* label, int64_t len) {
    if (*index == 2) return; /* left blank */
    const char* text = *index == 1 ? "updates" : "force x";
    memcpy(label, text, strlen(text) < (size_t)len ? strlen(text) : (size_t)len);
}

const char* test_init_text(void) { return init_text; }
int test_output_calls(void) { return output_calls; }
