/*
 * Reads external systems from the masterfile, binds each one to its user library and solves its
 * states with Newmark coefficients. A record is made by esys_add, filled by esys_input and sized
 * by esys_initialise, which must run before anything touches the state arrays. In a time step
 * esys_update fetches the matrices and forms the effective blocks, and esys_solve eliminates the Q
 * states to turn residuals into increments. Factors are kept in the record together with failure
 * flags, so a failed factorisation ends the run only when a solve needs it. Sensors and actions
 * refer to systems by index or name and exchange values through the library's output and input
 * procedures.
 */
#include "model/modules/esys.h"

#include <algorithm>
#include <string>
#include <utility>

#include "COMMON_LIB/quenmarglobals.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "utils/io/dll_utils.h"
#include "utils/io/logging.h"
#include "utils/utils/string_utils.h"

namespace esys {
farray<esys_type, 1> esyss;
int nesys = 0;

namespace {

using input_tools::word;

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// ---- Block reader ------------------------------------------------------------------------

// The whole line refused: its number and the file, and the run ends.
[[noreturn]] void refuse_line(const masterfile_type* mf, const std::string& cause = {}) {
    input_tools::log_error_in_command_line(mf);
    if (!cause.empty()) input_tools::log_text(cause);
    input_tools::stop_run();
}

// Word 2 as an integer literal; a line without one cannot be used.
int integer_word(const command_words_type& words, const masterfile_type* mf) {
    int v = 0;
    // A non-zero return means that the word is not a usable integer. The run ends there, so the
    // caller gets a value that was really read.
    if (input_tools::read_int_word(word(words, 2), v) != 0) refuse_line(mf, input_tools::word_cause(words, 2, "an integer"));
    return v;
}

// "module" prefix: every procedure named by the prefix and its suffix.
void module_names(esys_type& sys, std::string_view prefix) {
    // All ten names are overwritten, so the order of lines in the block matters: "module abc"
    // gives abc_init, abc_update and so on, and a later "update xyz" line replaces just that one
    // name.
    const std::string p = trimmed(prefix);
    sys.proc_name_init = p + "_init";
    sys.proc_name_initcond = p + "_initcond";
    sys.proc_name_calc_initcond = p + "_calc_initcond";
    sys.proc_name_update = p + "_update";
    sys.proc_name_residual = p + "_residual";
    sys.proc_name_visual = p + "_visual";
    sys.proc_name_viseig = p + "_viseig";
    sys.proc_name_output = p + "_output";
    sys.proc_name_input = p + "_input";
    sys.proc_name_exit = p + "_exit";
}

// The name field of a single procedure keyword, or null for another word.
std::string* procedure_name(esys_type& sys, std::string_view w1) {
    // Whole words are compared, so "init" cannot catch "initcond" and the order of the tests is
    // free. The pointer returned leads into the record, and esys_input writes the new name through
    // it.
    if (w1 == "init") return &sys.proc_name_init;
    if (w1 == "initcond") return &sys.proc_name_initcond;
    if (w1 == "update") return &sys.proc_name_update;
    if (w1 == "residual") return &sys.proc_name_residual;
    if (w1 == "output") return &sys.proc_name_output;
    if (w1 == "input") return &sys.proc_name_input;
    if (w1 == "visual") return &sys.proc_name_visual;
    if (w1 == "viseig") return &sys.proc_name_viseig;
    if (w1 == "exit") return &sys.proc_name_exit;
    if (w1 == "calc_initcond") return &sys.proc_name_calc_initcond;
    return nullptr;
}

// The most data lines of a system (25.6 MB of text for its INIT).
constexpr int max_data_lines = 100000;

// "ndata" n: the data lines, all blank until their "data" lines come. A
// second "ndata" line starts the data lines again.
void ndata_line(esys_type& sys, const command_words_type& words, const masterfile_type* mf, int& k) {
    double n = 0.0;
    genout_tools::get_parameters(words, 2, 1, &n, mf);
    // The data lines go to the library's INIT as one text of 256 characters
    // a line, blank where no "data" line fills them: a damaged count would
    // ask for that text beyond any memory.
    if (input_tools::nint(n) > max_data_lines) {
        // The refused count leaves ndata, the stored lines and k as they were. Reading goes on,
        // with the error flag raised for the run.
        input_tools::log_error_in_command_line(mf);
        input_tools::log_text("ndata " + std::to_string(input_tools::nint(n)) + " exceeds the " +
                              std::to_string(max_data_lines) + " data lines an external system may have");
        quenmarglobals::error_flag = true;
        return;
    }
    // A negative count is kept as it is but gives zero stored lines. The first "data" line then
    // has k = 1, which is above ndata, and is turned away in data_line.
    sys.ndata = input_tools::nint(n);
    sys.sdata.allocate(std::max(sys.ndata, 0));
    for (int i = 1; i <= sys.sdata.size(1); ++i) sys.sdata(i).clear();
    k = 0;
}

// "data" words: the next data line, its words each followed by one blank,
// cut to the width of a data line.
void data_line(esys_type& sys, const command_words_type& words, const masterfile_type* mf, int& k) {
    // The counter rises even for a line that is turned away, so each surplus line is reported and
    // none overwrites an earlier one. Without a preceding "ndata" line ndata is 0 and the first
    // data line is already surplus.
    ++k;
    if (k > sys.ndata) {
        input_tools::log_at_line("*** ERROR ***  too many ESYS data lines in command line ", mf);
        return;
    }
    std::string text;
    for (int i = 2; i <= words.nwords; ++i) text += std::string(stringutils::trim_blanks(word(words, i))) + " ";
    sys.sdata(k) = input_tools::cut(text, data_line_length);
}

// Only beta and gamma are set here. The time step and the factors that esys_update and
// esys_update_predictor read from the same record must be filled in before those run.
void newmark_line(esys_type& sys, const command_words_type& words, const masterfile_type* mf) {
    double bg[2] = {0.0, 0.0};
    genout_tools::get_parameters(words, 2, 2, bg, mf);
    // The record lives to the end of the run, as the system does.
    auto* nm = new body::newmark_type{};
    nm->beta = bg[0];
    nm->gamma = bg[1];
    sys.newmark = nm;
}

void bandwidth_line(esys_type& sys, const command_words_type& words, const masterfile_type* mf) {
    // The test sees the value read so far, so "symsys 1" has to stand before "bandwidth" in the
    // block; symsys starts at 0.
    if (sys.symsys != 1) {
        input_tools::log_line(ffmt::line() << "*** WARNING ***  in command line " << mf->line_nr
                                           << " Masterfile name: " << stringutils::trim_trailing_blanks(mf->name)
                                           << ": BANDWIDTH specification only valid for symmetric systems (ignored)!");
        input_tools::log_line_content(mf);
        return;
    }
    const int b = integer_word(words, mf);
    // A band of no stored diagonals cannot be factorised: the block stays dense.
    if (b < 0) {
        input_tools::log_error_in_command_line(mf);
        return;
    }
    // The count includes the main diagonal: 1 stores the diagonal alone, 3 stores it with two
    // diagonals above it. Zero passes the test above and selects the dense factorisation.
    sys.bandwidth = b;
}

// ---- Library -----------------------------------------------------------------------------

template <class F>
void bind(std::intptr_t handle, const std::string& name, F& proc, const char* text) {
    // Cleared first, so a procedure that cannot be found stays null, which is what the callers
    // test. With handle 0 nothing is looked up, but the message is still logged for each name.
    proc = nullptr;
    // The cast takes the pointer type from the field being bound. Nothing checks it against the
    // library, so the procedure there must have exactly the arguments listed in esys_procs.
    if (handle != 0) proc = reinterpret_cast<F>(dll_utils::loadsymbol2(handle, trimmed(name)));
    if (proc == nullptr) input_tools::log_text(std::string(text) + trimmed(name));
}

void allocate_arrays(esys_type& s) {
    // The blocks get at least one row and column even when a state group is empty, while the state
    // vectors follow ndof exactly. With nr = 2 and nq = 0, keffrq is 2 x 1, keffqq is 1 x 1 and
    // qall has 2 elements.
    const int r = std::max(s.nr, 1), q = std::max(s.nq, 1), n = std::max(s.ndof, 0);
    s.keffrr.allocate(r, r);
    s.fackeffrr.allocate(r, r);
    s.workrr.allocate(r, r);
    s.keffrq.allocate(r, q);
    s.keffqr.allocate(q, r);
    s.workqr.allocate(q, r);
    s.keffqq.allocate(q, q);
    s.fackeffqq.allocate(q, q);
    s.ipvt.allocate(q);
    s.ipvtr.allocate(r);
    s.workrn.allocate(r, s.ncolwork);
    s.workqn.allocate(q, s.ncolwork);
    // These matrices and the vectors below cover all states, R first and then Q, because the
    // library fills them as whole ndof arrays.
    for (farray<double, 2>* m : {&s.meff, &s.ceff, &s.keff, &s.wrkndofndof}) m->allocate(n, n);
    for (farray<double, 1>* v :
         {&s.qall, &s.qalldot, &s.qalldot2, &s.predq, &s.predqdot, &s.qres, &s.gres, &s.totres, &s.inc, &s.wrkndof})
        v->allocate(n);
    // Unlike the state counts, nvis and nout are not checked after init, so a negative value is
    // taken as an empty array here.
    s.wrkvis.allocate(std::max(s.nvis, 0));
    s.output.allocate(std::max(s.nout, 0));
}

// ---- Factors -----------------------------------------------------------------------------

void factor_warning(const esys_type& s, std::string_view what) {
    logging::log_warning_c(std::string(what) + " IN EXTERNAL SYSTEM: " + trimmed(s.name));
}

// Callers rely on this not returning: they have no exit of their own after the call and would go
// on to use the bad factors.
[[noreturn]] void failed_factors(const esys_type& s) {
    logging::log_error_c("SOLVE WITH FAILED FACTORS OF THE EFFECTIVE MATRIX IN EXTERNAL SYSTEM: " + trimmed(s.name));
}

// Factors of the Q-state block of the first update.
void factorise_qq(esys_type& s) {
    // Three storage forms are possible: dense Cholesky, band Cholesky and general LU with pivots.
    // The choice depends on symsys and bandwidth, and q_solve repeats the same tests, so neither
    // field may change between factorising and solving.
    const int nq = s.nq;
    s.fackeffqq_failed = false;
    if (s.symsys == 1 && s.bandwidth == 0) {
        imsl_ls::dlftds(nq, s.keffqq.data(), nq, s.fackeffqq.data(), nq);
    } else if (s.symsys == 1) {
        const int b = s.bandwidth;
        s.bfackeffqq.allocate(std::max(b, 0), nq);
        // Column j of the band array holds column j of the upper triangle with the main diagonal
        // in the last row, b. With b = 2 and j = 3, element (3,3) goes to row 2 and element (2,3)
        // to row 1. The limit min(b, j) keeps j - m at 1 or more in the first columns.
        for (int j = 1; j <= nq; ++j)
            for (int m = 0; m <= std::min(b, j) - 1; ++m) s.bfackeffqq(b - m, j) = s.keffqq(j - m, j);
        // The routine takes the number of diagonals above the main one, hence b - 1, and the
        // factor replaces the band in the same array.
        imsl_ls::dlftqs(nq, s.bfackeffqq.data(), b, b - 1, s.bfackeffqq.data(), b);
    } else {
        imsl_ls::dlftrg(nq, s.keffqq.data(), nq, s.fackeffqq.data(), nq, s.ipvt.data());
    }
    // The code belongs to the latest IMSL call, so it must be read before any other IMSL routine
    // runs. A failure is only noted and warned of here; q_solve stops the run if the factors are
    // used.
    if (imsl::iercd() != 0) {
        s.fackeffqq_failed = true;
        factor_warning(s, s.symsys == 1 ? "EFFECTIVE MATRIX IS NOT POSITIVE DEFINITE"
                                        : "EFFECTIVE MATRIX IS SINGULAR");
    }
}

// x = KEFFQQ^-1 b with the stored factors.
void q_solve(const esys_type& s, const double* b, double* x) {
    // This is the single gate for bad Q factors, as every solve with keffqq passes through here,
    // including those that build the Schur complement.
    if (s.fackeffqq_failed) failed_factors(s);
    const int nq = s.nq;
    if (s.symsys == 1 && s.bandwidth == 0)
        imsl_ls::dlfsds(nq, s.fackeffqq.data(), nq, b, x);
    else if (s.symsys == 1)
        imsl_ls::dlfsqs(nq, s.bfackeffqq.data(), s.bandwidth, s.bandwidth - 1, b, x);
    else
        imsl_ls::dlfsrg(nq, s.fackeffqq.data(), nq, s.ipvt.data(), b, 1, x);
}

// The Schur complement on the R states, formed and factorised in WORKRR.
void schur_complement(esys_type& s) {
    // Marked as done before the work starts, and it stays so after a failure. Later solves of the
    // same update then meet workrr_failed instead of factorising again.
    s.bfacworkrr = true;
    s.workrr_failed = false;
    const int nr = s.nr, nq = s.nq;
    const bool sym = s.symsys == 1;
    // WORKQR becomes KEFFQQ^-1 KEFFQR, one column for each R state.
    for (int i = 1; i <= nr; ++i) q_solve(s, &s.keffqr(1, i), &s.workqr(1, i));
    const double minus_one = -1.0, zero = 0.0;
    // The symmetric case uses the transpose of KEFFQR in place of KEFFRQ, so KEFFRQ has no
    // influence on the solution when symsys is 1.
    if (sym)
        dgemm_("T", "N", &nr, &nr, &nq, &minus_one, s.keffqr.data(), &nq, s.workqr.data(), &nq, &zero,
               s.workrr.data(), &nr);
    else
        dgemm_("N", "N", &nr, &nr, &nq, &minus_one, s.keffrq.data(), &nr, s.workqr.data(), &nq, &zero,
               s.workrr.data(), &nr);
    // WORKRR held only the negative product up to here. Adding KEFFRR gives KEFFRR - KEFFRQ
    // KEFFQQ^-1 KEFFQR, for example 4 - 2 * (2 / 2) = 2 with one state of each kind.
    for (int k = 1; k <= nr; ++k)
        for (int i = 1; i <= nr; ++i) s.workrr(i, k) += s.keffrr(i, k);
    // The factors overwrite the complement in WORKRR, so the unfactorised matrix is gone after
    // this step and a new one needs another pass from the stored blocks.
    if (sym)
        imsl_ls::dlftsf(nr, s.workrr.data(), nr, s.workrr.data(), nr, s.ipvtr.data());
    else
        imsl_ls::dlftrg(nr, s.workrr.data(), nr, s.workrr.data(), nr, s.ipvtr.data());
    if (imsl::iercd() != 0) {
        s.workrr_failed = true;
        factor_warning(s, "REDUCED EFFECTIVE MATRIX IS SINGULAR");
    }
}

void block_elimination(esys_type& s, int ncol, const double* resi, int ldresi, double* dq, int lddq) {
    const int nr = s.nr, nq = s.nq;
    const bool sym = s.symsys == 1;
    // The work arrays are replaced, not extended. Their old content is lost, which does no harm as
    // each column is written before it is read.
    if (ncol > s.ncolwork) {
        s.workrn.deallocate();
        s.workqn.deallocate();
        s.workrn.allocate(nr, ncol);
        s.workqn.allocate(nq, ncol);
        s.ncolwork = ncol;
    }
    // The complement is formed at the first solve after an update and reused by the following ones
    // until esys_update clears the flag.
    if (!s.bfacworkrr) schur_complement(s);
    const int one = 1;
    const double minus_one = -1.0, plus_one = 1.0;
    for (int j = 1; j <= ncol; ++j) {
        if (s.workrr_failed) failed_factors(s);
        // Offsets are computed in ptrdiff_t so that the product of column number and leading
        // dimension cannot overflow an int.
        const double* br = resi + static_cast<std::ptrdiff_t>(j - 1) * ldresi;
        const double* bq = br + nr;
        double* xr = dq + static_cast<std::ptrdiff_t>(j - 1) * lddq;
        double* xq = xr + nr;
        double* wr = &s.workrn(1, j);
        double* wq = &s.workqn(1, j);
        // The right-hand side is copied to work storage because dgemv updates its vector in place
        // and RESI must stay as it is.
        dcopy_(&nr, br, &one, wr, &one);
        // Take KRR = 4, KRQ = KQR = 2, KQQ = 2 and the right-hand side (6, 4). This solve gives 4
        // / 2 = 2, the reduced R side is 6 - 2 * 2 = 2, and with the complement 2 the R increment
        // is 1.
        q_solve(s, bq, wq);
        if (sym)
            dgemv_("T", &nq, &nr, &minus_one, s.keffqr.data(), &nq, wq, &one, &plus_one, wr, &one);
        else
            dgemv_("N", &nr, &nq, &minus_one, s.keffrq.data(), &nr, wq, &one, &plus_one, wr, &one);
        if (sym)
            imsl_ls::dlfssf(nr, s.workrr.data(), nr, s.ipvtr.data(), wr, xr);
        else
            imsl_ls::dlfsrg(nr, s.workrr.data(), nr, s.ipvtr.data(), wr, 1, xr);
        // WQ still holds the first Q solution, so the right-hand side is loaded again. In the
        // numbers above it becomes 4 - 2 * 1 = 2 and the Q increment is 2 / 2 = 1, which satisfies
        // both equations.
        dcopy_(&nq, bq, &one, wq, &one);
        dgemv_("N", &nq, &nr, &minus_one, s.keffqr.data(), &nq, xr, &one, &plus_one, wq, &one);
        q_solve(s, wq, xq);
    }
}

// Both the predictor and the effective matrix take their coefficients through this choice, which
// keeps the two consistent for one system.
const body::newmark_type& newmark_of(const esys_type& es) {
    return es.newmark != nullptr ? *es.newmark : body::newmark;
}

}  // namespace

// ---- Records, input and look-ups -------------------------------------------------------

void esys_add(esys_type*& sys) {
    // Raised first, so the value serves both as the new count and as the index of the new record.
    ++nesys;
    if (!esyss.allocated()) {
        esyss.allocate(1);
    } else if (esyss.size(1) < nesys) {
        farray<esys_type, 1> grown;
        grown.allocate(esyss.size(1) + 1);
        // The value in data_slot moves with the record but its address changes. A library may
        // therefore keep what it stored in the slot, not the address it was handed.
        for (int i = 1; i <= nesys - 1; ++i) grown(i) = std::move(esyss(i));
        esyss = std::move(grown);
    }
    sys = &esyss(nesys);
    sys->iesys = nesys;
}

void esys_input(masterfile_type*& mf, esys_type& sys) {
    line_type line;
    command_words_type words;
    // Shared by reference between ndata_line, which sets it back to 0, and data_line, which
    // advances it.
    int k = 0;  // data lines of this block
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = word(words, 1);
        // The line reader gives "exit ;" at the end of the file, for ever: a
        // block cut off there cannot be completed.
        if (w1 == "exit" && words.nwords < 2) refuse_line(mf);
        // The procedure keyword "exit" comes with a name as second word, so it passes the
        // end-of-file test above and is handled by procedure_name below.
        if (w1 == "name") {
            sys.name = word(words, 2);
        } else if (w1 == "dll" || w1 == "filename") {
            sys.filename = word(words, 2);
        } else if (w1 == "module") {
            module_names(sys, word(words, 2));
        } else if (std::string* proc = procedure_name(sys, w1)) {
            *proc = trimmed(word(words, 2));
        } else if (w1 == "newmark" || w1 == "newmark_beta_gamma") {
            newmark_line(sys, words, mf);
        } else if (w1 == "ndata") {
            ndata_line(sys, words, mf, k);
        } else if (w1 == "data") {
            data_line(sys, words, mf, k);
        } else if (w1 == "symsys") {
            sys.symsys = integer_word(words, mf);
        } else if (w1 == "bandwidth") {
            bandwidth_line(sys, words, mf);
        } else if (w1 == "end") {
            input_tools::log_text("extsys commands read with succes");
            return;
        } else if (w1.empty()) {
        } else if (w1 == ";") {
            input_tools::log_at_line("Command line ignored. Line number: ", mf);
        } else {
            // An unknown word does not end the block; reading continues with the next line until
            // "end".
            input_tools::log_error_in_command_line(mf);
        }
    }
}

