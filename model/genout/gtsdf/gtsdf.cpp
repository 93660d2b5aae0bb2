#include "model/genout/gtsdf/gtsdf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "model/genout/input_tools.h"
#include "model/genout/gtsdf/hl_hdf5.h"
#include "utils/io/units.h"
#include "utils/portability/filesystem_tools.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace gtsdf {

namespace {

constexpr std::string_view format_type = "General time series data format";
constexpr int nan_code = 65535;    // the code of a value that is not a number
constexpr double code_span = 65534.0;

// One line on standard output, then the run stops.
[[noreturn]] void stop_with(const std::string& line) {
    units::write_line(units::stdout_unit, line);
    input_tools::stop_run();
}

// A write of the library that failed would lose the block silently: the
// call stops with the line naming the file and the object, closes what it
// opened and reports the failure to its caller.
struct write_failure {
    std::string line;
};
void require_written(std::string_view filename, std::string_view object) {
    if (hl_hdf5::hdferr == 0) return;
    throw write_failure{ffmt::line() << "Error in HDF5 file '" << filename << "': '" << object << "' could not be written"};
}
void require_id(hid_t id, std::string_view filename, std::string_view what) {
    if (id >= 0 && hl_hdf5::hdferr == 0) return;
    throw write_failure{ffmt::line() << "Error in HDF5 file '" << filename << "': " << what};
}

// An open file or group, closed when the scope ends however it ends; close()
// closes it at once, so that a failed close can be checked.
class open_object {
public:
    open_object(hid_t id, void (*close_id)(hid_t)) : id_(id), close_id_(close_id) {}
    open_object(const open_object&) = delete;
    open_object& operator=(const open_object&) = delete;
    ~open_object() { close(); }
    hid_t id() const { return id_; }
    void close() {
        if (id_ >= 0) close_id_(id_);
        id_ = -1;
    }

private:
    hid_t id_;
    void (*close_id_)(hid_t);
};

// Metadata a block adds beside its values, as an upper bound: the group,
// the dataset and attribute headers, and the growth of the file's list of
// blocks (k blocks held).
std::uintmax_t block_overhead(int k) { return 65536u + 64u * static_cast<std::uintmax_t>(std::max(k, 0)); }

// "block" followed by k with at least four digits, zero-filled.
std::string block_name(int k) {
    std::string digits = std::to_string(k);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return "block" + digits;
}

// The 16-bit coding of column c in place: the column becomes its values less
// the offset (the smallest finite value), the gain is the largest of those
// differences over 65534, and each code the nearest integer to difference
// over gain (halves away from zero). NaN and the infinities, which the
// coding cannot carry, take the code 65535 and read back as NaN.
void code_column(farray<double, 2>& data, int c, farray<int, 2>& codes, double& offset, double& gain) {
    const int rows = data.size(1);
    if (rows == 0) {
        offset = std::numeric_limits<double>::infinity();
        gain = -std::numeric_limits<double>::infinity();
        return;
    }
    double* x = data.ptr(1, c);
    int* code = codes.ptr(1, c);
    offset = std::numeric_limits<double>::infinity();
    for (int r = 0; r < rows; ++r)
        if (std::isfinite(x[r]) && x[r] < offset) offset = x[r];
    double dmax = -std::numeric_limits<double>::infinity();
    for (int r = 0; r < rows; ++r) {
        const bool finite = std::isfinite(x[r]);
        x[r] -= offset;
        if (finite && x[r] > dmax) dmax = x[r];
    }
    gain = dmax / code_span;
    for (int r = 0; r < rows; ++r) {
        const double d = x[r];
        if (!std::isfinite(d)) {
            code[r] = nan_code;
        } else if (gain == 0.0) {
            code[r] = 0;
        } else {
            const double q = d / gain;
            if (!(q >= 0.0)) {  // NaN: a gain that overflowed
                code[r] = nan_code;
            } else if (q >= code_span) {
                code[r] = static_cast<int>(code_span);
            } else {
                // Nearest integer, halves away from zero (q - i is exact).
                const int i = static_cast<int>(q);
                code[r] = q - i >= 0.5 ? i + 1 : i;
            }
        }
    }
}

// Writes "data" of a block in the form of the code.
void write_block_data(hid_t group, std::string_view filename, const std::string& block, farray<double, 2>& data,
                      int code) {
    const int rows = data.size(1);
    const int columns = data.size(2);
    if (code == 2) {
        farray<int, 2> codes;
        codes.allocate(rows, columns);
        farray<double, 1> offsets, gains;
        offsets.allocate(columns);
        gains.allocate(columns);
        for (int c = 1; c <= columns; ++c) code_column(data, c, codes, offsets(c), gains(c));
        hl_hdf5::h5_write_int_ds(group, "data", codes, H5T_STD_U16LE);
        require_written(filename, block + "/data");
        hl_hdf5::h5_write_double_1d_ds(group, "offsets", offsets);
        require_written(filename, block + "/offsets");
        hl_hdf5::h5_write_double_1d_ds(group, "gains", gains);
        require_written(filename, block + "/gains");
    } else if (code == 4) {
        farray<float, 2> single;
        single.allocate(rows, columns);
        for (int c = 1; c <= columns; ++c)
            for (int r = 1; r <= rows; ++r) single(r, c) = static_cast<float>(data(r, c));
        hl_hdf5::h5_write_real_ds(group, "data", single);
        require_written(filename, block + "/data");
    } else {
        hl_hdf5::h5_write_double_ds(group, "data", data);
        require_written(filename, block + "/data");
    }
}

// A column of n values as a matrix of n rows by one column.
farray<double, 2> as_column(const farray<double, 1>& v) {
    farray<double, 2> m;
    const int n = v.allocated() ? v.size(1) : 0;
    m.allocate(n, 1);
    for (int i = 1; i <= n; ++i) m(i, 1) = v(v.lbound(1) + i - 1);
    return m;
}

}  // namespace

