// SPDX-License-Identifier: GPL-3.0-or-later
// The transport linked into the program (Windows): the module's entry is a
// function of the program itself.
#include "transport.h"

#include "http_module.h"

#include "update/update.h"

namespace cli {

std::unique_ptr<update::transport> http_transport(std::chrono::milliseconds max_time,
                                                  std::string&) {
    return std::unique_ptr<update::transport>(zelmora_http_transport_1(max_time.count()));
}

} // namespace cli
