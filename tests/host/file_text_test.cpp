// Reading whole files and pipes: every byte to the end, and the reason when
// a read fails.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "pipe_feed.hpp"
#include "sdlm/file_text.hpp"

namespace sdlm {
namespace {

using testing::patterned_bytes;
using testing::pipe_feed;

// The lambda runs once, on the first call, so every test in the process shares one directory.
// mkdtemp fills in the X's of the array in place and answers null on failure, in which case /tmp
// itself serves.
std::string scratch_directory() {
    static const std::string directory = [] {
        char pattern[] = "/tmp/sdlm-file-text-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return directory;
}

std::string written(const std::string& name, const std::string& text) {
    const std::string path = scratch_directory() + "/" + name;
    // The stream is a temporary, destroyed at the end of this statement, which flushes and closes
    // the file before its path is handed to a reader.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Lengths about the reader's first room (64 KiB) and well past it.
const std::size_t lengths[] = {0, 1, 65535, 65536, 65537, 3 * 65536 + 17, (1u << 21) + 5};

TEST(ReadToEnd, APipeIsReadWholeAfterWhatTheTextHeld) {
    for (const std::size_t length : lengths) {
        const std::string bytes = patterned_bytes(length);
        // Pieces of 4093 bytes do not divide 64 KiB: sixteen end at 65488, so the seventeenth
        // straddles byte 65536.
        const pipe_feed feed(bytes, 4093);
        std::string text = "kept:";
        EXPECT_EQ(read_to_end(feed.read_end(), text), 0) << length;
        // Compared inside EXPECT_TRUE so that a mismatch prints two sizes, not megabytes of bytes;
        // the 5 is the length of "kept:".
        EXPECT_TRUE(text == "kept:" + bytes) << length << " bytes fed, " << text.size() - 5 << " read";
    }
}

TEST(ReadWholeFile, ARegularFileIsReadWholeInPlaceOfWhatTheTextHeld) {
    for (const std::size_t length : lengths) {
        const std::string bytes = patterned_bytes(length);
        std::string text = "replaced";
        EXPECT_EQ(read_whole_file(written("file" + std::to_string(length), bytes), text), 0) << length;
        EXPECT_TRUE(text == bytes) << length << " bytes written, " << text.size() << " read";
    }
}

TEST(ReadWholeFile, WhatStopsAReadIsAnswered) {
    std::string text;
    EXPECT_EQ(read_whole_file(scratch_directory() + "/no such file", text), ENOENT);
    // On Linux a directory opens for reading and only read() fails, with EISDIR.
    EXPECT_EQ(read_whole_file(scratch_directory(), text), EISDIR);
    EXPECT_EQ(read_to_end(-1, text), EBADF);
}

TEST(WriteWholeFile, WrittenTextReadsBackAndAFailedWriteIsFalse) {
    const std::string path = scratch_directory() + "/written";
    const std::string bytes = patterned_bytes(100000);
    ASSERT_TRUE(write_whole_file(path, bytes));
    // Seven bytes over 100000: without truncation the old tail would read back too.
    ASSERT_TRUE(write_whole_file(path, "shorter"));
    std::string text;
    EXPECT_EQ(read_whole_file(path, text), 0);
    EXPECT_EQ(text, "shorter");
    EXPECT_FALSE(write_whole_file(scratch_directory() + "/no such directory/file", "x"));
    // Opening /dev/full succeeds but writing to it fails with ENOSPC; systems without the device
    // skip this check.
    if (::access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(write_whole_file("/dev/full", bytes));
    }
}

}  // namespace
}  // namespace sdlm