int gtsdf_save(std::string_view filename, farray<double, 2>* data, std::optional<std::string_view> name,
               std::optional<std::string_view> description, const farray<std::string, 1>* attribute_names,
               const farray<std::string, 1>* attribute_units, const farray<std::string, 1>* attribute_descriptions,
               const farray<double, 1>* time, std::optional<double> time_step, std::optional<double> time_start,
               std::optional<int> dtype) {
    try {
        open_object file(hl_hdf5::h5_create_file(filename), hl_hdf5::h5_close_file);
        require_id(file.id(), filename, "the file could not be created");
        hl_hdf5::h5_write_str_att(file.id(), "type", format_type);
        require_written(filename, "type");
        hl_hdf5::h5_write_int_att(file.id(), "no_blocks", 0);
        require_written(filename, "no_blocks");
        // An empty text has nothing to store (the library has no empty string
        // type); the reader then gives its own value for it.
        if (name && !name->empty()) {
            hl_hdf5::h5_write_str_att(file.id(), "name", *name);
            require_written(filename, "name");
        }
        if (description && !description->empty()) {
            hl_hdf5::h5_write_str_att(file.id(), "description", *description);
            require_written(filename, "description");
        }
        const std::pair<const char*, const farray<std::string, 1>*> lists[] = {
            {"attribute_names", attribute_names},
            {"attribute_units", attribute_units},
            {"attribute_descriptions", attribute_descriptions}};
        for (const auto& [list_name, list] : lists) {
            if (list == nullptr) continue;
            hl_hdf5::h5_write_str_ds(file.id(), list_name, *list);
            require_written(filename, list_name);
        }
        file.close();
        require_written(filename, "/");
    } catch (const write_failure& failure) {
        units::write_line(units::stdout_unit, failure.line);
        return 1;
    }
    if (data != nullptr) return gtsdf_append(filename, *data, time, time_step, time_start, dtype);
    return 0;
}

