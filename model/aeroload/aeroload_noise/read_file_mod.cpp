#include "model/aeroload/aeroload_noise/read_file_mod.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/ffread.h"

namespace read_file_mod {

farray<double, 2> data_in_read_file;
farray<double, 1> time_in_read_file;
int iout_in_read_file = units::stdout_unit;
bool f_read_time = true;
bool f_one_ts = false;

namespace {

// Header buffers of the last column file read.
std::string linec;
std::string lineal;

std::string trim_right(const std::string& s) {
    const auto e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : trim_right(s.substr(b));
}

// A malformed number or a premature end: one line naming the source and its
// line, then the run ends.
[[noreturn]] void input_error(const std::string& source, int line) {
    noise_annex_mod::stop_computing(
        {ffmt::line() << "!! Input error in " << source << " at line " << std::to_string(line)});
}

// Sequential reader of a text unit that counts the lines it used.
struct line_reader {
    int unit;
    std::string source;
    int lineno = 0;

    // One line, or the input error at the end of the file.
    std::string next() {
        std::string l;
        ++lineno;
        if (units::read_line(unit, l) != 0) input_error(source, lineno);
        return l;
    }

    // One free-form read of n reals: starts on a new line, goes on over
    // further lines as needed, drops the rest of the last line used.
    void reals(int n, std::vector<double>& out) {
        out.clear();
        do {
            const std::string l = next();
            std::vector<std::string> items;
            const bool whole = ffread::split(l, items);
            for (const auto& it : items) {
                if (static_cast<int>(out.size()) >= n) break;
                double x = 0.0;
                if (!ffread::to_real(it, x)) input_error(source, lineno);
                out.push_back(x);
            }
            if (!whole)
                while (static_cast<int>(out.size()) < n) out.push_back(0.0);
        } while (static_cast<int>(out.size()) < n);
    }
};

// The header buffers from the first line: its first 60 characters, then
// characters 3 to 60 left-adjusted.
void set_header(const std::string& first) {
    linec = first.substr(0, std::min<std::size_t>(first.size(), 60));
    linec.resize(60, ' ');
    std::string part = linec.substr(2, 58);
    const auto b = part.find_first_not_of(' ');
    part = b == std::string::npos ? std::string() : part.substr(b);
    part.resize(58, ' ');
    lineal = part + "  ";
}

// The first n integers of the adjusted header.
void header_ints(const line_reader& rd, int n, std::vector<int>& v) {
    std::vector<std::string> items;
    ffread::split(lineal.substr(0, 58), items);
    v.clear();
    for (const auto& it : items) {
        if (static_cast<int>(v.size()) >= n) break;
        int k = 0;
        if (!ffread::to_int(it, k)) input_error(rd.source, 1);
        v.push_back(k);
    }
    if (static_cast<int>(v.size()) < n) input_error(rd.source, 1);
}

void read_answer_line(std::string& filename) {
    std::string l;
    if (units::read_line(units::stdin_unit, l) != 0)
        noise_annex_mod::stop_computing({ffmt::line() << "!! Input error in standard input"});
    filename = trim_right(l);
}

}  // namespace

void read_file(const std::string& filename, int& nrows, int ncols) {
    units::write_line(iout_in_read_file, "* Reading file named: " + trim(filename));
    units::write_line(iout_in_read_file, "");
    const std::string name = trim_right(filename);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    // Blanks about the name are not part of it.
    if (units::open(unit, trim(filename), units::action::read) != 0)
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! Problem reading file named: " << name,
                                         ffmt::line() << "!! (Probably does not exist...)",
                                         ffmt::line() << "!! in subroutine 'READ_FILE' ",
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    line_reader rd{unit, "file '" + trim(filename) + "'"};
    set_header(rd.next());
    std::vector<int> counts;
    header_ints(rd, 1, counts);
    nrows = counts[0];
    if (data_in_read_file.allocated())
        noise_annex_mod::stop_computing({ffmt::line() << "!! Array already allocated in subroutine 'READ_FILE' "});
    // The rows are gathered first, so that a count beyond the rows held
    // ends at the end of the file before the whole array is taken.
    std::vector<double> rows;
    std::vector<double> row;
    for (int r = 1; r <= nrows; ++r) {
        rd.reals(std::max(ncols, 0), row);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    units::close(unit);
    const int nr = std::max(nrows, 0);
    const int nc = std::max(ncols, 0);
    data_in_read_file.allocate(nr, nc);
    for (int r = 1; r <= nr; ++r)
        for (int k = 1; k <= nc; ++k)
            data_in_read_file(r, k) = rows[static_cast<std::size_t>(r - 1) * nc + (k - 1)];
}

void read_filename(std::string& filename) {
    units::write_line(iout_in_read_file, "");
    units::write_line(iout_in_read_file, (ffmt::line() << "- Enter data file name:").str());
    read_answer_line(filename);
}

void read_filename_text(const std::string& prompt_text, std::string& filename) {
    units::write_line(iout_in_read_file, "");
    units::write_line(iout_in_read_file, "(Text:) " + prompt_text);
    read_answer_line(filename);
}

void read_name_file(const std::string& prompt_text, std::string& filename, int& nrows, int ncols) {
    read_filename_text(prompt_text, filename);
    read_file(filename, nrows, ncols);
}

}  // namespace read_file_mod
