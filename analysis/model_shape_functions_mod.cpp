#include "model_shape_functions_mod.h"

#include "utils/io/logging.h"

namespace model_shape_functions_mod {

namespace {

// Shear parameters of bending in the x-z plane (phi_x) and the y-z plane (phi_y).
double phi_x(const element_data_type& e) {
    return 12.0 * e.e_mod * e.i_y / (e.g_mod * e.k_x * e.area * e.length * e.length);
}
double phi_y(const element_data_type& e) {
    return 12.0 * e.e_mod * e.i_x / (e.g_mod * e.k_y * e.area * e.length * e.length);
}

// Twist about the shear centre (x_sc, y_sc) moves the section's reference
// point: the terms of the nodal torsion DOFs 3 and 9 in the translation rows
// (weight c) and rotation rows (weight d).
void add_shear_centre_terms(mat69& n, const element_data_type& elem, double c, double d) {
    const double px = phi_x(elem);
    const double py = phi_y(elem);
    const double xs = elem.x_sc;
    const double ys = elem.y_sc;
    n(1, 3) += -ys * c / (1.0 + px);
    n(1, 9) += ys * c / (1.0 + px);
    n(2, 3) += xs * c / (1.0 + py);
    n(2, 9) += -xs * c / (1.0 + py);
    n(4, 3) += -xs * d / (1.0 + py);
    n(4, 9) += xs * d / (1.0 + py);
    n(5, 3) += -ys * d / (1.0 + px);
    n(5, 9) += ys * d / (1.0 + px);
}

// The one warning of the dispatchers, written at every call with an unknown
// beam model.
void warn_beam_model() {
    logging::log_info_c("Warning: beam model can only be 0 (original) or 1 (FPM). Using original.");
}

}  // namespace

mat66 tsb_fcn(const element_data_type& elem) {
    mat66 t;
    for (int k = 1; k <= 6; ++k) t(k, k) = 1.0;
    t(1, 6) = -elem.y_sc;
    t(2, 6) = elem.x_sc;
    return t;
}

mat69 n_shape_fcn_ucpl(const element_data_type& elem, double xi) {
    mat69 n;
    const double l = elem.length;
    {
        const double phi = phi_x(elem);
        n(1, 2) = l * xi * (1.0 - xi) * (1.0 - xi + phi / 2.0) / (1.0 + phi);
        n(1, 4) = xi * (phi + 3.0 * xi - 2.0 * xi * xi) / (1.0 + phi);
        n(1, 8) = l * xi * (xi - 1.0) * (xi + phi / 2.0) / (1.0 + phi);
        n(5, 2) = (1.0 - xi) * (1.0 + phi - 3.0 * xi) / (1.0 + phi);
        n(5, 4) = 6.0 * xi * (1.0 - xi) / (l * (1.0 + phi));
        n(5, 8) = xi * (3.0 * xi - 2.0 + phi) / (1.0 + phi);
    }
    {
        const double phi = phi_y(elem);
        n(2, 1) = -l * xi * (1.0 - xi) * (1.0 - xi + phi / 2.0) / (1.0 + phi);
        n(2, 5) = xi * (phi + 3.0 * xi - 2.0 * xi * xi) / (1.0 + phi);
        n(2, 7) = -l * xi * (xi - 1.0) * (xi + phi / 2.0) / (1.0 + phi);
        n(4, 1) = (1.0 - xi) * (1.0 + phi - 3.0 * xi) / (1.0 + phi);
        n(4, 5) = -6.0 * xi * (1.0 - xi) / (l * (1.0 + phi));
        n(4, 7) = xi * (3.0 * xi - 2.0 + phi) / (1.0 + phi);
    }
    n(3, 6) = xi;
    n(6, 3) = 1.0 - xi;
    n(6, 9) = xi;
    return n;
}

mat69 nsb_shape_fcn_ucpl(const element_data_type& elem, double xi) {
    mat69 n = n_shape_fcn_ucpl(elem, xi);
    const double l = elem.length;
    const double c = xi * (1.0 - xi) * (1.0 - 2.0 * xi);
    const double d = 6.0 * xi * (xi - 1.0) / l;
    add_shear_centre_terms(n, elem, c, d);
    return n;
}

mat69 n_shape_fcn_cpl(const element_data_type& elem, double xi) {
    // Section component r at z is the sum over k of z^k * nalpha(6k + r, c);
    // the first three of the twelve nodal entries (translations of the first
    // node) are no element degrees of freedom.
    const double z = xi * elem.length;
    double zk[6];
    zk[0] = 1.0;
    for (int k = 1; k < 6; ++k) zk[k] = zk[k - 1] * z;
    mat69 n;
    for (int c = 4; c <= 12; ++c)
        for (int r = 1; r <= 6; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 6; ++k) sum += zk[k] * elem.nalpha(6 * k + r, c);
            n(r, c - 3) = sum;
        }
    return n;
}

