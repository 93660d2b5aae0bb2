/*
 * Couples a user library to one body node as an external load. Elements are created empty, filled
 * line by line from the input, and bound to their library at initialisation, which then measures
 * by small disturbances how the load reacts to the body's states and rates. An update reads the
 * node's motion, hands it to the library and passes the returned force and moment through the base
 * record into the body's loads. The measurements run that same update, so they save and restore
 * the body's state and loads around it.
 */
#include "model/modules/force_dll.h"

#include <cmath>
#include <array>
#include <vector>

#include "ffmt.h"
#include "model/genout/input_tools.h"
#include "model/modules/body.h"
#include "model/modules/force_base.h"
#include "model/modules/force_data.h"
#include "model/modules/utils.h"
#include "utils/io/dll_utils.h"
#include "utils/utils/string_utils.h"

namespace force_dll {

namespace {

// Scratch element of an output call without values.
double dummy_init[1] = {0.0};
double dummy_output[1] = {0.0};

// Array descriptor of the output values: address, element length, 0, flags,
// rank, reserved, count, stride in bytes, lower bound.
std::array<std::int64_t, 9> descriptor(double* values, std::int64_t flags, std::int64_t count) {
    // The address is stored as a plain integer, so the values must stay alive until the library
    // call that receives the descriptor has returned. Length and stride are both 8 because the
    // doubles lie next to each other.
    return {static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(values)), 8, 0, flags, 1, 0, count, 8, 1};
}

bool blank(std::string_view s) { return stringutils::trim_trailing_blanks(s).empty(); }

std::string padded(std::string_view s) {
    // A longer text is cut at 256 characters and a shorter one filled with blanks, to match the
    // length passed to the init procedure.
    std::string t(s.substr(0, 256));
    t.resize(256, ' ');
    return t;
}

template <class P>
P symbol(std::intptr_t handle, std::string_view name) {
    return reinterpret_cast<P>(dll_utils::loadsymbol2(handle, name));
}

// Brings amat in line with the rotation e. Code that turns the body's frame changes euler and amat
// together, so that an update sees one consistent frame.
void set_amat(body_type& b, const utils::vec4& e) {
    mat33 a;
    utils::camat(e, a);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) b.amat(i, j) = a(i, j);
}

// Difference step, in the unit of the state or rate it is added to. The frame rotations use the
// same step written out as quaternion numbers in force_dll_apparent_stiffness, so both must be
// changed together.
constexpr double delta = 1.0e-6;

}  // namespace

void force_dll_add(force_dll_type*& element) {
    using namespace force_data;
    ++nforce_dlls;
    const int n = nforce_dlls;
    if (!force_dlls.allocated()) {
        force_dlls.allocate(10);
    } else if (n > force_dlls.size(1)) {
        // Growing can move the elements, so the registry's pointers have to be aimed at the new
        // storage. The eleventh element raises the capacity from 10 to 20. The first registry
        // entry with a library element then gets slot 1, the next one slot 2, which is right only
        // while the registry lists library elements in the order they were added here.
        force_dlls.grow(force_dlls.size(1) + 10);
        int j = 0;
        for (int k = 1; k <= nforce_classs; ++k)
            if (force_classs(k).pd != nullptr) force_classs(k).pd = &force_dlls(++j);
    }
    element = &force_dlls(n);
    element->base = std::make_shared<force_base_type>();
}

void force_dll_interpret_line(force_dll_type& element, const command_words_type& words) {
    const std::string_view key = stringutils::trim_trailing_blanks(input_tools::word(words, 1));
    const std::string w2(stringutils::trim_trailing_blanks(input_tools::word(words, 2)));
    if (key == "dll" || key == "filename") {
        element.filename = w2;
    } else if (key == "init") {
        element.init_name = w2;
        element.init_string = padded(stringutils::trim_trailing_blanks(input_tools::word(words, 3)));
    } else if (key == "update") {
        element.update_name = w2;
    } else if (key == "output") {
        element.output_name = w2;
    } else if (key == "output_label") {
        element.output_label_name = w2;
    } else {
        force_base::force_base_interpret_line(*element.base, words);
    }
}