void esys_getindexbyname(std::string_view name, int& index) {
    index = 0;
    for (int i = 1; i <= nesys; ++i) {
        // A record without a name is passed over, so an empty search name does not find it.
        if (esyss(i).name.empty()) continue;
        if (stringutils::trim_trailing_blanks(esyss(i).name) == stringutils::trim_trailing_blanks(name)) {
            index = i;
            return;
        }
    }
}

void esys_getbyname(std::string_view name, esys_type*& es) {
    int index = 0;
    esys_getindexbyname(name, index);
    es = index > 0 ? &esyss(index) : nullptr;
}

// ---- Library interface -------------------------------------------------------------------

void esys_initialise(esys_type& sys) {
    sys.handle = dll_utils::loaddll2(trimmed(sys.filename));
    // The run is not stopped yet: the binding below first logs every procedure as well, and the
    // stop follows after the full list.
    if (sys.handle == 0) input_tools::log_text("DLL could not be loaded (ESYS_INITIALISE) " + trimmed(sys.filename));
    const std::intptr_t h = sys.handle;
    bind(h, sys.proc_name_init, sys.proc_init, "Procedure INIT could not be loaded (ESYS_INITIALISE) ");
    bind(h, sys.proc_name_initcond, sys.proc_initcond, "Procedure INITCOND could not be loaded (ESYS_INITIALISE) ");
    bind(h, sys.proc_name_update, sys.proc_update, "Procedure UPDATE could not be loaded (ESYS_INITIALISE) ");
    bind(h, sys.proc_name_residual, sys.proc_residual, "Procedure RESIDUAL could not be loaded (ESYS_INITIALISE) ");
    bind(h, sys.proc_name_visual, sys.proc_visual, "Procedure VISUAL could not be loaded (ESYS_INITIALISE) ");
    bind(h, sys.proc_name_viseig, sys.proc_viseig, "Procedure VISEIG could not be loaded (ESYS_INITIALISE) ");
    bind(h, sys.proc_name_output, sys.proc_output, "Procedure OUTPUT could not be loaded (ESYS_INITIALISE) ");
    bind(h, sys.proc_name_input, sys.proc_input, "Procedure INPUT could not be loaded (ESYS_INITIALISE) ");
    bind(h, sys.proc_name_exit, sys.proc_exit, "Procedure EXIT could not be loaded (ESYS_INITIALISE) ");
    bind(h, sys.proc_name_calc_initcond, sys.proc_calc_initcond,
         "Procedure CALC_INITCOND could not be loaded (ESYS_INITIALISE) ");
    // A library with only a visual procedure serves eigenmodes with it too. The reverse does not
    // hold, and the message about the absent viseig has already been logged by then.
    if (sys.proc_viseig == nullptr && sys.proc_visual != nullptr) {
        sys.proc_viseig = sys.proc_visual;
        sys.proc_name_viseig = sys.proc_name_visual;
    }
    // Without its library, or without the four procedures that every step
    // calls, the system cannot be integrated.
    if (h == 0 || sys.proc_init == nullptr || sys.proc_initcond == nullptr || sys.proc_update == nullptr ||
        sys.proc_residual == nullptr)
        input_tools::stop_run();

    // Without an "ndata" line there is no array to measure, and init receives a text of length 0.
    const int nlines = sys.sdata.allocated() ? sys.sdata.size(1) : 0;
    std::string block;
    block.reserve(static_cast<std::size_t>(nlines) * data_line_length);
    for (int i = 1; i <= nlines; ++i) {
        std::string line = input_tools::cut(sys.sdata(i), data_line_length);
        // Padding to the full width puts line i at offset (i - 1) * 256, so the third line starts
        // at 512 however short the others are. The library finds its lines by position, as no
        // separators are written.
        line.resize(data_line_length, ' ');
        block += line;
    }
    // Cleared so that a count which init does not set reads as 0 and not as a value from before.
    sys.nr = sys.nq = sys.nout = sys.nvis = sys.nvis_init = 0;
    // The text lives only until this function returns, so a library that needs it later has to
    // copy it during init.
    sys.proc_init(&sys.data_slot, &sys.nr, &sys.nq, &sys.nout, &sys.nvis, &sys.nvis_init, block.data(),
                  static_cast<std::int64_t>(nlines) * data_line_length);
    // Negative counts would index the states outside their arrays.
    if (sys.nr < 0 || sys.nq < 0) {
        input_tools::log_line(ffmt::line() << "*** ERROR *** ESYS " << trimmed(sys.name)
                                           << ": INIT returned a negative number of states, NR =" << sys.nr
                                           << " NQ =" << sys.nq);
        input_tools::stop_run();
    }
    // The arrays can be sized only now, as the state counts come from the library.
    sys.ndof = sys.nr + sys.nq;
    allocate_arrays(sys);
}

