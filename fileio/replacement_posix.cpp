// SPDX-License-Identifier: GPL-3.0-or-later
// Replacement files on POSIX: O_EXCL creation, flock(2) on the file being
// written, rename(2), and signal handlers that remove the files under way
// (held back while a step must not be split).
#include "replacement.h"

#include "file.h"
#include "paths.h"
#include "temp_names.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileio {

using detail::is_temp_name_of;
using detail::temp_base;
using detail::temp_name_beside;

namespace {

// The temporary files under way, for the signal handler: a fixed table, so
// the handler needs nothing but atomic loads and unlink(2).
enum slot_state : int { slot_free, slot_filling, slot_live };
struct temp_slot {
    std::atomic<int> state{slot_free};
    char name[PATH_MAX];
};
constexpr int slot_count = 16;
temp_slot live_temps[slot_count];

static_assert(std::atomic<int>::is_always_lock_free);

// An absolute name, so a change of the working folder cannot mislead the
// handler. -1 when the table is full or the name too long: the file is then
// left to the next run's clean-up.
int remember(const std::string& name) {
    std::string full = name;
    if (full.front() != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd))
            return -1;
        full = std::string(cwd) + "/" + full;
    }
    if (full.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < slot_count; ++i) {
        int expected = slot_free;
        if (live_temps[i].state.compare_exchange_strong(expected, slot_filling)) {
            std::memcpy(live_temps[i].name, full.c_str(), full.size() + 1);
            live_temps[i].state.store(slot_live);
            return i;
        }
    }
    return -1;
}

void forget(int& slot) {
    if (slot >= 0)
        live_temps[slot].state.store(slot_free);
    slot = -1;
}

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// How many ending_signals_deferred scopes are open, on any thread, and the
// first ending signal that came while one was.
std::atomic<int> deferring{0};
std::atomic<int> deferred_signal{0};

[[noreturn]] void remove_temps_and_end(int signal) {
    for (temp_slot& slot : live_temps)
        if (slot.state.load() == slot_live)
            ::unlink(slot.name);
    ::_exit(128 + signal);
}

// The signal is noted before the scopes are counted: a scope that ends in
// between finds the note, so the signal is never lost.
extern "C" void remove_temps_and_exit(int signal) {
    int none = 0;
    deferred_signal.compare_exchange_strong(none, signal);
    if (deferring.load() > 0)
        return; // the last scope to end acts on it
    remove_temps_and_end(signal);
}

sigset_t& saved_mask(unsigned char* storage) {
    return *reinterpret_cast<sigset_t*>(storage);
}

} // namespace

ending_signals_deferred::ending_signals_deferred() {
    static_assert(sizeof(sigset_t) <= sizeof before);
    // Blocked on this thread, so that none of its calls is cut short; a
    // signal that another thread takes meanwhile is only noted by the handler.
    sigset_t set;
    sigemptyset(&set);
    for (int s : ending_signals)
        sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &saved_mask(before));
    deferring.fetch_add(1);
}

ending_signals_deferred::~ending_signals_deferred() {
    const bool outermost = deferring.fetch_sub(1) == 1;
    // A signal held back on this thread is delivered here and acts at once.
    pthread_sigmask(SIG_SETMASK, &saved_mask(before), nullptr);
    if (outermost) {
        const int signal = deferred_signal.exchange(0);
        if (signal != 0)
            remove_temps_and_end(signal);
    }
}

namespace {

// Removes the temporary files of this target that no live replacement holds:
// what a run killed outright or a power cut left. Only this user's own
// regular files with one link are taken, and only while this process holds
// their lock, so a file being written is never touched.
void remove_leftovers(const std::string& target) {
    const std::string folder = folder_of(target);
    const std::string base = temp_base(target);
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    const int dir_fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_temp_name_of(entry->d_name, base))
            continue;
        int fd = ::openat(dir_fd, entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            st.st_nlink == 1 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat now {};
            if (::fstatat(dir_fd, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                now.st_dev == st.st_dev && now.st_ino == st.st_ino)
                ::unlinkat(dir_fd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// A rename is durable once the folder that holds the new name is synced.
void sync_folder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

replacement_file::replacement_file(std::string target) : target_name(std::move(target)) {
    remove_leftovers(target_name);
    struct stat old {};
    const bool replacing = ::lstat(target_name.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // Created with the final bits less the umask, so it is never wider than
    // the final mode; a replaced file's exact bits are then set on the
    // descriptor, never by name.
    const mode_t mode = replacing ? (old.st_mode & 0777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temp_name_beside(target_name);
        // No signal may find the file on disk but not yet in the table of
        // names it removes, or the table naming another's file.
        ending_signals_deferred held;
        int created = ::open(name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (created < 0 && errno == EEXIST)
            continue;
        if (created < 0) {
            failure = errno;
            return;
        }
        // Another run's clean-up may have locked the brand-new file before
        // this one could; it removes it, and a new name is taken.
        if (::flock(created, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            ::close(created);
            continue;
        }
        if (replacing)
            ::fchmod(created, mode); // a file system without modes keeps its own
        fd = native_file(created);
        temp_name = std::move(name);
        slot = remember(temp_name);
        return;
    }
    failure = EEXIST;
}

void replacement_file::discard() {
    if (!fd.valid())
        return;
    ending_signals_deferred held;
    // Whatever has the name now is removed only if it is the file written here.
    if (id_of_name(temp_name) == id_of(fd))
        ::unlink(temp_name.c_str());
    close_file(fd);
    fd = native_file();
    forget(slot);
}

bool replacement_file::commit() {
    if (!fd.valid()) {
        if (failure == 0)
            failure = EBADF;
        return false;
    }
    if (failure != 0 || !sync_file(fd, failure)) {
        discard();
        return false;
    }
    const std::optional<file_id> written = id_of(fd);
    const std::optional<file_id> named = id_of_name(temp_name);
    const int name_error = named ? temp_name_taken : errno;
    bool ok = false;
    {
        ending_signals_deferred held;
        if (!named || named != written) {
            failure = name_error;
        } else if (::rename(temp_name.c_str(), target_name.c_str()) != 0) {
            failure = errno;
            if (id_of_name(temp_name) == written)
                ::unlink(temp_name.c_str());
        } else if (id_of_name(target_name) != written) {
            // Swapped between the check and the rename: what now stands at
            // the target is not what was written here.
            failure = temp_name_taken;
        } else {
            ok = true;
        }
        close_file(fd);
        fd = native_file();
        forget(slot);
    }
    if (ok)
        sync_folder(folder_of(target_name));
    return ok;
}

void remove_temp_files_on_signals() {
    struct sigaction action {};
    action.sa_handler = remove_temps_and_exit;
    // The handler returns while the signal is deferred: calls it interrupts
    // on other threads go on.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : ending_signals)
        sigaddset(&action.sa_mask, s);
    for (int s : ending_signals) {
        struct sigaction before {};
        if (::sigaction(s, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue; // nohup and the like: the caller wants it ignored
        ::sigaction(s, &action, nullptr);
    }
}

} // namespace fileio

namespace fileio {

bool is_session_end(const void*) {
    return false;
}

void end_for_session() {
    // As the session's SIGHUP would: at once, or when the deferred step ends.
    remove_temps_and_exit(SIGHUP);
}

} // namespace fileio
