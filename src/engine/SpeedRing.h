#pragma once
// The average of the last eight one-second speed samples, in kB/s.
namespace vexlo {

class SpeedRing {
public:
    // Stores a sample (kB/s) and returns the new average, rounded to one decimal.
    double add(double sample);
    double average() const { return average_; }

private:
    double ring_[8] = {};
    int index_ = 0;
    double average_ = 0;
};

// bytes received over elapsedMs as kB/s.
double speedSample(double bytes, double elapsedMs);
double roundOneDecimal(double v);

}  // namespace vexlo
