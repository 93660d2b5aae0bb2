/*
 * Turns a stored turbulence box into wind fluctuations that drift along with the mean wind speed.
 * manninput fills the settings; turb_mann_init then checks or generates the component files,
 * derives a scale factor and mean level per component and sets up the plane buffer; get_turb_mann
 * interpolates in that buffer. A box too large for the buffer is held as a moving window, which
 * turb_mann_new_buffer reloads from the files. The files hold 4-byte values with z running
 * fastest, then y, then x, and the writer and readers must keep to that order.
 */
#include "model/windturb/windturb_mann.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "dll_utils.h"
#include "filesystem_tools.h"
#include "logging.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/utils.h"
#include "model/windturb/windturb_tools.h"
#include "model/windturb/windturb_typesnvars.h"

namespace windturb_mann {

double open_retry_wait = 1.0;
// Counted in 4-byte values of one component, not in bytes: 50000000 values are 200 MB per pass.
// The query buffer holds three components in double precision, so it can reach 1.2 GB at this
// setting.
double read_capacity = 50000000.0;

namespace {

constexpr int open_attempts = 11;
constexpr double correction_tolerance = 9.999999747378752e-05;  // 1.0e-4 in single precision
const char* const comp_letter[3] = {"U", "V", "W"};
const char* const comp_lower[3] = {"u", "v", "w"};

void wait_before_retry() {
    // A wait of zero or less turns the pause off, and the attempts then follow each other at once.
    if (open_retry_wait > 0.0) std::this_thread::sleep_for(std::chrono::duration<double>(open_retry_wait));
}

std::string file_name(const mann_input_type& mi, int k) {
    return std::string(stringutils::trim_trailing_blanks(mi.windfilename(k)));
}

// Opens component file k for reading, trying again after a wait; the
// eleventh failure ends the run.
int open_component(mann_input_type& mi, int k) {
    const std::string name = file_name(mi, k);
    int status = 1;
    std::string message;
    // The pause also follows the last failure, so at the one-second default a missing file holds
    // the run for about eleven seconds before the error appears. The initial status of 1 is what
    // gets reported for a file that was never found.
    for (int attempt = 1; attempt <= open_attempts; ++attempt) {
        if (filesystem_tools::file_exists(name)) {
            int unit = 0;
            genout_tools2::getfreeunit(unit);
            status = units::open(unit, name, units::action::read);
            if (status == 0) {
                // Remembered so that close_turb_mann can find a unit that is still open at the end
                // of the run; the callers here close theirs once they have finished reading.
                mi.buffer_unit(k) = unit;
                return unit;
            }
            message = std::strerror(status);
        } else {
            message = "file does not exist: " + input_tools::shown_name(name);
        }
        wait_before_retry();
    }
    logging::log_error_cic("Error opening file Mann turbulence file:", status, message);
}

std::int64_t file_values(int unit) {
    // Measuring the size leaves the file position at the end. read_values seeks to an absolute
    // offset before each read, so the position need not be restored. An unopened or empty file
    // counts as zero values, and a remainder of one to three bytes is dropped.
    std::FILE* f = units::file(unit);
    if (f == nullptr || std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long bytes = std::ftell(f);
    return bytes > 0 ? bytes / 4 : 0;
}

// Reads count 4-byte values from value offset `first` (0-based); a short
// read ends the run, so no stale values are ever used.
void read_values(int unit, std::int64_t first, std::int64_t count, float* out) {
    std::FILE* f = units::file(unit);
    // Cleared first so that a code left by some earlier call is not reported as the cause of this
    // failure. If the library sets none, the status falls back to 1.
    errno = 0;
    if (f == nullptr || std::fseek(f, static_cast<long>(first * 4), SEEK_SET) != 0) {
        const int status = errno != 0 ? errno : 1;
        logging::log_error_cic("Error reading mann turbulence:", status, std::strerror(status));
    }
    const std::size_t got = std::fread(out, 4, static_cast<std::size_t>(count), f);
    if (static_cast<std::int64_t>(got) != count) {
        const bool eof = std::feof(f) != 0;
        const int status = eof ? units::iostat_end : (errno != 0 ? errno : 1);
        logging::log_error_cic("Error reading mann turbulence:", status,
                               eof ? std::string("end of file") : std::string(std::strerror(status)));
    }
}

// Planes that fit in the read capacity; a plane larger than the capacity is refused.
int planes_per_pass(const mann_input_type& mi) {
    // Dividing in floating point avoids an overflow of the product of the point counts. A plane of
    // 32 by 32 points gives 50000000 / 1024 = 48828.1, hence 48828 planes.
    const double p = read_capacity / static_cast<double>(mi.box_points(2)) / static_cast<double>(mi.box_points(3));
    // Written as a negation so that a NaN is refused as well.
    if (!(p >= 1.0))
        logging::log_error_c("Mann turbulence box " + file_name(mi, 1) +
                             ": one plane of the box does not fit in the read buffer - error");
    // The cap keeps the conversion within the range of int when the planes are tiny.
    return p > 2.0e9 ? 2000000000 : static_cast<int>(p);
}

// Reads an open component file in passes of whole planes; fn receives the
// first plane (1-based), the plane count and the values of the pass.
void read_in_passes(const mann_input_type& mi, int unit,
                    const std::function<void(std::int64_t, std::int64_t, const std::vector<float>&)>& fn) {
    const std::int64_t nx = mi.box_points(1), nyz = mi.box_points(2) * mi.box_points(3);
    const std::int64_t p = planes_per_pass(mi);
    std::int64_t n_buffer = 1, base = nx;
    if (p < nx) {
        logging::log_info_c("Entire turbulence box does not fit in read-buffer. Reading over multiple passes.");
        // Both divisions round up, which spreads the planes evenly and keeps base at or below p.
        // With nx = 100000 and p = 48828 there are 3 passes and base = 33334, so the passes hold
        // 33334, 33334 and 33332 planes.
        n_buffer = (nx + p - 1) / p;
        base = (nx + n_buffer - 1) / n_buffer;
    }
    std::vector<float> mann_vec;
    for (std::int64_t k = 0; k < n_buffer; ++k) {
        const std::int64_t first = k * base + 1;
        const std::int64_t planes = std::min(base, nx - k * base);
        if (planes <= 0) break;
        mann_vec.resize(static_cast<std::size_t>(planes * nyz));
        read_values(unit, (first - 1) * nyz, planes * nyz, mann_vec.data());
        // The next pass overwrites mann_vec, so fn has to copy or sum up what it needs before it
        // returns.
        fn(first, planes, mann_vec);
    }
}

// The factor of component c from its measured variance.
void factor_rule(const mann_input_type& mi, mann_runtime_type& ms, int c, double var) {
    // The variance is the divisor of the factor below, so zero, negative, NaN and infinite values
    // end the run here.
    if (!(var > 0.0) || !std::isfinite(var))
        logging::log_error_c("Mann turbulence box file " + file_name(mi, c) +
                             " has no variance - the turbulence cannot be scaled");
    // With std scaling each component meets its own target. Without it only u is fitted, and v and
    // w take over the factor of u, which keeps the ratios between the components as they are in
    // the box. Component 1 must therefore be handled before 2 and 3. For a target variance of 1
    // and a measured 0.25 the factor is sqrt(4) = 2.
    if (mi.std_scale_u || c == 1) {
        ms.scale_factor(c) = std::sqrt(ms.var_target(c) / var);
    } else if (ms.scale_factor(1) != 0.0) {
        ms.scale_factor(c) = ms.scale_factor(1);
    } else {
        logging::log_error_cic("In mann module: Turbulence factor for komp=", c,
                               "not defined and u-box does not exist. Try using \"dont_scale=1\" or \"std_scaling\".");
    }
}

double horizontal_speed(const mann_input_type& mi, const mann_runtime_type& ms, double u, double v, double w) {
    const double wsp = windturb_typesnvars::gwsd.wsp;
    // The mean wind is added to the along-wind component before the rotation, because the
    // horizontal speed is not linear in the fluctuations and its variance depends on the mean. A
    // component not in use contributes zero.
    const vec3 wspm{(mi.turbcomp_exist(1) ? ms.scale_factor(1) * u : 0.0) + wsp,
                    mi.turbcomp_exist(2) ? ms.scale_factor(2) * v : 0.0,
                    mi.turbcomp_exist(3) ? ms.scale_factor(3) * w : 0.0};
    const mat33& m = windturb_typesnvars::gwv.wind_to_global;
    double g[2];
    // Only the first two global components are formed; the third does not enter the horizontal
    // speed. The wind frame matrix must be set before scaling with horizontal input starts.
    for (int i = 1; i <= 2; ++i) g[i - 1] = m(i, 1) * wspm(1) + m(i, 2) * wspm(2) + m(i, 3) * wspm(3);
    return std::sqrt(g[0] * g[0] + g[1] * g[1]);
}

// Multiplies the factors of the components in use by a common factor until
// the variance of the horizontal speed meets the target.
void horizontal_correction(const mann_input_type& mi, mann_runtime_type& ms,
                           const std::function<double()>& horizontal_variance) {
    // The speed depends nonlinearly on the factors, so one correction does not meet the target
    // exactly and the step is repeated. horizontal_variance has to read ms.scale_factor afresh on
    // each call, or the loop would see no progress.
    double f = 0.0;
    do {
        const double var_h = horizontal_variance();
        if (!(var_h > 0.0) || !std::isfinite(var_h))
            logging::log_error_c("Mann turbulence box file " + file_name(mi, 1) +
                                 " has no variance of the horizontal wind speed - the turbulence cannot be scaled");
        // A measured variance of 1.21 against a target of 1 gives f = 0.909. The same f goes to
        // all components in use, so their ratios are kept, and the last f is applied even when it
        // ends the loop.
        f = std::sqrt(ms.var_target(1) / var_h);
        for (int c = 1; c <= 3; ++c)
            if (mi.turbcomp_exist(c)) ms.scale_factor(c) *= f;
    } while (std::abs(1.0 - f) > correction_tolerance);
}

void centre_line_method(mann_input_type& mi, mann_runtime_type& ms, double t_end, double t_start) {
    const std::int64_t nx = mi.box_points(1), ny = mi.box_points(2), nz = mi.box_points(3);
    const double dx = mi.box_spacing(1), dy = mi.box_spacing(2), dz = mi.box_spacing(3);
    // An even count has no grid line on the centre, so the two lines around it are kept; an odd
    // count has one. ny = 32 gives 2 lines, ny = 33 gives 1.
    const int nyc = static_cast<int>(2 - ny % 2), nzc = static_cast<int>(2 - nz % 2);
    const std::int64_t j0 = (ny - 1) / 2, k0 = (nz - 1) / 2;
    ms.buffer.allocate(3, nx, nyc, nzc);
    ms.buffer_planes = static_cast<int>(nx);
    ms.buffer_ny = nyc;
    ms.buffer_nz = nzc;
    for (int c = 1; c <= 3; ++c) {
        if (!mi.turbcomp_exist(c)) continue;
        const int unit = open_component(mi, c);
        // Each component file is read in full, but only the one to four centre lines of a plane
        // are copied, which keeps this buffer small.
        read_in_passes(mi, unit, [&](std::int64_t first, std::int64_t planes, const std::vector<float>& v) {
            for (std::int64_t p = 1; p <= planes; ++p)
                for (int j = 1; j <= nyc; ++j)
                    for (int k = 1; k <= nzc; ++k)
                        ms.buffer(c, first + p - 1, j, k) =
                            v[static_cast<std::size_t>((p - 1) * ny * nz + (j0 + j - 1) * nz + (k0 + k) - 1)];
        });
        units::close(unit);
    }
    ms.xdata.allocate(nx);
    ms.ydata.allocate(nyc);
    ms.zdata.allocate(nzc);
    for (std::int64_t p = 1; p <= nx; ++p) ms.xdata(p) = static_cast<double>(p - 1) * dx;
    // Places the kept lines around zero: two lines lie at -dy/2 and +dy/2, a single one at 0. The
    // interpolation at y = z = 0 then averages the lines on both sides.
    for (int j = 1; j <= nyc; ++j) ms.ydata(j) = (j - 1) * dy - (nyc - 1) * dy / 2.0;
    for (int k = 1; k <= nzc; ++k) ms.zdata(k) = (k - 1) * dz - (nzc - 1) * dz / 2.0;

    const double deltat = global_vars::global.deltat;
    const double wsp = windturb_typesnvars::gwsd.wsp;
    // Number of time steps in the scaling window: 600 s at a step of 0.5 s gives 1200 samples. A
    // step of zero, a window shorter than two steps or one too long for int leads to n_t = 0 and
    // so to the error below.
    const double window = deltat > 0.0 ? (t_end - t_start) / deltat : 0.0;
    const int n_t = window >= 2.0 && window < 2.0e9 ? static_cast<int>(window) : 0;
    if (n_t < 2)
        logging::log_error_c("Mann turbulence box " + file_name(mi, 1) +
                             ": the scaling window holds fewer than two time steps - error");
    std::vector<double> center[3];
    for (int c = 1; c <= 3; ++c) {
        if (!mi.turbcomp_exist(c)) continue;
        std::vector<double>& cv = center[c - 1];
        cv.resize(static_cast<std::size_t>(n_t));
        for (int i = 1; i <= n_t; ++i) {
            const double x = (i * deltat + windturb_typesnvars::gwsd.scale_time_start) * wsp;
            // The plane number int(x / dx) + 1 is kept in floating point and
            // wrapped into the box there, so that a position far down the
            // box (a huge wind speed or start time) cannot overflow it.
            const double px = std::trunc(x / dx) + 1.0;
            int ia = 0, ib = 0;
            double frac = 0.0;
            // Only the plane indices are wrapped; px itself stays unwrapped, because the cell
            // origin (px - 1) * dx must lie next to x. For x = 25, dx = 10 and nx = 3, px is 3,
            // the origin is 20, and the planes are 3 and 1.
            repeat_axis(px, static_cast<int>(nx), ia, frac, ib);
            const farray<double, 4>& b = ms.buffer;
            cv[static_cast<std::size_t>(i - 1)] = windturb_tools::intpol_vol_cart(
                x, 0.0, 0.0, (px - 1.0) * dx, ms.ydata(1), ms.zdata(1), dx, dy, dz, b(c, ia, 1, 1), b(c, ia, 1, nzc),
                b(c, ia, nyc, nzc), b(c, ia, nyc, 1), b(c, ib, 1, 1), b(c, ib, 1, nzc), b(c, ib, nyc, nzc),
                b(c, ib, nyc, 1));
        }
        double mean = 0.0, var = 0.0, sd = 0.0;
        windturb_tools::meanvarstdev(cv, mean, var, sd);
        // Saved before the second call overwrites mean. The query subtracts this level from the
        // box values, so the fluctuations average to zero over the centre-line samples of the
        // window.
        ms.turb_mean_level(c) = mean;
        for (double& x : cv) x -= mean;
        windturb_tools::meanvarstdev(cv, mean, var, sd);
        factor_rule(mi, ms, c, var);
    }
    // A target of zero is left out: f would become 0, all factors would vanish, and the next round
    // would end the run for lack of variance. The samples in center are already free of their mean
    // but not yet scaled, as horizontal_speed expects.
    if (windturb_typesnvars::gwsd.horizontal_input && ms.var_target(1) != 0.0) {
        std::vector<double> wsphor(static_cast<std::size_t>(n_t));
        horizontal_correction(mi, ms, [&]() {
            for (std::size_t i = 0; i < wsphor.size(); ++i)
                wsphor[i] = horizontal_speed(mi, ms, center[0].empty() ? 0.0 : center[0][i],
                                             center[1].empty() ? 0.0 : center[1][i],
                                             center[2].empty() ? 0.0 : center[2][i]);
            double mean = 0.0, var = 0.0, sd = 0.0;
            windturb_tools::meanvarstdev(wsphor, mean, var, sd);
            return var;
        });
    }
    // The release is needed: turb_mann_init allocates the query buffer only when it finds none
    // allocated, and this one holds just the centre lines.
    ms.buffer.deallocate();
    ms.xdata.deallocate();
    ms.ydata.deallocate();
    ms.zdata.deallocate();
}

void entire_box_method(mann_input_type& mi, mann_runtime_type& ms) {
    const std::int64_t nx = mi.box_points(1), ny = mi.box_points(2), nz = mi.box_points(3);
    const std::int64_t nyz = ny * nz;
    units::write_line(6, "Using scale method 2, Entire-box");
    const int p = planes_per_pass(mi);
    ms.buffer_planes = p;
    ms.buffer_ny = static_cast<int>(ny);
    ms.buffer_nz = static_cast<int>(nz);
    // One read pass of the three components; never more planes than the box has.
    ms.buffer.allocate(3, std::min<std::int64_t>(p, nx), ny, nz);
    const double npoints = static_cast<double>(nx) * static_cast<double>(nyz);
    int unit[3] = {0, 0, 0};
    for (int c = 1; c <= 3; ++c) {
        if (!mi.turbcomp_exist(c)) continue;
        unit[c - 1] = open_component(mi, c);
        double ave = 0.0, var = 0.0;
        // Each pass adds the sum of its plane means, and the division by nx afterwards turns this
        // into the mean over the whole box, however unevenly the planes are split over the passes.
        read_in_passes(mi, unit[c - 1], [&](std::int64_t, std::int64_t, const std::vector<float>& v) {
            double sum = 0.0;
            for (float x : v) sum += x;
            ave += sum / static_cast<double>(nyz);
        });
        ave /= static_cast<double>(nx);
        // The file is read a second time because the deviations need the mean of the whole box,
        // and that is known only after the first reading.
        read_in_passes(mi, unit[c - 1], [&](std::int64_t, std::int64_t, const std::vector<float>& v) {
            std::vector<double> d(v.size());
            for (std::size_t i = 0; i < v.size(); ++i) d[i] = v[i] - ave;
            var += windturb_tools::squaresum(d);
        });
        // This is the sample variance, with one less than the number of points as divisor; a box
        // of a single point gives zero, which factor_rule refuses.
        var = npoints > 1.0 ? var / (npoints - 1.0) : 0.0;
        ms.turb_mean_level(c) = ave;
        factor_rule(mi, ms, c, var);
    }
    if (windturb_typesnvars::gwsd.horizontal_input && ms.var_target(1) != 0.0) {
        // Every grid point's horizontal speed, pass by pass over all components in use.
        auto sweep = [&](const std::function<void(double)>& fn) {
            // The component files stay open from the loop above, and each sweep reads them again
            // from the first plane. All components of a pass are loaded before fn is called, since
            // the speed at a point needs them together.
            std::vector<float> v[3];
            std::int64_t planes_left = nx, first = 1;
            const std::int64_t pass = ms.buffer.size(2);
            while (planes_left > 0) {
                const std::int64_t planes = std::min(pass, planes_left);
                for (int c = 1; c <= 3; ++c) {
                    if (!mi.turbcomp_exist(c)) continue;
                    v[c - 1].resize(static_cast<std::size_t>(planes * nyz));
                    read_values(unit[c - 1], (first - 1) * nyz, planes * nyz, v[c - 1].data());
                    for (std::int64_t q = 1; q <= planes; ++q)
                        for (std::int64_t j = 1; j <= ny; ++j)
                            for (std::int64_t k = 1; k <= nz; ++k)
                                ms.buffer(c, q, j, k) =
                                    v[c - 1][static_cast<std::size_t>((q - 1) * nyz + (j - 1) * nz + k - 1)];
                }
                for (std::int64_t q = 1; q <= planes; ++q)
                    for (std::int64_t j = 1; j <= ny; ++j)
                        for (std::int64_t k = 1; k <= nz; ++k) {
                            double w[3];
                            for (int c = 1; c <= 3; ++c)
                                w[c - 1] = mi.turbcomp_exist(c) ? ms.buffer(c, q, j, k) - ms.turb_mean_level(c) : 0.0;
                            fn(horizontal_speed(mi, ms, w[0], w[1], w[2]));
                        }
                first += planes;
                planes_left -= planes;
            }
        };
        // Every round sweeps the box twice, once for the mean and once for the squared deviations,
        // so a correction of three rounds reads each component file six more times.
        horizontal_correction(mi, ms, [&]() {
            double mean = 0.0, var = 0.0;
            sweep([&](double h) { mean += h; });
            mean /= npoints;
            sweep([&](double h) { var += (h - mean) * (h - mean); });
            return npoints > 1.0 ? var / (npoints - 1.0) : 0.0;
        });
    }
    // The units can be closed only now, because the sweeps read from them until the correction has
    // converged.
    for (int c = 1; c <= 3; ++c)
        if (unit[c - 1] != 0) units::close(unit[c - 1]);
    ms.buffer.deallocate();
}

bool is_power_of_two(std::int64_t n) {
    // Accepts 2 up to 524288 (2 to the power 19); a count of 1 is refused.
    for (int e = 1; e <= 19; ++e)
        if (n == (std::int64_t{1} << e)) return true;
    return false;
}

void generate_box(mann_input_type& mi, mann_runtime_type& ms) {
    create_turb_parameters_type& ctp = *mi.ctp;
    const std::int64_t nx = mi.box_points(1), ny = mi.box_points(2), nz = mi.box_points(3);
    // Room for three components, each on a grid with twice the points in both y and z: 3 * 2 * 2 =
    // 12 values for each point of the box. The generator fills this array directly, so it must be
    // allocated before the call.
    ms.data.allocate(12 * nx * ny * nz);
    ms.aa.allocate(nx * ny * nz);
    const std::string lib = std::string(stringutils::trim_trailing_blanks(ctp.generator_library));
    ctp.library_handle = dll_utils::loaddll2(lib);
    if (ctp.library_handle == 0) logging::log_error_c(lib + " could not be loaded - error!");
    genout_tools2::create_dirs_of_model_path(file_name(mi, 1));
    ctp.generator_procedure =
        reinterpret_cast<generator_procedure_type>(dll_utils::loadsymbol2(ctp.library_handle, "DoTheSimulationP"));
    if (ctp.generator_procedure == nullptr)
        logging::log_error_c("Error in turbulence generator dll \"" + lib + "\" subroutine could not open!");
    logging::log_info_c("Turbulence generation starts ...");
    ctp.generator_procedure(nx, ny, nz, static_cast<float>(nx * mi.box_spacing(1)),
                            static_cast<float>(ny * mi.box_spacing(2)), static_cast<float>(nz * mi.box_spacing(3)),
                            ctp.alpha_eps, ctp.length_scale, ctp.gamma, ctp.high_freq_comp ? -1 : 0, ctp.seed,
                            ms.data.data());
    // The result lies in ms.data, which this program owns, so the library can be unloaded before
    // the output starts. The procedure pointer must not be called after this point.
    dll_utils::closedll(ctp.library_handle);
    logging::log_info_c("Turbulence generation finished, output starts ...");
    // Copies the first ny by nz points of each plane and drops the rest of the doubled grid. With
    // ny = nz = 32 a generated plane holds 4096 values, a row 64, and 1024 values of the plane are
    // kept. The strides 4 * ny * nz and 2 * nz follow from that.
    for (int k = 1; k <= 3; ++k) {
        for (std::int64_t x = 1; x <= nx; ++x)
            for (std::int64_t y = 1; y <= ny; ++y)
                for (std::int64_t z = 1; z <= nz; ++z)
                    ms.aa((x - 1) * ny * nz + (y - 1) * nz + z) =
                        ms.data((k - 1) * 4 * nx * ny * nz + (x - 1) * 4 * ny * nz + (y - 1) * 2 * nz + z);
        const std::string name = file_name(mi, k);
        int unit = 0;
        genout_tools2::getfreeunit(unit);
        if (units::open(unit, name, units::action::write) != 0)
            logging::log_error_c("Error opening file Mann turbulence file for writing: " + name);
        // Written without any header, as the readers compute their offsets from the start of the
        // file.
        units::write_bytes(unit, ms.aa.data(), static_cast<std::size_t>(nx * ny * nz) * 4);
        units::close(unit);
    }
    ms.data.deallocate();
    ms.aa.deallocate();
}

}  // namespace

void manninput(masterfile_type*& masterfile, mann_input_type& mi) {
    line_type line;
    command_words_type words;
    bool name_given[3] = {false, false, false};
    bool dim_given[3] = {false, false, false};
    double v[5];
    for (;;) {
        // masterfile is passed by reference through the readers, so the error report at the bottom
        // takes name and line number from whatever it points to at that time.
        input_tools::next_line(masterfile, line, words);
        const std::string w1 = std::string(stringutils::trim_trailing_blanks(input_tools::word(words, 1)));
        if (w1 == "create_turb_parameters") {
            genout_tools::get_parameters(words, 2, 5, v, masterfile);
            if (!mi.ctp) mi.ctp = std::make_shared<create_turb_parameters_type>();
            if (v[0] <= 0.0) logging::log_error_c("Mann turbulence length scale must be larger than zero!");
            if (v[1] <= 0.0) logging::log_error_c("Mann turbulence alpha eps value must be larger than zero!");
            if (v[2] < 0.0) logging::log_error_c("Mann turbulence gamma value must be larger than zero!");
            mi.ctp->length_scale = static_cast<float>(v[0]);
            mi.ctp->alpha_eps = static_cast<float>(v[1]);
            mi.ctp->gamma = static_cast<float>(v[2]);
            mi.ctp->seed = input_tools::trunc_int(v[3]);
            mi.ctp->high_freq_comp = input_tools::trunc_int(v[4]) == 1;
        } else if (w1 == "filename_u" || w1 == "filename_v" || w1 == "filename_w") {
            // The last letter selects the index: u gives 1, v gives 2 and w gives 3. For box_dim
            // the same index stands for the axis, so box_dim_v sets the point count and spacing
            // along y.
            const int k = w1.back() - 'u' + 1;
            mi.windfilename(k) = input_tools::word(words, 2);
            name_given[k - 1] = true;
        } else if (w1 == "box_dim_u" || w1 == "box_dim_v" || w1 == "box_dim_w") {
            const int k = w1.back() - 'u' + 1;
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            mi.box_points(k) = input_tools::trunc_int(v[0]);
            mi.box_spacing(k) = v[1];
            dim_given[k - 1] = true;
        } else if (w1 == "std_scaling") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            mi.std_scale_u = v[0];
            mi.std_scale_v = v[1];
            mi.std_scale_w = v[2];
            // Std and factor scaling exclude each other: each command clears the values of the
            // other, so the one read last counts. turb_mann_init tests only the u value of each
            // set, which is enough because the three are set and cleared together.
            mi.factor_scale_u.reset();
            mi.factor_scale_v.reset();
            mi.factor_scale_w.reset();
            logging::log_warning_c(
                "In mann module: Std scaling applied - other scalings bypassed. Instead of using std scaling, "
                "consider the right gamma factor in mann turb");
        } else if (w1 == "factor_scaling") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            mi.factor_scale_u = v[0];
            mi.factor_scale_v = v[1];
            mi.factor_scale_w = v[2];
            mi.std_scale_u.reset();
            mi.std_scale_v.reset();
            mi.std_scale_w.reset();
            logging::log_info_c("In mann module: Factor scaling applied - other scalings bypassed");
        } else if (w1 == "scaling_method") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            const int m = input_tools::nint(v[0]);
            if (m == 1) {
                logging::log_info_c("In mann module: Scaling method based on temporal st.dev. along center line (x)");
                mi.scaling_method = 1;
            } else if (m == 2) {
                logging::log_info_c(
                    "In mann module: Scaling method based on spatial st.dev. for the entire turbulence box");
                mi.scaling_method = 2;
            } else {
                logging::log_warning_c("Turbulence scaling method not recognized - Default (center line) is applied");
                mi.scaling_method = 1;
            }
            // These warnings cover only the commands read so far; a dont_scale or factor_scaling
            // further down still takes effect, but without a warning.
            if (mi.dont_scale == 1)
                logging::log_warning_c("dont_scale has been actived - The scaling_method option is ignored!");
            if (mi.factor_scale_u)
                logging::log_warning_c("factor_scaling has been actived - The scaling_method option is ignored!");
        } else if (w1 == "dont_scale") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            logging::log_info_c("In mann module: Dont scale applied - turbulence scalings are bypassed");
            mi.dont_scale = input_tools::nint(v[0]);
        } else if (w1 == "reverse_mann_box") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            mi.reverse_mann_box = input_tools::trunc_int(v[0]) != 0;
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            break;
        } else {
            input_tools::log_line_content(masterfile);
            logging::log_error_cic("Error in command line", masterfile->line_nr,
                                   "Masterfile name: " + std::string(stringutils::trim_trailing_blanks(masterfile->name)));
        }
    }
    for (int k = 1; k <= 3; ++k) {
        // A component takes part only when both its file name and its box_dim were given. The
        // runtime loops skip the others, and horizontal_speed counts them as zero.
        if (name_given[k - 1] && dim_given[k - 1])
            mi.turbcomp_exist(k) = true;
        else
            logging::log_info_c(std::string("In mann turb: ") + comp_letter[k - 1] + "-component not used");
    }
    // Names are compared for each pair, also when a box_dim is missing, because one file serving
    // two components would make them identical. The comparison is by text, before fix_path has
    // been applied.
    static const int pairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};
    for (const auto& pr : pairs) {
        const int a = pr[0], b = pr[1];
        if (!(name_given[a - 1] && name_given[b - 1])) continue;
        if (file_name(mi, a) == file_name(mi, b)) {
            logging::log_info_c(std::string("Filename ") + comp_lower[a - 1] + ": " + file_name(mi, a));
            logging::log_info_c(std::string("Filename ") + comp_lower[b - 1] + ": " + file_name(mi, b));
            logging::log_error_c(std::string("Turbulence filename ") + comp_lower[a - 1] + " equals filename " +
                                 comp_lower[b - 1]);
        }
    }
    // All three dimensions are required even if a component is not used, because each one
    // describes an axis of the common grid.
    if (dim_given[0] && dim_given[1] && dim_given[2])
        logging::log_info_c("Mann commands read with succes");
    else
        logging::log_error_c("Not all needed Mann commands present - error");
}

