/*
 * Reads the main model file one line at a time, splits each line into words and acts on the first
 * word. A "begin" line passes control to the block reader named by its second word; that reader
 * consumes its own lines through the same handle, and the loop goes on from wherever the handle
 * then stands. Unknown commands are logged and reading continues, while "exit" ends it.
 */
#include "model/dispatch/master_input.h"

#include <string>

#include "ffmt.h"
#include "filesystem_tools.h"
#include "logging.h"
#include "model/aeroload/aeroload_calls.h"
#include "model/aeroload/blade_c2_def.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/genout/data_file.h"
#include "model/genout/input_tools.h"
#include "model/hydroload/hydroload_calls.h"
#include "model/genout/genout_tools.h"
#include "model/modules/superelement.h"
#include "model/modules/damping_fit.h"
#include "model/topologi/topologi_calls.h"
#include "model/windturb/windturb_calls.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"

namespace master_input {

masterfile_type mainfile{};
masterfile_type* masterfile = &mainfile;
int nblades = 0;

namespace {

line_type line;
command_words_type words;

// The UTF-8 encoding of U+FEFF, three bytes long.
constexpr std::string_view bom = "\xEF\xBB\xBF";

// A byte-order mark in front of the first word is dropped; a mark that stood
// alone leaves the words after it.
void strip_bom(command_words_type& w) {
    // A first word shorter than the mark compares as unequal and is left alone.
    if (w.nwords < 1 || w.word_vec(1).compare(0, bom.size(), bom) != 0) return;
    w.word_vec(1).erase(0, bom.size());
    if (!w.word_vec(1).empty()) return;
    // With the words mark, "begin", "aero", the shift gives "begin", "aero" and the count drops
    // from 3 to 2; the freed last slot is cleared so that no stale word stays behind.
    for (int i = 1; i < w.nwords; ++i) w.word_vec(i) = w.word_vec(i + 1);
    w.word_vec(w.nwords).clear();
    --w.nwords;
}

// The line number is joined straight onto the text, so the text has to end with its own blank.
void log_block_line(std::string_view text, const masterfile_type* mf) {
    input_tools::log_line(ffmt::line() << text << mf->line_nr << " Masterfile name: " << mf->name);
    input_tools::log_line_content(mf);
}

// Hands the block opened by a "begin" line to its reader.
void dispatch(masterfile_type*& mf, const std::string& name) {
    if (name == "new_wmx_structure") {
        topologi_calls::topologi_input(mf);
    } else if (name == "blade_c2_def") {
        // Without a blade count no reader runs, so the lines of the block come back to the top
        // level one by one.
        if (nblades == 0)
            input_tools::log_text(
                "*** ERROR *** blade_c2_input requested without prior information of blade numbers - error");
        else
            blade_c2_def::blade_c2_input(mf, nblades);
    } else if (name == "aero") {
        aeroload_calls::aeroinput(mf);
    } else if (name == "wind") {
        windturb_calls::windinput(mf);
    } else if (name == "hydro") {
        hydroload_calls::hydroload_input(mf);
    } else if (name == "quenmar2") {
        quenmar2_calls::quenmar2_input(mf);
    } else if (name == "super_element" || name == "superelement") {
        superelement::superelement_input(mf);
    } else if (name == "damping_fit") {
        damping_fit::damping_fit_input(mf);
    } else if (name == "old_wmx_structure") {
        input_tools::log_text("*** ERROR *** Old_wmx_structure format no longer valid");
    } else if (name.empty()) {
    } else {
        // The lines of the block are then read by the top level, each one
        // reported as an unknown command.
        log_block_line("*** ERROR *** Error in command line ", mf);
    }
}

}  // namespace

void read_inputfile(std::string_view filename) {
    mainfile = masterfile_type{};
    mainfile.name = stringutils::trim_trailing_blanks_and_tabs(input_tools::cut(filename, 256));
    // Set again because an earlier read may have left the handle on another record.
    masterfile = &mainfile;
    const std::string& name = mainfile.name;

    if (!filesystem_tools::file_exists(name)) logging::log_error_c("Error opening file: " + input_tools::shown_name(name));
    const std::string path(stringutils::trim_trailing_blanks_and_tabs(path_utils::fix_path("", name)));
    const int unit = data_file::newunit();
    if (units::open(unit, path, units::action::read) != 0) logging::log_error_c("Error opening file: " + name);
    mainfile.unit = unit;

    int init = -1;
    for (;;) {
        // The line reader drops a byte-order mark in front of the first line.
        genout_tools::readline(masterfile, line, init);
        genout_tools::getwords(line(1), words, masterfile);
        // Has to come before the first word is compared, or a marked "begin" would count as
        // unknown.
        strip_bom(words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "begin") {
            dispatch(masterfile, input_tools::word(words, 2));
        } else if (w1.empty()) {
        } else if (w1 == "exit") {
            break;
        } else {
            log_block_line("*** ERROR *** Command unknown and ignored. Line number: ", masterfile);
        }
    }
    // Closed through the main record, not the handle, which may have moved to an included file.
    units::close(mainfile.unit);
}

// The line and word buffers are left alone, since the loop refills them before use.
void reset_state() {
    mainfile = masterfile_type{};
    masterfile = &mainfile;
    nblades = 0;
}

}  // namespace master_input
