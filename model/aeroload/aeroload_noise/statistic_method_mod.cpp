/*
 * Draws a set of unknown values from a joint normal distribution once a set of known values is
 * fixed, using the means and the lower Cholesky factor of the covariance split into three blocks.
 * The reader fills the module arrays, each step combines them with a new known vector, and the end
 * routine frees them, so the order is read, any number of steps, end. A second read without an end
 * in between stops the run. The steps share two scratch vectors and one random number at module
 * level, so two steps must not run at the same time.
 */
#include "model/aeroload/aeroload_noise/statistic_method_mod.h"

#include <algorithm>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/linear_algebra_mod.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/rand_gauss_mod.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/ffread.h"

namespace statistic_method_mod {

int nb_of_k = 0;
int nb_of_u = 0;
farray<double, 1> kts_mean_condisim;
farray<double, 1> uts_mean_condisim;
farray<double, 2> l11_cholesky_condisim;
farray<double, 2> l21_cholesky_condisim;
farray<double, 2> l22_cholesky_condisim;
farray<double, 1> z1_mmean;
farray<double, 1> y1_nrand;
int iout_in_statistic_method = units::stdout_unit;

namespace {

// Receives each normal number from the generator. Its value has no meaning between steps.
double random_nnb = 0.0;

using noise_annex_mod::stop_computing;

// Groups of values of the model file, each starting on a new line, with the
// line count kept for the error report.
struct model_file {
    int unit;
    std::string name;
    int lineno = 0;

    [[noreturn]] void error() const {
        stop_computing({ffmt::line() << "!! Input error in file '" << name << "' at line " << std::to_string(lineno)});
    }

    // The count goes up before the read, so a failed read, such as one past the end of the file,
    // is reported with the number of the line that was wanted.
    std::string next() {
        std::string l;
        ++lineno;
        if (units::read_line(unit, l) != 0) error();
        return l;
    }

    // Collects n values over as many lines as it takes. The loop body runs at least once, so even
    // n = 0 uses up one line. With n = 5, a line of three values and then one of four gives three
    // plus two, and the last two are dropped because the next group starts on a new line.
    void group(int n, std::vector<double>& out) {
        out.clear();
        do {
            std::vector<std::string> items;
            const bool whole = ffread::split(next(), items);
            for (const auto& it : items) {
                if (static_cast<int>(out.size()) >= n) break;
                double x = 0.0;
                if (!ffread::to_real(it, x)) error();
                out.push_back(x);
            }
            // When split reports that the line ended early, the values still wanted become zero
            // and no further line is read.
            if (!whole)
                while (static_cast<int>(out.size()) < n) out.push_back(0.0);
        } while (static_cast<int>(out.size()) < n);
    }

