// Whole files read into memory, for the readers of benches, netlists,
// scripts and an FMU's resources, and written from it.  The bytes are read to the end of the
// file, and a read that fails or a text that does not fit in memory is an
// error: a stream that merely stops there would hand on the part read so
// far as if it were the whole file.
#pragma once

#include <string>

namespace sdlm {

// Appends everything that descriptor reads until its end to text; answers
// 0, or the errno of the read that failed (ENOMEM when the text outgrew
// memory).  The descriptor stays open.
int read_to_end(int descriptor, std::string& text);

// The whole of the file at path in text (replacing what it held); answers 0,
// or the errno of the open or read that failed.
int read_whole_file(const std::string& path, std::string& text);

// Writes text as the whole of the file at path, made or emptied first;
// false when it cannot be written whole.
bool write_whole_file(const std::string& path, const std::string& text);

}  // namespace sdlm
