/*
 * Moves large per-point arrays between memory and one scratch file. An in-memory index maps a kind
 * and a point number to a file offset and record lengths; write_parts fills it, and read_parts
 * finds the records through it and checks their lengths. The file is made at the first write if it
 * is not open yet. On top of this, point swaps the resident point's matrices out before it loads
 * another, and leaves them in memory when they cannot be written.
 */
#include "point_store_mod.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"

namespace point_store_mod {

std::string scratch_path;
int scratch_unit = 0;
int resident_point = 0;

namespace {

using zcomplex = std::complex<double>;

// First half of an index key, so that the matrices of point 3 and the eigenvectors of computation
// 3 are separate entries.
enum kind { structural_matrices = 1, eigenvectors = 2 };

// Where the records of one point lie in the scratch file: one record per
// array, each of the given length in bytes, one after the other from
// `offset`. A point written again with the same lengths takes its old place.
struct entry {
    long offset = 0;
    std::vector<std::size_t> lengths;
    int n = 0;  // order of the point's square arrays
    // Shape of the reduction basis written with the structural matrices;
    // -1 rows when the point had none.
    int phi_rows = -1;
    int phi_cols = 0;
};

std::map<std::pair<int, int>, entry>& index() {
    static std::map<std::pair<int, int>, entry> m;
    return m;
}

// Forgetting entries does not lower this, so the bytes of forgotten points are not used again
// while the file lives.
long file_end = 0;         // end of the records written so far
// Remembered so that the failure is reported once and not at each later write; remove_scratch
// clears it.
bool open_failed = false;  // the scratch file could not be made: points stay in memory

struct part {
    const void* bytes;
    std::size_t n;
};

void store_error(const std::string& text) {
    logging::log_info_c("Error: " + text);
    quenmarglobals::error_flag = true;
}

bool ensure_open() {
    if (scratch_unit != 0) return true;
    if (open_failed) return false;
    if (!open_scratch(path_utils::get_path(system_data::wmxfile))) {
        open_failed = true;
        return false;
    }
    return true;
}

// A new point, or one whose lengths changed, is appended at file_end; equal lengths overwrite the
// old records in place. With n = 10 and no basis, five records of 800 + 8 bytes and an empty one
// of 8 take 4048 bytes.
bool write_parts(int what, int p, int n, const std::vector<part>& parts, int phi_rows = -1, int phi_cols = 0) {
    if (!ensure_open()) return false;
    std::vector<std::size_t> lengths;
    for (const part& q : parts) lengths.push_back(q.n);
    auto& idx = index();
    const auto key = std::make_pair(what, p);
    auto it = idx.find(key);
    long offset = file_end;
    if (it != idx.end() && it->second.lengths == lengths) offset = it->second.offset;
    std::FILE* fp = units::file(scratch_unit);
    // The seek is also what C requires between a read and a write on the same stream.
    int status = std::fseek(fp, offset, SEEK_SET) == 0 ? 0 : EIO;
    for (const part& q : parts)
        if (status == 0) status = units::write_record(scratch_unit, q.bytes, q.n);
    // Flushing here brings out a full disk now, while the caller still holds the arrays and can
    // keep them.
    if (status == 0 && std::fflush(fp) != 0) status = EIO;
    if (status != 0) {
        store_error("the arrays of point " + std::to_string(p) + " could not be written to the scratch file " +
                    scratch_path + " (status " + std::to_string(status) + ")");
        // An overwrite may have stopped halfway, so the old entry no longer describes readable
        // records. file_end has not moved, and a later append covers the partial data.
        idx.erase(key);
        return false;
    }
    if (offset == file_end) file_end = std::ftell(fp);
    idx[key] = entry{offset, lengths, n, phi_rows, phi_cols};
    return true;
}

// Reads records first, first + 1, ... of a stored point into the buffers of
// `parts` (their lengths as written).
bool read_parts(int what, int p, const std::vector<std::pair<void*, std::size_t>>& parts, std::size_t first = 0) {
    // A point that was never stored gives a plain false without an error line; only a failed read
    // of a stored one is reported.
    const auto it = index().find(std::make_pair(what, p));
    if (it == index().end() || scratch_unit == 0) return false;
    const entry& e = it->second;
    long offset = e.offset;
    // To reach the basis of a point with n = 10, five matrices are skipped: 5 * (800 + 8) = 4040
    // bytes.
    for (std::size_t k = 0; k < first && k < e.lengths.size(); ++k)
        offset += static_cast<long>(e.lengths[k]) + 8;  // each record framed by two 4-byte lengths
    std::FILE* fp = units::file(scratch_unit);
    bool ok = std::fseek(fp, offset, SEEK_SET) == 0 && first + parts.size() <= e.lengths.size();
    std::vector<unsigned char> rec;
    for (std::size_t k = 0; ok && k < parts.size(); ++k) {
        // The exact length match protects the destination: nothing is copied unless the record
        // fills the buffer precisely.
        ok = units::read_record(scratch_unit, rec) == 0 && rec.size() == parts[k].second;
        if (ok && !rec.empty()) std::memcpy(parts[k].first, rec.data(), rec.size());
    }
    if (!ok)
        store_error("the arrays of point " + std::to_string(p) + " could not be read back from the scratch file " +
                    scratch_path);
    return ok;
}

std::size_t bytes_of(const farray<double, 2>& a) { return sizeof(double) * static_cast<std::size_t>(a.size()); }

void remove_at_exit() { remove_scratch(); }

}  // namespace

bool open_scratch(const std::string& folder) {
    if (scratch_unit != 0) return true;
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    std::string path;
    const int status = units::open_scratch(unit, folder, "tarvik2s_scratch_", path);
    if (status != 0) {
        store_error("the scratch file of the run could not be made in the folder '" +
                    (folder.empty() ? std::string("./") : folder) + "' (status " + std::to_string(status) +
                    "); the arrays of every point stay in memory");
        return false;
    }
    static bool hooked = false;
    if (!hooked) {
        std::atexit(remove_at_exit);
        hooked = true;
    }
    scratch_unit = unit;
    scratch_path = path;
    file_end = 0;
    index().clear();
    return true;
}

// The unit is closed before the file is deleted, as some platforms refuse to delete an open file.
// With resident_point at 0, matrices still in memory count as placed by others, and point leaves
// them there.
void remove_scratch() {
    if (scratch_unit != 0) units::close(scratch_unit);
    if (!scratch_path.empty()) std::remove(scratch_path.c_str());
    scratch_unit = 0;
    scratch_path.clear();
    index().clear();
    file_end = 0;
    resident_point = 0;
    open_failed = false;
}

// Eigenvectors and the file itself are kept; only the matrix entries go.
void reset() {
    auto& idx = index();
    for (auto it = idx.begin(); it != idx.end();)
        it = it->first.first == structural_matrices ? idx.erase(it) : std::next(it);
    resident_point = 0;
}

// The order of the six arrays is a file layout shared with read_matrices and with reduction_basis,
// which fetches the basis as record 5 counted from 0. Change it in all three places together.
bool write_matrices(int iop, const opstate_mat_type& m) {
    const int n = m.tm.size(1);
    const bool phi = m.phi_mat.allocated();
    return write_parts(structural_matrices, iop, n,
                       {{m.tm.data(), bytes_of(m.tm)},
                        {m.tc.data(), bytes_of(m.tc)},
                        {m.tcelas.data(), bytes_of(m.tcelas)},
                        {m.tk.data(), bytes_of(m.tk)},
                        {m.tkelas.data(), bytes_of(m.tkelas)},
                        {m.phi_mat.data(), bytes_of(m.phi_mat)}},
                       phi ? m.phi_mat.size(1) : -1, phi ? m.phi_mat.size(2) : 0);
}

bool read_matrices(int iop, opstate_mat_type& m) {
    const auto it = index().find(std::make_pair(static_cast<int>(structural_matrices), iop));
    if (it == index().end()) return false;
    const entry& e = it->second;
    const int n = e.n;
    // The arrays must have their final shape before the list below takes their data pointers and
    // byte counts.
    for (auto* a : {&m.tm, &m.tc, &m.tcelas, &m.tk, &m.tkelas}) a->allocate(n, n);
    if (e.phi_rows >= 0)
        m.phi_mat.allocate(e.phi_rows, e.phi_cols);
    else
        m.phi_mat.deallocate();
    return read_parts(structural_matrices, iop,
                      {{m.tm.data(), bytes_of(m.tm)},
                       {m.tc.data(), bytes_of(m.tc)},
                       {m.tcelas.data(), bytes_of(m.tcelas)},
                       {m.tk.data(), bytes_of(m.tk)},
                       {m.tkelas.data(), bytes_of(m.tkelas)},
                       {m.phi_mat.data(), bytes_of(m.phi_mat)}});
}

bool reduction_basis(int iop, farray<double, 2>& phi) {
    const auto& all = system_data::opstate_mat;
    // Memory comes first because the resident point may have changed since it was last written.
    if (all.allocated() && all.lbound(1) <= iop && all.ubound(1) >= iop && all(iop).phi_mat.allocated()) {
        phi = all(iop).phi_mat;
        return true;
    }
    const auto it = index().find(std::make_pair(static_cast<int>(structural_matrices), iop));
    if (it == index().end() || it->second.phi_rows < 0) {
        phi.deallocate();
        return false;
    }
    phi.allocate(it->second.phi_rows, it->second.phi_cols);
    return read_parts(structural_matrices, iop, {{phi.data(), bytes_of(phi)}}, 5);
}

bool write_eigenvectors(int c, const farray<zcomplex, 3>& v) {
    const int n = v.size(1);
    const std::size_t slice = static_cast<std::size_t>(n) * static_cast<std::size_t>(v.size(2));
    // The last index varies slowest, so slice c is one contiguous block and can go out as a single
    // record.
    const zcomplex* first = slice > 0 ? &v(v.lbound(1), v.lbound(2), c) : nullptr;
    return write_parts(eigenvectors, c, n, {{first, sizeof(zcomplex) * slice}});
}

bool read_eigenvectors(int c, farray<zcomplex, 2>& v) {
    const auto it = index().find(std::make_pair(static_cast<int>(eigenvectors), c));
    if (it == index().end()) return false;
    const int n = it->second.n;
    v.allocate(n, n);
    return read_parts(eigenvectors, c, {{v.data(), sizeof(zcomplex) * static_cast<std::size_t>(v.size())}});
}

bool has_eigenvectors(int c) { return index().count(std::make_pair(static_cast<int>(eigenvectors), c)) > 0; }

void forget_eigenvectors() {
    auto& idx = index();
    for (auto it = idx.begin(); it != idx.end();)
        it = it->first.first == eigenvectors ? idx.erase(it) : std::next(it);
}

// Calling this for another point may release the arrays behind a reference obtained earlier, so
// finish with one point before asking for the next. For the calls 1, 2, 1 the last one writes
// point 2, releases it and reads point 1 back.
opstate_mat_type& point(int iop) {
    auto& all = system_data::opstate_mat;
    opstate_mat_type& m = all(iop);
    if (iop == 0 || iop == resident_point) return m;
    // The array may have been made anew with fewer points since the resident one was noted.
    if (resident_point != 0 && all.lbound(1) <= resident_point && all.ubound(1) >= resident_point) {
        opstate_mat_type& old = all(resident_point);
        if (old.tm.allocated()) {
            // A point that cannot go to the file stays in memory.
            if (!write_matrices(resident_point, old)) {
                resident_point = 0;
            } else {
                for (auto* a : {&old.tm, &old.tc, &old.tcelas, &old.tk, &old.tkelas, &old.phi_mat}) a->deallocate();
            }
        }
    }
    resident_point = 0;
    // These matrices were not loaded by the store, so the point is not marked resident and will
    // not be swapped out.
    if (m.tm.allocated()) return m;
    if (!read_matrices(iop, m)) {
        const int n = std::max(0, system_data::ndofs);
        for (auto* a : {&m.tm, &m.tc, &m.tcelas, &m.tk, &m.tkelas}) a->allocate(n, n);
    }
    // From here the caller's changes live in memory; they reach the file when another point takes
    // over.
    resident_point = iop;
    return m;
}

}  // namespace point_store_mod
