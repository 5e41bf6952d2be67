// SPDX-License-Identifier: GPL-3.0-or-later
// The one entry of the HTTP module (http_module.cpp): what zelmora-tag asks
// of it by name. The number in the name changes with the interface, so that
// a module of another build is refused rather than misread.
#pragma once

#include <cstdint>

namespace update {
class transport;
}

// A transport over a client of its own, each request bounded by
// `max_time_ms` (0: the client's own limits); the caller owns it and deletes
// it through update::transport's virtual destructor while the module is
// loaded.
extern "C" update::transport* zelmora_http_transport_1(std::int64_t max_time_ms);

// The entry's name, for a lookup by name.
inline constexpr char http_module_entry[] = "zelmora_http_transport_1";
