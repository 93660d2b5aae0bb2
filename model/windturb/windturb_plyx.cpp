/*
 * Reads three velocity-component files on a polar grid, scales them to the requested turbulence
 * intensity and interpolates the wind fluctuation at a point. The order is plyxinput,
 * turb_plyx_init, get_turb_plyx for the points of the run, then close_turb_plyx; they share the
 * input in tfid and the run-time state in tfod. The initialisation goes through each file in full
 * for the statistics of its centre series, then reopens it to fill the first buffer. From then on
 * the files stay open and are read only forwards, as look-ups at later times move the buffer on.
 */
#include "model/windturb/windturb_plyx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "filesystem_tools.h"
#include "logging.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/windturb/windturb_tools.h"
#include "model/windturb/windturb_typesnvars.h"

turb_plyx_input_type windturb_plyx::tfid;
turb_plyx_runtime_type windturb_plyx::tfod;

namespace windturb_plyx {

namespace {

constexpr float correction_tolerance = 1.0e-4f;
// The correction settles in a few repetitions; one that has not settled by
// then chases the rounding noise of a turbulence too weak for single precision.
constexpr int max_corrections = 100;

std::string file_name(int k) { return std::string(stringutils::trim_trailing_blanks(tfid.windfilename(k))); }

// Refuses a file that cannot serve the run, naming it.
[[noreturn]] void refuse(int k, const std::string& why) {
    logging::log_error_c("Plyx turbulence file " + file_name(k) + ": " + why);
}

// Opens the file of component k as a byte stream; a missing file ends the run.
// The name is resolved first, so that a name the line reader lower-cased
// still finds its file.
void open_component(int k) {
    const std::string name = path_utils::fix_path("", file_name(k));
    if (!filesystem_tools::file_exists(name)) logging::log_error_c("Error opening " + input_tools::shown_name(file_name(k)));
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::read) != 0) logging::log_error_c("Error opening " + file_name(k));
    // Kept because turb_plyx_new_buffer reads on from this unit during the run and close_turb_plyx
    // releases it.
    tfid.buffer_unit(k) = unit;
}

void read_or_stop(int k, void* bytes, std::size_t n) {
    if (units::read_bytes(tfid.buffer_unit(k), bytes, n) != 0)
        refuse(k, "the file ends before its header and time steps are complete");
}

