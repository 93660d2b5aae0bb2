/*
 * Reads the constraint block, builds the constraints from it and routes constraint outputs and
 * actions to the bearing kind they name. constraint_input passes each inner block to the reader of
 * its kind, which fills one new record; constraint_init later hands the collected records to the
 * set-up routine of each kind. The helpers in detail give the kinds a common way to read lines,
 * report errors, find bodies and append constraints. They share one set of words and numbers, so
 * values must be copied out before the next line or number is read. Output and action lines are
 * matched on their second word.
 */
#include "model/topologi/topologi_constraint.h"

#include <string>

#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/constraint.h"
#include "model/modules/pitchsensor.h"
#include "model/modules/structur.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_constraint_bearing1.h"
#include "model/topologi/topologi_constraint_bearing2.h"
#include "model/topologi/topologi_constraint_bearing3.h"
#include "model/topologi/topologi_constraint_bearing4.h"
#include "model/topologi/topologi_constraint_bearing5.h"
#include "model/topologi/topologi_constraint_detail.h"
#include "model/topologi/topologi_input_checks.h"
#include "model/topologi/topologi_constraint_dll.h"
#include "model/topologi/topologi_constraint_fix0.h"
#include "model/topologi/topologi_constraint_fix1.h"
#include "model/topologi/topologi_constraint_fix2.h"
#include "model/topologi/topologi_constraint_fix3.h"
#include "model/topologi/topologi_constraint_fix4.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "utils/utils/string_utils.h"

