/*
 * Fits element damping matrices to wanted damping ratios of the structure's modes. Reading a block
 * only stores commands in module-level lists; body names and mode ranges are checked when the fit
 * runs. The fit then goes through set-up, equations, exchange and writing in that order, each
 * phase relying on what the earlier ones left in the shared work record. One coefficient scales
 * one eigenvector of an element's stiffness, so the equations and the writing must decompose the
 * same unchanged stiffness. Twin bodies add to the columns of their master and receive a copy of
 * its matrices.
 */
#include "model/modules/damping_fit.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "COMMON_LIB/quenmarglobals.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "ffmt.h"
#include "logging.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"

extern char** environ;

namespace damping_fit {

std::unique_ptr<damping_fit_type> damping_fits;
std::optional<std::string> damp_file;
std::optional<std::string> cmd_solver;
std::unique_ptr<tdamping_twin_input> ptwins;
int ntwins = 0;
farray<int, 2> twin_array;

namespace {

// Element work storage of the fit, reused for every element.
fixed_array<double, 12, 12> kbody;
fixed_array<double, 12> keval;
// 35 = 3 * 12 - 1 is the smallest work length that dsyev accepts for a 12 x 12 matrix; it must
// agree with lwork in element_eigen.
fixed_array<double, 35> kwork;
fixed_array<double, 6> beta;

constexpr const char* system_file = "dfit_a.bin";
constexpr const char* answer_file = "dfit_x.bin";

// ---- Block reader ----------------------------------------------------------------

// Joins words 2..n by single blanks with one blank behind.
std::string joined_command(const command_words_type& words) {
    // Word 1 is the command name itself and is left out. The blank behind the last word also
    // separates the command from the text that the messages of run_solver append directly.
    std::string text;
    for (int j = 2; j <= words.nwords; ++j) {
        text += input_tools::word(words, j);
        text += ' ';
    }
    return text;
}

void read_mode_damp(const command_words_type& words, const masterfile_type* mf, damping_fit_type& fit) {
    auto rec = std::make_unique<mode_damp_type>();
    const bool mode_read = input_tools::read_int_word(input_tools::word(words, 2), rec->mode) == 0;
    // The ratio is read only when the mode number was readable, so the logged cause names the
    // first bad word.
    if (!mode_read || input_tools::read_real_word(input_tools::word(words, 3), rec->damp) != 0) {
        input_tools::log_command_line_error(mf, mode_read ? input_tools::word_cause(words, 3, "a number")
                                                          : input_tools::word_cause(words, 2, "an integer"));
        logging::log_error_ci("mode_damp needs a mode number and a damping ratio, line", mf->line_nr);
    }
    rec->next = std::move(fit.mode_damps);
    fit.mode_damps = std::move(rec);
}

// ---- Set-up --------------------------------------------------------------------------

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// The body pairs of one twin command, checked.
void twin_pairs(const tdamping_twin_input& t, int& k) {
    // k counts the filled rows of twin_array across calls. Bodies are paired by their position in
    // the two main bodies, and the lower body number becomes the master: bodies 7 and 3 give the
    // row (3, 7).
    auto& mb1 = topologi_mainbody_typesnvars::get_main_body_input_by_name(t.main_body1);
    auto& mb2 = topologi_mainbody_typesnvars::get_main_body_input_by_name(t.main_body2);
    if (&mb1 == &mb2) logging::log_error_c("Damping fit: main body twinned with itself: " + trimmed(mb1.name));
    // The loop below indexes both body lists with one counter, so their lengths must agree. The
    // set-up also sizes twin_array from the first main body's count alone.
    if (mb1.nbody_nr_vec != mb2.nbody_nr_vec)
        logging::log_error_c("Damping fit: twin main bodies " + trimmed(mb1.name) + " and " + trimmed(mb2.name) +
                             " have different numbers of bodies");
    const structur_type& st = *structure_typesnvars::gpstrc;
    for (int ib = 1; ib <= mb1.nbody_nr_vec; ++ib) {
        const int b1 = mb1.body_nr_vec(ib), b2 = mb2.body_nr_vec(ib);
        if (st.body(b1).nelem != st.body(b2).nelem)
            logging::log_error_c("Damping fit: twin bodies " + st.body(b1).name + " and " + st.body(b2).name +
                                 " have different numbers of elements");
        ++k;
        twin_array(k, 1) = std::min(b1, b2);
        twin_array(k, 2) = std::max(b1, b2);
    }
}

// A twin that is master of another pair hands its own master on, until no
// master is itself a twin. Masters only fall in body number, so this ends.
void resolve_chains() {
    for (bool changed = true; changed;) {
        changed = false;
        for (int u = 1; u <= ntwins; ++u)
            for (int j = 1; j <= ntwins; ++j)
                if (twin_array(j, 1) == twin_array(u, 2)) {
                    // With the rows (1, 2) and (2, 3), body 2 is master and twin at once; the
                    // second row becomes (1, 3), so both twins take their values from body 1.
                    twin_array(j, 1) = twin_array(u, 1);
                    changed = true;
                }
    }
}

void complete_fit(damping_fit_type& f) {
    const structur_type& st = *structure_typesnvars::gpstrc;
    f.nbodies = st.nbody;
    f.ibodies.allocate(f.nbodies);
    for (int i = 1; i <= f.nbodies; ++i) f.ibodies(i) = i;
    f.modal_system.ibody_subset = f.ibodies;
    f.modal_system.iesys_subset.allocate(esys::nesys);
    for (int i = 1; i <= esys::nesys; ++i) f.modal_system.iesys_subset(i) = i;
    modalsys::modalsys_defsys(f.modal_system);
    // The number of modes is known only once modalsys_defsys has run, so the arrays per mode and
    // the range check of the mode_damp commands have to come after it.
    f.nmodes = f.modal_system.nind;
    f.imodes.allocate(f.nmodes);
    f.eta.allocate(f.nmodes);
    f.weight.allocate(f.nmodes);
    for (int j = 1; j <= f.nmodes; ++j) {
        f.imodes(j) = j;
        // A mode that no command names keeps the ratio 0.5 with weight 0. Its equation is still
        // built and handed to the solver; the weights are passed beside the equations and not
        // multiplied into them here.
        f.eta(j) = 0.5;
        f.weight(j) = 0.0;
    }
    // Newest first, so that the command read first for a mode wins.
    for (const mode_damp_type* m = f.mode_damps.get(); m != nullptr; m = m->next.get()) {
        if (m->mode < 1 || m->mode > f.nmodes)
            logging::log_error_cici("Damping fit: mode_damp names mode", m->mode, ", the modes are 1 to", f.nmodes);
        // Later passes overwrite earlier ones: after "mode_damp 3 0.02" and then "mode_damp 3
        // 0.05" the list runs 0.05, 0.02, and 0.02 stays.
        f.eta(m->mode) = m->damp;
        f.weight(m->mode) = 1.0;
    }
}

// Gives the place of b among the first count entries, or 0 when it is absent. The count is passed
// separately because vbodies is allocated larger than its filled part.
int position_in(const farray<int, 1>& v, int count, int b) {
    for (int p = 1; p <= count; ++p)
        if (v(p) == b) return p;
    return 0;
}

// Gives the first row in which b stands as the twin, or 0 when b is no twin.
int twin_row(int b) {
    for (int k = 1; k <= ntwins; ++k)
        if (twin_array(k, 2) == b) return k;
    return 0;
}

// Eigen-decomposition of an element stiffness into kbody and keval.
void element_eigen(const body_type& b, int e) {
    // dsyev overwrites its input with the eigenvectors, so the element's stiffness is copied
    // first. The eigenvalues come in ascending order: columns 7 to 12 belong to the six largest,
    // and only these get coefficients. The next call overwrites both results.
    const farray<double, 2>& k = b.elem(e).kbody;
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) kbody(i, j) = k(i, j);
    const int n = 12, lwork = 35;
    int info = 0;
    dsyev_("V", "U", &n, kbody.data(), &n, keval.data(), kwork.data(), &lwork, &info);
    if (info != 0)
        logging::log_error_c("Damping fit: eigen-decomposition of the stiffness failed, body " + b.name + ", element " +
                             logging::int2str(e) + ", status " + logging::int2str(info));
}

// The fit's rows from one body's part of its modes.
void body_rows(const damping_fit_type& f, int i, int r0row, fit_work_type& w) {
    const modalsys::modalsys_type& sys = f.modal_system;
    structur_type& st = *structure_typesnvars::gpstrc;
    const int b = f.ibodies(i);
    body_type& bd = st.body(b);
    const int nb = sys.modal_bodies(i).nindex.size();
    farray<double, 2> body_evec;
    body_evec.allocate(nb, std::max(f.nmodes, 0));
    // The body's coordinates are taken as nb consecutive rows of rmat from r0 on; only the first
    // entry of nindex is looked at.
    const int r0 = nb > 0 ? sys.modal_bodies(i).nindex(1) : 1;
    const double one = 1.0, zero = 0.0;
    const int inc2 = 2, inc1 = 1, nf = sys.ndof, ni = sys.nind;
    const auto& evec = *sys.evec;
    for (int j = 1; j <= f.nmodes; ++j) {
        // The real parts of the mode's complex entries, every second double.
        const double* x = reinterpret_cast<const double*>(&evec(1, f.imodes(j)));
        // The product expands the mode from the reduced coordinates to the body's own. With no
        // reduced coordinates dgemv would return without touching the result, so that case sets
        // the zeros itself.
        if (nb > 0 && ni > 0)
            dgemv_("n", &nb, &ni, &one, &sys.rmat(r0, 1), &nf, x, &inc2, &zero, &body_evec(1, j), &inc1);
        else
            for (int r = 1; r <= nb; ++r) body_evec(r, j) = 0.0;
        // These rows belong to the body's first node. Element e reads rows 6(e-1)+1 to 6(e-1)+12,
        // so neighbours share six rows, and element 1 gets its energy from rows 7 to 12 alone.
        for (int r = 1; r <= std::min(6, nb); ++r) body_evec(r, j) = 0.0;
    }

    const int pb = position_in(w.vbodies, w.nv, b);
    const int row = twin_row(b);
    // A twin works with its master's coefficients, a fitted body with its own. A master of 0 marks
    // a body whose present damping matrices stay as they are.
    int master = 0;
    if (row != 0)
        master = twin_array(row, 1);
    else if (pb != 0)
        master = b;
    if (master == 0) {
        // A body of fixed damping: its own damping energy of every mode
        // leaves the target.
        for (int e = 1; e <= bd.nelem; ++e) {
            const farray<double, 2>& c = bd.elem(e).cbody;
            for (int j = 1; j <= f.nmodes; ++j) {
                double energy = 0.0;
                for (int ii = 1; ii <= 12; ++ii) {
                    double q = 0.0;
                    for (int kk = 1; kk <= 12; ++kk) q += c(ii, kk) * body_evec(6 * (e - 1) + kk, j);
                    energy += body_evec(6 * (e - 1) + ii, j) * q;
                }
                // The target starts at zero and collects the negative energies here; mode_rows
                // later adds the wanted ratio, which leaves what the fitted bodies still have to
                // supply.
                w.trgsys(r0row + j) -= energy;
            }
        }
        return;
    }
    // A twin has no columns of its own, so its master must be among the fitted bodies, that is,
    // use the damping file being fitted.
    const int p = position_in(w.vbodies, w.nv, master);
    if (p == 0) logging::log_error_c("Damping fit: the master of twin body " + bd.name + " is not a fitted body");
    const int g = w.gindex(p);
    for (int e = 1; e <= bd.nelem; ++e) {
        element_eigen(bd, e);
        for (int j = 1; j <= f.nmodes; ++j) {
            for (int k = 1; k <= 6; ++k) {
                double a = 0.0;
                for (int ii = 1; ii <= 12; ++ii) a += kbody(ii, 6 + k) * body_evec(6 * (e - 1) + ii, j);
                // The mode's energy in the matrix |eigenvalue| * v * v^T, with v the eigenvector:
                // the share that a coefficient of 1 would give. damping_fit_write builds the
                // element matrix from the same terms.
                beta(k) = a * a * std::abs(keval(6 + k));
            }
            // Adding instead of assigning lets a master and its twins gather in the same columns.
            // For g = 12, element 2 and k = 3 the column is 12 + 6 + 3 = 21.
            for (int k = 1; k <= 6; ++k) w.totsys(r0row + j, g + 6 * (e - 1) + k) += beta(k);
        }
    }
}

// Scales the fit's rows to damping ratios: a row divided by 2 mu omega of
// its mode, the wanted ratio added to the target.
void mode_rows(damping_fit_type& f, int r0row, fit_work_type& w) {
    // Needs the solved modal system and the finished sums of body_rows. The modal mass mu is x^T M
    // x with the real parts x of the mode, omega the imaginary part of its eigenvalue.
    const modalsys::modalsys_type& sys = f.modal_system;
    const int ni = sys.nind;
    const farray<double, 2>& m = *sys.m;
    const auto& evec = *sys.evec;
    farray<double, 1> mtmp;
    mtmp.allocate(ni);
    for (int j = 1; j <= f.nmodes; ++j) {
        const int mode = f.imodes(j);
        for (int i = 1; i <= ni; ++i) {
            double s = 0.0;
            for (int k = 1; k <= ni; ++k) s += m(i, k) * evec(k, mode).real();
            mtmp(i) = s;
        }
        double mu = 0.0;
        for (int i = 1; i <= ni; ++i) mu += mtmp(i) * evec(i, mode).real();
        const double omega = (*sys.eval)(mode).imag();
        const double d = 2.0 * mu * omega;
        const int r = r0row + j;
        // Dividing by such a value would spoil the whole system. For a mode named by a command
        // this is an error; for others the row becomes 0 = 0, which keeps the row numbering
        // intact.
        if (d == 0.0 || !std::isfinite(d)) {
            if (f.weight(j) != 0.0)
                logging::log_error_ci("Damping fit: no modal mass or frequency for the damped mode", mode);
            logging::log_warning_ci("Damping fit: no modal mass or frequency, equation left empty for mode", mode);
            w.trgsys(r) = 0.0;
            for (int c = 1; c <= w.n; ++c) w.totsys(r, c) = 0.0;
            continue;
        }
        // With mu = 2 and omega = 5 the divisor is 20: a fixed energy of 0.2 and a wanted ratio of
        // 0.05 leave a target of -0.01 + 0.05 = 0.04.
        w.trgsys(r) = w.trgsys(r) / d + f.eta(j);
        for (int c = 1; c <= w.n; ++c) w.totsys(r, c) /= d;
    }
}

bool write_all(int unit, const void* p, std::size_t n) { return units::write_bytes(unit, p, n) == 0; }

// Runs the solver command without a shell and waits for it.
void run_solver(const std::string& command) {
    const std::vector<std::string> words = solver_words(command);
    if (words.empty()) return;
    std::vector<char*> argv;
    // argv points into the strings of words, which must stay alive and unchanged until the process
    // is started. The null pointer behind them ends the list, as posix_spawnp requires.
    for (const std::string& s : words) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    // Writes out pending output of this process first, so that it stands ahead of what the solver
    // prints to the same place.
    std::fflush(nullptr);
    pid_t pid = 0;
    // The program is looked up along PATH when its name has no slash, and it inherits this
    // environment. A failure comes back as the return value, not in errno.
    const int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        logging::log_error_c("Damping fit: solver command could not be started: " + command + "(" +
                             std::strerror(rc) + ")");
    int status = 0;
    // A signal may interrupt the wait without the solver having ended; only other failures are
    // errors.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) logging::log_error_c("Damping fit: lost the solver command: " + command);
    // Some systems report a program that could not be executed only through the child's exit
    // status 127, after a successful spawn.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        logging::log_error_c("Damping fit: solver command could not be started: " + command);
    // A solver ended by a signal is reported as 128 plus the signal number, as shells do: signal 9
    // gives 137.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        logging::log_error_ci("Damping fit: solver command " + command + "failed, status",
                              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace

// ---- Block ---------------------------------------------------------------------------------

void damping_fit_input(masterfile_type*& mf) {
    // The new fit goes to the head of the list, and mode_damp commands go to it alone. The file
    // name, solver command and twins are common to all blocks, so a later file name or solver
    // command replaces an earlier one.
    auto fit = std::make_unique<damping_fit_type>();
    fit->next = std::move(damping_fits);
    damping_fits = std::move(fit);
    damping_fit_type& f = *damping_fits;
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "damping_file" || w1 == "damp_file") {
            damp_file = input_tools::word(words, 2);
        } else if (w1 == "twin_bodies" || w1 == "twins") {
            auto t = std::make_unique<tdamping_twin_input>();
            t->main_body1 = input_tools::word(words, 2);
            t->main_body2 = input_tools::word(words, 3);
            t->next = std::move(ptwins);
            ptwins = std::move(t);
        } else if (w1 == "cmd_solver" || w1 == "cmd") {
            cmd_solver = joined_command(words);
        } else if (w1 == "mode_damp" || w1 == "mode") {
            read_mode_damp(words, mf, f);
        } else if (w1 == "end" || w1 == "exit") {
            return;
        } else if (words.nwords >= 1) {
            input_tools::log_command_line_error(mf);
        }
    }
}

