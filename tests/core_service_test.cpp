// Looking up one of the player's core services through its core interface.
// The player's side is declared here from the player's own slot table, not
// from host/: a core that shared the component's declaration would agree
// with it whatever the player does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/core_api.h"
#include "host/dark_mode.h"

namespace {

// The player's dark-mode service, as the player names it.
constexpr GUID player_dark_mode_guid = {
    0xe34839b0, 0xd899, 0x43c5, {0x94, 0x71, 0x14, 0xff, 0x48, 0x1d, 0x5e, 0xe8}};

// A service object of the player's: release, add reference, query. Only the
// references matter here.
class player_service final {
  public:
    virtual int service_release() { return --count; }
    virtual int service_add_ref() { return ++count; }
    virtual bool service_query(void*, const GUID&) { return false; }

    int count = 1; // the player's own
};

// The player's counted pointer: one pointer.
struct player_holder {
    player_service* ptr;
};

// What the core offers in one case.
struct offer {
    bool has_class;
    size_t count;
    bool create_succeeds;
    bool create_fills;
};

// The player's core interface: eleven operations and no service slots
// before them. Every call is logged; the class reference it hands out is
// its own address, so a call with any other reference shows in the log.
class player_core final {
  public:
    player_core(const offer& o, player_service& service) : offer_(o), service_(service) {}

    virtual const void* find_class(const GUID& iid) {
        log.push_back(guid_equal(iid, player_dark_mode_guid) ? "find class coreDarkMode"
                                                             : "find class of another GUID");
        return offer_.has_class ? this : nullptr;
    }
    virtual bool create(player_holder& out, const void* service_class, size_t index) {
        log.push_back(of_this(service_class, "create " + std::to_string(index)) +
                      (out.ptr ? " over a held reference" : ""));
        if (offer_.create_fills) {
            service_.service_add_ref(); // the holder owns one reference
            out.ptr = &service_;
        }
        return offer_.create_succeeds;
    }
    virtual size_t count(const void* service_class) {
        log.push_back(of_this(service_class, "count"));
        return offer_.count;
    }
    virtual HWND main_window() { return unasked("main window"), nullptr; }
    virtual bool assert_main_thread() { return unasked("assert main thread"); }
    virtual bool is_main_thread() { return unasked("is main thread"); }
    virtual bool is_shutting_down() { return unasked("is shutting down"); }
    virtual const char* profile_path() { return unasked("profile path"), ""; }
    virtual bool is_initializing() { return unasked("is initializing"); }
    virtual bool is_portable_mode() { return unasked("is portable mode"); }
    virtual bool is_quiet_mode() { return unasked("is quiet mode"); }

    // The component meets the player's core only as a pointer from outside.
    // Through a volatile the optimizer cannot see which class lies behind it
    // either, and so cannot treat the call into another class as impossible.
    foobar2000_api* as_core() {
        foobar2000_api* volatile core = reinterpret_cast<foobar2000_api*>(this);
        return core;
    }

    std::vector<std::string> log;

  private:
    std::string of_this(const void* service_class, const std::string& call) const {
        return service_class == this ? call : call + " of another class";
    }
    bool unasked(const char* call) {
        log.push_back(call);
        return false;
    }

    offer offer_;
    player_service& service_;
};

TEST(CoreService, NoCoreGivesAnEmptyHolder) {
    EXPECT_FALSE(core_service<coreDarkMode>(nullptr));
}

TEST(CoreService, FoundOnlyWhenTheClassCountsOneAndCreateFillsTheHolder) {
    const std::vector<std::string> until_count = {"find class coreDarkMode", "count"};
    const std::vector<std::string> until_create = {"find class coreDarkMode", "count", "create 0"};
    const struct {
        const char* name;
        offer offered;
        std::vector<std::string> calls;
        bool found;
    } cases[] = {
        {"no class", {false, 0, false, false}, {"find class coreDarkMode"}, false},
        {"count 0", {true, 0, true, true}, until_count, false},
        {"count 2", {true, 2, true, true}, until_count, false},
        {"create fails", {true, 1, false, false}, until_create, false},
        {"create leaves the holder empty", {true, 1, true, false}, until_create, false},
        {"found", {true, 1, true, true}, until_create, true},
    };
    for (const auto& c : cases) {
        player_service service;
        player_core core(c.offered, service);
        {
            const service_ptr_t<coreDarkMode> held = core_service<coreDarkMode>(core.as_core());
            EXPECT_EQ(core.log, c.calls) << c.name;
            EXPECT_EQ(static_cast<void*>(held.get()),
                      c.found ? static_cast<void*>(&service) : nullptr)
                << c.name;
            // Exactly the one reference the holder owns, beside the player's.
            EXPECT_EQ(service.count, c.found ? 2 : 1) << c.name;
        }
        EXPECT_EQ(service.count, 1) << c.name << ": every reference taken came back";
    }
}

} // namespace
