/*
 * Turns wind series measured at the levels of a mast into a wind contribution at a point. The
 * sub-block reader fills the description, the file reader sizes and fills one series for each
 * level from it, and the wind query interpolates between two levels and two time steps. Each stage
 * relies on the one before, because the numbers of levels and components decide how a row of the
 * data file is split. Heights are positive downwards, so a level further up has a smaller z. The
 * error flag is shared by the module and outlives a single sub-block.
 */
#include "model/windturb/met_mast_wind.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ffread.h"
#include "filesystem_tools.h"
#include "logging.h"
#include "model/genout/data_file.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/windturb/windturb_tools.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"

namespace met_mast_wind {

namespace {

// Error state of the sub-block reader: set once, kept for the model.
bool reader_error = false;

void line_error(const masterfile_type* mf) {
    input_tools::log_line(ffmt::line() << "*** ERROR ***  in command line " << mf->line_nr << " Masterfile name: "
                                       << stringutils::trim_trailing_blanks(mf->name));
    input_tools::log_line_content(mf);
}

// A record that the query can use: levels, a positive time step and series.
bool usable(const met_mast_wind_type& m) {
    // The order of the tests matters: level(1) may be looked at only once level itself is known to
    // be allocated. One level is enough to look at, since the file reader allocates the rows of
    // every level in the same loop.
    return m.nlevels >= 1 && m.deltat > 0.0 && m.nsteps >= 1 && m.level.allocated() && m.level(1).row.allocated();
}

int open_unit(const std::string& name, const std::string& path) {
    const int unit = data_file::newunit();
    if (units::open(unit, path, units::action::read) != 0) logging::log_error_c("Error opening file: " + name);
    return unit;
}

}  // namespace

void get_met_mast_wind_input(met_mast_wind_type& mmwd, masterfile_type*& masterfile) {
    line_type line;
    command_words_type words;
    bool got_deltat = false, got_components = false, got_nlevels = false;
    int count = 0;
    // An error kept from an earlier sub-block makes this one log the lines it reads from the
    // start.
    bool error_shown = reader_error;
    double v[2];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "deltat") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            mmwd.deltat = v[0];
            got_deltat = true;
        } else if (w1 == "t0") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            mmwd.t0 = v[0];
        } else if (w1 == "components") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            mmwd.components = input_tools::nint(v[0]);
            got_components = true;
        } else if (w1 == "nlevels") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            // One "level" line a level follows.
            if (!input_tools::count_of_lines_ok(masterfile, "nlevels", input_tools::nint(v[0]), 0)) return;
            mmwd.nlevels = input_tools::nint(v[0]);
            // A negative count gives arrays of length zero rather than a negative size.
            mmwd.level.allocate(std::max(mmwd.nlevels, 0));
            mmwd.z_pos.allocate(std::max(mmwd.nlevels, 0));
            got_nlevels = true;
        } else if (w1 == "level") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            // Before nlevels is known, z_pos has no storage for the height.
            if (!got_nlevels) {
                input_tools::log_text(
                    "*** ERROR ***  in met_mast_wind input - nlevels not specified before level data");
                reader_error = true;
                return;
            }
            // Levels are numbered by the order of their lines; the first number of the line, v[0],
            // is read but not used. The count is checked before the store, which keeps z_pos
            // within its nlevels entries.
            ++count;
            if (count > mmwd.nlevels) {
                input_tools::log_text("*** ERROR ***  in met_mast_wind input - more levels than nlevels");
                reader_error = true;
                return;
            }
            mmwd.z_pos(count) = v[1];
        } else if (w1 == "end") {
            if (count < 2) {
                if (count == 1 && mmwd.z_pos(1) > 0.0) {
                    input_tools::log_text(
                        "*** WARNING *** Z postion in met mast wind input >0.0 - Check sign conventions!");
                    return;
                }
            } else if (!(mmwd.z_pos(count) < mmwd.z_pos(count - 1))) {
                input_tools::log_text(
                    "*** ERROR **** Z position in met mast wind input not continously decreasing - Error");
                input_tools::log_text(
                    "*** ERROR **** First value has to be closest to surface, next point is further up");
                input_tools::log_text("*** ERROR **** Remember z position is positive downwards");
                reader_error = true;
                error_shown = true;
            }
            if (got_deltat && got_components && got_nlevels)
                input_tools::log_text("Met_mast_wind commands read with succes");
            else
                input_tools::log_text("*** ERROR *** Not all needed met_mast_wind commands present - error");
            if (error_shown) line_error(masterfile);
            return;
        } else if (w1.empty()) {
        } else if (w1 == "exit") {
            // The model file ended inside the sub-block.
            line_error(masterfile);
            return;
        } else {
            line_error(masterfile);
        }
        if (error_shown) line_error(masterfile);
    }
}

void met_mast_wind_init(met_mast_wind_type& mmwd) { read_met_mast_wind(mmwd); }