void damping_fit_read_damp() {}

// ---- Fit -----------------------------------------------------------------------------------

void damping_fit_setup(fit_work_type& w) {
    input_tools::log_text("Damping estimation performed on entire structure");
    // Counts first and fills afterwards: rows from an earlier set-up plus one per body of each new
    // command. The fill loop ends with k equal to this count.
    int count = ntwins;
    for (const tdamping_twin_input* t = ptwins.get(); t != nullptr; t = t->next.get())
        count += topologi_mainbody_typesnvars::get_main_body_input_by_name(t->main_body1).nbody_nr_vec;
    farray<int, 2> kept = twin_array;
    twin_array.allocate(count, 2);
    int k = 0;
    for (; k < ntwins; ++k) {
        twin_array(k + 1, 1) = kept(k + 1, 1);
        twin_array(k + 1, 2) = kept(k + 1, 2);
    }
    while (ptwins) {
        twin_pairs(*ptwins, k);
        // Moving the next link into the head frees the command just used, so a second set-up finds
        // no commands and adds no pair twice.
        ptwins = std::move(ptwins->next);
    }
    ntwins = count;
    // Has to wait until the pairs of all commands are in, since a chain may run across several
    // commands.
    resolve_chains();

    int nb = 0;
    w.nm = 0;
    for (damping_fit_type* f = damping_fits.get(); f != nullptr; f = f->next.get()) {
        complete_fit(*f);
        nb += f->nbodies;
        w.nm += f->nmodes;
    }
    // An upper bound, as each fit counts all bodies but a body is collected once. gindex has one
    // entry more, because body p owns the coefficients gindex(p) + 1 to gindex(p + 1).
    w.vbodies.allocate(nb);
    w.gindex.allocate(nb + 1);
    w.gindex(1) = 0;
    w.nv = 0;
    w.n = 0;
}

