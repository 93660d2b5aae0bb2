/*
 * Reads the "general" lines of an output block into sensor records and computes their values:
 * constants, steps, harmonics, random numbers, stairs, table variables and copies of other
 * channels. gen_output builds one record per line, gen_calc_output_init then links each
 * "sensor_id" record to the channel it copies, and gen_calc_output evaluates the records and
 * passes them to put_output. The linking must wait until all channel lists have their final size,
 * because it stores addresses into them. The variable table is shared by all output objects, while
 * the random seed and the stair counter live in each sensor.
 */
#include "model/dispatch/general_output.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "string_utils.h"

namespace general_output {

// One table for the whole model: every "variable" sensor with the same slot number shows the same
// value, and a later line for a slot overwrites the value of an earlier one.
fixed_array<double, nvariable_slots> variable_sensors_value{};
fixed_array<std::string, nvariable_slots> variable_sensors_name{};
fixed_array<std::string, nvariable_slots> variable_sensors_unit{};
fixed_array<std::string, nvariable_slots> variable_sensors_desc{};

namespace {

using input_tools::cut;
using input_tools::word;

constexpr std::size_t sensor_word_width = 50;

using input_tools::trunc_int;
using stringutils::trim_trailing_blanks_and_tabs;

bool blank(std::string_view s) { return trim_trailing_blanks_and_tabs(s).empty(); }

// npar is the number of parameters read from word 3 onwards; the texts are the defaults for
// channels that have none yet. They are empty for "variable", whose texts come from the table.
struct kind_info {
    const char* kind;
    int npar;
    const char* desc;
    const char* name;
    const char* unit;
};

// Kinds in the order of comparison; "sensor_id" is read on its own.
constexpr kind_info kinds[] = {
    {"constant", 1, "Constant value", "Constant", "-"},
    {"variable", 2, "", "", ""},
    {"impulse", 3, "Impulse value", "impulse", "-"},
    {"step", 3, "Step value", "Step", "-"},
    {"step2", 4, "Step2 value", "Step2", "-"},
    {"step3", 4, "Step3 value", "Step3", "-"},
    {"time", 0, "Time", "Time", "s"},
    {"deltat", 0, "Deltat", "Deltat", "s"},
    {"harmonic", 3, "Harmonic sinus function", "Harmonic", "-"},
    {"harmonic2", 5, "Harmonic2 sinus function", "Harmonic", "-"},
    {"random", 3, "Random function", "Random", "-"},
    {"stairs", 5, "Stair value", "Stairs", "-"},
    {"status", 0, "Status flag", "Status", "-"},
};

// Returns a null pointer for an unknown kind and also for "sensor_id", which callers must handle
// before they come here.
const kind_info* find_kind(std::string_view kind) {
    for (const auto& k : kinds)
        if (kind == k.kind) return &k;
    return nullptr;
}

// Takes off the last record of the object, so it may only be called while the refused line's
// record is still the last one.
void reject(const masterfile_type* mf, output_type& object) {
    input_tools::log_command_line_error(mf);
    input_tools::log_text("Output sensor neglected");
    genout_tools::decr_output_sensor(object, 1);
}

}  // namespace

void gen_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    // The record is appended before the line is checked; a refused line has to remove it again
    // through reject.
    genout_tools::inc_output_sensor(object, 1);
    const int k = object.nsensor;
    sensor_type& s = object.sensor(k);
    s.words(1) = cut(word(words, 1), sensor_word_width);
    const std::string& kind = word(words, 2);

    if (kind == "sensor_id") {
        s.words(2) = cut(kind, sensor_word_width);
        s.words(3) = cut(word(words, 3), sensor_word_width);
        // params(2) tells which channel to take when several carry the same identifier: "general
        // sensor_id foo 2" takes the second one, and without a fourth word it is the first.
        s.params(2) = 1.0;
        if (words.nwords >= 4) {
            double v[1] = {0.0};
            genout_tools::get_parameters(words, 4, 1, v, masterfile);
            s.params(2) = v[0];
        }
        return;
    }

    const kind_info* info = find_kind(kind);
    if (info == nullptr) {
        reject(masterfile, object);
        return;
    }
    if (info->npar > 0) {
        // Five places are enough for the largest npar in the table of kinds; a kind with more
        // parameters needs a longer array here.
        double v[5] = {0.0, 0.0, 0.0, 0.0, 0.0};
        genout_tools::get_parameters(words, 3, info->npar, v, masterfile);
        for (int i = 1; i <= info->npar; ++i) s.params(i) = v[i - 1];
    }
    genout_tools::get_label(words, s.label);
    genout_tools::get_id(words, s.id);
    s.words(2) = cut(kind, sensor_word_width);

