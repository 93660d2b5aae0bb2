/*
 * Turns "mbdy" lines of an output block into sensor records and, at each evaluation, fills them
 * with loads, motions, rotations or wind at points of main bodies. One line becomes a run of 3, 4
 * or 6 consecutive records; its kind, names and numbers sit on the first record alone. The
 * evaluators take the running index by reference and leave it just past their run, so definition,
 * set-up and evaluation must agree on the channel count. Definition comes first, then
 * initialisation, which prepares the two kinds placed by curve length, then the repeated
 * evaluation. A point that cannot be found yields zeros over its whole run.
 */
#include "model/topologi/topologi_mainbody_output.h"
#include "model/topologi/topologi_input_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ffmt.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/windturb/windturb_calls.h"
#include "string_utils.h"

namespace topologi_mainbody_output {

namespace {

using input_tools::cut;
using input_tools::log_line;
using input_tools::log_text;
using input_tools::word;

constexpr std::size_t word_width = 50;  // sensor words are kept in 50 characters
constexpr std::size_t desc_width = 512;

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }
bool blank(std::string_view s) { return stringutils::trim_trailing_blanks(s).empty(); }
// The first w characters of a text, blank-padded to w.
std::string padded(std::string_view s, std::size_t w) {
    // Both steps are needed: cut shortens a long word to w and resize fills up a short one.
    // "tower" at width 9 becomes the five letters and four blanks.
    std::string t = cut(s, w);
    t.resize(w, ' ');
    return t;
}

// ---- Definition ----------------------------------------------------------------

// Channels of a "state_rot" sub-kind; 0 for a word that is none.
int state_rot_channels(std::string_view sub) {
    // The definition sizes the run with this count and section_rotation walks it with the same
    // count. A new sub-kind needs its count here as well as its formula there.
    if (sub == "axisangle" || sub == "eulerp") return 4;
    if (sub == "eulerang_xyz" || sub == "eulerang_yxz" || sub == "proj_ang" || sub == "omega" ||
        sub == "omegadot")
        return 3;
    return 0;
}

// The line is dropped: the place named, then the n records it added removed.
void neglect(const masterfile_type* mf, output_type& object, int n) {
    // Without a masterfile the place cannot be named, but the records are still removed.
    if (mf != nullptr)
        log_line(ffmt::line() << "*** ERROR ***  in command line " << mf->line_nr
                              << " Masterfile name: " << stringutils::trim_trailing_blanks_and_tabs(mf->name));
    log_text("Output sensor neglected");
    // n has to cover what the line has added so far: 1 while only its first record exists, k once
    // the run is complete.
    genout_tools::decr_output_sensor(object, n);
}

// ---- Evaluation ----------------------------------------------------------------

// The channel at i goes to the writer unless excluded; the index moves on in
// either case.
void hand_on(int& i, std::string_view action, output_type& object) {
    sensor_type& s = object.sensor(i);
    // An excluded channel keeps its record and still gets its value; only the writer is skipped.
    // This keeps the run at its full length, so the walk over the records stays in step.
    if (!s.excluded) genout_tools::put_output(i, s.ov, action, object);
    ++i;
}

// A channel's description, name and unit are written only while blank, so that
// texts given by the output block, or written at an earlier step, stay.
void fill_texts(sensor_type& s, const std::string& desc, const std::string& name, const std::string& unit) {
    if (blank(s.ov.desc)) s.ov.desc = cut(desc, desc_width);
    // The name is cut to 30 characters and then loses its trailing blanks, so padding put in by
    // the callers is not stored. Its lasting effect is to limit how long the frame word may be.
    if (blank(s.ov.name)) s.ov.name = trimmed(cut(name, 30));
    if (blank(s.ov.unit)) s.ov.unit = cut(unit, 10);
}

// k channels of value zero with the texts of a point that was not found.
void write_empty(int& i, int k, std::string_view action, output_type& object, const std::string& desc = " Empty",
                 const std::string& unit = " -") {
    // k must be the count the definition gave this kind. A smaller one would leave the index
    // inside the run, a larger one would overwrite the next sensor.
    for (int j = 1; j <= k; ++j) {
        sensor_type& s = object.sensor(i);
        s.ov.value = 0.0;
        fill_texts(s, desc, " Empty", unit);
        hand_on(i, action, object);
    }
}

// The body and the element within it of element e of a main body; null when
// no body holds it or the element number lies outside the body found.
body_type* element_body(std::string_view mbdy, int e, int& eb) {
    body_type* b = nullptr;
    eb = 0;
    topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_namenelemnr(mbdy, e, b, eb);
    // The lookup result is checked here so that callers can index b->elem(eb) after a null test
    // alone.
    if (b != nullptr && (eb < 1 || eb > b->nelem)) b = nullptr;
    return b;
}

// The frame of a main body named as output axes: the body that holds its
// element 1. When none does, the line that says so is logged and the run ends.
body_type& frame_body(std::string_view coo) {
    int eb = 0;
    body_type* b = element_body(coo, 1, eb);
    if (b == nullptr) {
        log_text("*** ERROR ***  finding mbdy " + trimmed(coo) + " in mainbody output - error");
        // The dereference below relies on stop_run not returning.
        input_tools::stop_run();
    }
    return *b;
}

// "forcevec" and "momentvec": the section load of an element at one of its
// nodes, in kN or kNm.
void node_load(int& i, bool force, std::string_view action, output_type& object) {
    const sensor_type& d = object.sensor(i);
    const std::string mbdy_name = d.words(3);
    const std::string coo = trimmed(d.words(4));
    const int e = input_tools::trunc_int(d.params(1));
    const double p = d.params(2);
    // The node number carries the sign of the output: -2 means node 2 with all three components
    // reversed, giving sign -1 and n 2. The number is truncated, so -0.5 gives n 0 and ends in the
    // empty output below.
    const double sign = p < 0.0 ? -1.0 : 1.0;
    const int n = std::abs(input_tools::trunc_int(p));

    int eb = 0;
    body_type* b = element_body(mbdy_name, e, eb);
    if (b == nullptr || (n != 1 && n != 2)) {
        // The description tells the two failures apart: a wrong node number is named as such,
        // while a missing body or element gives the plain empty text.
        write_empty(i, 3, action, object, (n == 1 || n == 2) ? " Empty" : " Node number must be 1 or 2", "-");
        return;
    }
    const body_element_type& el = b->elem(eb);
    vec3 vec_g;
    if (force)
        body::body_get_node_forces(*b, el, n, 2, vec_g);
    else
        body::body_get_node_moments(*b, el, n, 2, vec_g);

    vec3 vec;
    if (coo == "global") {
        vec = vec_g;
    } else if (coo == "local") {
        // Two turns in this order: amat transposed takes the global vector to body axes, then
        // local_vec transposed takes it from body to element axes.
        vec = utils::matmul_t(el.geometry.local_vec, utils::matmul_t(b->amat, vec_g));
    } else {
        vec = utils::matmul_t(frame_body(coo).amat, vec_g);
    }

    static constexpr const char* fdof[3] = {"Fx", "Fy", "Fz"};
    static constexpr const char* mdof[3] = {"Mx", "My", "Mz"};
    const std::string prefix = force ? "Force  " : "Moment";
    const std::string unit = force ? "kN" : "kNm";
    for (int j = 1; j <= 3; ++j) {
        const std::string adof = force ? fdof[j - 1] : mdof[j - 1];
        sensor_type& s = object.sensor(i);
        // The division by 1000 turns N and Nm into the kN and kNm of the unit text, so 25000 N at
        // node -1 is reported as -25.
        s.ov.value = vec(j) / 1000.0 * sign;
        // The node is numbered along the main body, not within the element: element 5 with n 2
        // gives 5 + 2 - 1 = 6, the node that element 6 would name with n 1.
        fill_texts(s,
                   prefix + adof + " Mbdy:" + trimmed(mbdy_name) + " nodenr: " + ffmt::i(e + n - 1, 3) + " coo: " +
                       coo + " " + trimmed(s.label),
                   adof + " coo: " + padded(coo, 20), unit);
        hand_on(i, action, object);
    }
}

// ---- Points of main bodies ------------------------------------------------------

// How the cross-section offset of a point is given.
enum class offset_mode { none, element, centre_line };

// A material point of a main body: element e, relative position zrel along
// it and an offset in the section. valid false when it cannot be placed.
struct mbdy_point {
    // b and eb can be filled even when this is false, for example with zrel at 1.2, so callers
    // test this field and not the pointer.
    bool valid = false;
    body_type* b = nullptr;
    int eb = 0;
    double z = 0.0;                       // distance from the element's first node
    fixed_array<double, 2> xy{0.0, 0.0};  // offset in element axes
};

mbdy_point locate_mbdy_point(std::string_view mbdy_name, int e, double zrel, offset_mode mode, double x, double y) {
    mbdy_point p;
    p.b = element_body(mbdy_name, e, p.eb);
    // Both ends are allowed: zrel 0 is the element's first node and zrel 1 its second.
    if (zrel < 0.0 || zrel > 1.0 || p.b == nullptr) return p;
    body_element_type& el = p.b->elem(p.eb);
    if (mode == offset_mode::element) {
        p.xy(1) = x;
        p.xy(2) = y;
    } else if (mode == offset_mode::centre_line) {
        // Here the offset is counted from the centre line and along its axes, while the state
        // routine wants it from the element axis in element axes. The steps below convert one into
        // the other.
        auto& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name(mbdy_name);
        if (!mb.c2def_input) {
            log_text("*** ERROR *** Main body " + trimmed(mbdy_name) +
                     " has no centre line for a section offset in mainbody output");
            return p;
        }
        // Interpolates the curve position between the two ends of the element. With rr 0.2 and 0.3
        // and zrel 0.5 the centre line is read at 0.25. The index is e, the number along the main
        // body, not eb, which counts within one body.
        const double s = mb.rr(e) + (mb.rr(e + 1) - mb.rr(e)) * zrel;
        vec3 c2pos;
        mat33 tab;
        topologi_c2def::get_body_posnorientation(*mb.c2def_input, s, c2pos, tab);
        const mat33& teb = el.geometry.local_vec;
        // Takes components from centre-line axes to element axes, by way of the axes that both
        // matrices refer to.
        const mat33 tae = utils::matmul(utils::transpose(teb), tab);
        vec3 d;
        // The vector from the centre line to the point on the straight element axis at zrel. It is
        // what has to be taken off the requested offset.
        for (int k = 1; k <= 3; ++k) d(k) = el.geometry.r1(k) + zrel * el.geometry.r12(k) - c2pos(k);
        const vec3 tmp = utils::matmul_t(tab, d);
        // In centre-line axes the requested point lies at (x, y, 0) and the element axis at tmp,
        // so the difference is the offset seen from the axis. With x 0.5 and the axis 0.2 away in
        // x, 0.3 remains. The third component is dropped after the turn, since the position along
        // the element stays at zrel.
        const vec3 xy_e = utils::matmul(tae, vec3{x - tmp(1), y - tmp(2), 0.0 - tmp(3)});
        p.xy(1) = xy_e(1);
        p.xy(2) = xy_e(2);
    }
    p.z = zrel * el.geometry.l;
    p.valid = true;
    return p;
}

// "state", "state_at", "state_at2": position, velocity or acceleration of a
// material point, in global axes or in the axes of a main body.
void node_state(int& i, std::string_view action, output_type& object) {
    const sensor_type& d = object.sensor(i);
    const std::string kind = trimmed(d.words(2));
    const std::string state = trimmed(d.words(3));
    const std::string mbdy_name = d.words(4);
    const std::string coo = trimmed(d.words(5));
    const int e = input_tools::trunc_int(d.params(1));
    const double zrel = d.params(2);
    // "state" takes no offset, so parameters 3 and 4 have no effect there. "state_at" reads them
    // in element axes from the element axis, "state_at2" in centre-line axes from the centre line,
    // which the main body must then have.
    const offset_mode mode =
        kind == "state" ? offset_mode::none : kind == "state_at" ? offset_mode::element : offset_mode::centre_line;

    mbdy_point p = locate_mbdy_point(mbdy_name, e, zrel, mode, d.params(3), d.params(4));
    // A quantity word that is none of the four has nothing to report.
    const bool known = state == "pos" || state == "vel" || state == "acc" || state == "acg";
    if (!p.valid || !known) {
        write_empty(i, 3, action, object);
        return;
    }
    vec3 pos, vel, acc, vec_g;
    // The flags ask for the one quantity that is reported; the other two vectors are not to be
    // used afterwards.
    body::body_get_state(*p.b, p.b->elem(p.eb), p.z, p.xy, state == "pos", state == "vel",
                         state == "acc" || state == "acg", pos, vel, acc);
    std::string unit;
    if (state == "pos") {
        vec_g = pos;
        unit = "m";
    } else if (state == "vel") {
        vec_g = vel;
        unit = "m/s";
    } else {
        vec_g = acc;
        // Gravity is taken off while the vector is still in global axes, where it acts along the
        // third one; after the turn below it would hit the wrong component. With gravity 9.81 a
        // point without acceleration reports -9.81 in global z.
        if (state == "acg") vec_g(3) -= p.b->gravity;
        unit = "m/s^2";
    }
    vec3 vec = vec_g;
    if (coo != "global") {
        const body_type& cb = frame_body(coo);
        // A position is measured from the origin of the named frame, held in the first three
        // entries of qall. Velocity and acceleration are turned into its axes but stay absolute:
        // the frame's own motion is not taken off.
        if (state == "pos")
            for (int k = 1; k <= 3; ++k) vec_g(k) -= cb.qall(k);
        vec = utils::matmul_t(cb.amat, vec_g);
    }
    static constexpr const char* dof[3] = {"x ", "y ", "z "};
    for (int j = 1; j <= 3; ++j) {
        sensor_type& s = object.sensor(i);
        s.ov.value = vec(j);
        const std::string adof = dof[j - 1];
        // The name just fits the 30 characters that fill_texts keeps: 6 for "State ", 3 for the
        // quantity, 1 blank, 2 for the direction, 6 for " coo: " and 12 for the frame.
        fill_texts(s,
                   "State " + state + " " + adof + " Mbdy:" + trimmed(mbdy_name) + " E-nr: " + ffmt::i(e, 3) +
                       " Z-rel:" + ffmt::f(zrel, 4, 2) + " coo: " + coo + " " + trimmed(s.label),
                   "State " + state + " " + adof + " coo: " + padded(d.words(5), 12), unit);
        hand_on(i, action, object);
    }
}

// "state_rot": orientation or angular rates of a cross-section relative to
// the global axes or to the axes of a main body.
void section_rotation(int& i, std::string_view action, output_type& object) {
    const sensor_type& d = object.sensor(i);
    const std::string sub = trimmed(d.words(3));
    const std::string mbdy_name = d.words(4);
    const std::string coo = trimmed(d.words(5));
    const int e = input_tools::trunc_int(d.params(1));
    const double zrel = d.params(2);
    // Taken from the sub-kind as at definition, so the run is walked with the same length.
    const int k = state_rot_channels(sub);

    int eb = 0;
    body_type* b = element_body(mbdy_name, e, eb);
    if (b == nullptr || zrel < 0.0 || zrel > 1.0) {
        write_empty(i, k, action, object);
        return;
    }
    body_element_type& el = b->elem(eb);
    const double s = zrel * el.geometry.l;
    // Orientation is read as a matrix further down, while the two angular rates come straight from
    // this call.
    const bool rotation = sub != "omega" && sub != "omegadot";
    utils::vec4 eulerp;
    vec3 omega, omegadot;
    body::body_get_state_rot(*b, el, s, rotation, sub == "omega", sub == "omegadot", eulerp, omega, omegadot);

    mat33 c;
    // Only the diagonal is written, which relies on a new mat33 holding zeros. The unit matrix
    // stands for global axes, so the products below need no separate case for them.
    for (int j = 1; j <= 3; ++j) c(j, j) = 1.0;
    if (coo != "global") {
        const body_type& cb = frame_body(coo);
        for (int jj = 1; jj <= 3; ++jj)
            for (int ii = 1; ii <= 3; ++ii) c(ii, jj) = cb.amat(ii, jj);
    }
    // Arcsine of a value that rounding carried just past 1.
    auto asin_c = [](double x) { return std::asin(std::clamp(x, -1.0, 1.0)); };

    fixed_array<double, 4> v1{0.0, 0.0, 0.0, 0.0};
    std::string unit = "-";
    double factor = 1.0;
    const char* const* tags = nullptr;
    static constexpr const char* rtags[4] = {"r0", "r1", "r2", "r3"};
    static constexpr const char* atags[4] = {"an", "r1", "r2", "r3"};
    static constexpr const char* ttags[4] = {"tx", "ty", "tz", ""};
    int width = 12;  // characters of the frame word in the name
    if (rotation) {
        mat33 mat;
        body::body_get_state_rot2(*b, el, s, mat);
        // The orientation of the section as seen from the output frame. When the section and the
        // frame are aligned this is the unit matrix and the angles below are zero.
        const mat33 r = utils::matmul(utils::transpose(c), mat);
        if (sub == "eulerp" || sub == "axisangle") {
            utils::vec4 ep;
            utils::amat2euler(r, ep);
            if (sub == "eulerp") {
                for (int j = 1; j <= 4; ++j) v1(j) = ep(j);
                tags = rtags;
            } else {
                utils::vec4 kt;
                utils::ep2eaa(ep, kt);
                // ep2eaa puts the angle in its fourth entry, but the channels list it first,
                // followed by the axis, in line with the tags "an", "r1", "r2", "r3". The factor
                // stays 1, so this angle is not converted to degrees as those below are.
                v1 = {kt(4), kt(1), kt(2), kt(3)};
                tags = atags;
                width = 11;
            }
        } else {
            tags = ttags;
            unit = "deg";
            factor = global_vars::global.rad2deg;
            width = 9;
            // The first two cases split r into three successive turns, about x, y, z and about y,
            // x, z; the results are listed in x, y, z order in both. A turn of 30 degrees about x
            // alone gives r(2,3) = -0.5 and r(3,3) = 0.866, hence 30. When the arcsine angle
            // reaches 90 degrees, both arguments of the other two arctangents vanish and those
            // angles can no longer be told apart. The last case reads each angle from its own pair
            // of entries, with no order of turns.
            if (sub == "eulerang_xyz")
                v1 = {std::atan2(-r(2, 3), r(3, 3)), asin_c(r(1, 3)), std::atan2(-r(1, 2), r(1, 1)), 0.0};
            else if (sub == "eulerang_yxz")
                v1 = {asin_c(-r(2, 3)), std::atan2(r(1, 3), r(3, 3)), std::atan2(r(2, 1), r(2, 2)), 0.0};
            else
                v1 = {std::atan2(r(3, 2), r(3, 3)), std::atan2(r(1, 3), r(1, 1)), std::atan2(r(2, 1), r(2, 2)), 0.0};
        }
    } else {
        tags = ttags;
        width = 10;
        unit = sub == "omega" ? "rad/s" : "rad/s^2";
        // The rates are turned into the axes of the frame, not made relative to its rotation.
        const vec3 w = utils::matmul_t(c, sub == "omega" ? omega : omegadot);
        v1 = {w(1), w(2), w(3), 0.0};
    }
    for (int j = 1; j <= k; ++j) {
        sensor_type& r = object.sensor(i);
        r.ov.value = v1(j) * factor;
        const std::string t = tags[j - 1];
        fill_texts(r,
                   "State_rot " + sub + " " + t + " Mbdy:" + trimmed(mbdy_name) + " E-nr: " + ffmt::i(e, 3) +
                       " Z-rel:" + ffmt::f(zrel, 4, 2) + " coo: " + coo + " " + trimmed(r.label),
                   sub + " " + t + " coo: " + padded(d.words(5), static_cast<std::size_t>(width)), unit);
        hand_on(i, action, object);
    }
}

// ---- Section loads at any curve length -------------------------------------------

bool centre_line_frame(std::string_view frame) { return frame == "local_aero" || frame == "local_c2def"; }

// "forcemomentvec_interp" set-up of the block at i: the centre-line-to-element
// matrix of the centre-line frames and the channel texts.
void interp_load_setup(int& i, output_type& object) {
    sensor_type& d = object.sensor(i);
    const std::string mbdy_name = d.words(3);
    const std::string centre = trimmed(d.words(4));
    const std::string frame = trimmed(d.words(5));
    const double s = d.params(1);
    auto& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name(mbdy_name);
    const double total = mb.r.allocated() ? mb.r(mb.r.ubound(1)) : 0.0;
    // A distance beyond the end, or one that is not a number, is the end.
    const double q = s / total < 1.0 ? s / total : 1.0;

    body_type* b = nullptr;
    int e = 0;
    double x = 0.0;
    topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_name_r(mbdy_name, s, b, e, x);
    // A failed lookup leaves b null, which the evaluation reads as not set up.
    if (b != nullptr && (e < 1 || e > b->nelem)) b = nullptr;
    d.work = genout_tools::new_sensor_work();
    d.work->b = b;  // marks the block as set up
    if (centre_line_frame(frame)) {
        if (!mb.c2def_input) {
            log_text("*** ERROR *** Main body " + trimmed(mbdy_name) + " has no centre line for the frame " + frame +
                     " in mainbody output");
        } else if (b != nullptr) {
            vec3 pos;
            mat33 a;
            topologi_c2def::get_body_posnorientation(*mb.c2def_input, q, pos, a);
            // The centre-line axes expressed in element axes. It is computed once because both
            // matrices describe the given geometry; the deformation enters later through the body
            // and element matrices.
            const mat33 c = utils::matmul(utils::transpose(b->elem(e).geometry.local_vec), a);
            d.work->mat.allocate(3, 3);
            for (int jj = 1; jj <= 3; ++jj)
                for (int ii = 1; ii <= 3; ++ii) d.work->mat(ii, jj) = c(ii, jj);
        }
    }
    static constexpr const char* dof[6] = {"Fx", "Fy", "Fz", "Mx", "My", "Mz"};
    for (int j = 1; j <= 6; ++j) {
        sensor_type& r = object.sensor(i);
        const bool force = j <= 3;
        const std::string adof = dof[j - 1];
        // The texts are written here for all six channels, also when the lookup failed. fill_texts
        // keeps them afterwards, so the evaluation writes none of its own.
        fill_texts(r,
                   std::string(force ? "Force_intp  " : "Moment_intp  ") + adof + " Mbdy:" + trimmed(mbdy_name) +
                       " s= " + ffmt::f(q * total, 6, 2) + "[m] s/S= " + ffmt::f(q, 6, 2) + " coo: " + frame +
                       " center:" + centre + " " + trimmed(r.label),
                   adof + " coo: " + padded(frame, 20), force ? "kN" : "kNm");
        ++i;
    }
}

// "forcemomentvec_interp" evaluation: the section loads of the element that
// holds the curve length, interpolated between its nodes.
void interp_load(int& i, std::string_view action, output_type& object) {
    const sensor_type& d = object.sensor(i);
    const std::string mbdy_name = d.words(3);
    const std::string centre = trimmed(d.words(4));
    const std::string frame = trimmed(d.words(5));
    const double sign = d.params(2) < 0.0 ? -1.0 : 1.0;
    const bool set_up = d.work != nullptr && d.work->b != nullptr;
    // The frame is tested together with the matrix, since the other frames work without one. The
    // message appears only while the description is blank: write_empty fills it, so a sensor that
    // was not set up is reported once and not at each step.
    if (!set_up || (centre_line_frame(frame) && !d.work->mat.allocated())) {
        // Without its set-up (an output object the output initialisation
        // does not reach) or its centre-line matrix the block has no values.
        if (blank(d.ov.desc))
            log_text("*** ERROR *** In mbdy output - forcemomentvec_interp of main body " + trimmed(mbdy_name) +
                     " not set up - error");
        write_empty(i, 6, action, object, " Empty", "-");
        return;
    }
    body_type* b = nullptr;
    int e = 0;
    double x = 0.0;
    // The element is looked up again with the curve length of the line; x is the relative position
    // within it, 0 at its first node and 1 at its second.
    topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_name_r(mbdy_name, d.params(1), b, e, x);
    if (b == nullptr || e < 1 || e > b->nelem) {
        write_empty(i, 6, action, object, " Empty", "-");
        return;
    }
    const body_element_type& el = b->elem(e);
    vec3 f1, m1, f2, m2;
    body::body_get_node_forces(*b, el, 1, 2, f1);
    body::body_get_node_moments(*b, el, 1, 2, m1);
    body::body_get_node_forces(*b, el, 2, 2, f2);
    body::body_get_node_moments(*b, el, 2, 2, m2);
    if (centre == "c2def") {
        // The node moments carried over to the centre line.
        mat33 t;
        // The offsets to the centre line are stored in element axes, while forces and moments are
        // global here. This matrix, taken at the element's first node, turns both offsets to
        // global axes before the cross products.
        body::body_get_state_rot2(*b, b->elem(e), 0.0, t);
        const vec3 r1 = utils::matmul(t, el.section.c2_offset_1);
        const vec3 r2 = utils::matmul(t, el.section.c2_offset_2);
        // The extra moment is r x F: an offset of 0.5 m along x with 1000 N along y adds 500 Nm
        // about z. Each node uses its own force, so this has to come before the interpolation.
        const vec3 d1 = utils::crossprod(r1, f1);
        const vec3 d2 = utils::crossprod(r2, f2);
        for (int k = 1; k <= 3; ++k) {
            m1(k) += d1(k);
            m2(k) += d2(k);
        }
    }
    vec3 f, m;
    for (int k = 1; k <= 3; ++k) {
        // Interpolation is done in global axes, where both nodes share one set of directions. At x
        // = 0 the result is the load of node 1, at x = 1 that of node 2.
        f(k) = utils::intpol(x, 0.0, 1.0, f1(k), f2(k));
        m(k) = utils::intpol(x, 0.0, 1.0, m1(k), m2(k));
    }
    auto to_output = [&](const vec3& v) {
        if (frame == "global") return v;
        // The same two turns as in node_load. The centre-line frames below add a third one with
        // the matrix from the set-up, and the order from global to body to element to centre line
        // must be kept.
        if (frame == "local" || frame == "local_element") return utils::matmul_t(el.geometry.local_vec, utils::matmul_t(b->amat, v));
        if (centre_line_frame(frame))
            return utils::matmul_t(d.work->mat, utils::matmul_t(el.geometry.local_vec, utils::matmul_t(b->amat, v)));
        // A word that is none of the fixed frames is taken as the name of a main body. If there is
        // none by that name, the result is a zero vector and the run goes on, whereas frame_body
        // would end it.
        int eb = 0;
        body_type* cb = element_body(frame, 1, eb);
        if (cb == nullptr) {
            log_text("*** ERROR ***  finding mbdy " + frame + " in mainbody output - error");
            return vec3{};
        }
        return utils::matmul_t(cb->amat, v);
    };
    const vec3 fo = to_output(f);
    const vec3 mo = to_output(m);
    for (int j = 1; j <= 6; ++j) {
        sensor_type& r = object.sensor(i);
        // Channels 1 to 3 take the force and 4 to 6 the moment, so j - 3 brings the index back to
        // 1 to 3. A negative second parameter reverses all six.
        r.ov.value = sign * (j <= 3 ? fo(j) : mo(j - 3)) / 1000.0;
        hand_on(i, action, object);
    }
}

// ---- Wind at a point of a main body ----------------------------------------------

// "wind": the free wind, or the wind relative to the moving point, in global axes.
void point_wind(int& i, std::string_view action, output_type& object) {
    const sensor_type& d = object.sensor(i);
    const std::string mbdy_name = d.words(3);
    const std::string word = trimmed(d.words(4));
    const int e = input_tools::trunc_int(d.params(1));
    // The offset is counted from the centre line, as for "state_at2", so a main body without one
    // gives zeros.
    mbdy_point p = locate_mbdy_point(mbdy_name, e, d.params(2), offset_mode::centre_line, d.params(3), d.params(4));
    // A wind word that is neither "global" nor "relative" has nothing to report.
    if (!p.valid || (word != "global" && word != "relative")) {
        write_empty(i, 3, action, object);
        return;
    }
    vec3 pos, vel, acc, wind;
    // The position is where the wind is looked up, and the velocity is needed for the relative
    // wind; acceleration is not asked for.
    body::body_get_state(*p.b, p.b->elem(p.eb), p.z, p.xy, true, true, false, pos, vel, acc);
    const std::int32_t shadow = -1;  // tower shadow included
    GETWINDSPEED(pos.data(), wind.data(), &shadow);
    static constexpr const char* dof[3] = {"Vx", "Vy", "Vz"};
    const bool global = word == "global";
    for (int j = 1; j <= 3; ++j) {
        sensor_type& r = object.sensor(i);
        const std::string adof = dof[j - 1];
        // With wind of 10 m/s along an axis and the point moving at 2 m/s the same way, the
        // relative value is 8 m/s.
        r.ov.value = global ? wind(j) : wind(j) - vel(j);
        fill_texts(r,
                   std::string(global ? "Global wind speed " : "Relative wind speed ") + adof + ", at body " +
                       trimmed(mbdy_name) + " " + trimmed(r.label),
                   std::string(global ? "WSP gl. coo.," : "WSP nonr. rot coo.,") + adof, "m/s");
        hand_on(i, action, object);
    }
}

// ---- State vectors ----------------------------------------------------------------

mat33 to_mat33(const farray<double, 2>& a) {
    mat33 m;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = a(i, j);
    return m;
}

void store(farray<double, 2>& a, const mat33& m) {
    // Allocating also acts as a mark: the evaluation tests allocated() on these arrays to learn
    // whether the set-up placed the point.
    a.allocate(3, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = m(i, j);
}

void store(farray<double, 1>& a, const vec3& v) {
    a.allocate(3);
    for (int i = 1; i <= 3; ++i) a(i) = v(i);
}

// The global position of the root of a main body: its first body's element
// 1 at distance 0. Null body when the main body has none.
body_type* main_body_root(const topologi_typesnvars::main_body_input_type& mb, vec3& p0) {
    // On a null return p0 has not been written, so callers must test the pointer before they use
    // it.
    if (mb.nbody_nr_vec < 1) return nullptr;
    body_type& first = body_typesnvars::bodies(mb.body_nr_vec(1));
    if (first.nelem < 1) return nullptr;
    vec3 vel, acc;
    body::body_get_state(first, first.elem(1), 0.0, fixed_array<double, 2>{0.0, 0.0}, true, false, false, p0, vel,
                         acc);
    return &first;
}

// "statevec_new" set-up of the block at i: the point located once, its
// output axes, its reference state and the channel texts.
void state_vector_setup(int& i, output_type& object) {
    sensor_type& d = object.sensor(i);
    const std::string mbdy_name = d.words(3);
    const std::string centre = trimmed(d.words(4));
    const std::string coo = trimmed(d.words(5));
    const std::string state = trimmed(d.words(6));
    const double s = d.params(1);
    auto& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name(mbdy_name);
    const double total = mb.r.allocated() ? mb.r(mb.r.ubound(1)) : 0.0;
    const double q = s / total < 1.0 ? s / total : 1.0;
    // mbdy_output_init has normally attached a work record already; one is made here only if the
    // sensor has none.
    if (d.work == nullptr) d.work = genout_tools::new_sensor_work();
    sensor_work_type& w = *d.work;

    body_type* b = nullptr;
    int e = 0;
    double reldist = 0.0;
    topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_name_r(mbdy_name, s, b, e, reldist);
    vec3 p0;
    body_type* root = main_body_root(mb, p0);
    if (b != nullptr && (e < 1 || e > b->nelem)) b = nullptr;
    if (b != nullptr && !mb.c2def_input) {
        log_text("*** ERROR *** Main body " + trimmed(mbdy_name) +
                 " has no centre line for a state vector in mainbody output");
        // Clearing b skips the block below, so tae stays unallocated and the evaluation reports
        // zeros.
        b = nullptr;
    }
    if (b != nullptr && root != nullptr) {
        body_element_type& el = b->elem(e);
        const mat33& teb = el.geometry.local_vec;
        vec3 c;
        mat33 tab;
        topologi_c2def::get_body_posnorientation(*mb.c2def_input, q, c, tab);
        // Takes centre-line components to element axes. It first converts the offset and is then
        // stored as the turn from element axes to the output axes of the point.
        mat33 tae = utils::matmul(utils::transpose(teb), tab);
        vec3 offset{d.params(3), d.params(4), 0.0};
        const double z = reldist * el.geometry.l;
        vec3 p, vel, acc;
        if (centre == "c2def") {
            body::body_get_state(*b, el, z, fixed_array<double, 2>{0.0, 0.0}, true, false, false, p, vel, acc);
            vec3 dp;
            // The point on the element axis relative to the root of the main body, turned into
            // root axes below. The centre-line position c is given in these axes, so only then can
            // the two be subtracted.
            for (int k = 1; k <= 3; ++k) dp(k) = p(k) - p0(k);
            const vec3 pm = utils::matmul_t(root->amat, dp);
            vec3 dv;
            // The step from the element axis to the centre line. With c at 0.1 in x, the axis at 0
            // and the two sets of axes aligned, a requested offset of 0.5 becomes 0.6 from the
            // element axis.
            for (int k = 1; k <= 3; ++k) dv(k) = c(k) - pm(k);
            const vec3 da = utils::matmul_t(tab, dv);
            for (int k = 1; k <= 3; ++k) dv(k) = da(k) + offset(k);
            offset = utils::matmul(tae, dv);
        } else {
            // The offset must be converted before tae is replaced by the unit matrix. From here on
            // the output axes are the element axes themselves.
            offset = utils::matmul(tae, offset);
            tae = mat33{};
            for (int k = 1; k <= 3; ++k) tae(k, k) = 1.0;
        }
        store(w.tae, tae);
        store(w.xyz, offset);
        w.b = b;
        w.e_nr = e;
        w.reldist = reldist;
        vec3 ref;
        if (state == "elastic") {
            // The reference is the position of the point at the time of this set-up, in root axes.
            // Elastic values measure the change since then, so the state at which initialisation
            // runs defines zero deflection.
            body::body_get_state(*b, el, z, fixed_array<double, 2>{offset(1), offset(2)}, true, false, false, p, vel,
                                 acc);
            vec3 dp;
            for (int k = 1; k <= 3; ++k) dp(k) = p(k) - p0(k);
            ref = utils::matmul_t(root->amat, dp);
            // The reference axes must be the ones tae leads to: element axes for "default",
            // centre-line axes for "c2def". Then the elastic rotation is the unit matrix as long
            // as the element keeps its original direction in the root axes.
            store(w.tab, centre == "default" ? teb : tab);
        }
        store(w.vec3, ref);
    }
    if (coo != "global") {
        int eb = 0;
        // The frame is resolved once and kept as a pointer. When it is missing the run goes on,
        // and the evaluation writes zeros for this sensor.
        w.coo_b = element_body(coo, 1, eb);
        if (w.coo_b == nullptr) log_text("*** ERROR ***  finding mbdy " + coo + " in mainbody output - error");
    }
    static constexpr const char* dof[6] = {"Dx", "Dy", "Dz", "Rx", "Ry", "Rz"};
    for (int j = 1; j <= 6; ++j) {
        sensor_type& r = object.sensor(i);
        const std::string adof = dof[j - 1];
        fill_texts(r,
                   state + (j <= 3 ? " Deflection " : " Rotation ") + coo + " " + adof + " Mbdy:" +
                       trimmed(mbdy_name) + " s= " + ffmt::f(q * total, 6, 2) + "[m] s/S= " + ffmt::f(q, 6, 2) +
                       " coo: " + coo + " center:" + centre + " " + trimmed(r.label),
                   adof + " coo: " + padded(coo, 20), j <= 3 ? "m" : "deg");
        // The index moves over all six channels, also when the point was not placed, so the set-up
        // loop lands on the next sensor.
        ++i;
    }
}

// Angle times unit axis of a rotation matrix, in radians.
vec3 rotation_vector(const mat33& m) {
    utils::vec4 ep, kt;
    utils::amat2euler(m, ep);
    utils::ep2eaa(ep, kt);
    // The fourth entry is the angle, the first three the axis. A quarter turn about z gives (0, 0,
    // 1.5708), which state_vector reports as 90 degrees.
    return vec3{kt(4) * kt(1), kt(4) * kt(2), kt(4) * kt(3)};
}

// "statevec_new" evaluation: position or deflection of the point and the
// rotation vector of its output axes.
void state_vector(int& i, std::string_view action, output_type& object) {
    const sensor_type& d = object.sensor(i);
    const std::string mbdy_name = d.words(3);
    const std::string coo = trimmed(d.words(5));
    const std::string state = trimmed(d.words(6));
    const double sign = d.params(2) < 0.0 ? -1.0 : 1.0;
    auto& mb = topologi_mainbody_typesnvars::get_main_body_input_by_name(mbdy_name);
    const sensor_work_type* w = d.work;
    // tae is allocated only where the set-up found both the point and the root, so this catches a
    // failed set-up as well as one that did not run.
    if (w == nullptr || !w->tae.allocated()) {
        // Without its set-up the sensor has no point.
        if (blank(d.ov.desc))
            log_text("*** ERROR *** In mbdy output - statevec_new of main body " + trimmed(mbdy_name) +
                     " not set up - error");
        write_empty(i, 6, action, object);
        return;
    }
    body_type* b = w->b;
    const bool known = state == "absolute" || state == "elastic";
    const bool frame_missing = coo != "global" && w->coo_b == nullptr;
    vec3 p0;
    body_type* root = main_body_root(mb, p0);
    // These tests cover everything dereferenced below. The reference axes are needed only by
    // "elastic", so "absolute" passes without them.
    if (b == nullptr || w->e_nr < 1 || w->e_nr > b->nelem || !known || frame_missing || root == nullptr ||
        (state == "elastic" && !w->tab.allocated())) {
        write_empty(i, 6, action, object);
        return;
    }
    body_element_type& el = b->elem(w->e_nr);
    const double z = w->reldist * el.geometry.l;
    vec3 vec_g, vel, acc;
    body::body_get_state(*b, el, z, fixed_array<double, 2>{w->xyz(1), w->xyz(2)}, true, false, false, vec_g, vel,
                         acc);
    mat33 teg;
    body::body_get_state_rot2(*b, el, z, teg);
    // Current orientation of the output axes in global axes: the element's present rotation
    // followed by the fixed turn from element to output axes.
    const mat33 tdg = utils::matmul(teg, to_mat33(w->tae));
    vec3 v, n;
    if (state == "absolute") {
        const mat33 mat =
            coo == "global" ? tdg : utils::matmul(utils::transpose(to_mat33(w->coo_b->amat)), tdg);
        // The rotation is measured from the axes of the named frame, or from the global axes, to
        // the output axes. Its vector is already in the axes it is measured from, so unlike the
        // elastic one it needs no further turn.
        n = rotation_vector(mat);
        if (coo == "global") {
            v = vec_g;
        } else {
            vec3 dp;
            for (int k = 1; k <= 3; ++k) dp(k) = vec_g(k) - w->coo_b->qall(k);
            v = utils::matmul_t(w->coo_b->amat, dp);
        }
    } else {
        const mat33 tbg = to_mat33(root->amat);
        vec3 dp;
        for (int k = 1; k <= 3; ++k) dp(k) = vec_g(k) - p0(k);
        // Measuring from the root and in root axes removes the rigid motion of the main body. If
        // the point was at (0, 0, 20) at set-up and is now at (0.1, 0, 20), the deflection is
        // (0.1, 0, 0).
        vec3 defl = utils::matmul_t(tbg, dp);
        for (int k = 1; k <= 3; ++k) defl(k) -= w->vec3(k);
        vec_g = utils::matmul(tbg, defl);
        // Present output axes in root axes, times the transpose of the reference axes: what
        // remains is the rotation since the reference, expressed in root axes.
        const mat33 tdu = utils::matmul(utils::matmul(utils::transpose(tbg), tdg), utils::transpose(to_mat33(w->tab)));
        // The rotation vector goes from root to global axes here, as the deflection did above, so
        // both can be turned into the named frame in the same way.
        n = utils::matmul(tbg, rotation_vector(tdu));
        if (coo == "global") {
            v = vec_g;
        } else {
            // A deflection is a difference of positions, so it is only turned; the origin of the
            // frame is not taken off as it is for "absolute".
            v = utils::matmul_t(w->coo_b->amat, vec_g);
            n = utils::matmul_t(w->coo_b->amat, n);
        }
    }
    for (int j = 1; j <= 6; ++j) {
        sensor_type& r = object.sensor(i);
        r.ov.value = j <= 3 ? v(j) * sign : n(j - 3) * global_vars::global.rad2deg * sign;
        hand_on(i, action, object);
    }
}

}  // namespace

void mbdy_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object) {
    // The first record has to exist before the numbers are read, because read stores them in it.
    // Each later failure must therefore give records back through neglect.
    genout_tools::inc_output_sensor(object, 1);
    const int n = object.nsensor;
    object.sensor(n).words(1) = cut(trimmed(word(words, 1)), word_width);

    const std::string& kind = word(words, 2);
    // Numbers: entries of params from word positions, read in the kind's calls.
    int k = 0;
    // first is a word position of the line, count the number of values and at the first slot in
    // params. The buffer holds four values, so count may not exceed 4. For "state_at", words 5 and
    // 6 go to params 1 and 2, and words 8 and 9 to params 3 and 4, passing over the frame name in
    // word 7.
    auto read = [&](int first, int count, int at) {
        double v[4] = {0.0, 0.0, 0.0, 0.0};
        genout_tools::get_parameters(words, first, count, v, masterfile);
        for (int j = 0; j < count; ++j) object.sensor(n).params(at + j) = v[j];
    };
    // Text words of the kind, stored as text_params 1, 2, ...
    std::vector<int> texts;
    // k, the slots filled by read and the order of texts form the contract with the evaluators.
    // For "forcevec" words 3 and 6 become words(3) and words(4), which node_load reads as main
    // body and frame.
    if (kind == "forcevec" || kind == "momentvec") {
        k = 3;
        read(4, 2, 1);
        texts = {3, 6};
    } else if (kind == "forcemomentvec_interp") {
        k = 6;
        read(6, 2, 1);
        texts = {3, 4, 5};
    } else if (kind == "state") {
        k = 3;
        read(5, 2, 1);
        texts = {3, 4, 7};
    } else if (kind == "state_at" || kind == "state_at2") {
        k = 3;
        read(5, 2, 1);
        read(8, 2, 3);
        texts = {3, 4, 7};
    } else if (kind == "state_rot") {
        read(5, 2, 1);
        k = state_rot_channels(word(words, 3));
        // The unknown sub-kind is caught before the run is extended, so only the first record is
        // taken back.
        if (k == 0) {
            log_text("*** ERROR *** In mbdy output - state_rot state name not understood");
            neglect(masterfile, object, 1);
            return;
        }
        texts = {3, 4, 7};
    } else if (kind == "statevec_new") {
        k = 6;
        read(7, 4, 1);
        texts = {3, 4, 5, 6};
    } else if (kind == "wind") {
        k = 3;
        read(4, 2, 1);
        read(7, 2, 3);
        texts = {3, 6};
    } else {
        log_text("*** ERROR *** In mbdy output, " + topologi_input_checks::quoted(kind) +
                 " is not a main-body output (forcevec, momentvec, forcemomentvec_interp, state, state_at, "
                 "state_at2, state_rot, statevec_new or wind expected)");
        neglect(masterfile, object, 1);
        return;
    }

    // One record is there already, so k - 1 more complete the run from n to n + k - 1.
    genout_tools::inc_output_sensor(object, k - 1);
    int status = 0;
    // The option works on the channels of this line alone. The span needs the k records to lie
    // next to each other in memory.
    genout_tools::get_only_exclude(words, std::span<sensor_type>(&object.sensor(n), static_cast<std::size_t>(k)),
                                   status);
    if (status != 0) {
        log_text("*** ERROR *** In mbdy output " + topologi_input_checks::quoted(kind) +
                 ", the only/exclude option names no channel of the " + std::to_string(k) + " it has");
        neglect(masterfile, object, k);
        return;
    }
    // The reference is taken after the list has reached its final length for this line, so adding
    // records cannot disturb it.
    sensor_type& d = object.sensor(n);
    d.words(2) = cut(kind, word_width);
    // The kind is in words(2), so the first text goes to words(3), the next to words(4) and so on.
    for (std::size_t t = 0; t < texts.size(); ++t) d.words(3 + static_cast<int>(t)) = cut(word(words, texts[t]), word_width);
    genout_tools::get_label(words, d.label);
    genout_tools::get_id(words, d.id);
    // Label and id are copied to the other channels because the texts and the output are made per
    // record, while the remaining words are read from the first one.
    for (int j = n + 1; j <= n + k - 1; ++j) {
        object.sensor(j).label = d.label;
        object.sensor(j).id = d.id;
    }
}

