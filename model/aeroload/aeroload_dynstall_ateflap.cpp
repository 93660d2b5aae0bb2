/*
 * Gives blade sections an unsteady lift, drag and moment with dynamic stall and, where a flap
 * covers them, the effect of the flap angle. Input is read first, flap tables included; then each
 * section is initialised, which fits a line and a separation curve to its static lift table and
 * ties it to a flap. From then on the time step advances lagged states kept in the section and
 * overwrites its coefficients. Two module pointers hold the section being prepared, and the static
 * curve functions read them, so those functions answer for the section prepared last. The time
 * step works from tables stored in the section instead.
 */
#include "model/aeroload/aeroload_dynstall_ateflap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "ffmt.h"
#include "ffread.h"
#include "imsl_cs.h"
#include "logging.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/utils.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"

namespace aeroload_dynstall_ateflap {

// Serves both as a test for zero and as the value put in place of a zero flap slope, so that
// divisions by the slope stay defined.
const double zero_offset = 1.0e-15;
// Borrowed pointers, set by init_vekprofcoef and cleared by reset_state. The curve functions below
// follow them without a null test, so a section has to be prepared first.
profdata_type* profdata_lnk = nullptr;
prepprof_type* dsvek_sec_lnk = nullptr;

namespace {

// An array that was not allocated becomes an empty span, so its data pointer is not touched.
std::span<const double> span_of(const farray<double, 1>& a) {
    return a.allocated() ? std::span<const double>(a.data(), static_cast<std::size_t>(a.size()))
                         : std::span<const double>();
}

// Look-ups of the prepared section's static tables.
double cl_st(double x) {
    // The static tables start at -pi and step by dalfa, so entry 1 belongs to -pi and entry j to
    // -pi + (j - 1) dalfa.
    return aeroload_tools::intpoltable_r8(-global_vars::global.pi, profdata_lnk->dalfa, span_of(profdata_lnk->cl), x);
}
double cd_st(double x) {
    return aeroload_tools::intpoltable_r8(-global_vars::global.pi, profdata_lnk->dalfa, span_of(profdata_lnk->cd), x);
}
double cm_st(double x) {
    return aeroload_tools::intpoltable_r8(-global_vars::global.pi, profdata_lnk->dalfa, span_of(profdata_lnk->cm), x);
}

// Angles continued over several turns have to come back to -pi to pi before they index a static
// table.
double wrap(double x) {
    const double pi = global_vars::global.pi;
    return aeroload_tools::wrap_angle(x, -pi, pi);
}

// Does not return, and the readers rely on that: they use the value or the line right after the
// test without another check.
[[noreturn]] void flap_file_error(std::string_view filename, std::string_view what) {
    logging::log_error_c("Flap polar data file " + aeroload_tools::shown_name(filename) + ": " + std::string(what));
}

// The first item of a line as a number.
double first_number(int unit, std::string_view filename, std::string_view what) {
    std::string line;
    if (units::read_line(unit, line) != 0) flap_file_error(filename, "ends before " + std::string(what));
    std::vector<double> v;
    if (ffread::reals_from(line, 1, v) != 0) flap_file_error(filename, "no number for " + std::string(what));
    return v[0];
}

void skip_line(int unit, std::string_view filename) {
    std::string line;
    if (units::read_line(unit, line) != 0) flap_file_error(filename, "ends before the table");
}

// The values of a sub-block line as the free-format line reader delivers them.
void apply_ab_defaults_for_a(dsateflap_input_type& d) {
    // A single a1 or a2 selects a two-term lag: a third coefficient of 0 takes the third term out
    // whatever its rate is. The rates fall back to defaults only while no rate has been given, so
    // b1 followed by a1 keeps b1.
    d.ais(3) = 0.0;
    d.ais_given = true;
    if (!d.bis_given) d.bis = fixed_array<double, 3>{0.0455, 0.3, 0.3};
}
void apply_ab_defaults_for_b(dsateflap_input_type& d) {
    // The counterpart for the rates: the coefficients get the two-term defaults unless some were
    // given before. The caller stores b1 or b2 first, and this call leaves it alone.
    d.bis_given = true;
    if (!d.ais_given) d.ais = fixed_array<double, 3>{0.165, 0.335, 0.0};
}

// The polar file of a prepared section.
void write_polar_file(const aero_section_type& sec, const dsateflap_input_type& in, int blade, bool mark) {
    // The curves come from the module pointers, so this has to run while they still point at the
    // section passed in as sec.
    const prepprof_type& p = *dsvek_sec_lnk;
    const profdata_type& pd = *profdata_lnk;
    const double r2d = global_vars::global.rad2deg;
    const double pi = global_vars::global.pi;
    // The radius goes into the name in whole millimetres, rounded down: 12.3456 m gives 12345.
    const std::string r6 =
        std::string(stringutils::trim_blanks(ffmt::i(static_cast<long long>(std::floor(1000.0 * sec.radius)), 8, 6)));
    const std::string name = std::string(stringutils::trim_trailing_blanks(*in.output_polar_filename)) + "_blade" +
                             std::to_string(blade) + "_" + r6 + "mm.dat";
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0)
        logging::log_error_c("Polar file " + name + " could not be created");
    auto num = [](double x) { return ffmt::e(x, 14, 6); };
    bool ok = true;
    // The write stands before "&& ok" so that a line is still written after an earlier failure;
    // one failed line is enough to keep ok false to the end.
    auto put = [&](const std::string& l) { ok = units::write_line(unit, l) == 0 && ok; };
    put("# dynamic stall deactivated (True/False)=" + ffmt::l(mark, 2));
    put("# alfa0 = " + num(p.alfa0 * r2d));
    put("# dclda = " + num(p.dclda));
    put("# alfa_fs_l=" + num(p.alfa_fs_l * r2d));
    put("# alfa_sl_neg = " + num(p.alfa_sl_neg * r2d));
    put("# alfa_sl_pos=" + num(p.alfa_sl_pos * r2d));
    put("# alfa_fs_u = " + num(p.alfa_fs_u * r2d));
    put("# alfa, cl_att_lim, cl_input, cllin, cl_fullsep, f_point");
    for (int j = 1; j <= pd.nalfa; ++j) {
        // The same angles as the static table, so pd.cl(j) can stand beside the computed curves
        // without interpolation.
        const double x = (j - 1) * pd.dalfa - pi;
        put(num(x * r2d) + num(cl_att_lim(p, x)) + num(pd.cl(j)) + num(cllin(x)) + num(cl_fullsep(x)) +
            num(f_point(x)));
    }
    units::close(unit);
    if (!ok) logging::log_error_c("Polar file " + name + " could not be written");
}

// Values of a section switched off before its line fit.
void switch_off(prepprof_type& p) {
    // Leaves values the rest of the preparation can still work with. The empty linear range from 0
    // to 0 makes cllin return the static lift, f_point gives 0 and the fully separated lift equals
    // the static lift. The zero slope turns the parabolas beyond full separation into 0.
    const double pi = global_vars::global.pi;
    p.deactivated = true;
    p.alfa0 = 0.0;
    p.cd0 = cd_st(0.0);
    p.cm0 = cm_st(0.0);
    p.dclda = 0.0;
    p.alfa_fs_u = pi;
    p.alfa_fs_l = -pi;
    p.alfa_sl_neg = 0.0;
    p.alfa_sl_pos = 0.0;
}

// Mean signed relative deviation of the static lift from the secant of
// slope k through alfa0, over the samples a = start + j h, j in [j0, j1].
// A sample whose secant value is 0 is left out.
double mean_deviation(double k, double a0, double start, double h, int j0, int j1) {
    // Positive when the lift is larger in size than the secant, as for a curve that bends over
    // before the end point. A curve 2 percent above the secant at all 50 samples gives 0.02, which
    // is over the callers' limit of 0.01. A sample left out still counts in the divisor 50.
    double d = 0.0;
    for (int j = j0; j <= j1; ++j) {
        const double a = start + j * h;
        const double lin = k * (a - a0);
        if (lin != 0.0) d += (cl_st(a) - lin) / lin;
    }
    return d / 50.0;
}

// Each trial keeps 0.98 of the distance to the zero-lift angle, for example 20 degrees, then 19.6,
// then 19.208 for a zero-lift angle of 0. The end point closes in on that angle without having to
// land on it, so the count is what bounds the search.
constexpr int max_trials = 2000;

}  // namespace