void esys_initcond() {
    for (int i = 1; i <= nesys; ++i) {
        esys_type& s = esyss(i);
        // Refused when the library was loaded; a record without one has no states.
        if (s.proc_initcond == nullptr) continue;
        // The library writes straight into the state vectors, with the R states in front of the Q
        // states.
        s.proc_initcond(&s.data_slot, s.qall.data(), s.qalldot.data(), s.qalldot2.data());
    }
}

void esys_calc_initcond(esys_type& es, int node, const vec3& gpos, const mat33& amat, const vec3& gvel,
                        const vec3& gomega) {
    // This procedure is optional at loading, so its absence shows up only when an attachment asks
    // for it. It is logged and the run goes on.
    if (es.proc_calc_initcond == nullptr) {
        input_tools::log_text("*** ERROR ***  ESYS subroutine '_calc_initcond' was called, but doesn't exist !");
        return;
    }
    // The library reads the node through an address, so it needs a variable of exactly 32 bits.
    const std::int32_t n = node;
    es.proc_calc_initcond(&es.data_slot, &n, gpos.data(), amat.data(), gvel.data(), gomega.data());
}

void esys_exit(esys_type& es) {
    // Only the procedure is called; the library handle, the bound entries and the arrays stay in
    // the record.
    if (es.proc_exit != nullptr) es.proc_exit(&es.data_slot);
}

