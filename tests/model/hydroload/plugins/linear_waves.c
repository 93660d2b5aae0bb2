/* A water-kinematics library for the tests of the hydrodynamic loads: one
   linear (Airy) wave of amplitude a, period T on water of depth h, given
   as the initialisation text "a_t_h" (blanks also separate), travelling along the water x axis.
   Water coordinates: z up from the mean water level. The wave number
   solves the dispersion relation by Newton's method. Built with
   NO_KINEMATICS it lacks "get_kinematics". The probe functions report what
   the calls received. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

static const double g = 9.81;
#ifndef NO_KINEMATICS
static const double rho = 1000.0;
#endif
static double amp = 0.0, period = 1.0, depth = 10.0, omega = 0.0, k = 0.0;
static double t = 0.0;
static int init_calls = 0, time_calls = 0;
static int64_t init_length = -1, init_zero = -1;
static double init_stop = -1.0, init_dt = -1.0;
static char init_text[257];

void init(const char* text, int64_t length, const int64_t* zero, const double* time_stop, const double* deltat) {
    ++init_calls;
    init_length = length;
    init_zero = *zero;
    init_stop = *time_stop;
    init_dt = *deltat;
    int64_t n = length < 256 ? length : 256;
    memcpy(init_text, text, (size_t)n);
    init_text[n] = '\0';
    char work[257];
    memcpy(work, init_text, (size_t)n + 1);
    for (int64_t i = 0; i < n; ++i)
        if (work[i] == '_') work[i] = ' ';
    sscanf(work, "%lf %lf %lf", &amp, &period, &depth);
    omega = 2.0 * acos(-1.0) / period;
    k = omega * omega / g;
    for (int i = 0; i < 100; ++i) {
        double f = g * k * tanh(k * depth) - omega * omega;
        double c = cosh(k * depth);
        double df = g * tanh(k * depth) + g * k * depth / (c * c);
        k -= f / df;
    }
}

void set_new_time(const double* time) {
    ++time_calls;
    t = *time;
}

void get_sea_elevation(const double* pos, double* eta) { *eta = amp * cos(omega * t - k * pos[0]); }

#ifndef NO_KINEMATICS
void get_kinematics(const double* pos, double* vel, double* acc, double* pdyn) {
    double th = omega * t - k * pos[0];
    double ch = cosh(k * (pos[2] + depth)) / sinh(k * depth);
    double sh = sinh(k * (pos[2] + depth)) / sinh(k * depth);
    vel[0] = amp * omega * ch * cos(th);
    vel[1] = 0.0;
    vel[2] = amp * omega * sh * sin(th);
    acc[0] = -amp * omega * omega * ch * sin(th);
    acc[1] = 0.0;
    acc[2] = amp * omega * omega * sh * cos(th);
    *pdyn = rho * g * amp * cosh(k * (pos[2] + depth)) / cosh(k * depth) * cos(th);
}
#endif

int probe_init_calls(void) { return init_calls; }
int probe_time_calls(void) { return time_calls; }
double probe_time(void) { return t; }
double probe_wave_number(void) { return k; }
int64_t probe_init_length(void) { return init_length; }
int64_t probe_init_zero(void) { return init_zero; }
double probe_init_stop(void) { return init_stop; }
double probe_init_dt(void) { return init_dt; }
const char* probe_init_text(void) { return init_text; }