    if (kind == "variable") {
        // The table has slots 1 to 10 only.
        const int id = trunc_int(s.params(1));
        // The slot is checked before the table is written, so a refused line leaves the table
        // unchanged.
        if (input_tools::general_out_of_range("variable id ", id, 1, nvariable_slots)) {
            reject(masterfile, object);
            return;
        }
        variable_sensors_value(id) = s.params(2);
        // Words 5 to 7 are optional; a text left out keeps what an earlier line stored for the
        // slot.
        if (words.nwords >= 5) variable_sensors_name(id) = cut(word(words, 5), 30);
        if (words.nwords >= 6) variable_sensors_unit(id) = cut(word(words, 6), 10);
        if (words.nwords >= 7) variable_sensors_desc(id) = cut(word(words, 7), 512);
    } else if (kind == "random") {
        s.seed = trunc_int(s.params(3));
    } else if (kind == "stairs") {
        // params(10) lies beyond the parameters read from the line and counts the stairs climbed
        // so far.
        s.params(10) = 0.0;
    }
}

void gen_calc_output_init(std::span<output_type* const> library_outputs, output_type& object) {
    for (int i = 1; i <= object.nsensor; ++i) {
        sensor_type& s = object.sensor(i);
        // Every sensor gets its work record, not just the ID sensors, and one that already exists
        // is kept.
        if (s.work == nullptr) {
            s.work = genout_tools::new_sensor_work();
        }
        if (trim_trailing_blanks_and_tabs(s.words(1)) != "general" ||
            trim_trailing_blanks_and_tabs(s.words(2)) != "sensor_id")
            continue;

        const std::string id(trim_trailing_blanks_and_tabs(s.words(3)));
        const int n = input_tools::nint(s.params(2));
        bool found = false;
        // A line without an identifier names no channel: it would otherwise
        // copy whichever channel was given no identifier either.
        auto search = [&](farray<sensor_type, 1>& list, int count) {
            if (id.empty()) return;
            // The count starts again in each list, so the wanted occurrence is counted within one
            // list: with identifiers a, b, a and n = 2 the third channel is taken.
            int hits = 0;
            for (int j = 1; j <= count; ++j) {
                sensor_type& other = list(j);
                if (trim_trailing_blanks_and_tabs(other.id) != id) continue;
                if (++hits != n) continue;
                // Stores the address of the value, not the value, so the list must not be rebuilt
                // afterwards. A match in a later list replaces the pointer, while texts already
                // filled in stay.
                s.work->pout = &other.ov.value;
                found = true;
                if (blank(s.ov.desc))
                    s.ov.desc = cut(
                        std::string(trim_trailing_blanks_and_tabs(" Sensor copied based on id: " + id + " " + s.label)),
                        512);
                if (blank(s.ov.name)) s.ov.name = cut(" " + id, 30);
                if (blank(s.ov.unit)) s.ov.unit = " -";
            }
        };
        // The library channels are searched before the output objects; a library whose channel
        // list has not been made is passed over.
        for (output_type* lib : library_outputs)
            if (lib != nullptr && lib->dllout) search(*lib->dllout, lib->ndllout);
        auto& outputs = genout_typesnvars::gloutputs;
        for (int k = 1; k <= outputs.count; ++k) search(outputs.output(k).sensor, outputs.output(k).nsensor);

        // A missing channel does not stop the run: it is logged, and the sensor stays in the
        // output with "Empty" texts.
        if (!found) {
            input_tools::log_text("*** ERROR *** ID sensor used, but " + id + " is not found");
            s.ov.value = 0.0;
            if (blank(s.ov.desc)) s.ov.desc = " Empty";
            if (blank(s.ov.name)) s.ov.name = " Empty";
            if (blank(s.ov.unit)) s.ov.unit = "-";
        }
    }
}

double uniform_random(int& seed) {
    // Linear congruential sequence modulo 2**32; 24 bits of the state make a
    // single-precision number in [0, 1).
    std::uint32_t state = static_cast<std::uint32_t>(seed);
    // Unsigned arithmetic wraps modulo 2**32 by definition, where a signed product could overflow.
    // From seed 0 the state becomes 1013904223; its upper 24 bits are 3960563, which gives about
    // 0.236.
    state = 1664525u * state + 1013904223u;
    seed = static_cast<int>(state);
    // 24 bits fit a float exactly, so the largest state is not rounded up to 1.
    const float r = static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
    return static_cast<double>(r);
}