struct header_type {
    std::int16_t ia[5] = {0, 0, 0, 0, 0};  // nst, nat, nvt, n2t, ifak
    std::vector<float> radii;
    float sa[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // dtt, ut, tit, l1
};

// Reads the header of component k from the start of its open file.
header_type read_header(int k) {
    // The layout is 10 skipped bytes, a 40-byte title, five 16-bit integers, nst radii and four
    // 32-bit reals, so the first record starts after 76 + 4 nst bytes, 116 for ten radii. Bytes go
    // straight into memory, so the file must have the byte order of the machine.
    header_type h;
    std::int16_t skip[5];
    read_or_stop(k, skip, sizeof skip);
    char title[40];
    read_or_stop(k, title, sizeof title);
    tfod.title.assign(title, sizeof title);
    read_or_stop(k, h.ia, sizeof h.ia);
    if (h.ia[0] < 1) refuse(k, "the number of radial positions must be at least 1");
    h.radii.resize(static_cast<std::size_t>(h.ia[0]));
    read_or_stop(k, h.radii.data(), h.radii.size() * 4);
    // The rings lie outside the centre and outside each other: the look-up
    // searches them in order and divides by the width of a ring.
    float inner = 0.0f;
    for (float r : h.radii) {
        if (!(std::isfinite(r) && r > inner)) refuse(k, "the radii must increase outwards from the centre");
        inner = r;
    }
    read_or_stop(k, h.sa, sizeof h.sa);
    return h;
}

// Reads one time step record of component k into `disk`.
bool read_record(int k, std::vector<std::int16_t>& disk) {
    // The size of disk sets how much is read, so it must hold nvt values. A short record returns
    // false and leaves the message to the caller.
    return units::read_bytes(tfid.buffer_unit(k), disk.data(), disk.size() * 2) == 0;
}

void log_header(int a) {
    auto text = [](const char* label, const std::string& v) { input_tools::log_line(ffmt::line() << label << v); };
    auto integer = [](const char* label, int v) { input_tools::log_line(ffmt::line() << label << v); };
    auto real = [](const char* label, double v) { input_tools::log_line(ffmt::line() << label << v); };
    text("Filename:               ", file_name(a));
    text("Txt:                    ", tfod.title);
    integer("Antal tidsserier:       ", tfod.nvt(a));
    integer("Antal step i tidsserier:", tfod.n2t(a));
    real("Tidsskridt (sek):       ", tfod.dtt(a));
    real("Middelvind i fil (m/s): ", tfod.ut(a));
    real("Middelvind \xEF\xBF\xBDnsket (m/s):", windturb_typesnvars::gwsd.wsp);
    real("Turbulensint:           ", tfod.tit(a));
    real("Laengdescala (m):       ", tfod.l1(a));
    integer("Skalering af int. vind: ", tfod.ifak(a));
    integer("Antal azimuthpos:       ", tfod.nat(a));
    integer("Antal radielle pos:     ", tfod.nst(a));
    input_tools::log_text("Placeret i radierne (m) ");
    for (int r = 1; r <= tfod.nst(a) + 1; ++r) input_tools::log_line(ffmt::line() << static_cast<double>(tfod.rst(a, r)));
}

// A scale factor beyond single precision would turn every look-up into no number.
void check_scale_factor(int k) {
    if (!std::isfinite(tfod.scale_factor(k)))
        refuse(k, "the scale factor of the turbulence is out of range - check std_scaling, tint and wsp");
}

// Buffered steps s .. buffer_steps of component k from the next records of its file.
void fill_steps(int k, int first_step) {
    const int nvt = tfod.nvt(k);
    std::vector<std::int16_t> disk(static_cast<std::size_t>(nvt));
    const float ifak = static_cast<float>(tfod.ifak(k));
    for (int s = first_step; s <= tfod.buffer_steps; ++s) {
        if (!read_record(k, disk))
            logging::log_error_c("Error reading plyx turbulence file " + file_name(k) +
                                 ": the file ends inside the run");
        // Value m of the record becomes point m of the step, the layout buf_pos relies on. The
        // division is in single precision as in the statistics pass, so mean level and scale
        // factor fit the buffered values. A stored 1234 with ifak 100 gives 12.34 m/s.
        for (int m = 1; m <= nvt; ++m)
            tfod.bufp(k, (s - 1) * nvt + m) = static_cast<double>(static_cast<float>(disk[m - 1]) / ifak);
    }
}

}  // namespace

// A repeated command replaces the earlier value, and without std_scaling the defaults in tfid
// stay. Missing file names are reported at the end of the sub-block, after which the reader still
// returns.
void plyxinput(masterfile_type*& masterfile) {
    line_type line;
    command_words_type words;
    bool given[3] = {false, false, false};
    double v[3];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "filename_u" || w1 == "filename_v" || w1 == "filename_w") {
            const int k = w1.back() - 'u' + 1;
            tfid.windfilename(k) = input_tools::cut(input_tools::word(words, 2), 256);
            given[k - 1] = true;
        } else if (w1 == "std_scaling") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            tfid.std_scaling = vec3{v[0], v[1], v[2]};
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            if (given[0] && given[1] && given[2])
                input_tools::log_text("Plyx commands read with succes");
            else
                input_tools::log_text("*** ERROR *** Not all needed Plyx Turbulence commands present - error");
            return;
        } else {
            input_tools::log_error_in_command_line(masterfile);
            // The model file ended inside the sub-block: no end line can come.
            if (w1 == "exit") {
                input_tools::log_text("*** ERROR *** Not all needed Plyx Turbulence commands present - error");
                return;
            }
        }
    }
}

