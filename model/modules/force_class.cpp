/*
 * Keeps base and library force elements in one ordered registry and sends each operation to the
 * kind an entry points at. The input reader creates the entry and its element, then passes the
 * sub-block lines to it. The update walks the registry and lets each element load its body. For
 * output, a sensor command asks the element for its number of outputs and reserves that many
 * consecutive sensors, which the calculation later fills as a group after finding the element
 * again by name.
 */
#include "model/modules/force_class.h"

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/force_base.h"
#include "model/modules/force_dll.h"
#include "utils/utils/string_utils.h"

namespace force_class {

namespace {

// The element that the lines of a sub-block go to; it stays from one force
// block to the next. 0: none yet.
int current = 0;

bool blank(std::string_view s) { return stringutils::trim_trailing_blanks(s).empty(); }

// The first entry whose element bears the name (trailing blanks ignored).
force_class_type* find_by_name(std::string_view name) {
    // Both sides are trimmed before they are compared. If two elements share a name, the one read
    // first is found and the later one cannot be reached by name.
    const std::string_view wanted = stringutils::trim_trailing_blanks(name);
    for (int k = 1; k <= force_data::nforce_classs; ++k) {
        std::string n;
        force_class_getname(force_data::force_classs(k), n);
        if (stringutils::trim_trailing_blanks(n) == wanted) return &force_data::force_classs(k);
    }
    return nullptr;
}

// Being noreturn, it lets callers use a pointer right after the null test that leads here.
[[noreturn]] void command_line_error(const masterfile_type* mf) {
    input_tools::log_at_line("*** ERROR ***  in command line ", mf);
    input_tools::stop_run();
}

}  // namespace

void force_class_add(force_class_type*& entry) {
    using namespace force_data;
    ++nforce_classs;
    const int n = nforce_classs;
    if (!force_classs.allocated()) {
        force_classs.allocate(10);
    } else if (n > force_classs.size(1)) {
        // The eleventh entry raises the capacity from 10 to 20. Entries may move, so pointers to
        // them should not be kept across an add; the number in id stays valid.
        force_classs.grow(force_classs.size(1) + 10);
    }
    entry = &force_classs(n);
    *entry = force_class_type{};
    entry->id = n;
}

void force_class_interpret_line(force_class_type& e, const command_words_type& words) {
    // Every dispatcher tests pb first and pd second, and an entry is given only one of them by the
    // reader. An entry with neither falls through without effect.
    if (e.pb != nullptr)
        force_base::force_base_interpret_line(*e.pb, words);
    else if (e.pd != nullptr)
        force_dll::force_dll_interpret_line(*e.pd, words);
}

void force_class_update(force_class_type& e, double time) {
    if (e.pb != nullptr)
        force_base::force_base_update(*e.pb, time);
    else if (e.pd != nullptr)
        force_dll::force_dll_update(*e.pd, time);
}

void force_class_apparent_stiffness(force_class_type& e, farray<double, 2>& matrix) {
    if (e.pb != nullptr)
        force_base::force_base_apparent_stiffness(*e.pb, matrix);
    else if (e.pd != nullptr)
        force_dll::force_dll_apparent_stiffness(*e.pd, matrix);
}

void force_class_apparent_damping(force_class_type& e, farray<double, 2>& matrix) {
    if (e.pb != nullptr)
        force_base::force_base_apparent_damping(*e.pb, matrix);
    else if (e.pd != nullptr)
        force_dll::force_dll_apparent_damping(*e.pd, matrix);
}

void force_class_output(force_class_type& e) {
    if (e.pb != nullptr)
        force_base::force_base_output(*e.pb);
    else if (e.pd != nullptr)
        force_dll::force_dll_output(*e.pd);
}

// For an entry without a kind the name is left as the caller passed it, which is why find_by_name
// starts each pass with a fresh string.
void force_class_getname(const force_class_type& e, std::string& name) {
    if (e.pb != nullptr)
        force_base::force_base_getname(*e.pb, name);
    else if (e.pd != nullptr)
        force_dll::force_dll_getname(*e.pd, name);
}

// The pointer is borrowed: a base element lives in force_bases, and the record of a library
// element is owned by that element.
force_base_type* force_class_getbase(force_class_type& e) {
    if (e.pb != nullptr) return e.pb;
    if (e.pd != nullptr) return e.pd->base.get();
    return nullptr;
}

void force_class_dump(const force_class_type& e) {
    if (e.pb != nullptr)
        force_base::force_base_dump(*e.pb);
    else if (e.pd != nullptr)
        force_dll::force_dll_dump(*e.pd);
}

// For an entry without a kind this returns to the caller, whereas a base element ends the run
// here.
void force_class_error(const force_class_type& e, std::string_view message) {
    if (e.pb != nullptr)
        force_base::force_base_error(*e.pb, message);
    else if (e.pd != nullptr)
        force_dll::force_dll_error(*e.pd, message);
}

void force_class_initialise(force_class_type& e) {
    if (e.pb != nullptr)
        force_base::force_base_initialise(*e.pb);
    else if (e.pd != nullptr)
        force_dll::force_dll_initialise(*e.pd);
}

void force_class_input(masterfile_type*& mf) {
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string w1(stringutils::trim_trailing_blanks(input_tools::word(words, 1)));
        const std::string w2(stringutils::trim_trailing_blanks(input_tools::word(words, 2)));
        if (w1 == "exit") command_line_error(mf);
        // The second word alone selects the kind, and it is tested before the "end" of the block.
        if (w2 == "base" || w2 == "dll") {
            force_class_type* e = nullptr;
            // The entry is added before its element, so while the element list grows the new entry
            // still has null pointers and is not counted among the references to renew.
            force_class_add(e);
            current = e->id;
            // The kind's storage may move the registry's references; the
            // entry is reached again by its number.
            if (w2 == "base") {
                force_base_type* pb = nullptr;
                force_base::force_base_add(pb);
                force_data::force_classs(current).pb = pb;
            } else {
                force_dll_type* pd = nullptr;
                force_dll::force_dll_add(pd);
                force_data::force_classs(current).pd = pd;
            }
        } else if (w2.empty()) {
            // A line with fewer than two words is skipped, so a bare "end" at this level does not
            // close the block; it takes an "end" with a second word.
            continue;
        } else if (w1 == "end") {
            return;
        } else if (current == 0) {
            // A sub-block of no kind with no element read before it.
            command_line_error(mf);
        }
        // A sub-block whose second word is neither kind also arrives here and adds nothing: its
        // lines go to the element added last, even one from an earlier force block.
        for (;;) {
            input_tools::next_line(mf, line, words);
            const std::string s1(stringutils::trim_trailing_blanks(input_tools::word(words, 1)));
            if (s1 == "exit") command_line_error(mf);
            // Inside a sub-block the first word is enough to close it, whatever follows.
            if (s1 == "end") break;
            force_class_interpret_line(force_data::force_classs(current), words);
        }
    }
}