void esys_allocate_added_stiffness(esys_type& es) {
    // An existing matrix keeps its content, so several callers can ask for it without wiping each
    // other's terms. The size comes from ndof, which is known after esys_initialise.
    if (es.kadd.allocated()) return;
    es.kadd.allocate(es.ndof, es.ndof);
    es.kadd.fill(0.0);
}

// ---- Newmark integration ---------------------------------------------------------------

void esys_update(esys_type& es, double time) {
    // The R blocks are about to change, so the Schur complement built from the old ones must not
    // be used again. The next coupled solve rebuilds it.
    es.bfacworkrr = false;
    // A system is refused at its initialisation when its library lacks update.
    if (es.proc_update == nullptr) return;
    const double t = time;
    es.proc_update(&es.data_slot, &t, es.qall.data(), es.qalldot.data(), es.qalldot2.data(), es.meff.data(),
                   es.ceff.data(), es.keff.data());
    const body::newmark_type& nm = newmark_of(es);
    const double cm = nm.acc_per_dq, cc = nm.vel_per_dq;
    // The Newton unknown is the state increment, so mass and damping are scaled by the
    // acceleration and velocity change per unit of it. With cm = 400, cc = 20, M = 2, C = 3 and K
    // = 50 the entry is 800 + 60 + 50 = 910.
    auto keff = [&](int i, int j) { return cm * es.meff(i, j) + cc * es.ceff(i, j) + es.keff(i, j); };
    const int nr = es.nr, nq = es.nq;
    if (nr != 0) {
        for (int j = 1; j <= nr; ++j)
            for (int i = 1; i <= nr; ++i) es.keffrr(i, j) = keff(i, j);
        if (nq != 0) {
            for (int j = 1; j <= nq; ++j)
                for (int i = 1; i <= nr; ++i) es.keffrq(i, j) = keff(i, nr + j);
            for (int j = 1; j <= nr; ++j)
                for (int i = 1; i <= nq; ++i) es.keffqr(i, j) = keff(nr + i, j);
        }
    }
    // The Q block is formed and factorised once and then kept, whatever the library returns for it
    // later. Changes in its matrices or in the Newmark coefficients have no effect on the solves
    // unless first_update is set again.
    if (es.first_update && nq != 0) {
        es.first_update = false;
        for (int j = 1; j <= nq; ++j)
            for (int i = 1; i <= nq; ++i) es.keffqq(i, j) = keff(nr + i, nr + j);
        factorise_qq(es);
    }
}

