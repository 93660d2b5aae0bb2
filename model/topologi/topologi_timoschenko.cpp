// Cross-section input and data files, damping sections and the element
// section step of a main body.
#include "model/topologi/topologi_timoschenko.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "ffmt.h"
#include "ffread.h"
#include "filesystem_tools.h"
#include "imsl_qd.h"
#include "model/genout/data_file.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_input_checks.h"
#include "utils/io/logging.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/utils/string_utils.h"

namespace topologi_timoschenko {

// Search start and running left end for the damping sections, kept between calls of
// get_damping_data_section. The call for element 1 resets both, and sec0 then moves along with the
// elements, so a body's elements must be handled in rising order and without another body in
// between.
int isec0 = 1;
damping_section_type sec0;

namespace {

using stringutils::trim_trailing_blanks;


// ---- Cross-section data file -------------------------------------------------------

using row_field = double timoschenko_row_type::*;

// Columns of the two layouts, in file order.
constexpr row_field classic_columns[] = {
    &timoschenko_row_type::z,    &timoschenko_row_type::m,    &timoschenko_row_type::x_cg,
    &timoschenko_row_type::y_cg, &timoschenko_row_type::ri_x, &timoschenko_row_type::ri_y,
    &timoschenko_row_type::xsc,  &timoschenko_row_type::ysc,  &timoschenko_row_type::emod,
    &timoschenko_row_type::gmod, &timoschenko_row_type::ix,   &timoschenko_row_type::iy,
    &timoschenko_row_type::iz,   &timoschenko_row_type::kx,   &timoschenko_row_type::ky,
    &timoschenko_row_type::area, &timoschenko_row_type::strc_p, &timoschenko_row_type::xec,
    &timoschenko_row_type::yec};

// The 21 stiffness terms, upper triangle row by row.
constexpr const auto& stiffness_columns = stiffness_terms<timoschenko_row_type>;

// Columns of the fully populated layout in file order: 9 general ones, then the 21 stiffness
// terms, 30 in total against 19 in the classic layout. load_table stores numbers by their place in
// this list, so the order here is the file format.
std::vector<row_field> fpm_columns() {
    std::vector<row_field> c = {&timoschenko_row_type::z,      &timoschenko_row_type::m,
                                &timoschenko_row_type::x_cg,   &timoschenko_row_type::y_cg,
                                &timoschenko_row_type::ri_x,   &timoschenko_row_type::ri_y,
                                &timoschenko_row_type::strc_p, &timoschenko_row_type::xec,
                                &timoschenko_row_type::yec};
    c.insert(c.end(), std::begin(stiffness_columns), std::end(stiffness_columns));
    return c;
}

// One open cross-section data file and the count of its lines read.
struct data_file_reader {
    int unit = data_file::no_unit;
    std::string name;  // the file name as the model gives it, for the messages
    int lines = 0;     // lines read so far

