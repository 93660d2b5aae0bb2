// The analysis files of tarvik2s: the readers of the operational data files
// and the modal binary files, and the writers of the result tables (power,
// induction, optimal operation, beam and blade data, profile coefficients,
// frequencies and damping, eigenvalues and eigenvectors, modal binaries and
// modal amplitudes).
//
// A command hands a file to its writer through the three module variables
// below: it sets `filename` (and `file_opened`), then calls the writer,
// which reads the results from the global data modules, writes and closes
// its files. A writer that finds the results it needs missing or smaller
// than the counts it writes logs an error, sets quenmarglobals::error_flag
// and writes nothing.
#pragma once

#include <string>
#include <string_view>

#include "utils/utils/farray.h"

namespace filehandling_mod {

// Name of the file the next writer writes (512 characters in the files of
// the system; held trimmed here).
extern std::string filename;
// The writer is to open `filename` and write it; false at start-up.
extern bool file_opened;
// The last eigen-analysis was aeroelastic (true) or structural (false).
extern bool aeroelas_results;

// Longest stem (name before its last ".") that the per-point and
// per-section writers accept; a longer stem is refused with an error.
constexpr std::size_t max_stem_eigen = 252;   // eigenvalue, eigenvector, induction files
constexpr std::size_t max_stem_model = 256;   // beam, blade geometry, profile files

// ---- operational data ------------------------------------------------------
void read_operational_data_file(std::string_view fname);
void read_operational_controller_data_file(std::string_view fname);
// Largest point count and value count per point that the readers accept.
constexpr long long max_operational_points = 1000000;
constexpr long long max_values_per_point = 10000000;

// ---- writers and the loader ------------------------------------------------
void saveoptipower_cmdline();
void savemodaldata_cmdline();
void loadmodaldata();
void savepower_cmdline();
void saveinduction_cmdline();
void savebeamdata_cmdline();
void savebladegeometry_cmdline();
void saveprofilecoeffs_cmdline();
void saveaeropointdata_cmdline();
void savefreqdamp_cmdline();
void saveeigenvalues_cmdline();
void saveeigenvectors_cmdline();
void savemodalamp_cmdline();

// Name of the profile coefficient file of section `isec` at curve length s:
// stem_<isec>_at_<s>m.<ext>, the number and length written wider where the
// usual widths (3 and F10.3) would not hold them.
std::string profile_file_name(const std::string& stem, int isec, double s, const std::string& ext);

// Speed tag of an induction file: nint(1000 V) as an integer text.
std::string speed_tag(double wind_speed);

// ---- mode-shape writers ----------------------------------------------------
// They write the blade and turbine mode shapes into open units; the
// operational table holds rotor speed, pitch and wind speed per point.
void writeout_blade_modeshapes(int ndofs, int nmodes, int npoints, const farray<double, 3>& remo,
                               const farray<double, 3>& immo, bool vs_wind, const farray<double, 2>& oper,
                               int unit);
void writeout_3bladedturbine_modeshapes(int ndofs, int nmodes, int npoints, const farray<double, 3>& remo,
                                        const farray<double, 3>& immo, bool vs_wind,
                                        const farray<double, 2>& oper, int unit);
void writeout_3bladedturbine_modeshapes_allnodes_alldofs(int ndofs, int nmodes, int npoints,
                                                         const farray<double, 3>& remo,
                                                         const farray<double, 3>& immo, bool vs_wind,
                                                         const farray<double, 2>& oper, int unit_bin,
                                                         const int* naeroforces = nullptr,
                                                         const farray<double, 3>* force_remo = nullptr,
                                                         const farray<double, 3>* force_immo = nullptr,
                                                         const int* unit_force = nullptr);
void gnuplot_turbinemodes();

}  // namespace filehandling_mod
