/*
 * Holds the list of user libraries and gathers the output object feeding each of them.
 */
#include "model/dll/dll_vars.h"

namespace dll_vars {

dll_info_list_type dll_info_all;

std::vector<output_type*> library_outputs(const dll_info_list_type& list) {
    std::vector<output_type*> outputs;
    for (int i = 1; i <= list.count; ++i) {
        const dll_info_type& e = list.dll_info(i);
        output_type* object = nullptr;
        if (e.tarvik_dll)
            object = e.tarvik_dll->output.get();
        else if (e.type2_dll && e.type2_dll->update)
            object = e.type2_dll->update->output.get();
        // Null is stored too, so element i - 1 always belongs to library i; callers must test
        // before use.
        outputs.push_back(object);
    }
    return outputs;
}

void reset_state() {
    dll_info_all = dll_info_list_type{};
}

}  // namespace dll_vars
