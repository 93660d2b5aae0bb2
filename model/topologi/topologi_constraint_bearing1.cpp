/*
 * Reads free bearings from the input, builds their hinge and angle sensor, and holds the output
 * code that the bearing families share. Input records are filled block by block, then
 * constraint_bea1_init turns each one into constraints and registers a sensor under the bearing's
 * name. Output works through that name: bearing_output_def stores two adjacent records, angle
 * first and speed second, and bearing_output_calc looks the bearing up at each evaluation and
 * fills both. The parameters live in the first record of the pair, so the two have to stay
 * together and in that order.
 */
#include "model/topologi/topologi_constraint_bearing1.h"

#include <cmath>
#include <string>

#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/pitchsensor.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_constraint_detail.h"
#include "model/topologi/topologi_input_checks.h"
#include "utils/utils/string_utils.h"

namespace topologi_constraint_bearing1 {

namespace d = topologi_constraint::detail;

// Loops over the commands until "end". bearing_command marks what it has read in given, whose four
// flags must all be set for the block to count as complete. bearing_option gets no such flag, so
// the times and the sensor offset can be left out and keep the record's defaults. An empty first
// word is passed over.
void constraint_bea1_input(masterfile_type*& mf, ctr_bea1_input_type& bea1) {
    fixed_array<bool, 4> given{false, false, false, false};
    for (;;) {
        const std::string& w1 = d::next_command(mf);
        if (d::bearing_command(w1, mf, bea1, given) ||
            d::bearing_option(w1, mf, bea1, global_vars::global.deg2rad)) {
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            const bool complete = given(1) && given(2) && given(3) && given(4);
            d::end_of_block(complete, complete ? "Bearing1" : "bearing1");
            return;
        } else {
            d::unknown_command(mf, "bearing1 constraint sub-block", "name, mbdy1, mbdy2, bearing_vector, disable_at, enable_at, sensor_offset_deg, sensor_offset_rad or end");
        }
    }
}

void inc_constraint_bea1(farray<ctr_bea1_input_type, 1>& list) { d::inc_list(list); }

// Records are numbered from 1 to count. bearing_sides resolves a record to its bodies, nodes, axis
// n and directions r1 and r2; the hinge and the sensor both use that one result, so they agree on
// the axis.
void constraint_bea1_init(structur_type& structure, const farray<ctr_bea1_input_type, 1>& list, int count) {
    for (int i = 1; i <= count; ++i) {
        const ctr_bea1_input_type& r = list(i);
        body_type* b1 = nullptr;
        body_type* b2 = nullptr;
        int j1 = 0, j2 = 0;
        vec3 n, r1, r2;
        d::bearing_sides(r, b1, j1, b2, j2, n, r1, r2);
        d::bearing_hinge(structure, b1, j1, b2, j2, n, r1, r2, r.disable_at, r.enable_at);
        d::add_bearing_sensor(r.name, n, b1, j1, b2, j2, r.sensor_offset);
    }
}

// ---- Output sensors of the bearing families -----------------------------------------------

namespace {

// Words of the sensor records keep at most 50 characters.
std::string sensor_word(const command_words_type& words, int i) {
    return input_tools::cut(input_tools::word(words, i), genout_typesnvars::sensor_word_length);
}

bool blank(std::string_view s) { return stringutils::trim_trailing_blanks(s).empty(); }

}  // namespace

// Word 3 is the bearing's name, word 4 the variant and, with an offset, word 5 the angle in
// degrees. The name is not looked up here; an unknown one shows up in bearing_output_calc.
void bearing_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                        bool with_offset) {
    genout_tools::inc_output_sensor(output, 2);
    const int n = output.nsensor;
    // Taken after the list has grown, so that the reference is to the record in its present place.
    sensor_type& first = output.sensor(n - 1);
    for (int k = 1; k <= 3; ++k) {
        first.words(k) = sensor_word(words, k);
        output.sensor(n).words(k) = first.words(k);
    }
    if (with_offset) {
        genout_tools::get_parameters(words, 4, 2, first.params, masterfile);
        // Kept in radians because it is added to the sensor's angle before any conversion: 90
        // degrees is stored as 1.5708.
        first.params(2) *= global_vars::global.deg2rad;
    } else {
        genout_tools::get_parameters(words, 4, 1, first.params, masterfile);
        first.params(2) = 0.0;
    }
    int status = 0;
    genout_tools::get_only_exclude(words, std::span<sensor_type>(&output.sensor(n - 1), 2), status);
    genout_tools::get_label(words, first.label);
    output.sensor(n).label = first.label;
    genout_tools::get_id(words, first.id);
    output.sensor(n).id = first.id;
    // A variant outside 1 to 5 has no values: the pair is refused like a bad
    // "only" option.
    const int variant = input_tools::nint(first.params(1));
    // The variant has been rounded by now: 2.4 counts as 2, while 5.6 becomes 6 and is refused.
    if (status == -1 || variant < 1 || variant > 5) {
        d::log_command_line_error(masterfile);
        if (variant < 1 || variant > 5)
            input_tools::log_text("*** ERROR *** The constraint output variant " +
                                  topologi_input_checks::quoted(input_tools::word(words, 4)) + " of " +
                                  topologi_input_checks::quoted(input_tools::word(words, 3)) +
                                  " is not a variant from 1 to 5");
        else
            input_tools::log_text("*** ERROR *** The only/exclude option of the constraint output " +
                                  topologi_input_checks::quoted(input_tools::word(words, 3)) +
                                  " names no value of its pair");
        input_tools::log_text("Output sensor neglected");
        // Takes back both records added above; first must not be used after this.
        genout_tools::decr_output_sensor(output, 2);
    }
}