void turb_plyx_init() {
    const auto& g = global_vars::global;
    const auto& w = windturb_typesnvars::gwsd;
    input_tools::log_text("Initialization of plyx turbulence");
    const vec3& s = tfid.std_scaling;
    // The targets are variances, with v and w relative to u: tint 0.1, wsp 10 and the default
    // scaling give 1.0, 0.64 and 0.25.
    tfod.var_target(1) = (s(1) * w.tint * w.wsp) * (s(1) * w.tint * w.wsp);
    tfod.var_target(2) = s(2) * s(2) * tfod.var_target(1);
    tfod.var_target(3) = s(3) * s(3) * tfod.var_target(1);
    if (!(w.wsp > 0.0)) refuse(1, "the mean wind speed must be above 0");
    // Counts the simulation steps in the scaling window: 100 s to 110 s in steps of 0.5 s gives
    // 20, at 100.0 to 109.5 s. The limits before the cast turn a zero time step, a negative window
    // or a count too large for int into 0, which is then refused.
    const double window = g.deltat > 0.0 ? (g.time_stop - w.scale_time_start) / g.deltat : 0.0;
    const int n = window >= 1.0 && window < 2.0e9 ? static_cast<int>(window) : 0;
    if (n < 2) refuse(1, "the scaling window holds fewer than two time steps");
    farray<float, 2> center_vec;
    center_vec.allocate(3, n);

    // Statistics pass: the centre series of each component at the simulation steps.
    for (int a = 1; a <= 3; ++a) {
        open_component(a);
        const header_type h = read_header(a);
        tfod.nst(a) = h.ia[0];
        tfod.nat(a) = h.ia[1];
        tfod.nvt(a) = h.ia[2];
        tfod.n2t(a) = h.ia[3];
        tfod.ifak(a) = h.ia[4];
        if (a == 1) tfod.rst.allocate(3, tfod.nst(1) + 1);
        tfod.dtt(a) = h.sa[0];
        tfod.ut(a) = h.sa[1];
        tfod.tit(a) = h.sa[2];
        tfod.l1(a) = h.sa[3];
        if (tfod.nat(a) < 1 || tfod.nvt(a) != 1 + tfod.nat(a) * tfod.nst(a))
            refuse(a, "the number of series must be 1 + azimuth positions x radial positions");
        // The arrays rst and bufp are sized from the u file, so a different grid must be refused
        // before row a of rst is filled.
        if (tfod.nst(a) != tfod.nst(1) || tfod.nat(a) != tfod.nat(1) || tfod.dtt(a) != tfod.dtt(1))
            refuse(a, "its grid or time step differs from the u file's");
        if (!(tfod.dtt(a) > 0.0f)) refuse(a, "the time step must be above 0");
        if (tfod.ifak(a) == 0) refuse(a, "the scaling of the stored values must not be 0");
        if (tfod.n2t(a) < 2) refuse(a, "the series holds fewer than two time steps");
        // The stop time lies between records trunc(time_stop / dtt) + 1 and + 2, and interpolation
        // needs both: 600 s with dtt 0.5 s asks for 1202 records.
        if (static_cast<double>(tfod.n2t(a)) < std::trunc(g.time_stop / tfod.dtt(a)) + 2.0)
            refuse(a, "the series ends before the simulation");
        tfod.rst(a, 1) = 0.0f;
        for (int r = 1; r <= tfod.nst(a); ++r) tfod.rst(a, r + 1) = h.radii[static_cast<std::size_t>(r - 1)];
        log_header(a);

        std::vector<std::int16_t> disk(static_cast<std::size_t>(tfod.nvt(a)));
        std::vector<std::int16_t> icenter_vec(static_cast<std::size_t>(tfod.n2t(a)));
        for (int i = 1; i <= tfod.n2t(a); ++i) {
            if (!read_record(a, disk)) refuse(a, "the file ends before its time steps are complete");
            icenter_vec[static_cast<std::size_t>(i - 1)] = disk[0];
        }
        const float dtt = tfod.dtt(a), ifak = static_cast<float>(tfod.ifak(a));
        for (int j = 1; j <= n; ++j) {
            const float t = static_cast<float>((j - 1) * g.deltat + w.scale_time_start);
            const float q = t / dtt;
            // Entry i + 1 must exist too, hence the 2. With dtt 0.5 s and t 100.3 s, q is 200.6
            // and the value lies between zero-based entries 200 and 201, at 100.0 s and 100.5 s.
            if (!(q >= 0.0f) || static_cast<double>(q) + 2.0 > tfod.n2t(a))
                refuse(a, "the series does not cover the scaling window");
            const int i = static_cast<int>(q);
            center_vec(a, j) = windturb_tools::intpol4(t, static_cast<float>(i) * dtt, static_cast<float>(i + 1) * dtt,
                                                       static_cast<float>(icenter_vec[static_cast<std::size_t>(i)]) / ifak,
                                                       static_cast<float>(icenter_vec[static_cast<std::size_t>(i + 1)]) / ifak);
        }
        std::vector<float> c(static_cast<std::size_t>(n));
        for (int j = 1; j <= n; ++j) c[static_cast<std::size_t>(j - 1)] = center_vec(a, j);
        float mean = 0.0f, var = 0.0f, sd = 0.0f;
        windturb_tools::meanvarstdev4(c, mean, var, sd);
        // Stored now because the second call of meanvarstdev4 overwrites mean. The look-up
        // subtracts this level before it scales.
        tfod.turb_mean_level(a) = mean;
        for (int j = 1; j <= n; ++j) {
            center_vec(a, j) -= mean;
            c[static_cast<std::size_t>(j - 1)] = center_vec(a, j);
        }
        windturb_tools::meanvarstdev4(c, mean, var, sd);
        if (!(var > 0.0f) || !std::isfinite(var)) refuse(a, "the centre series has no variance - the turbulence cannot be scaled");
        // The root turns a ratio of variances into a factor on speeds: variance 4 and target 1
        // give 0.5. A zero turbulence intensity gives 0.
        tfod.scale_factor(a) = static_cast<float>(std::sqrt(tfod.var_target(a) / static_cast<double>(var)));
        check_scale_factor(a);
    }

    // Horizontal-speed input: one common factor until the horizontal speed meets the target.
    if (w.horizontal_input && tfod.var_target(1) != 0.0) {
        const mat33& m = windturb_typesnvars::gwv.wind_to_global;
        std::vector<float> wsphor(static_cast<std::size_t>(n));
        float f = 0.0f;
        int repetitions = 0;
        // The horizontal speed is a root of squares and not linear in the scale factors, so one
        // correction need not hit the target and the series is rebuilt with the new factors. A
        // variance of 1.21 against a target of 1 gives f = 0.909.
        do {
            if (++repetitions > max_corrections)
                refuse(1, "the horizontal wind speed does not settle on its target variance within " +
                              std::to_string(max_corrections) +
                              " corrections - the turbulence intensity is too small to be scaled");
            for (int j = 1; j <= n; ++j) {
                const double wspm[3] = {static_cast<double>(center_vec(1, j) * tfod.scale_factor(1)) + w.wsp,
                                        static_cast<double>(center_vec(2, j) * tfod.scale_factor(2)),
                                        static_cast<double>(center_vec(3, j) * tfod.scale_factor(3))};
                float wspg[2];
                for (int i = 1; i <= 2; ++i)
                    wspg[i - 1] = static_cast<float>(m(i, 1) * wspm[0] + m(i, 2) * wspm[1] + m(i, 3) * wspm[2]);
                wsphor[static_cast<std::size_t>(j - 1)] = std::sqrt(wspg[0] * wspg[0] + wspg[1] * wspg[1]);
            }
            float mean = 0.0f, var = 0.0f, sd = 0.0f;
            windturb_tools::meanvarstdev4(wsphor, mean, var, sd);
            if (!(var > 0.0f) || !std::isfinite(var))
                refuse(1, "the horizontal wind speed has no variance - the turbulence cannot be scaled");
            f = static_cast<float>(std::sqrt(tfod.var_target(1) / static_cast<double>(var)));
            // One f for all components keeps the ratios between them that std_scaling set.
            for (int a = 1; a <= 3; ++a) tfod.scale_factor(a) *= f;
        } while (std::abs(1.0f - f) > correction_tolerance);
        for (int a = 1; a <= 3; ++a) check_scale_factor(a);
    }

    // Buffer pass: the first buffer of each component from the start of its file.
    const double d = g.max_rotor_diameter;
    for (int c = 1; c <= 3; ++c) {
        // The statistics pass left the file behind its last record; opening it again and rereading
        // the header leads back to record 1.
        units::close(tfid.buffer_unit(c));
        open_component(c);
        const header_type h = read_header(c);
        // Two steps and one of margin at least, and never more than the series holds.
        const double steps = std::round(tfod.buffer_diameters * d / w.wsp / tfod.dtt(c));
        // A diameter of 100 m at 10 m/s with dtt 0.5 s and two diameters gives 40 steps. The
        // components share one length because their time steps were checked to be equal.
        tfod.buffer_steps = static_cast<int>(std::min(std::max(steps, 3.0), static_cast<double>(tfod.n2t(1))));
        if (c == 1) {
            tfod.rst.allocate(3, tfod.nst(1) + 1);
            tfod.bufp.allocate(3, tfod.buffer_steps * tfod.nvt(1));
        }
        tfod.rst(c, 1) = 0.0f;
        for (int r = 1; r <= tfod.nst(c); ++r) tfod.rst(c, r + 1) = h.radii[static_cast<std::size_t>(r - 1)];
        fill_steps(c, 1);
        // The next unread record is now the one after the last buffered step, and each refill
        // relies on this.
        tfod.turb_buffer_t_start(c) = 1;
    }
}