// Works in two passes over the file: the first counts comment and data lines, the second reads the
// numbers into rows allocated to that count. The description must have been read before, as
// nlevels and components set how many numbers make a row.
void read_met_mast_wind(met_mast_wind_type& mmwd) {
    const std::string name(stringutils::trim_trailing_blanks(mmwd.filename));
    const std::string path(stringutils::trim_trailing_blanks(path_utils::fix_path("", name)));
    if (!filesystem_tools::file_exists(path))
        logging::log_error_c("Error opening met_mast_wind data file " + input_tools::shown_name(name));
    int unit = open_unit(name, path);
    input_tools::log_text("Succes opening " + name);
    std::string line;
    int ncomment = 0;
    int st = 0;
    // Comment lines: "#" in the first column.
    while ((st = units::read_line(unit, line)) == 0 && !line.empty() && line[0] == '#') ++ncomment;
    if (st > 0) logging::log_error_c("Error in reading of file: " + name);
    // The line that ended the comment loop is the first data line and is counted here. With two
    // comment lines and five data lines, ncomment is 2 and nsteps becomes 1 + 4 = 5.
    mmwd.nsteps = 1;
    if (st == 0) {
        while ((st = units::read_line(unit, line)) != units::iostat_end) {
            if (st == 0)
                ++mmwd.nsteps;
            else
                input_tools::log_text("*** ERROR ***  reading met_mast_wind data file " + name + " - ERROR");
        }
    }
    units::close(unit);
    unit = open_unit(name, path);
    // The second pass steps over the same comment lines, so that the next read starts at the first
    // data line.
    for (int i = 1; i <= ncomment; ++i)
        if (units::read_line(unit, line) > 0) logging::log_error_c("Error in reading of file: " + name);

    if (mmwd.nlevels < 1 || !(mmwd.deltat > 0.0))
        logging::log_warning_c("Met mast wind without levels or without a positive deltat is not used");
    for (int l = 1; l <= mmwd.nlevels; ++l) mmwd.level(l).row.allocate(mmwd.nsteps);
    const int nc = mmwd.components;
    if (mmwd.nlevels >= 1 && nc >= 1 && nc <= 3) {
        std::vector<double> v;
        // One row holds the components of level 1, then those of level 2, and so on. With nc = 3
        // the fifth number (k = 4) goes to level 4 / 3 + 1 = 2, component 4 % 3 + 1 = 2.
        const int n = mmwd.nlevels * nc;
        for (int j = 1; j <= mmwd.nsteps; ++j) {
            const int rs = ffread::read_reals(unit, n, v);
            for (int k = 0; k < static_cast<int>(v.size()) && k < n; ++k)
                mmwd.level(k / nc + 1).row(j).comp(k % nc + 1) = static_cast<float>(v[static_cast<std::size_t>(k)]);
            // The end of the file is tested after the store, so numbers delivered together with it
            // are kept.
            if (rs == units::iostat_end) break;
        }
    }
    units::close(unit);
}

void get_met_mast_wind(const met_mast_wind_type& mmwd, const vec3& pos_g, vec3& wspm) {
    if (!usable(mmwd)) return;
    const double z = pos_g(3);
    const int n = mmwd.nlevels;
    const farray<double, 1>& zp = mmwd.z_pos;
    int s1 = 0, s2 = 0;
    double dz = 0.0;
    if (n == 1) {
        // One level: its series interpolated in time at every height.
        s1 = s2 = 1;
        // No second level gives a spacing here, so dz is set to -1, negative like the spacing of
        // real levels.
        dz = -1.0;
    } else if (z > zp(1)) {
        // A z above zp(1) lies below the lowest level, whose series then serves as both
        // neighbours.
        s1 = s2 = 1;
    } else if (zp(n) >= z) {
        s1 = s2 = n;
        dz = zp(n) - zp(n - 1);
    } else {
        // Finds the two levels around z. With levels at -10, -40 and -80 and z = -50, k = 1 fails
        // since -50 is not above -40, and k = 2 holds since -50 is above -80: s1 = 2, s2 = 3, dz =
        // -40.
        int k = 1;
        while (k <= n - 1 && !(z > zp(k + 1))) ++k;
        if (k > n - 1) return;  // a height that is not a number lies in no bracket
        s1 = k;
        s2 = k + 1;
        dz = zp(k + 1) - zp(k);
    }
    const double t = global_vars::global.time;
    // Time since t0 in steps; sample 1 belongs to x = 0. At x = 2.5 the samples are i1 = 3 and i2
    // = 4, at x = 2 both are 3. The clamping holds the first sample before t0 and the last one
    // after the series ends.
    const double x = (t - mmwd.t0) / mmwd.deltat;
    const double ns = mmwd.nsteps;
    const int i1 = static_cast<int>(std::min(std::max(std::floor(x + 1.0), 1.0), ns));
    const int i2 = static_cast<int>(std::min(std::max(std::ceil(x), 0.0) + 1.0, ns));
    const int ncomp = std::min(std::max(mmwd.components, 1), 3);
    for (int c = 1; c <= ncomp; ++c) {
        // The four corners run round the cell: first level at i1 and i2, then second level at i2
        // and i1.
        const float f1 = mmwd.level(s1).row(i1).comp(c), f2 = mmwd.level(s1).row(i2).comp(c);
        const float f3 = mmwd.level(s2).row(i2).comp(c), f4 = mmwd.level(s2).row(i1).comp(c);
        const float v = windturb_tools::intpol84_area(t - mmwd.t0, z, (i1 - 1) * mmwd.deltat, zp(s1), mmwd.deltat, dz,
                                                      f1, f2, f3, f4);
        wspm(c) += static_cast<double>(v);
    }
}

// The flag has to be cleared between models, or the next one would start by logging its lines as
// faulty.
void reset_state() {
    reader_error = false;
}

}  // namespace met_mast_wind
