/*
 * Appends records to the two process-wide lists, one at a time, and finds a record by its name.
 * Both append functions share one template, which is told by member pointers which array and
 * counter to work on. The look-ups return pointers into a list's own array, so a pointer must be
 * fetched again after the next append to that list, which moves the records to another array.
 */
#include "model/aeroload/aeroload_typesnvars.h"

#include <string>

#include "model/genout/input_tools.h"
#include "string_utils.h"

namespace aeroload_typesnvars {

rotor_list_type* rotors_gl = nullptr;
aeinp_list_type* aeinps_gl = nullptr;

namespace {

// Growth by one record: the existing records move to the new array unchanged.
template <class L, class R>
void grow(L*& list, farray<R, 1> L::*arr, int L::*count) {
    if (list == nullptr) list = new L();
    const int n = (*list).*count;
    farray<R, 1> next;
    // With two records the new array gets three: the loop fills 1 and 2, and entry 3 is the
    // appended one.
    next.allocate(n + 1);
    for (int i = 1; i <= n; ++i) next(i) = std::move(((*list).*arr)(i));
    ((*list).*arr) = std::move(next);
    (*list).*count = n + 1;
}

void log_not_found(std::string_view name) {
    input_tools::log_text("*** ERROR *** Aero rotor " + std::string(stringutils::trim_trailing_blanks(name)) +
                          " not found");
}

}  // namespace

void new_aeinp(aeinp_list_type*& list) { grow(list, &aeinp_list_type::aeinp, &aeinp_list_type::naeinp); }

void new_rotor(rotor_list_type*& list) { grow(list, &rotor_list_type::rotor, &rotor_list_type::nrotor); }

rotor_type* get_rotor(std::string_view name) {
    const std::string_view key = stringutils::trim_trailing_blanks(name);
    if (rotors_gl != nullptr) {
        for (int i = 1; i <= rotors_gl->nrotor; ++i) {
            rotor_type& r = rotors_gl->rotor(i);
            if (stringutils::trim_trailing_blanks(r.name) == key) return &r;
        }
    }
    log_not_found(name);
    return nullptr;
}

aeinp_type* get_aeinp(std::string_view name) {
    const std::string_view key = stringutils::trim_trailing_blanks(name);
    if (aeinps_gl != nullptr) {
        for (int i = 1; i <= aeinps_gl->naeinp; ++i) {
            aeinp_type& a = aeinps_gl->aeinp(i);
            if (stringutils::trim_trailing_blanks(a.name) == key) return &a;
        }
    }
    log_not_found(name);
    return nullptr;
}

void reset_state() {
    delete rotors_gl;
    delete aeinps_gl;
    // Null makes the look-ups skip the search and the next append create a new list.
    rotors_gl = nullptr;
    aeinps_gl = nullptr;
}

}  // namespace aeroload_typesnvars
