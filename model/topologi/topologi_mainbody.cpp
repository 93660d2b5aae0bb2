/*
 * Reads the commands of one main_body block into its record and checks at "end" that nothing
 * needed is absent. Each pass of the loop in topologi_main_body_input loads one line into the
 * shared words, from which the helpers take their values; sub-block readers continue on the same
 * model file. Commands act in file order: copy_main_body replaces the whole record except the
 * name, so settings meant to differ from the source have to follow it, and "last" in a
 * concentrated_mass line needs a node count set before.
 */
#include "model/topologi/topologi_mainbody.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "filesystem_tools.h"
#include "logging.h"
#include "model/genout/data_file.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_input_checks.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_timoschenko.h"
#include "model/topologi/topologi_visualization_profile.h"
#include "path_utils.h"
#include "units.h"
#include "utils/utils/string_utils.h"

namespace topologi_mainbody {

using topologi_typesnvars::main_body_input_type;

namespace {

// Line buffers shared by the reader and its helpers. The next call of next_line replaces the
// words, so a reference from word() holds the value of the current line only, and two blocks
// cannot be read at the same time.
line_type line;
command_words_type words;
fixed_array<double, 50> rea{};

const std::string& word(int i) { return input_tools::word(words, i); }

using topologi_input_checks::quoted;

// Most nodes of a uniform node distribution.
constexpr int max_uniform_nodes = 10000;

// The command-line error exit: an error line naming the line, exit status 1;
// a line naming the refused word and what the line takes goes before it
// (the error line ends the run).
[[noreturn]] void command_line_error(const masterfile_type* mf, const std::string& why = "") {
    if (!why.empty()) input_tools::log_text("*** ERROR *** " + why);
    logging::log_error_cic("Error in command line ", mf->line_nr,
                           " Masterfile name: " + std::string(stringutils::trim_trailing_blanks(mf->name)));
}

double number(int i, const masterfile_type* mf) {
    genout_tools::get_parameters(words, i, 1, rea, mf);
    return rea(1);
}

// Damping keywords with six coefficients and their damping codes.
const char* damping_code(const std::string& keyword) {
    static constexpr std::array<std::array<const char*, 2>, 5> codes{{{"damping", "kbw"},
                                                                      {"damping_posdef", "pos"},
                                                                      {"damping_aniso", "ani"},
                                                                      {"damping_aniso_v2", "an2"},
                                                                      {"damping_stiffprop", "stf"}}};
    for (const auto& c : codes)
        if (keyword == c[0]) return c[1];
    // Null tells the reader's else-if chain that the word is no damping keyword, and the next
    // commands are tried.
    return nullptr;
}

// The format number of a damping file: its first 4-byte integer
// (little-endian). False when the file cannot be opened or is shorter.
bool damping_file_format(const std::string& name, std::int32_t& format) {
    const int unit = data_file::newunit();
    if (units::open(unit, name, units::action::read) != 0) return false;
    unsigned char b[4] = {0, 0, 0, 0};
    const int st = units::read_bytes(unit, b, 4);
    // The unit is closed before the status is looked at, so a file shorter than four bytes does
    // not leave it open.
    units::close(unit);
    if (st != 0) return false;
    // The bytes are widened to unsigned before the shifts, since a last byte of 128 or more
    // shifted by 24 would not fit a signed int. Bytes 2, 0, 0, 0 give 2.
    format = static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                                       static_cast<std::uint32_t>(b[2]) << 16 |
                                       static_cast<std::uint32_t>(b[3]) << 24);
    return true;
}

void damping_file(main_body_input_type& mb) {
    const std::string& name = word(2);
    // The name goes into the record even if the file turns out to be absent; that case only warns
    // and keeps the damping code.
    mb.damp_file = name;
    const std::string path = path_utils::fix_path("", name);
    if (!filesystem_tools::file_exists(path)) {
        input_tools::log_text("*** WARNING *** Damping file '" + name + "' not found" +
                              (name.empty() ? std::string(" (blank: no file name given)") : std::string()));
        return;
    }
    // A file whose format number cannot be read counts as one of an unknown
    // format; the damping code stays as it was.
    std::int32_t format = 0;
    const bool read = damping_file_format(path, format);
    if (read && format == 1)
        mb.damp_type = "fie";
    else if (read && format == 2)
        mb.damp_type = "fib";
    else
        input_tools::log_text("*** ERROR *** Damping file format unknown");
}

void concentrated_mass(main_body_input_type& mb, const masterfile_type* mf) {
    inc_conc_mass_array(mb.conc_mass, mb.nconc_mass);
    topologi_typesnvars::conc_mass_input_type& cm = mb.conc_mass(mb.nconc_mass);
    // "last" takes the node count known so far, so a uniform node_distribution or a copy has to
    // come before it. A c2_def count is filled in only at the block's "end".
    if (word(2) == "last") {
        if (mb.nnodes == 0) {
            input_tools::log_text("*** ERROR *** In concentrated node : Last node is requested but not defined yet");
            command_line_error(mf);
        }
        cm.node = mb.nnodes;
    } else {
        cm.node = input_tools::trunc_int(number(2, mf));
    }
    fixed_array<double, 10> p{};
    // Nine words are the command, the node and seven values: three offsets, the mass and three
    // inertias. Twelve words add the three inertia products as values 8 to 10.
    if (words.nwords == 9) {
        genout_tools::get_parameters(words, 3, 7, p, mf);
        cm.inertia_product = 0.0;
    } else if (words.nwords == 12) {
        genout_tools::get_parameters(words, 3, 10, p, mf);
        cm.inertia_product = vec3{p(8), p(9), p(10)};
    } else {
        input_tools::log_text("*** ERROR *** in concentrated_mass number of parameters (8 or 11 needed!)");
        command_line_error(mf);
    }
    cm.offset = vec3{p(1), p(2), p(3)};
    cm.mass = p(4);
    cm.inertia = vec3{p(5), p(6), p(7)};
}

// "copy_main_body": every value of the first earlier main body of the name;
// the name of this one stays.
void copy_main_body(main_body_input_type& mb) {
    // The name is saved because the assignment below overwrites it.
    const std::string own_name = mb.name;
    const auto* list = topologi_mainbody_typesnvars::mbds;
    // The search is limited to records before this one, found by comparing addresses; mb must
    // therefore be an element of the list itself. As third entry of a list that starts at 1 it
    // gets earlier = 2, and when it is not found earlier stays 0.
    int earlier = 0;
    if (list != nullptr && list->allocated())
        for (int i = list->lbound(1); i <= list->ubound(1); ++i)
            if (&(*list)(i) == &mb) earlier = i - 1;
    const main_body_input_type& source = topologi_mainbody_typesnvars::get_main_body_input_by_name(word(2), earlier);
    mb = source;
    mb.copy_name = source.name;
    mb.name = own_name;
}

}  // namespace

