#pragma once
// One row of the thread list: a worker's slot number, what it does, its
// speed and progress, the server in use, and whether the user disabled it.
#include <string>

namespace vexlo {

struct ThreadRow {
    std::string Number;
    std::string Action;
    std::string Description;
    std::string Speed = "-1";    // kB/s with one decimal; "-1" shows nothing
    std::string Percent = "-1";  // "-1": no bar
    std::string ServerLabel;
    bool Disabled = false;

    // Column "Status": Speed + " kB/s", empty for "-1".
    std::string statusText() const;
    // The bar's percent, or -1 when the row has no bar (not a number or below 0).
    int barPercent() const;
};

// Speed in kB/s as a row shows it: one decimal.
std::string formatRowSpeed(double kBps);

// Width of the filled part of a bar whose inner rectangle is innerWidth pixels.
int barFillWidth(int innerWidth, int percent);

}  // namespace vexlo