void turb_mann_verify_file(mann_input_type& mi, mann_runtime_type& ms) {
    // The names are replaced in place, so later openings, messages and the check in
    // close_turb_mann all use the resolved path.
    for (int k = 1; k <= 3; ++k) mi.windfilename(k) = path_utils::fix_path("", mi.windfilename(k));
    bool generate = false;
    for (int k = 1; k <= 3; ++k) {
        if (!mi.turbcomp_exist(k)) continue;
        const std::string name = file_name(mi, k);
        logging::log_info_c("Opening turbulence file " + name);
        if (filesystem_tools::file_exists(name)) continue;
        // A missing file is an error unless create_turb_parameters was given, which makes it the
        // request to generate the box.
        if (!mi.ctp) logging::log_error_c("Turbulence file " + input_tools::shown_name(name) + " does not exist");
        logging::log_info_c("Turbulence file " + name + " does not exist");
        for (int a = 1; a <= 3; ++a)
            if (!is_power_of_two(mi.box_points(a)))
                logging::log_error_c("Error in turbulence box dimensions. Value must be a power of 2.");
        generate = true;
        // One missing component is enough, as generate_box writes all three files in one go and
        // thus keeps them from the same simulation.
        break;
    }
    if (generate) generate_box(mi, ms);
}

void turb_mann_init(mann_input_type& mi, mann_runtime_type& ms, double ti, double t_end, double t_start) {
    logging::log_info_c("Initialization of Mann turbulence");
    turb_mann_verify_file(mi, ms);
    const std::int64_t nx = mi.box_points(1), ny = mi.box_points(2), nz = mi.box_points(3);
    const double dx = mi.box_spacing(1), dy = mi.box_spacing(2), dz = mi.box_spacing(3);
    const double wsp = windturb_typesnvars::gwsd.wsp;
    if (nx < 1 || ny < 1 || nz < 1)
        logging::log_error_c("Mann turbulence box " + file_name(mi, 1) + ": the point counts must be positive - error");
    // A component file shorter than its box ends the run as its reading would,
    // before the buffers of the box (sized by the point counts) are made.
    for (int k = 1; k <= 3; ++k) {
        if (!mi.turbcomp_exist(k)) continue;
        // With an error code the size query does not throw. If the size cannot be found the check
        // is passed over, and opening or reading the file reports the problem. Files longer than
        // the box are accepted.
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(file_name(mi, k), ec);
        const double need = 4.0 * static_cast<double>(nx) * static_cast<double>(ny) * static_cast<double>(nz);
        if (!ec && static_cast<double>(bytes) < need) {
            input_tools::log_text("*** ERROR *** Mann turbulence box file " + file_name(mi, k) + " holds " +
                                  std::to_string(bytes) + " bytes; a box of " + std::to_string(nx) + " x " +
                                  std::to_string(ny) + " x " + std::to_string(nz) +
                                  " points needs 4 bytes for each point");
            logging::log_error_cic("Error reading mann turbulence:", units::iostat_end, "end of file");
        }
    }
    // Time for the whole box to pass at the mean wind speed: 8192 planes of 0.7 m at 10 m/s last
    // 573 s. After that the planes repeat.
    const double box_time = static_cast<double>(nx) * dx / wsp;
    if (t_end > box_time)
        logging::log_info_cic(" Mann turb. box shorter than required - turbulence is reused after every",
                              static_cast<int>(box_time), "seconds");

    // Fixed factors need no statistics of the box, so the files are not scanned. If both commands
    // were given, factor_scaling wins. The mean level is zero here, so any mean in the files stays
    // in the wind.
    if (mi.dont_scale == 1 || mi.factor_scale_u) {
        if (mi.factor_scale_u)
            ms.scale_factor = vec3{*mi.factor_scale_u, *mi.factor_scale_v, *mi.factor_scale_w};
        else
            ms.scale_factor = vec3{1.0, 1.0, 1.0};
        ms.turb_mean_level = vec3{0.0, 0.0, 0.0};
    } else {
        if (mi.std_scale_u) {
            // The v and w values are ratios to the u standard deviation. With ti = 0.1, wsp = 10
            // and std values 1.2, 0.8 and 0.5, sigma is 1.2 and the target variances are 1.44,
            // 0.9216 and 0.36.
            const double sigma = *mi.std_scale_u * ti * wsp;
            ms.var_target(1) = sigma * sigma;
            ms.var_target(2) = *mi.std_scale_v * *mi.std_scale_v * sigma * sigma;
            ms.var_target(3) = *mi.std_scale_w * *mi.std_scale_w * sigma * sigma;
        } else {
            // Only the u target is needed here, since factor_rule gives v and w the factor of u.
            ms.var_target(1) = (ti * wsp) * (ti * wsp);
            logging::log_info_cd("In mann, var_target(1)=", ms.var_target(1));
        }
        if (mi.scaling_method == 2)
            entire_box_method(mi, ms);
        else
            centre_line_method(mi, ms, t_end, t_start);
    }
    logging::log_info_c("In Mann module:");
    logging::log_info_cd("Scale factor u=", ms.scale_factor(1));
    logging::log_info_cd("Scale factor v=", ms.scale_factor(2));
    logging::log_info_cd("Scale factor w=", ms.scale_factor(3));

    // The scaling methods release their own buffer, so after them this branch sets up the one for
    // the query. A buffer that already exists is kept with its size and window.
    if (!ms.buffer.allocated()) {
        ms.buffer_ny = static_cast<int>(ny);
        ms.buffer_nz = static_cast<int>(nz);
        const int p = planes_per_pass(mi);
        // A box of 8192 planes with 32 by 32 points is below the 48828 planes that fit, so it is
        // loaded once and never refilled. A box with exactly p planes still takes the window
        // branch.
        if (p > nx) {
            ms.buffer_planes = static_cast<int>(nx);
            ms.whole_box_buffered = true;
        } else {
            ms.buffer_planes = p;
            // Puts the empty window at planes 1 - p to 0. A query at plane 1 then lies above the
            // refill limit of -2 in get_turb_mann and loads real data before the first
            // interpolation.
            ms.buffer_start = 1.0 - p;
            ms.whole_box_buffered = false;
        }
        ms.buffer.allocate(3, ms.buffer_planes, ny, nz);
        ms.xdata.allocate(ms.buffer_planes);
        ms.ydata.allocate(ny);
        ms.zdata.allocate(nz);
    }
    // Needed here because get_turb_mann does no refill for a fully buffered box. The first plane
    // stored need not be plane 1; buffer_start records the shift.
    if (ms.whole_box_buffered) turb_mann_new_buffer(mi, ms, 1);
    // Both axes are centred on zero: 32 points spaced 4 m apart give ydata from 62 down to -62 and
    // zdata from -62 up to 62.
    for (std::int64_t j = 1; j <= ny; ++j) ms.ydata(j) = (ny - 1) * dy / 2.0 - (j - 1) * dy;
    for (std::int64_t k = 1; k <= nz; ++k) ms.zdata(k) = -(nz - 1) * dz / 2.0 + (k - 1) * dz;
}