// Index enters at the angle record. It moves on past an excluded record too, since exclusion skips
// the output but not the place in the list. Default texts fill blank fields only, so a
// description, name or unit that is already set is kept.
void bearing_output_calc(int& index, std::string_view status, output_type& output, int family) {
    const global_vars::global_type& g = global_vars::global;
    const std::string digit = std::to_string(family);
    const int variant = input_tools::nint(output.sensor(index).params(1));
    const double offset = output.sensor(index).params(2);
    pitchsensor_type* ps = nullptr;
    pitchsensor::pitchsensor_get_from_name(ps, output.sensor(index).words(3));
    // An unknown bearing still fills its two channels, with zeros, so the pair takes as many
    // places as that of a known bearing.
    if (ps == nullptr) {
        for (int k = 0; k < 2; ++k) {
            sensor_type& s = output.sensor(index);
            s.ov.value = 0.0;
            if (blank(s.ov.desc)) s.ov.desc = "Bearing not found";
            if (blank(s.ov.name)) s.ov.name = "empty";
            if (blank(s.ov.unit)) s.ov.unit = "empty";
            if (!s.excluded) genout_tools::put_output(index, s.ov, status, output);
            ++index;
        }
        return;
    }
    if (variant < 1 || variant > 5) return;

    // The angle, in the unit and range of the variant.
    {
        sensor_type& s = output.sensor(index);
        // For a sum of 200 degrees (3.4907 rad), variant 1 gives -2.7925 rad, variants 2 and 3
        // give 200 and variants 4 and 5 give -160.
        double a = offset + ps->angle;
        if (variant >= 2) a *= g.rad2deg;
        // The limit applies in the unit of the variant. Without it a tiny negative angle, such as
        // -1.0e-8 degrees, would come out just under 360 in variants 2 and 3.
        if (std::abs(a) < 1.0e-7)
            s.ov.value = 0.0;
        else if (variant == 1)
            s.ov.value = utils::modulus_r_rea(a, -g.pi, g.pi);
        else if (variant <= 3)
            s.ov.value = utils::modulus_r_rea(a, 0.0, 360.0);
        else
            s.ov.value = utils::modulus_r_rea(a, -180.0, 180.0);
        if (blank(s.ov.desc))
            s.ov.desc = std::string(stringutils::trim_trailing_blanks(s.words(3))) + " angle" +
                        std::string(stringutils::trim_trailing_blanks(s.label));
        if (blank(s.ov.name)) s.ov.name = "bea" + digit + " angle";
        if (blank(s.ov.unit)) s.ov.unit = variant == 1 ? "rad" : "deg";
        if (!s.excluded) genout_tools::put_output(index, s.ov, status, output);
        ++index;
    }
    // The angle speed; the offset never applies to it.
    sensor_type& s = output.sensor(index);
    // Variants 1, 3 and 4 stay in rad/s. A speed of 3.1416 rad/s gives 30 rpm in variant 2 and 180
    // deg/s in variant 5.
    if (variant == 2)
        s.ov.value = ps->speed * 30.0 / g.pi;
    else if (variant == 5)
        s.ov.value = ps->speed * g.rad2deg;
    else
        s.ov.value = ps->speed;
    if (blank(s.ov.desc))
        s.ov.desc = std::string(stringutils::trim_trailing_blanks(s.words(3))) + " angle speed" +
                    std::string(stringutils::trim_trailing_blanks(s.label));
    if (blank(s.ov.name)) s.ov.name = "bea" + digit + " angle_speed";
    if (blank(s.ov.unit)) s.ov.unit = variant == 2 ? "rpm" : variant == 5 ? "deg/s" : "rad/s";
    if (!s.excluded) genout_tools::put_output(index, s.ov, status, output);
    ++index;
}

void bearing1_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                         bool with_offset) {
    bearing_output_def(words, masterfile, output, with_offset);
}

void bearing1_output_calc(int& index, std::string_view status, output_type& output) {
    bearing_output_calc(index, status, output, 1);
}

}  // namespace topologi_constraint_bearing1
