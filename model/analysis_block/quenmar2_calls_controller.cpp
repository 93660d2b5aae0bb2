// Controller lines of the analysis block: the PI torque and pitch controllers,
// the drivetrain damper and the cyclic pitch controller, and the blocks of the
// controller diagram that they append to the sub-system table.
#include <string>
#include <string_view>

#include "model/analysis_block/quenmar2_calls.h"
#include "model/analysis_block/quenmar2_calls_detail.h"
#include "model_data.h"
#include "system_data.h"

namespace quenmar2_calls::detail {

namespace {

sub_system_type& append_block(std::string_view name, std::string_view type) {
    ++model_data::nsub_system;
    sub_system_type& s = model_data::sub_system(model_data::nsub_system);
    s = sub_system_type{};
    s.system_name = std::string(name);
    s.type_name = std::string(type);
    return s;
}

// Input k of a block in region r: from the output port of the named block, or
// the controller's external input port when the name is empty.
void connect(sub_system_type& s, int k, int r, std::string_view from, int port) {
    s.input_sysname(k, r) = std::string(from);
    s.input_portno(k, r) = port;
}
void connect_all(sub_system_type& s, int k, std::string_view from, int port) {
    for (int r = 0; r <= sub_system_max_region; ++r) connect(s, k, r, from, port);
}
// Output k of a block drives controller output `output` in every region.
void drive_all(sub_system_type& s, int k, int output) {
    for (int r = 0; r <= sub_system_max_region; ++r) s.output_portno(k, r) = output;
}

// The PI block and the integrator of both pitch controller diagrams; the third
// input of the PI block is external input 2 (basic) or 1 (pitch only).
void append_pi_and_integrator(int third_input_port) {
    sub_system_type& pi = append_block("pi_pitch_col", "pi_pitch_col");
    connect_all(pi, 1, "gen_speed_filt_lp2", 1);
    connect_all(pi, 2, "gen_speed_filt_int", 1);
    connect_all(pi, 3, "", third_input_port);
    connect_all(pi, 4, "", 1);
    drive_all(pi, 1, 1);
    drive_all(pi, 2, 2);
    sub_system_type& integ = append_block("gen_speed_filt_int", "integrator");
    connect_all(integ, 1, "gen_speed_filt_lp2", 1);
}

// The second-order low-pass filter of generator speed (output gain -1) with
// its frequency (Hz) and damping ratio from words i and i+1; fed by external
// input 1, in region 3 through the block named `region3_input`, which inverts
// the speed once more there. A block whose own parameter word is bad is not
// appended.
bool append_lowpass(const command_words_type& words, int i, std::string_view region3_input) {
    double freq = 0.0, damping = 0.0;
    if (!(required_real(words, i, freq) && required_real(words, i + 1, damping))) return false;
    sub_system_type& lp2 = append_block("gen_speed_filt_lp2", "lowpass_filter2");
    lp2.parameters(1) = -1.0;
    lp2.parameters(2) = freq;
    lp2.parameters(3) = damping;
    connect_all(lp2, 1, "", 1);
    connect(lp2, 1, 3, region3_input, 1);
    return true;
}

// Rotor-speed gain scheduling from words i, i+1, i+2 of a pitch controller
// line: optional as a group, all three needed when the first is given.
bool read_gain_scheduling(const command_words_type& words, int i) {
    pi_pitch_controller_type& p = model_data::pi_pitch_controller;
    if (word(words, i).empty()) {
        system_data::rotorspeed_gs = false;
        p.kp2 = 0.0;
        p.ko1 = 1.0;
        p.ko2 = 0.0;
        return true;
    }
    system_data::rotorspeed_gs = true;
    return required_real(words, i, p.kp2) && required_real(words, i + 1, p.ko1) &&
           required_real(words, i + 2, p.ko2);
}

// "basic_kvn_we_controller": PI torque and collective pitch controller with
// the low-pass and band-stop filters of generator speed.
bool basic_controller(const command_words_type& words) {
    read_is_controller = true;
    pi_torque_controller_type& t = model_data::pi_torque_controller;
    pi_pitch_controller_type& p = model_data::pi_pitch_controller;
    if (!(required_real(words, 2, t.kp) && required_real(words, 3, t.ki) && required_real(words, 4, t.k) &&
          required_real(words, 5, p.kp) && required_real(words, 6, p.ki) && required_real(words, 7, p.k1) &&
          required_real(words, 8, p.k2) && required_int(words, 12, t.full_load_mode)))
        return false;
    append_pi_and_integrator(2);
    if (!append_lowpass(words, 9, "gen_speed_band_filt")) return false;
    double band_freq = 0.0;
    if (!required_real(words, 11, band_freq)) return false;
    sub_system_type& bs = append_block("gen_speed_band_filt", "bandstop_filter");
    bs.parameters(1) = -1.0;
    bs.parameters(2) = band_freq;
    bs.parameters(3) = 0.1;
    bs.parameters(4) = 0.001;
    connect_all(bs, 1, "", 1);
    return read_gain_scheduling(words, 13);
}

// "pi_pitch_controller": the collective pitch controller alone; words 2 and 3
// are not read and the torque gains keep their values.
bool pitch_controller(const command_words_type& words) {
    read_is_controller = true;
    pi_pitch_controller_type& p = model_data::pi_pitch_controller;
    if (!(required_real(words, 4, p.kp) && required_real(words, 5, p.ki) && required_real(words, 6, p.k1) &&
          required_real(words, 7, p.k2) && required_int(words, 10, model_data::pi_torque_controller.full_load_mode)))
        return false;
    append_pi_and_integrator(1);
    if (!append_lowpass(words, 8, "gen_speed_sign")) return false;
    // In the pitch region the speed reaches the low-pass filter through a
    // second inversion, as through the band-stop filter of the basic diagram:
    // a faster rotor pitches toward feather. In the other regions the torque
    // terms see the speed as in the basic diagram.
    sub_system_type& sign = append_block("gen_speed_sign", "gain");
    sign.parameters(1) = -1.0;
    connect_all(sign, 1, "", 1);
    return read_gain_scheduling(words, 11);
}

// "drivetrain_damper": band-pass feedback of generator speed on controller
// output 1; gain, frequency (Hz) and damping ratio from words 2 to 4.
bool drivetrain_damper(const command_words_type& words) {
    double gain = 0.0, freq = 0.0, damping = 0.0;
    if (!(required_real(words, 2, gain) && required_real(words, 3, freq) && required_real(words, 4, damping)))
        return false;
    sub_system_type& d = append_block("drivetrain_damper", "bandpass_filter");
    d.parameters(1) = gain;
    d.parameters(2) = freq;
    d.parameters(3) = damping;
    connect_all(d, 1, "", 1);
    drive_all(d, 1, 1);
    return true;
}

// "pi_cyclic_pitch_controller": the six fields of the cyclic controller.
bool cyclic_controller(const command_words_type& words) {
    read_is_cyclic_controller = true;
    pi_cyclic_controller_type& c = model_data::pi_cyclic_controller;
    return required_real(words, 2, c.phase) && required_real(words, 3, c.kp) && required_real(words, 4, c.ki) &&
           required_real(words, 5, c.offset_angle) && required_real(words, 6, c.filter_frequency) &&
           required_real(words, 7, c.filter_damping);
}

// Blocks that a controller line appends to the diagram.
int blocks_of(const std::string& w1) {
    if (w1 == "basic_kvn_we_controller") return 4;
    if (w1 == "pi_pitch_controller") return 4;
    if (w1 == "drivetrain_damper") return 1;
    return 0;
}

}  // namespace

void new_sub_system_table() {
    model_data::nsub_system = 0;
    model_data::sub_system.allocate(max_sub_systems);
}

bool is_controller_line(const std::string& w1) {
    return blocks_of(w1) > 0 || w1 == "pi_cyclic_pitch_controller";
}

bool read_controller_line(const command_words_type& words, const masterfile_type* mf, bool& ok) {
    const std::string& w1 = word(words, 1);
    if (model_data::nsub_system + blocks_of(w1) > max_sub_systems) {
        log_at_line(mf, "*** ERROR *** More than 20 controller sub-systems. Command line ");
        ok = false;
        return true;
    }
    if (w1 == "basic_kvn_we_controller") return basic_controller(words);
    if (w1 == "pi_pitch_controller") return pitch_controller(words);
    if (w1 == "drivetrain_damper") return drivetrain_damper(words);
    return cyclic_controller(words);
}

}  // namespace quenmar2_calls::detail
