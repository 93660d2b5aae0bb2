/*
 * Reads the structure block of the model file into a record, then turns that record into bodies,
 * constraints and data files. topologi_input goes through the block line by line: one-line
 * requests set fields of the record directly, while begin lines hand the file over to the reader
 * of the sub-block. The finished record stays in topologi_typesnvars::structure_input, where
 * topologi_init picks it up to build the structure and topologi_write to see which files were
 * requested, so reading, building and writing belong in that order. The line in hand, its words
 * and the last converted number are shared by the helpers.
 */
#include "model/topologi/topologi_calls.h"

#include <string>
#include <vector>

#include "model/analysis_block/quenmar2_calls.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_input_checks.h"
#include "model/topologi/topologi_mainbody.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/modules/esys.h"
#include "model/topologi/topologi_constraint.h"
#include "model/topologi/topologi_constraint_bearing2.h"
#include "model/topologi/topologi_constraint_bearing3.h"
#include "model/topologi/topologi_orientation.h"
#include "model/topologi/topologi_tools.h"

namespace topologi_calls {

namespace {

// Scratch for the line in hand: next_line replaces line and words, and number overwrites rea(1),
// so a value must be taken out before the next one is read.
line_type line;
command_words_type words;
fixed_array<double, 50> rea{};

// Records of replaced structure blocks: the main-body view may still show
// their main bodies, so they stay in memory as long as the model.
std::vector<std::unique_ptr<structure_input_type>> replaced_inputs;

const std::string& word(int i) { return input_tools::word(words, i); }

// A fatal input error: its own line (when it has one), the command-line line,
// then the end of the run.
[[noreturn]] void fatal(std::string_view text, const masterfile_type* mf) {
    if (!text.empty()) input_tools::log_text(text);
    input_tools::log_at_line("*** ERROR ***  in command line ", mf);
    // The run has to end here: fatal is declared noreturn, and its callers have no fallback for
    // the bad value that brought them to it.
    input_tools::stop_run();
}

// Converts word i alone and hands it back through rea(1), whatever i is: number(3, mf) puts the
// third word of the line into rea(1).
double number(int i, const masterfile_type* mf) {
    genout_tools::get_parameters(words, i, 1, rea, mf);
    return rea(1);
}

bool file_request(structure_input_type& s) {
    struct request {
        const char* keyword;
        bool structure_input_type::*given;
        std::string structure_input_type::*name;
    };
    // Each row ties a keyword to the flag and the file name it sets, through member pointers. A
    // further request of this shape needs a row here and, to have any effect, a matching test in
    // topologi_write.
    static const request requests[] = {
        {"beam_output_file_name", &structure_input_type::beam_output, &structure_input_type::beam_output_file_name},
        {"body_output_file_name", &structure_input_type::body_output, &structure_input_type::body_output_file_name},
        {"struct_inertia_output_file_name", &structure_input_type::struct_inertia_output,
         &structure_input_type::struct_inertia_output_file_name},
        {"body_eigenanalysis_file_name", &structure_input_type::body_eigenanalysis,
         &structure_input_type::body_eigenanalysis_file_name},
        {"constraint_output_file_name", &structure_input_type::constraint_output,
         &structure_input_type::constraint_output_file_name},
        {"body_matrix_output", &structure_input_type::body_matrix_output,
         &structure_input_type::body_matrix_output_file_name},
        {"element_matrix_output", &structure_input_type::element_matrix_output,
         &structure_input_type::element_matrix_output_file_name},
    };
    for (const request& r : requests) {
        if (word(1) != r.keyword) continue;
        // A repeated request simply overwrites the name, so the last line with a keyword counts.
        s.*r.given = true;
        s.*r.name = word(2);
        return true;
    }
    return false;
}

void structure_eigenanalysis(structure_input_type& s, const masterfile_type* mf) {
    s.structure_eigenanalysis = true;
    s.structure_eigenanalysis_file_name = word(2);
    // The keyword counts as a word, so two words mean a file name alone, which switches the option
    // on. A third word must come out as 0 or 1; any other value, or any other number of words,
    // ends the run.
    if (words.nwords == 2) {
        s.structure_eigenanalysis_option = true;
    } else if (words.nwords == 3) {
        const int option = input_tools::nint(number(3, mf));
        if (option == 0)
            s.structure_eigenanalysis_option = false;
        else if (option == 1)
            s.structure_eigenanalysis_option = true;
        else
            fatal("*** ERROR *** in structure_eigenanalysis_file_name 3rd parameter must be 0 or 1", mf);
    } else {
        fatal("*** ERROR *** in structure_eigenanalysis_file_name number of parameters (2 or 3 needed!)", mf);
    }
}

// The optional words are positional, so a later one can only be given together with those before
// it. With the line "system_eigenanalysis f.dat 0 10" the standard form is switched off, the
// number of modes becomes 10 and the time keeps its default.
void system_eigenanalysis(structure_input_type& s, const masterfile_type* mf) {
    if (words.nwords < 2 || words.nwords > 5)
        fatal("*** ERROR *** in system_eigenanalysis number of parameters (2 or 3 needed!)", mf);
    s.system_eigenanalysis_file_name = word(2);
    s.system_eigenanalysis = true;
    // Only a 0 changes the flag; any other number leaves it as the record had it.
    if (words.nwords >= 3 && input_tools::nint(number(3, mf)) == 0) s.system_eigenanalysis_standard_form = false;
    if (words.nwords >= 4) s.system_eigenanalysis_nmodes = input_tools::trunc_int(number(4, mf));
    if (words.nwords >= 5) s.system_eigenanalysis_time = number(5, mf);
}

}  // namespace

// Works in step with topologi_input, which reads the next main body into main_body(nmain_body)
// right after this call. The count must therefore equal the length of the list on return.
void inc_main_body(structure_input_type& s) {
    if (s.nmain_body < 1) {
        s.nmain_body = 1;
        s.main_body.allocate(1);
    } else {
        s.main_body.grow(s.nmain_body + 1);
        // The new last element is set to a default record before it is counted, so no field of it
        // depends on what growing the list left there.
        s.main_body(s.nmain_body + 1) = topologi_typesnvars::main_body_input_type{};
        ++s.nmain_body;
    }
    // The view holds the address of the list inside this record. After a second structure block
    // has begun, it is this line that moves the view from the old record to the new one, at the
    // first main body.
    topologi_mainbody_typesnvars::mbds = &s.main_body;
}

void topologi_input(masterfile_type*& mf) {
    auto& structure_input = topologi_typesnvars::structure_input;
    if (structure_input) {
        input_tools::log_text(
            "*** ERROR *** Topologi_input is called more than once! Previous topologi_input are neglected");
        // Moving the unique_ptr keeps the record at its address, so a main-body view that points
        // into it stays valid until reset_state.
        replaced_inputs.push_back(std::move(structure_input));
    }
    structure_input = std::make_unique<structure_input_type>();
    structure_input_type& s = *structure_input;
    // From now on the analysis block checks its substructure main bodies
    // against the main bodies of this block.
    quenmar2_calls::main_body_lookup = topologi_mainbody_typesnvars::main_body_defined;

    // The two flags enforce the order main_body, orientation, constraint. They are set after a
    // sub-block has been read, so several blocks of one kind may follow each other; ext_sys is not
    // tied to the order.
    bool orientation_read = false;
    bool constraint_read = false;
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = word(1);
        // The test does the work itself: file_request has already stored the request when it
        // returns true, hence the empty branch.
        if (file_request(s)) {
        } else if (w1 == "structure_eigenanalysis_file_name") {
            structure_eigenanalysis(s, mf);
        } else if (w1 == "system_eigenanalysis") {
            system_eigenanalysis(s, mf);
        } else if (w1 == "begin") {
            const std::string& w2 = word(2);
            if (w2 == "main_body") {
                if (constraint_read) fatal("*** ERROR *** Main_body is written after a constraint has been defined", mf);
                if (orientation_read) fatal("*** ERROR *** Main_body is written after orientation has been defined", mf);
                inc_main_body(s);
                topologi_mainbody::topologi_main_body_input(mf, s.main_body(s.nmain_body));
            } else if (w2 == "ext_sys") {
                // Each library is loaded and sized while the file is read, in block order.
                esys_type* sys = nullptr;
                // esys_add has to set sys, as the next two calls dereference it.
                esys::esys_add(sys);
                esys::esys_input(mf, *sys);
                esys::esys_initialise(*sys);
            } else if (w2 == "orientation") {
                if (constraint_read) fatal("*** ERROR *** Orientation is written after a constraint has been defined", mf);
                // The record is made by the first orientation block only; later blocks add to the
                // same record. Constraint blocks are handled alike.
                if (!s.orientation) s.orientation = std::make_unique<topologi_typesnvars::orientation_input_type>();
                topologi_orientation::orientation_input(mf, *s.orientation);
                orientation_read = true;
            } else if (w2 == "constraint") {
                if (!s.constraint) s.constraint = std::make_unique<topologi_typesnvars::constraint_input_type>();
                topologi_constraint::constraint_input(mf, *s.constraint);
                constraint_read = true;
            } else if (w2.empty()) {
            } else {
                input_tools::log_at_line("*** ERROR *** Unknown begin command in topologi. Line number: ", mf);
                topologi_input_checks::log_unknown_command(w2, "structure block as a sub-block",
                                                           "main_body, ext_sys, orientation or constraint");
                input_tools::stop_run();
            }
        } else if (w1 == "end") {
            // A missing orientation or constraint is logged without ending the run. The record
            // pointer then stays null, which topologi_tarvikstructure_init checks for.
            if (!orientation_read) input_tools::log_text("*** ERROR *** In topologi, orientation not defined!");
            if (!constraint_read) input_tools::log_text("*** ERROR *** In topologi, constraint not defined!");
            input_tools::log_text("Topologi commands read with succes");
            return;
        } else if (w1.empty()) {
        } else if (w1 == "exit") {
            fatal("*** ERROR *** The model file ends inside the structure block (its end line is missing)", mf);
        } else {
            input_tools::log_at_line("*** ERROR ***  in command line ", mf);
            topologi_input_checks::log_unknown_command(w1, "structure block", "");
        }
    }
}