// ---- Sub-block input ---------------------------------------------------------------

void dynstall_ateflap_input(masterfile_type*& masterfile, dsateflap_input_type& d) {
    // These two only choose the closing message: whether a flap line was met, and whether at least
    // one had a usable radius range.
    bool flap_read = false, flap_loaded = false;
    line_type line;
    command_words_type words;
    double v[3];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1.empty()) continue;
        if (w1 == "ais") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            for (int k = 1; k <= 3; ++k) d.ais(k) = v[k - 1];
            d.ais_given = true;
        } else if (w1 == "bis") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            // A zero or negative rate becomes 1e-6, which keeps the exponent of the decay factor
            // from turning positive.
            for (int k = 1; k <= 3; ++k) d.bis(k) = std::max(v[k - 1], 1.0e-6);
            d.bis_given = true;
        } else if (w1 == "a1" || w1 == "a2") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            d.ais(w1 == "a1" ? 1 : 2) = v[0];
            apply_ab_defaults_for_a(d);
        } else if (w1 == "b1" || w1 == "b2") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            // The section time step divides by the rates: bounded as "bis" is.
            d.bis(w1 == "b1" ? 1 : 2) = std::max(v[0], 1.0e-6);
            apply_ab_defaults_for_b(d);
        } else if (w1 == "taupre" || w1 == "taubly" || w1 == "max_cl_attached" || w1 == "hystar" ||
                   w1 == "fylestar" || w1 == "fdydxle" || w1 == "gdydxle" || w1 == "min_dclda" || w1 == "max_fsep" ||
                   w1 == "max_thickness") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            // The chain has to name the same keywords as the condition above. Its last arm takes
            // whatever is left, so a keyword added only to the condition would be stored in
            // max_thickness.
            double& target = w1 == "taupre"            ? d.taupre
                             : w1 == "taubly"          ? d.taubly
                             : w1 == "max_cl_attached" ? d.max_cl_attached
                             : w1 == "hystar"          ? d.hystar
                             : w1 == "fylestar"        ? d.fylestar
                             : w1 == "fdydxle"         ? d.fdydxle
                             : w1 == "gdydxle"         ? d.gdydxle
                             : w1 == "min_dclda"       ? d.min_dclda
                             : w1 == "max_fsep"        ? d.max_fsep
                                                       : d.max_thickness;
            target = v[0];
        } else if (w1 == "update" || w1 == "only_potential_model" || w1 == "flap_only_blade") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            int& target = w1 == "update" ? d.update : w1 == "only_potential_model" ? d.only_potential_model
                                                                                    : d.flap_only_blade;
            // Switches are read as real numbers like the other parameters and cut to whole numbers
            // here.
            target = input_tools::trunc_int(v[0]);
        } else if (w1 == "output_polar_filename") {
            d.output_polar_filename =
                std::make_shared<std::string>(stringutils::trim_trailing_blanks(input_tools::word(words, 2)));
            // The directories are made while reading, long before write_polar_file opens a file in
            // them.
            if (!d.output_polar_filename->empty()) genout_tools2::create_dirs_of_model_path(*d.output_polar_filename);
            d.output_polar = 1;
        } else if (w1 == "flap") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            flap_read = true;
            // The number is used up even if the radius range turns out to be bad, so later flaps
            // keep the number that matches their place in the input.
            ++d.nflapsec;
            if (d.nflapsec > 99)
                logging::log_error_ci("Overflow in Flap Definition. Flap sections cannot be more than ", 99);
            const int n = d.nflapsec;
            flapsecinp_type& fl = d.flapsecinp(n);
            fl.r_start = v[0];
            fl.r_end = v[1];
            // The data file is read before the range is tested, so a faulty file is reported even
            // for a flap that will be skipped.
            readdsinput(input_tools::word(words, 4), fl);
            if (fl.r_start < fl.r_end) {
                flap_loaded = true;
                input_tools::log_line(ffmt::line() << " ... data loaded. Flap section number " << n);
            } else {
                // The entry stays in the list but has no effect: no radius can satisfy r_start <=
                // r < r_end, so dynstall_ateflap_init ties no section to it.
                input_tools::log_line(ffmt::line() << " *** WARNING *** Flap section " << n
                                                   << " will be skipped, r_start is NOT < r_end");
            }
        } else if (w1 == "end" || w1 == "exit") {
            // At the end of the model file the sub-block ends as at its "end" line.
            if (w1 == "exit") {
                input_tools::log_command_line_error(masterfile);
                input_tools::log_text(aeroload_tools::unknown_command_text(w1, "dynamic stall sub-block", ""));
            }
            if (!flap_read)
                input_tools::log_text("Dynamic stall input command block read with success");
            else if (flap_loaded)
                input_tools::log_text("dynstall_ATEFlap input command block read with success");
            else
                input_tools::log_text(
                    "*** WARNING *** Dynstall_ATEFlap: Not all needed commands are present. There are NO flap "
                    "sections defined");
            return;
        } else {
            // An unknown command is reported and reading goes on with the next line.
            input_tools::log_command_line_error(masterfile);
            input_tools::log_text(aeroload_tools::unknown_command_text(
                w1, "dynamic stall sub-block",
                "ais, bis, a1, a2, b1, b2, taupre, taubly, max_cl_attached, hystar, fylestar, fdydxle, gdydxle, "
                "min_dclda, max_fsep, max_thickness, update, only_potential_model, flap_only_blade, "
                "output_polar_filename, flap, end"));
        }
    }
}

