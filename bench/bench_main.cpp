// The benchmark: node calls per user action for the add-in and for the literal
// reference, side by side, on the same generated block; their results must be
// equal. Growth of the ribbon refresh and of Refresh over four block sizes,
// with fitted exponents; the plot of that growth as SVG.
//
//   vx_bench [--size F] [--svg PATH] [--in-process] [--load-rounds N]
//
// F scales the whole benchmark block (1, the default: V = 1000 variables);
// the targets are judged on the whole block only. Unless --in-process, the
// wall time across the process boundary is measured on a fifth of the block
// served by the simulator program, and the time from loading the add-in to
// its ribbon being ready, against the null add-in, over N rounds (default 5;
// 0 leaves it out) with the Excel host. The exit status is 1 when
// a result of the add-in differs from the reference's, 2 when a target is
// missed (on the whole block), 3 for bad arguments.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "actions.h"
#include "block_generator.h"
#include "cross_process.h"
#include "load_time.h"
#include "controller/text_resources.h"
#include "measure.h"
#include "platform/diagnostics.h"
#include "platform/identities.h"
#include "platform/sim_node.h"
#include "report.h"
#include "uitextres/uitextres_probe.h"
#include "world.h"

namespace vx::bench {
namespace {

struct Options {
    double size = 1.0;
    std::string svg;
    bool crossProcess = true;
    int loadRounds = 5;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            options.size = std::atof(argv[++i]);
            if (options.size <= 0) return false;
        } else if (arg == "--svg" && i + 1 < argc) {
            options.svg = argv[++i];
        } else if (arg == "--in-process") {
            options.crossProcess = false;
        } else if (arg == "--load-rounds" && i + 1 < argc) {
            options.loadRounds = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return true;
}

// The stand-in text library of the build, found as an installation points at
// it; the registry value is taken away again afterwards.
void LoadStandInTexts() {
    const std::string folder = standin::TextLibraryFolder();
    const std::string company = "SOFTWARE\\Korridan";
    const std::string mm = std::string(kRegQuorvexKey) + kRegVersion + kRegMmKey;
    HKEY key = nullptr;
    const bool existed = RegOpenKeyExA(HKEY_LOCAL_MACHINE, company.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
    if (existed) RegCloseKey(key);
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, mm.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    RegSetValueExA(key, kRegValueCommonDir, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
    LoadTextResources();
    if (existed) {
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, mm.c_str(), kRegValueCommonDir);
    } else {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, company.c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, company.c_str());
    }
}

// A folder of this run for the simulator's and the host's files.
std::string ScratchFolder() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "vx_bench_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void RemoveScratchFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string Milliseconds(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, ms >= 100 ? "%.0f" : "%.1f", ms);
    return text;
}

// ---- one run of the user actions on both sides ---------------------------------

struct ActionResult {
    std::string name;
    std::string target;  // which target it is judged by (see UserAction)
    Calls product, reference;
};

struct Run {
    std::vector<ActionResult> actions;
    std::vector<std::string> differences;
};

Run RunActions(const GeneratedBlock& block, sim::NodeRoad road = sim::kDefaultNodeRoad) {
    World product(block, Side::Product, BlockPlace::InProcess, "C:\\blocks\\Calc1.xlsx", road);
    World reference(block, Side::Reference);
    Run run;
    for (const UserAction& action : UserActions(block)) {
        if (action.prepare) {
            action.prepare(product);
            action.prepare(reference);
        }
        ActionResult result{action.name, action.target, Measure([&] { action.act(product); }),
                            Measure([&] { action.act(reference); })};
        run.actions.push_back(result);
        for (const std::string& line : Differences(product.State(), reference.State()))
            run.differences.push_back(std::string("after ") + action.name + ": " + line);
    }
    return run;
}

// ---- growth ----------------------------------------------------------------------

struct GrowthPoint {
    BlockShape shape;
    Calls ribbonProduct, ribbonReference, refreshProduct, refreshReference;
};

GrowthPoint MeasureGrowth(double fraction, std::vector<std::string>& differences) {
    const GeneratedBlock block = GenerateBlock(ShapeAt(fraction), true);
    World product(block, Side::Product);
    World reference(block, Side::Reference);
    product.Attach();
    reference.Attach();
    GrowthPoint point{block.shape, {}, {}, {}, {}};
    point.ribbonProduct = Measure([&] { product.RibbonRefresh(); });
    point.ribbonReference = Measure([&] { reference.RibbonRefresh(); });
    point.refreshProduct = Measure([&] { product.Refresh(); });
    point.refreshReference = Measure([&] { reference.Refresh(); });
    for (const std::string& line : Differences(product.State(), reference.State()))
        differences.push_back("growth, V = " + std::to_string(block.shape.variables) + ": " + line);
    return point;
}

// ---- printing and judging ------------------------------------------------------------

std::string Count(long n) { return n < 0 ? "(tally and log disagree)" : std::to_string(n); }

std::string ShapeText(const BlockShape& s) {
    return "V = " + std::to_string(s.variables) + ", N = " + std::to_string(s.bound) + ", R = " +
           std::to_string(s.reads) + ", W = " + std::to_string(s.writes) + ", S = " + std::to_string(s.scales);
}

void PrintOperations(const Run& run) {
    std::vector<std::string> header = {"action", "side"};
    for (std::string_view op : kOperations) header.emplace_back(op);
    header.push_back("total");
    header.push_back("repeats");
    std::vector<std::vector<std::string>> rows;
    for (const ActionResult& a : run.actions) {
        for (int side = 0; side < 2; ++side) {
            const Calls& c = side == 0 ? a.product : a.reference;
            std::vector<std::string> row = {side == 0 ? a.name : "", side == 0 ? "product" : "reference"};
            for (long n : c.byOperation) row.push_back(n ? std::to_string(n) : "");
            row.push_back(Count(c.total));
            row.push_back(std::to_string(c.repeats));
            rows.push_back(row);
        }
    }
    std::printf("%s\n", MarkdownTable(header, rows).c_str());
}

}  // namespace