int gtsdf_append(std::string_view filename, farray<double, 2>& data, const farray<double, 1>* time,
                 std::optional<double> time_step, std::optional<double> time_start, std::optional<int> dtype) {
    gtsdf_checktype(filename);
    try {
        open_object file(hl_hdf5::h5_open_file(filename), hl_hdf5::h5_close_file);
        require_id(file.id(), filename, "the file could not be opened for writing");
        const int k = hl_hdf5::h5_read_int_att(file.id(), "no_blocks", -1);

        // A code the format does not know would leave a block without data.
        if (k == 0 && dtype && *dtype != 2 && *dtype != 4 && *dtype != 8)
            stop_with(ffmt::line() << "Datatype not understood" << *dtype);

        const int rows = data.allocated() ? data.size(1) : 0;
        const int columns = data.allocated() ? data.size(2) : 0;
        int code = 2;
        if (k > 0) {
            const hid_t first = hl_hdf5::h5_open_group(file.id(), "block0000");
            int type_class = 0, precision = 0;
            hl_hdf5::h5_get_ds_dtype(first, "data", type_class, precision);
            hl_hdf5::h5_close_group(first);
            if (type_class == H5T_INTEGER && precision == 16) {
                code = 2;
            } else if (type_class == H5T_FLOAT && precision == 32) {
                code = 4;
            } else if (type_class == H5T_FLOAT && precision == 64) {
                code = 8;
            } else {
                stop_with(ffmt::line() << "Datatype not understood" << type_class << precision);
            }
        } else if (dtype) {
            code = *dtype;
            if (code == 2 && rows <= 12) code = 4;  // too few rows for the coding to pay
        }

        // Room for the whole block before any of it is written: a file that
        // takes part of it (a full disk, the file-size limit) keeps the new
        // metadata's end in its first block while its real end falls short,
        // and the library then refuses the whole file, earlier blocks and all.
        const std::string block = block_name(k);
        const auto cells = static_cast<std::uintmax_t>(rows) * static_cast<std::uintmax_t>(columns);
        const std::uintmax_t bytes = cells * static_cast<std::uintmax_t>(code) + 16u * static_cast<std::uintmax_t>(columns) +
                                     (time != nullptr ? 8u * static_cast<std::uintmax_t>(rows) : 0u) + block_overhead(k);
        if (const int why = filesystem_tools::room_to_grow(filename, bytes); why != 0)
            throw write_failure{ffmt::line() << "Error in HDF5 file '" << filename << "': no room for '" << block
                                             << "': " << std::strerror(why)};

        open_object group(hl_hdf5::h5_create_group(file.id(), block), hl_hdf5::h5_close_group);
        require_id(group.id(), filename, "'" + block + "' could not be created");
        if (!data.allocated()) data.allocate(0, 0);
        write_block_data(group.id(), filename, block, data, code);
        if (time != nullptr) {
            hl_hdf5::h5_write_double_ds(group.id(), "time", as_column(*time));
            require_written(filename, block + "/time");
        }
        if (time_step) {
            hl_hdf5::h5_write_double_att(group.id(), "time_step", *time_step);
            require_written(filename, block + "/time_step");
        }
        if (time_start) {
            hl_hdf5::h5_write_double_att(group.id(), "time_start", *time_start);
            require_written(filename, block + "/time_start");
        }
        group.close();
        require_written(filename, block);
        hl_hdf5::h5_write_int_att(file.id(), "no_blocks", k + 1);
        require_written(filename, "no_blocks");
        file.close();
        require_written(filename, "/");
    } catch (const write_failure& failure) {
        units::write_line(units::stdout_unit, failure.line);
        return 1;
    }
    return 0;
}

void gtsdf_checktype(std::string_view filename) {
    if (!filesystem_tools::file_exists(filename))
        stop_with(ffmt::line() << "File '" << filename << "' does not exist");
    const hid_t file = hl_hdf5::h5_open_file(filename);
    const std::string type = stringutils::string2lowercase(hl_hdf5::h5_read_str_att(file, "type"));
    if (stringutils::trim_trailing_blanks(type) != "general time series data format")
        stop_with(ffmt::line() << "HDF5 file must contain a 'type'-attribute with the value 'General time series data format'");
    if (hl_hdf5::h5_read_int_att(file, "no_blocks", -1) == -1)
        stop_with(ffmt::line() << "HDF5 file must contain an attribute named 'no_blocks'");
    hl_hdf5::h5_close_file(file);
}

