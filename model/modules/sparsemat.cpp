/*
 * Collects matrix entries one by one, sorts them into compressed rows and moves matrices between
 * memory and stream files. A matrix is sized by sparsemat_initialise, filled by
 * sparsemat_add_element and converted by sparsemat_make_csr3; element lookup and sub-matrix
 * extraction walk vindex and so need the converted form. While the list is built, uindex holds
 * insertion numbers; the conversion turns it into the position of each inserted entry. Saving,
 * loading and filling share one byte layout, and the header is checked against the file's length
 * before the arrays are read.
 */
#include "model/modules/sparsemat.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ffmt.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/indexsort.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/string_utils.h"

namespace sparsemat {

namespace {

int length(const farray<int, 1>& a) { return a.allocated() ? a.size(1) : 0; }
int length(const farray<double, 1>& a) { return a.allocated() ? a.size(1) : 0; }

// Replaces the array by one of n elements holding its first `keep` elements.
template <class T>
void grow(farray<T, 1>& a, int n, int keep) {
    farray<T, 1> grown;
    grown.allocate(n);
    for (int i = 1; i <= keep; ++i) grown(i) = a(i);
    a = std::move(grown);
}

// The elements gathered through the permutation: new j = old p(j).
template <class T>
void gather(farray<T, 1>& a, const farray<int, 1>& p, int n) {
    // Works from a copy because a(j) may be overwritten before another place needs its old value.
    // With p = (3, 1, 2) the elements 10, 20, 30 become 30, 10, 20.
    farray<T, 1> old = a;
    for (int j = 1; j <= n; ++j) a(j) = old(p(j));
}

// ---- Stream files ------------------------------------------------------------------------

constexpr std::int64_t header_bytes = 21;

// Bytes of a file of n rows and m entries.
std::int64_t file_bytes(std::int64_t n, std::int64_t m) { return header_bytes + 16 * m + 4 * (n + 1); }

// A failure of a stream file: its report, and the run ends.
[[noreturn]] void file_failure(std::string_view what, std::string_view filename) {
    logging::log_error_c("Sparse matrix file " + std::string(stringutils::trim_trailing_blanks(filename)) + ": " +
                         std::string(what));
}

// Holds one open file for the length of a save, load or fill. The destructor closes the unit, and
// copying is ruled out so that no second object closes it again.
struct stream_file {
    int unit = 0;
    std::string name;

    stream_file(std::string_view filename, units::action how) : name(stringutils::trim_trailing_blanks(filename)) {
        genout_tools2::getfreeunit(unit);
        if (units::open(unit, name, how) != 0)
            file_failure(how == units::action::read ? "cannot be opened for reading" : "cannot be opened for writing",
                         name);
    }
    ~stream_file() { units::close(unit); }
    stream_file(const stream_file&) = delete;
    stream_file& operator=(const stream_file&) = delete;