// ---- Flap polar data file ------------------------------------------------------------

void readdsinput(std::string_view filename, flapsecinp_type& fl) {
    // Expected layout: two heading lines, then the zero-lift angle, dCldAoa and dCldBeta, each
    // followed by one line that is passed over, then the row count and the rows of eight numbers.
    // The order of the calls below is the file format.
    const std::string name(stringutils::trim_trailing_blanks(filename));
    input_tools::log_text("     Reading dynamic stall flap data from file: " + name);
    const std::string path(stringutils::trim_trailing_blanks(path_utils::fix_path("", name)));
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, path, units::action::read) != 0) flap_file_error(name, "cannot be opened");
    skip_line(unit, name);
    skip_line(unit, name);
    // Taken in radians, since it is compared with the section's angle of attack and passed to
    // intpoltable_flap, which does the conversion to degrees.
    fl.aoa0 = first_number(unit, name, "the zero-lift angle of attack");
    skip_line(unit, name);
    fl.dclda = first_number(unit, name, "dCldAoa");
    skip_line(unit, name);
    fl.dcldbeta = first_number(unit, name, "dCldBeta");
    skip_line(unit, name);
    // The replacement is always positive, also for a tiny negative slope. Its square, 1e-30, lies
    // below the limit in dynstall_ateflap_calc, which then reads the loads straight from the
    // table.
    if (std::abs(fl.dclda) < zero_offset) {
        fl.dclda = zero_offset;
        input_tools::log_text(
            "*** WARNING *** An airfoil section with flap has dCldAoa close to zero; quasi-steady dynamics will be "
            "used for this section.");
    }
    if (std::abs(fl.dcldbeta) < zero_offset) {
        fl.dcldbeta = zero_offset;
        input_tools::log_text(
            "*** WARNING *** An airfoil section with flap has dCldBeta close to zero; quasi-steady dynamics will be "
            "used for this section.");
    }
    std::string line;
    if (units::read_line(unit, line) != 0) flap_file_error(name, "ends before the row count");
    std::string field = line.substr(0, std::min<std::size_t>(line.size(), 20));
    // Blanks are removed inside the field too, so "36 100" reads as 36100. An empty field skips
    // the conversion, leaves n at 0 and is caught by the test for a count below 1.
    field.erase(std::remove(field.begin(), field.end(), ' '), field.end());
    int n = 0;
    if (!field.empty() && !ffread::to_int(field, n))
        flap_file_error(name, "no row count in columns 1 to 20 (line " + std::to_string(units::lines_read(unit)) +
                                  ": \"" + field + "\" is not a whole number)");
    if (n < 1) flap_file_error(name, "a row count below 1 (" + std::to_string(n) + ")");
    // The count sizes eight columns before any row is read.
    const std::string fault = aeroload_tools::count_fault(unit, n, "rows", 1);
    if (!fault.empty()) flap_file_error(name, "the row count of line " + std::to_string(units::lines_read(unit)) + ": " + fault);
    fl.npolfl = n;
    // The order of the pointers is the order of the columns in the file. The look-up finds a row
    // by its position alone, so the two angle columns are stored but do not steer it.
    farray<double, 1>* cols[8] = {&fl.polfl_aoa,   &fl.polfl_beta, &fl.polfl_cl, &fl.polfl_cl_at,
                                  &fl.polfl_cl_fs, &fl.polfl_cd,   &fl.polfl_cm, &fl.polfl_f};
    for (farray<double, 1>* c : cols) c->allocate(n);
    std::vector<double> row;
    for (int i = 1; i <= n; ++i) {
        const int st = ffread::read_reals(unit, 8, row);
        if (st != 0) flap_file_error(name, st == units::iostat_end ? "ends inside the table" : "a row that is not 8 numbers");
        for (int c = 0; c < 8; ++c) (*cols[c])(i) = row[static_cast<std::size_t>(c)];
    }
    units::close(unit);
    double cl, cl_at, cl_fs, cm, f;
    // The drag at zero lift and zero flap angle is interpolated from the table itself, so this has
    // to come after the row count and all columns are filled. The other results are thrown away.
    intpoltable_flap(fl, fl.aoa0, 0.0, cl, cl_at, cl_fs, fl.cd0, cm, f);
}

// ---- Flap polar look-up ------------------------------------------------------------------

