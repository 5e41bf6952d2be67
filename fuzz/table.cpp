// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the district table loader: the fuzzer's bytes are rda.txt.
// The reference model of the loading rules (tests/processing/table_model.h)
// must give the same entries as the table, read in blocks of every size, the
// same district for each dated call on each day its ranges begin or end, and
// the same entries that are no RDA districts and faulty dated lines.
#include "memfile.h"

#include "tests/processing/table_model.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzzsupport::memfile file("rda");
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    file.assign(bytes);
    // The whole file in one block, and blocks that end inside its pieces.
    for (std::size_t block : {std::size_t(1) << 16, std::size_t(7), std::size_t(128)}) {
        processing::load_report report;
        tablemodel::heard told;
        tablemodel::listen(report, told);
        const processing::hashmapper table({file.path()}, &report, block);
        const std::string difference = tablemodel::difference(table, report, told, bytes);
        if (!difference.empty()) {
            std::fprintf(stderr, "blocks of %zu bytes: %s\n", block, difference.c_str());
            std::abort();
        }
    }
    return 0;
}
