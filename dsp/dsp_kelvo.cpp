#include "dsp_kelvo.h"

#include "live_retune.h"

dsp_kelvo::dsp_kelvo(frequency_level level)
    : retune_serial_(live_retune_latest().serial) {  // only retunes from now on concern us
    design(level * frequency_level_hz, design_rate_hz);
}

void dsp_kelvo::design(double cutoff_hz, double sample_rate) {
    boost_filter_design_boost(left_filter, cutoff_hz, sample_rate);
    boost_filter_design_boost(right_filter, cutoff_hz, sample_rate);
    cutoff_hz_ = cutoff_hz;
    design_rate_ = sample_rate;
}

bool dsp_kelvo::on_chunk(audio_chunk* chunk) {
    const unsigned channels = chunk->get_channels();
    const t_size frames = chunk->get_sample_count();
    audio_sample* data = chunk->data();
    const double rate = static_cast<double>(static_cast<std::uint32_t>(chunk->get_sample_rate()));

    // A pending retune first (this chunk is the first to hear it), then one
    // another instance took up, then a change of stream rate: each redesigns
    // before the chunk's samples.
    live_retune retune;
    if (live_retune_take(retune)) {
        retune_serial_ = retune.serial;
        design(retune.cutoff_hz, rate);
    } else if ((retune = live_retune_latest()).serial != retune_serial_) {
        retune_serial_ = retune.serial;
        design(retune.cutoff_hz, rate);
    } else if (rate != design_rate_) {
        design(cutoff_hz_, rate);
    }

    dsp_kelvo_filter_samples(left_filter, right_filter, data, frames, channels);

    // A NaN or infinity from a decoder would otherwise poison every later sample.
    if (!boost_filter_history_finite(left_filter)) boost_filter_clear_history(left_filter);
    if (!boost_filter_history_finite(right_filter)) boost_filter_clear_history(right_filter);
    return true;
}

namespace {

audio_sample step(boost_filter& f, audio_sample x) {
    return static_cast<audio_sample>(boost_filter_process(f, static_cast<double>(x)));
}

}  // namespace

void dsp_kelvo_filter_samples(boost_filter& left, boost_filter& right, audio_sample* data,
                              t_size frames, unsigned channels) {
    if (channels == 1) {
        for (t_size k = 0; k < frames; ++k) data[k] = step(left, data[k]);
        return;
    }
    for (t_size k = 0; k < frames; ++k, data += channels) {
        data[0] = step(left, data[0]);
        data[1] = step(right, data[1]);
    }
}
