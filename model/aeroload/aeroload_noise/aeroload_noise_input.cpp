// The aero_noise sub-block of an aero block: one command per line, read into
// the noise input. Every message goes to the run's log as a plain line.
#include <cmath>
#include <string>

#include "ffmt.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"

namespace aeroload_noise {
namespace {

using input_tools::log_line;
using input_tools::log_text;

// What the current block has supplied.
struct given_marks {
    // A mark is set when its command has been accepted and is read in end_of_block. Of these,
    // observer, bldata and ltdata can keep the noise model off; the others only decide which
    // assumed values are reported.
    bool observer = false;
    bool bldata = false;
    bool ltdata = false;
    bool output = false;
    bool octave = false;
    bool intensity = false;
    bool lengthscale = false;
    bool mann = false;
    bool roughness = false;
};

// Twelve blanks are the width of "*** WARNING ", so the asterisk of a second line stands right
// under that of the first.
const char* const blank12 = "            ";

// The one number of a command line.
double one(const command_words_type& words, const masterfile_type* mf) {
    double v[1];
    // Word 1 is the command itself, so values start at word 2. The third argument is the count of
    // numbers and must not exceed the size of v.
    genout_tools::get_parameters(words, 2, 1, v, mf);
    return v[0];
}

int one_int(const command_words_type& words, const masterfile_type* mf) {
    return input_tools::trunc_int(one(words, mf));
}

// The limit of 256 is the same width to which end_of_block pads the output name when it shows it.
std::string file_word(const command_words_type& words) { return input_tools::cut(input_tools::word(words, 2), 256); }

// Once the table is full, the entry is reported with its four values and dropped; the entries
// stored before it stay as they are.
void add_serration(const double v[4]) {
    noise_input_type& in = tanid;
    if (in.nser >= max_serrations) {
        log_text("*** ERROR ***");
        log_line(ffmt::line() << "*** In aero. noise input, max. nb. of serration reached:" << max_serrations);
        log_line(ffmt::line() << "*** The serration data:" << v[0] << v[1] << v[2] << v[3]
                              << " are not taken into account!!!");
        return;
    }
    // The count is raised first because the arrays are indexed from 1: with nser at 0 the entry
    // goes to place 1, and nser is then also the last filled index.
    const int k = ++in.nser;
    in.r1_ser(k) = v[0];
    in.r2_ser(k) = v[1];
    in.lsp_ser(k) = v[2];
    in.hch_ser(k) = v[3];
    // The values are kept, but each stored entry brings this warning. In the set-up,
    // models_consistent refuses trailing-edge model 7, the serrated one.
    log_text("*** WARNING ***");
    log_text("*** In aero. noise input, trailing edge serration not implemented yet!!!");
}

void add_observer(const double v[3], given_marks& g) {
    noise_input_type& in = tanid;
    // The check comes before the count is raised, so this routine cannot take nobs beyond
    // max_observers, the limit of xobs, yobs and zobs.
    if (in.nobs >= max_observers) {
        log_line(ffmt::line() << "*** ERROR * Number of observers too large >" << max_observers);
        log_text("          * Further entries discarded!");
        return;
    }
    const int k = ++in.nobs;
    in.xobs(k) = v[0];
    in.yobs(k) = v[1];
    in.zobs(k) = v[2];
    g.observer = true;
    // The sign is not corrected: z = -1.5 is stored silently as a point above ground, while z =
    // 1.5 is stored as 1.5 with the warning.
    if (v[2] > 0.0) {
        log_text("*** WARNING * Observer altitude SHOULD be <0 (Glob.ref.sys.: Z<0 above ground)");
        log_text("            * but this entry is accepted anyway!");
    }
}

// One command line; false when the first word is no command of the block.
bool command(const std::string& w1, const command_words_type& words, const masterfile_type* mf, given_marks& g) {
    noise_input_type& in = tanid;
    // Four places are enough for the longest command, trailing_edge_serration; a command with more
    // numbers would need a larger array.
    double v[4];
    if (w1 == "noise_mode") {
        in.noise_mode = one_int(words, mf);
        // A mode of 5 becomes 0, and aeronoise_init then leaves noise off. The value -4 is refused
        // here too, as aeronoise_replay sets it itself to start the final averaging.
        if (in.noise_mode < 0 || in.noise_mode > 4) {
            log_line(ffmt::line() << "*** WARNING * noise_mode: " << in.noise_mode << " NOT recognized!");
            log_line(ffmt::line() << blank12 << "* No noise calculation mode (0) is assumed...");
            in.noise_mode = 0;
        }
    } else if (w1 == "noise_start_end_time") {
        genout_tools::get_parameters(words, 2, 2, v, mf);
        in.noise_start_time = v[0];
        in.noise_end_time = v[1];
    } else if (w1 == "noise_deltat") {
        in.noise_deltat = one(words, mf);
    } else if (w1 == "noise_azimuth_sectors") {
        in.noise_azimuth_sectors = one_int(words, mf);
        // The averaging divides the full circle by this number, so zero must not get through. An
        // entry of 40 is reported and replaced by 16.
        if (in.noise_azimuth_sectors < 1 || in.noise_azimuth_sectors > 32) {
            log_line(ffmt::line() << "*** WARNING * noise_azimuth_sectors: " << in.noise_azimuth_sectors
                                  << " out of sensible range (1-32)!");
            log_line(ffmt::line() << blank12 << "* A standard value (16) is assumed...");
            in.noise_azimuth_sectors = 16;
        }
    } else if (w1 == "atmospheric_pressure") {
        in.atmospheric_pressure = one(words, mf);
    } else if (w1 == "temperature") {
        in.temperature = one(words, mf);
    } else if (w1 == "octave_bandwidth") {
        const int n = one_int(words, mf);
        // A refused bandwidth leaves the former value in place and the mark untouched, so
        // end_of_block still reports the assumed value if no other line supplied one.
        if (n == 1 || n == 3 || n == 12 || n == 24) {
            in.octave_bandwidth = n;
            g.octave = true;
        } else {
            log_line(ffmt::line() << "*** ERROR * Octave bandwidth=" << n << " not defined!");
            input_tools::log_error_in_command_line(mf);
        }
    } else if (w1 == "spl_min_max_frq") {
        genout_tools::get_parameters(words, 2, 2, v, mf);
        in.fmin = v[0];
        in.fmax = v[1];
        // The test sees the mode as read so far, so a noise_mode 4 line has to stand earlier in
        // the block to avoid the warning. Both frequencies are stored either way.
        if (in.noise_mode != 4) {
            log_line(ffmt::line() << "*** WARNING * noise_mode: " << in.noise_mode);
            log_line(ffmt::line() << blank12 << "* Min-Max frequencies for SPL integration will not be used!");
        }
    } else if (w1 == "turbulent_inflow_noise") {
        in.ti_model_type = one_int(words, mf);
    } else if (w1 == "inflow_turbulence_intensity") {
        in.inflow_turbulence_intensity = one(words, mf);
        g.intensity = true;
    } else if (w1 == "inflow_turbulence_lengthscale") {
        in.inflow_turbulence_lengthscale = one(words, mf);
        g.lengthscale = true;
    } else if (w1 == "turbulent_inflow_thickness_correction") {
        in.turbulent_inflow_thickness_correction = one_int(words, mf);
    } else if (w1 == "mann_turbulence_parameters") {
        genout_tools::get_parameters(words, 2, 3, v, mf);
        in.mann_l_int = v[0];
        in.mann_alpha_eps = v[1];
        in.mann_gamma = v[2];
        // Zero or a negative number asks for automatic calculation and is stored as given; written
        // as a negation, the test also catches a NaN. The values 0, 3.9 and -1 bring the messages
        // for L_int and Gamma, but not the one for alpha.eps.
        if (!(v[0] > 0.0)) log_text("In aero. noise input, Mann turb. param. L_int calculated automatically");
        if (!(v[1] > 0.0))
            log_text("In aero. noise input, Mann turb. param. alpha.eps^2/3 calculated automatically");
        if (!(v[2] > 0.0)) log_text("In aero. noise input, Mann turb. param. Gamma calculated automatically");
        g.mann = true;
    } else if (w1 == "surface_roughness") {
        in.surface_roughness = one(words, mf);
        g.roughness = true;
    } else if (w1 == "trailing_edge_noise") {
        in.te_model_type = one_int(words, mf);
    } else if (w1 == "bldata_filename") {
        in.bldata_filename = file_word(words);
        g.bldata = true;
    } else if (w1 == "trailing_edge_serration") {
        genout_tools::get_parameters(words, 2, 4, v, mf);
        add_serration(v);
    } else if (w1 == "stall_noise") {
        in.st_model_type = one_int(words, mf);
    } else if (w1 == "stall_separation") {
        in.stall_seploc = one_int(words, mf);
        // Choice 3 carries a second number, so the line is read again for both: "stall_separation
        // 3 0.7" gives stall_seploc 3 and stall_xsep 0.7. Other choices leave stall_xsep alone,
        // and values outside 1 to 3 are caught later by models_consistent.
        if (in.stall_seploc == 3) {
            genout_tools::get_parameters(words, 2, 2, v, mf);
            in.stall_xsep = v[1];
        }
    } else if (w1 == "tip_noise") {
        in.tp_model_type = one_int(words, mf);
    } else if (w1 == "loading_noise") {
        in.lt_model_type = one_int(words, mf);
    } else if (w1 == "loading_data_filename") {
        in.loading_data_filename = file_word(words);
        g.ltdata = true;
    } else if (w1 == "xyz_observer") {
        genout_tools::get_parameters(words, 2, 3, v, mf);
        add_observer(v, g);
    } else if (w1 == "output_filename") {
        in.output_filename = file_word(words);
        g.output = true;
    } else {
        // An unknown word changes nothing in the input; reporting it is left to aeronoise_input.
        return false;
    }
    return true;
}

// The checks at the end of the block; they decide the master switch.
void end_of_block(const given_marks& g) {
    noise_input_type& in = tanid;
    // Missing turbulence values do not stop the model. The numbers already in the input stand, and
    // these lines tell the user which ones they are.
    if (in.ti_model_type == 1) {
        if (!g.intensity)
            log_line(ffmt::line() << "In aero. noise input, turbulence intensity not present: Assumed value="
                                  << in.inflow_turbulence_intensity);
        if (!g.lengthscale)
            log_line(ffmt::line() << "In aero. noise input, turbulence length scale not present: Assumed value="
                                  << in.inflow_turbulence_lengthscale << " (<0 means L=0.7*min(Height,60))");
    } else if (in.ti_model_type == 2 && !g.mann) {
        log_text("In aero. noise input, Mann turbulence parameters not present: Assumed values=");
        // Automatic values are held as negative numbers, so the magnitude is shown: the -3.7 that
        // aeronoise_stop puts back appears as 3.7.
        log_line(ffmt::line() << " -> Gamma=" << std::abs(in.mann_gamma));
        log_text(" -> Integral length scale = 0.7*min(Height,60)");
        log_text(" -> alpha*eps^2/3 based on surface roughness z_0 (Dflt: z_0=0.05)");
        if (g.roughness)
            log_line(ffmt::line() << " -> z_0 (Surface roughness)=" << std::abs(in.surface_roughness));
    }
    if (!g.octave)
        log_line(ffmt::line() << "In aero. noise input, octave bandwidth not defined: Assumed value="
                              << in.octave_bandwidth);
    // A single missing item is enough to clear this flag, yet the checks go on, so one run lists
    // everything that is absent.
    bool complete = true;
    if (!g.observer) {
        log_text("In aero. noise input: observer location not present");
        complete = false;
    }
    if (!g.bldata && in.te_model_type >= 1) {
        log_text("In aero. noise input for TE noise: boundary layer data filename not present");
        complete = false;
    }
    // Loading noise type 3 needs no data file, because aeronoise_init sets up its small profile
    // arrays itself.
    if (!g.ltdata && in.lt_model_type >= 1 && in.lt_model_type != 3) {
        log_text("In aero. noise input for LT noise: lift/pressure data filename not present");
        complete = false;
    }
    // A missing output name is reported but does not clear the flag; the name already held is used
    // for the files.
    if (!g.output) {
        // The root name is shown as its whole fixed-width field.
        std::string field = in.output_filename;
        field.resize(256, ' ');
        log_line(ffmt::line() << "In aero. noise, output root file name not defined: Assumed value=" << field);
    }
    if (complete) {
        log_text("Aerodynamic noise commands read with success");
        // This switch is the first thing aeronoise_init tests; while it is false, the set-up
        // returns at once.
        in.noise_active = true;
    } else {
        log_text("*** ERROR * Not all needed aerodynamic noise commands present");
        log_text("          * All aerodynamic noise modelling is de-activated!!!");
        in.noise_active = false;
    }
}

}  // namespace

void aeronoise_input(masterfile_type*& masterfile) {
    line_type line;
    command_words_type words;
    // The marks start afresh with each block, whereas the values in tanid stay from one block to
    // the next.
    given_marks g;
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string w1 = input_tools::word(words, 1);
        if (w1.empty()) continue;
        if (w1 == "end") break;
        if (command(w1, words, masterfile, g)) continue;
        // Any word that command refused ends up here, "exit" included, so a block without its
        // "end" line is reported before the loop is left.
        input_tools::log_error_in_command_line(masterfile);
        // The model file has ended inside the block: the block ends here.
        if (w1 == "exit") break;
    }
    // The checks run after "end" and after "exit" alike, so a block cut short still gets its
    // verdict on the noise switch.
    end_of_block(g);
}

}  // namespace aeroload_noise