void turb_mann_new_buffer(mann_input_type& mi, mann_runtime_type& ms, int plane) {
    const std::int64_t nx = mi.box_points(1), ny = mi.box_points(2), nz = mi.box_points(3);
    const std::int64_t nyz = ny * nz;
    const double dx = mi.box_spacing(1);
    const int p = ms.buffer_planes;
    // Number of planes kept on the side the query has already passed: one rotor diameter plus a
    // plane, at most half the buffer. Points spread over the rotor then fall in the same window
    // instead of forcing a refill in turn.
    const int m = std::min(p / 2, static_cast<int>(global_vars::global.max_rotor_diameter / dx + 1.0));
    // The plane number grows with time for a reversed box and falls otherwise, so the bulk of the
    // window lies on the side still to come. With p = 1000 and m = 50, plane 2000 of a reversed
    // box gives planes 1950 to 2949, and plane -20 of a normal one gives -970 to 29.
    ms.buffer_start = mi.reverse_mann_box ? static_cast<double>(plane) - m : static_cast<double>(plane) + m - p;
    const std::int64_t start = static_cast<std::int64_t>(ms.buffer_start);
    const std::int64_t count = p * nyz;
    std::vector<float> v(static_cast<std::size_t>(count));
    for (int k = 1; k <= 3; ++k) {
        if (!mi.turbcomp_exist(k)) continue;
        const int unit = open_component(mi, k);
        const std::int64_t n = file_values(unit);
        std::int64_t first = 0;  // 0-based value offset
        if (mi.reverse_mann_box) {
            const std::int64_t q = utils::modulus_r_int(static_cast<int>(nx + start), 1, static_cast<int>(nx));
            first = (q - 1) * nyz;
        } else if (n > 0) {
            // Plane numbers may be zero or negative, and the remainder then keeps the negative
            // sign, so n is added. With 8192 planes in the file, start = -970 leads to a remainder
            // of -971 planes and so to an offset of 7221 planes.
            first = (nyz * (start - 1)) % n;
            if (first < 0) first += n;
        }
        // The file is circular along x: what runs past its end comes from its start.
        const std::int64_t head = std::max<std::int64_t>(0, std::min(count, n - first));
        // One wrap is enough: the buffer never has more planes than the box, and turb_mann_init
        // has refused files shorter than the box.
        if (head > 0) read_values(unit, first, head, v.data());
        if (count > head) read_values(unit, 0, count - head, v.data() + head);
        for (int q = 1; q <= p; ++q)
            for (std::int64_t j = 1; j <= ny; ++j)
                for (std::int64_t i = 1; i <= nz; ++i)
                    ms.buffer(k, q, j, i) = v[static_cast<std::size_t>((q - 1) * nyz + (j - 1) * nz + i - 1)];
        units::close(unit);
    }
    for (int q = 1; q <= p; ++q) ms.xdata(q) = (q - 1 + ms.buffer_start - 1) * dx;
}