// Has to run after the definitions and before the first evaluation. It gives the first record of
// the two curve-length runs its work data, and other records it visits get an empty one.
void mbdy_output_init(output_type& object) {
    if (object.nsensor < 1) return;
    int i = 1;
    while (i <= object.nsensor) {
        sensor_type& s = object.sensor(i);
        if (s.work == nullptr) s.work = genout_tools::new_sensor_work();
        // Records of other output types are passed one at a time. This also holds for the later
        // channels of the mbdy kinds without a set-up, whose first word the definition leaves
        // unset.
        if (trimmed(s.words(1)) != "mbdy") {
            ++i;
            continue;
        }
        const std::string kind = trimmed(s.words(2));
        if (kind == "forcemomentvec_interp")
            interp_load_setup(i, object);
        else if (kind == "statevec_new")
            state_vector_setup(i, object);
        else
            ++i;
    }
}

// Walks the list run by run. The kind is read from the first record only, and the function it
// selects handles the rest of the run.
void mbdy_output_calc(std::string_view action, output_type& object) {
    if (object.nsensor < 1) return;
    int i = 1;
    // There is no increment at the loop itself: each branch must move i forward, or the loop would
    // not end.
    while (i <= object.nsensor) {
        const sensor_type& s = object.sensor(i);
        if (trimmed(s.words(1)) != "mbdy") {
            ++i;
            continue;
        }
        const std::string kind = trimmed(s.words(2));
        if (kind == "forcevec") {
            // The flag chooses between force and moment, as both kinds share one function and
            // differ only in the load call, the unit and the texts.
            node_load(i, true, action, object);
        } else if (kind == "forcemomentvec_interp") {
            interp_load(i, action, object);
        } else if (kind == "momentvec") {
            node_load(i, false, action, object);
        } else if (kind == "state" || kind == "state_at" || kind == "state_at2") {
            node_state(i, action, object);
        } else if (kind == "state_rot") {
            section_rotation(i, action, object);
        } else if (kind == "statevec_new") {
            state_vector(i, action, object);
        } else if (kind == "wind") {
            point_wind(i, action, object);
        } else {
            // No other kind is defined; the record is passed over.
            ++i;
        }
    }
}

}  // namespace topologi_mainbody_output