    // Reads the next line (status as units::read_line); a failing read other
    // than the end of the file ends the run.
    int next(std::string& line) {
        // Cleared first so that a read at the end of the file leaves an empty line and not the
        // words of the one before.
        line.clear();
        const int st = units::read_line(unit, line);
        // Lines are counted only when they were really read, which keeps the line numbers in the
        // messages right.
        if (st == 0) ++lines;
        if (st > 0) logging::log_error_c("Error in reading of file: " + name);
        return st;
    }
    // True when no line follows the one just read.
    bool at_end() {
        // Looks ahead by reading one line and stepping back over it. The count of lines is left
        // alone, because the same line is read again by next.
        std::string peek;
        const int st = units::read_line(unit, peek);
        if (st == units::iostat_end) return true;
        if (st > 0) logging::log_error_c("Error in reading of file: " + name);
        units::backspace(unit);
        return false;
    }
};

void split_words(const std::string& line, command_words_type& words) {
    // Text beyond the fixed line length is dropped before the split, so words standing there are
    // not seen.
    std::string text = line.substr(0, std::min<std::size_t>(line.size(), genout_typesnvars::line_length));
    genout_tools::getwords2(text, words);
}

// A file name of the sub-block as the messages show it.
std::string shown_file(const std::string& name) {
    return name.empty() ? std::string("(blank: no file name given)") : name;
}

[[noreturn]] void stop_with(const std::string& text) {
    input_tools::log_text(text);
    input_tools::stop_run();
}

// The columns of a row that hold quantities that cannot be negative: mass per
// length, radii of gyration, moduli, moments of inertia and torsion constant,
// shear factors and area, and the diagonal of the fully populated stiffness.
// Zero stays allowed (a layout leaves the columns it does not hold at zero).
struct sign_rule {
    row_field field;
    const char* what;
};
constexpr sign_rule non_negative[] = {
    {&timoschenko_row_type::m, "mass per length"},
    {&timoschenko_row_type::ri_x, "radius of gyration ri_x"},
    {&timoschenko_row_type::ri_y, "radius of gyration ri_y"},
    {&timoschenko_row_type::emod, "modulus of elasticity E"},
    {&timoschenko_row_type::gmod, "shear modulus G"},
    {&timoschenko_row_type::ix, "area moment of inertia Ix"},
    {&timoschenko_row_type::iy, "area moment of inertia Iy"},
    {&timoschenko_row_type::iz, "torsion constant K"},
    {&timoschenko_row_type::kx, "shear factor kx"},
    {&timoschenko_row_type::ky, "shear factor ky"},
    {&timoschenko_row_type::area, "area A"},
    {&timoschenko_row_type::k11, "stiffness K11"},
    {&timoschenko_row_type::k22, "stiffness K22"},
    {&timoschenko_row_type::k33, "stiffness K33"},
    {&timoschenko_row_type::k44, "stiffness K44"},
    {&timoschenko_row_type::k55, "stiffness K55"},
    {&timoschenko_row_type::k66, "stiffness K66"},
};

// Refuses row i (read from line `line` on) when a column of the layout that
// cannot be negative is: the first such column, with the file, set, row,
// column and value.
void refuse_negative(const timoschenko_row_type& r, const std::vector<row_field>& columns, const std::string& file,
                     const std::string& set_name, int i, int line) {
    // The columns form the outer loop, so the leftmost negative value in the file is the one
    // reported. A negative ri_x sits at index 4 in both layouts and is named as column 5.
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (const sign_rule& rule : non_negative) {
            if (rule.field != columns[c] || !(r.*rule.field < 0.0)) continue;
            input_tools::log_line(ffmt::line() << "*** ERROR *** Negative " + std::string(rule.what) + " in datafile " +
                                                      file + " Line nr: " + std::to_string(line) + ", " + set_name +
                                                      " row " + std::to_string(i) + " column " +
                                                      std::to_string(c + 1) + ":"
                                               << r.*rule.field);
            input_tools::stop_run();
        }
    }
}

// Finds the main set and the subset, reads the subset's rows into the record
// and makes their positions relative to the last one. words holds the line
// read last (line 1 for the fully populated layout, nothing for the classic one).
void load_table(timoschenko_input_type& ti, data_file_reader& f, const std::vector<row_field>& columns,
                command_words_type& words) {
    // The header words are compared whole, so set 1 looks for "#1" and does not stop at "#10".
    const std::string set_word = "#" + std::to_string(ti.set);
    const std::string subset_word = "$" + std::to_string(ti.subset);
    std::string line;

    // The loop tests before it reads. That is how the fully populated layout gets its first line
    // compared although it was read by the caller, while the empty words of the classic layout
    // force a first read.
    while (input_tools::word(words, 1) != set_word) {
        f.next(line);
        split_words(line, words);
        // A header standing on the last line of the file ends here too, even if it matches, since
        // no subset could follow it.
        if (f.at_end())
            stop_with("*** ERROR *** End-of-file before main set #" + std::to_string(ti.set) + " was found");
    }
    do {
        f.next(line);
        split_words(line, words);
        // The subset has to lie inside its main set. Without this stop the search would run on and
        // could pick up a subset of the same number from the next set.
        if (input_tools::word(words, 1).find('#') != std::string::npos)
            stop_with("*** ERROR *** New main set (#) found before subset is found (#" + std::to_string(ti.set) +
                      " $" + std::to_string(ti.subset) + " - error!");
        if (f.at_end())
            stop_with("*** ERROR *** End-of-file before set #" + std::to_string(ti.set) + " $" +
                      std::to_string(ti.subset) + " was found");
    } while (input_tools::word(words, 1) != subset_word);

    const std::string set_name = "set #" + std::to_string(ti.set) + " $" + std::to_string(ti.subset);
    double count = 0.0;
    // This trial reading serves the message, which can name the file, set and line; the value
    // itself is taken by get_parameters below.
    if (!genout_tools::read_real(input_tools::word(words, 2), count)) {
        const std::string& w2 = input_tools::word(words, 2);
        input_tools::log_text("*** ERROR *** The header of " + set_name + " in datafile " + ti.filename +
                              " Line nr: " + std::to_string(f.lines) +
                              (w2.empty() ? std::string(" holds no number of rows")
                                          : " holds \"" + w2 + "\" where the number of rows should stand"));
    }
    genout_tools::get_parameters(words, 2, 1, &count);
    const int nrow = input_tools::trunc_int(count);
    // Kept because f.lines moves on with the rows, while the messages below count from the header
    // line.
    const int header_lines = f.lines;
    // Two rows at least: the element properties interpolate between a pair.
    if (nrow < 2)
        stop_with("*** ERROR *** Fewer than 2 rows in set #" + std::to_string(ti.set) + " $" +
                  std::to_string(ti.subset) + " of datafile " + ti.filename);
    // Each row starts on a line of its own: the rows are gathered as their
    // lines are read, and a count beyond the lines that follow is named when
    // the rows run out.
    const topologi_input_checks::count_line nrow_line{
        nrow, units::lines_after(f.unit),
        "line " + std::to_string(header_lines) + " of datafile " + ti.filename};

    const int ncol = static_cast<int>(columns.size());
    // Rows are collected here first, and the record gets its array once nrow rows have been read
    // and checked, so a far too large count does not claim memory up front.
    std::vector<timoschenko_row_type> rows;
    std::vector<double> part;
    for (int i = 1; i <= nrow; ++i) {
        // A row starts on a new line and may run on over the following ones;
        // what follows its last number on its last line is skipped.
        std::vector<double> v;
        const int row_line = f.lines + 1;  // the line on which the row starts
        // Only the numbers still missing are asked for. If a classic row has 12 of its 19 numbers
        // on the first line, the next line is asked for 7.
        while (static_cast<int>(v.size()) < ncol) {
            // The end of the file is tested first, so no numbers are looked for in a line that was
            // not read.
            if (f.next(line) == units::iostat_end ||
                ffread::reals_from(line, ncol - static_cast<int>(v.size()), part) > 0) {
                input_tools::log_text("*** ERROR *** Row " + std::to_string(i) + " cut short in datafile " +
                                      ti.filename + " Line nr: " + std::to_string(f.lines));
                if (nrow_line.beyond_lines())
                    topologi_input_checks::log_beyond_lines(nrow_line, "The number of rows of " + set_name,
                                                            "each row starts a line", "the file");
                input_tools::stop_run();
            }
            v.insert(v.end(), part.begin(), part.end());
        }
        timoschenko_row_type r;
        for (int c = 0; c < ncol; ++c) r.*columns[static_cast<std::size_t>(c)] = v[static_cast<std::size_t>(c)];
        // The file gives the structural pitch in degrees; from here on the rows hold radians, as
        // the sine and cosine in the element section step need.
        r.strc_p = r.strc_p * global_vars::global.deg2rad;
        // Equal positions are refused as well as falling ones, because interpolation between two
        // rows needs a distance between them.
        if (i >= 2 && rows.back().z >= r.z)
            stop_with("*** ERROR *** Z not continously increasing in datafile " + ti.filename +
                      " Line nr: " + std::to_string(header_lines + i));
        refuse_negative(r, columns, ti.filename, set_name, i, row_line);
        rows.push_back(r);
    }

    ti.nrow = nrow;
    ti.row.allocate(nrow);
    for (int i = 1; i <= nrow; ++i) ti.row(i) = rows[static_cast<std::size_t>(i - 1)];
    // Both ends are saved before the positions are scaled, as z_range and z_last keep the units of
    // the file.
    const double z_first = ti.row(1).z;
    const double z_last = ti.row(nrow).z;
    // z_last divides the positions below, so it must be above zero.
    if (!(z_last > 0.0))
        stop_with("*** ERROR *** Last Z not above zero in datafile " + ti.filename +
                  " Line nr: " + std::to_string(header_lines + nrow));
    ti.z_range = z_last - z_first;
    // A table that starts elsewhere is accepted with a warning; its first relative position is
    // then not zero.
    if (std::abs(z_first) > 9.99999993922529e-9)
        input_tools::log_text("* WARNING * Curve length in st file does not start from zero");
    ti.z_last = z_last;
    // Positions 1, 3 and 5 become 0.2, 0.6 and 1, with z_range 4 and z_last 5. The later lookups
    // work with such relative positions.
    for (int i = 1; i <= nrow; ++i) ti.row(i).z = ti.row(i).z / z_last;
    units::close(f.unit);
}

// ---- Element section step -----------------------------------------------------------

using sec_field = double element_section_type::*;

constexpr const auto& section_stiffness = stiffness_terms<element_section_type>;

constexpr const auto& section_stiffness_points = stiffness_point_terms;

// Classic section constants averaged over the element, as row fields and as
// section fields.
template <class T>
constexpr std::array<double T::*, 8> classic_constants = {&T::emod, &T::gmod, &T::ix, &T::iy,
                                                           &T::iz,   &T::kx,   &T::ky, &T::area};
// Both lists come from one template, so index c means the same constant in a table row and in an
// element section. The averaging loop relies on that pairing.
constexpr const auto& classic_row_means = classic_constants<timoschenko_row_type>;
constexpr const auto& classic_section_means = classic_constants<element_section_type>;

// The pair of rows (lo, lo + 1) around a relative position s: the search
// stops at the last row, so a position beyond it takes the last pair.
int lower_row(const timoschenko_input_type& ti, int nrow, double s) {
    // With rows at 0, 0.5 and 1, s = 0.3 gives row 1, s = 0.5 also gives row 1 because a position
    // on a row belongs to the pair below it, and s = 0.8 gives row 2. A position before the first
    // row takes the first pair. At least two rows are needed, since callers read row lo + 1.
    int j = 1;
    while (j < nrow && s > ti.row(j).z) ++j;
    return std::max(j - 1, 1);
}

// hi is the row after lo, and rising positions in the table keep the two apart. s must be in the
// same relative measure as the scaled rows.
double row_value(const timoschenko_input_type& ti, int lo, int hi, double s, row_field f) {
    return utils::intpol(s, ti.row(lo).z, ti.row(hi).z, ti.row(lo).*f, ti.row(hi).*f);
}

// Distances of a point from the main-body x, y and z axes.
vec3 axis_distances(const vec3& p) {
    // The point (0,3,4) has the distances 5, 4 and 3.
    return vec3{std::sqrt(p(2) * p(2) + p(3) * p(3)), std::sqrt(p(1) * p(1) + p(3) * p(3)),
                std::sqrt(p(1) * p(1) + p(2) * p(2))};
}

double length3(const vec3& v) { return utils::vec_length(std::span<const double>(v.data(), 3)); }

// Elastic centre of a node at the relative position s on the centre line:
// offset in section axes (ec_s) and position in main-body axes.
vec3 elastic_centre(const timoschenko_input_type& ti, c2def_input_type& c2, double s, int lo, int hi, vec3& ec_s) {
    // posl is the point on the centre line at s, and the columns of tsb are the section axes seen
    // in main-body axes.
    vec3 posl;
    mat33 tsb;
    topologi_c2def::get_body_posnorientation(c2, s, posl, tsb);
    // The third component is zero because the offset lies in the plane of the section.
    ec_s = vec3{row_value(ti, lo, hi, s, &timoschenko_row_type::xec), row_value(ti, lo, hi, s, &timoschenko_row_type::yec),
                0.0};
    vec3 ec_b;
    // The offset is turned into main-body axes and added to the centre-line point. Both forms are
    // needed later: the position for the chord, the section-axes offset for c2_offset_1 and
    // c2_offset_2.
    for (int i = 1; i <= 3; ++i) ec_b(i) = tsb(i, 1) * ec_s(1) + tsb(i, 2) * ec_s(2) + tsb(i, 3) * ec_s(3) + posl(i);
    return ec_b;
}

// Section stiffness at the element's Gauss-Legendre points.
void stiffness_at_points(const timoschenko_input_type& ti, int nrow, double pos1, double ltot, double lc,
                         element_section_type& sec) {
    const int n = sec.nip;
    // The arrays are allocated before the early return, so they exist with size zero when the
    // element has no integration points; a negative count is treated as none.
    for (auto a : section_stiffness_points) (sec.*a).allocate(std::max(n, 0));
    if (n < 1) return;
    std::vector<double> xgauss(static_cast<std::size_t>(n)), wgauss(static_cast<std::size_t>(n)),
        qxfix(static_cast<std::size_t>(n));
    // Gauss-Legendre points on -1 to 1. The weights come along because the routine delivers them;
    // just the points are used here.
    imsl_qd::dgqrul(n, 1, 0.0, 0.0, 0, qxfix.data(), xgauss.data(), wgauss.data());
    const double h = lc * 0.5;
    for (int i = 1; i <= n; ++i) {
        // Maps a Gauss point from -1..1 onto the element and then to a relative position. For a
        // body of length 10 and an element from 0.2 to 0.6, h is 2, and the point 0 gives (2 + 2)
        // / 10 = 0.4, the middle of the element.
        const double s = ((xgauss[static_cast<std::size_t>(i - 1)] + 1.0) * h + pos1 * ltot) / ltot;
        const int lo = lower_row(ti, nrow, s);
        for (int k = 0; k < 21; ++k)
            (sec.*section_stiffness_points[k])(i) = row_value(ti, lo, lo + 1, s, stiffness_columns[k]);
    }
}

}  // namespace