    void write(const void* bytes, std::size_t n) {
        if (n > 0 && units::write_bytes(unit, bytes, n) != 0) file_failure("write failed", name);
    }
    void read(void* bytes, std::size_t n) {
        if (n > 0 && units::read_bytes(unit, bytes, n) != 0) file_failure("read failed", name);
    }
    template <class T>
    void write_n(const farray<T, 1>& a, int n) {
        write(a.data(), sizeof(T) * static_cast<std::size_t>(n));
    }
    template <class T>
    void read_n(farray<T, 1>& a, int n) {
        read(a.data(), sizeof(T) * static_cast<std::size_t>(n));
    }
};

struct file_header {
    char storage = 'G';
    std::int32_t flag = 0;
    std::int32_t nrows = 0, ncols = 0, nelem = 0, maxelem = 0;
};

// Reads the header of an existing file and checks the file's length against
// it, so that no read runs past its end.
file_header read_header(stream_file& f) {
    file_header h;
    std::error_code ec;
    const auto size = std::filesystem::file_size(f.name, ec);
    if (ec || static_cast<std::int64_t>(size) < header_bytes) file_failure("is shorter than its header", f.name);
    // Read field by field, since the struct has padding after its first byte while the file has
    // none: 1 + 4 + 4 * 4 = 21 bytes.
    f.read(&h.storage, 1);
    f.read(&h.flag, 4);
    f.read(&h.nrows, 4);
    f.read(&h.ncols, 4);
    f.read(&h.nelem, 4);
    f.read(&h.maxelem, 4);
    if (h.nrows < 0 || h.nelem < 0) file_failure("holds negative counts in its header", f.name);
    // Each entry takes 16 bytes (8 + 4 + 4) and each row start 4: 3 rows and 5 entries need 21 +
    // 80 + 16 = 117 bytes. A longer file is accepted.
    if (static_cast<std::int64_t>(size) < file_bytes(h.nrows, h.nelem))
        file_failure("is shorter than its header announces", f.name);
    return h;
}

// Reads L elements in pieces of at most fill_piece.
template <class T>
void read_in_pieces(stream_file& f, farray<T, 1>& a, int l) {
    // With fill_piece at 20000, 45000 elements are read as 20000, 20000 and 5000.
    for (int first = 1; first <= l; first += fill_piece) {
        const int n = std::min(fill_piece, l - first + 1);
        f.read(&a(first), sizeof(T) * static_cast<std::size_t>(n));
    }
}

}  // namespace

// ---- Coordinate list and compressed rows --------------------------------------------------

void sparsemat_initialise(sparsemat_type& matrix, int nrows, int ncols, int capacity) {
    // nelem is not reset here: a record used before needs it set to 0 by the caller, or new
    // entries are appended behind the old count.
    matrix.nrows = nrows;
    matrix.ncols = ncols;
    matrix.maxelem = capacity;
    if (capacity >= 1) {
        matrix.vals.allocate(capacity);
        matrix.cindex.allocate(capacity);
        matrix.rindex.allocate(capacity);
        matrix.uindex.allocate(capacity);
    }
    matrix.vindex.allocate((nrows > 0 ? nrows : 0) + 1);
    matrix.vindex.fill(1);
}

void sparsemat_add_element(sparsemat_type& matrix, int row, int col, double value) {
    sparsemat_type& m = matrix;
    // A record without entry arrays starts them with one row's worth.
    if (m.nelem >= m.maxelem || !m.vals.allocated()) {
        // The step is at least 1, so there is room even for a matrix without columns. A full list
        // of 10 entries with ncols = 4 grows to 14.
        const int grown = std::max(m.maxelem, m.nelem) + std::max(m.ncols, 1);
        grow(m.vals, grown, m.nelem);
        grow(m.cindex, grown, m.nelem);
        grow(m.rindex, grown, m.nelem);
        grow(m.uindex, grown, m.nelem);
        m.maxelem = grown;
    }
    const int n = ++m.nelem;
    m.vals(n) = value;
    m.rindex(n) = row;
    m.cindex(n) = col;
    m.uindex(n) = n;
}

void sparsemat_make_csr3(sparsemat_type& matrix) {
    sparsemat_type& m = matrix;
    const int n = m.nelem;
    bool ordered = true;
    for (int k = 1; k <= n - 1; ++k)
        if (m.rindex(k + 1) < m.rindex(k)) {
            ordered = false;
            break;
        }
    if (!ordered) {
        farray<int, 1> p;
        p.allocate(n);
        indexsort::indexsort_sort(n, m.rindex, p);
        gather(m.vals, p, n);
        gather(m.rindex, p, n);
        gather(m.cindex, p, n);
        gather(m.uindex, p, n);
    }
    // Row starts: the first position whose row is at least i.
    int k = 1;
    // An empty row gets the start of the next one, and the last element is n + 1. Entries in the
    // rows 1, 1, 3 of a matrix with 3 rows give the starts 1, 3, 3, 4.
    for (int i = 1; i <= m.nrows + 1; ++i) {
        while (k <= n && m.rindex(k) < i) ++k;
        m.vindex(i) = k;
    }
    for (int i = 1; i <= m.nrows; ++i) {
        const int first = m.vindex(i), last = m.vindex(i + 1) - 1;
        bool in_order = true;
        for (int q = first + 1; q <= last; ++q)
            if (m.cindex(q) < m.cindex(q - 1)) {
                in_order = false;
                break;
            }
        if (in_order) continue;
        // Bubble sort; equal columns keep their order.
        for (int q = last; q >= first; --q)
            for (int l = first + 1; l <= q; ++l)
                if (m.cindex(l) < m.cindex(l - 1)) {
                    // rindex needs no swap, as the whole range belongs to one row.
                    std::swap(m.cindex(l), m.cindex(l - 1));
                    std::swap(m.vals(l), m.vals(l - 1));
                    std::swap(m.uindex(l), m.uindex(l - 1));
                }
    }
    if (n >= 1) {
        // uindex now lists insertion numbers by position; sorting their indices gives the inverse,
        // positions by insertion number. Entries appended as (1,2), (2,1), (1,1) end in the order
        // 3, 1, 2, so uindex becomes 2, 3, 1. A second conversion would take these positions for
        // insertion numbers.
        farray<int, 1> p;
        p.allocate(n);
        indexsort::indexsort_sort(n, m.uindex, p);
        for (int j = 1; j <= n; ++j) m.uindex(j) = p(j);
    }
}

bool sparsemat_get_element(const sparsemat_type& matrix, int row, int col, double& value) {
    const sparsemat_type& m = matrix;
    if ((m.storage == 'L' && col > row) || (m.storage == 'U' && row > col)) std::swap(row, col);
    value = 0.0;
    // Of several entries at the same place the first is returned, and a stored zero still counts
    // as found. The row must lie within 1 to nrows, as both vindex(row) and vindex(row + 1) are
    // read.
    for (int k = m.vindex(row); k <= m.vindex(row + 1) - 1; ++k) {
        if (m.cindex(k) == col) {
            value = m.vals(k);
            return true;
        }
    }
    return false;
}

void sparsemat_define(sparsemat_type& matrix, int nrows, int ncols, const farray<double, 2>& a) {
    sparsemat_initialise(matrix, nrows, ncols, ncols);
    // The test also keeps NaN, which compares unequal to zero.
    for (int i = 1; i <= nrows; ++i)
        for (int j = 1; j <= ncols; ++j)
            if (!(a(i, j) == 0.0)) sparsemat_add_element(matrix, i, j, a(i, j));
    sparsemat_make_csr3(matrix);
}

void sparsemat_delete(sparsemat_type& matrix) {
    matrix.vals.deallocate();
    matrix.rindex.deallocate();
    matrix.vindex.deallocate();
    matrix.cindex.deallocate();
    matrix.uindex.deallocate();
    matrix.d.deallocate();
}

// ---- Sub-matrices and dense copies ------------------------------------------------------

void sparsemat_submatrix(const sparsemat_type& source, int n, const farray<int, 1>& irows, int m,
                         const farray<int, 1>& icols, sparsemat_type& result) {
    for (int i = 1; i <= n; ++i)
        if (irows(i) < 1 || irows(i) > source.nrows)
            logging::log_error_ci("Sub-matrix row outside the sparse matrix:", irows(i));
    for (int j = 1; j <= m; ++j)
        if (icols(j) < 1 || icols(j) > source.ncols)
            logging::log_error_ci("Sub-matrix column outside the sparse matrix:", icols(j));
    // The result is made anew, whatever it held.
    sparsemat_delete(result);
    // The delete leaves the counts, so without this reset the new entries would follow the old
    // ones. As the result is cleared before the source is read, the two must be different records.
    result.nelem = 0;
    sparsemat_initialise(result, n, m, m);
    if (source.storage == 'U' || source.storage == 'L') {
        double v = 0.0;
        // Triangle storage needs the mirrored lookup for each pair, because a wanted element may
        // be stored only at its transposed place.
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= m; ++j)
                if (sparsemat_get_element(source, irows(i), icols(j), v)) sparsemat_add_element(result, i, j, v);
    } else {
        // cmap turns a source column into its place in the result, with 0 for a column not wanted:
        // icols = (5, 2) gives cmap[5] = 1 and cmap[2] = 2. It has one place per source column, so
        // icols has to be free of repeats here.
        std::vector<int> cmap(static_cast<std::size_t>(std::max(source.ncols, 0)) + 1, 0);
        for (int k = 1; k <= m; ++k) cmap[static_cast<std::size_t>(icols(k))] = k;
        for (int i = 1; i <= n; ++i) {
            const int r = irows(i);
            for (int p = source.vindex(r); p <= source.vindex(r + 1) - 1; ++p) {
                const int c = cmap[static_cast<std::size_t>(source.cindex(p))];
                if (c != 0) sparsemat_add_element(result, i, c, source.vals(p));
            }
        }
    }
    sparsemat_make_csr3(result);
}