void force_dll_loaddll(force_dll_type& element) {
    element.handle = dll_utils::loaddll2(element.filename);
    if (element.handle == 0) force_dll_error(element, "DLL could not be loaded (FORCE_DLL_INITIALISE)");
    if (!blank(element.init_name)) {
        element.init_proc = symbol<force_init_proc>(element.handle, element.init_name);
        if (element.init_proc == nullptr) force_dll_error(element, "Init procedure could not be loaded (FORCE_DLL_INITIALISE)");
        // The procedure takes a writable pointer, so it gets a copy and the stored init_string
        // stays as read.
        std::string text = element.init_string;
        text.resize(256, ' ');
        element.init_proc(text.data(), 256);
    }
    element.update_proc = symbol<force_update_proc>(element.handle, element.update_name);
    if (element.update_proc == nullptr)
        force_dll_error(element, "Update procedure could not be loaded (FORCE_DLL_INITIALISE)");
    // A missing output procedure is no error: the pointer stays null, and initialisation and
    // output both test it before calling.
    element.output_proc = symbol<force_output_proc>(element.handle, element.output_name);
    if (!blank(element.output_label_name)) {
        element.output_label_proc = symbol<force_output_label_proc>(element.handle, element.output_label_name);
        if (element.output_label_proc == nullptr)
            force_dll_error(element, "Output label procedure could not be loaded (FORCE_DLL_INITIALISE)");
    }
    element.loaded = true;
}

void force_dll_initialise(force_dll_type& element) {
    force_base_type& base = *element.base;
    // Must come first, because base.body and base.element are used below to reach the body and the
    // node's element.
    force_base::force_base_initialise(base);
    if (!element.loaded) force_dll_loaddll(element);
    if (element.output_proc != nullptr) {
        // The output array cannot be sized before the count is known, so the library is first
        // called with a one-element scratch array and writes its count into nout. An answer of 3
        // allocates three values and three labels; zero or a negative answer leaves the count at 0
        // and allocates nothing.
        base.nout = 0;
        auto d = descriptor(dummy_init, 3, 1);
        element.output_proc(&base.nout, d.data());
        if (base.nout >= 1) {
            base.out.allocate(base.nout);
            base.outlabel.allocate(base.nout);
        } else {
            base.nout = 0;
        }
    }
    element.nout_init = base.nout;
    if (element.output_label_proc != nullptr && base.nout >= 1) {
        for (int k = 1; k <= base.nout; ++k) {
            std::string label(256, ' ');
            // The library gets a copy of the index, so writing through the pointer cannot disturb
            // the loop.
            int index = k;
            element.output_label_proc(&index, label.data(), 256);
            base.outlabel(k) = std::string(stringutils::trim_trailing_blanks(label));
        }
    }
    body_type& b = *base.body;
    const body_element_type& el = b.elem(base.element);
    // tmat0 is the transpose of amat times local_vec: the sum for row j and column i is stored at
    // (i, j). It must be set before the stiffness and damping calls below, whose updates multiply
    // by it.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            for (int k = 1; k <= 3; ++k) s += b.amat(j, k) * el.geometry.local_vec(k, i);
            element.tmat0(i, j) = s;
        }
    const int n = b.ntot;
    farray<double, 2> m;
    m.allocate(n, n);
    body::body_allocate_additional_stiffness(b);
    // The matrix m serves both calls, because each one clears it before filling it.
    force_dll_apparent_stiffness(element, m);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) b.kadd(i, j) += m(i, j);
    body::body_allocate_additional_damping(b);
    force_dll_apparent_damping(element, m);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) b.cadd(i, j) += m(i, j);
}

void force_dll_update(force_dll_type& element, double time) {
    force_base_type& base = *element.base;
    body_type& b = *base.body;
    body_element_type& el = b.elem(base.element);
    const fixed_array<double, 2> xy{0.0, 0.0};
    vec3 x, xdot, xdot2, omega, omegadot;
    utils::vec4 euler;
    body::body_get_state(b, el, base.element_coord, xy, true, true, true, x, xdot, xdot2);
    body::body_get_state_rot(b, el, base.element_coord, true, true, true, euler, omega, omegadot);
    mat33 a, rmat;
    utils::camat(euler, a);
    // The orientation handed to the library is the node's present rotation matrix times the
    // reference rotation tmat0.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            for (int k = 1; k <= 3; ++k) s += a(i, k) * element.tmat0(k, j);
            rmat(i, j) = s;
        }
    double t = time;
    // The library writes straight into the base record's force and moment, which force_base_update
    // then applies, so the two calls cannot change places.
    element.update_proc(&t, x.data(), xdot.data(), xdot2.data(), rmat.data(), omega.data(), omegadot.data(),
                        base.force.data(), base.moment.data());
    force_base::force_base_update(base, time);
}

