/* A stand-in box generator for the tests of the Mann box generation: it
   fills each component block with a known field, value = 1000 k + 100 x +
   10 y + z at grid point (x, y, z) of component k (1-based), and -999 in the
   padding rows and columns that do not belong to the box. It writes the
   values it was handed to "generator_args.txt" in the current folder. */
#include <stdint.h>
#include <stdio.h>

void DoTheSimulationP(int64_t nx, int64_t ny, int64_t nz, float lx, float ly, float lz, float alpha_eps,
                      float length_scale, float gamma, int32_t high_freq_comp, int32_t seed, float* data) {
    FILE* f = fopen("generator_args.txt", "w");
    if (f) {
        fprintf(f, "%lld %lld %lld %.9g %.9g %.9g %.9g %.9g %.9g %d %d\n", (long long)nx, (long long)ny,
                (long long)nz, lx, ly, lz, alpha_eps, length_scale, gamma, high_freq_comp, seed);
        fclose(f);
    }
    for (int64_t k = 1; k <= 3; ++k)
        for (int64_t x = 1; x <= nx; ++x)
            for (int64_t y = 1; y <= 2 * ny; ++y)
                for (int64_t z = 1; z <= 2 * nz; ++z) {
                    const int64_t i = (k - 1) * 4 * nx * ny * nz + (x - 1) * 4 * ny * nz + (y - 1) * 2 * nz + z - 1;
                    data[i] = (y <= ny && z <= nz) ? (float)(1000 * k + 100 * x + 10 * y + z) : -999.0f;
                }
}
