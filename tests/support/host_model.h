// The host's side of a whole-model test: a model file opened as the master
// reader opens it, the host's blocks of a model file read as the host reads
// them, the time loop, and the rows of numbers of a text result file.
#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "model/genout/input_tools.h"
#include "model/dispatch/simulation_input.h"
#include "model/dispatch/genout_master_output.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "model/modules/body.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/esys.h"
#include "model/modules/solver.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "utils/io/units.h"

namespace test_support {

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

// A reader of a further block of the host file, given the second word of the
// block's "begin" line (e.g. "dll", "soil") and the file at that line.
using host_block_reader = std::function<void(const std::string& block, masterfile_type*& mf)>;

// Reads a model file up to its "exit" line as the host does: each simulation
// block by the simulation reader, each output block as a new output object
// of the model's output list, any other block by `other` when one is given.
inline void read_host_blocks(const std::string& path, const host_block_reader& other = nullptr) {
    open_model m(path);
    line_type line;
    command_words_type words;
    for (int init = -1;; init = 0) {
        input_tools::next_line(m.mf, line, words, init);
        const std::string& w1 = input_tools::word(words, 1);
        const std::string& w2 = input_tools::word(words, 2);
        if (w1 == "exit") break;
        if (w1 != "begin") continue;
        if (w2 == "simulation") {
            simulation_input::siminput(m.mf);
        } else if (w2 == "output") {
            auto& list = genout_typesnvars::gloutputs;
            genout_tools::inc_outputs(list);
            genout_master_output::masteroutput(m.mf, list.output(list.count));
        } else if (other) {
            other(w2, m.mf);
        }
    }
}

// The host's blocks of a model file read, then the model initialised and
// run through its time loop.
inline void run_host(const std::string& path, const host_block_reader& other = nullptr) {
    read_host_blocks(path, other);
    multibodyproto::initialize();
    multibodyproto::simulate();
}

// No structure built and no time loop run: the model's structure, bodies,
// Newmark and solver settings (the host's Newmark sub-block not yet read),
// element systems and the coupled solver's book-keeping as before any model
// was read.
inline void reset_time_loop() {
    multibodyproto::strc = structur_type{};
    multibodyproto::bsimulate = true;
    body_typesnvars::reset_state();
    structure_typesnvars::reset_state();
    body::reset_state();
    esys::reset_state();
    solver::reset_state();
}

// The numbers of a text result file, one row per line that holds any.
inline std::vector<std::vector<double>> number_rows(const std::string& path) {
    std::vector<std::vector<double>> rows;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) {
        std::istringstream w(l);
        std::vector<double> row;
        for (double x; w >> x;) row.push_back(x);
        if (!row.empty()) rows.push_back(row);
    }
    return rows;
}

}  // namespace test_support
