// The component with an entry of an older kind, as players met entries
// before the newer popups: version 1 answers for dsp_entry alone (the
// original popup only), version 2 for dsp_entry_v2 too. Built once for each,
// with the scripted dialog, for the host's choice among the popups offered.
#include "dsp/dsp_entry.h"

namespace {

constexpr int entry_version = KELVO_ENTRY_VERSION;

class older_entry : public dsp_entry_impl_t<dsp_kelvo_entry> {
  public:
    bool service_query(service_ptr_t<service_base>& out, const GUID& iid) override {
        if (entry_version == 1)
            return service_query_single<dsp_entry>(this, out, iid);
        return service_query_any<dsp_entry_v2, dsp_entry>(this, out, iid);
    }

  protected:
    ~older_entry() = default;
};

} // namespace

// The module's factory list: this entry alone.
service_factory_base* service_factory_base::head_ = nullptr;

namespace {

service_factory_single_t<older_entry> entry_factory;

} // namespace