// ---- Cross-section input sub-block ----------------------------------------------

void timoschenko_input(masterfile_type*& masterfile, timoschenko_input_type& ti) {
    // Reads command lines into the record until the end of the sub-block and then loads the table
    // they point to. The lines may come in any order, and a repeated command overwrites the
    // earlier value.
    line_type line;
    command_words_type words;
    bool file_given = false;
    bool set_given = false;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        // Reset for each line, so no number of an earlier command is left in it.
        double v[2] = {0.0, 0.0};
        if (w1 == "filename") {
            // The name is cut to 256 characters and loses its trailing blanks before it is stored.
            ti.filename = std::string(trim_trailing_blanks(input_tools::cut(input_tools::word(words, 2), 256)));
            file_given = true;
        } else if (w1 == "fpm" || w1 == "sulvo") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            // Only the value 1 selects the fully populated layout further down; other values lead
            // to the classic one.
            ti.fpm = input_tools::trunc_int(v[0]);
        } else if (w1 == "mass_scale_method") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            ti.mass_scale_method = input_tools::trunc_int(v[0]);
            if (ti.mass_scale_method != 0 && ti.mass_scale_method != 1)
                logging::log_error_c("Wrong value for mass_scale_method");
        } else if (w1 == "var_element") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            ti.var_element = input_tools::trunc_int(v[0]);
        } else if (w1 == "set") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            ti.set = input_tools::trunc_int(v[0]);
            ti.subset = input_tools::trunc_int(v[1]);
            set_given = true;
        } else if (topologi_input_checks::end_of_sub_block(
                       w1, masterfile, "timoschenko_input sub-block",
                       "filename, fpm, mass_scale_method, var_element, set or end")) {
            break;
        }
    }
    // File name and set numbers have no usable default, so both lines must be there; the other
    // commands may be left out.
    if (!(file_given && set_given)) {
        input_tools::log_text("*** ERROR *** Not all needed timoschenko commands present - error");
        input_tools::stop_run();
    }
    // The data file is read after the sub-block has ended, because file name, set and layout must
    // all be known by then.
    if (ti.fpm == 1)
        read_timoschenko_data_fpm(ti);
    else
        read_timoschenko_data(ti);
    input_tools::log_text("timoschenko input commands read with succes");
}

