// Engine test helpers: a writer into memory and runs over any buffer size.
#pragma once

#include "processing/hashmapper.h"
#include "processing/processor.h"
#include "support/tempdir.h"

#include <string>

namespace testsupport {

struct string_writer {
    std::string bytes;
    std::size_t calls = 0;
    bool write(const void* data, std::size_t count) {
        bytes.append(static_cast<const char*>(data), count);
        ++calls;
        return true;
    }
};

template <std::size_t N>
std::string run_engine(const std::string& input_path, const processing::hashmapper& table) {
    string_writer out;
    processing::processor<N, processing::hashmapper, string_writer> engine(input_path, &table,
                                                                           &out);
    engine.process();
    return out.bytes;
}

} // namespace testsupport
