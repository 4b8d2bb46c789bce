// The module's two factory records. Both are defined here, in this order, so
// that static initialisation links them deterministically: each record
// becomes the new head, so the host meets the DSP factory first.
#include "../dsp/dsp_entry.h"
#include "componentversion_impl.h"
#include "module.h"

service_factory_base* service_factory_base::head_ = nullptr;

namespace {

componentversion_impl_simple_factory g_componentversion(component_name, component_version,
                                                        component_about);
dsp_factory_t<dsp_kelvo_entry> g_dsp_factory;

} // namespace