void read_timoschenko_data(timoschenko_input_type& ti) {
    // name is what the messages show, path is what is opened; they can differ after fix_path.
    const std::string name(trim_trailing_blanks(ti.filename));
    const std::string path(trim_trailing_blanks(path_utils::fix_path("", name)));
    // Tested before opening, so that a missing file ends the run with a message naming it.
    if (!filesystem_tools::file_exists(path))
        stop_with("*** ERROR ***  opening timoschenko data file " + shown_file(name) + " - ERROR");
    data_file_reader f;
    f.name = name;
    int status = 0;
    data_file::open_file(f.unit, path, status, "read");
    if (status != 0) stop_with("*** ERROR ***  opening timoschenko data file " + shown_file(name) + " - ERROR");
    input_tools::log_text("Succes opening " + name);
    data_file::warn_decimal_comma(path);
    command_words_type words;
    load_table(ti, f, std::vector<row_field>(std::begin(classic_columns), std::end(classic_columns)), words);
}

void read_timoschenko_data_fpm(timoschenko_input_type& ti) {
    const std::string name(trim_trailing_blanks(ti.filename));
    // Backslashes become slashes, letter case is resolved folder by folder.
    const std::string path(trim_trailing_blanks(path_utils::fix_path("", name)));
    if (!filesystem_tools::file_exists(path))
        logging::log_error_c("Error opening timoschenko data file " + shown_file(name));
    data_file_reader f;
    f.name = name;
    int status = 0;
    data_file::open_file(f.unit, path, status, "read");
    if (status != 0) logging::log_error_c("Error opening timoschenko data file " + shown_file(name));
    input_tools::log_text("Succes opening " + name);
    data_file::warn_decimal_comma(path);
    // Line 1 is the first line compared with the main-set header.
    command_words_type words;
    std::string line;
    f.next(line);
    split_words(line, words);
    load_table(ti, f, fpm_columns(), words);
}