void intpoltable_flap(const flapsecinp_type& fl, double aoa, double beta, double& cl, double& cl_at, double& cl_fs,
                      double& cd, double& cm, double& f) {
    // Bilinear interpolation in a table with one-degree steps: 100 rows of flap angle, -49 to 50,
    // for each angle of attack from -180 up. A full table to +180 therefore has 361 x 100 = 36100
    // rows. The angle of attack comes in radians, the flap angle in degrees.
    const double pi = global_vars::global.pi;
    const double a = utils::modulus_r_rea(aoa, -pi, pi) * 180.0 / pi;
    const double i0 = std::trunc(a + 180.0), i1 = std::trunc(a + 181.0);
    const double j0 = std::trunc(beta + 50.0), j1 = std::trunc(beta + 51.0);
    // Weights of the lower neighbours. For 0.5 degrees and no flap angle, i0 = 180, i1 = 181, j0 =
    // 50 and j1 = 51, so wa = 0.5 and wb = 1: the result is the mean of rows 18050 and 18150.
    const double wa = i1 - 180.0 - a;
    const double wb = j1 - 50.0 - beta;
    const double top = static_cast<double>(fl.npolfl);
    // Clamping keeps the row number inside the table, but does not notice a flap angle outside -49
    // to 50, where the number runs into the rows of a neighbouring angle of attack.
    auto row = [top](double k) { return static_cast<int>(std::min(std::max(k, 1.0), top)); };
    const int k00 = row(100.0 * i0 + j0), k01 = row(100.0 * i0 + j1);
    const int k10 = row(100.0 * i1 + j0), k11 = row(100.0 * i1 + j1);
    auto look = [&](const farray<double, 1>& y) {
        return wa * (wb * y(k00) + (1.0 - wb) * y(k01)) + (1.0 - wa) * (wb * y(k10) + (1.0 - wb) * y(k11));
    };
    cl = look(fl.polfl_cl);
    cl_at = look(fl.polfl_cl_at);
    cl_fs = look(fl.polfl_cl_fs);
    cd = look(fl.polfl_cd);
    cm = look(fl.polfl_cm);
    f = look(fl.polfl_f);
}

// ---- Section functions ---------------------------------------------------------------

double cllin(double x) {
    // The fitted line passes through the static lift at both ends of the linear range, so
    // switching to the table there makes no jump. For a section without a linear range the table
    // is used throughout.
    const prepprof_type& p = *dsvek_sec_lnk;
    if (p.alfa_sl_neg < x && x < p.alfa_sl_pos) return (x - p.alfa0) * p.dclda;
    return cl_st(x);
}

double fcn_fullsep(double x) {
    const prepprof_type& p = *dsvek_sec_lnk;
    // Zero where the lift has dropped to a quarter of the attached line. At that ratio the
    // separation formula in f_point gives 2 sqrt(0.25) - 1 = 0, so the root is the angle of full
    // separation.
    return cllin(x) - 0.25 * p.dclda * (x - p.alfa0);
}

// Attached share of the flow on the static curve: 1 in the linear range, 0 beyond full separation,
// and in between found by inverting the Kirchhoff flat-plate relation between lift and separation
// point.
double f_point(double x) {
    const prepprof_type& p = *dsvek_sec_lnk;
    if (p.deactivated) return 0.0;
    if (x < p.alfa_fs_l || x > p.alfa_fs_u) return 0.0;
    if (p.alfa_sl_neg < x && x < p.alfa_sl_pos) return 1.0;
    const double c = cllin(x);
    // The small offset takes the sign of the lift and keeps the divisor from being exactly 0 at
    // the zero-lift angle.
    const double e = c >= 0.0 ? zero_offset : -zero_offset;
    // A lift at 0.64 of the line gives 2 x 0.8 - 1 = 0.6 and f = 0.36. A ratio above 1 gives f
    // above 1, and a negative ratio gives NaN; init_vekprofcoef looks for both.
    const double s = 2.0 * std::sqrt(c / ((x - p.alfa0) * p.dclda + e)) - 1.0;
    return s * s;
}

double cl_fullsep(double x) {
    const prepprof_type& p = *dsvek_sec_lnk;
    // With f = 1 the formula below would be 0 / 0, so half the line, its limit value, is used
    // instead.
    if (p.alfa_sl_neg < x && x < p.alfa_sl_pos) return 0.5 * cllin(x);
    const double f = f_point(x);
    return (cllin(x) - p.dclda * (x - p.alfa0) * f) / (1.0 - f);
}

double arm_fcn(double x, int n, const double* arm_break, const double* arm_spline) {
    return imsl_cs::dcsval(x, n - 1, arm_break, arm_spline);
}

double arm_lift(double alfa) {
    const prepprof_type& p = *dsvek_sec_lnk;
    if (p.deactivated) return 0.0;
    return (cm_st(alfa) - p.cm0) / cllin(alfa);
}

// Attached lift with a bounded end: the line up to full separation, a parabola over the next
// dalfa_ext, then a constant. The section data comes as an argument rather than through the module
// pointer, so the time step can call it for any section.
double cl_att_lim(const prepprof_type& p, double x) {
    const double l = p.alfa_fs_l, u = p.alfa_fs_u, d = p.dalfa_ext;
    auto pl = [&](double y) { return p.b_l * y + p.c_l + p.a_l * y * y; };
    auto pu = [&](double y) { return p.b_u * y + p.c_u + p.a_u * y * y; };
    if (x <= l - d) return pl(l - d);
    if (x <= l) return pl(x);
    if (x <= u) return p.dclda * (x - p.alfa0);
    if (x <= u + d) return pu(x);
    return pu(u + d);
}

// ---- Static polar preparation --------------------------------------------------------

