// SPDX-License-Identifier: GPL-3.0-or-later
// Code loaded at run time: a shared object (a DLL on Windows) opened by its
// full path, never searched for, and an entry of it found by name. What is
// loaded stays loaded until the program ends. Plain C++, no Qt; one
// implementation per system (module_posix.cpp, module_windows.cpp).
#pragma once

#include <string>

namespace fileio {

// The address of the entry `name` of the shared object at `path`, loaded now
// with every symbol it needs resolved and none of its own offered to what
// is loaded later; nullptr, with the system's reason in `error`, when the
// object cannot be loaded or has no such entry.
void* module_entry(const std::string& path, const char* name, std::string& error);

} // namespace fileio