void force_class_update_all(double time) {
    for (int k = 1; k <= force_data::nforce_classs; ++k) force_class_update(force_data::force_classs(k), time);
}

void force_class_output_def(const command_words_type& words, const masterfile_type* mf, output_type& output) {
    if (force_data::nforce_classs == 0) {
        input_tools::log_text("*** ERROR *** Force module sensor used before defined");
        input_tools::log_text("Make sure Force module is written earlier in input file than where its sensor is used");
        command_line_error(mf);
    }
    force_class_type* e = find_by_name(input_tools::word(words, 2));
    if (e == nullptr) command_line_error(mf);
    force_base_type* base = force_class_getbase(*e);
    if (base == nullptr) command_line_error(mf);
    // The count is cleared before the element is asked, so a value left by an earlier call cannot
    // pass for an answer.
    base->nout = 0;
    force_class_output(*e);
    const int nout = base->nout;
    if (nout < 1) command_line_error(mf);
    // The count before the increase marks where the new sensors start: with 4 sensors present and
    // 3 outputs, sensors 5 to 7 are filled.
    const int m = output.nsensor;
    genout_tools::inc_output_sensor(output, nout);
    std::string label, id;
    genout_tools::get_label(words, label);
    genout_tools::get_id(words, id);
    for (int k = m + 1; k <= m + nout; ++k) {
        sensor_type& s = output.sensor(k);
        s.words(1) = input_tools::cut(input_tools::word(words, 1), genout_typesnvars::sensor_word_length);
        // This cut name is what force_class_output_calc searches with later, so a name longer than
        // the sensor word is not found again.
        s.words(2) = input_tools::cut(input_tools::word(words, 2), genout_typesnvars::sensor_word_length);
        s.label = label;
        s.id = id;
    }
    int status = 0;
    // The span covers only the sensors just added, so the only and exclude options of this command
    // leave earlier sensors alone.
    genout_tools::get_only_exclude(words, std::span<sensor_type>(&output.sensor(m + 1), static_cast<std::size_t>(nout)),
                                   status);
    if (status != 0) command_line_error(mf);
}

void force_class_output_calc(std::string_view status, output_type& output) {
    int i = 1;
    while (i <= output.nsensor) {
        if (stringutils::trim_trailing_blanks(output.sensor(i).words(1)) != "force") {
            ++i;
            continue;
        }
        const std::string name(stringutils::trim_trailing_blanks(output.sensor(i).words(2)));
        force_class_type* e = find_by_name(name);
        if (e == nullptr) {
            // The element is not found (its name may be longer than the
            // sensor keeps): the sensor is passed over.
            ++i;
            continue;
        }
        // The element is evaluated once for the whole group of sensors, not once per sensor.
        force_class_output(*e);
        const force_base_type* base = force_class_getbase(*e);
        // The count is limited to the size of the output array, so the loop below cannot read past
        // it.
        const int nout = base != nullptr && base->out.allocated() ? std::min(base->nout, base->out.size(1)) : 0;
        if (nout < 1) {
            ++i;
            continue;
        }
        // Sensor and output advance together, relying on the consecutive layout made by
        // force_class_output_def. A group at sensors 5 to 7 leaves i at 8, where the outer loop
        // goes on.
        for (int j = 1; j <= nout && i <= output.nsensor; ++j, ++i) {
            sensor_type& s = output.sensor(i);
            s.ov.value = base->out(j);
            const std::string number = ffmt::i(j, 4);
            // Texts are filled in only while blank, so they are built on the first pass and a text
            // set elsewhere is kept.
            if (blank(s.ov.desc))
                s.ov.desc = input_tools::cut("FORCE " + name + number + " " +
                                                 std::string(stringutils::trim_trailing_blanks(base->outlabel(j))),
                                             512);
            if (blank(s.ov.name)) s.ov.name = input_tools::cut("FORCE " + name + number, 30);
            if (blank(s.ov.unit)) s.ov.unit = "?";
            // An excluded sensor still takes its place in the group and receives its value; only
            // the writing is skipped.
            if (!s.excluded) genout_tools::put_output(i, s.ov, status, output);
        }
    }
}

void reset_state() {
    current = 0;
}

}  // namespace force_class
