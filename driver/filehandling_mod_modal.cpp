// The modal binary files (aeroelastic qmd, structural qnd): their writer and
// their loader. Both walk the same record layout; the aeroelastic file ends
// with a snapshot of the blade substructure's steady state at every point.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_modal_mod.h"
#include "analysis/compute_stability_mod.h"
#include "driver/filehandling_detail.h"
#include "driver/filehandling_mod.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/portability/filesystem_tools.h"
#include "utils/utils/string_utils.h"

namespace filehandling_mod {

namespace {

using detail::covers;

// Logical values are stored as 32-bit integers. The loaders test only the lowest bit: -1 has all
// bits set and reads as true, 0 reads as false.
constexpr std::int32_t log_true = -1;
constexpr std::int32_t log_false = 0;

// One record of the blade snapshot: the reals it holds, field by field.
using record_fields = std::vector<std::pair<double*, std::size_t>>;

// The records of the blade snapshot of one operational state, in file order.
std::vector<record_fields> snapshot_records(opstate_type& o, const model_substructure_type& s3) {
    // The list holds pointers into o, not copies. The writer reads through them and the loader
    // stores through them, so one list defines the layout for both, and any change of order or
    // length here changes the file format. The pointers are valid only while the arrays of o are
    // not reallocated.
    std::vector<record_fields> recs;
    recs.push_back({{o.lead_values.data(), 3}});
    // Ten separate scalars form one record of 80 bytes; the fields need not be adjacent in memory.
    recs.push_back({{&o.wind_speed, 1},
                    {&o.rotor_speed, 1},
                    {&o.pitch, 1},
                    {&o.rotor_radius, 1},
                    {&o.aero_power, 1},
                    {&o.thrust, 1},
                    {&o.torque, 1},
                    {&o.pitch_moment, 1},
                    {&o.flap_moment, 1},
                    {&o.edge_moment, 1}});
    // The arrays are indexed without tests, so snapshot_complete must have accepted the state
    // first. Each body gives 3 records plus 8 per element and 6 per section: one body with 10
    // elements and 20 sections gives 2 + 3 + 80 + 120 = 205 records in all.
    for (int b = 1; b <= s3.nbodies; ++b) {
        auto& k = o.body_kine(b);
        recs.push_back({{k.rotation.data(), 9}});
        recs.push_back({{k.rotation_sub.data(), 9}});
        recs.push_back({{k.position_sub.data(), 3}});
        for (int e = 1; e <= s3.body_data(b).nelem; ++e) {
            auto& ek = k.element_kine(e);
            recs.push_back({{ek.rotation_rel.data(), 9}});
            // The first steady value has a record of its own and the next six share another;
            // merging them would shift every record that follows.
            recs.push_back({{ek.steady_dofs.data(), 1}});
            recs.push_back({{ek.steady_dofs.data() + 1, 6}});
            // The 27 values of defl_rotations go out as three records of nine, at offsets 0, 9 and
            // 18.
            recs.push_back({{ek.defl_rotations.data(), 9}});
            recs.push_back({{ek.defl_rotations.data() + 9, 9}});
            recs.push_back({{ek.defl_rotations.data() + 18, 9}});
            recs.push_back({{ek.rotation.data(), 9}});
            recs.push_back({{ek.position.data(), 3}});
        }
        const int ns = s3.body_aero_data(b).naerosections;
        for (int a = 1; a <= ns; ++a) {
            auto& st = o.body_aero_state(b).aerosec_state(a);
            recs.push_back({{st.position_elem.data(), 3}});
            recs.push_back({{st.rotation_elem.data(), 9}});
            recs.push_back({{st.position.data(), 3}});
            recs.push_back({{st.rotation.data(), 9}});
            // Nine reals, 72 bytes: v_rel_chord contributes two and each of the other seven fields
            // one.
            recs.push_back({{&st.axial_induction, 1},
                            {&st.tangential_induction, 1},
                            {&st.v_axial_induced, 1},
                            {&st.v_tangential_induced, 1},
                            {&st.aoa, 1},
                            {&st.v_rel, 1},
                            {st.v_rel_chord.data(), 2},
                            {&st.phi, 1}});
            recs.push_back({{st.force_sub.data(), 3}, {&st.moment, 1}});
        }
    }
    return recs;
}

// Operational states 1..np of substructure 3 hold the bodies, elements and
// sections that its counts give.
bool snapshot_complete(int np) {
    // Without points no snapshot is written or read, so the blade substructure is not required.
    if (np <= 0) return true;
    const auto& sub = model_data::substructure;
    if (!sub.allocated() || sub.lbound(1) > 3 || sub.ubound(1) < 3) return false;
    const auto& s3 = sub(3);
    const int nb = s3.nbodies;
    if (!s3.opstate.allocated() || s3.opstate.lbound(1) > 1 || s3.opstate.ubound(1) < np) return false;
    if (nb > 0 && (!covers(s3.body_data, nb) || !covers(s3.body_aero_data, nb))) return false;
    for (int i = 1; i <= np; ++i) {
        const auto& o = s3.opstate(i);
        if (nb > 0 && (!covers(o.body_kine, nb) || !covers(o.body_aero_state, nb))) return false;
        // Every body is checked against its own element and section counts, because
        // snapshot_records walks all of them and the counts may differ from body to body.
        for (int b = 1; b <= nb; ++b) {
            const int ne = s3.body_data(b).nelem, ns = s3.body_aero_data(b).naerosections;
            if (ne > 0 && !covers(o.body_kine(b).element_kine, ne)) return false;
            if (ns > 0 && !covers(o.body_aero_state(b).aerosec_state, ns)) return false;
        }
    }
    return true;
}

// Ends the current record: what has been gathered in w becomes one record of the file. The buffer
// is cleared even after a failed write, so that its values do not run into the next record.
int put(units::record_writer& w, int unit) {
    const int st = w.write(unit);
    if (st != 0) logging::log_error_c("Error writing file " + units::name(unit));
    w.clear();
    return st;
}

}  // namespace

// Writes the modal results in the record order that the loaders below expect. Aeroelastic: header,
// one operating record per point, two modal records per point, then the blade snapshots of all
// points. Structural: header, then two records per point. All arrays are checked before the file
// is opened, so a refusal leaves no partial file.
void savemodaldata_cmdline() {
    if (!file_opened) return;
    const std::string what = "modal binary data";
    using namespace result_data;
    const int d = system_data::ndofs;
    units::record_writer w;
    if (aeroelas_results) {
        const int p = model_data::nopstate, m = naemodes;
        const int s = system_data::naerostates_ds, f = system_data::naeroforces;
        // Arrays are demanded only where their counts are positive. With s = 0, for example, the
        // aerodyn_ds arrays may be unallocated, since the loops over s never touch them.
        const bool have = p <= 0 || (covers(system_data::operation_data, 3, p) &&
                                     (m <= 0 || (covers(aeroelas_freq, m, p) && covers(aeroelas_dratio, m, p) &&
                                                 covers(aeroelas_modalmass, m, p) &&
                                                 (d <= 0 || (covers(aeroelas_remo, d, m, p) &&
                                                             covers(aeroelas_immo, d, m, p))) &&
                                                 (s <= 0 || (covers(aerodyn_ds_remo, s, m, p) &&
                                                             covers(aerodyn_ds_immo, s, m, p))) &&
                                                 (f <= 0 || (covers(force_remo, f, m, p) &&
                                                             covers(force_immo, f, m, p))))));
        if (!have || !snapshot_complete(p)) {
            detail::report_missing(what, "no aeroelastic results for " + std::to_string(p) + " operational points");
            return;
        }
        const int unit = detail::open_write_unformatted(std::string(stringutils::trim_blanks(filename)));
        // Four 32-bit integers, 16 bytes. The counts s and f are not part of the header; the
        // loader takes them from its model, which therefore has to agree with the one that wrote
        // the file.
        w.put<std::int32_t>(p).put<std::int32_t>(m).put<std::int32_t>(d);
        w.put<std::int32_t>(system_data::blade_only ? log_true : log_false);
        put(w, unit);
        for (int i = 1; i <= p; ++i) {
            for (int k = 1; k <= 3; ++k) w.put(system_data::operation_data(k, i));
            put(w, unit);
        }
        for (int i = 1; i <= p; ++i) {
            // One record of 3m reals: all frequencies, then all damping ratios, then all modal
            // masses. It is put even when m is 0, because the loader takes two modal records for
            // each point.
            for (const auto* a : {&aeroelas_freq, &aeroelas_dratio, &aeroelas_modalmass})
                for (int k = 1; k <= m; ++k) w.put((*a)(k, i));
            put(w, unit);
            // The three double loops up to the next put share one record, as real and imaginary
            // pairs with the mode as the outer index. Its length is 16 m (d + s + f) bytes: 10
            // modes with d = 100 and s = f = 0 take 16000 bytes.
            for (int k = 1; k <= m; ++k)
                for (int j = 1; j <= d; ++j) w.put(aeroelas_remo(j, k, i)).put(aeroelas_immo(j, k, i));
            for (int k = 1; k <= m; ++k)
                for (int j = 1; j <= s; ++j) w.put(aerodyn_ds_remo(j, k, i)).put(aerodyn_ds_immo(j, k, i));
            for (int k = 1; k <= m; ++k)
                for (int j = 1; j <= f; ++j) w.put(force_remo(j, k, i)).put(force_immo(j, k, i));
            put(w, unit);
        }
        for (int i = 1; i <= p; ++i) {
            auto& s3 = model_data::substructure(3);
            // The snapshots come after the modal records of all points, not beside those of their
            // own point.
            for (const auto& rec : snapshot_records(s3.opstate(i), s3)) {
                for (const auto& [ptr, n] : rec) w.put_n(ptr, n);
                put(w, unit);
            }
        }
        units::close(unit);
        return;
    }
    const int n = system_data::npoints, m = nmodes;
    const bool have = n <= 0 || (covers(modal_oper_data, 3, n) &&
                                 (m <= 0 || (covers(modalfreq, m, n) && covers(dampratio, m, n) &&
                                             covers(struct_modalmass, m, n) &&
                                             (d <= 0 || (covers(realmode, d, m, n) && covers(imagmode, d, m, n))))));
    if (!have) {
        detail::report_missing(what, "no structural modal results for " + std::to_string(n) + " points");
        return;
    }
    const int unit = detail::open_write_unformatted(std::string(stringutils::trim_blanks(filename)));
    // The structural header has five integers, 20 bytes, since modal_vs_wind is stored ahead of
    // blade_only; the aeroelastic header has only the latter.
    w.put<std::int32_t>(n).put<std::int32_t>(m).put<std::int32_t>(d);
    w.put<std::int32_t>(system_data::modal_vs_wind ? log_true : log_false);
    w.put<std::int32_t>(system_data::blade_only ? log_true : log_false);
    put(w, unit);
    // The operating values share a record with the modal scalars here: 24 + 24m bytes, so 264 for
    // 10 modes. The shapes follow in a second record of 16 m d bytes.
    for (int k = 1; k <= n; ++k) {
        for (int v = 1; v <= 3; ++v) w.put(modal_oper_data(v, k));
        for (const auto* a : {&modalfreq, &dampratio, &struct_modalmass})
            for (int j = 1; j <= m; ++j) w.put((*a)(j, k));
        put(w, unit);
        for (int j = 1; j <= m; ++j)
            for (int i = 1; i <= d; ++i) w.put(realmode(i, j, k)).put(imagmode(i, j, k));
        put(w, unit);
    }
    units::close(unit);
}

namespace {

// The records of a modal file, read one after the other as the layout asks
// for them; records after the last one the layout needs are never read, so
// the memory taken follows what the file really holds.
class record_stream {
public:
    // The unit is borrowed: the caller opens it and closes it, also after a failed read.
    explicit record_stream(int unit) : unit_(unit) {}
    // Reads the next record and keeps it when it holds at least `bytes`
    // bytes; otherwise says why not in `why` and returns false.
    bool take(long long bytes, std::string& why) {
        std::vector<unsigned char> r;
        const int st = units::read_record(unit_, r);
        if (st == units::iostat_end) {
            // Callers compare this exact word to recognise an empty file when the header is asked
            // for, so it cannot be reworded here alone.
            why = "missing";
        } else if (st != 0) {
            why = "damaged";
        } else if (static_cast<long long>(r.size()) < bytes) {
            why = "too short";
        } else {
            // A record longer than asked for is kept whole. Only accepted records are appended, so
            // the index in recs equals the record's position in the file, with the header at 0.
            // The append may move the vectors, which ends any reference into recs.
            recs.push_back(std::move(r));
            return true;
        }
        return false;
    }
    std::vector<std::vector<unsigned char>> recs;

private:
    int unit_;
};

// Reads the value at position index, counted in units of T, not bytes. memcpy is used because a
// byte buffer gives no alignment for T. The length is not tested here: the 20 bytes demanded for
// the structural header allow 32-bit indices 0 to 4.
template <class T>
T item(const std::vector<unsigned char>& r, std::size_t index) {
    T x{};
    std::memcpy(&x, r.data() + index * sizeof(T), sizeof(T));
    return x;
}

// Reals of a record from its start, one after the other.
class real_cursor {
public:
    // Only a reference is kept, so the record must outlive the cursor and recs must not grow
    // meanwhile; the loaders create cursors after their last take.
    explicit real_cursor(const std::vector<unsigned char>& r) : r_(r) {}
    double next() {
        // There is no test for the end of the record. The byte counts given to take must cover
        // every call made here.
        double x;
        std::memcpy(&x, r_.data() + pos_, sizeof x);
        pos_ += sizeof x;
        return x;
    }

private:
    const std::vector<unsigned char>& r_;
    std::size_t pos_ = 0;
};

// Logs the reason and sets the error flag, but closes nothing; the caller returns false and
// loadmodaldata closes the unit.
void reject(const std::string& name, const std::string& reason) {
    logging::log_plain_line("Error reading " + name);
    logging::log_plain_line(" " + reason);
    quenmarglobals::error_flag = true;
}

// The limit also keeps each accepted count within int, to which the loaders narrow it, and the
// byte lengths formed from the counts well within 64 bits.
constexpr long long max_count = 100000000LL;

// Each of the non-negative counts a, b, c and their product stay within
// max_count; checked by division, so that the product never overflows.
bool product_within(long long a, long long b, long long c) {
    if (a < 0 || b < 0 || c < 0 || a > max_count || b > max_count || c > max_count) return false;
    // A zero count makes the product zero and must leave before the divisions below.
    if (a == 0 || b == 0 || c == 0) return true;
    // With a = 20000, b = 100, c = 60 the first test passes (20000 <= 1000000), but 2000000
    // exceeds 100000000 / 60 = 1666666, so the counts are refused. The second product is formed
    // only after the first test has bounded it.
    return a <= max_count / b && a * b <= max_count / c;
}

// Reads the records of the file up to and including the first ones that
// the layout needs, and checks every length before anything is stored, so
// that a file that does not fit the model changes nothing.
bool load_structural(const std::string& name, record_stream& in) {
    using namespace result_data;
    std::string why;
    if (!in.take(20, why)) {
        reject(name, why == "missing" ? "The modal binary file is empty" : "Header record " + why);
        return false;
    }
    const std::vector<unsigned char> head = in.recs[0];  // a copy: the records grow below
    const long long d = system_data::ndofs;
    const long long n = item<std::int32_t>(head, 0), m = item<std::int32_t>(head, 1);
    const long long dd = item<std::int32_t>(head, 2);
    // The shape records are unpacked with the model's d, so a different count in the file would
    // assign values to the wrong degrees of freedom.
    if (dd != d) {
        reject(name, "Degrees of freedom in the file: " + std::to_string(dd) + ", in the model: " + std::to_string(d));
        return false;
    }
    // d counts as at least 1, so that the product of modes and points is still bounded when the
    // model has no degrees of freedom.
    if (!product_within(m, std::max(d, 1LL), n)) {
        reject(name, "Counts out of range");
        return false;
    }
    // Two records per point are taken for the whole file before any global is touched; a short
    // file therefore ends here with the earlier results intact.
    for (long long k = 0; k < n; ++k)
        if (!in.take(24 + 24 * m, why) || !in.take(16 * m * std::max(d, 0LL), why)) {
            reject(name, "Record " + why + " for point " + std::to_string(k + 1));
            return false;
        }

    const std::int32_t vs_wind = item<std::int32_t>(head, 3), blade = item<std::int32_t>(head, 4);
    // The counts and flags are stored before init_compute_modal, which takes no arguments and can
    // learn the sizes only from shared data. The result arrays filled below are not allocated in
    // this function.
    system_data::npoints = static_cast<int>(n);
    nmodes = static_cast<int>(m);
    system_data::modal_vs_wind = (vs_wind & 1) != 0;
    system_data::blade_only = (blade & 1) != 0;
    modal_oper_data.deallocate();
    modal_oper_data.allocate(3, static_cast<int>(n));
    compute_modal_mod::init_compute_modal();
    for (int k = 1; k <= n; ++k) {
        // Record 0 is the header, so point k has its scalars in record 2k - 1 and its shapes in
        // record 2k: point 3 uses records 5 and 6.
        real_cursor c(in.recs[static_cast<std::size_t>(2 * k - 1)]);
        for (int v = 1; v <= 3; ++v) modal_oper_data(v, k) = c.next();
        // The order of the arrays must stay that of the writer, since the record carries nothing
        // to tell them apart.
        for (auto* a : {&modalfreq, &dampratio, &struct_modalmass})
            for (int j = 1; j <= m; ++j) (*a)(j, k) = c.next();
        real_cursor s(in.recs[static_cast<std::size_t>(2 * k)]);
        for (int j = 1; j <= m; ++j)
            for (int i = 1; i <= d; ++i) {
                realmode(i, j, k) = s.next();
                imagmode(i, j, k) = s.next();
            }
    }
    // omega2 is set to the rotor speed of the last point; with no points it keeps its value.
    if (n >= 1) omega2 = modal_oper_data(1, static_cast<int>(n));
    return true;
}

// Takes and checks all records first, in four groups: header, operating values, modal data, blade
// snapshots. Only then are globals changed, so a rejected file leaves the earlier results and the
// model as they were. The snapshots overwrite existing operational states in place, so the model
// must already hold states for at least as many points as the file.
bool load_aeroelastic(const std::string& name, record_stream& in) {
    using namespace result_data;
    std::string why;
    if (!in.take(16, why)) {
        reject(name, why == "missing" ? "The modal binary file is empty" : "Header record " + why);
        return false;
    }
    const std::vector<unsigned char> head = in.recs[0];  // a copy: the records grow below
    const long long d = system_data::ndofs;
    const long long p = item<std::int32_t>(head, 0), m = item<std::int32_t>(head, 1);
    const long long dd = item<std::int32_t>(head, 2);
    if (dd != d) {
        reject(name, "Degrees of freedom in the file: " + std::to_string(dd) + ", in the model: " + std::to_string(d));
        return false;
    }
    // These counts fix where the shape blocks begin within a modal record. They come from the
    // model, and a negative count is taken as zero.
    const long long s = std::max<long long>(system_data::naerostates_ds, 0);
    const long long f = std::max<long long>(system_data::naeroforces, 0);
    const long long per_mode = std::max(d, 0LL) + s + f;
    if (!product_within(m, std::max(per_mode, 1LL), p)) {
        reject(name, "Counts out of range");
        return false;
    }
    // Has to precede the snapshot_records calls, which index the states unchecked. The cast to int
    // is within range because product_within has already bounded p.
    if (!snapshot_complete(static_cast<int>(p))) {
        reject(name, "The analysis model holds no blade state for " + std::to_string(p) + " operational points");
        return false;
    }
    for (long long i = 0; i < p; ++i)
        if (!in.take(24, why)) {
            reject(name, "Operating values " + why + " for point " + std::to_string(i + 1));
            return false;
        }
    // After the header and p operating records, these take positions p + 1 to 3p, two for each
    // point.
    for (long long i = 0; i < p; ++i)
        if (!in.take(24 * m, why) || !in.take(16 * m * per_mode, why)) {
            reject(name, "Modal record " + why + " for point " + std::to_string(i + 1));
            return false;
        }
    auto& s3 = model_data::substructure(3);
    for (int i = 1; i <= p; ++i)
        for (const auto& rec : snapshot_records(s3.opstate(i), s3)) {
            long long bytes = 0;
            // Every field is a run of 8-byte reals, so the required length follows from the
            // element counts alone. In this pass the pointers are not used; nothing is stored yet.
            for (const auto& fld : rec) bytes += static_cast<long long>(fld.second) * 8;
            if (!in.take(bytes, why)) {
                reject(name, "Blade state record " + why + " for point " + std::to_string(i));
                return false;
            }
        }

    // All records are present from here on, so the globals may change. The point and mode counts
    // are set ahead of init_compute_stability, which has no arguments through which to receive
    // them.
    model_data::nopstate = static_cast<int>(p);
    naemodes = static_cast<int>(m);
    system_data::blade_only = (item<std::int32_t>(head, 3) & 1) != 0;
    system_data::operation_data.deallocate();
    system_data::operation_data.allocate(3, static_cast<int>(p));
    for (int i = 1; i <= p; ++i) {
        real_cursor c(in.recs[static_cast<std::size_t>(i)]);
        for (int k = 1; k <= 3; ++k) system_data::operation_data(k, i) = c.next();
    }
    compute_stability_mod::init_compute_stability();
    for (int i = 1; i <= p; ++i) {
        // With p = 4, point 2 has its scalars in record 4 + 3 = 7 and its shapes in record 8.
        real_cursor a(in.recs[static_cast<std::size_t>(p + 2 * i - 1)]);
        for (auto* arr : {&aeroelas_freq, &aeroelas_dratio, &aeroelas_modalmass})
            for (int k = 1; k <= m; ++k) (*arr)(k, i) = a.next();
        // One cursor runs through all three blocks below without being reset, so the loops must
        // keep the writer's order: structural shapes, aerodyn_ds shapes, then forces.
        real_cursor b(in.recs[static_cast<std::size_t>(p + 2 * i)]);
        for (int k = 1; k <= m; ++k)
            for (int j = 1; j <= d; ++j) {
                aeroelas_remo(j, k, i) = b.next();
                aeroelas_immo(j, k, i) = b.next();
            }
        for (int k = 1; k <= m; ++k)
            for (int j = 1; j <= s; ++j) {
                aerodyn_ds_remo(j, k, i) = b.next();
                aerodyn_ds_immo(j, k, i) = b.next();
            }
        for (int k = 1; k <= m; ++k)
            for (int j = 1; j <= f; ++j) {
                force_remo(j, k, i) = b.next();
                force_immo(j, k, i) = b.next();
            }
    }
    // The first snapshot record follows the header, p operating records and 2p modal records: for
    // p = 4 that is index 13.
    std::size_t next = static_cast<std::size_t>(1 + 3 * p);
    for (int i = 1; i <= p; ++i)
        for (const auto& rec : snapshot_records(s3.opstate(i), s3)) {
            real_cursor c(in.recs[next++]);
            for (const auto& [ptr, n] : rec)
                for (std::size_t k = 0; k < n; ++k) ptr[k] = c.next();
        }
    return true;
}

}  // namespace

// Loads the file named in filename, without consulting file_opened. The caller must set
// aeroelas_results beforehand, because it alone decides which layout is assumed. Failures reach
// the caller through error_flag.
void loadmodaldata() {
    const std::string name(stringutils::trim_blanks(filename));
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    // The file is opened read-only: a missing file is an error, never created;
    // a folder, a device or a pipe is refused like a file that cannot be opened.
    if (!filesystem_tools::regular_file_exists(name) || units::open(unit, name, units::action::read) != 0) {
        logging::log_plain_line("Error opening " + name);
        quenmarglobals::error_flag = true;
        return;
    }
    record_stream in(unit);
    if (aeroelas_results)
        load_aeroelastic(name, in);
    else
        load_structural(name, in);
    // Reached after success and after rejection alike, since the loaders return instead of closing
    // the unit themselves.
    units::close(unit);
}

}  // namespace filehandling_mod
