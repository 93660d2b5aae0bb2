/*
 * Reads, links and evaluates the output sensors of the "dll" group. ctr_output turns a command
 * line into a sensor record, storing the form in words(2) and the numbers in params;
 * ctr_output_init then binds the "sensor_id" sensors to their sources, and ctr_calc_output fetches
 * values at each output step. The forms by number and by name are looked up anew at every step
 * through by_number and by_name, while "sensor_id" follows the pointer set at init. Init must
 * therefore run after the sensors of all libraries and output objects have been read.
 */
#include "model/dll/dll_output.h"

#include <string>

#include "ffmt.h"
#include "model/dll/dll_types.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"

namespace dll_output {

namespace {

using input_tools::cut;
using input_tools::word;

// Limits handed to cut when words, descriptions and names are stored.
constexpr std::size_t word_width = 50;
constexpr std::size_t desc_width = 512;
constexpr std::size_t name_width = 30;

// Stored words are compared through this, so trailing blanks never decide a match.
std::string_view trimmed(std::string_view s) { return stringutils::trim_trailing_blanks(s); }

bool blank(std::string_view s) { return trimmed(s).empty(); }

// Where a sensor's value comes from at this step; none leaves the sensor
// with the value 0 and the texts "Empty".
struct source_type {
    const double* value = nullptr;
    std::string desc;
    std::string name;
};

// Element k of an array of values that has at least `limit` meaningful ones.
const double* element(const farray<double, 1>& a, int k, int limit) {
    // The limit keeps trailing elements out of reach. A type2 library with size_in 4 has a vector
    // of 5, the last being the guard, so k = 5 gives null here although the array holds it. Null
    // makes ctr_calc_output write 0.
    if (k < 1 || k > limit || !a.allocated() || k > a.size(1)) return nullptr;
    return &a(k);
}

// Input channel k of a library's output object, while the object has k sensors.
const double* dllout_value(const output_type& out, int k, int limit) {
    // The caller's limit, the channel count and the allocated size are all tested before indexing,
    // so a channel number beyond any of them gives null.
    if (k < 1 || k > limit || k > out.ndllout || !out.dllout || !out.dllout->allocated() ||
        k > out.dllout->size(1))
        return nullptr;
    return &(*out.dllout)(k).ov.value;
}

// The forms by library number: "outvec" n k and "inpvec" n k.
source_type by_number(const dll_info_list_type& list, const sensor_type& s, bool outvec) {
    source_type src;
    // Parameters are stored as reals and rounded back to the library number n and channel k.
    const int n = input_tools::nint(s.params(1));
    const int k = input_tools::nint(s.params(2));
    // Tested before the list is indexed; an empty source makes the sensor show 0 and the "Empty"
    // texts.
    if (!list.dll_info.allocated() || n < 1 || n > list.count) return src;
    const dll_info_type& e = list.dll_info(n);
    if (e.kind == "tarvik_dll" && e.tarvik_dll) {
        const tarvik_dll_type& d = *e.tarvik_dll;
        src.value = outvec ? dllout_value(*d.output, k, d.output->nsensor) : element(d.input->vector, k, d.size_in);
    } else if (e.kind == "type2_dll" && e.type2_dll && e.type2_dll->update) {
        const type2_update_type& u = *e.type2_dll->update;
        src.value = outvec ? dllout_value(*u.output, k, u.output->nsensor) : element(u.input->vector, k, u.size_in);
    }
    const std::string vec = outvec ? "outvec" : "inpvec";
    // Filled in even when no value was found, but ctr_calc_output uses the texts only together
    // with a value.
    src.desc = "DLL :" + ffmt::i(n, 3) + " " + vec + " : " + ffmt::i(k, 3) + " " + std::string(trimmed(s.label));
    src.name = (outvec ? "DLL out " : "DLL inp ") + ffmt::i(n, 3) + ": " + ffmt::i(k, 3);
    return src;
}

// The forms by library name: "tarvik_dll" name vec k and "type2_dll" name vec k.
source_type by_name(const dll_info_list_type& list, const sensor_type& s, const std::string& form) {
    source_type src;
    const int k = input_tools::nint(s.params(1));
    // The look-up indexes the list without testing it, so an unallocated list is caught here and
    // treated like an unknown name.
    const int m = list.dll_info.allocated() ? dll_types::get_dll_number(list, s.words(3)) : -1;
    if (m < 1 || m > list.count) return src;
    const std::string vec(trimmed(s.words(4)));
    // ctr_output stores this word untested, so a wrong one is reported here, at each output step.
    if (vec != "outvec" && vec != "inpvec") {
        input_tools::log_text("*** ERROR *** Error in " + form +
                              " output command. Only \"outvec\" or \"inpvec\" available");
        return src;
    }
    const bool outvec = vec == "outvec";
    const dll_info_type& e = list.dll_info(m);
    const std::string name(trimmed(s.words(3)));
    const std::string label(trimmed(s.label));
    if (form == "tarvik_dll") {
        if (!e.tarvik_dll) return src;
        const tarvik_dll_type& d = *e.tarvik_dll;
        if (outvec) {
            const output_type& out = *d.output;
            // Reads the value of sensor k itself, where by_number takes entry k of dllout.
            if (k >= 1 && k <= d.size_out && k <= out.nsensor && out.sensor.allocated() && k <= out.sensor.size(1))
                src.value = &out.sensor(k).ov.value;
        } else {
            src.value = element(d.input->vector, k, d.size_in);
        }
        src.desc = "tarvik_dll :" + name + " " + vec + " : " + ffmt::i(k, 3) + " " + label;
        src.name = "DLL out " + ffmt::i(m, 3) + ": " + ffmt::i(k, 3);
    } else {
        if (!e.type2_dll || !e.type2_dll->update) return src;
        const type2_update_type& u = *e.type2_dll->update;
        // Takes the handed-over values from the array passed to the library, not from the output
        // object as by_number does.
        src.value = outvec ? element(u.outvec, k, u.output->nsensor) : element(u.input->vector, k, u.size_in);
        src.desc = name + " " + vec + " " + ffmt::i(k, 3) + " " + label;
        src.name = (outvec ? "DLL out " : "DLL inp ") + ffmt::i(m, 3) + ": " + ffmt::i(k, 3);
    }
    return src;
}

void empty_texts(output_value_type& ov) {
    if (blank(ov.desc)) ov.desc = " Empty";
    if (blank(ov.name)) ov.name = " Empty";
}

}  // namespace

void ctr_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    // The sensor is appended before the line is understood, so a refusal must take it off again.
    // The reference s holds only while the object does not grow.
    genout_tools::inc_output_sensor(object, 1);
    sensor_type& s = object.sensor(object.nsensor);
    s.words(1) = cut(word(words, 1), word_width);
    const std::string& kind = word(words, 2);
    double v[2] = {0.0, 0.0};
    if (kind == "outvec" || kind == "inpvec") {
        // Two numbers from word 3 on: "dll inpvec 2 5" stores library 2 and channel 5.
        genout_tools::get_parameters(words, 3, 2, v, masterfile);
        s.params(1) = v[0];
        s.params(2) = v[1];
    } else if (kind == "tarvik_dll" || kind == "type2_dll") {
        // The name and vector words come first, so the channel is word 5: "dll tarvik_dll name
        // inpvec 3" stores 3 in params(1).
        genout_tools::get_parameters(words, 5, 1, v, masterfile);
        s.params(1) = v[0];
    } else if (kind == "sensor_id") {
        s.words(2) = cut(kind, word_width);
        s.words(3) = cut(word(words, 3), word_width);
        // Selects which match to copy when several sensors share the identifier; without a fourth
        // word it is the first.
        s.params(2) = 1.0;
        if (words.nwords >= 4) {
            genout_tools::get_parameters(words, 4, 1, v, masterfile);
            s.params(2) = v[0];
        }
        // Leaves before the label and identifier are read, so those stay as the new sensor had
        // them.
        return;
    } else {
        input_tools::log_command_line_error(masterfile);
        input_tools::log_text("Output sensor neglected");
        // From here s refers to a removed sensor and must not be used.
        genout_tools::decr_output_sensor(object, 1);
        return;
    }
    genout_tools::get_label(words, s.label);
    genout_tools::get_id(words, s.id);
    s.words(2) = cut(kind, word_width);
    if (kind == "tarvik_dll" || kind == "type2_dll") {
        s.words(3) = cut(word(words, 3), word_width);
        s.words(4) = cut(word(words, 4), word_width);
    }
}

