/*
 * Keeps one shared hydrodynamic object and passes each stage on to the water model and the
 * elements. hydroload_input creates and fills the object, hydroload_init prepares it once reading
 * is done, and the two load entries then work on the sections set up there.
 */
#include "model/hydroload/hydroload_calls.h"

#include <string>

#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/hydroload/hydroload_element.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/hydroload/hydroload_water.h"
#include "string_utils.h"

namespace hydroload_calls {

using hydroload_typesnvars::hydro_object;

void hydroload_input(masterfile_type*& masterfile) {
    // A second hydro block adds its elements to the same object and leaves the elements already
    // read in place.
    if (!hydro_object) hydro_object = std::make_shared<hydro_object_type>();
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string& w1 = input_tools::word(words, 1);
        if (w1 == "begin") {
            const std::string& w2 = input_tools::word(words, 2);
            if (w2 == "water_properties") {
                hydroload_water::waterprops_input(masterfile, hydro_object->water);
            } else if (w2 == "hydro_element") {
                // The new element is added at the end first, so nelm is its number when its data
                // are read.
                hydroload_element::hydroelement_add(*hydro_object);
                hydroload_element::hydroelement_input(masterfile, hydro_object->elm(hydro_object->nelm));
            } else {
                input_tools::log_at_line("Error in command line ", masterfile);
            }
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            input_tools::log_text("Hydrodynamic commands read with succes");
            return;
        } else if (w1 == ";") {
            input_tools::log_at_line("Command line ignored. Line number: ", masterfile);
        } else if (w1 == "exit") {
            return;
        } else {
            input_tools::log_command_line_error(masterfile);
        }
    }
}

void hydroload_init() {
    input_tools::log_text("Initialization of hydro loads");
    if (!hydro_object) return;
    hydroload_water::water_init(hydro_object->water);
    for (int i = 1; i <= hydro_object->nelm; ++i) hydroload_element::hydroelement_init(hydro_object->elm(i));
}

void get_hydroload(bool first) {
    if (!hydro_object) return;
    if (first) hydroload_water::water_setnewtime(hydro_object->water, global_vars::global.time);
    for (int i = 1; i <= hydro_object->nelm; ++i)
        hydroload_element::hydroelement_getload(hydro_object->elm(i), *hydro_object, first);
}

// Unlike get_hydroload, this does not move the water model to a new time; the elements take the
// water surface as the model then stands.
void get_hydroload_ini() {
    if (!hydro_object) return;
    for (int i = 1; i <= hydro_object->nelm; ++i)
        hydroload_element::hydroelement_getload_ini(hydro_object->elm(i), *hydro_object);
}

}  // namespace hydroload_calls
