// The clamped tower of tests/data/physics as a host of the time loop runs it:
// the model without gravity, a host file that pushes the tower's top with a
// constant force from rest and writes the top's position every step, and
// the frequency and rest position of the response found by a least-squares
// sinusoid. With the closed forms of the uniform cantilever and of the
// trapezoidal rule that the host's Newmark settings make.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/force_class.h"
#include "tests/support/host_model.h"
#include "tests/support/test_data.h"
#include "tests/support/test_files.h"

namespace clamped_tower {

// Data of tests/data/physics/tower_st.dat and clamped_tower.wmx: a uniform
// tower of 20 m in 10 elements, EI = 2e8 N m2 about both axes, 100 kg/m;
// the top is node 11 of main body "tower", the end of its element 10.
constexpr double length = 20.0;
constexpr double mass_per_length = 100.0;
constexpr double ei = 2.0e11 * 1.0e-3;
constexpr double two_pi = 6.283185307179586;

// First root beta*L of the clamped-free beam, 1 + cos(bL) cosh(bL) = 0.
constexpr double cantilever_root1 = 1.8751040687119611;

// Euler-Bernoulli cantilever, first bending frequency [Hz].
inline double cantilever_first_frequency() {
    return cantilever_root1 * cantilever_root1 / (two_pi * length * length) * std::sqrt(ei / mass_per_length);
}

// Static deflection of the cantilever's free end under an end force [m].
inline double cantilever_end_deflection(double force) { return force * length * length * length / (3.0 * ei); }

// The trapezoidal rule (Newmark beta 1/4, gamma 1/2) integrates an undamped
// mode of frequency f [Hz] without damping at (2 / dt) atan(pi f dt) / (2 pi).
inline double trapezoidal_frequency(double f, double dt) {
    return 2.0 / dt * std::atan(0.5 * two_pi * f * dt) / two_pi;
}

// The model text with "gravity 0.0;" after the line "nbodies 1;" of every
// main body of one body.
inline std::string without_gravity(std::string model) {
    const std::string what = "    nbodies 1;\n";
    for (std::size_t at = model.find(what); at != std::string::npos; at = model.find(what, at + what.size() + 17))
        model.replace(at, what.size(), what + "    gravity 0.0;\n");
    return model;
}

// The physics models copied into the folder, and the clamped tower without
// gravity written there as `name`; returns the folder.
inline std::string copy_models(const std::filesystem::path& folder, const std::string& name) {
    std::filesystem::copy(std::filesystem::path(test_support::test_data_dir()) / "physics", folder,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
    const std::string model = without_gravity(test_support::read_file((folder / "clamped_tower.wmx").string()));
    std::ofstream((folder / name).string(), std::ios::binary) << model;
    return folder.string();
}

// The host's file: the simulation from rest to time_stop in steps of dt by
// the trapezoidal rule with tight convergence limits, a constant force
// (fx, fy) N in global axes on the tower's top, and the time and the top's
// global position (x, y, z) every step in the text file <result>.dat.
inline std::string host_file(double time_stop, double dt, double fx, double fy, const std::string& result) {
    auto num = [](double v) {
        std::ostringstream s;
        s.precision(17);
        s << v;
        return s.str();
    };
    return "begin simulation;\n  time_stop " + num(time_stop) +
           ";\n  convergence_limits 1e-4 1e-12 1e-12;\n  begin newmark;\n    deltat " + num(dt) +
           ";\n    beta 0.25;\n    gamma 0.5;\n  end newmark;\nend simulation;\n"
           "begin force;\n  begin base;\n    name push;\n    mbdy tower;\n    node 11;\n    force " +
           num(fx) + " " + num(fy) +
           " 0.0;\n  end base;\nend force;\n"
           "begin output;\n  filename ./" +
           result + ";\n  general time;\n  mbdy state pos tower 10 1.0 global;\nend output;\nexit;\n";
}

// The host's reader of the force block.
inline void read_force_block(const std::string& block, masterfile_type*& mf) {
    if (block == "force") force_class::force_class_input(mf);
}

// A model file read by the model reader and run with the host's file through
// the time loop, both in `folder`, the current folder restored after.
inline void run(const std::string& folder, const std::string& model, const std::string& host) {
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    multibodyproto::readinput(model);
    test_support::run_host(host, read_force_block);
    std::filesystem::current_path(saved);
}

// x(t) = offset + amplitude cos(omega t + phase): the least-squares sinusoid.
struct sinusoid {
    double frequency = 0.0;  // [Hz]
    double offset = 0.0;
    double amplitude = 0.0;
    double phase = 0.0;
    double rms_residual = 0.0;
    double at(double t) const { return offset + amplitude * std::cos(two_pi * frequency * t + phase); }
};

// The offset and the two amplitudes of cos and sin at circular frequency w
// that fit the samples best, and the sum of the squared residuals.
inline double fit_at(const std::vector<double>& t, const std::vector<double>& x, double w, double coef[3]) {
    double a[3][3] = {}, r[3] = {};
    for (std::size_t k = 0; k < t.size(); ++k) {
        const double f[3] = {1.0, std::cos(w * t[k]), std::sin(w * t[k])};
        for (int i = 0; i < 3; ++i) {
            r[i] += f[i] * x[k];
            for (int j = 0; j < 3; ++j) a[i][j] += f[i] * f[j];
        }
    }
    // Gaussian elimination of the 3 x 3 normal equations.
    for (int p = 0; p < 3; ++p)
        for (int i = p + 1; i < 3; ++i) {
            const double m = a[i][p] / a[p][p];
            for (int j = p; j < 3; ++j) a[i][j] -= m * a[p][j];
            r[i] -= m * r[p];
        }
    for (int i = 2; i >= 0; --i) {
        double s = r[i];
        for (int j = i + 1; j < 3; ++j) s -= a[i][j] * coef[j];
        coef[i] = s / a[i][i];
    }
    double ss = 0.0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const double e = x[k] - coef[0] - coef[1] * std::cos(w * t[k]) - coef[2] * std::sin(w * t[k]);
        ss += e * e;
    }
    return ss;
}

// The sinusoid that fits the samples best, its frequency searched (golden
// section) within 5 % of a first estimate from the mean period between the
// crossings of the mean value.
inline sinusoid fit_sinusoid(const std::vector<double>& t, const std::vector<double>& x) {
    sinusoid s;
    if (t.size() < 8) return s;
    double mean = 0.0;
    for (double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    std::vector<double> crossings;
    for (std::size_t k = 1; k < t.size(); ++k) {
        const double a = x[k - 1] - mean, b = x[k] - mean;
        if ((a < 0.0) != (b < 0.0)) crossings.push_back(t[k - 1] + (t[k] - t[k - 1]) * a / (a - b));
    }
    if (crossings.size() < 3) return s;
    const double guess = 0.5 * static_cast<double>(crossings.size() - 1) / (crossings.back() - crossings.front());
    double lo = 0.95 * two_pi * guess, hi = 1.05 * two_pi * guess;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double coef[3];
    double w1 = hi - g * (hi - lo), w2 = lo + g * (hi - lo);
    double r1 = fit_at(t, x, w1, coef), r2 = fit_at(t, x, w2, coef);
    while (hi - lo > 1e-12 * hi) {
        if (r1 < r2) {
            hi = w2, w2 = w1, r2 = r1;
            w1 = hi - g * (hi - lo);
            r1 = fit_at(t, x, w1, coef);
        } else {
            lo = w1, w1 = w2, r1 = r2;
            w2 = lo + g * (hi - lo);
            r2 = fit_at(t, x, w2, coef);
        }
    }
    const double w = 0.5 * (lo + hi);
    s.rms_residual = std::sqrt(fit_at(t, x, w, coef) / static_cast<double>(t.size()));
    s.frequency = w / two_pi;
    s.offset = coef[0];
    s.amplitude = std::hypot(coef[1], coef[2]);
    s.phase = std::atan2(-coef[2], coef[1]);
    return s;
}

// Time and one column (1 time, 2 to 4 the top's x, y, z) of the result rows.
inline void columns(const std::vector<std::vector<double>>& rows, int column, std::vector<double>& t,
                    std::vector<double>& x) {
    t.clear();
    x.clear();
    for (const auto& r : rows) {
        if (static_cast<int>(r.size()) < column) continue;
        t.push_back(r[0]);
        x.push_back(r[column - 1]);
    }
}

}  // namespace clamped_tower