void esys_residual(esys_type& es) {
    // Loaded before the call because the library gets QRES with the constraint forces already in
    // it. The copy leaves GRES itself untouched.
    for (int i = 1; i <= es.ndof; ++i) es.qres(i) = es.gres(i);
    if (es.proc_residual == nullptr) return;
    es.proc_residual(&es.data_slot, es.qall.data(), es.qalldot.data(), es.qalldot2.data(), es.qres.data());
}

void esys_update_predictor(esys_type& es) {
    const body::newmark_type& nm = newmark_of(es);
    const double h = nm.deltat, a1 = nm.vel_pred_factor, a2 = nm.pos_pred_factor;
    for (int i = 1; i <= es.ndof; ++i) {
        // With q = 1, rate 2, acceleration 4, h = 0.1, a2 = 0.0025 and a1 = 0.05 the prediction is
        // 1 + 0.2 + 0.01 = 1.21 and its rate 2 + 0.2 = 2.2.
        es.predq(i) = es.qall(i) + h * es.qalldot(i) + a2 * es.qalldot2(i);
        es.predqdot(i) = es.qalldot(i) + a1 * es.qalldot2(i);
    }
}

void esys_increment(esys_type& es, double factor) {
    // Only the states move here; the rates and accelerations keep their values.
    for (int i = 1; i <= es.ndof; ++i) es.qall(i) = es.qall(i) + factor * es.inc(i);
}

