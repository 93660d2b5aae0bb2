/*
 * Stores main-body action lines as records and later applies output values to the bodies through
 * them. mbdy_action_input appends a record before it checks the line, and neglect takes it away
 * again when the line is refused, so a bad line leaves no record and the run goes on.
 * mbdy_action_call gets the index of a record and one value, which it prints, passes over or turns
 * into a global force or moment at a node. It relies on the places in words and params that the
 * reader filled.
 */
#include "model/topologi/topologi_mainbody_actions.h"
#include "model/topologi/topologi_input_checks.h"

#include <cmath>
#include <string>

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "string_utils.h"

namespace topologi_mainbody_actions {

namespace {

using input_tools::cut;
using input_tools::log_line;
using input_tools::log_text;
using input_tools::word;

constexpr std::size_t action_word_width = 50;

// Most positions one "ignore" line may consume: far more than the output
// array of any user library holds.
constexpr int max_ignore_count = 100000;

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// The line is dropped: its records are removed again.
void neglect(const masterfile_type* mf, action_list_type& list, int n) {
    // Without a model file there is no line to name, but the records are removed all the same.
    if (mf != nullptr)
        log_line(ffmt::line() << "*** ERROR ***  in command line " << mf->line_nr
                              << " Masterfile name: " << stringutils::trim_trailing_blanks_and_tabs(mf->name));
    log_text("Action sensor neglected");
    genout_tools::decr_action_sensor(list, n);
}

bool is_load(std::string_view kind) {
    return kind == "force_ext" || kind == "moment_ext" || kind == "force_int" || kind == "moment_int";
}

// Body and body node of main-body node n; a joint node goes to the earlier
// body. Null when no body holds it.
body_type* node_body(std::string_view mbdy, int n, int& nb) {
    body_type* b = nullptr;
    nb = 0;
    topologi_mainbody_typesnvars::get_bodynnode_by_mbdy_namennode(mbdy, n, false, b, nb);
    // A body of nelem elements has nelem + 1 nodes, so with 5 elements the numbers 1 to 6 are
    // valid. Anything else counts as not found.
    if (b != nullptr && (nb < 1 || nb > b->nelem + 1)) b = nullptr;
    return b;
}

void not_found(std::string_view mbdy) {
    log_text("*** ERROR *** In mbdy actions, main body " + topologi_mainbody_typesnvars::shown_name(mbdy) +
             " not found - error");
}

void add_load(body_type& b, int node, bool moment, const vec3& v) {
    if (moment)
        body::body_external_moment(b, node, v);
    else
        body::body_external_force(b, node, v);
}

}  // namespace

void mbdy_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions) {
    genout_tools::inc_action_sensor(actions, 1);
    const int i = actions.count;
    actions.sensor(i).words(1) = cut(word(words, 1), action_word_width);
    const std::string& kind = word(words, 2);
    const std::string kind50 = cut(kind, action_word_width);

    if (kind == "printvar") {
        actions.sensor(i).words(2) = kind50;
    } else if (kind == "ignore") {
        double v[1] = {0.0};
        genout_tools::get_parameters(words, 3, 1, v, masterfile);
        const int n = input_tools::nint(v[0]);
        // Each record takes one output value, so the count is at least one.
        if (n < 1 || n > max_ignore_count) {
            log_text("*** ERROR *** In mbdy actions, ignore count must be at least 1" +
                     std::string(n > max_ignore_count ? " and at most " + std::to_string(max_ignore_count) : "") +
                     ", not " + std::to_string(n));
            neglect(masterfile, actions, 1);
            return;
        }
        actions.sensor(i).params(1) = v[0];
        // One record exists already, so n - 1 are added. With i = 4 and n = 3, records 4 to 6 all
        // get the word "ignore", and each passes over one value in mbdy_action_call.
        if (n > 1) genout_tools::inc_action_sensor(actions, n - 1);
        for (int j = i; j <= i + n - 1; ++j) actions.sensor(j).words(2) = kind50;
    } else if (is_load(kind)) {
        double v[2] = {0.0, 0.0};
        // Word 3 is the main body, 4 the node, 5 the signed direction and 6 the frame; internal
        // loads add the second main body in word 7 and its node in word 8.
        genout_tools::get_parameters(words, 4, 2, v, masterfile);
        double second[2] = {0.0, 0.0};
        bool has_second = false;
        if (kind == "force_int") {
            genout_tools::get_parameters(words, 8, 1, second, masterfile);
            has_second = true;
        } else if (kind == "moment_int") {
            // The factor in word 9 is optional: 8 words give k = 1 and leave it 0, 9 or more give
            // k = 2, and 7 or fewer leave has_second false for the check below.
            const int k = std::min(words.nwords - 7, 2);
            if (k > 0) genout_tools::get_parameters(words, 8, k, second, masterfile);
            has_second = k > 0;
        }
        // A node below 1 is no node of a main body, a direction must be one
        // of the three axes, and an internal pair needs its second node.
        const int node = input_tools::nint(v[0]);
        const int axis = input_tools::nint(std::abs(v[1]));
        const bool internal = kind == "force_int" || kind == "moment_int";
        std::string fault;
        if (node < 1)
            fault = "node number must be 1 or more";
        else if (axis < 1 || axis > 3)
            fault = "direction must be 1, 2 or 3 with a sign";
        else if (internal && !has_second)
            fault = "the second node number is missing";
        else if (internal && input_tools::nint(second[0]) < 1)
            fault = "node number must be 1 or more";
        if (!fault.empty()) {
            log_text("*** ERROR *** In mbdy actions, " + fault);
            neglect(masterfile, actions, 1);
            return;
        }
        action_sensor_type& a = actions.sensor(i);
        a.words(2) = kind50;
        a.words(3) = cut(word(words, 3), action_word_width);
        a.words(4) = cut(word(words, 6), action_word_width);
        a.params(1) = v[0];
        a.params(2) = v[1];
        if (internal) {
            a.words(5) = cut(word(words, 7), action_word_width);
            a.params(3) = second[0];
            if (kind == "moment_int") a.params(4) = second[1];
        }
    } else {
        log_text("*** ERROR *** In mbdy actions, " + topologi_input_checks::quoted(kind) +
                 " is not a main-body action (printvar, ignore, force_ext, moment_ext, force_int or moment_int "
                 "expected)");
        neglect(masterfile, actions, 1);
    }
}

