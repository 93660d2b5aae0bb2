#include "model/modules/indexsort.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace indexsort {

void indexsort_sort(int n, const farray<int, 1>& vals, farray<int, 1>& sindex) {
    if (n <= 0) return;
    int m = vals(1);
    for (int k = 2; k <= n; ++k)
        if (vals(k) > m) m = vals(k);
    for (int k = 1; k <= n; ++k) {
        if (vals(k) < 1) {
            logging::log_info_ci("*** ERROR *** Index sort: value below 1 at position ", k);
            quenmarglobals::error_flag = true;
            return;
        }
    }

    // head(v): the first position on the list of value v (0: empty);
    // next(k): the position after k on its list (0: the end).
    farray<int, 1> head, next;
    head.allocate(m);
    next.allocate(n);
    for (int k = 1; k <= n; ++k) {
        next(k) = head(vals(k));
        head(vals(k)) = k;
    }
    int at = 0;
    for (int v = 1; v <= m; ++v)
        for (int k = head(v); k != 0; k = next(k)) sindex(++at) = k;
}

}  // namespace indexsort