void init_vekprofcoef(aero_section_type& sec, dsateflap_input_type& in, const fixed_array<int, 2>& sectag) {
    const auto& g = global_vars::global;
    const double pi = g.pi;
    const double deg = g.deg2rad;
    // Both pointers have to be set before the first curve function is called below. The section's
    // prepprof must exist already; dynstall_ateflap_init creates it.
    profdata_lnk = sec.profdata.get();
    dsvek_sec_lnk = sec.dsateflap_sec->prepprof.get();
    prepprof_type& p = *dsvek_sec_lnk;
    const profdata_type& pd = *profdata_lnk;
    const int n = pd.nalfa;
    p.cl_fs.allocate(std::max(n, 0));
    p.fsep.allocate(std::max(n, 0));
    p.dalfa_ext = 10.0 * deg;

    const double cminus = cl_st(-7.0 * deg), cplus = cl_st(7.0 * deg);
    // At least one of the lifts at -7 and +7 degrees has to be positive, which rules out tables
    // without lift, and the profile must not be thicker than the input limit.
    bool suitable = !((zero_offset > cminus && zero_offset > cplus) || pd.thickness > in.max_thickness);
    // First estimate of the zero-lift angle: the last angle at or below two
    // thirds of the table whose lift is not positive.
    int i = static_cast<int>(n / 1.5);
    if (suitable) {
        while (i >= 1 && i <= n && pd.cl(i) > 0.0) --i;
        // Both entry i and entry i + 1 are needed for the interpolation of the zero crossing.
        if (i < 1 || i + 1 > n) {
            logging::log_warning_c("Dynamic stall model switched off for blade " + std::to_string(sectag(1)) +
                                   " section " + std::to_string(sectag(2)) + ": no zero lift found in its lift table");
            suitable = false;
        }
    }
    if (suitable) {
        p.deactivated = false;
        const double ai = (i - 1) * pd.dalfa - pi, ai1 = i * pd.dalfa - pi;
        p.alfa0 = aeroload_tools::intpol_r8(0.0, pd.cl(i), pd.cl(i + 1), ai, ai1);
        const double a0 = p.alfa0;
        // Upper end of the linear range: the trial end point with the steepest secant.
        double t = 20.0 * deg, gbest = 0.0, bbest = 0.0;
        bool found = false;
        for (int trial = 0; trial < max_trials; ++trial) {
            // Guards the division by t - a0 in the secant slope.
            if (t - a0 == 0.0) break;
            const double h = (t - a0) / 50.0;
            const double k = cl_st(t) / (t - a0);
            p.dclda = k;
            if (k > gbest) {
                gbest = k;
                bbest = t;
                found = true;
            }
            // The negated comparison also ends the search when the deviation is NaN. Otherwise the
            // end point moves in until the lift no longer bulges more than 1 percent above the
            // secant on average.
            if (k == 0.0 || !(mean_deviation(k, a0, a0, h, 1, 50) > 0.01)) break;
            t -= h;
        }
        // Of the steepest and the last trial the outer one wins. If no secant had a positive
        // slope, the last trial point stands.
        p.alfa_sl_pos = found ? std::max(bbest, t) : t;
        // Lower end, the mirror image.
        t = -20.0 * deg;
        gbest = 0.0;
        // bbest still holds the upper end at this point; found keeps it from being used before the
        // lower search has set it.
        found = false;
        for (int trial = 0; trial < max_trials; ++trial) {
            if (t - a0 == 0.0) break;
            const double h = (a0 - t) / 50.0;
            const double k = cl_st(t) / (t - a0);
            p.dclda = k;
            if (k > gbest) {
                gbest = k;
                bbest = t;
                found = true;
            }
            if (k == 0.0 || !(mean_deviation(k, a0, t, h, 0, 49) > 0.01)) break;
            t += h;
        }
        p.alfa_sl_neg = found ? std::min(bbest, t) : t;
        const double c1 = cl_st(p.alfa_sl_neg), c2 = cl_st(p.alfa_sl_pos);
        // Equal lifts or equal angles would make the line through the two ends undefined or flat,
        // and the two divisions below would fail.
        if (c1 == c2 || p.alfa_sl_neg == p.alfa_sl_pos) {
            logging::log_warning_c("Dynamic stall model switched off for blade " + std::to_string(sectag(1)) +
                                   " section " + std::to_string(sectag(2)) + ": no linear range in its lift table");
            suitable = false;
        } else {
            // Zero crossing and slope of the line through both ends, replacing the first estimate.
            // With lift -0.6 at -8 degrees and 1.0 at 8 degrees, alfa0 = (-4.8 + 8) / -1.6 = -2
            // degrees, and the slope is 0.1 per degree.
            p.alfa0 = (c1 * p.alfa_sl_pos - c2 * p.alfa_sl_neg) / (c1 - c2);
            p.dclda = (c1 - c2) / (p.alfa_sl_neg - p.alfa_sl_pos);
            p.cd0 = cd_st(p.alfa0);
            p.cm0 = cm_st(p.alfa0);
            // Full separation above and below the linear range.
            double x = p.alfa_sl_pos + deg, f1 = -1.0, f2 = -1.0, x1 = 0.0, x2 = 0.0;
            while (x + deg < pi) {
                x1 = x;
                x2 = x + deg;
                x = x2;
                f1 = fcn_fullsep(x1);
                f2 = fcn_fullsep(x2);
                // Also leaves the loop on NaN, which then counts as no crossing.
                if (!(f1 * f2 > 0.0)) break;
            }
            // Linear interpolation of the sign change: 0.02 at 30 degrees and -0.06 at 31 degrees
            // give 30.25. The starting values of -1 have a positive product, so a search that
            // takes no step or finds no sign change ends with pi.
            p.alfa_fs_u = f1 * f2 < 0.0 ? (f1 * x2 - f2 * x1) / (f1 - f2) : pi;
            x = p.alfa_sl_neg - deg;
            f1 = f2 = -1.0;
            while (x - deg > -pi) {
                x1 = x;
                x2 = x - deg;
                x = x2;
                f1 = fcn_fullsep(x1);
                f2 = fcn_fullsep(x2);
                if (!(f1 * f2 > 0.0)) break;
            }
            p.alfa_fs_l = f1 * f2 < 0.0 ? (f1 * x2 - f2 * x1) / (f1 - f2) : -pi;
        }
    }
    // Covers a table refused at the start as well as a failed search, and overwrites the values a
    // broken-off fit has left behind.
    if (!suitable) switch_off(p);

    // Tables on the profile's grid.
    for (int j = 1; j <= n; ++j) p.cl_fs(j) = cl_fullsep(((j - 1.0) / n - 0.5) * 2.0 * pi);
    // The time step interpolates in these stored tables, because by then the module pointers may
    // belong to another section. They need the final line and separation limits, whether fitted or
    // switched off.
    for (int j = 1; j <= n; ++j) p.fsep(j) = f_point(((j - 1.0) / n - 0.5) * 2.0 * pi);

    // Parabolic continuation beyond full separation.
    const double u = p.alfa_fs_u, l = p.alfa_fs_l, d = p.dalfa_ext, s = p.dclda, a0 = p.alfa0;
    // The coefficients make value and slope agree with the line at full separation and bring the
    // slope to 0 at the outer end. For u = 20 and d = 10 degrees, b_u = 3 s; the slope 3 s (1 - y
    // / 30) is s at 20 and 0 at 30. The lower side mirrors this.
    p.b_u = s / (1.0 - u / (u + d));
    p.a_u = -p.b_u / (2.0 * (u + d));
    p.c_u = u * s - p.b_u * u - p.a_u * u * u - s * a0;
    p.b_l = s / (1.0 - l / (l - d));
    p.a_l = -p.b_l / (2.0 * (l - d));
    p.c_l = l * s - p.b_l * l - p.a_l * l * l - s * a0;

    // Lift arm: a spline through zeros.
    {
        double xb[50], fb[50], br[50], co[200];
        for (int j = 0; j < 50; ++j) {
            xb[j] = j / 49.0;
            fb[j] = 0.0;
        }
        imsl_cs::dcsakm(50, xb, fb, br, co);
        for (int j = 1; j <= p.narm; ++j) p.arm_function(j) = arm_fcn((j - 1.0) / (p.narm - 1.0), 50, br, co);
    }

    // Separation function check and limits.
    double fmax = 0.0;
    for (int j = 1; j <= n; ++j) {
        const double f = f_point((j - 1) * pd.dalfa - pi);
        // NaN has to be caught by hand, since a comparison in max could lose it. The large marker
        // outlasts the smaller values that follow and selects its own message below.
        if (std::isnan(f))
            fmax = 100000.0;
        else
            fmax = std::max(f, fmax);
    }
    const bool mark = fmax > in.max_fsep || in.min_dclda > p.dclda || pd.thickness > in.max_thickness;
    if (mark) {
        const std::string r = std::to_string(static_cast<long long>(std::floor(1000.0 * sec.radius)));
        if (fmax == 100000.0)
            logging::log_plain_line("DS model deactivated: blade " + ffmt::i(sectag(1), 2) + " at " + r +
                                    "mm. F_sep contains NaN");
        else
            logging::log_plain_line("DS model deactivated: blade " + ffmt::i(sectag(1), 2) + " at " + r +
                                    "mm. Max f_sep=" + ffmt::f(fmax, 6, 2) + ", dclda=" + ffmt::f(p.dclda, 6, 2) +
                                    ", thickness=" + ffmt::f(pd.thickness, 6, 2) +
                                    ". See manual to change limit values");
    }
    // Has to come before the section is marked as deactivated: f_point returns 0 for a deactivated
    // section, and the separation columns of the file would lose the curve that led to the
    // decision.
    if (in.output_polar == 1 && in.output_polar_filename) write_polar_file(sec, in, sectag(1), mark);
    if (mark) p.deactivated = true;
}

