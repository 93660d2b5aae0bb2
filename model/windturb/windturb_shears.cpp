/*
 * Adds wind shear to a wind vector, from a constant, logarithmic, power-law or linear profile or
 * from a table file, and gives turbulence scale factors from a table of the same form. The shear
 * functions add to wspm, so the caller sets its starting value and can combine several. The two
 * init functions read and check a file through load_shear_table and must run before their
 * look-ups. Those share grid_values, which interpolates three tables and uses the edge value
 * outside the grid. Mean wind and centre position come from the shared gwsd.
 */
#include "model/windturb/windturb_shears.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ffread.h"
#include "filesystem_tools.h"
#include "logging.h"
#include "model/genout/data_file.h"
#include "model/genout/input_tools.h"
#include "model/windturb/windturb_tools.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"

namespace windturb_shears {

using windturb_typesnvars::gwsd;

void get_shear_constant(const vec3& posm, vec3& wspm, double factor, double absolute) {
    (void)posm;
    wspm(1) += gwsd.wsp * factor + absolute;
}

// The base speed holds at the centre height hc: with base 10, hc 100 and z0 0.1, a height of 10
// gives 10 x ln(100) / ln(1000) = 6.67. The lower limit on h keeps the logarithm finite at or
// below height 0.
void get_shear_logarithmic(const vec3& posm, vec3& wspm, double factor, double absolute) {
    const double hc = gwsd.center_pos0_wind(3);
    const double h = hc + posm(3);
    const double z0 = gwsd.shear_z0;
    wspm(1) += (gwsd.wsp * factor + absolute) * std::log(std::max(h, 1.0e-6) / z0) / std::log(hc / z0);
}

// With base 10 and exponent 0.2, half the centre height gives 10 x 0.5^0.2 = 8.71. The limit acts
// on the height ratio, as a negative ratio with a fractional exponent would give no number.
void get_shear_powerlaw(const vec3& posm, vec3& wspm, double factor, double absolute) {
    const double hc = gwsd.center_pos0_wind(3);
    wspm(1) += (gwsd.wsp * factor + absolute) * std::pow(std::max((posm(3) + hc) / hc, 1.0e-6), gwsd.shear_alpha);
}

// The base speed holds at the centre, where posm(3) is 0; a gradient of 0.02 adds 1.0 at 50 m
// above it. The gradient term is not multiplied by factor.
void get_shear_linear(const vec3& posm, vec3& wspm, double factor, double absolute) {
    wspm(1) += gwsd.wsp * factor + absolute + posm(3) * gwsd.shear_gradient;
}

namespace {

// The grid and three factor tables of a user-defined shear file.
struct shear_table {
    int nv = 0, nw = 0;
    farray<double, 1> v_pos, w_pos;
    farray<double, 2> t1, t2, t3;  // in file order: lateral, along-wind, vertical
};

[[noreturn]] void read_failure(const std::string& name) {
    logging::log_error_c("Error reading user defined shear file " + name);
}

// Consumes the next non-blank line (a comment line).
void skip_comment(int unit, const std::string& name) {
    // The first line with text is consumed whatever it holds, so a file that lacks the comment
    // line here loses a line of values.
    std::string line;
    do {
        if (units::read_line(unit, line) != 0) read_failure(name);
    } while (stringutils::trim_trailing_blanks(line).find_first_not_of(" \t") == std::string_view::npos);
}

void read_values(int unit, int n, std::vector<double>& v, const std::string& name) {
    if (ffread::read_reals(unit, n, v) != 0 || static_cast<int>(v.size()) < n) read_failure(name);
}

// The index along v_pos runs fastest in the file: nv 3 and nw 2 give (1,1), (2,1), (3,1), (1,2)
// and so on.
void read_block(int unit, farray<double, 2>& t, int nv, int nw, const std::string& name) {
    std::vector<double> v;
    for (int k = 1; k <= nw; ++k) {
        read_values(unit, nv, v, name);
        for (int j = 1; j <= nv; ++j) t(j, k) = v[static_cast<std::size_t>(j - 1)];
    }
}

// Equal positions fail too, since they would make a cell of zero width, and locate needs two
// points to form a cell.
void check_grid(const farray<double, 1>& pos, int n, const std::string& name) {
    bool ok = n >= 2;
    for (int i = 2; ok && i <= n; ++i) ok = pos(i) > pos(i - 1);
    if (!ok) logging::log_error_c("Grid positions of user defined shear file " + name + " not ascending or fewer than two");
}

void read_shear_table(const std::string& filename, std::string_view missing_message, shear_table& tab) {
    const std::string name(stringutils::trim_trailing_blanks(filename));
    const std::string path(stringutils::trim_trailing_blanks(path_utils::fix_path("", name)));
    if (!filesystem_tools::file_exists(path))
        logging::log_error_c(std::string(missing_message) + input_tools::shown_name(name));
    const int unit = data_file::newunit();
    if (units::open(unit, path, units::action::read) != 0) logging::log_error_c("Error opening file: " + name);
    input_tools::log_text("Succes opening " + name);
    skip_comment(unit, name);
    std::vector<double> v;
    read_values(unit, 2, v, name);
    double nvd = v[0], nwd = v[1];
    // Tested before the casts, as a real beyond the range of int has no defined conversion. A
    // value that is not a number fails the comparison with its whole part, and infinity fails the
    // size limit.
    if (nvd != std::trunc(nvd) || nwd != std::trunc(nwd) || std::abs(nvd) > 1.0e6 || std::abs(nwd) > 1.0e6) {
        input_tools::log_text("*** ERROR *** User defined shear file " + name + " line " +
                              std::to_string(units::lines_read(unit)) + ": the grid counts " + ffmt::list_real(nvd) +
                              " " + ffmt::list_real(nwd) + " are not whole numbers of at most 1000000");
        read_failure(name);
    }
    tab.nv = static_cast<int>(nvd);
    tab.nw = static_cast<int>(nwd);
    skip_comment(unit, name);
    // Negative counts become empty tables here; tab keeps the counts as read, so check_grid still
    // refuses them.
    const int nv = std::max(tab.nv, 0), nw = std::max(tab.nw, 0);
    // Three tables of nv x nw factors and the two grids must be in the rest
    // of the file before tables of that size are made (each count is at
    // most 1e6, so the product cannot overflow).
    const long long need = 3LL * nv * nw + nv + nw;
    // A 5 x 4 grid needs 3 x 20 + 5 + 4 = 69 values. A negative result skips the check.
    const long long left = ffread::values_left(unit, need);
    if (left >= 0 && left < need) {
        input_tools::log_text("*** ERROR *** User defined shear file " + name + ": a grid of " +
                              std::to_string(tab.nv) + " x " + std::to_string(tab.nw) + " points needs " +
                              std::to_string(need) + " values, the file holds " + std::to_string(left) +
                              " after line " + std::to_string(units::lines_read(unit)));
        read_failure(name);
    }
    tab.t1.allocate(nv, nw);
    tab.t2.allocate(nv, nw);
    tab.t3.allocate(nv, nw);
    tab.v_pos.allocate(nv);
    tab.w_pos.allocate(nw);
    read_block(unit, tab.t1, nv, nw, name);
    skip_comment(unit, name);
    read_block(unit, tab.t2, nv, nw, name);
    skip_comment(unit, name);
    read_block(unit, tab.t3, nv, nw, name);
    skip_comment(unit, name);
    for (int j = 1; j <= nv; ++j) {
        read_values(unit, 1, v, name);
        tab.v_pos(j) = v[0];
    }
    skip_comment(unit, name);
    for (int k = 1; k <= nw; ++k) {
        read_values(unit, 1, v, name);
        tab.w_pos(k) = v[0];
    }
    units::close(unit);
    check_grid(tab.v_pos, tab.nv, name);
    check_grid(tab.w_pos, tab.nw, name);
}

// Reads the record's shear file into its grid and its three tables, given in
// file order (lateral, along-wind, vertical).
template <class Rec>
void load_shear_table(Rec& rec, std::string_view missing_message, farray<double, 2> Rec::*lateral,
                      farray<double, 2> Rec::*along, farray<double, 2> Rec::*vertical) {
    // The record is changed only after the file has been read and its grid accepted.
    shear_table tab;
    read_shear_table(rec.filename, missing_message, tab);
    rec.nv = tab.nv;
    rec.nw = tab.nw;
    rec.*lateral = std::move(tab.t1);
    rec.*along = std::move(tab.t2);
    rec.*vertical = std::move(tab.t3);
    rec.v_pos = std::move(tab.v_pos);
    rec.w_pos = std::move(tab.w_pos);
}

// The grid cell (i0, i1) around p and its corner indices (ia, ib); the
// flag is set when p lies beyond the grid.
void locate(const farray<double, 1>& pos, int n, double p, int& i0, int& i1, int& ia, int& ib, bool& out) {
    // Outside the grid both corner indices name the edge point, so its value is used, while i0 and
    // i1 still span a cell of nonzero width. With positions 0, 10 and 20, p = 25 gives cell 2 to 3
    // and corners 3 and 3; p = 10 gives cell 1 to 2. The flag is never cleared, so one flag serves
    // both directions.
    if (p > pos(n)) {
        i0 = n - 1, i1 = n, ia = n, ib = n;
        out = true;
    } else if (p < pos(1)) {
        i0 = 1, i1 = 2, ia = 1, ib = 1;
        out = true;
    } else {
        int k = 1;
        while (k < n && !(p <= pos(k))) ++k;
        if (k == 1) k = 2;
        i0 = k - 1, i1 = k, ia = k - 1, ib = k;
    }
}

// Interpolates the three tables at the wind-frame position posm.
template <class Rec>
bool grid_values(const Rec& rec, const vec3& posm, const farray<double, 2>& a, const farray<double, 2>& b,
                 const farray<double, 2>& c, vec3& out) {
    // The table positions are not relative to the wind centre as posm is, so the centre position
    // is added first.
    const double v = posm(2) + gwsd.center_pos0_wind(2);
    const double w = posm(3) + gwsd.center_pos0_wind(3);
    bool flag = false;
    int i0, i1, ia, ib, j0, j1, ja, jb;
    locate(rec.v_pos, rec.nv, v, i0, i1, ia, ib, flag);
    locate(rec.w_pos, rec.nw, w, j0, j1, ja, jb, flag);
    const double x1 = rec.v_pos(i0), y1 = rec.w_pos(j0);
    const double dx = rec.v_pos(i1) - x1, dy = rec.w_pos(j1) - y1;
    const farray<double, 2>* t[3] = {&a, &b, &c};
    for (int m = 0; m < 3; ++m) {
        const farray<double, 2>& x = *t[m];
        out(m + 1) =
            windturb_tools::intpol_area_degenerate_f2(v, w, x1, y1, dx, dy, x(ia, ja), x(ib, ja), x(ib, jb), x(ia, jb));
    }
    return flag;
}

}  // namespace

void user_defined_shear_init(user_shear_type& shear) {
    input_tools::log_text("Initialization of user defined shear");
    // The lateral table comes first in the file and so goes to shear_v; the look-up passes the
    // tables as u, v, w to match wspm.
    load_shear_table(shear, "Error opening user defined shear file ", &user_shear_type::shear_v,
                     &user_shear_type::shear_u, &user_shear_type::shear_w);
}

void get_user_defined_shear(const user_shear_type& shear, const vec3& posm, vec3& wspm, double factor,
                            double absolute) {
    vec3 f;
    const bool out = grid_values(shear, posm, shear.shear_u, shear.shear_v, shear.shear_w, f);
    const double vm = gwsd.wsp * factor + absolute;
    // The three factors all apply to the along-wind base speed: base 10 with 0.9, 0 and 0.05 adds
    // 9, 0 and 0.5.
    for (int i = 1; i <= 3; ++i) wspm(i) += vm * f(i);
    if (out) input_tools::log_text("*** ERROR *** Out of limits in user defined shear field - limit value used");
}

void user_defined_shear_turbulence_init(user_shear_turb_type& shear) {
    load_shear_table(shear, "Error opening user defined turbulence shear file ", &user_shear_turb_type::std_v,
                     &user_shear_turb_type::std_u, &user_shear_turb_type::std_w);
}

// Unlike the shear look-up, this replaces user_turb_scale and multiplies by no wind speed.
void get_user_defined_shear_turbulence(const user_shear_turb_type& shear, const vec3& posm, vec3& user_turb_scale) {
    const bool out = grid_values(shear, posm, shear.std_u, shear.std_v, shear.std_w, user_turb_scale);
    if (out) input_tools::log_text("Out of limits in user defined turbulence shear field - limit value used");
}

}  // namespace windturb_shears