// A count below 1 or an unallocated list starts the list anew with one entry; otherwise it grows
// by one and the new last entry is set to its defaults, while the earlier masses stay.
void inc_conc_mass_array(farray<topologi_typesnvars::conc_mass_input_type, 1>& list, int& count) {
    if (count < 1 || !list.allocated()) {
        list.allocate(1);
        count = 1;
        return;
    }
    list.grow(count + 1);
    list(count + 1) = topologi_typesnvars::conc_mass_input_type{};
    ++count;
}

// Loops over the command lines and notes which needed commands came. The order is free apart from
// commands that use or replace earlier values; a repeated nbodies or gravity overwrites, while
// each concentrated_mass line adds an entry. Errors that refuse a line end the run inside the
// loop, so the only return is at a complete "end".
void topologi_main_body_input(masterfile_type*& mf, main_body_input_type& mb) {
    bool name_given = false, type_given = false, nbodies_given = false, node_distribution_given = false;
    bool centre_line_given = false, cross_sections_given = false, is_copy = false;
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = word(1);
        if (w1 == "name") {
            // Command and name make two words. A third is refused here, since mb.name would
            // otherwise silently take only the first word of the name.
            if (words.nwords > 2) {
                logging::log_info_cici("Expected", 2, "parameters, but received", words.nwords);
                command_line_error(mf, "The name line of a main body takes one name, " + quoted(word(2)) +
                                           " is followed by " + quoted(word(3)));
            }
            mb.name = word(2);
            name_given = true;
            input_tools::log_text("Reading data of main body : " + mb.name);
        } else if (w1 == "type") {
            mb.type = word(2);
            type_given = true;
        } else if (w1 == "nbodies") {
            mb.nbodies = input_tools::trunc_int(number(2, mf));
            // The split makes one body or more (at most one per element,
            // which the split checks against the nodes).
            if (mb.nbodies < 1)
                command_line_error(mf, "nbodies " + std::to_string(mb.nbodies) + " of " +
                                           topologi_c2def::main_body_label(mb.name) +
                                           " is less than 1 (one body or more expected)");
            nbodies_given = true;
        } else if (w1 == "body_distribution") {
            if (word(2) != "auto" && word(2) != "auto_old")
                command_line_error(mf, quoted(word(2)) + " is not a body_distribution (auto or auto_old expected)");
            mb.body_distribution = word(2);
        } else if (w1 == "node_distribution") {
            if (word(2) == "uniform") {
                // Only the uniform form gives the node count here; with c2_def it is taken from
                // the centre line at "end".
                mb.nnodes = input_tools::trunc_int(number(3, mf));
                // Each node's element record takes some 30 kB and its section
                // is sampled a hundred times: far more nodes than a beam needs
                // would exhaust the memory before the split could refuse them.
                if (mb.nnodes > max_uniform_nodes)
                    command_line_error(mf, "node_distribution uniform " + std::to_string(mb.nnodes) + " of " +
                                               topologi_c2def::main_body_label(mb.name) + " is more than the " +
                                               std::to_string(max_uniform_nodes) +
                                               " nodes a uniform distribution may have");
            }
            else if (word(2) != "c2_def")
                command_line_error(mf, quoted(word(2)) + " is not a node_distribution (uniform or c2_def expected)");
            mb.node_distribution = word(2);
            node_distribution_given = true;
        } else if (const char* code = damping_code(w1)) {
            // The six coefficients are words 2 to 7. The code is set together with them, so a
            // later keyword of this group replaces both.
            genout_tools::get_parameters(words, 2, 6, mb.damping, mf);
            mb.damp_type = code;
        } else if (w1 == "damping_file") {
            damping_file(mb);
        } else if (w1 == "gravity") {
            mb.gravity = number(2, mf);
        } else if (w1 == "concentrated_mass") {
            concentrated_mass(mb, mf);
        } else if (w1 == "copy_main_body") {
            copy_main_body(mb);
            is_copy = true;
        } else if (w1 == "begin") {
            const std::string& w2 = word(2);
            if (w2 == "c2_def") {
                // A new record is made instead of writing into the one held. After copy_main_body
                // the pointer may be shared with the source, whose centre line would otherwise
                // change too.
                mb.c2def_input = std::make_shared<c2def_input_type>();
                topologi_c2def::c2_def_input(mf, *mb.c2def_input, mb.name);
                centre_line_given = true;
            } else if (w2 == "timoschenko_input") {
                mb.timoschenko_input = std::make_shared<timoschenko_input_type>();
                topologi_timoschenko::timoschenko_input(mf, *mb.timoschenko_input);
                cross_sections_given = true;
            } else if (w2 == "damping_distributed" || w2 == "damping_posdef_distributed") {
                const bool posdef = w2 == "damping_posdef_distributed";
                mb.damping_input = std::make_shared<damping_input_type>();
                topologi_timoschenko::damping_input(mf, *mb.damping_input, mb.name);
                mb.damp_type = posdef ? "pos" : "kbw";
            } else if (w2 == "visualization_profile") {
                mb.visualization_profile_input =
                    std::make_shared<topologi_visualization_profile::visualization_profile_input_type>();
                topologi_visualization_profile::visualization_profile_input(mf, *mb.visualization_profile_input);
            } else {
                input_tools::log_at_line("*** ERROR *** Unknown begin command in topologi main body. Line number: ",
                                         mf);
                topologi_input_checks::log_unknown_command(
                    w2, "main_body block as a sub-block",
                    "c2_def, timoschenko_input, damping_distributed, damping_posdef_distributed or "
                    "visualization_profile");
                input_tools::stop_run();
            }
        } else if (w1 == "end") {
            // A copy needs only its name, since the source brings the rest. Without a copy, type,
            // nbodies, node_distribution, centre line and cross sections are needed as well;
            // body_distribution, damping and gravity may be left out.
            bool complete = name_given && (is_copy || (type_given && nbodies_given && node_distribution_given &&
                                                        centre_line_given && cross_sections_given));
            // The number of centre-line sections becomes the number of nodes, so nsec = 11 gives
            // 11 nodes. It is done at "end" because node_distribution and the c2_def sub-block may
            // come in either order.
            if (complete && mb.node_distribution == "c2_def" && mb.c2def_input) mb.nnodes = mb.c2def_input->nsec;
            // An empty damping code is accepted with a note. The code "pos" together with fpm 1 is
            // not, whether it came from damping_posdef, its distributed form or a copy: it clears
            // complete, and the run ends below.
            if (stringutils::trim_trailing_blanks(mb.damp_type).empty()) {
                input_tools::log_text("*** INFO *** No damping applied to main_body " + mb.name);
            } else if (mb.damp_type == "pos" && mb.timoschenko_input && mb.timoschenko_input->fpm == 1) {
                input_tools::log_text(
                    "*** ERROR *** damping_posdef cannot be used with the Timoshenko FPM model. Use damping_aniso_v2 "
                    "or damping_aniso instead.");
                complete = false;
            }
            if (!complete) {
                input_tools::log_text("*** ERROR *** Not all needed topologi main body commands present - error");
                input_tools::stop_run();
            }
            input_tools::log_text("Topologi main body " + mb.name + " commands read with succes");
            return;
        } else if (w1.empty()) {
        } else {
            command_line_error(mf, quoted(w1) + " is not a command of the main_body block of " +
                                       topologi_c2def::main_body_label(mb.name) +
                                       " (name, type, nbodies, body_distribution, node_distribution, damping, "
                                       "damping_posdef, damping_aniso, damping_aniso_v2, damping_stiffprop, "
                                       "damping_file, gravity, concentrated_mass, copy_main_body, begin or end "
                                       "expected)");
        }
    }
}

}  // namespace topologi_mainbody