// ---- Initialisation ------------------------------------------------------------------

void dynstall_ateflap_init(aero_section_type& sec, dsateflap_input_type& in, const fixed_array<int, 2>& sectag) {
    sec.dsateflap_sec = std::make_shared<dsateflap_sec_type>();
    dsateflap_sec_type& ds = *sec.dsateflap_sec;
    ds.prepprof = std::make_shared<prepprof_type>();
    // Needs the two objects created just above and leaves the module pointers on this section.
    init_vekprofcoef(sec, in, sectag);
    ds.flapsec = 0;
    for (int k = 1; k <= in.nflapsec; ++k) {
        const flapsecinp_type& fl = in.flapsecinp(k);
        // The outer radius is excluded, so with flaps from 50 to 60 and 60 to 70 a section at 60
        // belongs to the second. Where flaps overlap, the one with the highest number wins, as the
        // loop does not stop at a match.
        if (fl.r_start <= sec.radius && sec.radius < fl.r_end && (in.flap_only_blade == 0 || in.flap_only_blade == sectag(1)))
            ds.flapsec = k;
    }
    ds.dynvarstep = std::make_shared<dynvarstep_type>();
    ds.beta = 0.0;
    if (ds.flapsec == 0) return;
    const int k = ds.flapsec;
    flapsecinp_type& fl = in.flapsecinp(k);
    const int m = fl.naerosec + 1;
    // Tested before the new entry is written into the tag list.
    if (m > 500) {
        input_tools::log_line(ffmt::line()
                              << "*** ERROR *** Overflow in Flap Definition. Too many aero_sections on a single flap "
                                 "section. Either divide flap into more sections, or use coarser aero-distribution. "
                                 "Flap Number "
                              << k);
        input_tools::stop_run();
    }
    fl.naerosec = m;
    // The pair of blade and section number is how the flap angle functions find this section
    // again. Each call adds an entry, so a section is to be initialised once.
    fl.aerosectag(m, 1) = sectag(1);
    fl.aerosectag(m, 2) = sectag(2);
    if (sectag(1) == 1)
        input_tools::log_line(ffmt::line() << "    .Flap no." << k << "involves aerosec. at rR: " << sec.radius);
}

// ---- Time step -----------------------------------------------------------------------

void dynstall_ateflap_calc(aero_section_type& sec, bool newstep, dsateflap_input_type& in) {
    const dsateflap_sec_type& ds = *sec.dsateflap_sec;
    const int k = ds.flapsec;
    // Only a section without a flap falls back to the static tables when deactivated. One with a
    // flap takes its loads from the flap table and goes on.
    if (k == 0 && ds.prepprof->deactivated) {
        aeroload_tools::interpolate_profcoef(*sec.profdata, sec.alfa, sec.cl, sec.cd, sec.cm);
        return;
    }
    if (k >= 1) {
        const flapsecinp_type& fl = in.flapsecinp(k);
        // The test is on the square, so it catches slopes up to about 3.2e-8 in size, the
        // replacement value of readdsinput among them. The loads then follow the table without
        // lag, and the stored states stay as they were.
        if (fl.dclda * fl.dclda <= zero_offset || fl.dcldbeta * fl.dcldbeta <= zero_offset) {
            double cl_at, cl_fs, f;
            intpoltable_flap(fl, sec.alfa, ds.beta, sec.cl, cl_at, cl_fs, sec.cd, sec.cm, f);
            return;
        }
    }
    calc_ateflaptimestep(sec, newstep, in);
}

