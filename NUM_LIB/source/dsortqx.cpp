#include "dsortqx.h"

#include <vector>

#include "dlasrt2.h"
#include "imsl.h"

namespace {
// Direction code handed to the sort; kept from the last call.
char order1 = 'I';
}  // namespace

void dsortqx(std::string_view order, const int& n, const double* x, const int& /*stride*/, int* indx) {
    const char first = order.empty() ? ' ' : order.front();
    order1 = (first == 'A' || first == 'a') ? 'I' : 'D';
    std::vector<double> work(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 0; i < n; ++i) work[static_cast<std::size_t>(i)] = x[i];
    for (int i = 0; i < n; ++i) indx[i] = i + 1;
    int status = 0;
    dlasrt2_(&order1, n, work.data(), indx, status);
    imsl_error_transfer_ = status;
}
