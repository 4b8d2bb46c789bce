// A stand-in for the player's shared.dll, for the host program and the tests:
// the two functions the component imports, doing what the component expects
// of them, and keeping a log of the calls.
#include <string>

#include "shared_log.h"
#include "ui/shared_dll.h"

namespace {

constexpr unsigned kept_calls = 256;

// Calls come from the dialog's thread, reads from a test's other threads.
SRWLOCK lock = SRWLOCK_INIT;
unsigned switch_count = 0;
unsigned box_count = 0;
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
    if (!utf8) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
    wide.resize(static_cast<size_t>(n) - 1);
    return wide;
}

}  // namespace

extern "C" {

int uMessageBox(HWND parent, const char* text, const char* caption, UINT flags) {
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

void ModalDialog_Switch(modal_dialog_data* record) {
    locked guard;
    if (switch_count < kept_calls)
        switches[switch_count] = shared_switch_call{record, record->window, record->in_use};
    ++switch_count;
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
    if (index >= switch_count || index >= kept_calls) return false;
    *out = switches[index];
    return true;
}

bool shared_message_box_call_at(unsigned index, shared_message_box_call* out) {
    locked guard;
    if (index >= box_count || index >= kept_calls) return false;
    *out = boxes[index];
    return true;
}
}
