// Instantiate with any preset: the component's owner or a near miss or any
// GUID, and data of any length. Accepted exactly when the owner is the
// component's and there is one byte; then the out reference holds a new
// instance designed for that byte at 44100 Hz, and the instance it held
// before was released. Refused: the out reference is untouched.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsp/dsp_entry.h"
#include "fakes.h"
#include "host/service_impl.h"

namespace {

service_impl_single_t<dsp_entry_impl_t<dsp_kelvo_entry>> entry;

// A broken rule is a crash, with the rule named.
void require(bool ok, const char* rule) {
    if (ok)
        return;
    std::fprintf(stderr, "broken: %s\n", rule);
    std::abort();
}

bool finite(const boost_filter& f) {
    const double* v = &f.first_a1;
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    GUID owner = component_guid;
    const std::uint8_t mode = data[0];
    data += 1;
    size -= 1;
    if (mode % 3 == 1) { // a near miss: one byte of the component's GUID changed
        reinterpret_cast<std::uint8_t*>(&owner)[data[0] % 16] ^= std::uint8_t(1 + data[0] / 16);
        data += 1;
        size -= 1;
    } else if (mode % 3 == 2 && size >= 16) { // any GUID
        std::memcpy(&owner, data, 16);
        data += 16;
        size -= 16;
    }
    fake_preset preset(owner, {data, data + size});

    service_ptr_t<dsp> before;
    require(entry.instantiate(before, fake_preset(component_guid, {100})),
            "the default preset is accepted");
    service_ptr_t<dsp> out = before; // the out reference holds an instance already
    const bool accept = guid_equal(owner, component_guid) && size == 1;
    require(entry.instantiate(out, preset) == accept,
            "accepted exactly for the own owner and one byte");
    if (!accept) {
        require(out.get() == before.get(), "a refusal leaves the out reference alone");
        return 0;
    }
    require(out.get() != before.get(), "an acceptance stores a new instance");
    require(before->service_add_ref() == 2 && before->service_release() == 1,
            "the instance held before was released"); // released
    require(out->service_add_ref() == 2 && out->service_release() == 1,
            "the out reference holds the only reference");
    auto* d = static_cast<dsp_kelvo*>(out.get());
    require(d->cutoff_hz() == data[0] * 100.0 && d->design_rate() == 44100.0,
            "designed for the level at 44100 Hz");
    require(finite(d->left()) && finite(d->right()), "finite coefficients");
    return 0;
}
