/*
 * Stores constant nodal loads read from the model input and adds them to the load vectors of the
 * bodies they act on. An element is appended to a shared list, filled from keyword lines, and then
 * initialised, which turns the main-body name and node into a body pointer and a body node. The
 * update dereferences that pointer without a test, so initialisation has to come first. An
 * unresolved body or node ends the run there.
 */
#include "model/modules/force_base.h"

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body.h"
#include "model/modules/force_data.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "utils/utils/string_utils.h"

namespace force_base {

void force_base_add(force_base_type*& element) {
    using namespace force_data;
    ++nforce_bases;
    const int n = nforce_bases;
    if (!force_bases.allocated()) {
        force_bases.allocate(10);
    } else if (n > force_bases.size(1)) {
        // Growing moves the records, so a pointer to a base element obtained earlier is stale
        // after this call.
        force_bases.grow(force_bases.size(1) + 10);
        // The records moved: the j-th registry entry of base kind refers to
        // the j-th base element.
        int j = 0;
        // Matching by count works because force_class_input adds one registry entry per base
        // element, in the same order. The entry being read still has a null pb at this point, so
        // it is skipped and gets its pointer from the caller.
        for (int k = 1; k <= nforce_classs; ++k)
            if (force_classs(k).pb != nullptr) force_classs(k).pb = &force_bases(++j);
    }
    element = &force_bases(n);
    element->id = n;
}

void force_base_interpret_line(force_base_type& element, const command_words_type& words) {
    const std::string_view key = stringutils::trim_trailing_blanks(input_tools::word(words, 1));
    double v[3] = {0.0, 0.0, 0.0};
    if (key == "name") {
        element.name = std::string(stringutils::trim_trailing_blanks(input_tools::word(words, 2)));
    } else if (key == "body" || key == "mbdy") {
        element.mbdy_name = std::string(stringutils::trim_trailing_blanks(input_tools::word(words, 2)));
    } else if (key == "node") {
        genout_tools::get_parameters(words, 2, 1, v);
        // The node number is read as a real and cut to an integer, because get_parameters fills an
        // array of doubles.
        element.mbdy_node = input_tools::trunc_int(v[0]);
    } else if (key == "force") {
        genout_tools::get_parameters(words, 2, 3, v);
        element.force = vec3{v[0], v[1], v[2]};
    } else if (key == "moment") {
        genout_tools::get_parameters(words, 2, 3, v);
        element.moment = vec3{v[0], v[1], v[2]};
    }
}

void force_base_initialise(force_base_type& element) {
    topologi_mainbody_typesnvars::get_bodynnode_by_mbdy_namennode(element.mbdy_name, element.mbdy_node, false,
                                                                   element.body, element.body_node);
    if (element.body == nullptr) force_base_error(element, "Body not found (FORCE_BASE_INITIALISE)");
    // This follows the null test because force_base_error does not return, so body can be used
    // from here on.
    const int n = element.body->nelem;
    if (element.body_node < 1 || element.body_node > n + 1)
        force_base_error(element, "Node number out of range (FORCE_BASE_INITIALISE)");
    // Nodes 1 to n are each the start of the element with the same number. The last node starts no
    // element, so it is placed at the far end of element n: with 10 elements, node 4 gives element
    // 4 at coordinate 0, and node 11 gives element 10 at its length.
    if (element.body_node == n + 1) {
        element.element = n;
        element.element_coord = element.body->elem(n).geometry.l;
    } else {
        element.element = element.body_node;
        element.element_coord = 0.0;
    }
}

void force_base_update(force_base_type& element, double) {
    body::body_external_force(*element.body, element.body_node, element.force);
    body::body_external_moment(*element.body, element.body_node, element.moment);
}

namespace {
// Only the leading ntot by ntot part is cleared, so the matrix must be at least that large and
// anything beyond it keeps its values.
void zero_block(const force_base_type& element, farray<double, 2>& matrix) {
    const int n = element.body->ntot;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) matrix(i, j) = 0.0;
}
}  // namespace

void force_base_apparent_stiffness(force_base_type& element, farray<double, 2>& matrix) {
    zero_block(element, matrix);
}
void force_base_apparent_damping(force_base_type& element, farray<double, 2>& matrix) { zero_block(element, matrix); }

// With a count of zero, force_class_output_def ends the run when a sensor asks for this element.
void force_base_output(force_base_type& element) { element.nout = 0; }

void force_base_getname(const force_base_type& element, std::string& name) { name = element.name; }

void force_base_dump(const force_base_type& element) {
    input_tools::log_line(ffmt::line() << "ID :" << element.id);
    input_tools::log_line(ffmt::line() << "Main Body Name : " << stringutils::trim_trailing_blanks(element.mbdy_name));
    input_tools::log_line(ffmt::line() << "Node : " << element.mbdy_node);
}

void force_base_error(const force_base_type& element, std::string_view message) {
    input_tools::log_text("********************");
    input_tools::log_text("ERROR: " + std::string(message));
    // The dump comes before the stop so that the log shows which element failed.
    force_base_dump(element);
    input_tools::log_text("********************");
    input_tools::stop_run();
}

}  // namespace force_base
