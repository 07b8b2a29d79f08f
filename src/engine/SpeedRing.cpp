/*
 * Keeps an eight-slot ring of speed samples. The average always divides by eight, so during the
 * first seven samples the zero slots pull it down.
 */
#include "engine/SpeedRing.h"

#include <cmath>

namespace vexlo {

double roundOneDecimal(double v) { return std::round(v * 10.0) / 10.0; }

double speedSample(double bytes, double elapsedMs) { return bytes / 1024.0 / (elapsedMs / 1000.0); }

double SpeedRing::add(double sample) {
    if (index_ == 8) index_ = 0;
    ring_[index_++] = sample;
    double sum = 0;
    for (double v : ring_) sum += v;
    average_ = roundOneDecimal(sum / 8.0);
    return average_;
}

}  // namespace vexlo
