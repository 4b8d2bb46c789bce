// The base every DSP of this component derives from: it walks the host's
// chunk list and hands each chunk worth processing to on_chunk(). `Base` is
// the newest DSP interface implemented, `Older` every one below it: a query
// answers for each of them.
#pragma once

#include "dsp.h"

template <class Base, class... Older> class dsp_impl_base_t : public Base {
  public:
    bool service_query(service_ptr_t<service_base>& out, const GUID& iid) override {
        return service_query_any<Base, Older...>(this, out, iid);
    }

    // Chunks without channels, samples or rate are removed unseen; a chunk
    // the hook refuses is removed too. After a removal the index stays put:
    // the next chunk has moved into it, so every chunk is seen exactly once.
    void run(dsp_chunk_list* list, const metadb_handle_ptr& track, int flags) override {
        run_context context(*this, list, track);
        for (index_ = 0; index_ < list->get_count();) {
            audio_chunk* chunk = list->get_item(index_);
            const bool empty = chunk->get_channels() == 0 || chunk->get_sample_rate() == 0 ||
                               chunk->get_sample_count() == 0;
            if (empty || !on_chunk(chunk))
                list->remove_by_idx(index_);
            else
                ++index_;
        }
        if (flags & dsp::end_of_playback)
            on_endofplayback();
        else if (flags & dsp::end_of_track)
            on_endoftrack();
    }

    // The player's abort object is never needed: a run is short and raises nothing.
    void run_v2(dsp_chunk_list* list, const metadb_handle_ptr& track, int flags,
                abort_callback&) override {
        run(list, track, flags);
    }

  protected:
    virtual void on_endoftrack() {}
    virtual void on_endofplayback() {}
    virtual bool on_chunk(audio_chunk* chunk) { return chunk != nullptr; }

    ~dsp_impl_base_t() = default;

  private:
    // Holds the list and a reference to the track for the length of one run,
    // and empties both however the run ends.
    struct run_context {
        run_context(dsp_impl_base_t& self, dsp_chunk_list* list, const metadb_handle_ptr& track)
            : self_(self) {
            self_.list_ = list;
            self_.track_ = track;
        }
        ~run_context() {
            self_.list_ = nullptr;
            self_.index_ = 0;
            self_.track_.release();
        }
        dsp_impl_base_t& self_;
    };

    dsp_chunk_list* list_ = nullptr;
    t_size index_ = 0;
    metadb_handle_ptr track_;
};