// Position in bufp for step s, azimuth j and radius r, counted from 1 with r = 1 the centre. The
// centre is stored once per step, so j has no effect there. With nat 4, nst 3 and nvt 13, step 2,
// azimuth 4, radius 4 gives 13 + 9 + 4 = 26, the end of step 2.
int buf_pos(int s, int j, int r, int k) {
    // Azimuth nat + 1 is azimuth 1 again, which closes the circle in the last sector.
    if (j > tfod.nat(k)) j -= tfod.nat(k);
    if (r == 1) return (s - 1) * tfod.nvt(k) + 1;
    return (s - 1) * tfod.nvt(k) + (j - 1) * tfod.nst(k) + r;
}

// Moves the last n steps to the front and reads the rest from the file. The overlap is about one
// rotor diameter of travel, because points downstream still need earlier times. With 100 m, 10
// m/s, dtt 0.5 s and 40 steps, n is 21, the start goes from 1 to 20 and 19 records are read.
void turb_plyx_new_buffer(int k) {
    const double d = global_vars::global.max_rotor_diameter;
    const int bs = tfod.buffer_steps;
    // The overlap keeps at least one new step per refill.
    int n = static_cast<int>(d / (tfod.dtt(k) * windturb_typesnvars::gwsd.wsp) + 1.0);
    if (n > bs - 1) n = bs - 1;
    if (n < 0) n = 0;
    tfod.turb_buffer_t_start(k) += bs - n;
    // Each source step lies at least one step after its target, so copying in rising order never
    // overwrites a step still to be moved.
    for (int s = 1; s <= n; ++s)
        for (int j = 1; j <= tfod.nat(k); ++j)
            for (int r = 1; r <= tfod.nst(k) + 1; ++r)
                tfod.bufp(k, buf_pos(s, j, r, k)) = tfod.bufp(k, buf_pos(bs + s - n, j, r, k));
    fill_steps(k, n + 1);
}

