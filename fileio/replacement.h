// SPDX-License-Identifier: GPL-3.0-or-later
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

// Writes `bytes` to the file `path` leads to (the end of its links, see
// target_for_writing()), through a replacement beside that file. False with
// `error` set when it could not (a loop of links and another user's link in
// a shared folder are refused, the link kept); the file is then as it was.
bool write_file_atomically(const std::string& path, std::string_view bytes, int& error);

// Writes `bytes` over the existing regular file `path` in place, for a file
// whose folder cannot take a new file. Not atomic: when a write fails the
// old contents are put back as far as the disk allows. False with `error`
// set when it could not.
bool write_file_in_place(const std::string& path, std::string_view bytes,
                         std::string_view old_bytes, int& error);

// From now on SIGINT, SIGTERM, SIGHUP and SIGPIPE remove the temporary files
// of the replacements under way and end the program with status 128 + the
// signal's number (130, 143, 129, 141: a reader of a pipe that quits ends the
// program as in any pipeline). A signal that was ignored stays ignored. On
// Windows a console control handler does the same: Ctrl-C and Ctrl-Break end
// with 130, a closed console, logoff and shutdown with 129 (Windows has no
// SIGPIPE: a write to a closed pipe fails, and the output's failure is told).
void remove_temp_files_on_signals();

// Whether `native_message`, a message of the window system as the toolkit
// hands it over (an MSG on Windows), says that the desktop session ends now:
// on Windows a WM_ENDSESSION that ends it, after which the system may end
// the program at any moment. Always false on POSIX, where the session's end
// comes as SIGHUP or SIGTERM.
bool is_session_end(const void* native_message);

// Ends the program for the session's end: the temporary files of the
// replacements under way are removed and the status is 129, as for SIGHUP.
// Inside an ending_signals_deferred scope of this thread it returns, and the
// scope's end does it.
void end_for_session();

// While one of these lives (on any thread), the signals above (the console
// events on Windows) are held back:
// a step of several file changes that must not be split, such as a file put
// in place and the record of it written, runs to its end. A signal that came
// meanwhile then acts as it would have, when the outermost scope ends:
// temporary files removed, status 128 + its number. Scopes nest.
class ending_signals_deferred {
public:
    ending_signals_deferred();
    ~ending_signals_deferred();
    ending_signals_deferred(const ending_signals_deferred&) = delete;
    ending_signals_deferred& operator=(const ending_signals_deferred&) = delete;

private:
    // The thread's signal mask before the scope (a sigset_t on POSIX).
    alignas(8) unsigned char before[128];
};

} // namespace fileio