void esys_solve(esys_type& es, int ncol, const double* resi, int ldresi, double* dq, int lddq) {
    const int nr = es.nr, nq = es.nq;
    auto column = [](const double* a, int ld, int j) { return a + static_cast<std::ptrdiff_t>(j - 1) * ld; };
    auto out_column = [](double* a, int ld, int j) { return a + static_cast<std::ptrdiff_t>(j - 1) * ld; };
    if (es.symsys == 1) {
        // Without R states the stored Q factors give the answer directly, so at least one
        // esys_update must have run. A system with no states at all leaves DQ alone.
        if (nr == 0) {
            for (int j = 1; j <= ncol && nq > 0; ++j) q_solve(es, column(resi, ldresi, j), out_column(dq, lddq, j));
        } else if (nq == 0) {
            for (int j = 1; j <= ncol; ++j) {
                // This routine factorises and solves in one call for each column, leaving KEFFRR
                // as it is, so the error code is checked after every column.
                imsl_ls::dlslrg(nr, es.keffrr.data(), nr, column(resi, ldresi, j), 1, out_column(dq, lddq, j));
                if (imsl::iercd() != 0) {
                    factor_warning(es, "EFFECTIVE MATRIX IS SINGULAR");
                    failed_factors(es);
                }
            }
        } else {
            block_elimination(es, ncol, resi, ldresi, dq, lddq);
        }
        return;
    }
    if (nr == 0) {
        for (int j = 1; j <= ncol && nq > 0; ++j) q_solve(es, column(resi, ldresi, j), out_column(dq, lddq, j));
    } else if (nq == 0) {
        // The R-only matrix is new after each update, so it is factorised on each call, once for
        // all columns. KEFFRR is kept and the factors go to FACKEFFRR.
        imsl_ls::dlftrg(nr, es.keffrr.data(), nr, es.fackeffrr.data(), nr, es.ipvtr.data());
        const bool failed = imsl::iercd() != 0;
        if (failed) factor_warning(es, "EFFECTIVE MATRIX IS SINGULAR");
        for (int j = 1; j <= ncol; ++j) {
            // Tested inside the loop, so a singular matrix ends the run only when there is a
            // column to solve.
            if (failed) failed_factors(es);
            imsl_ls::dlfsrg(nr, es.fackeffrr.data(), nr, es.ipvtr.data(), column(resi, ldresi, j), 1,
                            out_column(dq, lddq, j));
        }
    } else {
        block_elimination(es, ncol, resi, ldresi, dq, lddq);
    }
}

