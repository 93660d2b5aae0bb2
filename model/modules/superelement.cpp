#include "model/modules/superelement.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace superelement {

int nsuperelement = 0;
farray<superelement_type, 1> superelements;

void superelement_initialise(superelement_type& se, double time) {
    if (se.built || se.init_at > time) return;
    quenmarglobals::not_available("superelement::superelement_initialise");
}

void superelement_update(superelement_type&) {
    quenmarglobals::not_available("superelement::superelement_update");
}

void superelement_write_esys_rows(int unit, const esys_type& es, const farray<double, 1>& vec, int first) {
    const int ndof = es.ndof;
    // The name field of the record: 256 columns, trailing blanks included.
    std::string name = es.name.substr(0, 256);
    name.resize(256, ' ');
    const int k = ndof / 6;
    auto row = [&](int start, int n) {
        std::string line(45, ' ');
        for (int j = 0; j < n; ++j) line += ffmt::e(vec(first + start + j), 15, 6);
        line += std::string(static_cast<std::size_t>(15 * (6 - n)), ' ');
        line += "  ";
        line += name;
        units::write_line(unit, line);
    };
    for (int r = 1; r <= k; ++r) row(6 * (r - 1), 6);
    const int n = ndof - 6 * k;
    if (n >= 1) row(6 * k, n);
}

}  // namespace superelement