void ctr_output_init(const dll_info_list_type& list, output_type& object) {
    for (int i = 1; i <= object.nsensor; ++i) {
        sensor_type& s = object.sensor(i);
        // Done for each sensor of the object, also those of other groups; an existing record is
        // kept.
        if (s.work == nullptr) s.work = genout_tools::new_sensor_work();
        if (trimmed(s.words(1)) != "dll" || trimmed(s.words(2)) != "sensor_id") continue;

        const std::string id(trimmed(s.words(3)));
        const int m = input_tools::nint(s.params(2));
        int hits = 0;
        auto search = [&](farray<sensor_type, 1>& sensors, int count) {
            const int stored = sensors.allocated() ? sensors.size(1) : 0;
            for (int j = 1; j <= count && j <= stored; ++j) {
                if (trimmed(sensors(j).id) != id) continue;
                // The count runs on across all searches. With params(2) = 2 and one match in a
                // library and one in an output object, the second is linked. The pointer leads
                // into the sensor array, so growing that array later could leave it dangling.
                if (++hits == m) s.work->pout = &sensors(j).ov.value;
            }
        };
        // Order matters: libraries come before output objects, and changing it would change which
        // sensor a given occurrence number means.
        for (output_type* lib : dll_vars::library_outputs(list))
            if (lib != nullptr && lib->dllout) search(*lib->dllout, lib->ndllout);
        auto& outputs = genout_typesnvars::gloutputs;
        for (int k = 1; k <= outputs.count; ++k) search(outputs.output(k).sensor, outputs.output(k).nsensor);
        if (hits == 0) input_tools::log_text("*** ERROR *** dll_id sensor used, but " + id + " is not found");

        // Stays the value of a sensor for which no source was linked.
        s.ov.value = 0.0;
        empty_texts(s.ov);
        if (blank(s.ov.unit)) s.ov.unit = "-";
    }
}

