// A stand-in for the player's shared.dll, for the host program and the tests:
// the two functions the player's DLL offers, declared here as the player
// declares them (extern "C", __stdcall; on x86 exported under the decorated
// names, see shared_x86.def), doing what the player does, and keeping a log of
// the calls. Nothing of the component's own declarations is used.
#include <string>

#include "shared_log.h"

// The player's modal record: a window and a flag.
struct modal_dialog_entry {
    HWND window;
    bool in_use;
};

extern "C" {
int __stdcall uMessageBox(HWND parent, const char* text, const char* caption, UINT flags);
void __stdcall ModalDialog_Switch(modal_dialog_entry& entry);
}

namespace {

constexpr unsigned kept_calls = 256;

// Calls come from the dialog's thread, reads from a test's other threads.
SRWLOCK lock = SRWLOCK_INIT;
unsigned switch_count = 0;
unsigned box_count = 0;
modal_dialog_entry modal_state{}; // the player's: no modal dialog up
shared_switch_call switches[kept_calls];
shared_message_box_call boxes[kept_calls];

class locked {
  public:
    locked() { AcquireSRWLockExclusive(&lock); }
    ~locked() { ReleaseSRWLockExclusive(&lock); }
    locked(const locked&) = delete;
    locked& operator=(const locked&) = delete;
};

void copy_text(char (&to)[shared_text_capacity], const char* from) {
    lstrcpynA(to, from ? from : "", shared_text_capacity);
}

std::wstring widen(const char* utf8) {
    if (!utf8)
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n) - 1);
    return wide;
}

} // namespace

extern "C" {

int __stdcall uMessageBox(HWND parent, const char* text, const char* caption, UINT flags) {
    {
        locked guard;
        if (box_count < kept_calls) {
            shared_message_box_call& call = boxes[box_count];
            call.owner = parent;
            call.flags = flags;
            copy_text(call.text, text);
            copy_text(call.caption, caption);
        }
        ++box_count;
    }
    const std::wstring wide_text = widen(text);
    const std::wstring wide_caption = widen(caption);
    return MessageBoxW(parent, wide_text.c_str(), wide_caption.c_str(), flags);
}

// As the player does: the record and the current modal state trade places,
// so the second call with the same record puts back what the first replaced.
void __stdcall ModalDialog_Switch(modal_dialog_entry& entry) {
    locked guard;
    if (switch_count < kept_calls)
        switches[switch_count] = shared_switch_call{&entry, entry.window, entry.in_use};
    ++switch_count;
    const modal_dialog_entry previous = modal_state;
    modal_state = entry;
    entry = previous;
}

unsigned shared_switch_count() {
    locked guard;
    return switch_count;
}

unsigned shared_message_box_count() {
    locked guard;
    return box_count;
}

bool shared_switch_call_at(unsigned index, shared_switch_call* out) {
    locked guard;
    if (index >= switch_count || index >= kept_calls)
        return false;
    *out = switches[index];
    return true;
}

bool shared_message_box_call_at(unsigned index, shared_message_box_call* out) {
    locked guard;
    if (index >= box_count || index >= kept_calls)
        return false;
    *out = boxes[index];
    return true;
}

shared_modal_state shared_modal_state_now() {
    locked guard;
    return {modal_state.window, modal_state.in_use};
}

void shared_set_modal_state(shared_modal_state state) {
    locked guard;
    modal_state = {state.window, state.in_use};
}
}