namespace topologi_constraint {

// ---- Shared line handling and set-up steps ------------------------------------

namespace detail {

namespace {
line_type line;
}  // namespace

// Shared by everything that reads through detail: next_command replaces words, and numbers and
// number overwrite rea from its first element on.
command_words_type words;
fixed_array<double, 50> rea{};

// Moves to the next line and returns its first word. The result is a reference that may point into
// words, so a caller that reads further lines while still using it needs a copy.
const std::string& next_command(masterfile_type*& mf) {
    input_tools::next_line(mf, line, words);
    return word(1);
}

const std::string& word(int i) { return input_tools::word(words, i); }

// Converts n words starting at word first into rea(1) to rea(n). The index restarts at 1:
// numbers(2, 4, mf) puts words 2 to 5 into rea(1) to rea(4).
void numbers(int first, int n, const masterfile_type* mf) { genout_tools::get_parameters(words, first, n, rea, mf); }

double number(int i, const masterfile_type* mf) {
    numbers(i, 1, mf);
    return rea(1);
}

// Expects the main body's name in word 2 and the node in word 3. The word "last" is turned into
// the node count of that main body at once, so the main body must already have been read;
// topologi_input ensures this by refusing main bodies after a constraint block. A number is passed
// on without a range check here, and find_body ends the run if it leads to no body.
int mbdy_node(const masterfile_type* mf) {
    if (word(3) == "last") return topologi_mainbody_typesnvars::get_main_body_input_by_name(word(2)).nnodes;
    return input_tools::trunc_int(number(3, mf));
}

void log_command_line_error(const masterfile_type* mf) {
    input_tools::log_at_line("*** ERROR ***  in command line ", mf);
}

void command_line_error(const masterfile_type* mf) {
    log_command_line_error(mf);
    input_tools::stop_run();
}

// The place in the file is logged before the reason, so the two lines read as one message. Callers
// rely on this not returning, for instance when they use a pointer they have just tested for null.
void command_line_error(const masterfile_type* mf, const std::string& why) {
    log_command_line_error(mf);
    input_tools::log_text("*** ERROR *** " + why);
    input_tools::stop_run();
}

void unknown_command(const masterfile_type* mf, std::string_view block, std::string_view commands) {
    log_command_line_error(mf);
    topologi_input_checks::log_unknown_command(word(1), block, commands);
    input_tools::stop_run();
}

// Returns only for a complete block, so a reader that calls this last never hands back a record
// that lacks a needed command.
void end_of_block(bool complete, std::string_view kind) {
    if (complete) {
        input_tools::log_text(std::string(kind) + " constraint input commands read with succes");
        return;
    }
    input_tools::log_text("*** ERROR *** Not all needed " + std::string(kind) + " constraint commands present - error");
    input_tools::stop_run();
}

// Reads the frame code from word 2 and the axis from words 3 to 5. frame and vector are written
// only after both checks have passed.
void bearing_vector(const masterfile_type* mf, int& frame, vec3& vector, double min_length) {
    numbers(2, 4, mf);
    const int f = input_tools::nint(rea(1));
    const vec3 v{rea(2), rea(3), rea(4)};
    // A negative min_length refuses nothing but an exact zero vector; otherwise a length up to and
    // including min_length is refused. The axis (0, 0, 0.001) passes with min_length -1 but not
    // with 0.01.
    const bool zero = min_length < 0.0 ? v(1) == 0.0 && v(2) == 0.0 && v(3) == 0.0
                                       : utils::vec3_length(v) <= min_length;
    // An axis in no known frame, or of no length, gives no bearing.
    if (f < 0 || f > 2)
        command_line_error(mf, "The bearing_vector frame code " + topologi_input_checks::quoted(word(2)) +
                                   " is not 0, 1 or 2 (global, body1 or body2 frame expected)");
    if (zero)
        command_line_error(mf, "The bearing_vector axis " + word(3) + " " + word(4) + " " + word(5) +
                                   " has no length (a direction expected)");
    frame = f;
    vector = v;
}

// Looks up the body and its node for node n of a named main body, and guarantees the caller a body
// that is not null. Trailing blanks of the name are dropped first, and any nonzero choice is
// passed on as true.
void find_body(std::string_view name, int n, int choice, body_type*& body, int& nodenr) {
    topologi_mainbody_typesnvars::get_bodynnode_by_mbdy_namennode(stringutils::trim_trailing_blanks(name), n,
                                                                   choice != 0, body, nodenr);
    // Nothing is built on a node that lies on no body: the look-up has
    // named it.
    if (body == nullptr) input_tools::stop_run();
}

// Appends one constraint of the given code and returns it. The new one is the last in the array,
// at ncstr, which the growing step must have counted already. Finish with the reference before
// asking for another, since the next call grows the same array.
constraint_type& new_constraint(structur_type& structure, int code) {
    structur::inc_constraint_array(structure);
    constraint_type& c = structure.cstr(structure.ncstr);
    constraint::constraint_create(c, code);
    return c;
}

// Turns a bearing axis into global coordinates and derives two further vectors from it. Frame 0 is
// taken as it is; frame 1 uses the matrix of b1 and any other value that of b2, which relies on
// bearing_vector having let through only 0, 1 and 2.
void bearing_axes(int frame, const vec3& vector, const body_type& b1, const body_type& b2, vec3& n, vec3& r1,
                  vec3& r2) {
    if (frame == 0) {
        n = vector;
    } else {
        const farray<double, 2>& a = frame == 1 ? b1.amat : b2.amat;
        // This is the product of the matrix and the vector, so the axis (0, 0, 1) gives the third
        // column of amat. n and vector must be different objects, because n(1) is overwritten
        // before vector(1) is used for n(2).
        for (int i = 1; i <= 3; ++i) n(i) = a(i, 1) * vector(1) + a(i, 2) * vector(2) + a(i, 3) * vector(3);
    }
    utils::get_two_plane_vectors(n, r1, r2);
}

// Makes one complete constraint between two nodes. Bodies, nodes and fix values have to be in
// place before constraint_initialise, which works on the filled record; the disable and enable
// times are set after it.
void two_body_constraint(structur_type& structure, int code, body_type* b1, int node1, body_type* b2, int node2,
                         std::initializer_list<double> fix, double disable_at, double enable_at) {
    constraint_type& c = new_constraint(structure, code);
    c.body(1).b = b1;
    c.body(2).b = b2;
    c.node(1) = node1;
    c.node(2) = node2;
    int k = 1;
    // The values go into fix(1) onwards in list order. An empty list leaves fix as
    // constraint_create made it.
    for (double v : fix) c.fix(k++) = v;
    constraint::constraint_initialise(c);
    c.disable_at = disable_at;
    c.enable_at = enable_at;
}

// Builds a hinge from three constraints: one of code 4 without fix values, and two of code 6, one
// for each of r1 and r2. Both of the latter carry their own vector in fix(1) to fix(3) and the
// shared axis n in fix(4) to fix(6). All three get the same nodes and the same times, so the hinge
// is switched off and on as a whole.
void bearing_hinge(structur_type& structure, body_type* b1, int node1, body_type* b2, int node2, const vec3& n,
                   const vec3& r1, const vec3& r2, double disable_at, double enable_at) {
    two_body_constraint(structure, 4, b1, node1, b2, node2, {}, disable_at, enable_at);
    two_body_constraint(structure, 6, b1, node1, b2, node2, {r1(1), r1(2), r1(3), n(1), n(2), n(3)}, disable_at,
                        enable_at);
    two_body_constraint(structure, 6, b1, node1, b2, node2, {r2(1), r2(2), r2(3), n(1), n(2), n(3)}, disable_at,
                        enable_at);
}

// Registers a sensor between the two nodes of a bearing. pitchsensor_add must set ps, and all
// fields are filled before pitchsensor_initialise is called on the record.
void add_bearing_sensor(std::string_view name, const vec3& axis, body_type* b1, int node1, body_type* b2, int node2,
                        double offset) {
    pitchsensor_type* ps = nullptr;
    pitchsensor::pitchsensor_add(ps);
    ps->name = input_tools::cut(stringutils::trim_trailing_blanks(name), 256);
    ps->axis = axis;
    ps->body1 = b1;
    ps->node1 = node1;
    ps->body2 = b2;
    ps->node2 = node2;
    ps->offset = offset;
    pitchsensor::pitchsensor_initialise(*ps);
}

}  // namespace detail

// ---- Sub-block reader ---------------------------------------------------------------

namespace {

using topologi_typesnvars::constraint_input_type;

// Grows the kind's list by one record, counts it and reads its block.
template <class R>
void read_kind(masterfile_type*& mf, farray<R, 1>& list, int& count, void (*inc)(farray<R, 1>&),
               void (*reader)(masterfile_type*&, R&)) {
    // The list grows before the count goes up, so list(count) is the new record. This holds only
    // while count equals the length of the list; growing the list anywhere else without counting
    // would send the block into the wrong record.
    inc(list);
    ++count;
    reader(mf, list(count));
}

// The inner block named by word 2 of a "begin" line; false for a word that
// names no kind.
bool read_inner_block(std::string_view kind, masterfile_type*& mf, constraint_input_type& c) {
    namespace f0 = topologi_constraint_fix0;
    namespace f1 = topologi_constraint_fix1;
    namespace f2 = topologi_constraint_fix2;
    namespace f3 = topologi_constraint_fix3;
    namespace f4 = topologi_constraint_fix4;
    namespace b1 = topologi_constraint_bearing1;
    namespace b2 = topologi_constraint_bearing2;
    namespace b3 = topologi_constraint_bearing3;
    namespace b4 = topologi_constraint_bearing4;
    namespace b5 = topologi_constraint_bearing5;
    // The inc and reader routines of a kind must be given with the list and the count of the same
    // kind. A new kind also needs its line in constraint_init and its name in the error text of
    // constraint_input.
    if (kind == "fix0")
        read_kind(mf, c.ctr_fix0_input, c.nctr_fix0, f0::inc_constraint_fix0, f0::constraint_fix0_input);
    else if (kind == "fix1")
        read_kind(mf, c.ctr_fix1_input, c.nctr_fix1, f1::inc_constraint_fix1, f1::constraint_fix1_input);
    else if (kind == "fix2")
        read_kind(mf, c.ctr_fix2_input, c.nctr_fix2, f2::inc_constraint_fix2, f2::constraint_fix2_input);
    else if (kind == "fix3")
        read_kind(mf, c.ctr_fix3_input, c.nctr_fix3, f3::inc_constraint_fix3, f3::constraint_fix3_input);
    else if (kind == "fix4")
        read_kind(mf, c.ctr_fix4_input, c.nctr_fix4, f4::inc_constraint_fix4, f4::constraint_fix4_input);
    else if (kind == "bearing1")
        read_kind(mf, c.ctr_bea1_input, c.nctr_bea1, b1::inc_constraint_bea1, b1::constraint_bea1_input);
    else if (kind == "bearing2")
        read_kind(mf, c.ctr_bea2_input, c.nctr_bea2, b2::inc_constraint_bea2, b2::constraint_bea2_input);
    else if (kind == "bearing3")
        read_kind(mf, c.ctr_bea3_input, c.nctr_bea3, b3::inc_constraint_bea3, b3::constraint_bea3_input);
    else if (kind == "bearing4")
        read_kind(mf, c.ctr_bea4_input, c.nctr_bea4, b4::inc_constraint_bea4, b4::constraint_bea4_input);
    else if (kind == "bearing5")
        read_kind(mf, c.ctr_bea5_input, c.nctr_bea5, b5::inc_constraint_bea5, b5::constraint_bea5_input);
    else if (kind == "dll") {
        // These records live in a global list rather than in c, and have no count of their own
        // there. The newest one is therefore found at the upper bound of the list.
        auto& dlls = topologi_constraint_dll::constraint_dlls;
        topologi_constraint_dll::constraint_dll_inc(dlls);
        topologi_constraint_dll::constraint_dll_input(mf, dlls(dlls.ubound(1)));
    } else
        return false;
    return true;
}

}  // namespace

// Runs until the end line of the constraint block. Every inner reader has to consume its own end
// line, or that line would be taken here as the end of the whole block. Repeated constraint blocks
// add to the same cinput, since nothing is cleared on entry.
void constraint_input(masterfile_type*& masterfile, topologi_typesnvars::constraint_input_type& cinput) {
    using detail::word;
    for (;;) {
        // Copied rather than referenced, because inner readers that use next_command replace the
        // shared words while this turn of the loop is still running. The same goes for w2 below.
        const std::string w1 = detail::next_command(masterfile);
        if (w1 == "begin") {
            const std::string w2 = word(2);
            // A begin line without a kind is passed over, like a blank line.
            if (w2.empty() || read_inner_block(w2, masterfile, cinput)) continue;
            input_tools::log_at_line(
                "*** ERROR *** Unknown begin command in topologi constraint. Line number: ", masterfile);
            topologi_input_checks::log_unknown_command(
                w2, "constraint block as a sub-block",
                "fix0, fix1, fix2, fix3, fix4, bearing1, bearing2, bearing3, bearing4, bearing5 or dll");
            input_tools::stop_run();
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            input_tools::log_text("constraint input commands read with succes");
            return;
        } else {
            // This ends the run, also for the word "exit" that topologi_input treats as the end of
            // the model file, so a missing end line cannot keep the loop going.
            detail::unknown_command(masterfile, "constraint block", "begin or end");
        }
    }
}

// ---- Set-up ------------------------------------------------------------------------------

void constraint_init(structur_type& structure, topologi_typesnvars::constraint_input_type& c) {
    // Set-up goes by kind, not by the order in the file: a bearing1 block written before a fix0
    // block is still set up after it. Constraints appended through new_constraint are numbered in
    // this order, so moving a line here renumbers them.
    if (c.nctr_fix0 >= 1) topologi_constraint_fix0::constraint_fix0_init(structure, c.ctr_fix0_input, c.nctr_fix0);
    if (c.nctr_fix1 >= 1) topologi_constraint_fix1::constraint_fix1_init(structure, c.ctr_fix1_input, c.nctr_fix1);
    if (c.nctr_fix2 >= 1) topologi_constraint_fix2::constraint_fix2_init(structure, c.ctr_fix2_input, c.nctr_fix2);
    if (c.nctr_fix3 >= 1) topologi_constraint_fix3::constraint_fix3_init(structure, c.ctr_fix3_input, c.nctr_fix3);
    if (c.nctr_fix4 >= 1) topologi_constraint_fix4::constraint_fix4_init(structure, c.ctr_fix4_input, c.nctr_fix4);
    if (c.nctr_bea1 >= 1)
        topologi_constraint_bearing1::constraint_bea1_init(structure, c.ctr_bea1_input, c.nctr_bea1);
    if (c.nctr_bea2 >= 1)
        topologi_constraint_bearing2::constraint_bea2_init(structure, c.ctr_bea2_input, c.nctr_bea2);
    if (c.nctr_bea3 >= 1)
        topologi_constraint_bearing3::constraint_bea3_init(structure, c.ctr_bea3_input, c.nctr_bea3);
    if (c.nctr_bea4 >= 1)
        topologi_constraint_bearing4::constraint_bea4_init(structure, c.ctr_bea4_input, c.nctr_bea4);
    if (c.nctr_bea5 >= 1)
        topologi_constraint_bearing5::constraint_bea5_init(structure, c.ctr_bea5_input, c.nctr_bea5);
    auto& dlls = topologi_constraint_dll::constraint_dlls;
    // The count comes from the list itself and is passed on even when no dll block was read.
    topologi_constraint_dll::constraint_dll_init(structure, dlls, topologi_constraint_dll::constraint_dll_count(dlls));
}

// ---- Output and action commands -------------------------------------------------------

namespace {

using output_def_proc = void (*)(const command_words_type&, const masterfile_type*, output_type&, bool);
using output_calc_proc = void (*)(int&, std::string_view, output_type&);

// Links the second word of an output line to the two routines that serve it: def takes in the line
// while the file is read, calc later works on the sensors and moves the sensor index on.
struct bearing_family {
    std::string_view word;
    output_def_proc def;
    output_calc_proc calc;
};

// Only the plain words are listed; family_of adds the "_offset" form. A new bearing kind with
// outputs needs just a row here for both output routines to find it.
const bearing_family families[] = {
    {"bearing1", topologi_constraint_bearing1::bearing1_output_def, topologi_constraint_bearing1::bearing1_output_calc},
    {"bearing2", topologi_constraint_bearing2::bearing2_output_def, topologi_constraint_bearing2::bearing2_output_calc},
    {"bearing3", topologi_constraint_bearing3::bearing3_output_def, topologi_constraint_bearing3::bearing3_output_calc},
    {"bearing4", topologi_constraint_bearing4::bearing4_output_def, topologi_constraint_bearing4::bearing4_output_calc},
    {"bearing5", topologi_constraint_bearing5::bearing5_output_def, topologi_constraint_bearing5::bearing5_output_calc},
};

// The family of a second word, plain or with "_offset"; null for none.
const bearing_family* family_of(std::string_view w, bool& with_offset) {
    for (const bearing_family& f : families) {
        if (w == f.word) {
            with_offset = false;
            return &f;
        }
        // The length is compared first, which also keeps substr within the word. "bearing1_offset"
        // has 8 + 7 = 15 characters and matches, while "bearing1_off" has 12 and is refused.
        if (w.size() == f.word.size() + 7 && w.substr(0, f.word.size()) == f.word &&
            w.substr(f.word.size()) == "_offset") {
            with_offset = true;
            return &f;
        }
    }
    return nullptr;
}

}  // namespace

// Finds the family from word 2 and leaves the rest of the line to it, telling it whether the
// "_offset" form was used. An unknown word ends the run, so f is not null at the call.
void constraint_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    bool with_offset = false;
    const bearing_family* f = family_of(stringutils::trim_trailing_blanks(input_tools::word(words, 2)), with_offset);
    if (f == nullptr)
        detail::command_line_error(masterfile, topologi_input_checks::quoted(input_tools::word(words, 2)) +
                                                   " is not a constraint output (bearing1 to bearing5, plain or "
                                                   "with _offset, expected)");
    f->def(words, masterfile, object, with_offset);
}

