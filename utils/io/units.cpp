/*
 * Maps unit numbers to C streams in one table shared by the whole program, and handles text lines,
 * length-framed records and raw bytes on them. The open calls release what the unit held, then
 * store a new entry; later calls find the stream by its number, and those that read, write, move
 * or flush return EBADF when there is no entry. Lines read are counted in the entry, so rewind and
 * backspace adjust the count along with the file position. record_writer and record_reader work on
 * a record in memory and leave its framing to write_record and read_record.
 */
#include "units.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "logging.h"

namespace units {
namespace {

struct open_file {
    std::FILE* fp = nullptr;
    std::string path;
    // False for the console streams, which close only flushes and unit_of passes over; true for
    // streams opened here, which close shuts and drops from the table.
    bool owned = true;
    long lines = 0;
};

std::map<int, open_file>& table() {
    // Built on first use, so units work even while other static objects are still being
    // initialised.
    static std::map<int, open_file> t = [] {
        std::map<int, open_file> m;
        m[stderr_unit] = {stderr, "stderr", false};
        m[stdin_unit] = {stdin, "stdin", false};
        m[stdout_unit] = {stdout, "stdout", false};
        return m;
    }();
    return t;
}

// The pointer stays good while other units come and go, since map entries do not move, but not
// past a close that erases this unit.
open_file* find(int unit) {
    auto& t = table();
    auto it = t.find(unit);
    return it == t.end() ? nullptr : &it->second;
}

// Falls back to EIO when errno was left at 0, so that a failure can never be returned as 0, which
// callers read as success.
int status_of_errno() { return errno > 0 ? errno : EIO; }

// Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void put_le32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get_le32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

int open(int unit, std::string_view path, action how) {
    // Done before the new open is tried, so after a failed open the unit has no entry, or is back
    // on its console stream if it is a standard unit.
    close(unit);
    const char* mode = "rb";
    switch (how) {
        case action::read: mode = "rb"; break;
        case action::write: mode = "wb"; break;
        case action::readwrite: mode = "r+b"; break;
        case action::append: mode = "ab"; break;
        case action::scratch_rw: mode = "w+b"; break;
    }
    std::string p(path);
    const bool reading = how == action::read || how == action::readwrite;
    // A folder opens for reading but holds no records or lines; a device or
    // a pipe may block the open or hand out bytes without end. They are
    // refused before the open, as the write modes refuse them.
    struct stat st {};
    if (reading && ::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return S_ISDIR(st.st_mode) ? EISDIR : status_not_regular;
    errno = 0;
    std::FILE* fp = std::fopen(p.c_str(), mode);
    if (!fp) return status_of_errno();
    // Checked again on the opened stream, because the path may have come to name something else
    // since the stat above.
    if (reading && ::fstat(fileno(fp), &st) == 0 && !S_ISREG(st.st_mode)) {
        std::fclose(fp);
        return S_ISDIR(st.st_mode) ? EISDIR : status_not_regular;
    }
    table()[unit] = {fp, p, true};
    return 0;
}

std::string open_failure_text(int status) {
    if (status == EISDIR) return "is a folder";
    if (status == status_not_regular) return "is not a regular file";
    return std::strerror(status);
}

int open_regular_write(int unit, std::string_view path, bool keep_content) {
    close(unit);
    std::string p(path);
    errno = 0;
    // No blocking on a pipe without reader; the file is checked before it is cut.
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return status_of_errno();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return EINVAL;
    }
    // Cutting happens only now that the descriptor is known to be a regular file. Setting the
    // flags to 0 takes O_NONBLOCK off again, which was wanted for the open alone. The "wb" given
    // to fdopen below does not truncate, so with keep_content the old bytes stay until they are
    // written over from the start.
    if ((!keep_content && ::ftruncate(fd, 0) != 0) || ::fcntl(fd, F_SETFL, 0) != 0) {
        const int status = status_of_errno();
        ::close(fd);
        return status;
    }
    std::FILE* fp = ::fdopen(fd, "wb");
    if (!fp) {
        const int status = status_of_errno();
        ::close(fd);
        return status;
    }
    table()[unit] = {fp, p, true};
    return 0;
}

int open_scratch(int unit, std::string_view folder, std::string_view prefix, std::string& path) {
    close(unit);
    std::string tmpl = std::string(folder) + std::string(prefix) + "XXXXXX";
    errno = 0;
    // mkostemp creates with O_CREAT | O_EXCL and mode 0600.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return status_of_errno();
    // A umask can take bits away from the mode at creation; this sets owner read and write
    // regardless of it.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int status = status_of_errno();
        ::close(fd);
        ::unlink(tmpl.c_str());
        return status;
    }
    std::FILE* fp = ::fdopen(fd, "w+b");
    if (!fp) {
        const int status = status_of_errno();
        ::close(fd);
        ::unlink(tmpl.c_str());
        return status;
    }
    table()[unit] = {fp, tmpl, true};
    path = tmpl;
    return 0;
}

void close(int unit) {
    open_file* f = find(unit);
    if (!f) return;
    // Console streams stay connected: closing them only pushes out what is buffered.
    if (!f->owned) {
        std::fflush(f->fp);
        return;
    }
    std::fclose(f->fp);
    table().erase(unit);
    // A standard unit that was pointed at a file is connected to its
    // console stream again.
    if (unit == stderr_unit) table()[unit] = {stderr, "stderr", false};
    if (unit == stdin_unit) table()[unit] = {stdin, "stdin", false};
    if (unit == stdout_unit) table()[unit] = {stdout, "stdout", false};
}

void close_delete(int unit) {
    open_file* f = find(unit);
    if (!f || !f->owned) return;
    // Copied first, since close erases the entry that holds the path.
    std::string p = f->path;
    close(unit);
    std::remove(p.c_str());
}

bool is_open(int unit) { return find(unit) != nullptr; }

// Compares the text of the names as given to open, so "a.txt" and "./a.txt" do not match even
// though they are the same file.
int unit_of(std::string_view path) {
    for (auto& [u, f] : table())
        if (f.owned && f.path == path) return u;
    return -1;
}

std::string name(int unit) {
    open_file* f = find(unit);
    return f ? f->path : std::string();
}

std::FILE* file(int unit) {
    open_file* f = find(unit);
    return f ? f->fp : nullptr;
}

int write_text(int unit, std::string_view text) {
    std::FILE* fp = file(unit);
    if (!fp) return EBADF;
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), fp) != text.size()) return status_of_errno();
    return 0;
}