// ---- Sensors and actions ---------------------------------------------------------------

void esys_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    int idx = 0;
    esys_getindexbyname(word(words, 2), idx);
    if (idx == 0) {
        input_tools::log_error_in_command_line(masterfile);
        input_tools::log_text("*** ERROR *** ESYS does not exist :: Output sensor neglected");
        return;
    }
    const int nout = esyss(idx).nout;
    if (nout <= 0) return;
    // The count before growth marks the start of the new block: with 4 sensors present and nout =
    // 3, the new ones are 5, 6 and 7.
    const int c = object.nsensor;
    genout_tools::inc_output_sensor(object, nout);
    int status = 0;
    genout_tools::get_only_exclude(words, std::span<sensor_type>(&object.sensor(c + 1), nout), status);
    // Label, id and scale are parsed into the first sensor of the block and then copied to the
    // rest. The reference is taken after the list has grown, so it points into the present list.
    sensor_type& first = object.sensor(c + 1);
    genout_tools::get_label(words, first.label);
    genout_tools::get_id(words, first.id);
    genout_tools::get_scale_factor(words, first.scale, status);
    for (int s = c + 1; s <= c + nout; ++s) {
        sensor_type& sn = object.sensor(s);
        sn.label = first.label;
        sn.id = first.id;
        sn.scale = first.scale;
        sn.words(1) = input_tools::cut(word(words, 1), genout_typesnvars::sensor_word_length);
        // The index is stored rather than a pointer because records move when esys_add grows the
        // array. esys_output_calc turns it back into an integer.
        sn.params(1) = static_cast<double>(idx);
    }
}

