#include "model/modules/sparsemat.h"

namespace sparsemat {

void sparsemat_initialise(sparsemat_type& matrix, int nrows, int ncols, int capacity) {
    matrix.nrows = nrows;
    matrix.ncols = ncols;
    matrix.maxelem = capacity;
    if (capacity >= 1) {
        matrix.vals.allocate(capacity);
        matrix.cindex.allocate(capacity);
        matrix.rindex.allocate(capacity);
        matrix.uindex.allocate(capacity);
    }
    matrix.vindex.allocate((nrows > 0 ? nrows : 0) + 1);
    matrix.vindex.fill(1);
}

}  // namespace sparsemat
