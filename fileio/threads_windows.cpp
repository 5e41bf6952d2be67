// SPDX-License-Identifier: GPL-3.0-or-later
// Threads without signals on Windows: console events arrive on a thread of
// their own, so a plain thread serves. The processors are the process's
// affinity mask; a helper thread writes through a handle of its own.
#include "threads.h"

#include <windows.h>

#include <bit>

namespace fileio {

unsigned detail::system_cores() {
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    SYSTEM_INFO info{};
    ::GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1u;
}

namespace detail {

std::thread thread_without_signals(std::function<void()> work) {
    return std::thread(std::move(work));
}

native_file handle_for_thread(native_file file) {
    HANDLE copy = nullptr;
    const HANDLE self = ::GetCurrentProcess();
    if (!file.valid() || !::DuplicateHandle(self, reinterpret_cast<HANDLE>(file.raw()), self, &copy,
                                            0, FALSE, DUPLICATE_SAME_ACCESS))
        return file; // no copy to be had: the caller's own
    return native_file(reinterpret_cast<std::intptr_t>(copy));
}

void release_handle_for_thread(native_file file, native_file given) {
    if (given.valid() && given != file)
        ::CloseHandle(reinterpret_cast<HANDLE>(given.raw()));
}

} // namespace detail

} // namespace fileio
