// Abscissa tables for the wavenumber and frequency integrals of the noise
// models: even, quadratic (clustering factor c) and geometric spacings, their
// mirror images, and composite tables whose segments share their break points.
// Each routine writes ktab(1) to ktab(n) and nothing else.
#pragma once

#include "utils/utils/farray.h"

namespace distribute_points_mod {

void lin_distribute(int n, double x1, double x2, farray<double, 1>& ktab);
void quad_distribute(int n, double x1, double x2, farray<double, 1>& ktab, double c);
void quad_inv_distribute(int n, double x1, double x2, farray<double, 1>& ktab, double c);
void exp_distribute(int n, double x1, double x2, farray<double, 1>& ktab);
void exp_inv_distribute(int n, double x1, double x2, farray<double, 1>& ktab);

void lin_distribute_2(int n, double x1, double x2, double x3, farray<double, 1>& ktab);
void exp_distribute_2(int n, double x1, double x2, double x3, farray<double, 1>& ktab);
void quad_distribute_2(int n, double x1, double x2, double x3, farray<double, 1>& ktab, double c);
void quad_inv_distribute_2(int n, double x1, double x2, double x3, farray<double, 1>& ktab, double c);
void quad_center_distribute(int n, double x1, double x2, double x3, farray<double, 1>& ktab, double c);
void exp_distribute_centered(int n, double x1, double x2, double x3, farray<double, 1>& ktab, double c);
void exp_distribute_centered_2(int n, double x1, double x2, double x3, double x4, double x5,
                               farray<double, 1>& ktab, double c);
void exp_distribute_centered_3(int n, double x1, double x2, double x3, double x4, farray<double, 1>& ktab,
                               double c);
void exp_distribute_refined(int n, double x1, double x2, farray<double, 1>& ktab, double c, double r);
void exp_distribute_centered_refined(int n, double x1, double x2, double x3, farray<double, 1>& ktab, double c1,
                                     double c2, double r);

}  // namespace distribute_points_mod
