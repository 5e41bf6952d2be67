// SPDX-License-Identifier: GPL-3.0-or-later
// The update's HTTP transport as zelmora-tag gets it: only --update needs
// the HTTP library, so the other commands never load it. On Linux the
// transport lives in the program's HTTP module, a shared object loaded when
// --update asks for it (it alone links libcurl); on Windows it is linked in,
// as libcurl is linked into the program statically there.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace update {
class transport;
}

namespace cli {

// The transport of --update with each request bounded by `max_time` (0:
// the client's own limits); null, with the reason in `error`, when the
// module cannot be loaded.
std::unique_ptr<update::transport> http_transport(std::chrono::milliseconds max_time,
                                                  std::string& error);

} // namespace cli