void sparsemat_make_dense(sparsemat_type& matrix) {
    sparsemat_type& m = matrix;
    m.d.allocate(std::max(m.nrows, 0), std::max(m.ncols, 0));
    m.d.fill(0.0);
    // Uses rindex rather than vindex, so it works before and after the conversion. Triangle
    // storage is copied as stored, without mirroring.
    for (int k = 1; k <= m.nelem; ++k) m.d(m.rindex(k), m.cindex(k)) = m.vals(k);
}

// ---- Stream files ------------------------------------------------------------------------

void sparsemat_save(const sparsemat_type& matrix, std::string_view filename) {
    const sparsemat_type& s = matrix;
    const int m = s.nelem, n = std::max(s.nrows, 0);
    // Tested before the file is opened, because opening for writing replaces an existing file.
    if (m > length(s.vals) || m > length(s.rindex) || m > length(s.cindex) || n + 1 > length(s.vindex))
        file_failure("matrix holds fewer entries or row starts than its counts", filename);
    stream_file f(filename, units::action::write);
    const std::int32_t flag = s.flag ? -1 : 0;
    const std::int32_t counts[4] = {s.nrows, s.ncols, s.nelem, s.maxelem};
    f.write(&s.storage, 1);
    f.write(&flag, 4);
    f.write(counts, sizeof counts);
    f.write_n(s.vals, m);
    f.write_n(s.rindex, m);
    f.write_n(s.cindex, m);
    f.write_n(s.vindex, n + 1);
}

