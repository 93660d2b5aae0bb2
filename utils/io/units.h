// The unit table: file unit numbers mapped to open files, so that a unit
// handed from one module to another means the same file everywhere.
// Unit 0 is standard error, 5 standard input and 6 standard output; they are
// always connected.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace units {

constexpr int stderr_unit = 0;
constexpr int stdin_unit = 5;
constexpr int stdout_unit = 6;

// How a unit is opened.
enum class action {
    read,       // existing file, read only
    write,      // replace or create, write only
    readwrite,  // existing file, read and write
    append,     // create if missing, write at the end
    scratch_rw  // replace or create, read and write
};

// Status codes of the read and open calls: 0 success, iostat_end at the end
// of the file, a positive errno-like code on failure.
constexpr int iostat_end = -1;
// Status of an open for reading of an entry that is no regular file (a
// device, a pipe, a socket): such an entry may hand out bytes without end
// or block the open.
constexpr int status_not_regular = 19;
// Status of read_line for a line longer than max_line_length: the reading
// stops there (real data files have lines of some hundred characters; a
// file without line ends is no text file).
constexpr int status_line_too_long = 7;
constexpr std::size_t max_line_length = 4u << 20;

// Opens `path` on `unit` (a unit that is open is closed first). Returns 0 or
// a positive status. Binary and text files are opened alike; lines end in LF.
// For reading (read, readwrite) only a regular file is opened: a folder
// gives EISDIR, any other entry status_not_regular.
int open(int unit, std::string_view path, action how);
// What an open status means, for the line that reports the failure
// ("is a folder", "is not a regular file", the system's text otherwise).
std::string open_failure_text(int status);
// Opens `path` for writing on `unit` when it names a regular file or no file
// yet, never through a symbolic link: a link, folder, device or pipe in its
// place is refused with a positive status and left as it is. An existing file
// is written from its start and its old content dropped; with keep_content
// an existing file is left as it is (a file opened and closed without a line
// written keeps what it held). For result files of fixed names in the working
// directory.
int open_regular_write(int unit, std::string_view path, bool keep_content = false);
// Creates a new scratch file "<folder><prefix>XXXXXX" (the X replaced by an
// unpredictable tail) for reading and writing on `unit`: made exclusively, so
// that no file or link already there is ever opened, readable and writable by
// the owner only. Returns 0 and the file's path, or a positive status.
int open_scratch(int unit, std::string_view folder, std::string_view prefix, std::string& path);
void close(int unit);
// Closes and deletes the file (Fortran's close with status delete).
void close_delete(int unit);
bool is_open(int unit);
// The unit a file of this name is open on, or -1.
int unit_of(std::string_view path);
// Name of the file on the unit, empty when not open.
std::string name(int unit);
std::FILE* file(int unit);

// Formatted sequential access. write_line appends the line end.
int write_line(int unit, std::string_view line);
// Writes text without a line end (the rest of the record follows).
int write_text(int unit, std::string_view text);
// Reads one line without its end (a CR before the LF is dropped too). A line
// longer than max_line_length ends the reading with status_line_too_long and
// an error line in the log that names the file and the line number.
int read_line(int unit, std::string& line);
// The number of lines read_line has read from the unit since it was opened
// or rewound (backspace steps it back).
long lines_read(int unit);
// The lines of the unit's file after the reading position (a last line
// without its line end counts), counted up to most + 1 at the most; the
// reading position is left as it was. -1 when the file cannot be measured.
long lines_after(int unit, long most = 2147483647L);
int rewind(int unit);
// Steps back one line (the next read_line reads the line just read again).
int backspace(int unit);
int flush(int unit);

// Unformatted sequential records: the record's length in bytes as a
// little-endian 4-byte integer before and after it.
int write_record(int unit, const void* bytes, std::size_t n);
// Reads one record; returns 0, iostat_end at the end of the file, or a
// positive status for a damaged record.
int read_record(int unit, std::vector<unsigned char>& bytes);

// Stream (unframed) binary access.
int write_bytes(int unit, const void* bytes, std::size_t n);
int read_bytes(int unit, void* bytes, std::size_t n);

// Builds one unformatted record from scalars and arrays, written in one go.
class record_writer {
public:
    template <class T>
    record_writer& put(const T& x) {
        const auto* p = reinterpret_cast<const unsigned char*>(&x);
        buf_.insert(buf_.end(), p, p + sizeof(T));
        return *this;
    }
    template <class T>
    record_writer& put_n(const T* x, std::size_t n) {
        const auto* p = reinterpret_cast<const unsigned char*>(x);
        buf_.insert(buf_.end(), p, p + sizeof(T) * n);
        return *this;
    }
    // Text as a fixed-width field, blank-padded or cut.
    record_writer& put_text(std::string_view s, std::size_t width);
    int write(int unit) const { return write_record(unit, buf_.data(), buf_.size()); }
    const std::vector<unsigned char>& bytes() const { return buf_; }
    void clear() { buf_.clear(); }

private:
    std::vector<unsigned char> buf_;
};

// Reads one unformatted record and hands out its items in order. A get that
// runs past the end of the record fails (ok() turns false) and leaves the
// target unchanged.
class record_reader {
public:
    // Reads the next record of the unit; returns the status of read_record.
    int read(int unit);
    template <class T>
    bool get(T& x) {
        if (!ok_ || pos_ + sizeof(T) > buf_.size()) return ok_ = false;
        std::copy_n(buf_.data() + pos_, sizeof(T), reinterpret_cast<unsigned char*>(&x));
        pos_ += sizeof(T);
        return true;
    }
    template <class T>
    bool get_n(T* x, std::size_t n) {
        // Compared by division, so that a huge count cannot wrap the product.
        if (!ok_ || n > (buf_.size() - pos_) / sizeof(T)) return ok_ = false;
        std::copy_n(buf_.data() + pos_, sizeof(T) * n, reinterpret_cast<unsigned char*>(x));
        pos_ += sizeof(T) * n;
        return true;
    }
    bool get_text(std::string& s, std::size_t width);
    bool ok() const { return ok_; }
    std::size_t size() const { return buf_.size(); }
    std::size_t remaining() const { return buf_.size() - pos_; }

private:
    std::vector<unsigned char> buf_;
    std::size_t pos_ = 0;
    bool ok_ = false;
};

}  // namespace units