int Main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: vx_bench [--size F] [--svg PATH] [--in-process] [--load-rounds N]\n");
        return 3;
    }
    SetDebugSink([](std::string_view) {});
    SetMessageBoxHandler([](HWND, std::string_view, std::string_view, UINT) { return IDOK; });
    LoadStandInTexts();
    const bool judged = options.size == 1.0;
    std::vector<std::string> differences;

    // ---- node calls: the user actions on the benchmark block, with absent
    // items answered by no node (the table) and by a failure code, and by the
    // other road of fetching elements (the same results from the same calls).
    const GeneratedBlock block = GenerateBlock(ShapeAt(options.size), true);
    const Run run = RunActions(block);
    differences = run.differences;
    for (const std::string& line : RunActions(GenerateBlock(ShapeAt(options.size), false)).differences)
        differences.push_back("absent items as failures, " + line);
    const sim::NodeRoad road = sim::kDefaultNodeRoad;
    const sim::NodeRoad other = road == sim::NodeRoad::Vtable ? sim::NodeRoad::Dispatch : sim::NodeRoad::Vtable;
    const Run otherRun = RunActions(block, other);
    const std::string otherName = other == sim::NodeRoad::Dispatch ? "dispatch road, " : "vtable road, ";
    for (const std::string& line : otherRun.differences) differences.push_back(otherName + line);
    for (size_t i = 0; i < run.actions.size(); ++i) {
        const Calls& dispatched = road == sim::NodeRoad::Dispatch ? run.actions[i].product : otherRun.actions[i].product;
        if (otherRun.actions[i].product.byOperation != run.actions[i].product.byOperation)
            differences.push_back(otherName + run.actions[i].name + ": other node calls");
        else if (std::string(run.actions[i].target) == "ribbon" && dispatched.invokes == 0)
            differences.push_back(run.actions[i].name + ": the dispatch road was not taken");
    }

    // ---- growth
    std::vector<GrowthPoint> growth;
    for (double f : {0.1, 0.2, 0.5, 1.0}) growth.push_back(MeasureGrowth(f * options.size, differences));
    std::vector<double> v, ribbonP, ribbonR, refreshP, refreshR;
    for (const GrowthPoint& g : growth) {
        v.push_back(g.shape.variables);
        ribbonP.push_back(g.ribbonProduct.total);
        ribbonR.push_back(g.ribbonReference.total);
        refreshP.push_back(g.refreshProduct.total);
        refreshR.push_back(g.refreshReference.total);
    }

    // ---- wall time across the process boundary, on a fifth of the block:
    // the add-in by each road of fetching elements, and the reference.
    const GeneratedBlock fifth = GenerateBlock(ShapeAt(0.2 * options.size), true);
    const std::vector<UserAction> actions = UserActions(fifth);
    TimedRun wall[3];  // the add-in by the vtable road, by the dispatch road, the reference
    std::string wallError = options.crossProcess ? "" : "not asked for (--in-process)";
    LoadTimes load;
    if (options.crossProcess) {
        const std::string folder = ScratchFolder();
        {
            MarshallingLibraries libraries;
            wallError = libraries.Error();
            const std::pair<Side, sim::NodeRoad> sides[] = {{Side::Product, sim::NodeRoad::Vtable},
                                                            {Side::Product, sim::NodeRoad::Dispatch},
                                                            {Side::Reference, sim::NodeRoad::Vtable}};
            for (size_t i = 0; i < 3 && wallError.empty(); ++i) {
                wall[i] = RunAcrossProcesses(fifth, sides[i].first, sides[i].second, folder);
                wallError = wall[i].error;
            }
        }
        if (wallError.empty()) {
            for (size_t i = 0; i < 2; ++i)
                for (const std::string& line : Differences(wall[i].state, wall[2].state))
                    differences.push_back(std::string("across processes, ") + (i ? "dispatch" : "vtable") +
                                          " road: " + line);
        }
        if (options.loadRounds > 0) load = MeasureLoadToRibbonReady(options.loadRounds, folder);
        RemoveScratchFolder(folder);
    }
    const size_t chosen = road == sim::NodeRoad::Dispatch ? 1 : 0;

    // ---- the tables
    std::printf("# Node calls per user action\n\nBlock: %s; absent items answered by no node.\n\n",
                ShapeText(block.shape).c_str());
    PrintOperations(run);
    {
        std::vector<std::vector<std::string>> rows;
        for (const GrowthPoint& g : growth)
            rows.push_back({std::to_string(g.shape.variables), std::to_string(g.shape.bound),
                            std::to_string(g.shape.reads), std::to_string(g.shape.writes),
                            std::to_string(g.shape.scales), Count(g.ribbonProduct.total),
                            Count(g.ribbonReference.total), Count(g.refreshProduct.total),
                            Count(g.refreshReference.total)});
        rows.push_back({"fitted exponent", "", "", "", "", Ratio(FitExponent(v, ribbonP)),
                        Ratio(FitExponent(v, ribbonR)), Ratio(FitExponent(v, refreshP)),
                        Ratio(FitExponent(v, refreshR))});
        rows.push_back({"calls per variable", "", "", "", "", Ratio(FitLine(v, ribbonP).slope),
                        Ratio(FitLine(v, ribbonR).slope), "", ""});
        std::printf("# Growth\n\nNode calls of the ribbon refresh and of Refresh; every size keeps the block's "
                    "proportions.\n\n%s\n",
                    MarkdownTable({"V", "N", "R", "W", "S", "ribbon refresh, product", "ribbon refresh, reference",
                                   "Refresh, product", "Refresh, reference"},
                                  rows)
                        .c_str());
    }
    std::printf("# Wall time across the process boundary\n\n");
    if (!wallError.empty()) {
        std::printf("Not measured: %s\n\n", wallError.c_str());
    } else {
        std::vector<std::vector<std::string>> rows;
        for (size_t i = 0; i < actions.size(); ++i)
            rows.push_back({actions[i].name, Milliseconds(wall[0].ms[i]), Milliseconds(wall[1].ms[i]),
                            Milliseconds(wall[2].ms[i]), wall[2].ms[i] > 0 ? Ratio(wall[chosen].ms[i] / wall[2].ms[i]) : ""});
        std::printf("Block: %s, served by simulator.exe from its own process; milliseconds per action, one run "
                    "each. The add-in fetches list elements by the %s road.\n\n%s\n",
                    ShapeText(fifth.shape).c_str(), chosen ? "dispatch" : "vtable",
                    MarkdownTable({"action", "product, vtable road", "product, dispatch road", "reference",
                                   "product / reference"},
                                  rows)
                        .c_str());
    }
    const bool loadMeasured = options.crossProcess && options.loadRounds > 0 && load.error.empty();
    if (options.crossProcess && options.loadRounds > 0) {
        std::printf("# Load to ribbon-ready\n\n");
        if (!load.error.empty()) {
            std::printf("Not measured: %s\n\n", load.error.c_str());
        } else {
            std::vector<std::vector<std::string>> rows;
            for (size_t i = 0; i < load.product.size(); ++i)
                rows.push_back({std::to_string(i + 1), Milliseconds(load.product[i]), Milliseconds(load.baseline[i])});
            rows.push_back({"median", Milliseconds(Median(load.product)), Milliseconds(Median(load.baseline))});
            std::printf("The Excel host loads the add-in as Office does at start-up (class object, OnConnection, "
                        "OnStartupComplete, GetCustomUI, OnLoad, the first callbacks); the baseline is the null "
                        "add-in, which answers every call with S_OK. Milliseconds per load.\n\n%s\n",
                        MarkdownTable({"round", "add-in", "null add-in"}, rows).c_str());
        }
    }

    // ---- the targets
    bool missed = false;
    {
        std::vector<std::vector<std::string>> rows;
        auto judge = [&](const std::string& what, const std::string& target, const std::string& value, bool met) {
            if (judged && !met) missed = true;
            rows.push_back({what, target, value, judged ? (met ? "met" : "MISSED") : "not judged at this size"});
        };
        const double perVariable = FitLine(v, ribbonP).slope;
        judge("ribbon refresh: node calls per variable", "<= 3 (reference " + Ratio(FitLine(v, ribbonR).slope) + ")",
              Ratio(perVariable), perVariable <= 3.0);
        for (const ActionResult& a : run.actions) {
            if (std::string(a.target) != "refresh") continue;
            const double ratio = static_cast<double>(a.product.total) / a.reference.total;
            judge("Refresh: product / reference", "<= 0.05", Ratio(ratio), ratio <= 0.05);
        }
        const double exponent = FitExponent(v, refreshP);
        judge("Refresh: fitted exponent", "<= 1.1 (reference " + Ratio(FitExponent(v, refreshR)) + ")",
              Ratio(exponent), exponent <= 1.1);
        for (size_t i = 0; i < actions.size() && options.crossProcess; ++i) {
            const std::string kind = actions[i].target;
            if (kind != "ribbon" && kind != "refresh") continue;
            const std::string what = std::string(actions[i].name) + ": wall time across processes, product / reference";
            if (!wallError.empty()) {
                judge(what, "<= 0.15", "not measured", false);
                continue;
            }
            const double ratio = wall[chosen].ms[i] / wall[2].ms[i];
            judge(what, "<= 0.15", Ratio(ratio), ratio <= 0.15);
        }
        // At most the reference's calls; at most half of them where the
        // reference repeats lookups, taken as: at least half of its calls
        // repeat a lookup made earlier in the same action.
        for (const ActionResult& a : run.actions) {
            if (std::string(a.target) != "single") continue;
            const bool repeats = a.reference.total > 0 && 2 * a.reference.repeats >= a.reference.total;
            const double bound = repeats ? 0.5 : 1.0;
            const double ratio = a.reference.total ? static_cast<double>(a.product.total) / a.reference.total : 0.0;
            judge(a.name + ": product / reference",
                  std::string(repeats ? "<= 0.5" : "<= 1") + " (reference repeats " +
                      std::to_string(a.reference.repeats) + " of " + std::to_string(a.reference.total) + ")",
                  a.reference.total ? Ratio(ratio) : "0 / 0", a.product.total <= bound * a.reference.total);
        }
        if (options.crossProcess && options.loadRounds > 0) {
            if (!loadMeasured) {
                judge("load to ribbon-ready: add-in / null add-in", "<= 1.5", "not measured", false);
            } else {
                const double ratio = Median(load.product) / Median(load.baseline);
                judge("load to ribbon-ready: add-in / null add-in (medians)", "<= 1.5", Ratio(ratio), ratio <= 1.5);
            }
        }
        // Read once: no action of the add-in asks the same object the same
        // thing twice.
        long repeated = 0;
        std::string where;
        for (const ActionResult& a : run.actions) {
            repeated += a.product.repeats;
            if (a.product.repeats) where += (where.empty() ? " (" : ", ") + a.name;
        }
        if (!where.empty()) where += ")";
        judge("repeated lookups of the product, all actions", "0", std::to_string(repeated) + where, repeated == 0);
        std::printf("# Targets\n\n%s\n", MarkdownTable({"what", "target", "measured", "verdict"}, rows).c_str());
    }

    if (!options.svg.empty()) {
        const std::vector<Series> series = {
            {"Refresh, reference", "#c0392b", true, v, refreshR},
            {"Refresh, product", "#c0392b", false, v, refreshP},
            {"ribbon refresh, reference", "#2c6fbb", true, v, ribbonR},
            {"ribbon refresh, product", "#2c6fbb", false, v, ribbonP},
        };
        std::ofstream out(options.svg, std::ios::binary);
        out << GrowthSvg("Node calls against block size", "variables in the block (V; N, R, W, S in proportion)",
                         series);
        if (!out) std::fprintf(stderr, "cannot write %s\n", options.svg.c_str());
    }

    if (!differences.empty()) {
        std::printf("# Results differ\n\n");
        for (const std::string& line : differences) std::printf("- %s\n", line.c_str());
        return 1;
    }
    std::printf("The add-in's results equal the reference's after every action: at every size, with absent items "
                "answered by no node and by a failure code, by both roads of fetching elements (vtable and "
                "IDispatch) from the same node calls%s.\n",
                wallError.empty() ? ", and across the process boundary" : "");
    return missed ? 2 : 0;
}

}  // namespace vx::bench

int main(int argc, char** argv) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 4;
    const int status = vx::bench::Main(argc, argv);
    CoUninitialize();
    return status;
}
