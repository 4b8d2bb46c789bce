// Every GUID the component declares for one of the player's interfaces,
// against the player's own value typed here in its registry form. A typo in
// either place shows as a mismatch; the parse below is checked too, so a typo
// in this table cannot hide one in the code.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dsp/dsp_entry.h"
#include "host/componentversion.h"
#include "host/dark_mode.h"
#include "host/dsp.h"
#include "host/modeless_dialog_manager.h"

namespace {

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as the player's documents write it.
bool parse_guid(const std::string& text, GUID& out) {
    unsigned long data1 = 0;
    unsigned data2 = 0, data3 = 0, b[8] = {};
    char close = 0;
    const int fields =
        std::sscanf(text.c_str(), "{%8lx-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &data1, &data2,
                    &data3, &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &close);
    if (fields != 12 || close != '}' || text.size() != 38)
        return false;
    out.Data1 = static_cast<decltype(out.Data1)>(data1);
    out.Data2 = static_cast<decltype(out.Data2)>(data2);
    out.Data3 = static_cast<decltype(out.Data3)>(data3);
    for (int i = 0; i < 8; ++i)
        out.Data4[i] = static_cast<unsigned char>(b[i]);
    return true;
}

std::string guid_text(const GUID& g) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                  g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

struct player_guid {
    const char* name;
    GUID declared;
    const char* players; // as the player's published interface gives it
};

const player_guid player_guids[] = {
    {"dsp", dsp::class_guid, "{2A42AFEA-940B-455B-AEFF-CFDACAF52AFF}"},
    {"dsp_v2", dsp_v2::class_guid, "{9FB1DA49-AF6F-4FD2-9C73-48A8A109003B}"},
    {"dsp_v3", dsp_v3::class_guid, "{3743C03A-AE20-40E3-90C5-02FB607FFAF9}"},
    {"dsp_entry", dsp_entry::class_guid, "{0D048731-8AA8-4704-8AD6-189E24D48C88}"},
    {"dsp_entry_v2", dsp_entry_v2::class_guid, "{9EC5D45E-10F5-46A7-9546-F3ACEC68B149}"},
    {"dsp_entry_v3", dsp_entry_v3::class_guid, "{B4D5A127-5E59-466D-936B-395EDFB937A4}"},
    {"dsp_preset_edit_callback_v2", dsp_preset_edit_callback_v2::class_guid,
     "{904173F6-345E-47D0-8860-63A2C9D00952}"},
    {"componentversion", componentversion::class_guid, "{10BB3EBD-DDF7-4975-A3CC-23084829453E}"},
    {"coreDarkMode", coreDarkMode::class_guid, "{E34839B0-D899-43C5-9471-14FF481D5EE8}"},
    {"coreDarkModeObj", coreDarkModeObj::class_guid, "{DF2E7682-4B52-42D8-80C8-2E46F94155D2}"},
    {"modeless_dialog_manager", modeless_dialog_manager::class_guid,
     "{C71B99BD-12C5-48FE-A9C0-469F6FEA88BF}"},
    {"component identifier", component_guid, "{73E42830-293B-4567-9AA3-7DFD78B8D741}"},
};

TEST(PlayerGuids, EveryDeclaredGuidIsThePlayersOwn) {
    for (const auto& row : player_guids) {
        GUID expected{};
        ASSERT_TRUE(parse_guid(row.players, expected)) << row.name << ": " << row.players;
        // The round trip proves the parse read every digit of the text.
        ASSERT_EQ(guid_text(expected), row.players) << row.name;
        EXPECT_EQ(guid_text(row.declared), row.players) << row.name;
        EXPECT_TRUE(guid_equal(row.declared, expected)) << row.name;
    }
}

TEST(PlayerGuids, NoTwoInterfacesShareAGuid) {
    for (const auto& a : player_guids)
        for (const auto& b : player_guids)
            if (&a != &b) {
                EXPECT_FALSE(guid_equal(a.declared, b.declared)) << a.name << " " << b.name;
            }
}

} // namespace
