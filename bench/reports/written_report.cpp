/*
 * Writes the full text report and the ratio chart from the results gathered so far. The two
 * outputs are independent: if the table cannot be opened, the chart is still attempted.
 */
#include "bench/chart/bench_chart.h"
#include "bench/reports/report.h"

void WriteReport(const Options& options, const std::vector<const Profile*>& profiles,
                 const std::vector<CellResult>& cells, const SwitchResult& switches, const ShowSafeResults& showSafe) {
    std::string error;
    if (std::FILE* table = std::fopen((options.out + "/table.txt").c_str(), "w")) {
        PrintTable(table, options.gl, cells);
        PrintSwitches(table, switches);
        PrintGoals(table, cells, switches, options.out);
        PrintShowSafe(table, switches, showSafe);
        std::fclose(table);
    }
    std::vector<std::string> labels;
    for (Size s : options.sizes)
        labels.push_back(SizeLabel(s));
    std::vector<ChartSeries> series;
    for (const Profile* p : profiles) {
        ChartSeries s{p->name, {}};
        for (Size size : options.sizes) {
            const CellResult* c = Find(cells, p->name, size.width);
            // A cell without a result adds 0, so each series keeps one value per label: with two
            // of four sizes measured, two ratios and two zeros.
            s.values.push_back(c ? c->ratio : 0.0);
        }
        series.push_back(s);
    }
    if (!WriteRatioChart(options.out + "/ratio.png", labels, series, &error))
        std::fprintf(stderr, "fxbench: %s\n", error.c_str());
}
