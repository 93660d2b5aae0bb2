// Stand-in fit tables of the swept-blade near-wake model for the tests: the
// tables of this build are incomplete, so the model is set up in tests from
// complete data sets of made-up values.
#pragma once

#include "model/aeroload/aeroload_induction_nearwake_sweep.h"

namespace sweep_test {

// Entry (k, j, i) of table t is t + k / 10 + j / 100 + i / 1000.
inline inf_coeff_data_type stand_in_data() {
    inf_coeff_data_type d;
    for (int t = 1; t <= 5; ++t)
        for (int i = 1; i <= 7; ++i)
            for (int j = 1; j <= 6; ++j)
                for (int k = 1; k <= 5; ++k) {
                    d.table(t)(k, j, i) = t + k / 10.0 + j / 100.0 + i / 1000.0;
                    d.given(t)(k, j, i) = true;
                }
    return d;
}

// Every table zero: the seven coefficients vanish and the rational fit of
// the convection correction is 1 at every tilt angle.
inline inf_coeff_data_type neutral_data() {
    inf_coeff_data_type d;
    for (int t = 1; t <= 5; ++t) d.given(t).fill(true);
    return d;
}

}  // namespace sweep_test
