/* Stand-in visualisation library: its section procedure "square" gives four
 * outline points, the first of them the node position (x, z) in the frame of
 * the main body's first body, and the matrix 2 I. */
#include <stdint.h>

void square(int32_t* mbdy_nr, double* pos, int32_t* npoints, double* xy, double* matrix) {
    (void)mbdy_nr;
    *npoints = 4;
    xy[0] = pos[0];
    xy[1] = pos[2];
    xy[2] = 1.0;
    xy[3] = 1.0;
    xy[4] = -1.0;
    xy[5] = 1.0;
    xy[6] = -1.0;
    xy[7] = -1.0;
    for (int i = 0; i < 9; ++i) matrix[i] = (i % 4 == 0) ? 2.0 : 0.0;
}