void damping_fit_equations(fit_work_type& w) {
    const structur_type& st = *structure_typesnvars::gpstrc;
    const std::string fit_file = damp_file.value_or("");
    const std::string_view file = stringutils::trim_trailing_blanks(fit_file);
    for (int b = 1; b <= st.nbody; ++b) {
        const body_type& bd = st.body(b);
        // A body is fitted when its damping file has the wanted name, trailing blanks aside; a
        // body without a file keeps its damping.
        if (bd.damp_file == nullptr || stringutils::trim_trailing_blanks(*bd.damp_file) != file) continue;
        if (twin_row(b) != 0) continue;
        w.nv += 1;
        w.vbodies(w.nv) = b;
        w.n += 6 * bd.nelem;
        // Running total: fitted bodies with 2 and 3 elements give gindex = 0, 12, 30.
        w.gindex(w.nv + 1) = w.n;
    }
    w.totsys.allocate(w.nm, w.n);
    w.trgsys.allocate(w.nm);
    for (int c = 1; c <= w.n; ++c)
        for (int r = 1; r <= w.nm; ++r) w.totsys(r, c) = 0.0;
    for (int r = 1; r <= w.nm; ++r) w.trgsys(r) = 0.0;

    int r0 = 0;
    for (damping_fit_type* f = damping_fits.get(); f != nullptr; f = f->next.get()) {
        // The solution must come first, since body_rows reads its eigenvectors. mode_rows must
        // come last, because it scales the sums over all bodies; energy added afterwards would
        // stay unscaled.
        modalsys::modalsys_solve(f->modal_system, false, f->modal_system.nind);
        for (int i = 1; i <= f->nbodies; ++i) body_rows(*f, i, r0, w);
        mode_rows(*f, r0, w);
        // Fits are stacked below each other: after a fit of 10 modes the next one starts at row
        // 11.
        r0 += f->nmodes;
    }
}

