// A pipe whose far end a thread fills with a text in small pieces, as a
// shell pipeline does, for the readers of standard input and of pipes.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

namespace sdlm::testing {

class pipe_feed {
public:
    explicit pipe_feed(std::string text, std::size_t piece = 1000) : text_(std::move(text)) {
        int ends[2] = {-1, -1};
        if (::pipe(ends) != 0) return;
        read_end_ = ends[0];
        writer_ = std::thread([this, write_end = ends[1], piece] {
            // A reader that stops early makes a write fail, not end the
            // process: the signal of a broken pipe goes to this thread.
            sigset_t broken_pipe;
            sigemptyset(&broken_pipe);
            sigaddset(&broken_pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &broken_pipe, nullptr);
            for (std::size_t at = 0; at < text_.size();) {
                const ssize_t put = ::write(write_end, text_.data() + at, std::min(piece, text_.size() - at));
                if (put <= 0) break;  // the reader closed its end
                at += static_cast<std::size_t>(put);
            }
            ::close(write_end);
        });
    }
    // Closes the read end first, so that a writer still at work stops.
    ~pipe_feed() {
        if (read_end_ >= 0) ::close(read_end_);
        if (writer_.joinable()) writer_.join();
    }
    pipe_feed(const pipe_feed&) = delete;
    pipe_feed& operator=(const pipe_feed&) = delete;

    int read_end() const { return read_end_; }

private:
    std::string text_;
    int read_end_ = -1;
    std::thread writer_;
};

// Bytes of every value in turn, so that a piece read twice or left out shows.
inline std::string patterned_bytes(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 31 + i / 251) % 256);
    return text;
}

}  // namespace sdlm::testing