mat69 n_dshape_dz_fcn_ucpl(const element_data_type& elem, double xi) {
    mat69 n;
    const double l = elem.length;
    const double px = phi_x(elem);
    const double py = phi_y(elem);
    // Bending in the x-z plane; the y-z plane carries the opposite signs on
    // its translation-from-rotation and rotation-from-translation terms.
    n(1, 2) = (1.0 + px / 2.0 - (4.0 + px) * xi + 3.0 * xi * xi) / (1.0 + px);
    n(1, 4) = (px + 6.0 * xi - 6.0 * xi * xi) / (l * (1.0 + px));
    n(1, 8) = (3.0 * xi * xi - (2.0 - px) * xi - px / 2.0) / (1.0 + px);
    n(5, 2) = (6.0 * xi - 4.0 - px) / (l * (1.0 + px));
    n(5, 4) = 6.0 * (1.0 - 2.0 * xi) / (l * l * (1.0 + px));
    n(5, 8) = (6.0 * xi - 2.0 + px) / (l * (1.0 + px));
    n(2, 1) = -(1.0 + py / 2.0 - (4.0 + py) * xi + 3.0 * xi * xi) / (1.0 + py);
    n(2, 5) = (py + 6.0 * xi - 6.0 * xi * xi) / (l * (1.0 + py));
    n(2, 7) = -(3.0 * xi * xi - (2.0 - py) * xi - py / 2.0) / (1.0 + py);
    n(4, 1) = (6.0 * xi - 4.0 - py) / (l * (1.0 + py));
    n(4, 5) = -6.0 * (1.0 - 2.0 * xi) / (l * l * (1.0 + py));
    n(4, 7) = (6.0 * xi - 2.0 + py) / (l * (1.0 + py));
    n(3, 6) = 1.0 / l;
    n(6, 3) = -1.0 / l;
    n(6, 9) = 1.0 / l;
    return n;
}

mat69 nsb_dshape_dz_fcn_ucpl(const element_data_type& elem, double xi) {
    mat69 n = n_dshape_dz_fcn_ucpl(elem, xi);
    const double l = elem.length;
    const double c = (6.0 * xi * xi - 6.0 * xi + 1.0) / l;
    const double d = 6.0 * (2.0 * xi - 1.0) / (l * l);
    add_shear_centre_terms(n, elem, c, d);
    return n;
}

mat69 n_dshape_dz_fcn_cpl(const element_data_type& elem, double xi) {
    // d/dz of z^k is k z^(k-1); the constant block drops out.
    const double z = xi * elem.length;
    double dzk[6];
    dzk[0] = 0.0;
    double zp = 1.0;
    for (int k = 1; k < 6; ++k) {
        dzk[k] = k * zp;
        zp *= z;
    }
    mat69 n;
    for (int c = 4; c <= 12; ++c)
        for (int r = 1; r <= 6; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 6; ++k) sum += dzk[k] * elem.nalpha(6 * k + r, c);
            n(r, c - 3) = sum;
        }
    return n;
}

mat69 nsb_shape_fcn(const element_data_type& elem, double xi) {
    if (elem.beam_model == 0.0) return nsb_shape_fcn_ucpl(elem, xi);
    if (elem.beam_model == 1.0) return n_shape_fcn_cpl(elem, xi);
    warn_beam_model();
    return nsb_shape_fcn_ucpl(elem, xi);
}

mat69 n_shape_fcn(const element_data_type& elem, double xi) {
    if (elem.beam_model == 0.0) return n_shape_fcn_ucpl(elem, xi);
    if (elem.beam_model == 1.0) return n_shape_fcn_cpl(elem, xi);
    warn_beam_model();
    return n_shape_fcn_ucpl(elem, xi);
}

mat69 n_dshape_dz_fcn(const element_data_type& elem, double xi) {
    if (elem.beam_model == 0.0) return n_dshape_dz_fcn_ucpl(elem, xi);
    if (elem.beam_model == 1.0) return n_dshape_dz_fcn_cpl(elem, xi);
    warn_beam_model();
    return n_dshape_dz_fcn_ucpl(elem, xi);
}

mat69 nsb_dshape_dz_fcn(const element_data_type& elem, double xi) {
    if (elem.beam_model == 0.0) return nsb_dshape_dz_fcn_ucpl(elem, xi);
    if (elem.beam_model == 1.0) return n_dshape_dz_fcn_cpl(elem, xi);
    warn_beam_model();
    return nsb_dshape_dz_fcn_ucpl(elem, xi);
}

}  // namespace model_shape_functions_mod
