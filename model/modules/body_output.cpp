/*
 * Turns output lines of kind "body" into channels of an output object and later computes the
 * values of these channels. body_output_def appends a group of channels for one line and keeps its
 * words and numbers on the first of them, the head. body_output_calc walks the channels,
 * recognises a head by its stored words and calls the evaluator of its kind, which sets value and
 * texts and passes them to genout_tools::put_output. The table kinds ties both together: the
 * number of channels appended for a line is also the step to the next head.
 */
#include "model/modules/body_output.h"

#include <string>

#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body.h"
#include "model/modules/handle.h"
#include "model/modules/pitchsensor.h"
#include "string_utils.h"

namespace body_output {

namespace {

using input_tools::cut;
using input_tools::word;

constexpr std::size_t keyword_width = genout_typesnvars::sensor_word_length;
constexpr std::size_t desc_width = 512;
constexpr std::size_t name_width = 30;
constexpr std::size_t unit_width = 10;

bool blank(std::string_view s) { return stringutils::trim_trailing_blanks(s).empty(); }

// A text in a field of w characters: its first w characters, blank-padded.
std::string left_field(std::string_view s, std::size_t w) {
    std::string t = cut(s, w);
    t.resize(w, ' ');
    return t;
}

// A channel text is written once: a text that the channel already holds,
// from its definition or from an earlier step, is kept.
void fill_text(std::string& field, std::string_view text, std::size_t width) {
    if (blank(field)) field = cut(stringutils::trim_trailing_blanks(text), width);
}

// Each text is decided by itself: a channel whose definition gave only a name keeps that name and
// still receives a description and a unit.
void fill_texts(output_value_type& ov, std::string_view desc, std::string_view name, std::string_view unit) {
    fill_text(ov.desc, desc, desc_width);
    fill_text(ov.name, name, name_width);
    fill_text(ov.unit, unit, unit_width);
}

// A channel with nothing to report: value 0 and the "Empty" texts.
void empty_fill(output_value_type& ov, std::string_view unit) {
    ov.value = 0.0;
    fill_texts(ov, " Empty", " Empty", unit);
}

// Empty fill of n channels from sensor i on, each handed on.
void empty_channels(int i, int n, std::string_view unit, std::string_view status, output_type& object) {
    for (int k = 0; k < n; ++k) {
        output_value_type& ov = object.sensor(i + k).ov;
        empty_fill(ov, unit);
        genout_tools::put_output(i + k, ov, status, object);
    }
}

// ---- Definition of one line --------------------------------------------------

// Numbers of a kind on its line: first word and count; channels of the line.
struct kind_layout {
    const char* kind;
    // Position of the first number on the line, counted from 1 with "body" as word 1 and the kind
    // as word 2; it is 0 and not used where nparams is 0.
    int first;
    int nparams;
    int nchannels;
};

// For forcevec the words 3 to 6 become params(1) to params(4) and the line yields 3 channels. For
// node_state the numbers start at word 5, since words 3 and 4 hold the state and the body name. A
// new row also needs its own branch in body_output_calc, where a kind that no earlier test names
// is evaluated as a node state.
constexpr kind_layout kinds[] = {
    {"forcevec", 3, 4, 3},   {"momentvec", 3, 4, 3},     {"node_defl", 3, 4, 3},
    {"node_rot", 3, 4, 3},   {"pitchangle", 3, 2, 1},    {"pitchspeed", 3, 2, 1},
    {"tmp_gen_speed", 0, 0, 1}, {"tower_reaction", 0, 0, 6}, {"node_state", 5, 3, 3},
};

// The match is exact, so a kind with trailing blanks is not found. The pointer refers to the
// constant table and stays valid; null means that the kind is unknown.
const kind_layout* find_kind(std::string_view kind) {
    for (const kind_layout& k : kinds)
        if (kind == k.kind) return &k;
    return nullptr;
}

// ---- Evaluation ------------------------------------------------------------------

// Section forces and moments, node deflections and rotations: one body
// service call per line, three channels in the chosen frame.
void node_kind(const std::string& kind, int i, const structur_type* structure, std::string_view status,
               output_type& object) {
    const int b = input_tools::trunc_int(object.sensor(i).params(1));
    const int e = input_tools::trunc_int(object.sensor(i).params(2));
    const int n = input_tools::trunc_int(object.sensor(i).params(3));
    const int icoord = input_tools::trunc_int(object.sensor(i).params(4));
    // A null structure counts as having no bodies, so the range test below rejects each b before
    // the pointer is used.
    const int nbody = structure != nullptr ? structure->nbody : 0;
    // The order matters: b is checked before structure->body(b) is read for its element count. A
    // line that fails still reports its three channels, as zeros.
    if (b < 1 || b > nbody || e < 1 || e > structure->body(b).nelem) {
        empty_channels(i, 3, "-", status, object);
        return;
    }
    const body_type& body = structure->body(b);
    const body_element_type& elem = body.elem(e);
    // Description text, component labels, divisor and unit of each kind.
    struct node_kind_text {
        const char* text;
        const char* adof[3];
        double divisor;
        const char* unit;
    };
    // The divisor brings the loads to kilo units: a force of 12500 is reported as 12.5 kN.
    // Deflections and rotations pass unchanged with divisor 1.
    static const node_kind_text force{"Section Force ", {"Fx", "Fy", "Fz"}, 1000.0, "kN"};
    static const node_kind_text moment{"Section Moment", {"Mx", "My", "Mz"}, 1000.0, "kNm"};
    static const node_kind_text defl{"Node deflection", {"ux", "uy", "uz"}, 1.0, "m"};
    static const node_kind_text rot{"Node rotation", {"tx", "ty", "tz"}, 1.0, "rad"};
    vec3 v;
    const node_kind_text* t = nullptr;
    if (kind == "forcevec") {
        body::body_get_node_forces(body, elem, n, icoord, v);
        t = &force;
    } else if (kind == "momentvec") {
        body::body_get_node_moments(body, elem, n, icoord, v);
        t = &moment;
    } else if (kind == "node_defl") {
        body::body_get_node_dofs_defl(body, elem, n, icoord, v);
        t = &defl;
    } else {
        body::body_get_node_dofs_rot(body, elem, n, icoord, v);
        t = &rot;
    }
    for (int k = 1; k <= 3; ++k) {
        std::string csys;
        // The labels must agree with to_axes in body_queries.cpp, which picks the axes by the same
        // code. Each label has 7 characters, which keeps the texts after it aligned.
        if (icoord == 1) {
            csys = "Body   ";
        } else if (icoord == 2) {
            csys = "Global ";
        } else if (icoord == 3) {
            csys = "Element";
        } else {
            // The body service gave body-frame values.
            csys = "Body   ";
            input_tools::log_text("*** ERROR ***  in coordinates system, output body " + kind);
        }
        const std::string comp = t->adof[k - 1];
        output_value_type& ov = object.sensor(i + k - 1).ov;
        ov.value = v(k) / t->divisor;
        const std::string desc = t->text + comp + " " + csys + " B " + ffmt::i(b, 4) + " E " + ffmt::i(e, 4) + " N " +
                                 ffmt::i(n, 4);
        const std::string name = kind == "forcevec" || kind == "momentvec"
                                     ? "B" + ffmt::i(b, 2) + "E" + ffmt::i(e, 2) + comp + "Coo:" + csys
                                     : comp;
        fill_texts(ov, desc, name, t->unit);
        genout_tools::put_output(i + k - 1, ov, status, object);
    }
}

// Angle or angular speed of the bearing sensor "spitch" + the sensor number.
void pitch_kind(bool angle, int i, std::string_view status, output_type& object) {
    // The first number is the unit code, 1 for rad and 2 for deg, and the second is the sensor
    // number.
    const int unit_code = input_tools::nint(object.sensor(i).params(1));
    const int s = input_tools::nint(object.sensor(i).params(2));
    pitchsensor_type* sensor = nullptr;
    pitchsensor::pitchsensor_get_from_name(sensor, "spitch" + ffmt::i(s, 1));
    output_value_type& ov = object.sensor(i).ov;
    const std::string what = angle ? "Pitch angle" : "Pitch speed";
    if (sensor == nullptr) {
        ov.value = 0.0;
        fill_texts(ov, what + " sensor " + ffmt::i(s, 2) + " not found", "empty", "empty");
    } else if (unit_code == 1 || unit_code == 2) {
        const double v = angle ? sensor->angle : sensor->speed;
        // The sensor's value is taken as radians and scaled only for code 2: 0.5 becomes about
        // 28.6.
        ov.value = unit_code == 2 ? v * global_vars::global.rad2deg : v;
        fill_texts(ov, what + ffmt::i(s, 2), angle ? "pitch angle" : "pitch speed", unit_code == 2 ? "deg" : "rad");
    } else {
        // No unit to report the sensor in: nothing of an earlier step is handed on.
        empty_fill(ov, " -");
    }
    genout_tools::put_output(i, ov, status, object);
}

// Works like pitch_kind but takes no numbers: the sensor name is fixed and the speed is passed on
// unscaled.
void gen_speed_kind(int i, std::string_view status, output_type& object) {
    pitchsensor_type* sensor = nullptr;
    pitchsensor::pitchsensor_get_from_name(sensor, "tmp_gen_speed");
    output_value_type& ov = object.sensor(i).ov;
    if (sensor != nullptr) {
        ov.value = sensor->speed;
        fill_texts(ov, "Tmp_gen_speed", "tmp_gen_speed", "rad/s");
    } else {
        ov.value = 0.0;
        fill_texts(ov, "tmp_gen_speed sensor not found", "empty", "empty");
    }
    genout_tools::put_output(i, ov, status, object);
}

// Three channels from an array handle of at least three values, with the
// sign of the reaction that the tower base takes.
void reaction_channels(std::string_view handle_name, std::string_view text, std::string_view unit, int i,
                       std::string_view status, output_type& object) {
    const handle_type* h = handle::handle_get_by_name(handle_name);
    if (h == nullptr || !h->arr.associated() || h->arr.n < 3) {
        empty_channels(i, 3, " -", status, object);
        return;
    }
    for (int j = 1; j <= 3; ++j) {
        output_value_type& ov = object.sensor(i + j - 1).ov;
        // lb is the array's own lower index, so j = 1 to 3 reads the first three entries whether
        // the array starts at 0 or at 1. An entry of 2500000 is reported as -2500.
        ov.value = -h->arr(h->arr.lb + j - 1) / 1000.0;
        fill_text(ov.desc, std::string(text) + ffmt::i(j, 2), desc_width);
        fill_text(ov.unit, unit, unit_width);
        genout_tools::put_output(i + j - 1, ov, status, object);
    }
}

// Position, velocity or acceleration of a point on the axis of an element.
void node_state_kind(int i, std::string_view status, output_type& object) {
    const sensor_type& head = object.sensor(i);
    // Only the first three characters count, so "position" and "pos" select the same state; a
    // shorter word is padded and matches none.
    const std::string state = left_field(head.words(3), 3);
    const std::string body_name(stringutils::trim_trailing_blanks(head.words(4)));
    const int e = input_tools::trunc_int(head.params(1));
    const double z = head.params(2);
    body_type* body = nullptr;
    body::body_get_from_name(body, body_name);
    const bool do_pos = state == "pos", do_vel = state == "vel", do_acc = state == "acc";
    // body is tested for null before its nelem is read. Writing the range of z as a negated
    // condition also rejects a NaN, which would slip through a test of the form z < 0 || z > 1.
    if (body == nullptr || e < 1 || e > body->nelem || !(z >= 0.0 && z <= 1.0) || !(do_pos || do_vel || do_acc)) {
        empty_channels(i, 3, " -", status, object);
        return;
    }
    body_element_type& elem = body->elem(e);
    fixed_array<double, 2> xy;
    vec3 pos, vel, acc;
    // z is the relative position along the element and becomes a length here: z = 0.25 on an
    // element of length 8 gives x = 2. xy is not set in this function, so a point on the axis
    // depends on a default fixed_array holding zeros.
    body::body_get_state(*body, elem, z * elem.geometry.l, xy, do_pos, do_vel, do_acc, pos, vel, acc);
    // Just one of the three flags is true here, and body_get_state writes only the vector that was
    // asked for, so v must follow the same flags.
    const vec3& v = do_pos ? pos : do_vel ? vel : acc;
    const char* unit = do_pos ? "m" : do_vel ? "m/s" : "m/s^2";
    const std::string padded_name = left_field(body_name, 15);
    static const char* const adof[3] = {"x ", "y ", "z "};
    for (int k = 1; k <= 3; ++k) {
        output_value_type& ov = object.sensor(i + k - 1).ov;
        ov.value = v(k);
        const std::string comp = adof[k - 1];
        fill_texts(ov,
                   "Node state " + state + "-" + comp + " " + padded_name + " E:" + ffmt::i(e, 4) + " Zr:" +
                       ffmt::f(z, 7, 2),
                   state + "-" + comp, unit);
        genout_tools::put_output(i + k - 1, ov, status, object);
    }
}

}  // namespace

// The head is appended before the kind is known, because its words are stored in it. An unknown
// kind therefore takes back that channel, and the count is again what it was before the line.
void body_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    genout_tools::inc_output_sensor(object, 1);
    const int i = object.nsensor;
    object.sensor(i).words(1) = cut(word(words, 1), keyword_width);
    const std::string& kind = word(words, 2);
    const kind_layout* layout = find_kind(kind);
    if (layout == nullptr) {
        input_tools::log_error_in_command_line(masterfile);
        input_tools::log_text("*** ERROR *** Output sensor neglected");
        genout_tools::decr_output_sensor(object, 1);
        return;
    }
    // The numbers go to the head before its further channels are appended.
    if (layout->nparams > 0)
        genout_tools::get_parameters(words, layout->first, layout->nparams, object.sensor(i).params, masterfile);
    // Further channels after the head: 2 for forcevec, 5 for tower_reaction and 0 for pitchangle.
    const int m = layout->nchannels - 1;
    if (m > 0) genout_tools::inc_output_sensor(object, m);
    genout_tools::get_label(words, object.sensor(i).label);
    for (int k = i + 1; k <= i + m; ++k) object.sensor(k).label = object.sensor(i).label;
    genout_tools::get_id(words, object.sensor(i).id);
    for (int k = i + 1; k <= i + m; ++k) object.sensor(k).id = object.sensor(i).id;
    // The kind is written to the head alone, where body_output_calc looks for it; the evaluators
    // read their words and numbers from the head too.
    object.sensor(i).words(2) = cut(kind, keyword_width);
    if (kind == "node_state") {
        object.sensor(i).words(3) = cut(word(words, 3), keyword_width);
        object.sensor(i).words(4) = cut(word(words, 4), keyword_width);
    }
}