void topologi_init(structur_type& structure) {
    if (topologi_typesnvars::structure_input) topologi_tarvikstructure_init(structure, *topologi_typesnvars::structure_input);
}

// The order matters: bodies must exist before they are positioned, and constraint_init reads body
// orientation matrices when a bearing axis is given in a body frame. Without a constraint
// sub-block only the bodies are made, with no positioning and no external-system initial
// conditions.
void topologi_tarvikstructure_init(structur_type& structure, structure_input_type& input) {
    topologi_mainbody::mbody_fillinputdata(structure, input);
    topologi_typesnvars::orientation_input_type* o_input = input.orientation.get();
    topologi_typesnvars::constraint_input_type* cinput = input.constraint.get();
    if (cinput == nullptr) return;
    // Without any orientation input there is nothing to position with.
    if (o_input != nullptr) topologi_orientation::update_body_posnorientation(*o_input);
    esys::esys_initcond();
    topologi_constraint::constraint_init(structure, *cinput);
    // The imposed angles, then the imposed speeds, as named handles.
    if (cinput->nctr_bea2 >= 1)
        topologi_constraint_bearing2::bearing2_handles_init(cinput->nctr_bea2, cinput->ctr_bea2_input, structure);
    if (cinput->nctr_bea3 >= 1)
        topologi_constraint_bearing3::bearing3_handles_init(cinput->nctr_bea3, cinput->ctr_bea3_input, structure);
}

