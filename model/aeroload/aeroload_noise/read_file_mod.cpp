/*
 * Reads number tables from text files into shared arrays, with the row counts taken from the
 * file's first line. The time-series routines ask for the columns on standard input before
 * read_file opens the file, then cut the table down to the requested columns. The narrower entry
 * points set f_read_time or f_one_ts around a call of the general routine. read_file stops if
 * data_in_read_file is still allocated, so it must be freed between two files. Malformed numbers,
 * early ends of file and uneven steps end the run instead of returning a status.
 */
#include "model/aeroload/aeroload_noise/read_file_mod.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <vector>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/ffread.h"

namespace read_file_mod {

farray<double, 2> data_in_read_file;
farray<double, 1> time_in_read_file;
// Prompts and progress messages go to this unit, whereas the answers come from standard input
// whatever its value.
int iout_in_read_file = units::stdout_unit;
// While true, read_time_data_ts asks for a time column or a time step and fills time_in_read_file;
// while false, that array is left alone.
bool f_read_time = true;
// While true, the number of series is taken as 1 without a question.
bool f_one_ts = false;

namespace {

// Header buffers of the last column file read.
std::string linec;
// Holds the header text without its first two characters, moved to the left; header_ints takes the
// counts from here.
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
    // Names the input in error messages.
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
    // One free-form read of n integers.
    void ints(int n, std::vector<int>& out) {
        out.clear();
        // At least one line is used even for n = 0, and further lines are read until n values are
        // held.
        do {
            std::vector<std::string> items;
            ffread::split(next(), items);
            for (const auto& it : items) {
                // Leaving before the conversion means that text after the last wanted number is
                // never tested, so remarks may follow it.
                if (static_cast<int>(out.size()) >= n) break;
                int k = 0;
                if (!ffread::to_int(it, k)) input_error(source, lineno);
                out.push_back(k);
            }
        } while (static_cast<int>(out.size()) < n);
    }

