// Model-file snippets, the user libraries built with the tests and a reset of
// the library list for the tests of the user-library interfaces.
#pragma once

#include <dlfcn.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aerodrag/aerodrag_typesnvars.h"
#include "model/dll/dll_vars.h"
#include "model/dispatch/tarvik_dll.h"
#include "model/dispatch/type2_dll.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/modules/force_data.h"
#include "model/soil/soil_typesnvars.h"
#include "model/windturb/user_wind_dll.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"

namespace dll_test {

using test_support::scratch_dir;

class captured_log : public test_support::captured_log {
public:
    explicit captured_log(const scratch_dir& dir) : test_support::captured_log(dir, 97811) {}
};

// Full path of a user library built with the tests.
inline std::string plugin(const std::string& name) { return std::string(TARVIK_TEST_PLUGINS) + "/" + name + ".so"; }

// A procedure of a test library (the library is the one the interface loads:
// the loader hands out one instance per file).
template <class F>
F probe(const std::string& library, const char* symbol) {
    void* h = ::dlopen(plugin(library).c_str(), RTLD_NOW);
    if (h == nullptr) return nullptr;
    return reinterpret_cast<F>(::dlsym(h, symbol));
}

// A model-file snippet opened for reading, positioned at its first line.
struct snippet_reader {
    masterfile_type main;
    masterfile_type* mf = &main;
    line_type line;
    snippet_reader(const scratch_dir& dir, const std::string& text, int unit = 97812) {
        main.name = dir.write("snippet.wmx", text);
        main.unit = unit;
        units::open(unit, main.name, units::action::read);
        genout_tools::readline(mf, line, -1);
    }
    ~snippet_reader() { units::close(main.unit); }
    snippet_reader(const snippet_reader&) = delete;
    snippet_reader& operator=(const snippet_reader&) = delete;
};

inline command_words_type make_words(const std::vector<std::string>& w) {
    command_words_type words;
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    return words;
}

// The run state these tests change, put back around each test.
struct state_guard {
    global_vars::global_type global = global_vars::global;
    state_guard() { clear(); }
    ~state_guard() {
        clear();
        global_vars::global = global;
    }
    static void clear() {
        dll_vars::dll_info_all = dll_info_list_type{};
        genout_typesnvars::gloutputs = output_list_type{};
        // The output step installs the result writers on its first call.
        genout_tools::result_writers = genout_tools::result_writers_type{};
        tarvik_dll::string256.assign(256, ' ');
        type2_dll::string256.assign(256, '\0');
        quenmarglobals::error_flag = false;
    }
};

// A model quantity set aside for the length of a scope and emptied meanwhile.
template <class T>
class set_aside {
public:
    explicit set_aside(T& v) : ref_(v), saved_(std::move(v)) { v = T{}; }
    ~set_aside() { ref_ = std::move(saved_); }
    set_aside(const set_aside&) = delete;
    set_aside& operator=(const set_aside&) = delete;

private:
    T& ref_;
    T saved_;
};

// The drag, hydrodynamic and soil objects, the user wind libraries and the
// force elements set aside for the length of a scope: a model of the test's
// own carries none of them.
struct loads_aside {
    set_aside<std::shared_ptr<aerodrag_object_type>> drag{aerodrag_typesnvars::aerodrag_object};
    set_aside<std::shared_ptr<hydro_object_type>> hydro{hydroload_typesnvars::hydro_object};
    set_aside<std::shared_ptr<soil_object_type>> soil{soil_typesnvars::soil_object};
    set_aside<std::shared_ptr<user_wind_dll_type>> user_wind{user_wind_dll::user_wind_dlls};
    set_aside<int> forces{force_data::nforce_classs};
};

}  // namespace dll_test
