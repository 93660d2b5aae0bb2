// The example turbine of the repository read, initialised and translated
// into its analysis model, as the program does before its commands, from its
// own folder (the names of its data files are relative to it).
#pragma once

#include <filesystem>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "analysis/model_translator_mod.h"
#include "driver/filehandling_mod.h"
#include "driver/initialization_mod.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/multibodyproto.h"

namespace test_support {

// True when every step went without error; the log goes to the current log unit.
inline bool translate_example_turbine(const std::string& source_dir) {
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(source_dir) / "examples" / "nrel5mw");
    initialization_mod::initialize_vars();
    multibodyproto::readinput("nrel5mw.wmx");
    quenmarglobals::error_flag = false;
    multibodyproto::initialize();
    bool ok = !quenmarglobals::error_flag;
    filehandling_mod::read_operational_data_file(quenmar2_calls::tarvik_op_filename);
    ok = ok && !quenmarglobals::error_flag;
    model_translator_mod::tarvik2_model_translation();
    ok = ok && !quenmarglobals::error_flag;
    std::filesystem::current_path(saved);
    return ok;
}

}  // namespace test_support
