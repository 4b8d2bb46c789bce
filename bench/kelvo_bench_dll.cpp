// The benchmarks of kelvo_bench.cpp for the built DLL, loaded as the player
// loads it and driven through its export and the host contract only, timed
// with QueryPerformanceCounter. Prints "name,nanoseconds per item" lines in
// the native program's names; tools/bench makes the table.
//
//   kelvo_bench_dll [--check] DLL
//
// --check compares the DLL's output with the scalar reference loop and
// measures nothing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "bench_common.h"

namespace {

using get_interface_fn = foobar2000_client* (*)(foobar2000_api*, HINSTANCE);

// Seconds on the performance counter's own scale, so only the difference between two calls means
// anything. The tick length is worked out once, on the first call: a frequency of 10,000,000 gives
// 1e-7 s per count.
double now_seconds() {
    static const double tick = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return 1.0 / static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * tick;
}

constexpr int repetitions = 5;
constexpr double min_seconds = 0.1; // per repetition

// The fastest of a few repetitions, each timing whole calls of `timed` for at
// least min_seconds, with `untimed` before each call.
double best_ns_per_item(const std::function<void()>& untimed, const std::function<void()>& timed,
                        double items_per_call) {
    double best = 1e300;
    for (int r = 0; r < repetitions; ++r) {
        double spent = 0;
        double items = 0;
        // Only the timed part adds to spent, so slow untimed work lengthens the run but not the
        // figure. The body runs at least once, which keeps items above zero for the division
        // below.
        while (spent < min_seconds) {
            untimed();
            const double start = now_seconds();
            timed();
            spent += now_seconds() - start;
            items += items_per_call;
        }
        // Ten passes of 49152 frames in 0.12 s, for example, give 0.12e9 / 491520, about 244 ns
        // per frame.
        best = std::min(best, spent * 1e9 / items);
    }
    return best;
}

void report(const std::string& name, double ns) {
    std::printf("%s,%.4f\n", name.c_str(), ns);
}

void stream_benchmarks(dsp_entry* entry) {
    for (int silence = 0; silence < 2; ++silence) {
        const char* kind = silence ? "silence" : "music";
        for (t_size n : bench::chunk_sizes) {
            // A new instance and new filters for each chunk size, so no history carries over from
            // the previous size. Within one size they live through all passes: refill restores the
            // samples, not the filter state.
            service_ptr_t<dsp> d = bench::make_instance(entry);
            boost_filter l = bench::reference_filter(), r = l;
            if (silence)
                bench::prime_with_silence(*d, l, r);
            bench::stream hook(silence ? std::vector<audio_sample>(2 * bench::pass_frames, 0)
                                       : bench::music(bench::pass_frames));
            bench::stream ref = hook;
            const double frames = static_cast<double>(hook.frames());
            report(std::string("hook/") + kind + "/" + std::to_string(n),
                   best_ns_per_item([&] { hook.refill(); }, [&] { hook.run_hook(*d, n); }, frames));
            report(std::string("reference/") + kind + "/" + std::to_string(n),
                   best_ns_per_item([&] { ref.refill(); }, [&] { ref.run_reference(l, r, n); },
                                    frames));
        }
    }
}

void call_benchmarks(dsp_entry* entry) {
    // Batching spreads the cost of the two counter reads over a thousand calls; the same number is
    // passed as items per call, so the figure is still for one.
    constexpr int calls = 1000;
    for (int alternate = 0; alternate < 2; ++alternate) {
        service_ptr_t<dsp> d = bench::make_instance(entry);
        audio_sample frame[2] = {0.25f, -0.25f};
        bench::view_chunk c;
        bench::one_chunk_list list(&c);
        unsigned k = 0;
        const double ns = best_ns_per_item(
            [] {},
            [&] {
                for (int i = 0; i < calls; ++i) {
                    // With alternate set, k counts 1, 2, 3 and the rate goes 48000, 44100, 48000,
                    // so each run differs in rate from the one before and on_chunk designs both
                    // filters again. Without it the rate stays at 44100.
                    c.point(frame, 1, 2, alternate && (++k & 1) ? 48000 : bench::rate_hz);
                    // remove_by_idx sets the count to zero, so without this a run that dropped the
                    // chunk would leave an empty list for the later ones.
                    list.reset();
                    d->run(&list, metadb_handle_ptr(), 0);
                }
            },
            calls);
        report(alternate ? "run/one_frame_rate_change" : "run/one_frame", ns);
    }
    const bench::preset p(entry->get_guid(), bench::test_level);
    report("instantiate", best_ns_per_item([] {},
                                           [&] {
                                               for (int i = 0; i < calls; ++i) {
                                                   service_ptr_t<dsp> d;
                                                   entry->instantiate(d, p);
                                               }
                                           },
                                           calls));
}

} // namespace

int main(int argc, char** argv) {
    const bool check_only = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check_only) {
        std::fprintf(stderr, "usage: kelvo_bench_dll [--check] DLL\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    // The module stays loaded until the process ends, since entry and the instances made from it
    // run code inside it.
    HMODULE module = LoadLibraryA(path);
    if (!module) {
        std::fprintf(stderr, "cannot load %s\n", path);
        return 2;
    }
    // GetProcAddress's type says nothing of the export's; go through void*.
    auto get_interface = reinterpret_cast<get_interface_fn>(
        reinterpret_cast<void*>(GetProcAddress(module, "foobar2000_get_interface")));
    dsp_entry* entry = get_interface ? bench::find_entry(get_interface(nullptr, module)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "%s: no DSP entry\n", path);
        return 2;
    }
    // Runs in both modes and before any timing. A mismatch does not stop the measurements but
    // makes the exit code 1, while 2 means there was no entry to test.
    const std::string mismatch = bench::check_identical(entry);
    std::printf("identical,%s\n", mismatch.empty() ? "yes" : ("NO: " + mismatch).c_str());
    if (!check_only) {
        std::fflush(stdout);
        stream_benchmarks(entry);
        call_benchmarks(entry);
    }
    return mismatch.empty() ? 0 : 1;
}