void ctr_calc_output(const dll_info_list_type& list, std::string_view action, output_type& object) {
    for (int i = 1; i <= object.nsensor; ++i) {
        sensor_type& s = object.sensor(i);
        if (trimmed(s.words(1)) != "dll") continue;
        const std::string form(trimmed(s.words(2)));
        if (form == "sensor_id") {
            // Copies what the source holds at this moment, so the source has to be evaluated
            // earlier in the step for the copy to be current.
            if (s.work != nullptr && s.work->pout != nullptr) s.ov.value = *s.work->pout;
            genout_tools::put_output(i, s.ov, action, object);
            continue;
        }
        source_type src;
        if (form == "outvec" || form == "inpvec")
            src = by_number(list, s, form == "outvec");
        else if (form == "tarvik_dll" || form == "type2_dll")
            src = by_name(list, s, form);
        else
            continue;
        if (src.value != nullptr) {
            s.ov.value = *src.value;
            // Texts already present are kept, so those composed here are written once and not at
            // each step.
            if (blank(s.ov.desc)) s.ov.desc = cut(src.desc, desc_width);
            if (blank(s.ov.name)) s.ov.name = cut(src.name, name_width);
        } else {
            s.ov.value = 0.0;
            empty_texts(s.ov);
        }
        if (blank(s.ov.unit)) s.ov.unit = "-         ";
        genout_tools::put_output(i, s.ov, action, object);
    }
}

}  // namespace dll_output
