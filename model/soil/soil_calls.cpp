/*
 * Builds the list of soil elements from the model file and hands each later stage on to them in
 * list order. The list lives in the shared soil_object, which the first soil block creates, so a
 * null pointer stands for a model without soil. Elements must be read first, then given their
 * sections by the pre-initialisation and their reference state by the post-initialisation, before
 * loads are asked for.
 */
#include "model/soil/soil_calls.h"

#include <memory>
#include <string>

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "model/soil/soil_element.h"
#include "model/soil/soil_typesnvars.h"

namespace soil_calls {

void soil_input(masterfile_type*& masterfile) {
    auto& obj_ptr = soil_typesnvars::soil_object;
    if (!obj_ptr) obj_ptr = std::make_shared<soil_object_type>();
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "begin") {
            if (input_tools::word(words, 2) == "soil_element") {
                soil_element::soilelement_add(*obj_ptr);
                // The new element is the last one, so nelm, already raised by the call above, is
                // its index.
                soil_element::soilelement_input(masterfile, obj_ptr->elm(obj_ptr->nelm));
            } else {
                input_tools::log_error_in_command_line(masterfile);
            }
        } else if (w1.empty()) {
        } else if (w1 == ";") {
            input_tools::log_at_line("*** ERROR *** Command line ignored. Line number: ", masterfile);
        } else if (w1 == "end") {
            input_tools::log_text("Soil commands read with succes");
            return;
        } else {
            // An unknown word is only logged and reading goes on; "exit" is logged the same way
            // before the run stops.
            input_tools::log_error_in_command_line(masterfile);
            // The model file ended inside the block.
            if (w1 == "exit") input_tools::stop_run();
        }
    }
}

void soil_preinit() {
    if (!soil_typesnvars::soil_object) return;
    auto& obj = *soil_typesnvars::soil_object;
    for (int i = 1; i <= obj.nelm; ++i) soil_element::soilelement_preinit(obj.elm(i));
}

void soil_postinit() {
    if (!soil_typesnvars::soil_object) return;
    auto& obj = *soil_typesnvars::soil_object;
    for (int i = 1; i <= obj.nelm; ++i) soil_element::soilelement_postinit(obj.elm(i));
}

void get_soilload() {
    if (!soil_typesnvars::soil_object) return;
    auto& obj = *soil_typesnvars::soil_object;
    for (int i = 1; i <= obj.nelm; ++i) soil_element::soilelement_getload(obj.elm(i));
}

void soil_update_added_stiff() {
    if (!soil_typesnvars::soil_object) return;
    auto& obj = *soil_typesnvars::soil_object;
    for (int i = 1; i <= obj.nelm; ++i) soil_element::soilelement_update_added_stiff(obj.elm(i));
}

}  // namespace soil_calls