void esys_output_calc(std::string_view status, output_type& object) {
    // The walk goes from block to block, relying on the sensors of one system standing together in
    // output order, as esys_output_def lays them down.
    int j = 1;
    while (j <= object.nsensor) {
        sensor_type& head = object.sensor(j);
        const int idx = static_cast<int>(head.params(1));
        if (stringutils::trim_trailing_blanks(head.words(1)) != "esys" || idx < 1 || idx > nesys) {
            ++j;
            continue;
        }
        esys_type& es = esyss(idx);
        esys_output(es);
        for (int k = 1; k <= es.nout && j + k - 1 <= object.nsensor; ++k) {
            const int s = j + k - 1;
            sensor_type& sn = object.sensor(s);
            // An excluded sensor still takes its place in the block, so output k always belongs to
            // sensor j + k - 1.
            if (sn.excluded) continue;
            // The texts are built the first time a sensor is written and kept from then on; the
            // name is the first 30 characters of the description.
            if (stringutils::trim_trailing_blanks(sn.ov.desc).empty()) {
                sn.ov.desc = "ESYS " + trimmed(es.name) + " SENSOR " + ffmt::i(k, 12) + " " + trimmed(sn.label);
                sn.ov.name = sn.ov.desc.substr(0, 30);
                sn.ov.unit = "N/A";
            }
            sn.ov.value = es.output(k);
            genout_tools::put_output(s, sn.ov, status, object);
        }
        // At least one step is taken, so a system with no outputs cannot hold the loop at the same
        // sensor.
        j += std::max(es.nout, 1);
    }
}

void esys_output(esys_type& es) {
    if (es.proc_output == nullptr || es.nout == 0) return;
    const global_vars::global_type& g = global_vars::global;
    // Several sensor blocks may name the same system; the later ones reuse the values in
    // es.output. The exact comparison works because the stored time is a plain copy of the global
    // one.
    if (es.time_last_output == g.time && es.iter_last_output == g.niter) return;
    es.iter_last_output = g.niter;
    es.time_last_output = g.time;
    const double t = g.time;
    es.proc_output(&es.data_slot, &t, es.output.data());
}

void esys_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions) {
    // The record is added before the line is checked, so the refusal path below has to take it off
    // again to keep the count right.
    genout_tools::inc_action_sensor(actions, 1);
    action_sensor_type& rec = actions.sensor(actions.count);
    rec.words(1) = input_tools::cut(word(words, 1), genout_typesnvars::sensor_word_length);
    if (word(words, 2) == "control") {
        rec.words(2) = "control";
        // The system name is stored without a look-up, so it may refer to a system that is read
        // later; esys_action_calc resolves it at each call.
        rec.words(3) = input_tools::cut(word(words, 3), genout_typesnvars::sensor_word_length);
        return;
    }
    input_tools::log_error_in_command_line(masterfile);
    input_tools::log_text("Action sensor neglected");
    genout_tools::decr_action_sensor(actions, 1);
}

void esys_action_calc(int index, const action_list_type& actions, std::span<const double> values) {
    const action_sensor_type& rec = actions.sensor(index);
    if (stringutils::trim_trailing_blanks(rec.words(2)) != "control") return;
    const std::string name = trimmed(rec.words(3));
    esys_type* es = nullptr;
    esys_getbyname(name, es);
    if (es == nullptr) {
        input_tools::log_text("*** ERROR *** In extsys actions, " + name + " not found - error");
        return;
    }
    // A system without an input procedure ignores the action without a message, as the absence was
    // logged at loading.
    if (es->proc_input == nullptr) return;
    const double t = global_vars::global.time;
    const std::int32_t n = static_cast<std::int32_t>(values.size());
    es->proc_input(&es->data_slot, &t, &n, values.data());
}

void reset_state() {
    // The array and the count must be cleared together, since the look-ups index the array up to
    // nesys. The libraries' exit procedures are not called from here.
    esyss = farray<esys_type, 1>{};
    nesys = 0;
}

}  // namespace esys
