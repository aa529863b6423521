// The file a wav: recording goes to: checked, opened and locked without
// blocking and without changing anything, and only once it is known to be a
// file that can take a recording (its own name no link, room for the header,
// the size limit above it) is it written.
#pragma once

#include <sys/types.h>

#include <string>

struct RecordingFile {
    int fd = -1;
    bool created = false;  // made by this opening: removed again if the start fails
    int folder_fd = -1;    // the folder it is in, while the start may still fail
    std::string name;      // its name in that folder
};

// Opens PATH for writing, as it is: nothing is created, emptied or written. A
// regular file or /dev/null; never through a symbolic link of its own name
// (the folders on the way may be links). False and error (one line, what is
// wrong with the file, which the setting names) if it is anything else,
// cannot be opened, is being recorded, or has
// no room for a recording's start.
bool open_recording_file(const std::string& path, RecordingFile& file, std::string& error);

// The header is written: the old contents after it are cut. False and error
// if they cannot be.
bool keep_recording_file(RecordingFile& file, off_t length, std::string& error);

// The start failed after the opening: a file it made is removed, and the
// descriptors closed.
void drop_recording_file(RecordingFile& file);