// Advances the nine lag states from the previous step and builds the coefficients from them:
// attached-flow lag, pressure lag, separation lag, then the sums.
void calc_ateflaptimestep(aero_section_type& sec, bool newstep, dsateflap_input_type& in) {
    dsateflap_sec_type& ds = *sec.dsateflap_sec;
    const prepprof_type& pp = *ds.prepprof;
    dynvarstep_type& dv = *ds.dynvarstep;
    const profdata_type& pd = *sec.profdata;
    // Repeated calls within a step keep the loads of the first one unless the input asks for
    // updates.
    if (!newstep && in.update != 1) return;
    // The old values move only with a new step, so each repeated call starts from the same
    // previous step instead of advancing the lags twice.
    if (newstep) {
        dv.kin_old = dv.kin;
        dv.state_old = dv.state;
    }
    const double pi = global_vars::global.pi;
    const double dt = global_vars::global.deltat;
    const int kf = ds.flapsec;
    const flapsecinp_type* fl = kf >= 1 ? &in.flapsecinp(kf) : nullptr;
    const double dclda = fl ? fl->dclda : pp.dclda;
    // Without a flap this only keeps the division in beff defined. The angle of such a section
    // stays at 0, since dynstall_ateflap_setbeta reaches only sections tied to a flap.
    const double dcldbeta = fl ? fl->dcldbeta : 0.0001;
    const double aoa0 = fl ? fl->aoa0 : pp.alfa0;
    const double cd0 = fl ? fl->cd0 : pp.cd0;
    const fixed_array<double, 3>& ai = in.ais;
    const fixed_array<double, 3>& bi = in.bis;

    // Kinematics.
    const double c = pd.chord, b = c / 2.0;
    // The lower bound on the speed keeps the time scale b / v finite at standstill.
    const double v = std::max(sec.vrel, 0.01);
    const double t = b / v;
    // Distance travelled in the step, in half chords: chord 2, speed 50 and a step of 0.02 give t
    // = 0.02 and dsh = 1.
    const double dsh = dt / t;
    double dalpha = sec.alfa - dv.kin_old(1);
    // Removes whole turns from the change. From 3.1 to -3.1 the raw change is -6.2; one turn added
    // leaves 0.083. The continued angle therefore passes pi without a jump and may grow beyond it.
    dalpha -= 2.0 * pi * std::round(dalpha / (2.0 * pi));
    const double alc = dv.kin_old(3) + dalpha;
    dv.kin(1) = alc;
    dv.kin(3) = alc;
    const double beta = ds.beta;
    dv.kin(2) = beta;
    const double betadot = (beta - dv.kin_old(2)) / dt;
    dv.kin(4) = v;
    const vec3 omega_s = utils::matmul(sec.tgs, sec.omega_g);
    const vec3 acc_s = utils::matmul(sec.tgs, sec.acc_g);
    const vec3 omegadot_s = utils::matmul(sec.tgs, sec.omegadot_g);
    const double w = omega_s(3);
    // The angular acceleration carries the section's acceleration over a quarter chord. The value
    // is stored here and enters the loads one step later.
    dv.kin(5) = acc_s(2) + (c / 4.0) * omegadot_s(3);
    const double beff = beta - in.hystar * b * betadot / (v * dcldbeta);

    // Decay factors.
    const double expo[5] = {-bi(1) * dsh, -bi(2) * dsh, -bi(3) * dsh, -dsh / in.taupre, -dsh / in.taubly};
    // An exponent below ln(0.0001), about -9.21, gives a factor of exactly 0, so the old state is
    // dropped completely.
    double x[5];
    // Equal time constants (the default lag constants have two) share one factor.
    for (int j = 0; j < 5; ++j)
        x[j] = j > 0 && expo[j] == expo[j - 1] ? x[j - 1] : expo[j] >= std::log(0.0001) ? std::exp(expo[j]) : 0.0;
    const double xpre = x[3], xbly = x[4];

    // Non-circulatory terms with the acceleration of the previous step.
    // The angle continued from the last step is most often the angle of
    // attack itself, whose sine and cosine the section holds.
    const double a = dv.kin_old(5);
    double s_alc = sec.sin_alfa, c_alc = sec.cos_alfa;
    // The stored sine and cosine are valid only for the angle they were computed for, hence the
    // exact comparison; after a whole turn they are computed anew.
    if (!(alc == sec.alfa_trig)) {
        s_alc = std::sin(alc);
        c_alc = std::cos(alc);
    }
    // The terms with w come from the rotation rate, those with a from the acceleration; both scale
    // with the time b / v and vanish for steady motion.
    const double pcl = pi * t * w * c_alc;
    const double acl = -pi * t * (a / v) * c_alc;
    const double acd = -pi * t * (a / v) * s_alc;
    const double pcd = pi * t * w * s_alc - (pi / 2.0) * (t * w) * (t * w);
    const double acm = pi * t * a / (4.0 * v);
    const double pcm = -(pi / 2.0) * t * w;

    // Attached-flow lag.
    const double dw = v * (alc - aoa0) - dv.kin_old(4) * (dv.kin_old(3) - aoa0);
    // The old state decays, and the new change is spread evenly over the step: for a rate of 0.3
    // and dsh = 1 the factor (1 - exp(-0.3)) / 0.3 = 0.864 remains of it. The previous separation
    // state scales the input, so fully separated flow adds nothing.
    for (int j = 1; j <= 3; ++j)
        dv.state(j) = x[j - 1] * dv.state_old(j) + (ai(j) / bi(j)) * dw * (t / dt) * (1.0 - x[j - 1]) * dv.state_old(9);
    const double sum3 = dv.state(1) + dv.state(2) + dv.state(3);
    const double ale = alc - sum3 / v;
    sec.dw_ds = -sum3;
    // The static tables need the wrapped angle; the unwrapped one is kept for the drag and for the
    // flap table, which wraps by itself.
    const double alew = wrap(ale);

    double clst = 0.0, cdst = 0.0, cmst = 0.0, clpot = 0.0, clatt = 0.0, clfs = 0.0, betae = 0.0, ncl = 0.0;
    double lin = 0.0, l0in = 0.0;
    if (!fl) {
        aeroload_tools::interpolate_profcoef(pd, alew, clst, cdst, cmst);
        clpot = clst;
        // Inside the linear range the table value is used as it is, outside it the bounded
        // attached curve.
        clatt = (pp.alfa_sl_neg <= alew && alew <= pp.alfa_sl_pos) ? clst : cl_att_lim(pp, alew);
        clatt = std::clamp(clatt, -in.max_cl_attached, in.max_cl_attached);
        clfs = aeroload_tools::intpoltable_r8(-pi, pd.dalfa, span_of(pp.cl_fs), alew);
        ncl = pcl;
        lin = l0in = clatt + pcl;
    } else {
        for (int j = 1; j <= 3; ++j)
            dv.state(3 + j) = x[j - 1] * dv.state_old(3 + j) + ai(j) * beff * (1.0 - x[j - 1]);
        // The part not covered by the coefficients acts at once, the rest through the three
        // states. With the default sum of 0.5, half of a flap change is immediate; for a steady
        // flap the sum returns to beff.
        betae = (1.0 - (ai(1) + ai(2) + ai(3))) * beff + dv.state(4) + dv.state(5) + dv.state(6);
        double cl, clat, cd, cm, f;
        intpoltable_flap(*fl, ale, betae, cl, clat, clfs, cd, cm, f);
        clpot = clat;
        clatt = std::clamp(clat, -in.max_cl_attached, in.max_cl_attached);
        cdst = cd;
        ncl = (in.fdydxle / pi) * t * betadot + pcl;
        lin = clatt + ncl;
        double clat0, s1, s2, s3, s4, s5;
        // A second look-up without flap angle gives the lift due to the angle of attack alone.
        // Lagging both lifts separately lets their difference be turned back into a flap angle
        // below.
        intpoltable_flap(*fl, ale, 0.0, s1, clat0, s2, s3, s4, s5);
        l0in = clat0 + pcl;
    }

    // Pressure lag.
    if (std::abs(ale) <= pi) {
        dv.state(7) = xpre * dv.state_old(7) + (1.0 - xpre) * lin;
        dv.state(8) = xpre * dv.state_old(8) + (1.0 - xpre) * l0in;
    } else {
        // Past pi the lift input follows the straight line instead of the table.
        const double lp = dclda * (ale - aoa0);
        dv.state(7) = xpre * dv.state_old(7) + (1.0 - xpre) * (lp + dcldbeta * betae + ncl);
        dv.state(8) = xpre * dv.state_old(8) + (1.0 - xpre) * (lp + pcl);
    }

    // Separation.
    const double alf = dv.state(8) / dclda + aoa0;
    double fst = 0.0;
    if (!fl) {
        fst = aeroload_tools::intpoltable_r8(-pi, pd.dalfa, span_of(pp.fsep), wrap(alf));
    } else {
        // The flap's share of the lagged lift, expressed as a flap angle. This and alf rely on
        // slopes that are not 0.
        const double betaf = (dv.state(7) - dv.state(8)) / dcldbeta;
        double cl, clat, clfs2, cd, cm;
        intpoltable_flap(*fl, alf, betaf, cl, clat, clfs2, cd, cm, fst);
    }
    dv.state(9) = xbly * dv.state_old(9) + (1.0 - xbly) * fst;
    const double fdd = dv.state(9);
    // Blends attached and separated lift by the lagged separation state: 1.2 and 0.6 at fdd = 0.5
    // give 0.9.
    const double clc = clatt * fdd + clfs * (1.0 - fdd);
    // Drag due to the separation lag; it is 0 once the lagged state has caught up. With cdst - cd0
    // = 0.04, fst = 0.25 and fdd = 0.64 it is 0.01 x (0.39 - 0.6) = -0.0021.
    const double dcdfs = (cdst - cd0) * 0.25 * ((fdd - fst) + 2.0 * (std::sqrt(fst) - std::sqrt(fdd)));

    // Moment.
    double cm_lu_st = cmst, cm_nc_dbeta = 0.0;
    if (fl) {
        double cl, clat, clfs2, cd, f;
        // The moment uses the actual flap angle, while lift and drag use the lagged one.
        intpoltable_flap(*fl, ale, beta, cl, clat, clfs2, cd, cm_lu_st, f);
        cm_nc_dbeta = ((t / (2.0 * b)) * (in.fylestar * b / pi + in.hystar * b / 2.0) -
                       (t / (2.0 * pi)) * (in.fdydxle / 2.0 + in.gdydxle)) *
                      betadot;
    }

    if (in.only_potential_model != 1) {
        // The lag between actual and effective angle tilts the lift and so adds drag; the flap lag
        // contributes in the same way, scaled by the separation state.
        sec.cl = ncl + clc + acl;
        sec.cd = cdst + (alc - ale) * clc + (dcldbeta * clc / dclda) * (beff - betae) * fdd + dcdfs + t * clc * w + acd +
                 pcd;
    } else {
        // The potential-flow variant leaves out the separation terms and takes the attached lift
        // without the max_cl_attached limit. The moment below is the same for both.
        sec.cl = ncl + clpot + acl;
        sec.cd = cdst + (alc - ale) * clpot + (dcldbeta * clpot / dclda) * (beff - betae) + t * clpot * w + acd + pcd;
    }
    sec.cm = pcm + cm_lu_st + cm_nc_dbeta + acm;
}

