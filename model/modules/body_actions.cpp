#include "model/modules/body_actions.h"

#include <string>

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body.h"
#include "model/modules/handle.h"
#include "model/modules/utils.h"
#include "string_utils.h"

namespace body_actions {

namespace {

using input_tools::cut;
using input_tools::log_text;
using input_tools::word;

constexpr std::size_t action_word_width = genout_typesnvars::sensor_word_length;

// Most positions one "ignore" line may consume: far more than the output
// array of any user library holds, and few enough that the records fit in
// memory.
constexpr int max_ignore_count = 100000;

// Working storage of the application: the names looked up and the load
// vector, overwritten before each use.
std::string body_name;
std::string handle_name;
vec3 vec3_load;

// The line is dropped: its record is removed again and the list is as it was.
void neglect(const masterfile_type* masterfile, action_list_type& actions) {
    input_tools::log_error_in_command_line(masterfile);
    log_text("*** ERROR *** Action sensor neglected");
    genout_tools::decr_action_sensor(actions, 1);
}

// The body of a load action by name; null with the two error lines.
body_type* find_body(std::string_view name) {
    body_name = std::string(stringutils::trim_trailing_blanks(name));
    body_type* body = nullptr;
    body::body_get_from_name(body, body_name);
    if (body == nullptr) log_text("*** ERROR *** In body actions, body " + body_name + " not found - error");
    return body;
}

// A node beyond the body's last node takes no load.
bool node_too_high(const body_type& body, int node) {
    if (node <= body.nelem + 1) return false;
    log_text("*** ERROR ***  in external force, node number too high");
    return true;
}

void apply(bool force, body_type& body, int node, const vec3& load) {
    if (force)
        body::body_external_force(body, node, load);
    else
        body::body_external_moment(body, node, load);
}

}  // namespace

void body_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions) {
    genout_tools::inc_action_sensor(actions, 1);
    const int i = actions.count;
    actions.sensor(i).words(1) = cut(word(words, 1), action_word_width);
    const std::string& kind = word(words, 2);
    const std::string kind50 = cut(kind, action_word_width);
    double v[2] = {0.0, 0.0};

    if (kind == "printvar") {
        actions.sensor(i).words(2) = kind50;
    } else if (kind == "ignore") {
        genout_tools::get_parameters(words, 3, 1, v, masterfile);
        actions.sensor(i).params(1) = v[0];
        // Every record takes one position of the library's output array.
        const int n = input_tools::nint(v[0]);
        if (n < 1 || n > max_ignore_count) {
            neglect(masterfile, actions);
            return;
        }
        if (n > 1) genout_tools::inc_action_sensor(actions, n - 1);
        for (int j = i; j <= i + n - 1; ++j) actions.sensor(j).words(2) = kind50;
    } else if (kind == "moment_int" || kind == "force_int") {
        genout_tools::get_parameters(words, 4, 2, v, masterfile);
        actions.sensor(i).params(1) = v[0];
        actions.sensor(i).params(2) = v[1];
        genout_tools::get_parameters(words, 7, 1, v, masterfile);
        actions.sensor(i).params(3) = v[0];
        actions.sensor(i).words(2) = kind50;
        actions.sensor(i).words(3) = cut(word(words, 3), action_word_width);
        actions.sensor(i).words(4) = cut(word(words, 6), action_word_width);
    } else if (kind == "moment_ext" || kind == "force_ext") {
        genout_tools::get_parameters(words, 4, 2, v, masterfile);
        actions.sensor(i).params(1) = v[0];
        actions.sensor(i).params(2) = v[1];
        actions.sensor(i).words(2) = kind50;
        actions.sensor(i).words(3) = cut(word(words, 3), action_word_width);
    } else if (kind == "bearing_angle") {
        actions.sensor(i).words(2) = kind50;
        actions.sensor(i).words(3) = cut(word(words, 3), action_word_width);
    } else {
        neglect(masterfile, actions);
    }
}

void body_action_call(int index, action_list_type& actions, double value) {
    const action_sensor_type& a = actions.sensor(index);
    const std::string kind(stringutils::trim_trailing_blanks(a.words(2)));
    if (kind == "printvar") {
        input_tools::log_line(ffmt::line() << "local_test_var =" << value);
        return;
    }
    if (kind == "bearing_angle") {
        handle_name = std::string(stringutils::trim_trailing_blanks(a.words(3)));
        handle_type* h = handle::handle_get_by_name(handle_name);
        if (h == nullptr) return;
        // Only a handle on a single variable takes the value.
        if (h->val == nullptr) {
            log_text("*** ERROR *** In body actions, handle " + handle_name + " is not a single variable - error");
            return;
        }
        *h->val = value;
        return;
    }
    const bool external = kind == "force_ext" || kind == "moment_ext";
    const bool internal = kind == "force_int" || kind == "moment_int";
    if (!external && !internal) return;  // "ignore", or no body action
    const bool force = kind == "force_ext" || kind == "force_int";
    const int node = input_tools::nint(a.params(1));
    const int direction = input_tools::nint(a.params(2));
    if (direction < 1 || direction > 3) {
        log_text("*** ERROR *** In body actions, direction " + std::to_string(direction) +
                 " of " + kind + " is not 1, 2 or 3 - no load");
        return;
    }

    body_type* first = find_body(a.words(3));
    if (first == nullptr) return;
    // The value acts along an axis of the first body's frame as it stands now.
    vec3 local;
    local(direction) = value;
    vec3_load = utils::matmul(first->amat, local);
    if (!node_too_high(*first, node)) apply(force, *first, node, vec3_load);
    if (external) return;

    // The same global load, reversed, at the second body's node.
    body_type* second = find_body(a.words(4));
    if (second == nullptr) return;
    const int node2 = input_tools::nint(a.params(3));
    for (int r = 1; r <= 3; ++r) vec3_load(r) = -vec3_load(r);
    if (!node_too_high(*second, node2)) apply(force, *second, node2, vec3_load);
}

}  // namespace body_actions
