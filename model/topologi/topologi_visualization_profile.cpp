/*
 * Reads the sub-block line by line, with the first word of each line choosing the step. The steps
 * build on each other: type fixes how many numbers a section takes, nsec fixes how many sections
 * must come, and each sec line fills the next one. The end line compares the counts, and the
 * reader returns only when they agree.
 */
#include "model/topologi/topologi_visualization_profile.h"

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_input_checks.h"
#include "utils/utils/string_utils.h"

namespace topologi_visualization_profile {

namespace {

// Working storage shared by all calls. The next line read replaces these contents, so values to
// keep are copied into the profile first.
line_type line;
command_words_type words;
fixed_array<double, 50> rea{};

// An error of the sub-block: its line, then, when asked, the line naming the
// command line, and the end of the run.
[[noreturn]] void fatal(std::string_view text, const masterfile_type* mf, bool name_line) {
    input_tools::log_text(text);
    if (name_line) input_tools::log_error_in_command_line(mf);
    input_tools::stop_run();
}

}  // namespace

void visualization_profile_input(masterfile_type*& mf, visualization_profile_input_type& vp) {
    bool type_given = false, nsec_given = false;
    int nsec_read = 0;
    topologi_input_checks::count_line nsec_line;
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "type") {
            vp.type = input_tools::word(words, 2);
            // The shape sets nparam, which decides how many numbers each later sec line must
            // supply. That is why type has to come before nsec, and nsec before sec.
            if (vp.type == "cylinder") {
                vp.nparam = 2;
            } else if (vp.type == "cube" || vp.type == "blade") {
                vp.nparam = 3;
            } else {
                input_tools::log_line(ffmt::line() << "*** ERROR ***  in command line " << mf->line_nr
                                                   << " Masterfile name: " << stringutils::trim_trailing_blanks(mf->name)
                                                   << " type not recognized");
                input_tools::log_error_in_command_line(mf);
                input_tools::log_text("*** ERROR *** " + topologi_input_checks::quoted(vp.type) +
                                      " is not a visualization_profile type (cylinder, cube or blade expected)");
                input_tools::stop_run();
            }
            type_given = true;
        } else if (w1 == "nsec") {
            if (!type_given)
                fatal("*** ERROR ***  in visualization_profile command - type not specifyed before nsec", mf, false);
            genout_tools::get_parameters(words, 2, 1, rea, mf);
            // The count arrives as a real number and is rounded to the nearest integer, so 4.0
            // gives 4.
            vp.nsec = input_tools::nint(rea(1));
            // The sections are stored as their lines come, so that a count
            // no file could fill takes no memory; the profile is complete
            // when nsec lines have filled them.
            vp.sec.allocate(0);
            nsec_line = topologi_input_checks::model_count(mf, vp.nsec);
            nsec_given = true;
            if (vp.nsec < 2)
                fatal("*** ERROR *** Number of visualization_profile sections less than 2, line not defined!", mf, true);
        } else if (w1 == "sec") {
            genout_tools::get_parameters(words, 2, vp.nparam, rea, mf);
            if (!nsec_given)
                fatal("*** ERROR ***  in visualization_profile command - nsec not specifyed before sec", mf, false);
            // The count rises before the check: with nsec 3, a fourth sec line makes nsec_read 4
            // and ends the run before the list grows.
            ++nsec_read;
            if (nsec_read > vp.nsec) {
                input_tools::log_line(ffmt::line()
                                      << "*** ERROR *** In visualization_profile, more sections defined than nsec="
                                      << vp.nsec);
                input_tools::log_error_in_command_line(mf);
                input_tools::stop_run();
            }
            vp.sec.grow(nsec_read);
            visualization_profile_section_type& sec = vp.sec(nsec_read);
            for (int i = 1; i <= vp.nparam; ++i) sec.param(i) = rea(i);
            sec.defined = true;
        } else if (w1 == "end") {
            // Both conditions are needed: the sub-block may end without an nsec line, or with too
            // few sections. With nsec 3 and two sec lines, 2 differs from 3 and the run ends.
            const bool complete = nsec_given && nsec_read == vp.nsec;
            if (!complete && nsec_line.beyond_lines())
                topologi_input_checks::log_beyond_lines(nsec_line, "In visualization_profile, nsec",
                                                        "one sec line per section");
            if (!complete) fatal("*** ERROR *** Not all needed visualization_profile commands present - error", mf, false);
            input_tools::log_text("visualization_profile read with succes");
            return;
        } else if (w1.empty()) {
        } else {
            // Blank lines are passed over by the branch above. Any other unknown word ends the
            // run, so a misspelt command cannot go unnoticed.
            input_tools::log_error_in_command_line(mf);
            topologi_input_checks::log_unknown_command(w1, "visualization_profile sub-block",
                                                       "type, nsec, sec or end");
            input_tools::stop_run();
        }
    }
}

}  // namespace topologi_visualization_profile
