// SPDX-License-Identifier: GPL-3.0-or-later
// The seam of a Windows replacement's last step, for tests: what Wine cannot
// play (another program, a virus scanner, holding the old output open) is
// played by a move function that fails as MoveFileExW would. Internal to
// fileio and its tests; Windows only.
#pragma once

namespace fileio::detail {

// Moves `from` over `to` as MoveFileExW(REPLACE_EXISTING | WRITE_THROUGH)
// does: nonzero on success, else zero with the thread's last error set.
using move_function = int (*)(const wchar_t* from, const wchar_t* to);

// The move a commit uses; null for MoveFileExW itself.
extern move_function replace_move;

} // namespace fileio::detail
