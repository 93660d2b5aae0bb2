#include "model/topologi/topologi_mainbody_typesnvars.h"

#include <limits>

#include "ffmt.h"
#include "model/general/input_tools.h"
#include "utils/utils/string_utils.h"

namespace topologi_mainbody_typesnvars {

farray<topologi_typesnvars::main_body_input_type, 1>* mbds = nullptr;

namespace {

topologi_typesnvars::main_body_input_type* find_main_body(std::string_view name, int nsearch) {
    if (mbds == nullptr || !mbds->allocated()) return nullptr;
    const std::string_view wanted = stringutils::trim_trailing_blanks(name);
    const int last = nsearch < mbds->ubound(1) ? nsearch : mbds->ubound(1);
    for (int i = mbds->lbound(1); i <= last; ++i)
        if (stringutils::trim_trailing_blanks((*mbds)(i).name) == wanted) return &(*mbds)(i);
    return nullptr;
}

}  // namespace

topologi_typesnvars::main_body_input_type& get_main_body_input_by_name(std::string_view name) {
    return get_main_body_input_by_name(name, std::numeric_limits<int>::max());
}

topologi_typesnvars::main_body_input_type& get_main_body_input_by_name(std::string_view name, int nsearch) {
    topologi_typesnvars::main_body_input_type* found = find_main_body(name, nsearch);
    if (found == nullptr) {
        input_tools::log_line(ffmt::line() << "*** ERROR *** Main body not found, name: "
                                           << stringutils::trim_trailing_blanks(name));
        input_tools::stop_run();
    }
    return *found;
}

bool main_body_defined(std::string_view name) { return find_main_body(name, std::numeric_limits<int>::max()) != nullptr; }

}  // namespace topologi_mainbody_typesnvars
