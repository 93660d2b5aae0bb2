// A model read, initialised and translated into its analysis model, as the
// program does before its commands: any model file, or the example turbine of
// the repository.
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

// A model file read, initialised and translated from its own folder (the
// names of its data files are relative to it); true when every step went
// without error. The log goes to the current log unit.
inline bool translate_model_file(const std::filesystem::path& folder, const std::string& model_file) {
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    initialization_mod::initialize_vars();
    multibodyproto::readinput(model_file);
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

// True when every step went without error; the log goes to the current log unit.
inline bool translate_example_turbine(const std::string& source_dir) {
    return translate_model_file(std::filesystem::path(source_dir) / "examples" / "nrel5mw", "nrel5mw.wmx");
}

}  // namespace test_support
