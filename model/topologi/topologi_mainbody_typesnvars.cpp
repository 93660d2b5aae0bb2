/*
 * Finds a main body by name and turns its node number, element number or curve distance into a
 * body of the structure and a local place on it. The name search goes through mbds, which must
 * point at the main-body list beforehand. The look-ups then walk body_nr_vec in order, passing
 * body after body until the wanted place falls within one, so they need the split into bodies to
 * be done. An unknown name ends the run, while the reaction to a number out of range differs
 * between look-ups.
 */
#include "model/topologi/topologi_mainbody_typesnvars.h"

#include <limits>

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "utils/utils/string_utils.h"

namespace topologi_mainbody_typesnvars {

farray<topologi_typesnvars::main_body_input_type, 1>* mbds = nullptr;

namespace {

topologi_typesnvars::main_body_input_type* find_main_body(std::string_view name, int nsearch) {
    if (mbds == nullptr || !mbds->allocated()) return nullptr;
    const std::string_view wanted = stringutils::trim_trailing_blanks(name);
    // The smaller limit counts, so a very large nsearch means the whole list. With duplicate names
    // the first one wins.
    const int last = nsearch < mbds->ubound(1) ? nsearch : mbds->ubound(1);
    for (int i = mbds->lbound(1); i <= last; ++i)
        if (stringutils::trim_trailing_blanks((*mbds)(i).name) == wanted) return &(*mbds)(i);
    return nullptr;
}

}  // namespace

std::string shown_name(std::string_view name) {
    // Trims more than the search does: a leading blank is not shown, though it counts in the
    // comparison.
    const std::string_view n = stringutils::trim_blanks_and_tabs(name);
    return n.empty() ? std::string("(blank: no name given)") : std::string(n);
}

topologi_typesnvars::main_body_input_type& get_main_body_input_by_name(std::string_view name) {
    return get_main_body_input_by_name(name, std::numeric_limits<int>::max());
}

topologi_typesnvars::main_body_input_type& get_main_body_input_by_name(std::string_view name, int nsearch) {
    topologi_typesnvars::main_body_input_type* found = find_main_body(name, nsearch);
    if (found == nullptr) {
        input_tools::log_line(ffmt::line() << "*** ERROR *** Main body not found, name: "
                                           << shown_name(name));
        input_tools::stop_run();
    }
    return *found;
}

namespace {

int body_nelem(const topologi_typesnvars::main_body_input_type& mb, int k) {
    return body_typesnvars::bodies(mb.body_nr_vec(k)).nelem;
}
body_type* body_of(const topologi_typesnvars::main_body_input_type& mb, int k) {
    return &body_typesnvars::bodies(mb.body_nr_vec(k));
}

void node_not_found(std::string_view name, int n) {
    input_tools::log_line(ffmt::line()
                          << "*** ERROR *** Error finding body based on main body name and node number, name: "
                          << shown_name(name) << " node:" << n);
}

}  // namespace

// Here e is the number of elements in the bodies already passed. With bodies of 4 and 3 elements,
// node 5 is node 5 of body 1, or node 1 of body 2 with prefer_next. When no body is found, nodenr
// is left as it was.
void get_bodynnode_by_mbdy_namennode(std::string_view name, int n, bool prefer_next, body_type*& body, int& nodenr) {
    body = nullptr;
    const auto& mb = get_main_body_input_by_name(name);
    // Node numbers below 1 lie on no body.
    if (n >= 1) {
        int e = 0;
        for (int k = 1; k <= mb.nbody_nr_vec; ++k) {
            const int nk = body_nelem(mb, k);
            if (n <= e + nk) {
                body = body_of(mb, k);
                nodenr = n - e;
                break;
            }
            if (n == e + nk + 1) {
                body = body_of(mb, k);
                nodenr = nk + 1;
                // With prefer_next the loop goes on and the next body overwrites this answer; at
                // the main body's last node there is no next body, so the answer stands.
                if (!prefer_next) break;
            }
            e += nk;
        }
    }
    if (body == nullptr) node_not_found(name, n);
}

void get_bodynelemnnode_by_mbdy_namennode(std::string_view name, int n, int iend, body_type*& body, int& elemnr,
                                          int& elemend) {
    elemend = iend;
    const auto& mb = get_main_body_input_by_name(name);
    if (mb.nbody_nr_vec < 1) {
        // No body to answer with: the node lies beyond the main body.
        node_not_found(name, n);
        input_tools::stop_run();
    }
    body = body_of(mb, 1);
    // elemend gets n itself, so a zero or negative node number passes through to the caller.
    if (n < 2) {
        elemnr = 1;
        elemend = n;
        return;
    }
    // b is the node number counted from the start of the current body. With bodies of 4 and 3
    // elements, node 5 gives element 1 of body 2 for iend 1 and element 4 of body 1 for iend 2.
    int b = n;
    for (int k = 1;; ++k) {
        const int nk = body_nelem(mb, k);
        if (iend == 1 && b <= nk) {
            elemnr = b;
            elemend = 1;
            return;
        }
        if (iend == 2 && b - 1 <= nk) {
            elemnr = b - 1;
            elemend = 2;
            return;
        }
        // No element starts at the last node, so iend 1 falls back to end 2 of the last element,
        // and elemend then differs from iend.
        if (k >= mb.nbody_nr_vec) {
            if (b == nk + 1) {
                elemnr = nk;
                elemend = 2;
                return;
            }
            node_not_found(name, n);
            input_tools::stop_run();
        }
        b -= nk;
        body = body_of(mb, k + 1);
    }
}

void get_bodynelem_by_mbdy_namenelemnr(std::string_view name, int m, body_type*& body, int& elemnr) {
    body = nullptr;
    const auto& mb = get_main_body_input_by_name(name);
    // An element lies on one body, so no preference is needed: with bodies of 4 and 3 elements, m
    // = 5 is element 1 of body 2.
    if (m >= 1) {
        int e = 0;
        for (int k = 1; k <= mb.nbody_nr_vec; ++k) {
            const int nk = body_nelem(mb, k);
            if (m <= e + nk) {
                body = body_of(mb, k);
                elemnr = m - e;
                return;
            }
            e += nk;
        }
    }
    input_tools::log_line(ffmt::line()
                          << "*** ERROR *** Error finding body based on main body name and element number, name: "
                          << shown_name(name) << " node:" << m);
}

void get_bodynelem_by_mbdy_name_r(std::string_view name, double s, body_type*& body, int& elemnr, double& pos) {
    body = nullptr;
    const auto& mb = get_main_body_input_by_name(name);
    if (mb.nbody_nr_vec < 1) {
        input_tools::log_line(ffmt::line()
                              << "*** ERROR *** Error finding body based on main body name and disstance s, name: "
                              << shown_name(name) << " s:" << s);
        return;
    }
    const auto& r = mb.r;
    const int nlast = r.ubound(1);
    if (s < r(1)) {
        // Before the first node: the start of the main body.
        body = body_of(mb, 1);
        elemnr = 1;
        pos = 0.0;
        return;
    }
    int i = 1;  // main-body node of the current element's first node
    for (int k = 1; k <= mb.nbody_nr_vec; ++k) {
        body = body_of(mb, k);
        const int nk = body_nelem(mb, k);
        // i runs on across the bodies while e restarts, and the bound on i keeps r(i + 1) inside
        // the array.
        for (int e = 1; e <= nk && i + 1 <= nlast; ++e, ++i) {
            // The interval is half open, so a distance at a junction goes to the later body with
            // pos 0, and an element of zero length is not chosen, which keeps the divisor from
            // zero. With r = 0, 2, 5, 9, s = 3 gives pos 1/3 in the second element.
            if (r(i) <= s && s < r(i + 1)) {
                elemnr = e;
                pos = (s - r(i)) / (r(i + 1) - r(i));
                return;
            }
            if (i + 1 == nlast && s >= r(i + 1)) {
                elemnr = e;
                pos = 1.0;
                return;
            }
        }
    }
    // Only a distance that is not a number gets here: the end of the last body.
    elemnr = body->nelem;
    pos = 1.0;
}

bool main_body_defined(std::string_view name) { return find_main_body(name, std::numeric_limits<int>::max()) != nullptr; }

// Clears the pointer and leaves the list it pointed at alone.
void reset_state() {
    mbds = nullptr;
}

}  // namespace topologi_mainbody_typesnvars
