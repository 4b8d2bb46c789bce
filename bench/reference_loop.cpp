// The scalar loop the chunk hook is measured against: one channel's two
// sections after the other's, on locals, as plainly as the filter reads.
// Built without auto-vectorisation (see CMakeLists.txt): it stands for the
// straightforward code, not for what a vectoriser might make of it.
#include "bench_common.h"

namespace bench {

void reference_loop(boost_filter& left, boost_filter& right, audio_sample* data, t_size frames) {
    boost_filter l = left, r = right;
    for (t_size k = 0; k < frames; ++k, data += 2) {
        const double xl = data[0];
        const double la = l.first_b0 * xl + l.first_b1 * l.x1 + l.first_b2 * l.x2 -
                          l.first_a1 * l.first_y1 - l.first_a2 * l.first_y2;
        const double lb = l.second_b0 * xl + l.second_b1 * l.x1 + l.second_b2 * l.x2 -
                          l.second_a1 * l.second_y1 - l.second_a2 * l.second_y2;
        l.x2 = l.x1;
        l.x1 = xl;
        l.first_y2 = l.first_y1;
        l.first_y1 = la;
        l.second_y2 = l.second_y1;
        l.second_y1 = lb;
        data[0] = static_cast<audio_sample>(la + lb);

        const double xr = data[1];
        const double ra = r.first_b0 * xr + r.first_b1 * r.x1 + r.first_b2 * r.x2 -
                          r.first_a1 * r.first_y1 - r.first_a2 * r.first_y2;
        const double rb = r.second_b0 * xr + r.second_b1 * r.x1 + r.second_b2 * r.x2 -
                          r.second_a1 * r.second_y1 - r.second_a2 * r.second_y2;
        r.x2 = r.x1;
        r.x1 = xr;
        r.first_y2 = r.first_y1;
        r.first_y1 = ra;
        r.second_y2 = r.second_y1;
        r.second_y1 = rb;
        data[1] = static_cast<audio_sample>(ra + rb);
    }
    left = l;
    right = r;
}

} // namespace bench
