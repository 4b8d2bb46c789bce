/*
 * Pulls blocks of interleaved samples from a source, sends each through a DSP as a one-chunk list
 * and writes what the list then holds to a sink. render_stream drives the loop on the caller's
 * thread, while player_run settles the entry point once, at construction. An exception from the
 * source, sink, progress callback or a chunk check leaves the loop before the end-of-playback run.
 */
#include "render_engine.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "host_objects.h"
#include "interfaces.h"

std::size_t memory_source::read(audio_sample* out, std::size_t frames) {
    // pos_ and n count samples, not frames: with 10 stereo samples left, a request for 4096 frames
    // copies 10 and returns 5. At the end n is 0, which render_stream takes as the end of the
    // stream.
    const std::size_t n = std::min(frames * channels_, samples_.size() - pos_);
    std::copy(samples_.begin() + static_cast<std::ptrdiff_t>(pos_),
              samples_.begin() + static_cast<std::ptrdiff_t>(pos_ + n), out);
    pos_ += n;
    return n / channels_;
}

player_run::player_run(dsp& instance)
    : instance_(instance), v2_(query_interface<dsp_v2>(instance)) {}

void player_run::operator()(dsp_chunk_list* list, const metadb_handle_ptr& track, int flags) const {
    static abort_callback never_aborted;
    if (v2_)
        v2_->run_v2(list, track, flags, never_aborted);
    else
        instance_.run(list, track, flags);
}

render_counts render_stream(dsp& instance, const stream_format& format, frame_source& source,
                            frame_sink& sink, std::size_t chunk_frames,
                            const render_progress& progress) {
    static host_track track; // every run of this program plays the same anonymous track
    const metadb_handle_ptr track_ref(&track);
    std::vector<audio_sample> block(chunk_frames * format.channels);
    host_chunk chunk;
    host_chunk_list list;
    render_counts counts;
    const player_run run(instance);

    for (;;) {
        const std::size_t frames = source.read(block.data(), chunk_frames);
        // A short block is still played; only an empty read ends the loop.
        if (frames == 0)
            break;
        chunk.set(block.data(), frames, format.channels, format.rate, format.channel_mask);
        // Drops the previous run's output so that it is not processed again.
        list.clear();
        list.add(&chunk);
        run(&list, track_ref, 0);
        ++counts.chunks_in;
        counts.frames_in += frames;
        // The DSP may leave no chunk, one or several, so chunks and frames out are counted apart
        // from those in.
        for (t_size i = 0; i < list.get_count(); ++i) {
            audio_chunk* out = list.get_item(i);
            if (out->get_channels() != format.channels || out->get_sample_rate() != format.rate)
                throw std::runtime_error("the DSP returned a chunk of " +
                                         std::to_string(out->get_channels()) + " channels at " +
                                         std::to_string(out->get_sample_rate()) +
                                         " Hz in a stream of " + std::to_string(format.channels) +
                                         " at " + std::to_string(format.rate) + " Hz");
            // Keeps the sink from reading past the chunk's samples: 4096 stereo frames need 8192.
            if (out->get_sample_count() * format.channels > out->get_data_size())
                throw std::runtime_error("the DSP returned a chunk with more frames than samples");
            sink.write(out->data(), out->get_sample_count());
            ++counts.chunks_out;
            counts.frames_out += out->get_sample_count();
        }
        if (progress)
            progress(counts.frames_in);
    }
    list.clear();
    run(&list, track_ref, dsp::end_of_playback);
    return counts;
}
