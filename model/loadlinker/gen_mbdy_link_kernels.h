// The shape-function products and the motion of a load point in its
// transfer from the structure, in two builds: one for every x86-64 (pairs of
// doubles, or one at a time) and one for processors with AVX (four doubles to
// a register). Each lane of the wide build carries the operations of one
// lane or one scalar of the narrow one, so that the two give the same bits.
// The transfer picks the wide build once, when the processor has AVX; the
// tests call both.
#pragma once

namespace gen_mbdy_link::kernels {

// With the shape functions n (6 x 12, column-major) and the element's node
// values v (six arrays of six: coordinates of the first node, of the second,
// their rates, first then second node, and their accelerations likewise):
// q = N(:, 1:6) v[0] + N(:, 7:12) v[1], qd from v[2], v[3], qd2 from v[4],
// v[5], each row summed from zero over the columns in their order, a
// column's two terms added together first.
void shape_products_sse2(const double* n, const double* const (&v)[6], double* q, double* qd, double* qd2);
// The same with four doubles to a register; only on a processor with AVX.
void shape_products_avx(const double* n, const double* const (&v)[6], double* q, double* qd, double* qd2);

// A body frame as the motion transfer of its load points reads it, each
// column padded to four doubles (the fourth zero).
struct frame_columns {
    alignas(32) double a[3][4];    // columns of the rotation matrix A
    alignas(32) double ot[3][4];   // columns of asym(omega)
    alignas(32) double odt[3][4];  // columns of asym(omega rate)
    alignas(32) double om[4];      // angular velocity, frame axes
    alignas(32) double omd[4];     // its rate
    alignas(32) double r[4];       // origin: position, global
    alignas(32) double v[4];       // velocity
    alignas(32) double acc[4];     // acceleration
};
// The frame's record from A (3 x 3, column-major), omega and its rate, and
// the origin's position, velocity and acceleration (three each).
void set_frame_columns(const double* amat, const double* om, const double* omd, const double* r, const double* v,
                       const double* acc, frame_columns& f);

// Where the motion of a load point goes: position, velocity, acceleration,
// angular velocity and acceleration (three each, global), and the section
// axes in global axes and its transpose (3 x 3, column-major).
struct point_motion_out {
    double* pos;
    double* vel;
    double* acc;
    double* omega;
    double* omegadot;
    double* tsg;
    double* tgs;
};
// The motion of a load point on frame f from the rigid transfer transf
// (3 x 6, column-major) of the structure point's coordinates q, rates qd and
// accelerations qd2 (six each, from shape_products), its reference position
// xbody (frame axes), the rotation tt of the structure point's rotation
// coordinates q(4:6) and the section axes tsb in frame axes: u = xbody +
// transf q, the point's position r + A u, velocity v + A (omega x u + u'),
// acceleration a + A (u'' + 2 omega x u' + omega' x u + omega x (omega x
// u)), angular velocity A (omega + q'(4:6)) and acceleration A (omega' +
// q''(4:6)), and tsg = (A tt) tsb. Each product is summed in the order of
// its columns; the transfer and the matrix products from zero.
void point_motion_sse2(const frame_columns& f, const double* transf, const double* xbody, const double* q,
                       const double* qd, const double* qd2, const double* tt, const double* tsb,
                       const point_motion_out& out);
// The same with the three rows of every vector in one register of four
// doubles; only on a processor with AVX.
void point_motion_avx(const frame_columns& f, const double* transf, const double* xbody, const double* q,
                      const double* qd, const double* qd2, const double* tt, const double* tsb,
                      const point_motion_out& out);

}  // namespace gen_mbdy_link::kernels