void mbdy_action_call(int index, action_list_type& actions, double value) {
    const action_sensor_type& a = actions.sensor(index);
    const std::string kind = trimmed(a.words(2));
    if (kind == "printvar") {
        log_line(ffmt::line() << "local_test_var =" << value);
        return;
    }
    if (!is_load(kind)) return;

    const std::string mbdy = a.words(3);
    const int n = input_tools::nint(a.params(1));
    const int axis = input_tools::nint(std::abs(a.params(2)));
    // The sign of the direction turns the load: -3 with a value of 10 gives component 3 the value
    // -10.
    const double sign = a.params(2) < 0.0 ? -1.0 : 1.0;
    const std::string coo = trimmed(a.words(4));
    const bool moment = kind == "moment_ext" || kind == "moment_int";
    // A factor of 0 stands for none given and counts as 1.
    const double factor = kind == "moment_int" ? (a.params(4) == 0.0 ? 1.0 : a.params(4)) : 1.0;

    int nb = 0;
    body_type* b = node_body(mbdy, n, nb);
    vec3 v;
    if (axis >= 1 && axis <= 3) v(axis) = sign * value;
    if (b == nullptr) {
        not_found(mbdy);
        return;
    }
    if (coo == "global") {
    } else if (coo == "local") {
        // The element that ends at the node; element 1 at the first node.
        int e = 1;
        // Element n - 1 ends at node n, so at a node shared by two bodies it lies in the earlier
        // one, as the body from node_body does. e is its number within that body.
        if (n > 1) {
            body_type* be = nullptr;
            topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_namenelemnr(mbdy, n - 1, be, e);
        }
        if (e < 1 || e > b->nelem) e = 1;
        // The element's matrix acts first and takes the vector to the body frame, then amat takes
        // it to the global frame; the order cannot be swapped.
        v = utils::matmul(b->amat, utils::matmul(b->elem(e).geometry.local_vec, v));
    } else {
        body_type* cb = nullptr;
        int e = 0;
        // Any other frame word is the name of a main body, and the body that holds its first
        // element gives the orientation. An unknown name ends the run, unlike an unknown loaded
        // body, which is only logged.
        topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_namenelemnr(coo, 1, cb, e);
        if (cb == nullptr) {
            log_text("*** ERROR ***  finding mbdy " + coo + " in mainbody actions - error");
            input_tools::stop_run();
        }
        v = utils::matmul(cb->amat, v);
    }
    // Scaled before either load is added, so both moments of an internal pair carry the factor.
    for (int j = 1; j <= 3; ++j) v(j) *= factor;
    add_load(*b, nb, moment, v);

    if (kind == "force_int" || kind == "moment_int") {
        const std::string mbdy2 = a.words(5);
        int nb2 = 0;
        body_type* b2 = node_body(mbdy2, input_tools::nint(a.params(3)), nb2);
        if (b2 == nullptr) {
            not_found(mbdy2);
            return;
        }
        // The second node gets the opposite vector in the same global frame, so the two loads sum
        // to zero.
        vec3 r;
        for (int j = 1; j <= 3; ++j) r(j) = -v(j);
        add_load(*b2, nb2, moment, r);
    }
}

}  // namespace topologi_mainbody_actions
