/*
 * Drives a loaded component through its client interface and records each result in the checks
 * object. The factory walk runs first and leaves the two created objects in the component, where
 * the version text checks and any later caller find them. If either object is absent the drive
 * ends early, so the text and configuration checks run only with both present.
 */
#include "drive.h"
#include "host_objects.h"

namespace {

// The oldest level each edition of the player loads: 80 on x64, 72 on x86.
#ifdef _WIN64
constexpr u32 expected_client_version = 80;
#else
constexpr u32 expected_client_version = 72;
#endif

void walk_factories(checks& check, component& c) {
    check.stage("factory walk");
    service_factory_base* first = c.client->get_service_list();
    // Without a head there is nothing to follow, so the component's two object pointers stay as
    // the caller left them.
    if (!check.that(first != nullptr, "the list has a head"))
        return;
    service_factory_base* second = first->next;
    if (!check.that(second != nullptr, "the list has a second record"))
        return;
    check.equal("first record serves dsp_entry", *first->guid, dsp_entry_guid);
    check.equal("second record serves componentversion", *second->guid, componentversion_guid);
    check.that(second->next == nullptr, "the list ends after two records");

    check.stage("create instance");
    struct {
        service_factory_base* factory;
        const GUID* iid;
        const char* name;
    } const records[] = {{first, &dsp_entry_guid, "dsp_entry factory"},
                         {second, &componentversion_guid, "componentversion factory"}};
    // Both slots start null, and a record whose creation fails keeps its null, which the caller
    // tests before using the objects.
    service_base* made[2] = {};
    for (int i = 0; i < 2; ++i) {
        counted<service_base> previous; // its one reference is the one `out` holds
        service_ref<service_base> out;
        out.ptr = &previous;
        records[i].factory->instance_create(out);
        // The count goes from 1 to 0 only if creating the instance releases the object that out
        // pointed to before overwriting it.
        check.equal("references left on what out held before", previous.count, 0);
        // Comparing with previous catches a factory that returns without touching out, which a
        // null test alone would miss.
        if (!check.that(out.ptr != nullptr && out.ptr != &previous, records[i].name))
            continue;
        service_ref<service_base> again;
        check.that(out.ptr->service_query(again, *records[i].iid),
                   "the created object answers its factory's interface");
        check.same("query yields the created object", again.ptr, out.ptr);
        made[i] = out.ptr;
    }
    // The index follows the list order: slot 0 comes from the first record, slot 1 from the
    // second.
    c.entry = static_cast<dsp_entry*>(made[0]);
    c.version = static_cast<componentversion*>(made[1]);
}

void version_texts(checks& check, const component& c, const char* module_path) {
    check.stage("component version");
    componentversion& v = *c.version;
    text_receiver before("stale text");
    v.get_file_name(before);
    // This has to run before the path is set below; the stale text must be replaced by an empty
    // string, not left standing.
    check.equal("file name before set library path", before.get_ptr(), "");

    c.client->set_library_path(module_path, "foo_dsp_kelvo.dll");
    struct {
        void (componentversion::*get)(pfc::string_base&);
        const char* what;
        const char* want;
    } const texts[] = {
        {&componentversion::get_file_name, "file name", "foo_dsp_kelvo.dll"},
        {&componentversion::get_component_name, "component name", "kelvo"},
        {&componentversion::get_component_version, "component version", "1.0"},
        {&componentversion::get_about_message, "about message",
         "Boost the low frequencies for a bass boot effect.\n"},
    };
    for (const auto& t : texts) {
        text_receiver out("stale text");
        (v.*t.get)(out);
        check.equal(t.what, out.get_ptr(), t.want);
        // One set and no appends means the text was replaced whole; an append would have kept the
        // stale text in front.
        check.that(out.sets == 1 && out.appends == 0, "the text arrives by one set text call");
    }
}

} // namespace

void drive_module(checks& check, component& c, const char* module_path) {
    check.stage("client");
    // Asking twice also catches an answer that changes after the first call.
    for (int call = 0; call < 2; ++call) {
        check.equal("client version", static_cast<int>(c.client->get_version()),
                    static_cast<int>(expected_client_version));
        check.that(!c.client->is_debug(), "is debug build gives false");
    }
    c.client->services_init(true);

    walk_factories(check, c);
    if (!c.entry || !c.version)
        return;
    version_texts(check, c, module_path);

    check.stage("write configuration");
    host_writer writer;
    u8 abort_object = 0; // only passed on
    c.client->get_config(&writer, *reinterpret_cast<abort_callback*>(&abort_object));
    // The configuration call must return without using the writer at all, so even a write of zero
    // bytes would fail here.
    check.equal("calls on the writer", writer.calls, 0);
}