// ---- Distributed damping sub-block -----------------------------------------------

void damping_input(masterfile_type*& masterfile, damping_input_type& damping, std::string_view mbdy_name) {
    // Reads the nsec line and then the sec rows, which are stored one by one. nsec_read, complete
    // and order_error collect what was seen, and the verdict on a missing or disordered table
    // comes after the end of the sub-block.
    line_type line;
    command_words_type words;
    bool nsec_read = false;
    bool complete = false;
    bool order_error = false;
    int n = 0;
    topologi_input_checks::count_line nsec_line;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "nsec") {
            double v = 0.0;
            genout_tools::get_parameters(words, 2, 1, &v, masterfile);
            // A second table would restart the rows while their count runs on.
            if (nsec_read) {
                input_tools::log_text("*** ERROR *** Second nsec command in damping_posdef_dist element data");
                input_tools::log_error_in_command_line(masterfile);
                input_tools::stop_run();
            }
            // Rounded to the nearest whole number, so 2.6 gives 3, whereas the whole numbers of
            // the cross-section sub-block are cut.
            damping.nsec = input_tools::nint(v);
            // The rows are stored as their lines come; the lines that can
            // still follow bound them, and a count beyond them is named when
            // the sub-block turns out incomplete.
            nsec_line = topologi_input_checks::model_count(masterfile, damping.nsec);
            // An empty list is set up here so that each sec line can grow it by one row.
            damping.sec.allocate(0);
            nsec_read = true;
        } else if (w1 == "sec") {
            fixed_array<double, 4> v;
            genout_tools::get_parameters(words, 2, 4, v, masterfile);
            // Without the count, neither the check for surplus rows nor the scaling at the last
            // row could work.
            if (!nsec_read) {
                input_tools::log_text(
                    "*** ERROR *** Error in damping_posdef_dist element data command - ndata not specifyed before data");
                input_tools::log_error_in_command_line(masterfile);
                input_tools::stop_run();
            }
            ++n;
            // n already includes the present row, so with nsec 3 the fourth sec line stops the run
            // before it is stored.
            if (n > damping.nsec) {
                input_tools::log_text("*** ERROR *** More input sections rows than specified in nsec");
                input_tools::log_error_in_command_line(masterfile);
                input_tools::stop_run();
            }
            damping.sec.grow(n);
            damping_section_type& row = damping.sec(n);
            row.z = v(1);
            row.coef = vec3{v(2), v(3), v(4)};
            // A first position slightly below zero is let through as rounding; -0.0000005 passes,
            // -0.00001 does not.
            if (n == 1 && row.z < -1.0e-6) {
                input_tools::log_text("*** ERROR *** Z in damping_posdef_dist element section 1 <0.0 - Error");
                input_tools::log_error_in_command_line(masterfile);
                input_tools::stop_run();
            }
            if (n > 1 && damping.sec(n - 1).z >= row.z) {
                input_tools::log_text(
                    "*** ERROR **** Z in damping_posdef_dist element section data not continously increasing - Error");
                // Noted and not stopped at once, so further rows out of order are logged too. The
                // run ends after the sub-block has been read.
                order_error = true;
            }
            // n starts at 1 here, so a count of zero or less can not reach completion and is
            // reported below.
            if (n == damping.nsec) {
                complete = true;
                // A single row is valid for the whole body, so its position plays no part and is
                // left unscaled.
                if (damping.nsec != 1) {
                    const double z_last = row.z;
                    // The positions become fractions of the last one.
                    if (!(z_last > 0.0)) {
                        input_tools::log_text(
                            "*** ERROR *** Last Z in damping_posdef_dist element section data not above 0.0 - Error");
                        input_tools::log_error_in_command_line(masterfile);
                        input_tools::stop_run();
                    }
                    // Positions 0, 4 and 10 become 0, 0.4 and 1. This has to wait for the last
                    // row, whose position is the divisor.
                    for (int i = 1; i <= damping.nsec; ++i) damping.sec(i).z = damping.sec(i).z / z_last;
                }
            }
        } else if (topologi_input_checks::end_of_sub_block(
                       w1, masterfile,
                       "damping_posdef_dist element data of " + topologi_c2def::main_body_label(mbdy_name),
                       "nsec, sec or end")) {
            break;
        }
    }
    if (nsec_read && complete) {
        input_tools::log_text("damping_posdef_dist input commands read with succes");
    } else {
        // Picks the messages for an incomplete table: a count below 1, a count larger than the
        // lines that could follow, too few sec lines, or no nsec line. With nsec 5 and three sec
        // lines, the text names both 5 and 3. Every path through this branch ends the run.
        const std::string what =
            "In damping_posdef_dist element data of " + topologi_c2def::main_body_label(mbdy_name) + ", nsec";
        if (nsec_read && damping.nsec < 1)
            input_tools::log_text("*** ERROR *** " + what + " " + std::to_string(damping.nsec) + " at " +
                                  nsec_line.where + " is less than 1");
        else if (nsec_line.beyond_lines())
            topologi_input_checks::log_beyond_lines(nsec_line, what, "one sec line per section");
        input_tools::log_text("*** ERROR *** Not all needed damping_posdef_dist commands present - error");
        if (nsec_read && damping.nsec >= 1 && !nsec_line.beyond_lines())
            input_tools::log_text("*** ERROR *** " + what + " " + std::to_string(damping.nsec) + " at " +
                                  nsec_line.where + ", " + std::to_string(n) + " sec lines before the end at " +
                                  topologi_input_checks::where(masterfile));
        else if (!nsec_read)
            input_tools::log_text("*** ERROR *** In damping_posdef_dist element data of " +
                                  topologi_c2def::main_body_label(mbdy_name) + ", no nsec line before the end at " +
                                  topologi_input_checks::where(masterfile));
        input_tools::stop_run();
    }
    // Reached only with a complete table; an incomplete one has already ended the run.
    if (order_error) {
        input_tools::log_error_in_command_line(masterfile);
        input_tools::stop_run();
    }
}

