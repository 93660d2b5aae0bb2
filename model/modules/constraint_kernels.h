// The vector of one body in the relative-rotation constraints (types 6, 12
// and 13) and its derivatives, in two builds: a plain one and one for
// processors with AVX (the three rows of a column in one register of four
// doubles). Each lane of the wide build carries the operations of one entry
// of the plain one, so that the two give the same bits. The update picks the
// wide build once, when the processor has AVX; the tests call both.
#pragma once

namespace constraint::kernels {

// From the frame's rotation matrix a (3 x 3, column-major), the body's
// reference vector r0 and r0rot (r0 turned by the node's rotation): the
// vector r = a r0rot in global axes, its derivatives by the frame rotation
// drdb (3 x 3, column-major; from the frame rotation derivatives damat,
// 3 x 3 x 3 column-major, when it is not null: column i = damat(:, :, i)
// r0rot; else -a asym(r0rot)) and by the node rotation drde = -a asym(r0).
// Each entry summed in the order of the index.
void body_vector_plain(const double* a, const double* damat, const double* r0, const double* r0rot, double* r,
                       double* drdb, double* drde);
void body_vector_avx(const double* a, const double* damat, const double* r0, const double* r0rot, double* r,
                     double* drdb, double* drde);

}  // namespace constraint::kernels