// Walks through all sensors of the object and lets the bearing families handle theirs. The step is
// not fixed: other sensors are passed one at a time, while calc receives i by reference and moves
// it past the sensors it has dealt with.
void constraint_output_calc(std::string_view status, output_type& object) {
    if (object.nsensor < 1) return;
    int i = 1;
    while (i <= object.nsensor) {
        const sensor_type& s = object.sensor(i);
        bool with_offset = false;
        // Word 1 is checked first, so a sensor of another type whose second word happens to be
        // "bearing1" is not taken for a constraint output. The offset flag is not used further, as
        // calc has no argument for it.
        const bearing_family* f = stringutils::trim_trailing_blanks(s.words(1)) == "constraint"
                                      ? family_of(stringutils::trim_trailing_blanks(s.words(2)), with_offset)
                                      : nullptr;
        if (f == nullptr) {
            ++i;
            continue;
        }
        const int first = i;
        f->calc(i, status, object);
        // A pair without a known variant is left as it is, and passed.
        if (i == first) i += 2;
    }
}

// Actions exist for bearing2 and bearing3 only, and the word must match exactly; the "_offset"
// form known from outputs ends the run here.
void constraint_action_def(const command_words_type& words, const masterfile_type* masterfile,
                           action_list_type& actions) {
    const std::string_view w2 = stringutils::trim_trailing_blanks(input_tools::word(words, 2));
    if (w2 == "bearing2")
        topologi_constraint_bearing2::bearing2_action_def(words, masterfile, actions);
    else if (w2 == "bearing3")
        topologi_constraint_bearing3::bearing3_action_def(words, masterfile, actions);
    else
        detail::command_line_error(masterfile, topologi_input_checks::quoted(w2) +
                                                   " is not a constraint action (bearing2 or bearing3 expected)");
}

// Passes the value to the kind named in the second word of the stored action. Other words are
// silently ignored, since the list may be asked about an index that constraint_action_def did not
// fill.
void constraint_action_calc(int index, const action_list_type& actions, double value) {
    const std::string_view w2 = stringutils::trim_trailing_blanks(actions.sensor(index).words(2));
    if (w2 == "bearing2")
        topologi_constraint_bearing2::bearing2_action_calc(index, actions, value);
    else if (w2 == "bearing3")
        topologi_constraint_bearing3::bearing3_action_calc(index, actions, value);
}

}  // namespace topologi_constraint