void sparsemat_load(sparsemat_type& matrix, std::string_view filename) {
    stream_file f(filename, units::action::read);
    const file_header h = read_header(f);
    sparsemat_type& s = matrix;
    s.storage = h.storage;
    // Save writes -1 for true; here the lowest bit alone decides.
    s.flag = (h.flag & 1) != 0;
    s.nelem = h.nelem;
    // The capacity becomes the entry count, not the maxelem of the file. uindex is not part of the
    // file, so a loaded matrix has no map from insertion order to position.
    sparsemat_initialise(s, h.nrows, h.ncols, h.nelem);
    f.read_n(s.vals, h.nelem);
    f.read_n(s.rindex, h.nelem);
    f.read_n(s.cindex, h.nelem);
    f.read_n(s.vindex, h.nrows + 1);
}

void sparsemat_fill(sparsemat_type& matrix, std::string_view filename) {
    stream_file f(filename, units::action::read);
    const file_header h = read_header(f);
    sparsemat_type& s = matrix;
    // The shortest of the three arrays limits what fits. nrows, ncols and maxelem keep the
    // record's own values, and uindex is left alone.
    const int room = std::min({length(s.vals), length(s.rindex), length(s.cindex)});
    if (h.nelem > room || h.nrows + 1 > length(s.vindex))
        file_failure("holds more entries or rows than the matrix it fills", f.name);
    s.storage = h.storage;
    s.flag = (h.flag & 1) != 0;
    s.nelem = h.nelem;
    read_in_pieces(f, s.vals, h.nelem);
    read_in_pieces(f, s.rindex, h.nelem);
    read_in_pieces(f, s.cindex, h.nelem);
    read_in_pieces(f, s.vindex, h.nrows + 1);
}

}  // namespace sparsemat
