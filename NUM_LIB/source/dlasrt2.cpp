#include "dlasrt2.h"

#include "lapack_prototypes.h"

extern "C" void dlasrt2_(const char* id, const int& n, double* d, int* key, int& info) {
    info = 0;
    int dir = -1;  // 0: decreasing, 1: increasing
    if (lsame_(id, "D")) {
        dir = 0;
    } else if (lsame_(id, "I")) {
        dir = 1;
    } else {
        info = -1;
    }
    if (info == 0 && n < 0) info = -2;
    if (info != 0) {
        const int arg = -info;
        xerbla_("DLASRT2", &arg, 7);
        return;
    }
    if (n <= 1) return;

    // Straight insertion over the whole range: stable, and a NaN never moves
    // since every comparison with it is false.
    for (int i = 2; i <= n; ++i) {
        int j = i;
        while (j >= 2) {
            const double dj = d[j - 1];
            const double dm = d[j - 2];
            const bool move = dir == 0 ? (dj > dm) : (dj < dm);
            if (!move) break;
            d[j - 1] = dm;
            d[j - 2] = dj;
            const int k = key[j - 1];
            key[j - 1] = key[j - 2];
            key[j - 2] = k;
            --j;
        }
    }
}
