#include "sdlm/file_text.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sdlm {
namespace {

// The room made for the first read of a file of no stated size, and the
// least a later read is given; the room grows with the text, so that
// reading it whole copies each byte a bounded number of times.
constexpr std::size_t least_read_bytes = 65536;

// The size a regular file states, or 0 for anything else.
std::size_t stated_size(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return 0;
    return static_cast<std::size_t>(info.st_size);
}

// One read of at most room bytes into text's end; the bytes read, 0 at
// the end, or -1 with errno set.
ssize_t read_more(int descriptor, std::string& text, std::size_t room) {
    const std::size_t before = text.size();
    text.resize(before + room);
    ssize_t got;
    do {
        got = ::read(descriptor, text.data() + before, room);
    } while (got < 0 && errno == EINTR);
    text.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    return got;
}

}  // namespace

int read_to_end(int descriptor, std::string& text) {
    try {
        // A regular file is read at the size it states, with one byte
        // more to find its end (or that it grew meanwhile).
        const std::size_t stated = stated_size(descriptor);
        std::size_t room = stated > 0 ? stated + 1 : least_read_bytes;
        for (;;) {
            const ssize_t got = read_more(descriptor, text, room);
            if (got == 0) return 0;
            if (got < 0) return errno;
            // What is left of the room, else more as the text grows.
            const auto read = static_cast<std::size_t>(got);
            room = room > read ? room - read : std::max(least_read_bytes, text.size());
        }
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const std::length_error&) {
        return ENOMEM;
    }
}

int read_whole_file(const std::string& path, std::string& text) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return errno;
    text.clear();
    const int error = read_to_end(descriptor, text);
    ::close(descriptor);
    return error;
}

bool write_whole_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace sdlm
