// Files replaced whole or not at all. The new contents go to a temporary
// file created beside the target, which takes the target's place by a
// rename once it is complete and synced; until then the target stays as it
// was. Plain C++, no Qt; one implementation per system (replacement_posix.cpp,
// replacement_windows.cpp).
//
// The temporary file is created exclusively (never through a link), with
// its final permission bits from the first moment: a new target gets 0666
// less the umask, a replaced one its old permission bits (only 0777: set-id
// and sticky bits never pass on). While it is open this process holds an
// advisory lock on it; a new replacement of the same target removes the
// unlocked temporary files that runs killed outright left behind.
#pragma once

#include "file.h"

#include <string>
#include <string_view>

namespace fileio {

class replacement_file {
public:
    // Creates the temporary file beside `target`. A symbolic link at
    // `target` is replaced by the rename, not followed.
    explicit replacement_file(std::string target);
    // Removes the temporary file unless commit() put it in place.
    ~replacement_file();

    replacement_file(const replacement_file&) = delete;
    replacement_file& operator=(const replacement_file&) = delete;

    bool is_open() const { return fd.valid(); }
    // errno (or a code of file.h) of the first failure, 0 while all is well.
    int error() const { return failure; }
    // For a writer of its own; the file stays this object's.
    native_file file() const { return fd; }
    const std::string& target() const { return target_name; }
    const std::string& temp_path() const { return temp_name; }

    // Appends bytes. False once any write has failed.
    bool write(std::string_view bytes);

    // Syncs the file, makes sure its name still is the file written here
    // (another user who may write the folder could have swapped it), and
    // renames it over the target. On failure the target is left as it was,
    // and so is whatever now has the temporary name if it is not ours.
    bool commit();

private:
    std::string target_name;
    std::string temp_name;
    native_file fd;
    int failure = 0;
    int slot = -1; // in the table of names removed on a signal

    void discard();
};

// Writes `bytes` to the file `path` leads to (the end of its links), through
// a replacement beside that file. False with `error` set when it could not;
// the file is then as it was.
bool write_file_atomically(const std::string& path, std::string_view bytes, int& error);

// Writes `bytes` over the existing regular file `path` in place, for a file
// whose folder cannot take a new file. Not atomic: when a write fails the
// old contents are put back as far as the disk allows. False with `error`
// set when it could not.
bool write_file_in_place(const std::string& path, std::string_view bytes,
                         std::string_view old_bytes, int& error);

// From now on SIGINT, SIGTERM and SIGHUP remove the temporary files of the
// replacements under way and end the program with status 128 + the signal's
// number (130, 143, 129). A signal that was ignored stays ignored.
void remove_temp_files_on_signals();

} // namespace fileio
