// The object a dialog procedure serves: WM_INITDIALOG brings it as lParam,
// and the window's DWLP_USER slot keeps it for every later message. On x86
// that slot is SetWindowLongW's DWL_USER; x64 needs the pointer-wide one.
#pragma once

#include <windows.h>

namespace dialog_helper {

// Null for the messages before WM_INITDIALOG (the font, the frame).
template <class Object> Object* attached_object(HWND wnd, UINT message, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(wnd, DWLP_USER, lp);
        return reinterpret_cast<Object*>(lp);
    }
    return reinterpret_cast<Object*>(GetWindowLongPtrW(wnd, DWLP_USER));
}

} // namespace dialog_helper