// ---- Element section step --------------------------------------------------------

void get_timoschenko_data_section(const timoschenko_input_type& ti, c2def_input_type& c2, double pos1, double pos2,
                                  const vec3& r0, element_geometry_type& geo, element_section_type& sec,
                                  std::string_view mbdy_name) {
    // The smaller of the stated count and the array size is used. Two rows are the minimum because
    // the pairs below read a row and its successor.
    const int nrow = ti.row.allocated() ? std::min(ti.nrow, ti.row.size(1)) : 0;
    if (nrow < 2)
        logging::log_error_c("The cross-section table of main body " + std::string(mbdy_name) +
                             " has fewer than two rows");
    // Length along the centre line. Multiplying a relative position by it gives a distance from
    // the start of the body.
    const double ltot = topologi_c2def::get_mbdy_total_length(c2);

    // Rows around the two nodes.
    int j = 1;
    while (j < nrow && pos1 > ti.row(j).z) ++j;
    // i1 is the lower row of the pair around node 1. j is not reset afterwards: the search for
    // node 2 goes on from there, which presumes that pos2 is not before pos1.
    const int i1 = std::max(j - 1, 1);
    while (j < nrow && pos2 > ti.row(j).z) ++j;
    // i2 is the upper row of the pair around node 2, at least 2 so that i2 - 1 exists. With rows
    // at 0, 0.5 and 1, pos1 = 0.5 and pos2 = 0.8 give the pairs (1,2) and (2,3).
    const int i2 = std::max(j, 2);

    // lc is measured along the curved centre line, while geo.l below is the straight distance
    // between the two elastic centres.
    const double lc = (pos2 - pos1) * ltot;
    const double h = lc / 100.0;

    vec3 ec1_s, ec2_s;
    // r1 stays in main-body coordinates until near the end of the function, where r0 is taken off;
    // the chord midpoint further down still needs it in this form.
    geo.r1 = elastic_centre(ti, c2, pos1, i1, i1 + 1, ec1_s);
    const vec3 ec_b2 = elastic_centre(ti, c2, pos2, i2 - 1, i2, ec2_s);
    for (int i = 1; i <= 3; ++i) geo.r12(i) = ec_b2(i) - geo.r1(i);
    geo.l = length3(geo.r12);

    // Midpoint samples of 100 equal parts of the element.
    double msum = 0.0, twist_sum = 0.0, pitch_sum = 0.0;
    vec3 ste;
    double cg_s[2] = {0.0, 0.0}, sh_s[2] = {0.0, 0.0}, ri[2] = {0.0, 0.0};
    double classic_sum[8] = {};
    double k_sum[21] = {};
    for (int k = 0; k <= 99; ++k) {
        // The sample sits in the middle of its hundredth. For a body of length 10 and an element
        // from 0.2 to 0.6, h is 0.04 and the samples run from 0.202 to 0.598.
        const double s = (k * h + 0.5 * h + pos1 * ltot) / ltot;
        const int lo = lower_row(ti, nrow, s);
        const int hi = lo + 1;
        vec3 posr;
        mat33 tsb;
        topologi_c2def::get_body_posnorientation(c2, s, posr, tsb);
        const double m = row_value(ti, lo, hi, s, &timoschenko_row_type::m);
        msum += m;
        const vec3 d = axis_distances(posr);
        // Adds up mass times distance from the three main-body axes along the centre line; the
        // scaled mass below is formed from these sums.
        for (int i = 1; i <= 3; ++i) ste(i) += d(i) * m * h;
        // The table gives its centres from one common origin. Subtracting the elastic centre here
        // makes the mass centre and shear centre offsets count from it: x_cg 0.3 and xec 0.1 give
        // 0.2.
        const double ecx = row_value(ti, lo, hi, s, &timoschenko_row_type::xec);
        const double ecy = row_value(ti, lo, hi, s, &timoschenko_row_type::yec);
        cg_s[0] += row_value(ti, lo, hi, s, &timoschenko_row_type::x_cg) - ecx;
        cg_s[1] += row_value(ti, lo, hi, s, &timoschenko_row_type::y_cg) - ecy;
        ri[0] += row_value(ti, lo, hi, s, &timoschenko_row_type::ri_x);
        ri[1] += row_value(ti, lo, hi, s, &timoschenko_row_type::ri_y);
        sh_s[0] += row_value(ti, lo, hi, s, &timoschenko_row_type::xsc) - ecx;
        sh_s[1] += row_value(ti, lo, hi, s, &timoschenko_row_type::ysc) - ecy;
        for (int c = 0; c < 8; ++c) classic_sum[c] += row_value(ti, lo, hi, s, classic_row_means[c]);
        for (int c = 0; c < 21; ++c) k_sum[c] += row_value(ti, lo, hi, s, stiffness_columns[c]);
        double twist = 0.0;
        topologi_c2def::get_body_twist(c2, s, twist);
        twist_sum += twist;
        pitch_sum += row_value(ti, lo, hi, s, &timoschenko_row_type::strc_p);
    }

    // The samples are equally long, so the sum divided by 100 is the mean along the element. The
    // radii of gyration are averaged as they are, not through their squares.
    sec.x_cg = cg_s[0] / 100.0;
    sec.y_cg = cg_s[1] / 100.0;
    sec.ri_x = ri[0] / 100.0;
    sec.ri_y = ri[1] / 100.0;
    for (int c = 0; c < 8; ++c) sec.*classic_section_means[c] = classic_sum[c] / 100.0;
    for (int c = 0; c < 21; ++c) sec.*section_stiffness[c] = k_sum[c] / 100.0;
    sec.ri_xy = 0.0;

    // Structural pitch and element frame along the chord.
    const double mean_pitch = pitch_sum / 100.0;
    // The twist of the centre line and the pitch of the table are added for the element frame.
    // mean_pitch is kept apart because the shear centre is turned by it alone.
    sec.strc_p = twist_sum / 100.0 + mean_pitch;
    vec3 pos_ec;
    // Midpoint of the chord between the elastic centres in main-body coordinates, which is why r0
    // must not yet have been subtracted from r1.
    for (int i = 1; i <= 3; ++i) pos_ec(i) = geo.r1(i) + 0.5 * geo.r12(i);
    // Uses the chord direction and the total pitch, so r12 and strc_p must be final at this point.
    // The offsets below are projected on the columns of the result.
    topologi_c2def::get_orientation_thetaz(geo.r12, sec.strc_p, geo.local_vec);

    // Centre-line points seen from the elastic axis, in element axes.
    for (int i = 1; i <= 3; ++i) {
        double d1 = 0.0, d2 = 0.0;
        for (int k = 1; k <= 3; ++k) {
            d1 += geo.local_vec(k, i) * ec1_s(k);
            d2 += geo.local_vec(k, i) * ec2_s(k);
        }
        // ec1_s and ec2_s point from the centre line to the elastic centre; the minus sign makes
        // the stored offsets point the other way.
        sec.c2_offset_1(i) = -d1;
        sec.c2_offset_2(i) = -d2;
    }

    // Mass per length: the scaled mass lumped at the chord midpoint has the
    // static moments of the distributed mass along the centre line.
    if (ti.var_element != 1 && ti.mass_scale_method != 0) {
        // For a straight body along z with constant mass m and its elastic centre on the centre
        // line, an element with its midpoint at z = 5 has the distances (5,5,0). The sums are then
        // 5 m lc twice, the ratio of the two lengths is m, and the scaling changes nothing.
        const double denom = length3(axis_distances(pos_ec)) * lc;
        // Zero when the midpoint coincides with the main-body origin or the element has no length;
        // the quotient would have no meaning then.
        if (!(denom > 0.0))
            logging::log_error_c("Element of main body " + std::string(mbdy_name) +
                                 " has its chord midpoint at the main-body origin: its scaled mass cannot be formed. "
                                 "Use mass_scale_method 0");
        sec.m = length3(ste) / denom;
    } else {
        sec.m = msum / 100.0;
    }

    // Shear centre turned by the mean pitch of the rows.
    const double sx = sh_s[0] / 100.0, sy = sh_s[1] / 100.0;
    // Components in axes turned by the mean pitch. With a pitch of 90 degrees, sx = 0.1 and sy = 0
    // give xsc = 0 and ysc = -0.1.
    sec.xsc = std::cos(mean_pitch) * sx + std::sin(mean_pitch) * sy;
    sec.ysc = -std::sin(mean_pitch) * sx + std::cos(mean_pitch) * sy;

    sec.fpm_flag = static_cast<double>(ti.fpm);
    // From here on r1 counts from r0. r12 and the element frame are differences or directions and
    // need no change.
    for (int i = 1; i <= 3; ++i) geo.r1(i) = geo.r1(i) - r0(i);

    // The number of points is taken from sec.nip, so the caller must have set it before this
    // function runs.
    stiffness_at_points(ti, nrow, pos1, ltot, lc, sec);
    sec.var_element_flag = static_cast<double>(ti.var_element);
}