    // Works like group, but leaves the result of split aside: counts still wanted come from the
    // following lines and are not filled with zeros.
    void int_group(int n, std::vector<int>& out) {
        out.clear();
        do {
            std::vector<std::string> items;
            ffread::split(next(), items);
            for (const auto& it : items) {
                if (static_cast<int>(out.size()) >= n) break;
                int k = 0;
                if (!ffread::to_int(it, k)) error();
                out.push_back(k);
            }
        } while (static_cast<int>(out.size()) < n);
    }
};

}  // namespace

// Negative counts give empty arrays. The counts nb_of_k and nb_of_u are not set here, so a caller
// must set them itself, as the reader does, or the step will refuse to run.
void conditional_simulation_alloc(int nbk, int nbu) {
    const int k = std::max(nbk, 0);
    const int u = std::max(nbu, 0);
    kts_mean_condisim.allocate(k);
    uts_mean_condisim.allocate(u);
    l11_cholesky_condisim.allocate(k, k);
    l21_cholesky_condisim.allocate(u, k);
    l22_cholesky_condisim.allocate(u, u);
    z1_mmean.allocate(k);
    y1_nrand.allocate(k);
}

void conditional_simulation_read(const std::string& filename, int& nbk, int& nbu, int& i4, int& i5, int& i6,
                                 double& r7) {
    if (kts_mean_condisim.allocated())
        stop_computing({ffmt::line() << "!! A conditional simulation model is loaded already",
                        ffmt::line() << "!! IN SUBROUTINE 'CONDITIONAL_SIMULATION_READ' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    // Trailing blanks are cut so that a name padded to a fixed length still opens. A name of
    // blanks alone becomes empty.
    const auto e = filename.find_last_not_of(' ');
    const std::string name = e == std::string::npos ? std::string() : filename.substr(0, e + 1);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::read) != 0)
        stop_computing({ffmt::line() << "!! Cannot open file '" << name << "'"});
    model_file f{unit, name};
    // The first line is a heading: it is read, counted and dropped.
    f.next();
    std::vector<int> counts;
    f.int_group(5, counts);
    nbk = counts[0];
    nbu = counts[1];
    i4 = counts[2];
    i5 = counts[3];
    i6 = counts[4];
    // Every step starts from the first known component.
    if (nbk < 1)
        stop_computing({ffmt::line() << "!! THE NUMBER OF KNOWN COMPONENTS NBK=" << nbk << " MUST BE AT LEAST 1",
                        ffmt::line() << "!! IN SUBROUTINE 'CONDITIONAL_SIMULATION_READ' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    nb_of_k = nbk;
    nb_of_u = nbu;
    conditional_simulation_alloc(nbk, nbu);
    std::vector<double> v;
    f.group(1, v);
    r7 = v[0];
    f.group(nbk, v);
    for (int i = 1; i <= nbk; ++i) kts_mean_condisim(i) = v[i - 1];
    // With nbu = 0 this still consumes one line, so the file needs a line in this place even when
    // there are no unknowns.
    f.group(nbu, v);
    for (int i = 1; i <= nbu; ++i) uts_mean_condisim(i) = v[i - 1];
    for (int i = 1; i <= nbk; ++i) {
        f.group(nbk, v);
        for (int j = 1; j <= nbk; ++j) l11_cholesky_condisim(i, j) = v[j - 1];
    }
    for (int i = 1; i <= nbu; ++i) {
        f.group(nbk, v);
        for (int j = 1; j <= nbk; ++j) l21_cholesky_condisim(i, j) = v[j - 1];
    }
    // Full rows are stored, and the step multiplies by every entry, so the file must hold the
    // zeros above the diagonal too.
    for (int i = 1; i <= nbu; ++i) {
        f.group(nbu, v);
        for (int j = 1; j <= nbu; ++j) l22_cholesky_condisim(i, j) = v[j - 1];
    }
    units::close(unit);
    rand_gauss_mod::my_random_mar_init();
}

// Solves L11 y = z1 - mean for y, then forms z2 = mean + L21 y + L22 e with e fresh standard
// normal numbers. With one value of each kind, zero means, L11 = 2, L21 = 1, L22 = 0.5 and z1 = 4,
// y is 2 and z2 is 2 + 0.5 e. z2 must have room for nbu values.
void conditional_simulation_step(int nbk, int nbu, const farray<double, 1>& z1, farray<double, 1>& z2) {
    if (nbk != nb_of_k || nbu != nb_of_u)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! PROBLEM IN COMPATIBILITY OF DIMENSIONS",
                        ffmt::line() << "!!  NBK=" << nbk << " * NB_OF_K=" << nb_of_k,
                        ffmt::line() << "!!  NBU=" << nbu << " * NB_OF_U=" << nb_of_u,
                        ffmt::line() << "!! IN SUBROUTINE 'CONDITIONAL_SIMULATION_STEP' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    // Without a model, or with no known component, there is nothing to condition on.
    if (nbk < 1 || !kts_mean_condisim.allocated())
        stop_computing({ffmt::line() << "!! NO CONDITIONAL SIMULATION MODEL WITH NBK=" << nbk << " AT LEAST 1",
                        ffmt::line() << "!! IN SUBROUTINE 'CONDITIONAL_SIMULATION_STEP' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    for (int i = 1; i <= nbk; ++i) z1_mmean(i) = z1(i) - kts_mean_condisim(i);
    linear_algebra_mod::lowtriangular_solve(nbk, l11_cholesky_condisim, z1_mmean, y1_nrand);
    for (int j = 1; j <= nbu; ++j) z2(j) = 0.0;
    for (int i = 1; i <= nbk; ++i)
        for (int j = 1; j <= nbu; ++j) z2(j) = z2(j) + l21_cholesky_condisim(j, i) * y1_nrand(i);
    // One number is drawn per column and shared by all rows. This sharing is what correlates the
    // unknowns; a new number for each element would lose the covariance.
    for (int j = 1; j <= nbu; ++j) {
        rand_gauss_mod::my_randgauss_mar(random_nnb);
        for (int i = 1; i <= nbu; ++i) z2(i) = z2(i) + l22_cholesky_condisim(i, j) * random_nnb;
    }
    for (int j = 1; j <= nbu; ++j) z2(j) = z2(j) + uts_mean_condisim(j);
}

void conditional_simulation_end() {
    if (!kts_mean_condisim.allocated())
        stop_computing({ffmt::line() << "!! No conditional simulation model to release",
                        ffmt::line() << "!! IN SUBROUTINE 'CONDITIONAL_SIMULATION_END' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    z1_mmean.deallocate();
    y1_nrand.deallocate();
    // This array doubles as the flag for a loaded model, so freeing it allows a new read. The two
    // counts keep their values, which is why the step tests the array as well as the counts.
    kts_mean_condisim.deallocate();
    uts_mean_condisim.deallocate();
    l11_cholesky_condisim.deallocate();
    l21_cholesky_condisim.deallocate();
    l22_cholesky_condisim.deallocate();
}

}  // namespace statistic_method_mod