void repeat_axis(double x, int n, int& i0, double& frac, int& i1) {
    // Wraps a 1-based position into a period of n planes and returns the two planes around it. For
    // n = 10, x = 0.5 becomes 10.5, so i0 = 10, frac = 0.5 and i1 = 1: the last plane is blended
    // with the first.
    const double c = x - 1.0;
    double g = c - n * std::floor(c / n) + 1.0;
    // Also catches a NaN, since the negated comparison is then true; converting one to int would
    // be undefined.
    if (!(g >= 1.0) || g >= n + 1.0) g = 1.0;  // rounding at the period boundary
    i0 = static_cast<int>(std::floor(g));
    frac = g - i0;
    if (i0 > n) i0 = n;
    i1 = i0 % n + 1;
}

void mirror_axis(double x, std::int64_t n, int& i0, double& frac, int& i1) {
    // With one line the period below would be zero and the division by it invalid.
    if (n <= 1) {  // a single grid line: constant across the axis
        i0 = i1 = 1;
        frac = 0.0;
        return;
    }
    // Folds the position back and forth between 1 and n, with a period of 2 * (n - 1). For n = 5
    // the period is 8: x = 6 comes back as 4 and x = 0 as 2, so points outside the box see its
    // mirror image without a jump at the edge.
    const double per = 2.0 * static_cast<double>(n - 1);
    const double c = x - 1.0;
    double h = static_cast<double>(n - 1) - std::abs((c - per * std::floor(c / per)) - static_cast<double>(n - 1)) + 1.0;
    if (!(h >= 1.0)) h = 1.0;
    if (h > static_cast<double>(n)) h = static_cast<double>(n);
    i0 = static_cast<int>(std::floor(h));
    // Rounding up instead of adding one keeps i1 within n: on a grid line, the last included, both
    // indices are equal and frac is zero.
    i1 = static_cast<int>(std::ceil(h));
    frac = h - i0;
}

