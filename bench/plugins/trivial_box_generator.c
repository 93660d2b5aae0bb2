/* A box generator that does almost nothing, so that a benchmark of the Mann
   box measures the system's own work: it fills the work array with a cheap
   deterministic pattern. */
#include <stdint.h>

void DoTheSimulationP(int64_t nx, int64_t ny, int64_t nz, float lx, float ly, float lz, float alpha_eps,
                      float length_scale, float gamma, int32_t high_freq_comp, int32_t seed, float* data) {
    (void)lx;
    (void)ly;
    (void)lz;
    (void)alpha_eps;
    (void)length_scale;
    (void)gamma;
    (void)high_freq_comp;
    const int64_t n = 12 * nx * ny * nz;
    uint32_t s = (uint32_t)seed * 2654435761u + 1u;
    for (int64_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        data[i] = (float)(s >> 8) / 16777216.0f - 0.5f;
    }
}