void gtsdf_load(std::string_view filename, farray<double, 1>& time, farray<double, 2>& data, std::string* name,
                std::string* description, farray<std::string, 1>* attribute_names,
                farray<std::string, 1>* attribute_units, farray<std::string, 1>* attribute_descriptions) {
    gtsdf_checktype(filename);
    const hid_t file = hl_hdf5::h5_open_file(filename);
    if (name != nullptr) *name = hl_hdf5::h5_read_str_att(file, "name");
    const int nblocks = hl_hdf5::h5_read_int_att(file, "no_blocks", 0);

    // First pass: the shape of the whole.
    int total_rows = 0;
    int columns = 0;  // a file without blocks gives rows of no column
    for (int k = 0; k < nblocks; ++k) {
        const hid_t group = hl_hdf5::h5_open_group(file, block_name(k));
        int rows = 0, cols = 0;
        hl_hdf5::h5_get_ds_size(group, "data", rows, cols);
        hl_hdf5::h5_close_group(group);
        if (k == 0) {
            columns = cols;
        } else if (cols != columns) {
            stop_with(ffmt::line() << "The number of attributes differs in the blocks");
        }
        total_rows += rows;
    }
    time.allocate(total_rows);
    data.allocate(total_rows, columns);

    // Second pass: each block decoded into the rows after those of the blocks before it.
    int done = 0;
    for (int k = 0; k < nblocks; ++k) {
        const hid_t group = hl_hdf5::h5_open_group(file, block_name(k));
        farray<double, 2> values;
        hl_hdf5::h5_read_double_ds(group, "data", values);
        const int rows = std::min(values.size(1), total_rows - done);
        const int cols = std::min(values.size(2), columns);
        farray<double, 1> ones, zeros, gains, offsets;
        ones.allocate(columns);
        ones = 1.0;
        zeros.allocate(columns);
        hl_hdf5::h5_read_double_1d_ds(group, "gains", gains, &ones);
        hl_hdf5::h5_read_double_1d_ds(group, "offsets", offsets, &zeros);
        int type_class = 0, precision = 0;
        hl_hdf5::h5_get_ds_dtype(group, "data", type_class, precision);
        const bool coded = type_class == H5T_INTEGER;
        const double all_ones = std::ldexp(1.0, precision) - 1.0;
        for (int c = 1; c <= cols; ++c) {
            const double g = c <= gains.size() ? gains(c) : 1.0;
            const double o = c <= offsets.size() ? offsets(c) : 0.0;
            for (int r = 1; r <= rows; ++r) {
                const double v = values(r, c);
                data(done + r, c) = (coded && v == all_ones) ? std::numeric_limits<double>::quiet_NaN() : v * g + o;
            }
        }

        farray<double, 1> steps, counted;
        counted.allocate(rows);
        for (int j = 1; j <= rows; ++j) counted(j) = j - 1;
        hl_hdf5::h5_read_double_1d_ds(group, "time", steps, &counted);
        const double time_step = hl_hdf5::h5_read_double_att(group, "time_step", 1.0);
        const double time_start = hl_hdf5::h5_read_double_att(group, "time_start", 0.0);
        for (int j = 1; j <= rows; ++j) {
            const double s = j <= steps.size() ? steps(j) : counted(j);
            time(done + j) = time_start + time_step * s;
        }
        hl_hdf5::h5_close_group(group);
        done += rows;
    }

    if (description != nullptr) {
        std::string cwd = filesystem_tools::current_directory();
        if (cwd.size() > 255) cwd.resize(255);
        const std::string fallback = std::string(stringutils::trim_trailing_blanks(cwd)) + "\\" + std::string(filename);
        *description = hl_hdf5::h5_read_str_att(file, "description", fallback);
    }
    if (attribute_names != nullptr) hl_hdf5::h5_read_str_ds(file, "attribute_names", *attribute_names);
    if (attribute_units != nullptr) hl_hdf5::h5_read_str_ds(file, "attribute_units", *attribute_units);
    if (attribute_descriptions != nullptr)
        hl_hdf5::h5_read_str_ds(file, "attribute_descriptions", *attribute_descriptions);
    hl_hdf5::h5_close_file(file);
}

void test() {
    H5open();
    const hid_t file = H5Fcreate("groupf.h5", H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t group = H5Gcreate2(file, "MyGroup", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Gclose(group);
    H5Fclose(file);
    // The library is left initialised: closing it would close every HDF5
    // object of the process.
}

}  // namespace gtsdf
