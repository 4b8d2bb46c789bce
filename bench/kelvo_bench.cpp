// Native benchmarks (Google Benchmark), the component linked in and driven
// through the host contract, as the player drives it. Each figure is per item:
// per stereo frame for the streams, per call for retune and instantiate.
// tools/bench turns them into one table with the ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "bench_common.h"
#include "host/module.h"

namespace {

dsp_entry* entry() {
    static dsp_entry* e = bench::find_entry(foobar2000_get_interface(nullptr, nullptr));
    return e;
}

// One iteration is one pass over the work buffer; the refill between passes
// is not timed.
template <class Pass> void timed_passes(benchmark::State& state, bench::stream& s, Pass pass) {
    for (auto _ : state) {
        s.refill();
        const auto start = std::chrono::steady_clock::now();
        pass();
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    benchmark::DoNotOptimize(s.output().data());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.frames()));
}

std::vector<audio_sample> input(bool silence) {
    return silence ? std::vector<audio_sample>(2 * bench::pass_frames, 0)
                   : bench::music(bench::pass_frames);
}

enum class side { hook, reference };

// Both sides of the ratio start from the same state: the instance and the
// reference filters are primed together, and each pass runs one of them.
void chunk_pass(benchmark::State& state, side which, bool silence) {
    const t_size n = static_cast<t_size>(state.range(0));
    service_ptr_t<dsp> d = bench::make_instance(entry());
    boost_filter l = bench::reference_filter(), r = l;
    if (silence)
        bench::prime_with_silence(*d, l, r);
    bench::stream s(input(silence));
    if (which == side::hook)
        timed_passes(state, s, [&] { s.run_hook(*d, n); });
    else
        timed_passes(state, s, [&] { s.run_reference(l, r, n); });
}

// One-frame chunks, each at the same rate or at alternating rates: every
// change of rate redesigns both filters, so the difference of the two is the
// cost of a retune (two designs) as the hook pays it.
void one_frame_runs(benchmark::State& state, bool alternate) {
    service_ptr_t<dsp> d = bench::make_instance(entry());
    audio_sample frame[2] = {0.25f, -0.25f};
    bench::view_chunk c;
    bench::one_chunk_list list(&c);
    unsigned k = 0;
    for (auto _ : state) {
        c.point(frame, 1, 2, alternate && (++k & 1) ? 48000 : bench::rate_hz);
        list.reset();
        d->run(&list, metadb_handle_ptr(), 0);
    }
    benchmark::DoNotOptimize(frame);
    state.SetItemsProcessed(state.iterations());
}

void design_pair(benchmark::State& state) {
    boost_filter l{}, r{};
    double cutoff = 1000;
    for (auto _ : state) {
        boost_filter_design_boost(l, cutoff, bench::rate_hz);
        boost_filter_design_boost(r, cutoff, bench::rate_hz);
        benchmark::DoNotOptimize(l);
        benchmark::DoNotOptimize(r);
        cutoff = cutoff < 20000 ? cutoff + 100 : 1000;
    }
    state.SetItemsProcessed(state.iterations());
}

void instantiate(benchmark::State& state) {
    dsp_entry* e = entry();
    const bench::preset p(e->get_guid(), bench::test_level);
    for (auto _ : state) {
        service_ptr_t<dsp> d;
        e->instantiate(d, p);
        benchmark::DoNotOptimize(d.get());
    }
    state.SetItemsProcessed(state.iterations());
}

double minimum(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

void register_all() {
    const auto sizes = [](benchmark::internal::Benchmark* b) {
        for (t_size n : bench::chunk_sizes)
            b->Arg(static_cast<int64_t>(n));
        b->UseManualTime()->ComputeStatistics("min", minimum);
    };
    sizes(benchmark::RegisterBenchmark("hook/music", chunk_pass, side::hook, false));
    sizes(benchmark::RegisterBenchmark("reference/music", chunk_pass, side::reference, false));
    sizes(benchmark::RegisterBenchmark("hook/silence", chunk_pass, side::hook, true));
    sizes(benchmark::RegisterBenchmark("reference/silence", chunk_pass, side::reference, true));
    benchmark::RegisterBenchmark("run/one_frame", one_frame_runs, false)
        ->ComputeStatistics("min", minimum);
    benchmark::RegisterBenchmark("run/one_frame_rate_change", one_frame_runs, true)
        ->ComputeStatistics("min", minimum);
    benchmark::RegisterBenchmark("design_pair", design_pair)->ComputeStatistics("min", minimum);
    benchmark::RegisterBenchmark("instantiate", instantiate)->ComputeStatistics("min", minimum);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::string mismatch = bench::check_identical(entry());
    std::printf("identical,%s\n", mismatch.empty() ? "yes" : ("NO: " + mismatch).c_str());
    std::printf("pass_frames,%u\n", static_cast<unsigned>(bench::pass_frames));
    std::fflush(stdout);
    register_all();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return mismatch.empty() ? 0 : 1;
}