    void reals(int n, std::vector<double>& out) {
        out.clear();
        do {
            const std::string l = next();
            std::vector<std::string> items;
            // A false result ends the read with this line: values still wanted become 0.0 and are
            // not looked for further down. With n = 3 and only 1.5 found, the row is 1.5, 0.0,
            // 0.0.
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
    // Padding to 60 characters lets the cut below work on short and even empty lines.
    linec.resize(60, ' ');
    // The first two characters are dropped whatever they are: "# 1000 5" leaves "1000 5", but a
    // line that starts directly with 1000 would leave "00".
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

// The answers typed on standard input, counted over the whole run.
line_reader& answers() {
    // Being static, the reader keeps its line number from one question to the next. File names are
    // read by read_answer_line without it and are not counted.
    static line_reader rd{units::stdin_unit, "standard input"};
    return rd;
}

int answer_int() {
    // ints returns only with one value held, so v[0] exists; anything else typed on the same line
    // is dropped.
    std::vector<int> v;
    answers().ints(1, v);
    return v[0];
}

void say(const std::string& text) { units::write_line(iout_in_read_file, text); }
void say_list(const char* text) { units::write_line(iout_in_read_file, (ffmt::line() << text).str()); }

// Constant-step test of n samples: a step off the mean by more than 3 % of
// the mean writes the log lines and the step file, then stops the run.
void constant_step_test(const farray<double, 1>& t, int n, std::initializer_list<std::string> lines,
                        const std::string& file, const std::string& header) {
    // The step count n - 1 is taken in floating point: a count of no samples
    // or a negative one (damaged) has no step and a mean step of -0, and
    // cannot wrap round at the lower end of the integer range.
    double sum = 0.0;
    for (int i = 1; i < n; ++i) sum += t(i + 1) - t(i);
    // The mean equals the total span divided by the number of steps. Steps of 0.10, 0.10 and 0.13
    // give 0.11 and a largest deviation of 0.02, a ratio of about 0.18, which stops the run; steps
    // of 1.00 and 1.02 give about 0.01 and pass.
    const double mean = sum / (static_cast<double>(n) - 1.0);
    double dev = -DBL_MAX;
    for (int i = 1; i < n; ++i) dev = std::max(dev, std::abs(t(i + 1) - t(i) - mean));
    // The negated form lets a NaN pass: one sample gives a mean of 0/0 and returns here. With no
    // samples, -DBL_MAX divided by -0 is plus infinity, so the run is stopped with a step file
    // that holds only its header.
    if (!(dev / mean > 0.03)) return;
    // The reason is logged before the file is opened, so it is known even when the step file
    // cannot be written.
    noise_annex_mod::log_lines(lines);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    // The step file is written only as a regular file of its own name.
    if (units::open_regular_write(unit, file) != 0) {
        noise_annex_mod::stop_computing({ffmt::line() << "!! Cannot write the file '" << file << "'"});
    }
    units::write_line(unit, header);
    // Row i describes the step from sample i to i + 1, hence n - 1 rows. The last column is
    // relative to the mean, so 0.03 there is the limit of the test.
    for (int i = 1; i < n; ++i)
        units::write_line(unit, ffmt::i(i, 8) + ffmt::e(t(i), 22, 14) + ffmt::e(t(i + 1) - t(i), 22, 14) +
                                    ffmt::e(std::abs(t(i + 1) - t(i) - mean) / mean, 22, 14));
    // The file is closed before the stop, because nothing after stop_run would do it.
    units::close(unit);
    input_tools::stop_run();
}

void read_answer_line(std::string& filename) {
    std::string l;
    if (units::read_line(units::stdin_unit, l) != 0)
        noise_annex_mod::stop_computing({ffmt::line() << "!! Input error in standard input"});
    // The whole line is the answer, so a name may contain blanks. Leading ones stay here and are
    // removed when the file is opened.
    filename = trim_right(l);
}

}  // namespace

// nrows is an output, set from the header, while ncols is the caller's choice of how many leading
// numbers to keep from each row.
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
    // The array is never freed here, so data from an earlier call cannot be replaced unnoticed.
    if (data_in_read_file.allocated())
        noise_annex_mod::stop_computing({ffmt::line() << "!! Array already allocated in subroutine 'READ_FILE' "});
    // The rows are gathered first, so that a count beyond the rows held
    // ends at the end of the file before the whole array is taken.
    std::vector<double> rows;
    std::vector<double> row;
    for (int r = 1; r <= nrows; ++r) {
        // Each row starts on a new line. Numbers beyond ncols are dropped, and a row with too few
        // may go on over the next lines.
        rd.reals(std::max(ncols, 0), row);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    units::close(unit);
    // A negative count reads no rows and gives an empty array, but the caller still receives the
    // negative nrows.
    const int nr = std::max(nrows, 0);
    const int nc = std::max(ncols, 0);
    data_in_read_file.allocate(nr, nc);
    // The gathered values lie row after row: with 4 columns, row 3 and column 2 is element 2 * 4 +
    // 1 = 9. The product is formed in size_t, so a large table does not overflow int.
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

void read_time_data_ts(const std::string& filename, int& nrows, int& nf) {
    say("");
    say_list("* The file to be read must have the following format:");
    say("");
    for (const char* l : {"# bla-bla", "# bla-bla", "#Field 1  Field 2       Field m", " x(t1, 1),x(t1, 2)......x(t1, m)",
                          " x(t2, 1),x(t2, 2)......x(t2, m)", " ....", " ....", " x(tn, 1),x(tn, 2)......x(tn, m)"})
        say(l);
    // Serves twice: as the answer about the time column and, further down, as the number of places
    // that column takes at the front of ichamp. It stays 0 when no time is wanted.
    int icht = 0;
    int time_column = 0;
    double dt = 0.0;
    if (f_read_time) {
        while (true) {
            say("");
            say_list("- Does the file you want to analyse contains a time-column (1)");
            say_list("- or not (time-step to be given afterwards then)           (0)?");
            icht = answer_int();
            if (icht == 0 || icht == 1) break;
            say_list("!!");
            say_list("!! Wrong choice (Answer: '0' or '1') !! Try again...");
        }
        if (icht == 1) {
            while (true) {
                say("");
                say_list("- Enter the column number for time?");
                time_column = answer_int();
                if (time_column >= 1) break;
                say_list("!! Wrong column number (at least 1) !! Try again...");
            }
        } else {
            say("");
            say_list("- Enter time step:");
            std::vector<double> v;
            answers().reals(1, v);
            dt = v[0];
        }
    }
    if (f_one_ts) {
        nf = 1;
    } else {
        while (true) {
            say("");
            say_list("- Enter the number of data time-series columns");
            say_list("  to be analysed in the file?");
            nf = answer_int();
            if (nf >= 1) break;
            say_list("!! Wrong number of time-series (at least 1) !! Try again...");
        }
    }
    // Holds the file columns to keep, the time column first if there is one. Time in column 1 and
    // data in 3 and 5 give {1, 3, 5}.
    std::vector<int> ichamp;
    if (icht == 1) ichamp.push_back(time_column);
    while (true) {
        say("");
        say_list(f_one_ts ? "- Enter the data column number for the time-series to be read?"
                          : "- Enter the data column numbers for each time-series?");
        std::vector<int> cols;
        answers().ints(nf, cols);
        // The columns are accepted or refused as a set; a refused set never reaches ichamp, so the
        // next attempt starts afresh.
        if (std::all_of(cols.begin(), cols.end(), [](int k) { return k >= 1; })) {
            ichamp.insert(ichamp.end(), cols.begin(), cols.end());
            break;
        }
        say_list("!! Wrong column number (at least 1) !! Try again...");
    }
    // Rows are read only as far as the highest column needed, 5 for {1, 3, 5}; what stands further
    // right is ignored.
    const int ncols = *std::max_element(ichamp.begin(), ichamp.end());
    read_file(filename, nrows, ncols);
    const int nr = std::max(nrows, 0);
    if (f_read_time) {
        time_in_read_file.allocate(nr);
        // The time column must be saved now, because the data array is rebuilt without it below.
        // Without one, time starts at 0: a step of 0.01 puts row 3 at 0.02.
        for (int r = 1; r <= nr; ++r)
            time_in_read_file(r) = icht == 1 ? data_in_read_file(r, time_column) : static_cast<double>(r - 1) * dt;
    }
    // The full table has to be held apart, since the shared array is freed next and allocated
    // again with only nf columns.
    const farray<double, 2> data_temp = data_in_read_file;
    data_in_read_file.deallocate();
    data_in_read_file.allocate(nr, nf);
    // The offset icht skips the time column: for {1, 3, 5} and j = 2 the index is 1 + 2 - 1 = 2,
    // which is file column 5.
    for (int j = 1; j <= nf; ++j)
        for (int r = 1; r <= nr; ++r) data_in_read_file(r, j) = data_temp(r, ichamp[icht + j - 1]);
    // Only times read from the file can be uneven; those computed from a time step need no test.
    if (icht == 1)
        constant_step_test(time_in_read_file, nrows,
                           {ffmt::line() << "!!", ffmt::line() << "!! Time step between two samples not constant",
                            ffmt::line() << "!! in subroutine 'READ_TIME_DATA_TS' ",
                            ffmt::line() << "!! Read time history of time step in file 'dt.dat'",
                            ffmt::line() << "!!! STOP PROGRAM !!!"},
                           "dt.dat", "# N, Time, Dt(Time), (Dt(Time)-Dt_average)/Dt_average");
}

void read_data_ts(const std::string& filename, int& nrows, int& nf) {
    // The flag is shared, so it has to be set back after the call or later time reads would skip
    // the time questions. It ends as true whatever it was before.
    f_read_time = false;
    read_time_data_ts(filename, nrows, nf);
    f_read_time = true;
}

void read_time_data_1ts(const std::string& filename, int& nrows) {
    // With f_one_ts set the count always comes back as 1, so it is not passed on to the caller.
    int nf = 0;
    f_one_ts = true;
    read_time_data_ts(filename, nrows, nf);
    f_one_ts = false;
}

void read_data_1ts(const std::string& filename, int& nrows) {
    int nf = 0;
    f_one_ts = true;
    // Goes through read_data_ts, so both flags are in effect during the read: one series and no
    // time.
    read_data_ts(filename, nrows, nf);
    f_one_ts = false;
}

// The longest time series whose spectrum a file can describe.
constexpr int max_series_length = 100000000;

void read_psd_file(const std::string& filename, int& n, int& npsd) {
    say("");
    say_list("* The file containing the Power Density Spectrum");
    say_list("* to be read must have the following format:");
    say("");
    for (const char* l : {"# bla-bla", "# bla-bla         N: length of the original time-series",
                          "# N  NPSD         NPSD: compatible spectrum length", " Freq(1   ), PSD(1   ), ..",
                          " Freq(2   ), PSD(2   ), ..", " ....", " ....", " Freq(NPSD), PSD(NPSD), .."})
        say(l);
    say("* Reading file named: " + trim(filename));
    say("");
    const std::string name = trim_right(filename);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, trim(filename), units::action::read) != 0)
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! Problem reading file named: " << name,
                                         ffmt::line() << "!! (Probably does not exist...)",
                                         ffmt::line() << "!! in subroutine 'READ_PSD_FILE' ",
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    line_reader rd{unit, "file '" + trim(filename) + "'"};
    set_header(rd.next());
    std::vector<int> counts;
    // Both counts stand on the first line: "# 4096 2049" gives n = 4096 and npsd = 2049.
    header_ints(rd, 2, counts);
    n = counts[0];
    npsd = counts[1];
    // The spectrum lines are stored in arrays of the series length.
    if (npsd > std::max(n, 0))
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! NPSD=" << npsd << " is larger than N=" << n,
                                         ffmt::line() << "!! in subroutine 'READ_PSD_FILE' ",
                                         ffmt::line() << "!!! STOP PROGRAM !!"});
    // Arrays of a longer series (1.6 GB and more) could not be held: a
    // damaged count would end the process in the allocation.
    if (n > max_series_length)
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! N=" << n << " is larger than the " << max_series_length
                                                      << " samples a series can have",
                                         ffmt::line() << "!! in subroutine 'READ_PSD_FILE' ",
                                         ffmt::line() << "!!! STOP PROGRAM !!"});
    // The counts have passed both checks before any row is read, and the pairs are gathered before
    // the large arrays are allocated, so a short file ends the run first.
    std::vector<double> rows, row;
    for (int i = 1; i <= npsd; ++i) {
        rd.reals(2, row);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    units::close(unit);
    // Both arrays get the series length n, but only rows 1 to npsd are filled here. Frequencies go
    // into the time array and densities into the single data column.
    time_in_read_file.allocate(std::max(n, 0));
    data_in_read_file.allocate(std::max(n, 0), 1);
    for (int i = 1; i <= npsd; ++i) {
        time_in_read_file(i) = rows[static_cast<std::size_t>(2 * (i - 1))];
        data_in_read_file(i, 1) = rows[static_cast<std::size_t>(2 * (i - 1) + 1)];
    }
    // The test covers npsd rows and not n, as the rows beyond hold no frequencies from the file.
    constant_step_test(time_in_read_file, npsd,
                       {ffmt::line() << "!!", ffmt::line() << "!! Frequency-step between two samples not constant",
                        ffmt::line() << "!! in subroutine 'READ_PSD_FILE' ",
                        ffmt::line() << "!! Read frequency-step in file 'df.dat' ", ffmt::line() << "!!! STOP PROGRAM !!"},
                       "df.dat", (ffmt::line() << "# Step, Freq, Df(Freq), (Df(Freq)-Df_average)/Df_average").str());
}

}  // namespace read_file_mod