// Sensors are evaluated in list order. An ID sensor copies what its source holds at that moment,
// so a source further down the same object still has its value from the previous evaluation.
void gen_calc_output(std::string_view status, output_type& object, bool flag) {
    const global_vars::global_type& g = global_vars::global;
    const double t = g.time;
    const double dt = g.deltat;
    const double pi = g.pi;
    const double two_pi = pi + pi;
    for (int i = 1; i <= object.nsensor; ++i) {
        sensor_type& s = object.sensor(i);
        if (trim_trailing_blanks_and_tabs(s.words(1)) != "general") continue;
        const std::string_view kind = trim_trailing_blanks_and_tabs(s.words(2));
        const double p1 = s.params(1), p2 = s.params(2), p3 = s.params(3), p4 = s.params(4), p5 = s.params(5);
        std::string desc, name, unit;
        bool texts = true;
        if (kind == "sensor_id") {
            s.ov.value = (s.work != nullptr && s.work->pout != nullptr) ? *s.work->pout : 0.0;
            texts = false;
        } else if (kind == "variable") {
            const int id = trunc_int(p1);
            if (id < 1 || id > nvariable_slots) continue;  // never stored by the reader
            s.ov.value = variable_sensors_value(id);
            desc = variable_sensors_desc(id);
            name = variable_sensors_name(id);
            unit = variable_sensors_unit(id);
        } else {
            const kind_info* info = find_kind(kind);
            if (info == nullptr) continue;
            desc = info->desc;
            name = info->name;
            unit = info->unit;
            double v = 0.0;
            if (kind == "constant") {
                v = p1;
            } else if (kind == "impulse") {
                // The start is excluded and the end included: with p1 = 10 and p2 = 2 the value p3
                // holds for 10 < t <= 12.
                v = (t > p1 && t <= p1 + p2) ? p3 : 0.0;
            } else if (kind == "step") {
                v = t <= p1 ? p2 : p3;
            } else if (kind == "step2") {
                // Testing the end first means that interpolation is reached only for p1 < t <= p2,
                // so the interval has a length above zero even when the line gives p1 equal to p2.
                if (t > p2)
                    v = p4;
                else if (t > p1)
                    v = utils::intpol(t, p1, p2, p3, p4);
                else
                    v = p3;
            } else if (kind == "step3") {
                if (t < p1) {
                    v = p3;
                } else if (t < p2) {
                    // The squared sine leaves p3 and reaches p4 with zero slope. From 0 to 4
                    // between t = 10 and t = 20, the value at t = 15 is 4 sin²(45°) = 2.
                    const double sn = std::sin(0.5 * pi * (t - p1) / (p2 - p1));
                    v = p3 + (p4 - p3) * sn * sn;
                } else {
                    v = p4;
                }
            } else if (kind == "time") {
                v = t;
            } else if (kind == "deltat") {
                v = dt;
            } else if (kind == "harmonic") {
                v = p1 * std::sin(two_pi * p2 * t) + p3;
            } else if (kind == "harmonic2") {
                // Outside p4 to p5 the value is 0, not the offset p3; inside, the phase starts at
                // p4, so the first value is p3.
                if (t < p4 || t > p5)
                    v = 0.0;
                else
                    v = p1 * std::sin(two_pi * p2 * (t - p4)) + p3;
            } else if (kind == "random") {
                // Each evaluation advances the sensor's own seed, so the sequence depends on the
                // starting seed and on how often this is called.
                v = p1 + uniform_random(s.seed) * (p2 - p1);
            } else if (kind == "stairs") {
                double k = s.params(10);
                // At most one stair is climbed per call, and p5 limits their number. With p1 = 10,
                // p2 = 0, p3 = 2, p4 = 5 and p5 = 3 the value becomes 2 after t = 10, 4 after 15
                // and 6 after 20, then stays.
                if (t > p1 + p4 * k && p5 > k) k = k + 1.0;
                s.params(10) = k;
                v = p2 + p3 * k;
            } else if (kind == "status") {
                // The times are compared exactly: 0 needs a time equal to one time step with the
                // flag set, and -1 a time equal to the stop time.
                if (t == dt && flag)
                    v = 0.0;
                else if (t == g.time_stop)
                    v = -1.0;
                else
                    v = 1.0;
            }
            s.ov.value = v;
        }
        if (texts) {
            // Only blank texts are filled, so texts set earlier are kept and later evaluations do
            // not change them.
            if (blank(s.ov.desc))
                s.ov.desc = cut(std::string(trim_trailing_blanks_and_tabs(desc)) +
                                    std::string(trim_trailing_blanks_and_tabs(s.label)),
                                512);
            if (blank(s.ov.name)) s.ov.name = cut(name, 30);
            if (blank(s.ov.unit)) s.ov.unit = cut(unit, 10);
        }
        genout_tools::put_output(i, s.ov, status, object);
    }
}

// Clears the table only; sensors hold just the slot number, so a "variable" sensor evaluated
// afterwards reads the cleared slot.
void reset_state() {
    variable_sensors_value = fixed_array<double, nvariable_slots>{};
    variable_sensors_name = fixed_array<std::string, nvariable_slots>{};
    variable_sensors_unit = fixed_array<std::string, nvariable_slots>{};
    variable_sensors_desc = fixed_array<std::string, nvariable_slots>{};
}

}  // namespace general_output
