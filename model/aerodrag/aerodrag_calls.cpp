/*
 * Keeps the model's drag elements in one shared object and runs their steps over the whole list.
 * Reading a block creates the object and hands each element's sub-block to aerodrag_element,
 * initialisation then places the sections, and the load calls compute the forces. A model without
 * a drag block leaves the object null, and the later steps then do nothing to the model.
 */
#include "model/aerodrag/aerodrag_calls.h"

#include <string>

#include "model/aerodrag/aerodrag_element.h"
#include "model/aerodrag/aerodrag_typesnvars.h"
#include "model/genout/input_tools.h"
#include "string_utils.h"

namespace aerodrag_calls {

using aerodrag_typesnvars::aerodrag_object;

void aerodrag_input(masterfile_type*& masterfile) {
    // A second drag block finds the object in place and appends to its list.
    if (!aerodrag_object) aerodrag_object = std::make_shared<aerodrag_object_type>();
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "begin") {
            if (input_tools::word(words, 2) == "aerodrag_element") {
                aerodrag_element::aerodragelement_add(*aerodrag_object);
                // The add has just raised nelm, so elm(nelm) is the new element. Its reader
                // normally takes the sub-block's own "end", which leaves the next "end" to close
                // this block.
                aerodrag_element::aerodragelement_input(masterfile, aerodrag_object->elm(aerodrag_object->nelm));
            } else {
                input_tools::log_line(ffmt::line() << "Error in command line " << masterfile->line_nr
                                                   << " Masterfile name: " << stringutils::trim_trailing_blanks(masterfile->name));
                input_tools::log_line_content(masterfile);
            }
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            input_tools::log_text("Aerodrag commands read with succes");
            return;
        } else if (w1 == ";") {
            input_tools::log_line(ffmt::line() << "Command line ignored. Line number: " << masterfile->line_nr
                                               << " Masterfile name: " << stringutils::trim_trailing_blanks(masterfile->name));
        } else {
            // An unknown word is logged and reading goes on; "exit" must return, or the loop would
            // not stop at the end of the file.
            input_tools::log_command_line_error(masterfile);
            // The model file ended inside the block.
            if (w1 == "exit") return;
        }
    }
}

void aerodrag_init() {
    input_tools::log_text("Initialization of Aerodrag");
    if (!aerodrag_object) return;
    for (int i = 1; i <= aerodrag_object->nelm; ++i) aerodrag_element::aerodragelement_init(aerodrag_object->elm(i));
}

void get_aerodragload(bool new_wind) {
    if (!aerodrag_object) return;
    for (int i = 1; i <= aerodrag_object->nelm; ++i)
        aerodrag_element::aerodragelement_getload(new_wind, aerodrag_object->elm(i));
}

void get_aerodragload_ini() {
    if (!aerodrag_object) return;
    for (int i = 1; i <= aerodrag_object->nelm; ++i) aerodrag_element::aerodragelement_getload_ini(aerodrag_object->elm(i));
}

}  // namespace aerodrag_calls