// ---- Element damping ----------------------------------------------------------------

void get_damping_data_section(const damping_input_type* damping_sections, const fixed_array<double, 6>& damp_coef,
                              std::string_view damp_type, const farray<double, 1>& rr, int ielem,
                              element_section_type& sec) {
    // Without a section table the six given coefficients hold for the element as they are: the
    // first three go to row 1, the last three to row 2.
    if (damping_sections == nullptr) {
        for (int k = 1; k <= 3; ++k) {
            sec.coefdp(1, k) = damp_coef(k);
            sec.coefdp(2, k) = damp_coef(k + 3);
        }
    } else {
        const damping_input_type& d = *damping_sections;
        if (d.nsec < 1 || !d.sec.allocated() || d.sec.size(1) < d.nsec)
            logging::log_error_c("Damping sections of a main body without rows");
        // rr holds the node positions, and an element needs its own node and the next one.
        if (ielem < 1 || !rr.allocated() || ielem + 1 > rr.ubound(1) || ielem < rr.lbound(1))
            logging::log_error_ci("Damping sections asked for an element without nodes:", ielem);
        // Row 1 stays zero when a section table is used, as only row 2 is filled below.
        sec.coefdp = 0.0;
        // The first element of a body starts again at the first section. sec0 is a copy, so moving
        // it along does not change the table.
        if (ielem == 1) {
            isec0 = 1;
            sec0 = d.sec(1);
        }
        if (d.nsec == 1) {
            for (int k = 1; k <= 3; ++k) sec.coefdp(2, k) = sec0.coef(k);
        } else {
            const double r_end = rr(ielem + 1);
            int s = 0;
            // Finds the first section at or beyond the end of the element. If there is none, s
            // stays 0, row 2 keeps its zeros and sec0 is not moved.
            for (int i = isec0; i <= d.nsec - 1; ++i) {
                if (d.sec(i + 1).z >= r_end) {
                    s = i + 1;
                    break;
                }
            }
            if (s != 0) {
                vec3 v;
                for (int k = 1; k <= 3; ++k) {
                    // Coefficient at the element end, between the running left end sec0 and
                    // section s.
                    v(k) = utils::intpol(r_end, sec0.z, d.sec(s).z, sec0.coef(k), d.sec(s).coef(k));
                    // Mean of the two end values, scaled by the share of the element that lies
                    // beyond sec0. With values 2 and 4, sec0 at 0.1 and an element from 0 to 0.4,
                    // it is 3 * 0.3 / 0.4 = 2.25. When sec0 sits on the element's first node, the
                    // share is 1.
                    sec.coefdp(2, k) = (sec0.coef(k) + v(k)) * 0.5 * (r_end - sec0.z) / (r_end - rr(ielem));
                }
                // The end of this element becomes the left end for the next call, so the
                // coefficients join without a jump between elements.
                sec0.z = r_end;
                sec0.coef = v;
            }
        }
    }
    // This damping type works with the shear centre in the elastic centre. It changes xsc and ysc
    // in the section itself, so the section data must be filled in before this call or the zeros
    // would be overwritten.
    if (trim_trailing_blanks(damp_type) == "kbw") {
        // Offsets up to this tolerance pass without a warning and are kept as they are.
        if (std::abs(sec.xsc) > 1.0e-8) {
            input_tools::log_text("*** WARNING *** Shear center x location not in elastic center, set to zero internally!");
            input_tools::log_text("                To avoid this limitation use DAMPING_POSDEF instead!");
            sec.xsc = 0.0;
        }
        if (std::abs(sec.ysc) > 1.0e-8) {
            input_tools::log_text("*** WARNING *** Shear center y location not in elastic center, set to zero internally!");
            input_tools::log_text("                To avoid this limitation use DAMPING_POSDEF instead!");
            sec.ysc = 0.0;
        }
    }
}

}  // namespace topologi_timoschenko
