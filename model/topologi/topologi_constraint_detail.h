// Line handling and set-up steps shared by the readers and set-ups of the
// constraint kinds. The readers run one at a time (the sub-block reader hands
// each inner block to its kind's reader), so they share one line buffer.
#pragma once

#include <string>
#include <initializer_list>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

namespace topologi_constraint::detail {

// The words of the line last read.
extern command_words_type words;
// Numbers read from the line; rea(1..n) after numbers().
extern fixed_array<double, 50> rea;

// Reads and splits the next line of the block; the result is its first word.
const std::string& next_command(masterfile_type*& mf);
// Word i of the line last read, trimmed; empty beyond its words.
const std::string& word(int i);
// The numbers of words first .. first+n-1 into rea(1..n); a missing or
// unreadable number ends the run.
void numbers(int first, int n, const masterfile_type* mf);
double number(int i, const masterfile_type* mf);

// The main-body node of word 3 of a side line whose word 2 names the main
// body: "last" is that main body's node count as read so far (a main body not
// read yet ends the run); otherwise the number truncated toward zero.
int mbdy_node(const masterfile_type* mf);

// "*** ERROR ***  in command line " with the line number and the file name,
// then the end of the run.
[[noreturn]] void command_line_error(const masterfile_type* mf);
// The same line, then "*** ERROR *** " and why (the refused word and what the
// line takes), then the end of the run.
[[noreturn]] void command_line_error(const masterfile_type* mf, const std::string& why);
// command_line_error for a first word that is no command of the kind's block
// (block names it, commands lists what it takes).
[[noreturn]] void unknown_command(const masterfile_type* mf, std::string_view block, std::string_view commands);
// The same line, without ending the run.
void log_command_line_error(const masterfile_type* mf);

// The end of a kind's block: its success line, or its missing-commands line
// and the end of the run.
void end_of_block(bool complete, std::string_view kind);

// The bearing axis of a "bearing_vector" line, refused when its frame code
// does not round to 0, 1 or 2 or when its axis is the zero vector (a length
// of at most min_length when that is given).
void bearing_vector(const masterfile_type* mf, int& frame, vec3& vector, double min_length = -1.0);

// The body and the body node that carry main-body node n of the named main
// body (choice at a junction: 0 the earlier body); a node outside the main
// body ends the run after the look-up's line.
void find_body(std::string_view name, int n, int choice, body_type*& body, int& nodenr);

// Grows the structure's constraint list and creates its new last record with
// the type code; the reference holds until the list grows again.
constraint_type& new_constraint(structur_type& structure, int code);

// The global bearing axis of a frame code (0 global, 1 and 2 the frame of the
// body of that side) and its two plane vectors; the axis is made a unit vector.
void bearing_axes(int frame, const vec3& vector, const body_type& b1, const body_type& b2, vec3& n, vec3& r1,
                  vec3& r2);

// A constraint joining node1 of b1 to node2 of b2, with fix(1..) set from
// the values given (none: as created), initialised, then given the times.
void two_body_constraint(structur_type& structure, int code, body_type* b1, int node1, body_type* b2, int node2,
                         std::initializer_list<double> fix, double disable_at = -1.0, double enable_at = -1.0);

// Adds a bearing angle sensor between the two nodes and initialises it.
void add_bearing_sensor(std::string_view name, const vec3& axis, body_type* b1, int node1, body_type* b2, int node2,
                        double offset);

// The position constraint (type 4) and the locks of r1 and of r2 against the
// axis n (type 6) of a hinge between the two nodes, with the times.
void bearing_hinge(structur_type& structure, body_type* b1, int node1, body_type* b2, int node2, const vec3& n,
                   const vec3& r1, const vec3& r2, double disable_at = -1.0, double enable_at = -1.0);

// The commands of every bearing block: "name", the two sides and the axis,
// marked in given(1..4). False for another word.
template <class R>
bool bearing_command(const std::string& w, const masterfile_type* mf, R& r, fixed_array<bool, 4>& given,
                     double min_length = -1.0) {
    if (w == "name") {
        r.name = word(2);
        given(1) = true;
    } else if (w == "body1" || w == "mbdy1") {
        r.mbdy1_name = word(2);
        r.node1 = mbdy_node(mf);
        given(2) = true;
    } else if (w == "body2" || w == "mbdy2") {
        r.mbdy2_name = word(2);
        r.node2 = mbdy_node(mf);
        given(3) = true;
    } else if (w == "bearing_vector") {
        bearing_vector(mf, r.vector_frame, r.bearing_vector, min_length);
        given(4) = true;
    } else {
        return false;
    }
    return true;
}

// The switching times and the sensor offset of a bearing block. False for
// another word.
template <class R>
bool bearing_option(const std::string& w, const masterfile_type* mf, R& r, double deg2rad) {
    if (w == "disable_at")
        r.disable_at = number(2, mf);
    else if (w == "enable_at")
        r.enable_at = number(2, mf);
    else if (w == "sensor_offset_deg")
        r.sensor_offset = number(2, mf) * deg2rad;
    else if (w == "sensor_offset_rad")
        r.sensor_offset = number(2, mf);
    else
        return false;
    return true;
}

// The bodies and body nodes of the two sides of a bearing record (the earlier
// body at a junction) and its global axis n with the plane vectors r1, r2.
template <class R>
void bearing_sides(const R& r, body_type*& b1, int& node1, body_type*& b2, int& node2, vec3& n, vec3& r1, vec3& r2) {
    find_body(r.mbdy1_name, r.node1, 0, b1, node1);
    find_body(r.mbdy2_name, r.node2, 0, b2, node2);
    bearing_axes(r.vector_frame, r.bearing_vector, *b1, *b2, n, r1, r2);
}

// Appends one default record to a list of input records.
template <class R>
void inc_list(farray<R, 1>& list) {
    if (!list.allocated()) {
        list.allocate(1);
        return;
    }
    list.grow(list.ubound(1) + 1);
    list(list.ubound(1)) = R{};
}

}  // namespace topologi_constraint::detail
