// Load to ribbon-ready, as Office loads a COM add-in at Excel's start: the
// class object and the object, OnConnection, OnStartupComplete, GetCustomUI,
// OnLoad and the first round of ribbon callbacks. The Excel host
// (excelhost.exe beside the benchmark) loads the add-in from its registration
// and reports that time; the same road for the null add-in (nulladdin.dll,
// every call answered S_OK) is the baseline. The floor add-in
// (flooraddin.dll, bench/floor_addin) has the add-in's ribbon and makes only
// the platform calls that its first round of callbacks requires: the least
// that any add-in doing that work takes.
#pragma once

#include <utility>
#include <string>
#include <vector>

namespace vx::bench {

struct LoadTimes {
    std::vector<double> product;   // milliseconds, one per round
    std::vector<double> floor;     // the floor add-in
    std::vector<double> baseline;  // the null add-in
    // The parts the host reports per round (create, OnConnection, ...,
    // each callback, the host reading the pictures), in milliseconds.
    using Parts = std::vector<std::pair<std::string, double>>;  // in the host's order
    std::vector<Parts> productParts, floorParts, baselineParts;
    std::string error;             // empty when every round went through
};

// Registers what the rounds need (the add-in with regsvr32, the floor and the
// null add-in's classes, the simulator's installation) and removes it again
// afterwards;
// folder holds the host's session and output files.
LoadTimes MeasureLoadToRibbonReady(int rounds, const std::string& folder);

double Median(std::vector<double> values);

}  // namespace vx::bench
