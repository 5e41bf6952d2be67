// SPDX-License-Identifier: GPL-3.0-or-later
// Whether an output would overwrite one of the inputs of a run: the one
// check that the run and zelmora-tag both make before they write. Two names
// clash when they are the same file, or when they put a file under the same
// name in the same real folder, which also catches an output that does not
// exist yet but is named through another path (a linked folder, "./").
// Plain C++, no Qt.
#pragma once

#include "file.h"
#include "paths.h"

#include <optional>
#include <string>

namespace fileio {

// Where a name puts a file: its real folder (as the kernel reaches it,
// links in the folder part followed) and its last component. Two places are
// one when their names name one file in that folder (on Windows in any
// letter case).
struct place {
    file_id folder;
    std::string name;
    bool operator==(const place& other) const {
        return folder == other.folder && same_name_in_folder(name, other.name);
    }
};

// A file as the check sees it: what it is, when it exists, and where its
// name puts it (also when it does not exist yet).
struct file_ref {
    std::optional<file_id> file;
    std::optional<place> where;
};

// The place of `path`; nullopt when its folder cannot be reached or its last
// component is no file name ("", ".", "..").
std::optional<place> place_of(const std::string& path);

// An output written by renaming a new file to `path`: what stands at the
// name itself is what is replaced, so a link there is not followed. A caller
// that writes through a link passes the end the link leads to.
file_ref output_ref(const std::string& path);

// An input read by name: links followed to the file that is read.
file_ref input_ref(const std::string& path);

// A file that is open already (standard input or output, a log opened by its
// run): only a regular file can clash.
file_ref open_ref(native_file file);

// True when writing `output` would replace or write over `input`.
bool clashes(const file_ref& output, const file_ref& input);

} // namespace fileio