// ---- Flap angles ---------------------------------------------------------------------

void dynstall_ateflap_setbeta(rotor_type& rotor, int blade, int flap, dsateflap_input_type& in, double value) {
    if (flap < 1 || flap > in.nflapsec) return;
    const flapsecinp_type& fl = in.flapsecinp(flap);
    // Sets the angle on each section of this blade that the flap covers. A flap number outside the
    // list is ignored.
    for (int i = 1; i <= fl.naerosec; ++i)
        if (fl.aerosectag(i, 1) == blade) rotor.blade(blade).sec(fl.aerosectag(i, 2)).dsateflap_sec->beta = value;
}

double dynstall_ateflap_getbeta(rotor_type& rotor, int blade, int flap, dsateflap_input_type& in) {
    if (flap < 1 || flap > in.nflapsec) return 0.0;
    const flapsecinp_type& fl = in.flapsecinp(flap);
    // The first section found is enough, because the setter gives them all the same angle. An
    // unknown flap, or one without sections on this blade, gives 0.
    for (int i = 1; i <= fl.naerosec; ++i)
        if (fl.aerosectag(i, 1) == blade) return rotor.blade(blade).sec(fl.aerosectag(i, 2)).dsateflap_sec->beta;
    return 0.0;
}

// Forgets the prepared section only; data held by the sections is untouched. The curve functions
// need a new init_vekprofcoef before they can be used again.
void reset_state() {
    profdata_lnk = nullptr;
    dsvek_sec_lnk = nullptr;
}

}  // namespace aeroload_dynstall_ateflap
