#pragma once
// The benchmark's chart: cost ratio against output size, one line per profile.
#include <string>
#include <vector>

struct ChartSeries {
    std::string name;
    std::vector<double> values;   // one per size label; not positive means not measured
};

// Draws the series over the size labels (evenly spaced) with a linear ratio axis from 0, and writes a PNG.
bool WriteRatioChart(const std::string& path, const std::vector<std::string>& sizeLabels,
                     const std::vector<ChartSeries>& series, std::string* error);
