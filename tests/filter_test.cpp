// The boost filter against the reference numbers of its design.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "filter/boost_filter.h"

namespace {

constexpr double pi = 3.14159265358979323846;

// The filter is value-initialised before it is designed, so each call hands back an independent
// filter with silent histories.
boost_filter reference_design() {
    boost_filter f{};
    boost_filter_design_boost(f, 10000.0, 44100.0);
    return f;
}

// The tolerance is relative: the reference numbers carry ten significant digits, so their rounding
// is at most 5e-10 of the value and fits within 1e-9. An expected value of 0 would leave no
// tolerance at all.
void expect_close(double actual, double expected, double relative = 1e-9) {
    EXPECT_NEAR(actual, expected, std::fabs(expected) * relative) << "expected " << expected;
}

// The filter is taken by reference and its histories advance, so a second call continues where the
// first stopped unless the filter is designed again in between.
std::vector<double> run(boost_filter& f, const std::vector<double>& in) {
    std::vector<double> out;
    for (double x : in)
        out.push_back(boost_filter_process(f, x));
    return out;
}

// Evaluates the transfer function on the unit circle, with z1 as a delay of one sample and z2 as a
// delay of two. It reads only coefficients, so the histories don't matter.
double magnitude(const boost_filter& f, double hz, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * pi * hz / rate);
    const std::complex<double> z2 = z1 * z1;
    auto h = [&](double b0, double b1, double b2, double a1, double a2) {
        return (b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    };
    // The sections run in parallel, so their complex responses are added before taking the
    // absolute value; adding magnitudes would lose the phase between them. At 0 Hz the reference
    // design gives 1.1 + 1.4 = 2.5.
    return std::abs(h(f.first_b0, f.first_b1, f.first_b2, f.first_a1, f.first_a2) +
                    h(f.second_b0, f.second_b1, f.second_b2, f.second_a1, f.second_a2));
}

TEST(BoostFilter, ReferenceDesignStoresNormalisedCoefficients) {
    const boost_filter f = reference_design();
    expect_close(f.first_a1, -0.1301198973);
    expect_close(f.first_a2, -0.1058232606);
    expect_close(f.first_b0, 0.2101156316);
    expect_close(f.first_b1, 0.4202312631);
    EXPECT_EQ(f.first_b2, f.first_b0);
    expect_close(f.second_a1, -1.444050604);
    expect_close(f.second_a2, 0.4776675460);
    expect_close(f.second_b0, 0.01176592967);
    expect_close(f.second_b1, 0.02353185933);
    EXPECT_EQ(f.second_b2, f.second_b0);
    EXPECT_EQ(f.x1 + f.x2 + f.first_y1 + f.first_y2 + f.second_y1 + f.second_y2, 0.0);
}

TEST(BoostFilter, ImpulseAndStepResponses) {
    boost_filter f = reference_design();
    const auto impulse = run(f, {1, 0, 0, 0, 0, 0});
    // The first value is the sum of both b0 coefficients, 0.21011563 + 0.01176593 = 0.22188156.
    const double expected_impulse[] = {0.2218815612, 0.4880939447, 0.3552509145,
                                       0.1591940816, 0.1178344702, 0.08884887169};
    for (int i = 0; i < 6; ++i)
        expect_close(impulse[i], expected_impulse[i]);

    // Designing again clears the impulse's remainder. The step values are running sums of the
    // impulse response: 0.2218815612 + 0.4880939447 = 0.7099755059.
    f = reference_design();
    const auto step = run(f, std::vector<double>(400, 1.0));
    const double expected_step[] = {0.2218815612, 0.7099755059, 1.065226420, 1.224420502};
    for (int i = 0; i < 4; ++i)
        expect_close(step[i], expected_step[i]);
    for (size_t i = 1; i < step.size(); ++i)
        EXPECT_LE(step[i], 2.5) << i; // no overshoot
    // Pins the settling time from both sides. The slowest pole, about 0.931 from second_a1 and
    // second_a2, shrinks the error by some 7% a sample, so a small change in it moves the crossing
    // away from 296.
    EXPECT_GT(std::fabs(step[295] - 2.5), 1e-9);
    for (size_t i = 296; i < step.size(); ++i)
        EXPECT_LT(std::fabs(step[i] - 2.5), 1e-9) << i;
}

TEST(BoostFilter, MagnitudeResponseOfTheReferenceDesign) {
    const boost_filter f = reference_design();
    const struct {
        double hz, gain;
    } table[] = {{20, 2.498},   {100, 2.461},   {1000, 1.459},  {1500, 1.257},
                 {5000, 0.833}, {10000, 0.448}, {20000, 0.0175}};
    for (const auto& row : table)
        EXPECT_NEAR(magnitude(f, row.hz, 44100), row.gain, row.gain * 2e-3) << row.hz << " Hz";
}

TEST(BoostFilter, MeasuredMagnitudeMatchesTheDesign) {
    // A sine through the run, measured after it settles, agrees with the
    // transfer function: the run really is the designed filter.
    for (double hz : {100.0, 1500.0, 10000.0}) {
        boost_filter f = reference_design();
        double peak = 0;
        for (int n = 0; n < 44100; ++n) {
            const double y = boost_filter_process(f, std::sin(2 * pi * hz * n / 44100.0));
            // Half a second is skipped so that the starting transient, gone after about 300
            // samples, cannot set the peak. The peak is taken at sample points only, which can
            // miss the crest slightly: 1500 Hz meets 147 distinct phases, a loss of about 0.02% at
            // worst.
            if (n > 22050)
                peak = std::max(peak, std::fabs(y));
        }
        EXPECT_NEAR(peak, magnitude(reference_design(), hz, 44100), 2e-3) << hz;
    }
}

// Alternating 1 and -1 is a tone at half the rate. With b1 = 2 * b0 and b2 = b0, each section's
// numerator there is b0 - b1 + b2 = 0, so only the starting transient comes out and it must die
// away.
TEST(BoostFilter, HalfRateToneDecays) {
    for (double cutoff : {1000.0, 10000.0, 20000.0}) {
        boost_filter f{};
        boost_filter_design_boost(f, cutoff, 44100);
        double y = 0;
        for (int n = 0; n < 4000; ++n)
            y = boost_filter_process(f, n % 2 ? -1.0 : 1.0);
        EXPECT_LT(std::fabs(y), 1e-6) << cutoff;
    }
}

TEST(BoostFilter, CutoffAboveHalfRateIsDesignedAtHalfRate) {
    const struct { double cutoff, rate; } cases[] = {{20000, 32000}, {25500, 44100}, {1e9, 48000}};
    for (const auto& c : cases) {
        boost_filter above{}, at{};
        boost_filter_design_boost(above, c.cutoff, c.rate);
        boost_filter_design_boost(at, c.rate / 2, c.rate);
        EXPECT_EQ(above.first_b0, at.first_b0);
        EXPECT_EQ(above.first_a1, at.first_a1);
        EXPECT_EQ(above.first_a2, at.first_a2);
        // At half the rate the denominator becomes (1 + z1)^2, the same shape as the numerator,
        // and the two cancel to a plain gain of 1.1. The tolerance allows for rounding in the
        // design.
        EXPECT_NEAR(above.first_a1, 2.0, 1e-12);
        EXPECT_NEAR(above.first_a2, 1.0, 1e-12);
        EXPECT_NEAR(above.first_b0, 1.1, 1e-12);

        // The first section alone passes the band: gain, then (almost) nothing.
        boost_filter first_only = above;
        // Zeroing the second section's coefficients removes its share of the sum, leaving the
        // first section's output alone.
        first_only.second_b0 = first_only.second_b1 = first_only.second_b2 = 0;
        first_only.second_a1 = first_only.second_a2 = 0;
        EXPECT_NEAR(boost_filter_process(first_only, 1.0), 1.1, 1e-12);
        for (int n = 1; n < 1000; ++n)
            EXPECT_LT(std::fabs(boost_filter_process(first_only, 0.0)), 1e-12);
    }
}

TEST(BoostFilter, CutoffAtOrBelowZeroSilencesTheFirstSection) {
    for (double cutoff : {0.0, -500.0}) {
        boost_filter f{};
        boost_filter_design_boost(f, cutoff, 44100);
        EXPECT_EQ(f.first_b0, 0.0);
        EXPECT_EQ(f.first_b1, 0.0);
        EXPECT_EQ(f.first_b2, 0.0);
        // This denominator is a double pole at z = 1, which does not decay. The output stays at
        // zero because the numerator is zero and the histories start at zero, so the step settles
        // at the second section's 1.4.
        EXPECT_EQ(f.first_a1, -2.0);
        EXPECT_EQ(f.first_a2, 1.0);
        const auto out = run(f, std::vector<double>(2000, 1.0));
        EXPECT_NEAR(out.back(), 1.4, 1e-9);
    }
}

TEST(BoostFilter, DegenerateDesignsStayFinite) {
    // Q at or below 0 mutes its section; a rate of 0 designs as at 0 Hz.
    const struct {
        // With the first section muted only the second's gain of 1.4 remains; with a rate of 0
        // both sections are silent, hence 0.0.
        double q, rate;
        double settles_at;
    } cases[] = {{0.0, 44100, 1.4}, {-1.0, 44100, 1.4}, {0.4, 0, 0.0}};
    for (const auto& c : cases) {
        boost_filter f{};
        boost_filter_design(f, 10000, c.q, 1.1, 1500, 0.3, 1.4, c.rate);
        // The walk relies on the ten coefficients and six histories lying in a row as doubles,
        // with first_a1 in front.
        const double* fields = &f.first_a1;
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite(fields[i])) << i;
        const auto out = run(f, std::vector<double>(2000, 1.0));
        EXPECT_NEAR(out.back(), c.settles_at, 1e-9) << c.q << " " << c.rate;
    }
}

TEST(BoostFilter, RedesignRestartsFromSilence) {
    boost_filter f = reference_design();
    // The output is dropped; this run only fills the histories, so that a redesign which kept them
    // would show in the exact comparison below.
    run(f, {0.5, -0.25, 1.0, 0.75});
    boost_filter_design_boost(f, 10000.0, 44100.0);
    boost_filter fresh = reference_design();
    const std::vector<double> in = {1, 0.3, -0.2, 0.9, 0};
    EXPECT_EQ(run(f, in), run(fresh, in));
}

TEST(BoostFilter, HistoryFinitenessAndClearing) {
    boost_filter f = reference_design();
    boost_filter_process(f, 0.5);
    EXPECT_TRUE(boost_filter_history_finite(f));
    // One NaN sample enters the input history and, through the feedback, the output histories too,
    // where later finite input would not flush it out. Clearing is what lets the filter recover.
    boost_filter_process(f, NAN);
    EXPECT_FALSE(boost_filter_history_finite(f));
    boost_filter_clear_history(f);
    EXPECT_TRUE(boost_filter_history_finite(f));
    EXPECT_EQ(f.first_b0, reference_design().first_b0); // coefficients kept
}

} // namespace