int write_line(int unit, std::string_view line) {
    int st = write_text(unit, line);
    if (st != 0) return st;
    if (std::fputc('\n', file(unit)) == EOF) return status_of_errno();
    // Flushed per line so that messages appear at once and the two outputs keep their relative
    // order.
    if (unit == stderr_unit || unit == stdout_unit) std::fflush(file(unit));
    return 0;
}

int read_line(int unit, std::string& line) {
    open_file* f = find(unit);
    if (!f) return EBADF;
    std::FILE* fp = f->fp;
    line.clear();
    int c;
    bool any = false;
    while ((c = std::fgetc(fp)) != EOF) {
        any = true;
        if (c == '\n') break;
        // Tested before the character is added, so a line of exactly max_line_length characters
        // still passes when its LF follows. On failure the line is not counted and its remainder
        // stays unread in the stream.
        if (line.size() >= max_line_length) {
            logging::log_error_line("Error reading " + f->path + ": line " + std::to_string(f->lines + 1) +
                                    " is longer than " + std::to_string(max_line_length) + " characters");
            line.clear();
            return status_line_too_long;
        }
        line.push_back(static_cast<char>(c));
    }
    // A read error part-way through a line is an error, not a short line.
    if (std::ferror(fp)) return EIO;
    // Tells the end of the file from an empty line: a lone LF sets `any` and gives an empty line
    // with status 0, and so does a last line without LF count as a line.
    if (!any) return iostat_end;
    ++f->lines;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return 0;
}

long lines_read(int unit) {
    open_file* f = find(unit);
    return f ? f->lines : 0;
}

long lines_after(int unit, long most) {
    std::FILE* fp = file(unit);
    if (!fp) return -1;
    const long pos = std::ftell(fp);
    if (pos < 0) return -1;
    long n = 0;
    // Starting from LF makes an empty remainder count 0. With "a\nb" left, the LF gives 1 and the
    // end of the file after "b" gives 2; with "a\nb\n" the result is also 2, as nothing follows
    // the last LF.
    int last = '\n';
    int c = 0;
    while (n <= most && (c = std::fgetc(fp)) != EOF) {
        if (c == '\n') ++n;
        last = c;
    }
    if (c == EOF && last != '\n') ++n;
    std::clearerr(fp);
    if (std::fseek(fp, pos, SEEK_SET) != 0) return -1;
    return n;
}

int rewind(int unit) {
    open_file* f = find(unit);
    if (!f) return EBADF;
    std::rewind(f->fp);
    f->lines = 0;
    return 0;
}

int backspace(int unit) {
    open_file* f = find(unit);
    if (!f) return EBADF;
    std::FILE* fp = f->fp;
    if (f->lines > 0) --f->lines;
    long pos = std::ftell(fp);
    if (pos <= 0) return 0;
    // Skip the line end of the line just read, then go back to the start of that line.
    long p = pos - 1;
    // Walks back until the byte before p is an LF or the file begins. For "ab\ncd\n" at position
    // 6, p starts at 5, moves to 4 and 3, and stops there because byte 2 is an LF, so "cd" is read
    // next.
    while (p > 0) {
        std::fseek(fp, p - 1, SEEK_SET);
        if (std::fgetc(fp) == '\n') break;
        --p;
    }
    std::fseek(fp, p, SEEK_SET);
    return 0;
}

