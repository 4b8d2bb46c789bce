/*
 * Both callback classes pass a preset handed over by a popup to kept_preset::take, which copies
 * it, counts it, reports it and applies it to the playing instance, if any. edit_callback_v2 also
 * keeps its own reference count and the state of the dialog, and popup_v3 reads these to judge how
 * the component treated the callback. The report functions, the original preset and the callbacks
 * are held by reference, so they must outlive the objects that use them.
 */
#include "preset_edits.h"

#include "commands.h"
#include "text.h"

host_preset copy_of(const dsp_preset& preset) {
    const auto* data = static_cast<const unsigned char*>(preset.get_data());
    return host_preset(preset.get_owner(),
                       std::vector<unsigned char>(data, data + preset.get_data_size()));
}

// The query for dsp_v3 is made once here; a null playing_v3_ beside a non-null playing_ means the
// instance cannot take edits in place.
kept_preset::kept_preset(const host_preset& original, const report_function& report, dsp* playing,
                         std::function<void()> heard)
    : kept_(original), report_(report), playing_(playing),
      playing_v3_(playing ? query_interface<dsp_v3>(*playing) : nullptr), heard_(std::move(heard)) {
}

void kept_preset::take(const std::string& call, const dsp_preset& preset) {
    // The copy comes first, so the report and apply_preset below both work from kept_ and not from
    // the popup's own object.
    kept_ = copy_of(preset);
    ++handed_;
    report_("callback: " + call + ": " + describe_preset(kept_));
    if (!playing_)
        return;
    // The chain's new configuration is the player's own copy.
    if (!playing_v3_)
        report_("the playing instance answers no dsp_v3: the player would make it anew from this "
                "preset");
    else if (playing_v3_->apply_preset(kept_)) {
        // Waiting makes sense only after a successful apply: a refused preset never reaches the
        // playing sound.
        report_("apply preset to the playing instance: true");
        if (heard_)
            heard_();
    } else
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
    report_("callback: query " + format_guid(iid) + (mine ? ": itself" : ": no") + late());
    return mine;
}

// Hands out the original even after set_preset has delivered edits; those live only in kept_.
void edit_callback_v2::get_preset(dsp_preset& out) {
    out.set_owner(original_.owner());
    out.set_data(original_.bytes().data(), original_.bytes().size());
    report_("callback: get preset" + late() + ": " + describe_preset(original_));
}

// A late preset is marked in the report but still kept and applied like one that came in time.
void edit_callback_v2::set_preset(const dsp_preset& preset) {
    kept_.take("set preset" + late(), preset);
}

void edit_callback_v2::dsp_dialog_done(bool ok) {
    // late() is asked before done_ goes up, so the first dialog done is not marked as late and a
    // second one is.
    report_(std::string("callback: dialog done (ok ") + (ok ? "true" : "false") + ")" + late());
    // Repeated calls still count, for report_end, but only the first may set ok_.
    if (done_++ == 0)
        ok_ = ok;
}

// Has a side effect: each call after the player's end adds to calls_after_end_, so a callback
// operation must ask exactly once. If dialog done came before the end, the text says "after dialog
// done", yet the call is counted all the same.
std::string edit_callback_v2::late() {
    if (!ended_by_.empty())
        ++calls_after_end_;
    return done_ ? " (after dialog done)" : ended_by_.empty() ? "" : " (after " + ended_by_ + ")";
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

// ours_ is read before the argument's reference is added, so kept_ is what the component holds
// beyond it. With ours_ at 1, the count goes to 2 for the call; a component that gives the
// argument back leaves 1 and kept_ is 0, one that keeps it leaves 2 and kept_ is 1, and one that
// releases twice leaves 0 and kept_ is -1.
popup_v3::popup_v3(dsp_entry_v3& entry, HWND parent, edit_callback_v2& callback,
                   const report_function& report)
    : callback_(callback), report_(report), ours_(callback.references()) {
    callback.service_add_ref(); // the argument's, which the callee gives back
    const service_holder_of<dsp_preset_edit_callback_v2> argument{&callback};
    // Marks a result the callee never constructed: an address no object has.
    char mark = 0;
    // Tells a holder that was never constructed from one constructed empty, which is null. The
    // address is only compared, never dereferenced, and never gets into object_.
    service_base* const unwritten = reinterpret_cast<service_base*>(&mark);
    service_holder result{unwritten};
    const service_holder* returned =
        entry.show_config_popup_v3_to(&result, parent, by_value(argument));
    kept_ = callback.references() - ours_;
    returned_object_ = result.object && result.object != unwritten;
    if (returned_object_)
        object_ = result.object;

    // A non-modal window is to hold the callback while it is up; a popup
    // that has ended is to hold nothing.
    std::string line = "callback holder: the component ";
    if (kept_ < 0)
        line += "released " + references_text(-kept_) + " more than the argument held";
    else if (!returned_object_)
        line += kept_ == 0 ? "released the argument's reference"
                           : "kept " + references_text(kept_) + " of the argument";
    else if (kept_ == 0)
        line += "holds no reference while its window is up (it is to keep one until the window "
                "is gone)";
    else
        line += "holds " + references_text(kept_) + " while its window is up" +
                (kept_ > 1 ? " (one is due)" : "");
    if (returned != &result)
        line += "; it did not hand back the result's address";
    if (result.object == unwritten)
        line += "; it constructed no result holder";
    else if (!result.object)
        line += " and returned an empty holder";
    else
        line += " and returned a holder of an object, which the player holds until the window "
                "is gone";
    report(line);
}

// Clearing object_ before the release makes a repeated call, or the destructor after an explicit
// release, do nothing.
void popup_v3::release() {
    service_base* const object = object_;
    object_ = nullptr;
    if (object)
        object->service_release();
}

void popup_v3::report_end(bool window_gone) const {
    const int left = callback_.references() - ours_;
    // Without a returned object, a count unchanged since the popup returned adds nothing to the
    // constructor's line, so it is not told again. With an object, the final state is always
    // reported.
    if (returned_object_ || left != kept_) {
        std::string line = "callback holder: ";
        line += !returned_object_ ? "since the popup returned"
                : window_gone     ? "with the window gone and the object released"
                                  : "with the object released but the window still up";
        line += ", the component ";
        if (left == 0)
            line += "has given every reference back";
        else if (left > 0)
            line += "still holds " + references_text(left) + ": a leak";
        else
            line += "released " + references_text(-left) + " more than it held: an over-release";
        report_(line);
    }
    const unsigned done = callback_.dialogs_done();
    // Zero calls pass only if the player ended the popup; two or more are reported either way.
    if (done != 1 && !(done == 0 && callback_.ended_by_player()))
        report_("callback: dialog done came " + std::to_string(done) +
                " times; a v3 popup calls it exactly once, last");
}