void force_dll_output(force_dll_type& element) {
    if (!element.loaded) force_dll_loaddll(element);
    if (element.output_proc == nullptr) return;
    force_base_type& base = *element.base;
    if (element.nout_init >= 1) {
        // The count is that of the initialisation; the library cannot move it.
        int count = element.nout_init;
        auto d = descriptor(base.out.data(), 0x40000005, element.nout_init);
        element.output_proc(&count, d.data());
    } else if (element.nout_init == 0) {
        // With no output values the library is still called, with a count of 0 and a scratch
        // element behind the descriptor.
        int count = 0;
        auto d = descriptor(dummy_output, 1, 1);
        element.output_proc(&count, d.data());
    } else {
        // Before the initialisation: the library tells its count.
        auto d = descriptor(dummy_output, 1, 1);
        element.output_proc(&base.nout, d.data());
    }
}

// Column i holds the change of all body loads when state i alone is disturbed. The loads present
// on entry are kept in qext0 and put back before each update, since updates add to them; wrkndof
// is overwritten as the store for the undisturbed states.
void force_dll_apparent_stiffness(force_dll_type& element, farray<double, 2>& k) {
    body_type& b = *element.base->body;
    const int n = b.ntot;
    const farray<double, 1> qext0 = b.qextall;
    force_dll_update(element, 0.0);
    const farray<double, 1> qextini = b.qextall;
    const utils::vec4 e0 = b.euler;
    for (int i = 1; i <= n; ++i) b.wrkndof(i) = b.qall(i);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) k(i, j) = 0.0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            b.qextall(j) = qext0(j);
            b.qall(j) = b.wrkndof(j);
        }
        if (i >= 4 && i <= 6) {
            // States 4 to 6 are rotations, so the frame is turned by a small quaternion instead of
            // adding to qall. Its entries are the cosine and sine of half the step, 0.5e-6, and
            // index i - 2 puts the sine at position 2, 3 or 4, behind the scalar part.
            utils::vec4 de{0.999999999999875, 0.0, 0.0, 0.0};
            de(i - 2) = 4.999999999999791e-07;
            utils::sumrotrel(e0, de, b.euler);
            set_amat(b, b.euler);
        } else {
            b.qall(i) += delta;
        }
        force_dll_update(element, 0.0);
        // The minus sign turns a load that falls with growing displacement into a positive
        // stiffness: a load going from 100 to 99.998 over the step gives -(-0.002) / 1e-6 = 2000.
        for (int j = 1; j <= n; ++j) k(j, i) = -(b.qextall(j) - qextini(j)) / delta;
        set_amat(b, e0);
        b.euler = e0;
    }
    for (int j = 1; j <= n; ++j) {
        b.qall(j) = b.wrkndof(j);
        b.qextall(j) = qext0(j);
    }
}

// Works like the stiffness routine, but disturbs the rates in qalldot. Rotational rates need no
// quaternion, so the step is simply added for every i.
void force_dll_apparent_damping(force_dll_type& element, farray<double, 2>& c) {
    body_type& b = *element.base->body;
    const int n = b.ntot;
    const farray<double, 1> qext0 = b.qextall;
    force_dll_update(element, 0.0);
    const farray<double, 1> qextini = b.qextall;
    const utils::vec4 e0 = b.euler;
    for (int i = 1; i <= n; ++i) b.wrkndof(i) = b.qalldot(i);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) c(i, j) = 0.0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            b.qextall(j) = qext0(j);
            b.qalldot(j) = b.wrkndof(j);
        }
        b.qalldot(i) += delta;
        force_dll_update(element, 0.0);
        for (int j = 1; j <= n; ++j) c(j, i) = -(b.qextall(j) - qextini(j)) / delta;
        set_amat(b, e0);
        b.euler = e0;
    }
    for (int j = 1; j <= n; ++j) {
        b.qalldot(j) = b.wrkndof(j);
        b.qextall(j) = qext0(j);
    }
}

void force_dll_getname(const force_dll_type& element, std::string& name) {
    force_base::force_base_getname(*element.base, name);
}

void force_dll_dump(const force_dll_type& element) {
    force_base::force_base_dump(*element.base);
    input_tools::log_text("DLL name : " + std::string(stringutils::trim_trailing_blanks(element.filename)));
    input_tools::log_text("Procedure name : " + std::string(stringutils::trim_trailing_blanks(element.update_name)));
}

void force_dll_error(const force_dll_type& element, std::string_view message) {
    input_tools::log_text("********************");
    input_tools::log_text("ERROR: " + std::string(message));
    // The dump comes before stop_run, which does not return, so the log names the element and its
    // library.
    force_dll_dump(element);
    input_tools::log_text("********************");
    input_tools::stop_run();
}

}  // namespace force_dll
