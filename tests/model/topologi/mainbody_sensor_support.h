// A small structure of the tests' own for the main-body sensors and actions:
// a uniform tower of 20 m in 10 elements hanging along global -z from the
// origin, and a main body "blade1" of 8 m in 4 elements split into two bodies,
// reaching out horizontally from (10, 0, 0), turned 90 degrees about x. Both are clamped at
// their first node, and a main body "mast" of 86.4 m in 4 elements hanging
// along +z from (-10, 0, 0). m = 100 kg/m, EI = 2e8 N m2. The model is read by the
// model reader and initialised with its static solution under gravity.
// A variant gives blade1 the same place with its elements' axes turned: its
// centre line runs along its own +z with a twist of 90 degrees, the main
// body turned -90 degrees about x.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "tests/model/aeroload/aero_test_support.h"
#include "tests/model/dispatch/general_test_support.h"
#include "tests/model/topologi/structure_test_support.h"
#include "tests/support/test_data.h"

namespace mbdy_sensor_test {

// The structure block of the fixture; the mass and stiffness of both main
// bodies come from tower_st.dat. turned_blade: the variant of blade1.
inline std::string structure_block(bool turned_blade = false) {
    std::string s =
        "begin new_wmx_structure;\n"
        "  begin main_body;\n    name tower;\n    type timoschenko;\n    nbodies 1;\n"
        "    node_distribution c2_def;\n"
        "    begin timoschenko_input;\n      filename ./tower_st.dat;\n      set 1 1;\n    end timoschenko_input;\n"
        "    begin c2_def;\n      nsec 11;\n";
    for (int i = 1; i <= 11; ++i)
        s += "      sec " + std::to_string(i) + " 0.0 0.0 " + std::to_string(-2.0 * (i - 1)) + " 0.0;\n";
    s += "    end c2_def;\n  end main_body;\n"
         "  begin main_body;\n    name blade1;\n    type timoschenko;\n    nbodies 2;\n"
         "    node_distribution c2_def;\n"
         "    begin timoschenko_input;\n      filename ./tower_st.dat;\n      set 1 1;\n    end timoschenko_input;\n"
         "    begin c2_def;\n      nsec 5;\n";
    for (int i = 1; i <= 5; ++i)
        s += "      sec " + std::to_string(i) + " 0.0 0.0 " + std::to_string((turned_blade ? 2.0 : -2.0) * (i - 1)) +
             (turned_blade ? " 90.0;\n" : " 0.0;\n");
    s += "    end c2_def;\n  end main_body;\n"
         "  begin main_body;\n    name mast;\n    type timoschenko;\n    nbodies 1;\n"
         "    node_distribution c2_def;\n"
         "    begin timoschenko_input;\n      filename ./tower_st.dat;\n      set 1 1;\n    end timoschenko_input;\n"
         "    begin c2_def;\n      nsec 5;\n";
    for (int i = 1; i <= 5; ++i)
        s += "      sec " + std::to_string(i) + " 0.0 0.0 " + std::to_string(21.6 * (i - 1)) + " 0.0;\n";
    s += "    end c2_def;\n  end main_body;\n"
         "  begin orientation;\n"
         "    begin base;\n      mbdy tower;\n      inipos 0.0 0.0 0.0;\n      mbdy_eulerang 0.0 0.0 0.0;\n    end base;\n"
         "    begin base;\n      mbdy blade1;\n      inipos 10.0 0.0 0.0;\n      mbdy_eulerang " +
         std::string(turned_blade ? "-90.0" : "90.0") + " 0.0 0.0;\n    end base;\n"
         "    begin base;\n      mbdy mast;\n      inipos -10.0 0.0 0.0;\n      mbdy_eulerang 0.0 0.0 0.0;\n    end base;\n"
         "  end orientation;\n"
         "  begin constraint;\n"
         "    begin fix0;\n      mbdy tower;\n    end fix0;\n"
         "    begin fix0;\n      mbdy blade1;\n    end fix0;\n"
         "    begin fix0;\n      mbdy mast;\n    end fix0;\n"
         "  end constraint;\n"
         "end new_wmx_structure;\n";
    return s;
}

// One value handed to the result writer.
struct handed_value {
    int n;
    double value;
    std::string desc, name, unit;
};
inline std::vector<handed_value> handed;

inline void record_value(sensor_type&, output_value_type& ov, std::string_view status, output_type& object) {
    if (status == "1" || status == " ") {
        // put_output hands the sensor; find its number by the value record.
        int n = 0;
        for (int i = 1; i <= object.nsensor; ++i)
            if (&object.sensor(i).ov == &ov) n = i;
        handed.push_back({n, ov.value, ov.desc, ov.name, ov.unit});
    }
}

inline command_words_type words_of(const std::vector<std::string>& w) {
    command_words_type words;
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    return words;
}

// The model read and initialised once per test in a scratch folder.
class structure_model : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        saved = std::filesystem::current_path();
        const std::filesystem::path data(test_support::test_data_dir());
        std::filesystem::copy_file(data / "physics/tower_st.dat", dir.path() / "tower_st.dat");
        std::filesystem::current_path(dir.path());
        handed.clear();
        genout_tools::result_writers.tarvik_ascii = record_value;
    }
    void TearDown() override {
        std::filesystem::current_path(saved);
        reset();
        genout_tools::result_writers = genout_tools::result_writers_type{};
        quenmarglobals::error_flag = false;
    }
    static void reset() {
        general_test::reset_analysis_state();
        structure_test::reset_structure();
        aero_test::reset_lists();
        multibodyproto::strc = structur_type{};
        body_typesnvars::bodies = vec_view_t<body_type>{};
        structure_typesnvars::gpstrc = nullptr;
        genout_typesnvars::gloutputs = output_list_type{};
    }
    // Reads the structure and solves the static equilibrium under gravity.
    void build(bool static_solution = true, bool turned_blade = false) {
        const std::string path = dir.write("model.wmx", structure_block(turned_blade) + "exit;\n");
        structure_test::captured_log log(dir);
        multibodyproto::readinput(path);
        if (static_solution) global_vars::global.initial_condition = 2;
        multibodyproto::initialize();
        ASSERT_EQ(log.count("ERROR"), 0) << log.text();
    }
    structure_test::scratch_dir dir;
    std::filesystem::path saved;
};

}  // namespace mbdy_sensor_test
