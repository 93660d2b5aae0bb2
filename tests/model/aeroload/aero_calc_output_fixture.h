// A rotor record of the test's own for the tests of the "aero" channels of the
// first rotor: three blades of three sections, the sensor lines added one by
// one and evaluated as the output step does.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_vawt_typesnvars.h"
#include "model/aeroload/aeroload_output.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "string_utils.h"
#include "tests/support/test_files.h"

namespace aero_calc_output_test {

inline std::string trim(const std::string& s) { return std::string(stringutils::trim_trailing_blanks(s)); }

class AeroCalcOutput : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        o.data_format = "none";
        // Three blades with sections at 10, 20 and 30 m; blade 2's outer one at 30.25 m.
        rotors.nrotor = 1;
        rotors.rotor.allocate(1);
        rotor_type& r = rotors.rotor(1);
        r.nblades = 3;
        r.blade.allocate(3);
        r.tgr = mat33{1, 0, 0, 0, 1, 0, 0, 0, 1};
        r.trg = r.tgr;
        for (int b = 1; b <= 3; ++b) {
            rotor_blade_type& bl = r.blade(b);
            bl.nsec = 3;
            bl.sec.allocate(3);
            for (int k = 1; k <= 3; ++k) {
                aero_section_type& sec = bl.sec(k);
                sec.radius = 10.0 * k;
                sec.tgs = mat33{1, 0, 0, 0, 1, 0, 0, 0, 1};
                sec.tsg = sec.tgs;
                sec.vrel = 100.0 * b + k;
                sec.lift = 1000.0 * (10.0 * b + k);
            }
            bl.base_link.tbase_t = mat33{1, 0, 0, 0, 1, 0, 0, 0, 1};
        }
        r.blade(2).sec(3).radius = 30.25;
        aeinps.naeinp = 1;
        aeinps.aeinp.allocate(1);
        quenmarglobals::error_flag = false;
    }
    void TearDown() override { quenmarglobals::error_flag = false; }

    // Appends one "aero" sensor line of n channels.
    sensor_type& add(const std::string& group, const std::string& kw, const std::vector<double>& p = {},
                     const std::string& label = "", int n = 1) {
        genout_tools::inc_output_sensor(o, n);
        const int first = o.nsensor - n + 1;
        for (int j = first; j <= o.nsensor; ++j) {
            sensor_type& s = o.sensor(j);
            s.words(1) = j == first ? group : "";
            s.words(2) = kw;
            s.label = label;
        }
        sensor_type& s = o.sensor(first);
        for (std::size_t k = 0; k < p.size(); ++k) s.params(static_cast<int>(k) + 1) = p[k];
        return s;
    }
    void evaluate(const char* status = " ") { aeroload_output::aero_calc_output(&rotors, &aeinps, status, o); }
    const output_value_type& ch(int i) const { return o.sensor(i).ov; }

    rotor_list_type rotors;
    aeinp_list_type aeinps;
    output_type o;
    test_support::scratch_dir dir;
};

}  // namespace aero_calc_output_test