int flush(int unit) {
    std::FILE* fp = file(unit);
    if (!fp) return EBADF;
    // A write that the buffer held back fails here, not in the write.
    if (std::fflush(fp) != 0) return status_of_errno();
    return 0;
}

int write_record(int unit, const void* bytes, std::size_t n) {
    std::FILE* fp = file(unit);
    if (!fp) return EBADF;
    // Keeps the length within a signed 32-bit marker; read_record refuses larger ones too.
    if (n > 0x7fffffffu) return EFBIG;
    unsigned char m[4];
    put_le32(m, static_cast<std::uint32_t>(n));
    if (std::fwrite(m, 1, 4, fp) != 4) return status_of_errno();
    if (n && std::fwrite(bytes, 1, n, fp) != n) return status_of_errno();
    if (std::fwrite(m, 1, 4, fp) != 4) return status_of_errno();
    return 0;
}

namespace {

// Bytes left in the file from the current position; -1 when the unit is not
// a regular file (a pipe or a terminal), whose length is not known.
long long bytes_left(std::FILE* fp) {
    struct stat st {};
    if (::fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    const long pos = std::ftell(fp);
    if (pos < 0) return -1;
    return static_cast<long long>(st.st_size) - pos;
}

}  // namespace

int read_record(int unit, std::vector<unsigned char>& bytes) {
    std::FILE* fp = file(unit);
    if (!fp) return EBADF;
    unsigned char m[4];
    std::size_t got = std::fread(m, 1, 4, fp);
    if (got == 0) return std::ferror(fp) ? EIO : iostat_end;
    if (got != 4) return EIO;
    std::uint32_t n = get_le32(m);
    if (n > 0x7fffffffu) return EIO;
    // A damaged length marker must not size the buffer: the record and its
    // closing marker have to fit in what is left of the file. Where that is
    // not known, the record is read in pieces as its bytes arrive.
    const long long left = bytes_left(fp);
    // A record of 8 bytes needs 12 more after its first marker, 8 of data and 4 for the closing
    // marker; with 11 left it is refused before any memory is sized.
    if (left >= 0 && static_cast<long long>(n) + 4 > left) return EIO;
    if (left >= 0) {
        bytes.resize(n);
        if (n && std::fread(bytes.data(), 1, n, fp) != n) return EIO;
    } else {
        constexpr std::size_t piece = std::size_t{1} << 20;
        bytes.clear();
        while (bytes.size() < n) {
            const std::size_t have = bytes.size();
            // Grows by at most 1 MiB at a time, so memory follows the bytes received and not the
            // length claimed: 2.5 MiB arrives as 1, 1 and 0.5.
            const std::size_t want = std::min<std::size_t>(piece, n - have);
            bytes.resize(have + want);
            if (std::fread(bytes.data() + have, 1, want, fp) != want) return EIO;
        }
    }
    // Both markers must agree; a mismatch means the framing is lost, and `bytes` should not be
    // used although it is filled.
    if (std::fread(m, 1, 4, fp) != 4 || get_le32(m) != n) return EIO;
    return 0;
}

int write_bytes(int unit, const void* bytes, std::size_t n) {
    std::FILE* fp = file(unit);
    if (!fp) return EBADF;
    if (n && std::fwrite(bytes, 1, n, fp) != n) return status_of_errno();
    return 0;
}

int read_bytes(int unit, void* bytes, std::size_t n) {
    std::FILE* fp = file(unit);
    if (!fp) return EBADF;
    std::size_t got = std::fread(bytes, 1, n, fp);
    // A request for 0 bytes succeeds even at the end of the file. Otherwise the end is reported
    // only if nothing was read; a partial read gives EIO.
    if (got == n) return 0;
    return (got == 0 && std::feof(fp)) ? iostat_end : EIO;
}

record_writer& record_writer::put_text(std::string_view s, std::size_t width) {
    // Cut first, then padded: at width 4, "abcdef" becomes "abcd" and "ab" becomes "ab" with two
    // blanks.
    std::string t(s.substr(0, width));
    t.resize(width, ' ');
    buf_.insert(buf_.end(), t.begin(), t.end());
    return *this;
}

int record_reader::read(int unit) {
    pos_ = 0;
    int st = read_record(unit, buf_);
    ok_ = (st == 0);
    // Drops any partly read data, so size() and remaining() are 0 after a failure.
    if (!ok_) buf_.clear();
    return st;
}

bool record_reader::get_text(std::string& s, std::size_t width) {
    // pos_ never exceeds the buffer size, so the subtraction cannot wrap. After one failed get,
    // ok_ stays false and later gets fail as well until the next read.
    if (!ok_ || width > buf_.size() - pos_) return ok_ = false;
    s.assign(reinterpret_cast<const char*>(buf_.data() + pos_), width);
    pos_ += width;
    return true;
}

}  // namespace units
