// The file a wav: recording goes to: checked, opened and emptied without
// blocking, and only once it is known to be a file that can take a recording.
#pragma once

#include <string>

// A descriptor open for writing, the file empty; -1 and error (one line, the
// path first) if it is not a regular file or /dev/null, or cannot be opened.
int open_recording_file(const std::string& path, std::string& error);
