#include "preset_edits.h"

#include "commands.h"
#include "text.h"

host_preset copy_of(const dsp_preset& preset) {
    const auto* data = static_cast<const unsigned char*>(preset.get_data());
    return host_preset(preset.get_owner(),
                       std::vector<unsigned char>(data, data + preset.get_data_size()));
}

kept_preset::kept_preset(const host_preset& original, const report_function& report, dsp* playing)
    : kept_(original), report_(report), playing_(playing),
      playing_v3_(playing ? query_interface<dsp_v3>(*playing) : nullptr) {}

void kept_preset::take(const std::string& call, const dsp_preset& preset) {
    kept_ = copy_of(preset);
    ++handed_;
    report_("callback: " + call + ": " + describe_preset(kept_));
    if (!playing_)
        return;
    // The chain's new configuration is the player's own copy.
    if (!playing_v3_)
        report_("the playing instance answers no dsp_v3: the player would make it anew from this "
                "preset");
    else if (playing_v3_->apply_preset(kept_))
        report_("apply preset to the playing instance: true");
    else
        report_("apply preset to the playing instance: false (the player would make it anew from "
                "this preset)");
}

void edit_callback::on_preset_changed(const dsp_preset& preset) {
    kept_.take("on_preset_changed", preset);
}

edit_callback_v2::edit_callback_v2(const host_preset& original, kept_preset& kept,
                                   const report_function& report)
    : original_(original), kept_(kept), report_(report) {}

bool edit_callback_v2::service_query(service_ptr_t<service_base>& out, const GUID& iid) {
    const bool mine = service_query_single<dsp_preset_edit_callback_v2>(this, out, iid);
    report_("callback: query " + format_guid(iid) + (mine ? ": itself" : ": no") + after_done());
    return mine;
}

void edit_callback_v2::get_preset(dsp_preset& out) {
    out.set_owner(original_.owner());
    out.set_data(original_.bytes().data(), original_.bytes().size());
    report_("callback: get preset" + after_done() + ": " + describe_preset(original_));
}

void edit_callback_v2::set_preset(const dsp_preset& preset) {
    kept_.take("set preset" + after_done(), preset);
}

void edit_callback_v2::dsp_dialog_done(bool ok) {
    report_(std::string("callback: dialog done (ok ") + (ok ? "true" : "false") + ")" +
            after_done());
    if (done_++ == 0)
        ok_ = ok;
}

namespace {

// A holder passed by value as the player's compiler passes it (see
// host/service_by_value.h): the holder itself on x86, a pointer to the
// caller's copy on x64. Either way the callee destroys it.
template <class Interface>
service_holder_argument<Interface> by_value(const service_holder_of<Interface>& copy) {
#ifdef _WIN64
    return &copy;
#else
    return copy;
#endif
}

std::string references_text(int n) {
    return std::to_string(n) + (n == 1 ? " reference" : " references");
}

} // namespace

void show_popup_v3(dsp_entry_v3& entry, HWND parent, edit_callback_v2& callback,
                   const report_function& report) {
    const int ours = callback.references();
    callback.service_add_ref(); // the argument's, which the callee gives back
    const service_holder_of<dsp_preset_edit_callback_v2> argument{&callback};
    // Marks a result the callee never constructed: an address no object has.
    char mark = 0;
    service_base* const unwritten = reinterpret_cast<service_base*>(&mark);
    service_holder result{unwritten};
    const service_holder* returned =
        entry.show_config_popup_v3_to(&result, parent, by_value(argument));

    const int kept = callback.references() - ours;
    std::string line = "callback holder: ";
    if (kept == 0)
        line += "the component released the argument's reference";
    else if (kept > 0)
        line += "the component kept " + references_text(kept) + " of the argument";
    else
        line += "the component released " + references_text(-kept) + " more than the argument held";
    if (returned != &result)
        line += "; it did not hand back the result's address";
    if (result.object == unwritten) {
        line += "; it constructed no result holder";
    } else if (!result.object) {
        line += " and returned an empty holder";
    } else {
        // A dialog still up: the player closes it by letting the holder go.
        line += " and returned a holder of an object (released now, as the player does to close "
                "its dialog)";
        result.object->service_release();
    }
    report(line);
    if (callback.dialogs_done() != 1)
        report("callback: dialog done came " + std::to_string(callback.dialogs_done()) +
               " times; a v3 popup calls it exactly once, last");
}
