// Queries at the boundary, as a table: every service the module hands out,
// asked for every interface GUID it knows and for every near miss of them
// (each of the sixteen bytes changed in turn). Only a service's own interface
// is answered; a refusal leaves the out reference holding what it held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp/dsp_entry.h"
#include "fakes.h"
#include "host/componentversion.h"
#include "host/module.h"
#include "host/service_impl.h"

namespace {

struct named_guid {
    std::string name;
    GUID guid;
};

std::vector<named_guid> queries() {
    const named_guid known[] = {
        {"dsp", dsp::class_guid},
        {"dsp_v2", dsp_v2::class_guid},
        {"dsp_v3", dsp_v3::class_guid},
        {"dsp_entry", dsp_entry::class_guid},
        {"dsp_entry_v2", dsp_entry_v2::class_guid},
        {"dsp_entry_v3", dsp_entry_v3::class_guid},
        {"dsp_preset_edit_callback_v2", dsp_preset_edit_callback_v2::class_guid},
        {"componentversion", componentversion::class_guid},
        {"component identifier", component_guid}};
    std::vector<named_guid> all(std::begin(known), std::end(known));
    for (const auto& k : known)
        for (int byte = 0; byte < 16; ++byte) {
            named_guid miss = k;
            reinterpret_cast<unsigned char*>(&miss.guid)[byte] ^= 0x01;
            miss.name += " with byte " + std::to_string(byte) + " changed";
            all.push_back(miss);
        }
    all.push_back({"all zero", GUID{}});
    return all;
}

service_base* from_factory(const GUID& iid) {
    for (service_factory_base* f = foobar2000_get_interface(nullptr, nullptr)->get_service_list();
         f; f = f->next()) {
        if (!guid_equal(f->interface_guid(), iid))
            continue;
        service_ptr_t<service_base> s;
        f->instance_create(s);
        return s.get(); // static: it outlives the reference
    }
    return nullptr;
}

TEST(Boundary, QueriesAnswerOnlyTheServicesOwnInterfaces) {
    auto instance = service_ptr_t<service_impl_t<dsp_kelvo>>(new service_impl_t<dsp_kelvo>(100));
    const struct {
        const char* name;
        service_base* service;
        std::vector<GUID> own; // every version the service implements
    } services[] = {
        {"dsp instance", instance.get(), {dsp::class_guid, dsp_v2::class_guid, dsp_v3::class_guid}},
        {"dsp entry",
         from_factory(dsp_entry::class_guid),
         {dsp_entry::class_guid, dsp_entry_v2::class_guid, dsp_entry_v3::class_guid}},
        {"component version",
         from_factory(componentversion::class_guid),
         {componentversion::class_guid}},
    };
    fake_service other; // what the out reference held before
    for (const auto& s : services) {
        ASSERT_NE(s.service, nullptr) << s.name;
        for (const auto& q : queries()) {
            service_ptr_t<service_base> out(&other);
            const int held = other.count;
            bool own = false;
            for (const GUID& g : s.own)
                own = own || guid_equal(q.guid, g);
            EXPECT_EQ(s.service->service_query(out, q.guid), own) << s.name << ", " << q.name;
            if (own) {
                EXPECT_EQ(out.get(), s.service) << s.name;
                EXPECT_EQ(other.count, held - 1) << s.name << ": the old object released";
            } else {
                EXPECT_EQ(out.get(), static_cast<service_base*>(&other))
                    << s.name << ", " << q.name;
                EXPECT_EQ(other.count, held) << s.name << ", " << q.name;
            }
        }
    }
}

} // namespace