// Only the node force, moment, deflection and rotation kinds use structure; the other kinds find
// their body, sensor or handle by name. Channels with another first word or an unknown kind are
// passed one at a time, body groups as a whole.
void body_output_calc(structur_type* structure, std::string_view status, output_type& object) {
    int i = 1;
    while (i <= object.nsensor) {
        if (stringutils::trim_trailing_blanks(object.sensor(i).words(1)) != "body") {
            ++i;
            continue;
        }
        const std::string kind(stringutils::trim_trailing_blanks(object.sensor(i).words(2)));
        const kind_layout* layout = find_kind(kind);
        if (layout == nullptr) {
            ++i;
            continue;
        }
        // A group cut short by the object's count is not evaluated.
        if (i + layout->nchannels - 1 > object.nsensor) break;
        if (kind == "forcevec" || kind == "momentvec" || kind == "node_defl" || kind == "node_rot") {
            node_kind(kind, i, structure, status, object);
        } else if (kind == "pitchangle" || kind == "pitchspeed") {
            pitch_kind(kind == "pitchangle", i, status, object);
        } else if (kind == "tmp_gen_speed") {
            gen_speed_kind(i, status, object);
        } else if (kind == "tower_reaction") {
            reaction_channels("Tower base reaction force", "Reaction force", "kN", i, status, object);
            reaction_channels("Tower base reaction moment", "Reaction moment", "kNm", i + 3, status, object);
        } else {
            node_state_kind(i, status, object);
        }
        // A tower_reaction head at channel 4 covers channels 4 to 9, so the next head is looked
        // for at 10. A smaller step would land on a follower of the same group.
        i += layout->nchannels;
    }
}

}  // namespace body_output
