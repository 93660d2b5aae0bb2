// Pieces of the corrector step, open to tests.
#pragma once

#include <string>

namespace multibodyproto::detail {

// A number in general notation with d significant digits at minimal width.
std::string general(double x, int d);

// The iteration statistics of a finished step with `iterations` solves.
void iteration_statistics(int iterations);

// The three lines of the non-convergence report.
void convergence_report(double force_residual, double constraint_residual, double increment);

}  // namespace multibodyproto::detail
