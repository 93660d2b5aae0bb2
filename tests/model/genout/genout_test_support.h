// Scratch folders, model-file snippets and a captured log for the tests of the
// line reader and the output helpers.
#pragma once

#include <string>

#include "model/genout/genout_typesnvars.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"

namespace genout_test {
using test_support::captured_log;
using test_support::scratch_dir;

// A model file opened for reading as the master reader opens it; the handle
// is positioned before its first line.
struct open_model {
    masterfile_type main;
    masterfile_type* mf = &main;

    explicit open_model(const std::string& path, int unit = 97150) {
        main.name = path;
        main.unit = unit;
        units::open(unit, path, units::action::read);
    }
    ~open_model() {
        for (masterfile_type* m = mf; m != nullptr && m != &main; m = m->mother) units::close(m->unit);
        units::close(main.unit);
    }
    open_model(const open_model&) = delete;
    open_model& operator=(const open_model&) = delete;
};

}  // namespace genout_test
