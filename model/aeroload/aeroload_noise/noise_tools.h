// Boundary-layer inputs of the trailing-edge and stall noise models for one
// airfoil section: the integral boundary-layer parameters of the suction
// side (element 1 of every pair) and of the pressure side (element 2) at the
// trailing edge or at a chosen chordwise point, the separation point of each
// side, and, for CFD data, the wall-normal profiles of the two chosen points.
// The data come from the keyboard, an XFOIL boundary-layer table, a CFD
// surface file with its profile file, or arrays a host hands in beforehand
// (the tool store). A raw boundary-layer look-up table over thickness,
// Reynolds number and angle of attack is read and interpolated trilinearly.
//
// Host procedures only: nothing in the system calls them. A fatal error
// writes its block of "!!" lines and ends the process with exit status 1.
// Side marks are 4-byte logicals: -1 (all bits set) on the suction side,
// 0 on the pressure side; a test looks at the lowest bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "utils/utils/farray.h"

namespace noise_tools_mod {

// ---- Message units -------------------------------------------------------------

// Unit of the module's own messages (6: standard output); a host may change it.
extern int iout_in_noise_tools;
// Unit a procedure is writing its messages to, set from iout_in_noise_tools.
extern int iont;

// ---- Tool store -----------------------------------------------------------------

// Surface-point count of a fill no reader has taken yet (absent otherwise).
extern std::optional<int> nwfs;
// Profile-point count of a CFD-type fill whose profiles no reader has taken yet.
extern std::optional<int> npfs;
// Kind of the fill in the store: 0 none, 1 XFOIL type, 2 CFD type.
extern int fill_type_fs;
// Surface arrays (1:max(nw, 0)).
extern farray<double, 1> sfs, xfs, yfs, uefs, dsfs, thfs, defs, hkfs, cffs, cpfs, xefs, yefs;
// Profile arrays (1:max(np, 0), 1:max(nw, 0)): profile point, surface point.
extern farray<double, 2> ypfs, u1fs, dufs, ktfs, epfs;

// Hands XFOIL-type surface data to the next XFOIL reader call. A fill that no
// reader has taken is dropped first.
void get_xfoil_data_tool(int nw, const farray<double, 1>& s, const farray<double, 1>& x, const farray<double, 1>& y,
                         const farray<double, 1>& ue, const farray<double, 1>& ds, const farray<double, 1>& th,
                         const farray<double, 1>& de, const farray<double, 1>& hk, const farray<double, 1>& cf,
                         const farray<double, 1>& cp);
// Hands CFD-type surface data and one profile per surface point (np values
// each, profile point fastest) to the next CFD reader call. A fill that no
// reader has taken is dropped first.
void get_cfd_data_tool(int nw, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& cf,
                       const farray<double, 1>& de, const farray<double, 1>& ue, const farray<double, 1>& xe,
                       const farray<double, 1>& ye, const farray<double, 1>& cp, int np, const farray<double, 2>& yp,
                       const farray<double, 2>& u1, const farray<double, 2>& du, const farray<double, 2>& kt,
                       const farray<double, 2>& ep);

// ---- Result arrays ----------------------------------------------------------------

// Points per profile, and wall distance, velocity, turbulent kinetic energy
// and dissipation of the two chosen points, (1:ny, 1:2). One-point form after
// the XFOIL and keyboard readers, profile form after the CFD reader.
extern int ny;
extern farray<double, 2> yd, uy, kine, epsi;
// Frees the result arrays (ny back to 0); every reader also frees them
// before it fills them again.
void dealloc_bl_results();

// ---- Sides and separation ------------------------------------------------------------

// Marks every surface point as suction side (-1) or pressure side (0): the
// branch that rises in y from the leading edge (first point of smallest x)
// is the suction side; with ibldata 3 the two points are split by y.
void orientate_suct_pres(int nw, int ibldata, const farray<double, 1>& xw, const farray<double, 1>& yw,
                         farray<std::int32_t, 1>& onsuct);
// Separation x of the suction side (1) and of the pressure side (2) from the
// signed skin friction of the points.
void locate_separation(int nw, const farray<double, 1>& xw, const farray<double, 1>& cf,
                       const farray<std::int32_t, 1>& onsuct, fixed_array<double, 2>& xsep);
// Separation x along one side given from its trailing-edge end (point 1) to
// its leading-edge end (point nw).
void locate_sep_1side(int nw, const farray<double, 1>& xw, const farray<double, 1>& cf, double& xsep);

// ---- Readers ----------------------------------------------------------------------------

// ipos 1: trailing-edge point of each side (last point at or before 0.975);
// 2: point nearest xc_surfp; other values: the points of the reader's
// previous call. xc_surfp is set to -9.99e99 unless ipos is 2.

// XFOIL boundary-layer table (ibldata 1): ten columns per surface point,
// from the tool store or from the file.
void read_data_from_xfoil(const std::string& filename, int ibldata, int ipos, double& chord, double& xc_surfp,
                          fixed_array<double, 2>& xte, fixed_array<double, 2>& cf, fixed_array<double, 2>& dcpdx,
                          fixed_array<double, 2>& ue, fixed_array<double, 2>& delta, fixed_array<double, 2>& dstar,
                          fixed_array<double, 2>& theta, fixed_array<double, 2>& hk, fixed_array<double, 2>& xsep);
// CFD boundary-layer data (ibldata 2, 3 or 4): nine columns per surface point
// and the profiles of every point, from the tool store or from the files;
// writes the thickness of every point to "blthick_cfd.dat".
void read_data_from_cfd(const std::string& filename, const std::string& fileprof, int ibldata, int ipos,
                        double& chord, double& xc_surfp, fixed_array<double, 2>& xte, fixed_array<double, 2>& cf,
                        fixed_array<double, 2>& dcpdx, fixed_array<double, 2>& ue, fixed_array<double, 2>& delta,
                        fixed_array<double, 2>& dstar, fixed_array<double, 2>& theta, fixed_array<double, 2>& hk,
                        fixed_array<double, 2>& xsep);
// Integral parameters typed on standard input (ibldata 0); prompts to the log.
// filename is not read.
void read_data_from_keyboard(const std::string& filename, int ibldata, int ipos, double& chord, double& xc_surfp,
                             fixed_array<double, 2>& dcpdx, fixed_array<double, 2>& xte, fixed_array<double, 2>& cf,
                             fixed_array<double, 2>& ue, fixed_array<double, 2>& delta, fixed_array<double, 2>& dstar,
                             fixed_array<double, 2>& theta, fixed_array<double, 2>& hk);

// ---- Raw boundary-layer look-up table ---------------------------------------------------

// Table kind (1 when loaded, 0 empty) and thickness count (-1 empty).
extern int raw_te_bldata;
extern int raw_xf_ithi;
// Thickness nodes (NT), Reynolds counts (NT), Reynolds nodes and angle-of-
// attack counts (NRmax, NT), angle-of-attack nodes (NAmax, NRmax, NT) and the
// data (NAmax, NRmax, NT, 8, 2): quantity, then side.
extern farray<double, 1> raw_xf_thick;
extern farray<int, 1> raw_xf_irey;
extern farray<double, 2> raw_xf_reyn;
extern farray<int, 2> raw_xf_iaoa;
extern farray<double, 3> raw_xf_aoa;
extern farray<double, 5> raw_xf_bldata;

// Reads the table file; messages to unit iont.
void read_raw_bldata(const std::string& filename);
// Empties the table.
void dealloc_raw_bldata();
// The eight quantities of both sides at one thickness, Reynolds number and
// angle of attack; inputs beyond an end node are clamped to it with a warning.
void interp_raw_bldata(double thick, double reyn, double aoa, fixed_array<double, 2>& ue_vinf,
                       fixed_array<double, 2>& cf, fixed_array<double, 2>& dcpdx, fixed_array<double, 2>& delta,
                       fixed_array<double, 2>& dstar, fixed_array<double, 2>& theta, fixed_array<double, 2>& xtrsn,
                       fixed_array<double, 2>& xsep);

}  // namespace noise_tools_mod