void get_turb_mann(const vec3& posm, mann_input_type& mi, mann_runtime_type& ms, vec3& turb) {
    const double dx = mi.box_spacing(1), dy = mi.box_spacing(2), dz = mi.box_spacing(3);
    const int ny = ms.buffer_ny, nz = ms.buffer_nz;
    // Distance the mean wind has covered, less the position along the wind, so a pattern seen at x
    // = 0 now is seen at x = 10 one second later at 10 m/s.
    const double s = global_vars::global.time * windturb_typesnvars::gwsd.wsp - posm(1);
    const double half_y = static_cast<float>(ny - 1) * 0.5f;
    const double half_z = static_cast<float>(nz - 1) * 0.5f;
    double ix = 0.0, iy = 0.0;
    // For s = 40 and dx = 2 a reversed box is read at plane 21, a normal one at plane -19.
    // Reversal mirrors y together with x, which amounts to a half turn of the sampling point about
    // the z axis.
    if (mi.reverse_mann_box) {
        ix = s / dx + 1.0;
        iy = half_y - posm(2) / dy + 1.0;
    } else {
        ix = 1.0 - s / dx;
        iy = posm(2) / dy + half_y + 1.0;
    }
    const double iz = posm(3) / dz + half_z + 1.0;
    // The upper limit stays clear of the last planes, so the plane after ix is still inside the
    // window. Further on, repeat_axis would wrap from the end of the window to its start, and
    // those planes are not neighbours in the box.
    if (!ms.whole_box_buffered &&
        (ms.refill_needed || ix > ms.buffer_start + ms.buffer_planes - 3 || ix < ms.buffer_start)) {
        logging::log_info_cd("In mann turb - reading new buffer, posM(1)=", posm(1));
        turb_mann_new_buffer(mi, ms, input_tools::trunc_int(ix));
        ms.refill_needed = false;
    }
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0, z0 = 0, z1 = 0;
    double fx = 0.0, fy = 0.0, fz = 0.0;
    // Shifts the plane number so that buffer_start becomes index 1. For a fully buffered box the
    // period equals the box length, so the wrap reproduces the repeating box; for a window the
    // refill above keeps the position inside.
    repeat_axis(ix - (ms.buffer_start - 1.0), ms.buffer_planes, x0, fx, x1);
    mirror_axis(iy, ny, y0, fy, y1);
    mirror_axis(iz, nz, z0, fz, z1);
    const farray<double, 4>& b = ms.buffer;
    const bool all = mi.turbcomp_exist(1) && mi.turbcomp_exist(2) && mi.turbcomp_exist(3);
    if (all) {
        auto corner = [&](int x, int y, int z) { return vec3{b(1, x, y, z), b(2, x, y, z), b(3, x, y, z)}; };
        const vec3 val = windturb_tools::trilinear_intpol_unit_cart_vec(
            fx, fy, fz, corner(x0, y0, z0), corner(x0, y0, z1), corner(x0, y1, z1), corner(x0, y1, z0),
            corner(x1, y0, z0), corner(x1, y0, z1), corner(x1, y1, z1), corner(x1, y1, z0));
        // The mean level is removed before scaling, in the same order as in the scaling methods,
        // so the factors found there hold here.
        for (int k = 1; k <= 3; ++k) turb(k) = (val(k) - ms.turb_mean_level(k)) * ms.scale_factor(k);
    } else {
        for (int k = 1; k <= 3; ++k) {
            // The entry of a component not in use is left as the caller passed it, so turb needs a
            // defined value before the call.
            if (!mi.turbcomp_exist(k)) continue;
            const double val = windturb_tools::trilinear_intpol_unit_cart(
                fx, fy, fz, b(k, x0, y0, z0), b(k, x0, y0, z1), b(k, x0, y1, z1), b(k, x0, y1, z0), b(k, x1, y0, z0),
                b(k, x1, y0, z1), b(k, x1, y1, z1), b(k, x1, y1, z0));
            turb(k) = (val - ms.turb_mean_level(k)) * ms.scale_factor(k);
        }
    }
}

void close_turb_mann(mann_input_type& mi) {
    for (int k = 1; k <= 3; ++k)
        // A unit a refill closed may since serve another file: close only our own.
        if (mi.turbcomp_exist(k) && mi.buffer_unit(k) != 0 && units::is_open(mi.buffer_unit(k)) &&
            units::name(mi.buffer_unit(k)) == file_name(mi, k))
            units::close(mi.buffer_unit(k));
}

}  // namespace windturb_mann