// Splits at white space only; quotes, pipes and redirections have no special meaning. A blank
// command gives an empty list.
std::vector<std::string> solver_words(const std::string& command) {
    std::vector<std::string> words;
    std::istringstream in(command);
    for (std::string s; in >> s;) words.push_back(s);
    return words;
}

void damping_fit_exchange(fit_work_type& w) {
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open_regular_write(unit, system_file) != 0)
        logging::log_error_c(std::string("Damping fit: cannot write ") + system_file);
    // File layout: nm and n as 4-byte integers, the matrix column by column, the targets, then the
    // weights in the row order of the fits. With nm = 20 and n = 30 that is 8 + 4800 + 160 + 160 =
    // 5128 bytes.
    const std::int32_t head[2] = {w.nm, w.n};
    bool ok = write_all(unit, head, sizeof head);
    for (int c = 1; c <= w.n && ok; ++c)
        if (w.nm > 0) ok = write_all(unit, &w.totsys(1, c), 8 * static_cast<std::size_t>(w.nm));
    if (ok && w.nm > 0) ok = write_all(unit, w.trgsys.data(), 8 * static_cast<std::size_t>(w.nm));
    for (const damping_fit_type* f = damping_fits.get(); f != nullptr && ok; f = f->next.get())
        if (f->nmodes > 0) ok = write_all(unit, f->weight.data(), 8 * static_cast<std::size_t>(f->nmodes));
    // The flush counts towards success, as buffered data may fail only then. The file is closed
    // before the solver starts to read it.
    ok = ok && units::flush(unit) == 0;
    units::close(unit);
    if (!ok) logging::log_error_c(std::string("Damping fit: cannot write ") + system_file);

    w.x.allocate(w.n);
    for (int c = 1; c <= w.n; ++c) w.x(c) = 0.0;
    // Without a command nothing is removed or started, and an answer file already in the working
    // directory is read as it stands.
    if (cmd_solver && !solver_words(*cmd_solver).empty()) {
        // No answer of an earlier run can pass for this one.
        if (::unlink(answer_file) != 0 && errno != ENOENT)
            logging::log_error_c(std::string("Damping fit: cannot remove the old ") + answer_file);
        run_solver(*cmd_solver);
    }
    const int status = utils::read_array(w.n, 1, w.x.data(), answer_file);
    if (status != utils::read_array_ok)
        logging::log_error_ci(std::string("Damping fit: no answer of the solver in ") + answer_file + ", status",
                              status);
}

