// The result files of the observers: one file per observer and result kind
// under ./res, opened at the set-up with their header lines and left open for
// the data rows of the noise steps.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/psd_to_spl_mod.h"
#include "model/genout/input_tools.h"
#include "string_utils.h"
#include "units.h"

namespace aeroload_noise {

bool first_lt_calc = true;

namespace {

std::string i(int v, int w) { return ffmt::i(v, w); }
std::string sci(double x, int w, int d) { return ffmt::es(x, w, d); }

// A header line: its texts joined, without trailing blanks.
void header(int unit, std::initializer_list<std::string> texts) {
    std::string s;
    for (const std::string& p : texts) s += p;
    units::write_line(unit, stringutils::trim_trailing_blanks(s));
}

// Texts shared by the headers of several files. They are built once ahead of the observer loop,
// apart from observer, which is rewritten for each observer.
struct header_texts {
    std::string types, mode, blades, sectors, legend, bands, observer;
};

// Ends without a blank, so the model text that follows has to begin with one.
const char* const spl_title = "# Aerodynamic noise frequency-INTEGRATED SPECTRA (SPL[dB]) data for";

void spl_header(int unit, const std::string& model, const header_texts& h) {
    header(unit, {spl_title, model, h.mode});
    header(unit, {"# Time[s], SPL(All blades)", ", SPL(Blade 1), SPL(Blade 2), ...[dB] ",
                  ", SPL_A(All blades), ..., ... [dB(A)]"});
    header(unit, {h.blades});
    header(unit, {h.observer});
}

}  // namespace

// With the root "aeroload", kind "_noise_spl" and observer 7 the name is
// "./res/aeroload_noise_spl_Obs007.out". Trailing blanks of the root are cut so that they do not
// end up inside the name.
std::string observer_file_name(const std::string& kind, int n) {
    return "./res/" + std::string(stringutils::trim_trailing_blanks(tanid.output_filename)) + kind + "_Obs" +
           ffmt::i(n, 3, 3) + ".out";
}

// Allocates the unit arrays, sets the write flags, builds the shared texts and then opens and
// heads the files observer by observer. The frequency count in tanod must already be set, as it
// goes into the header. Mode 2 returns before any array or flag is touched.
void open_observer_files(int nblades) {
    const noise_input_type& in = tanid;
    if (in.noise_mode == 2) return;
    // A negative count is treated as zero: the arrays are empty and the loop opens nothing.
    const int nobs = std::max(in.nobs, 0);
    for (farray<int, 1>* io : {&ioal, &ioti, &iote, &iost, &iotp, &ioaf}) io->allocate(nobs);
    // The flag is raised together with the allocation, because close_io_obs uses it to decide
    // whether these two arrays are to be closed and freed.
    if (in.noise_mode == 4) {
        ioav.allocate(nobs);
        ioaz.allocate(nobs);
        wrioav = true;
    }
    // wriosp and wriolt exclude each other here. The spectral files further down are opened in
    // both cases; only the time-series file depends on wriolt.
    if (in.lt_model_type != 0) {
        iolt.allocate(nobs);
        wriosp = false;
        wriolt = true;
        first_lt_calc = true;
    } else {
        wriosp = true;
    }

    // The sectors take the place of the blades in the averaging mode.
    const int ngroups = (in.noise_mode == 4 ? in.noise_azimuth_sectors : nblades) + 1;
    header_texts h;
    h.types = " ALL noise sources - Model types(TI/TE/ST/TP)=" + i(in.ti_model_type, 2) + "/" +
              i(in.te_model_type, 2) + "/" + i(in.st_model_type, 2) + "/" + i(in.tp_model_type, 2);
    h.mode = " - Tarvik2 noise mode=" + i(in.noise_mode, 2);
    // In the averaging mode the blade line reports the sector count, with the real blade count
    // added at its end, so that a reader of the file can tell the two apart.
    if (in.noise_mode == 4)
        h.blades = "# Nb. of 'blades'=" + i(in.noise_azimuth_sectors, 3) +
                   " = Nb. or rotor azimuth sectors because AVERAGING mode is chosen" +
                   " # Actual nb. of blades in original Tarvik2 simulation=" + i(nblades, 3);
    else
        h.blades = "# Nb. of blades=" + i(nblades, 3);
    h.sectors = "# Nb. of (averaging) azimuth sectors=" + i(in.noise_azimuth_sectors, 3) +
                "  # Nb. of blades (original Tarvik2 simulation)=" + i(nblades, 3);
    h.legend = std::string("## Sector azimuth[deg]  # Hub position[m m m]  # Hub wind speed[m/s]") +
               "  # Rotational speed[rpm]  # Tip radius[m]";
    h.bands = "# using 1/" + i(in.octave_bandwidth, 2) + " octave bands frequency centers" +
              "  # Nb. of frequencies= " + i(tanod.nfreq, 3);

    for (int n = 1; n <= nobs; ++n) {
        // File names have three digits for the observer, so number 1000 would not fit. The run
        // stops before that observer's files are opened.
        if (n > 999) {
            for (const char* text : {"!! MORE THAN 999 OBSERVERS NOT ALLOWED IN SUBROUTINE 'aeronoise_init' ",
                                     "!!! STOP COMPUTING !!!"}) {
                const std::string line = (ffmt::line() << text).str();
                // The noise log gets the text only while its unit is open; the general log gets it
                // in any case.
                if (tanod.iolog > 0 && units::is_open(tanod.iolog)) units::write_line(tanod.iolog, line);
                logging::log_plain_line(line);
            }
            // Flushed before the run ends, so that the message is not left in the buffer.
            if (tanod.iolog > 0 && units::is_open(tanod.iolog)) units::flush(tanod.iolog);
            input_tools::stop_run();
        }
        h.observer = "# Observer no." + i(n, 3) + " at X,Y,Z=" + sci(in.xobs(n), 11, 3) + sci(in.yobs(n), 11, 3) +
                     sci(in.zobs(n), 11, 3);
        // Takes n from the loop, so the kind alone separates the files of one observer and must
        // differ between the calls below.
        auto open = [&](const char* kind) {
            return psd_to_spl_mod::open_result_file(observer_file_name(kind, n).c_str(), "aeronoise_init");
        };
        // The files of all four sources are created whatever their model types, so a source with
        // type 0 still has a file.
        ioal(n) = open("_noise_spl");
        ioti(n) = open("_noise_spl_TI");
        iote(n) = open("_noise_spl_TE");
        iost(n) = open("_noise_spl_ST");
        iotp(n) = open("_noise_spl_TP");
        // iolt has elements only while wriolt is set, and the same holds for ioav and ioaz with
        // wrioav; the tests keep the indexing valid.
        if (wriolt) iolt(n) = open("_noise_tim_LT");
        ioaf(n) = open("_noise_psd");
        if (wrioav) {
            ioav(n) = open("_noise_spl_ROTAVRG");
            ioaz(n) = open("_noise_psd_AZIAVRG");
        }

        // Headers are written straight after opening, ahead of any data row, and the units stay
        // open for the noise steps.
        spl_header(ioal(n), h.types, h);
        spl_header(ioti(n), " Turbulent Inflow noise - Model type=" + i(in.ti_model_type, 2), h);
        spl_header(iote(n), " Trailing Edge noise - Model type=" + i(in.te_model_type, 2), h);
        spl_header(iost(n), " Stall noise - Model type=" + i(in.st_model_type, 2), h);
        spl_header(iotp(n), " Tip noise - Model type=" + i(in.tp_model_type, 2), h);
        if (wriolt) {
            const int u = iolt(n);
            header(u, {"# Aerodynamic noise pressure TIME-SERIES (p_ac [Pa]) for",
                       " Loading-Thickness noise - Model type=", i(in.lt_model_type, 2), h.mode});
            // By this line a row has the time and then three pressures for the rotor and for each
            // blade: 13 columns with three blades.
            header(u, {"# Time[s]", ", p_ac_load+thick, p_ac_loading, p_ac_thickness(All blades)",
                       ", p_ac_load+thick, p_ac_loading, p_ac_thickness(Blade 1)",
                       ", p_ac_load+thick, p_ac_loading, p_ac_thickness(Blade 2)", ", ...(Blade N) - All in [Pa]"});
            header(u, {h.blades});
            header(u, {h.observer});
        }
        {
            const int u = ioaf(n);
            header(u, {"# Aerodynamic noise PSD-SPECTRA (PSD[Pa^2/Hz]) for", h.types, h.mode});
            header(u, {h.blades});
            header(u, {"## Time[s]  # Hub position[m m m]  # Hub wind speed[m/s]",
                       "  # Nb. of blades= NB  # Blade no.1 - Azim[deg] ... # Blade no.NB - Azim[deg]"});
            // ngroups counts the whole rotor plus each blade, or each sector in mode 4: three
            // blades give 4, 16 sectors give 17. With five spectra per group, three blades make 20
            // columns after the frequency.
            header(u, {"# Freq[Hz], (PSD_All_Models, PSD_TI, PSD_TE, PSD_ST, PSD_TP ",
                       "; for whole rotor; then for each individual blade; all+indiv. blades=", i(ngroups, 3),
                       " times ",
                       " -> indiv. blades data only make sense for real-time simulations!)  All PSDs in [Pa^2/Hz]"});
            header(u, {h.bands});
            header(u, {h.observer});
        }
        if (wrioav) {
            int u = ioav(n);
            header(u, {"# Aerodynamic noise azimuth sector-AVERAGED frequency-INTEGRATED SPECTRA (SPL span length "
                       "density[dB/m span]) data for",
                       h.types, h.mode});
            // The limits are printed as they stand in the input, so the default of -1 appears as a
            // negative number, which means no limit.
            header(u, {"# Integration within: FMIN=", sci(in.fmin, 14, 7), " < Freq.[Hz] < FMAX=", sci(in.fmax, 14, 7),
                       " (if FMIN or FMAX <0, it is not used!)"});
            header(u, {h.sectors});
            // The legend describes the heading of each sector's block and gives the azimuth in
            // degrees, whereas the column line below it names radians.
            header(u, {h.legend});
            header(u, {"# Sector azimuth[rad], Radius[m]",
                       ", SPL(All models), SPL(TI), SPL(TE), SPL(ST), SPL(TP) [dB/m span]",
                       ", SPL_A(All models), SPL_A(TI), SPL_A(TE), SPL_A(ST), SPL_A(TP) [dB(A)/m span]"});
            header(u, {h.observer});
            // u now moves on to the second averaged file. Its spectra are already integrated over
            // the blade, so its columns have neither radius nor blade groups: the frequency and
            // five spectra.
            u = ioaz(n);
            header(u, {"# Aerodynamic noise azimuth sector- and blades-AVERAGED blade-INTEGRATED PSD-SPECTRA "
                       "(PSD[Pa^2/Hz]) for",
                       h.types, h.mode});
            header(u, {h.sectors});
            header(u, {h.legend});
            header(u, {"# Freq[Hz], PSD_All_Models, PSD_TI, PSD_TE, PSD_ST, PSD_TP ", " - All PSDs in [Pa^2/Hz]"});
            header(u, {h.bands});
            header(u, {h.observer});
        }
    }
}

}  // namespace aeroload_noise
