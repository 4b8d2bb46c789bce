// The configuration block reader on any bytes. It must return normally when
// the stream ends at a record boundary or inside a record header, let the
// reader's exception_io_data through when a record's data is cut short, skip
// each record by exactly its size field (unsigned, 64-bit), read headers only
// with the plain read that raises nothing, and do nothing else: any other exception, crash or large
// allocation fails the run.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fakes.h"
#include "host/client.h"

namespace {

struct expectation {
    bool throws = false;
    std::vector<t_uint64> skips;
};

expectation expected(const std::uint8_t* data, size_t size) {
    expectation e;
    size_t pos = 0;
    while (size - pos >= 20) {
        const t_uint64 n = t_uint64(data[pos + 16]) | t_uint64(data[pos + 17]) << 8 |
                           t_uint64(data[pos + 18]) << 16 | t_uint64(data[pos + 19]) << 24;
        pos += 20;
        e.skips.push_back(n);
        if (n > size - pos) {
            e.throws = true;
            return e;
        }
        pos += static_cast<size_t>(n);
    }
    return e;
}

// A broken rule is a crash, with the rule named.
void require(bool ok, const char* rule) {
    if (ok)
        return;
    std::fprintf(stderr, "broken: %s\n", rule);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fake_reader reader({data, data + size});
    abort_callback abort;
    bool threw = false;
    try {
        read_configuration(&reader, abort);
    } catch (const exception_io_data&) {
        threw = true;
    }
    const expectation e = expected(data, size);
    require(threw == e.throws, "exception_io_data exactly when a record's data is cut short");
    require(reader.skips == e.skips, "each record skipped by its size field");
    require(reader.exact_reads == 0, "headers read with plain reads, never the raising ones");
    return 0;
}
