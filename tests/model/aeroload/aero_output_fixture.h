// A small rotor built by hand for the tests of the aerodynamic sensor lines
// of the output block ("aero" and "aero_mr") and of the "aero_mr" channels:
// three straight blades in the plane of a rotor whose axis is global y.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_output.h"
#include "model/aeroload/aeroload_output_mr.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/windturb/windturb_typesnvars.h"
#include "string_utils.h"
#include "tests/support/test_files.h"

namespace aero_output_test {

using test_support::captured_log;
using test_support::scratch_dir;

inline const double pi = 3.141592653589793;

inline command_words_type words_of(const std::vector<std::string>& w) {
    command_words_type words;
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    return words;
}

inline std::string trim(const std::string& s) { return std::string(stringutils::trim_trailing_blanks(s)); }

class AeroOutput : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        reset_lists();
        mf.name = "model.wmx";
        mf.line_nr = 17;
        quenmarglobals::error_flag = false;
    }
    void TearDown() override {
        reset_lists();
        quenmarglobals::error_flag = false;
    }
    static void reset_lists() {
        delete aeroload_typesnvars::rotors_gl;
        delete aeroload_typesnvars::aeinps_gl;
        aeroload_typesnvars::rotors_gl = nullptr;
        aeroload_typesnvars::aeinps_gl = nullptr;
    }
    // Three blades at the azimuths 0, 120 and 240 deg, sections at the radii
    // 0, 5, 10, 15 and 20 m, 1 m outboard of the hub centre at the origin.
    // Section frames equal the blade frame: first axis tangential, second
    // the rotor axis, third along the blade.
    rotor_type& add_rotor(const std::string& name = "rotor1") {
        aeroload_typesnvars::new_rotor(aeroload_typesnvars::rotors_gl);
        aeroload_typesnvars::new_aeinp(aeroload_typesnvars::aeinps_gl);
        aeroload_typesnvars::aeinps_gl->aeinp(aeroload_typesnvars::aeinps_gl->naeinp).name = name;
        rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(aeroload_typesnvars::rotors_gl->nrotor);
        rotor.name = name;
        rotor.nblades = 3;
        rotor.radius = 21.0;
        rotor.blade.allocate(3);
        for (int i = 1; i <= 3; ++i) {
            rotor.tgr(i, i) = 1.0;
            rotor.trg(i, i) = 1.0;
        }
        for (int b = 1; b <= 3; ++b) {
            const double psi = (b - 1) * 2.0 * pi / 3.0;
            const vec3 radial{std::sin(psi), 0.0, std::cos(psi)};
            const vec3 tang{std::cos(psi), 0.0, -std::sin(psi)};
            rotor_blade_type& bl = rotor.blade(b);
            for (int k = 1; k <= 3; ++k) {
                bl.base_link.tbase_t(k, 1) = tang(k);
                bl.base_link.tbase_t(k, 2) = k == 2 ? 1.0 : 0.0;
                bl.base_link.tbase_t(k, 3) = radial(k);
            }
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) bl.base_link.tbase(i, j) = bl.base_link.tbase_t(j, i);
            bl.nsec = 5;
            bl.sec.allocate(5);
            for (int s = 1; s <= 5; ++s) {
                aero_section_type& sec = bl.sec(s);
                sec.radius = 5.0 * (s - 1);
                for (int k = 1; k <= 3; ++k) sec.pos_g(k) = (1.0 + sec.radius) * radial(k);
                sec.tsg = bl.base_link.tbase_t;
                sec.tgs = bl.base_link.tbase;
            }
        }
        return rotor;
    }
    // One channel of an "aero_mr" line, evaluated once.
    output_type& channel(const std::vector<std::string>& w) {
        object = output_type{};
        object.data_format = "none";
        std::vector<std::string> line{"aero_mr"};
        line.insert(line.end(), w.begin(), w.end());
        aeroload_output_mr::aero_output_mr(words_of(line), &mf, object);
        aeroload_output_mr::aero_calc_output_mr("1", object);
        return object;
    }
    const output_value_type& ov(int i = 1) { return object.sensor(i).ov; }
    masterfile_type mf;
    output_type object;
    scratch_dir dir;
};

}  // namespace aero_output_test