void damping_fit_write(fit_work_type& w) {
    structur_type& st = *structure_typesnvars::gpstrc;
    fixed_array<double, 12, 12> prod;
    for (int p = 1; p <= w.nv; ++p) {
        body_type& bd = st.body(w.vbodies(p));
        const int g = w.gindex(p);
        for (int e = 1; e <= bd.nelem; ++e) {
            element_eigen(bd, e);
            for (int k = 1; k <= 6; ++k) {
                // Half of the factor |eigenvalue * coefficient| goes into each side of the product
                // below. The absolute value keeps the root real. The scaled vectors go into
                // columns 1 to 6, so the source columns 7 to 12 stay unharmed.
                const double s = std::sqrt(std::abs(keval(6 + k) * w.x(g + 6 * (e - 1) + k)));
                for (int i = 1; i <= 12; ++i) kbody(i, k) = s * kbody(i, 6 + k);
            }
            for (int j = 1; j <= 12; ++j)
                for (int i = 1; i <= 12; ++i) prod(i, j) = 0.0;
            for (int k = 1; k <= 6; ++k)
                for (int j = 1; j <= 12; ++j)
                    for (int i = 1; i <= 12; ++i) prod(i, j) += kbody(j, k) * kbody(i, k);
            // A coefficient of the answer that is not a number, or so large
            // that the element damping overflows, would pass into the
            // damping file and wreck every run that takes it.
            for (int j = 1; j <= 12; ++j)
                for (int i = 1; i <= 12; ++i)
                    if (!std::isfinite(prod(i, j)))
                        logging::log_error_c("Damping fit: the fitted damping of element " + std::to_string(e) +
                                             " of body " + bd.name +
                                             " is not finite; the coefficients of " + answer_file +
                                             " are not numbers or out of range");
            farray<double, 2>& c = bd.elem(e).cbody;
            for (int j = 1; j <= 12; ++j)
                for (int i = 1; i <= 12; ++i) c(i, j) = prod(i, j);
        }
        bd.damping_type = "fie";
    }
    for (int i = 1; i <= ntwins; ++i) {
        const body_type& src = st.body(twin_array(i, 1));
        body_type& twin = st.body(twin_array(i, 2));
        // Runs after all fitted bodies have their new matrices. The element counts agree because
        // twin_pairs compared them for each pair, and passing a master along a chain keeps them
        // equal.
        for (int e = 1; e <= src.nelem; ++e) twin.elem(e).cbody = src.elem(e).cbody;
    }
    w.x.deallocate();

    const std::string name(damp_file.value_or(""));
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    // The file that the main bodies' damping_file lines read: its folders,
    // and a file there already, found as those lines find them.
    if (units::open(unit, path_utils::fix_path("", name), units::action::write) != 0)
        logging::log_error_c("Damping fit: cannot write the damping file " + name);
    // The second number is the count of entries that follow, the third the length of the name
    // field written below.
    const std::int32_t head[3] = {1, w.nv + ntwins, 256};
    bool ok = write_all(unit, head, sizeof head);
    const auto entry = [&](const body_type& b) {
        std::string padded = input_tools::cut(b.name, 256);
        padded.resize(256, ' ');
        const std::int32_t ne = b.nelem;
        ok = ok && write_all(unit, padded.data(), 256) && write_all(unit, &ne, 4);
        // 1152 = 12 * 12 * 8 bytes, one matrix column by column. An entry of 2 elements takes 256
        // + 4 + 2 * 1152 = 2564 bytes. After a failed write, ok stops all further writing.
        for (int e = 1; e <= b.nelem && ok; ++e) ok = write_all(unit, b.elem(e).cbody.data(), 1152);
    };
    for (int p = 1; p <= w.nv; ++p) entry(st.body(w.vbodies(p)));
    for (int i = 1; i <= ntwins; ++i) entry(st.body(twin_array(i, 2)));
    ok = ok && units::flush(unit) == 0;
    units::close(unit);
    if (!ok) logging::log_error_c("Damping fit: cannot write the damping file " + name);
}

void damping_fit_define() {
    fit_work_type w;
    damping_fit_setup(w);
    if (!damping_fits) logging::log_error_c("Damping fit: the model has no damping_fit block");
    // Checked before the equations are built, because an empty name would there match bodies whose
    // own file name is blank.
    if (!damp_file || stringutils::trim_trailing_blanks(*damp_file).empty())
        logging::log_error_c("Damping fit: no damping file named (damping_file)");
    damping_fit_equations(w);
    damping_fit_exchange(w);
    damping_fit_write(w);
    input_tools::log_text("Damping fit completed - stopping (temporarily)");
    input_tools::stop_run();
}

void reset_state() {
    damping_fits.reset();
    damp_file.reset();
    cmd_solver.reset();
    ptwins.reset();
    // ntwins bounds every search of twin_array, so the two are reset together.
    ntwins = 0;
    twin_array = farray<int, 2>{};
}

}  // namespace damping_fit