void get_turb_plyx(const vec3& posm, vec3& turb) {
    const auto& g = global_vars::global;
    const double two_pi = 2.0 * g.pi;
    const double radius = std::sqrt(posm(2) * posm(2) + posm(3) * posm(3));
    // Azimuth 0 points along negative posm(3) and grows towards positive posm(2). Negative angles
    // move up a full turn, as the sectors start at 0.
    double psi = std::atan2(posm(2), -posm(3));
    if (psi < 0.0) psi += two_pi;
    // The turbulence travels unchanged with the mean wind: at 10 m/s, a point 20 m downstream
    // meets at 50 s what passed the origin at 48 s.
    const double t = g.time - posm(1) / windturb_typesnvars::gwsd.wsp;
    // A point whose distance from the wind origin overflows lies beyond any
    // grid: there is nothing to extrapolate from, and it gets no turbulence.
    if (!std::isfinite(t) || !std::isfinite(radius) || !std::isfinite(psi)) {
        input_tools::log_line(ffmt::line() << "Warning (exceeding turbulence box limits). time=" << g.time);
        turb = vec3{0.0, 0.0, 0.0};
        return;
    }
    for (int k = 1; k <= 3; ++k) {
        // The limit below is the time of the last buffered step but one, so that step s + 1 is
        // still in the buffer. With 40 steps of 0.5 s from record 1 it is 19 s, where s becomes
        // 39.
        const float dtt = tfod.dtt(k);
        // A jump past the window refills until the time is covered.
        while (t > static_cast<double>(static_cast<float>(tfod.buffer_steps + tfod.turb_buffer_t_start(k) - 3) * dtt))
            turb_plyx_new_buffer(k);
        const double t_b = t - static_cast<double>(static_cast<float>(tfod.turb_buffer_t_start(k) - 1) * dtt);
        const double q = t_b / dtt;
        int s = 1;
        // The buffer cannot move back, so for an earlier time s stays 1 and t_b enters the
        // interpolation negative. Less than one step too early passes without a warning, as the
        // cast cuts q to 0.
        if (!(q > -1.0)) {
            input_tools::log_line(ffmt::line() << "Warning (exceeding turbulence box limits). time=" << g.time);
        } else {
            s = static_cast<int>(q) + 1;
        }
        const int nat = tfod.nat(k), nst = tfod.nst(k);
        // With 8 azimuths, 100 degrees gives 2.2 and so sector 3, which starts at 90 degrees. The
        // limit below catches an angle rounded up to a full turn.
        int j = static_cast<int>(nat * psi / two_pi) + 1;
        if (j > nat) j = nat;
        int r = 1;
        if (radius > tfod.rst(k, nst + 1)) {
            input_tools::log_line(ffmt::line() << "Warning (exceeding turbulence box limits). time=" << g.time
                                               << "radius=" << radius << " max radius="
                                               << static_cast<double>(tfod.rst(k, nst + 1)));
            r = nst;
        } else {
            // Stops at the first radius not below the point's: with radii 0, 10, 20 and 30, a
            // radius of 20 gives i = 3 and the ring from 10 to 20.
            int i = 2;
            while (i < nst + 1 && static_cast<double>(tfod.rst(k, i)) < radius) ++i;
            r = i - 1;
        }
        const double dpsi = two_pi / nat;
        double theta = psi;
        double theta1 = (j - 1) * dpsi;
        const farray<double, 2>& b = tfod.bufp;
        // The corners go around the cell, r and r + 1 at azimuth j, then r + 1 and r at j + 1, for
        // step s and then s + 1. In the innermost ring both azimuths share the centre value.
        const double val = windturb_tools::intpol_vol_pol(
            t_b, theta, radius, static_cast<double>(static_cast<float>(s - 1) * dtt), theta1,
            static_cast<double>(tfod.rst(k, r)), static_cast<double>(dtt), dpsi,
            static_cast<double>(tfod.rst(k, r + 1) - tfod.rst(k, r)), b(k, buf_pos(s, j, r, k)),
            b(k, buf_pos(s, j, r + 1, k)), b(k, buf_pos(s, j + 1, r + 1, k)), b(k, buf_pos(s, j + 1, r, k)),
            b(k, buf_pos(s + 1, j, r, k)), b(k, buf_pos(s + 1, j, r + 1, k)), b(k, buf_pos(s + 1, j + 1, r + 1, k)),
            b(k, buf_pos(s + 1, j + 1, r, k)));
        turb(k) = static_cast<double>(tfod.scale_factor(k)) * (val - static_cast<double>(tfod.turb_mean_level(k)));
    }
}

void close_turb_plyx() {
    for (int k = 1; k <= 3; ++k)
        if (tfid.buffer_unit(k) != 0 && units::is_open(tfid.buffer_unit(k))) {
            units::close(tfid.buffer_unit(k));
            tfid.buffer_unit(k) = 0;
        }
}

// The fresh objects forget the unit numbers without closing the units, so close_turb_plyx must
// come first while files are open.
void reset_state() {
    tfid = turb_plyx_input_type{};
    tfod = turb_plyx_runtime_type{};
}

}  // namespace windturb_plyx
