/* Stand-in for the external solver of the damping fit, run in the working
 * directory: dfit_stub SIZE N VALUE STATUS checks that "dfit_a.bin" has SIZE
 * bytes (exit 3 when not), writes "dfit_x.bin" with N coefficients all equal
 * to VALUE and exits with STATUS. A negative N writes no answer. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    struct stat st;
    if (stat("dfit_a.bin", &st) != 0 || (long long)st.st_size != atoll(argv[1])) return 3;
    const int32_t n = (int32_t)atoi(argv[2]);
    const double value = atof(argv[3]);
    if (n >= 0) {
        FILE* f = fopen("dfit_x.bin", "wb");
        if (f == NULL) return 4;
        const int32_t one = 1;
        fwrite(&n, 4, 1, f);
        fwrite(&one, 4, 1, f);
        for (int32_t i = 0; i < n; ++i) fwrite(&value, 8, 1, f);
        fclose(f);
    }
    return atoi(argv[4]);
}
