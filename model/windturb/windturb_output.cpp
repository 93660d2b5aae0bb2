/*
 * Turns a wind sensor command into one to three consecutive output channels, and later fills those
 * channels with the wind at a fixed point. The command handler reserves the slots and stores the
 * sensor word and parameters in the first one. The calculation routine then walks the sensor list,
 * recognises a group by that first slot, and derives the group length from the same word. Both
 * passes therefore depend on the channels of a group staying adjacent and in order.
 */
#include "model/windturb/windturb_output.h"

#include <cmath>
#include <span>
#include <string>

#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_typesnvars.h"
#include "string_utils.h"

namespace windturb_output {

namespace {

// Number of channels of a sensor word, 0 for a word that is none of the five.
int channels_of(std::string_view w) {
    if (w == "free_wind" || w == "free_wind_shadow" || w == "free_wind_center_pos0") return 3;
    if (w == "free_wind_hor" || w == "free_wind_hor_center_pos0") return 2;
    return 0;
}

// The count n must equal the slots reserved so far for this command: 1 before the group is
// extended, the full channel count afterwards.
void reject(const masterfile_type* mf, output_type& object, int n) {
    input_tools::log_line(ffmt::line() << "*** ERROR ***  in command line " << mf->line_nr << " Masterfile name: "
                                       << stringutils::trim_trailing_blanks(mf->name));
    input_tools::log_line_content(mf);
    input_tools::log_text("Output sensor neglected");
    genout_tools::decr_output_sensor(object, n);
}

}  // namespace

void wind_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    genout_tools::inc_output_sensor(object, 1);
    const int a = object.nsensor;
    object.sensor(a).words(1) = input_tools::cut(input_tools::word(words, 1), 50);
    const std::string& w2 = input_tools::word(words, 2);
    const int nch = channels_of(w2);
    if (nch == 0) {
        reject(masterfile, object, 1);
        return;
    }
    // Centre variants take their position from global wind data, so only the coordinate selector
    // is read; the others read the selector plus x, y and z.
    const bool at_centre = w2.ends_with("_center_pos0");
    genout_tools::get_parameters(words, 3, at_centre ? 1 : 4, object.sensor(a).params, masterfile);
    // One slot already exists, so a three-channel word adds two more. This must precede the span
    // below, which covers the whole group.
    genout_tools::inc_output_sensor(object, nch - 1);
    int status = 0;
    genout_tools::get_only_exclude(words, std::span<sensor_type>(object.sensor.ptr(a), static_cast<std::size_t>(nch)),
                                   status);
    if (status != 0 && !at_centre) {
        reject(masterfile, object, nch);
        return;
    }
    genout_tools::get_label(words, object.sensor(a).label);
    genout_tools::get_id(words, object.sensor(a).id);
    for (int i = a + 1; i < a + nch; ++i) {
        object.sensor(i).label = object.sensor(a).label;
        object.sensor(i).id = object.sensor(a).id;
    }
    object.sensor(a).words(2) = input_tools::cut(w2, 50);
}

namespace {

// Text already present is kept, so a description holds the coordinates from the call that first
// filled it.
void set_if_blank(std::string& field, const std::string& text) {
    if (stringutils::trim_trailing_blanks(field).empty()) field = text;
}

}  // namespace

void wind_calc_output(const rotor_list_type* rotors, std::string_view action, output_type& object) {
    using windturb_typesnvars::gwsd;
    const bool have_rotor = rotors != nullptr && rotors->nrotor >= 1;
    mat33 tgr{};
    for (int i = 1; i <= 3; ++i) tgr(i, i) = 1.0;
    // Only rotor 1 is used. Without a rotor the matrix stays identity, so rotor coordinates then
    // give the global components along with the logged error.
    if (have_rotor) tgr = rotors->rotor(1).tgr;
    const double rad2deg = global_vars::global.rad2deg;
    int c = 1;
    while (c <= object.nsensor) {
        const sensor_type& first = object.sensor(c);
        const std::string kind(stringutils::trim_trailing_blanks(first.words(2)));
        const int nch = channels_of(kind);
        if (stringutils::trim_trailing_blanks(first.words(1)) != "wind" || nch == 0) {
            ++c;
            continue;
        }
        const int k = input_tools::trunc_int(first.params(1));
        const bool hor = nch == 2;
        vec3 p = kind.ends_with("_center_pos0") ? gwsd.center_pos0 : vec3{first.params(2), first.params(3), first.params(4)};
        const std::int32_t shadow = kind == "free_wind_shadow" ? -1 : 0;
        double w[3];
        GETWINDSPEED(p.data(), w, &shadow);
        vec3 v{w[0], w[1], w[2]};
        // Horizontal speed and direction are formed from v itself, so v must be rotated first. The
        // rotated copy wr is read only for the three-component words, where v is still global.
        if (hor && k == 2) v = utils::matmul(tgr, v);
        const vec3 wr = utils::matmul(tgr, v);
        const std::string label(stringutils::trim_trailing_blanks(first.label));
        const std::string coords = ffmt::f(p(1), 7, 2) + "," + ffmt::f(p(2), 7, 2) + "," + ffmt::f(p(3), 7, 2);
        // The inner loop advances c past the whole group, so follower channels are never examined
        // as the start of a new one.
        for (int ch = 1; ch <= nch; ++ch, ++c) {
            sensor_type& s = object.sensor(c);
            const std::string tag = hor ? (ch == 1 ? "Abs_vhor" : "Vdir_hor") : (ch == 1 ? "Vx" : ch == 2 ? "Vy" : "Vz");
            const std::string unit = hor && ch == 2 ? "deg" : "m/s";
            if (k == 1 || k == 2) {
                if (k == 2 && !have_rotor)
                    input_tools::log_text(hor ? "*** ERROR *** Rotor coordinates requested in free_wind_hor output, but rotor not defined"
                                              : "*** ERROR *** Rotor coordinates requested in free_wind output, but rotor not defined");
                if (!hor)
                    s.ov.value = k == 1 ? v(ch) : wr(ch);
                else if (ch == 1)
                    s.ov.value = std::sqrt(v(1) * v(1) + v(2) * v(2));
                else
                    s.ov.value = std::atan2(-v(1), v(2)) * rad2deg;
                const std::string prefix =
                    "Free wind speed " + tag + (k == 1 ? ", gl. coo, of gl. pos " : ", nonr. rotor coo, of gl. pos ");
                std::string desc = prefix + coords + " " + label;
                set_if_blank(s.ov.desc, std::string(stringutils::trim_trailing_blanks(desc)));
                set_if_blank(s.ov.name, (k == 1 ? "WSP gl. coo.," : "WSP nonr. rot coo.,") + tag);
                set_if_blank(s.ov.unit, unit);
            } else {
                // An unknown selector leaves value, name and description untouched, yet the
                // channel is still passed to the output below unless excluded.
                input_tools::log_text("*** ERROR ***  in coordinates system, output windspeed");
                set_if_blank(s.ov.unit, unit);
            }
            if (!s.excluded) genout_tools::put_output(c, s.ov, action, object);
        }
    }
}

}  // namespace windturb_output
