// The controller sub-block of the analysis block: the operational data file of
// a user-supplied controller, the system inputs through which it acts on the
// turbine and the sensors it reads (bearing angles and speeds, force and moment
// vectors, and the states of main-body points).
#include <string>
#include <string_view>

#include "ffmt.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/analysis_block/quenmar2_calls_detail.h"
#include "model/genout/genout_tools.h"
#include "model_data.h"

namespace quenmar2_calls {

namespace {

using namespace detail;
using input_tools::log_line;
using input_tools::nint;

// ---------------------------------------------------------------------------
// System inputs

struct input_reader {
    masterfile_type*& mf;
    bool& ok;
    int input_no = 0;  // running input number across the five lists
};

// Adds a record to an input list and gives it the next input number; a list
// that is full refuses the line, clears ok and ends the input sub-block.
template <class L>
bool add_input(input_reader& rd, L& list, int& count, std::string_view what) {
    if (count >= max_inputs) {
        log_at_line(rd.mf, "*** ERROR *** More than 20 " + std::string(what) + " inputs. Command line ");
        rd.ok = false;
        return false;
    }
    ++count;
    list(count) = typename L::value_type{};
    list(count).input_no = ++rd.input_no;
    return true;
}

// "constraint", "bearing1" or "bearing2": a moment on a bearing.
line_action bearing_input(input_reader& rd, const command_words_type& words) {
    if (!add_input(rd, model_data::b_input, model_data::nb_inputs, "bearing")) return line_action::leave;
    bearing_input_type& b = model_data::b_input(model_data::nb_inputs);
    b.bearing_kind = cut(word(words, 2), kind_width);
    b.bearing_name = cut(word(words, 3), record_name_width);
    b.mbc_option = words.nwords == 4 ? cut(word(words, 4), kind_width) : std::string("no");
    return line_action::read_on;
}

// "esys", "force_input": a force on a degree of freedom of an external system.
line_action esys_force_input(input_reader& rd, const command_words_type& words) {
    if (!add_input(rd, model_data::esys_force_input, model_data::nesys_force_input, "external-system force"))
        return line_action::leave;
    esys_force_input_type& e = model_data::esys_force_input(model_data::nesys_force_input);
    e.esys_name = cut(word(words, 3), record_name_width);
    if (!optional_int(words, 4, e.esys_dof))
        return number_error(rd.mf, rd.ok, words, 4, 4, "the degree of freedom of the external system");
    return line_action::read_on;
}

// "mbdy", "force_ext" or "moment_ext": a force or moment on a main-body element.
line_action load_input(input_reader& rd, const command_words_type& words, bool force) {
    int& count = force ? model_data::nf_inputs : model_data::nm_inputs;
    auto& list = force ? model_data::f_input : model_data::m_input;
    if (!add_input(rd, list, count, force ? "force" : "moment")) return line_action::leave;
    load_input_type& l = list(count);
    l.mbdy_name = cut(word(words, 3), record_name_width);
    if (!(optional_int(words, 4, l.element) && optional_int(words, 5, l.component)))
        return number_error(rd.mf, rd.ok, words, 4, 5, "element number and direction");
    l.coordinate_system = cut(word(words, 6), record_name_width);
    l.mbc_option = words.nwords == 7 ? cut(word(words, 7), kind_width) : std::string("no");
    if (l.component < 1 || l.component > 3) {
        // The direction selects a degree of freedom of the element: a line
        // without a direction 1, 2 or 3 is refused and gives up its number.
        log_at_line(rd.mf, std::string("*** ERROR *** Direction of a ") + (force ? "force" : "moment") +
                               " input must be 1, 2 or 3. Command line ");
        --count;
        --rd.input_no;
        rd.ok = false;
    }
    return line_action::read_on;
}

// "aero", "beta": a flap angle.
line_action flap_input(input_reader& rd, const command_words_type& words) {
    if (!add_input(rd, model_data::beta_input, model_data::nbeta_inputs, "flap")) return line_action::leave;
    beta_input_type& b = model_data::beta_input(model_data::nbeta_inputs);
    b.mbc_option = cut(word(words, 3), kind_width);
    if (!optional_int(words, 4, b.flap_no)) return number_error(rd.mf, rd.ok, words, 4, 4, "the flap number");
    return line_action::read_on;
}

line_action input_line(input_reader& rd, const command_words_type& words) {
    const std::string& w1 = word(words, 1);
    const std::string& w2 = word(words, 2);
    if (w1 == "constraint" && (w2 == "bearing1" || w2 == "bearing2")) return bearing_input(rd, words);
    if (w1 == "esys" && w2 == "force_input") return esys_force_input(rd, words);
    if (w1 == "mbdy" && (w2 == "force_ext" || w2 == "moment_ext")) return load_input(rd, words, w2 == "force_ext");
    if (w1 == "aero" && w2 == "beta") return flap_input(rd, words);
    if (w1 == "constraint" || w1 == "esys" || w1 == "mbdy" || w1 == "aero") {
        log_line(ffmt::line() << "*** Error *** in command line " << rd.mf->line_nr
                              << " Incorrect input definition in Quenmar2");
        return line_action::read_on;
    }
    return line_action::unknown;
}

// ---------------------------------------------------------------------------
// Sensors

struct output_reader {
    masterfile_type*& mf;
    bool& ok;
    int sensor_no = 0;  // running sensor number across the four lists
};

// One sensor list with its count, capacity and overflow message.
template <class L>
struct sensor_list {
    L& list;
    int& count;
    int capacity;
    std::string_view overflow;
};
template <class L>
sensor_list(L&, int&, int, std::string_view) -> sensor_list<L>;

// Adds a record to a sensor list and gives it the next sensor number; false
// (and the reading of the sub-block ends) when the list is full.
template <class L>
bool add_sensor(output_reader& rd, sensor_list<L>& s) {
    if (s.count >= s.capacity) {
        log_at_line(rd.mf, s.overflow);
        rd.ok = false;
        return false;
    }
    ++s.count;
    s.list(s.count) = typename L::value_type{};
    s.list(s.count).sensor_no = ++rd.sensor_no;
    return true;
}

// Component selection of the words from position t on, for a family of ncomp
// components. The last record of the list has been filled; the further ones
// are copies of the record before them with their own component and sensor
// number. A refused selection leaves component 0, which marks a sensor
// without a component.
template <class L>
bool select_components(output_reader& rd, const command_words_type& words, int t, int ncomp, sensor_list<L>& s) {
    auto& first = s.list(s.count);
    if (words.nwords <= t) {
        first.mbc_option = words.nwords == t ? cut(word(words, t), kind_width) : std::string("no");
        first.component = 1;
        for (int c = 2; c <= ncomp; ++c) {
            const auto copy = s.list(s.count);
            if (!add_sensor(rd, s)) return false;
            const int no = s.list(s.count).sensor_no;
            s.list(s.count) = copy;
            s.list(s.count).sensor_no = no;
            s.list(s.count).component = c;
        }
        return true;
    }
    first.mbc_option = words.nwords == t + 2 ? cut(word(words, t + 2), kind_width) : std::string("no");
    double x = 0.0;
    const bool number = required_real(words, t + 1, x);
    const int comp = number ? nint(x) : 0;
    if (word(words, t) != "only" || !number || comp < 1 || comp > ncomp) {
        log_command_line_error(rd.mf);
        input_tools::log_text("*** ERROR *** Words " + std::to_string(t) + " and " + std::to_string(t + 1) +
                              " of the line should be only and a component from 1 to " + std::to_string(ncomp) +
                              ", not \"" + word(words, t) + "\" and \"" + word(words, t + 1) + "\"");
        first.component = 0;
    } else {
        first.component = comp;
    }
    return true;
}

// Words i and i+1 read as two numbers with get_parameters (a missing or
// unreadable number ends the run).
void two_numbers(const command_words_type& words, int i, const masterfile_type* mf, double& a, double& b) {
    double p[2] = {0.0, 0.0};
    genout_tools::get_parameters(words, i, 2, p, mf);
    a = p[0];
    b = p[1];
}

// "constraint", "bearing1" or "bearing2": bearing angle and angular speed.
bool bearing_sensor(output_reader& rd, const command_words_type& words) {
    sensor_list s{model_data::b_output, model_data::nb_outputs, max_bearing_outputs,
                  "*** ERROR *** More than 20 bearing outputs. Command line "};
    if (!add_sensor(rd, s)) return false;
    bearing_output_type& b = s.list(s.count);
    b.bearing_kind = cut(word(words, 2), kind_width);
    b.bearing_name = cut(word(words, 3), record_name_width);
    double v[1] = {0.0};
    genout_tools::get_parameters(words, 4, 1, v, rd.mf);
    b.unit_code = nint(v[0]);
    return select_components(rd, words, 5, 2, s);
}

// "mbdy", "forcevec" or "momentvec": internal force or moment at a node of an
// element.
bool vector_sensor(output_reader& rd, const command_words_type& words, bool force) {
    sensor_list s{force ? model_data::f_output : model_data::m_output,
                  force ? model_data::nf_outputs : model_data::nm_outputs, max_vector_outputs,
                  force ? "*** ERROR *** More than 200 force outputs. Command line "
                        : "*** ERROR *** More than 200 moment outputs. Command line "};
    if (!add_sensor(rd, s)) return false;
    vector_output_type& v = s.list(s.count);
    v.mbdy_name = cut(word(words, 3), record_name_width);
    double element = 0.0, node = 0.0;
    two_numbers(words, 4, rd.mf, element, node);
    v.element = nint(element);
    v.node = nint(node);
    if (v.node != 1 && v.node != 2) {
        log_at_line(rd.mf, force ? "*** WARNING *** Nodes for forcevec should be 1 or 2. Command line "
                                 : "*** WARNING *** Nodes for momentvec should be 1 or 2. Command line ");
        v.node = 1;
    }
    v.coordinate_system = cut(word(words, 6), record_name_width);
    return select_components(rd, words, 7, 3, s);
}

// Quantity word of a state line: 1 position, 2 velocity, 3 acceleration,
// 4 Euler angles; 0 (after its message) for a word that a linear model
// cannot sense.
int state_kind(const masterfile_type* mf, const std::string& line_kind, const std::string& q) {
    if (line_kind == "state") {
        if (q == "pos") return 1;
        if (q == "vel") return 2;
        if (q == "acc") return 3;
    } else if (q == "eulerang_xyz") {
        return 4;
    }
    const bool refused = line_kind == "state" ? q == "acg"
                                              : (q == "axisangle" || q == "eulerp" || q == "omega" || q == "omegadot");
    if (refused)
        log_line(ffmt::line() << "*** ERROR *** Error in command line " << mf->line_nr << " The option '" << q
                              << "' cannot be used in Quenmar2");
    else {
        log_command_line_error(mf);
        input_tools::log_text("*** ERROR *** \"" + q + "\" is not a quantity of a " + line_kind + " output (" +
                              (line_kind == "state" ? "pos, vel or acc" : "eulerang_xyz") + " expected)");
    }
    return 0;
}

// "mbdy", "state" or "state_rot": position, velocity, acceleration or Euler
// angles of a point on an element.
bool state_sensor(output_reader& rd, const command_words_type& words) {
    sensor_list s{model_data::s_output, model_data::ns_outputs, max_state_outputs,
                  "*** ERROR *** More than 200 state outputs. Command line "};
    if (!add_sensor(rd, s)) return false;
    state_output_type& st = s.list(s.count);
    st.state_kind = state_kind(rd.mf, word(words, 2), word(words, 3));
    st.mbdy_name = cut(word(words, 4), record_name_width);
    double element = 0.0, position = 0.0;
    two_numbers(words, 5, rd.mf, element, position);
    st.element = nint(element);
    st.relative_position = static_cast<double>(nint(position));  // the nearest whole number
    st.coordinate_system = cut(word(words, 7), record_name_width);
    return select_components(rd, words, 8, 3, s);
}

line_action output_line(output_reader& rd, const command_words_type& words) {
    const std::string& w1 = word(words, 1);
    const std::string& w2 = word(words, 2);
    bool go_on = true;
    if (w1 == "constraint") {
        if (w2 == "bearing1" || w2 == "bearing2")
            go_on = bearing_sensor(rd, words);
        else
            log_line(ffmt::line() << "*** Error *** in command line " << rd.mf->line_nr
                                  << " Only bearing1 and bearing2 can be used as output in Quenmar2");
    } else if (w1 == "mbdy") {
        if (w2 == "forcevec" || w2 == "momentvec")
            go_on = vector_sensor(rd, words, w2 == "forcevec");
        else if (w2 == "state" || w2 == "state_rot")
            go_on = state_sensor(rd, words);
        else
            return line_action::unknown;
    } else {
        return line_action::unknown;
    }
    return go_on ? line_action::read_on : line_action::leave;
}

}  // namespace

// ---------------------------------------------------------------------------

void controller_input(masterfile_type*& masterfile, bool& ok) {
    read_sub_block(masterfile, ok, [&](const command_words_type& words) {
        const std::string& w1 = word(words, 1);
        if (w1 == "operational_data_filename") {
            tarvik_op_cntl_filename = cut(word(words, 2), name_width);
            is_tarvik_op_cntl_filename = true;
        } else if (w1 == "begin") {
            const std::string& w2 = word(words, 2);
            if (w2 == "input")
                input_input(masterfile, ok);
            else if (w2 == "output")
                output_input(masterfile, ok);
            else
                skip_unknown_sub_block(masterfile, w2);
        } else {
            return line_action::unknown;
        }
        return line_action::read_on;
    }, false, "controller sub-block (operational_data_filename, begin input or begin output expected)");
}

void input_input(masterfile_type*& masterfile, bool& ok) {
    model_data::nb_inputs = 0;
    model_data::nesys_force_input = 0;
    model_data::nf_inputs = 0;
    model_data::nm_inputs = 0;
    model_data::nbeta_inputs = 0;
    model_data::b_input.allocate(max_inputs);
    model_data::esys_force_input.allocate(max_inputs);
    model_data::f_input.allocate(max_inputs);
    model_data::m_input.allocate(max_inputs);
    model_data::beta_input.allocate(max_inputs);
    input_reader rd{masterfile, ok};
    read_sub_block(
        masterfile, ok, [&](const command_words_type& words) { return input_line(rd, words); }, false,
        "input sub-block of the controller (constraint, esys, mbdy or aero lines expected)");
}

void output_input(masterfile_type*& masterfile, bool& ok) {
    model_data::nb_outputs = 0;
    model_data::nf_outputs = 0;
    model_data::nm_outputs = 0;
    model_data::ns_outputs = 0;
    model_data::b_output.allocate(max_bearing_outputs);
    model_data::f_output.allocate(max_vector_outputs);
    model_data::m_output.allocate(max_vector_outputs);
    model_data::s_output.allocate(max_state_outputs);
    output_reader rd{masterfile, ok};
    // The end of the model file is reported like the sub-block's "end" line.
    read_sub_block(
        masterfile, ok, [&](const command_words_type& words) { return output_line(rd, words); }, true,
        "output sub-block of the controller (constraint bearing1/bearing2 or mbdy forcevec/momentvec/state/state_rot "
        "lines expected)");
}

}  // namespace quenmar2_calls