// Each file depends on a flag set by file_request. The two eigenanalysis requests for the
// structure and the system are not served here.
void topologi_write(structur_type& structure) {
    if (!topologi_typesnvars::structure_input) return;
    const structure_input_type& s = *topologi_typesnvars::structure_input;
    if (s.beam_output) topologi_tools::write_body_beam_data(structure, s.beam_output_file_name);
    if (s.body_output) topologi_tools::write_body_initial_data(structure, s.body_output_file_name);
    if (s.struct_inertia_output) topologi_tools::write_structure_inertia(structure, s.struct_inertia_output_file_name);
    if (s.body_eigenanalysis)
        topologi_tools::write_body_eigenanalysis_data(structure, s.body_eigenanalysis_file_name);
    if (s.constraint_output) topologi_tools::write_constraint_initial_data(structure, s.constraint_output_file_name);
    if (s.body_matrix_output) topologi_tools::write_body_matrices(structure, s.body_matrix_output_file_name);
    if (s.element_matrix_output) topologi_tools::write_element_matrices(structure, s.element_matrix_output_file_name);
}

// Frees the records kept by topologi_input but leaves the current one and the main-body view
// alone. Call it only when the view no longer points into a replaced record, otherwise the view is
// left dangling.
void reset_state() {
    replaced_inputs.clear();
}

}  // namespace topologi_calls
