// The benchmark: round trips per user action for the add-in and for the
// literal reference, side by side, with the action's floor, on the same
// generated block, for each shape of block; their results must be equal.
// Growth of the ribbon refresh and of Refresh over four block sizes, with
// fitted exponents; the plot of that growth as SVG.
//
//   vx_bench [--size F] [--shape NAME]... [--svg PATH] [--in-process] [--load-rounds N]
//
// F scales the whole benchmark block (1, the default); the targets are
// judged on the whole block only. --shape picks shapes (today, vectors,
// cases, names, small; all unless given). Unless --in-process, on today's
// shape the wall time across the process boundary is measured on a fifth of
// the block served by the simulator program, and the time from loading the
// add-in to its ribbon being ready, against the null add-in, over N rounds
// (default 11; 0 leaves it out) with the Excel host. The exit status is 1
// when a result of the add-in differs from the reference's, 2 when a target
// is missed (on the whole block), 3 for bad arguments.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "actions.h"
#include "block_generator.h"
#include "cross_process.h"
#include "floor.h"
#include "load_time.h"
#include "controller/text_resources.h"
#include "measure.h"
#include "node_road.h"
#include "platform/diagnostics.h"
#include "platform/registry_key.h"
#include "platform/identities.h"
#include "report.h"
#include "uitextres/uitextres_probe.h"
#include "world.h"

namespace vx::bench {
namespace {

struct Options {
    double size = 1.0;
    std::vector<ShapeKind> shapes;
    std::string svg;
    bool crossProcess = true;
    int loadRounds = 11;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            options.size = std::atof(argv[++i]);
            if (options.size <= 0) return false;
        } else if (arg == "--shape" && i + 1 < argc) {
            const std::optional<ShapeKind> kind = ShapeFromName(argv[++i]);
            if (!kind) return false;
            options.shapes.push_back(*kind);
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
    if (options.shapes.empty()) options.shapes.assign(std::begin(kAllShapes), std::end(kAllShapes));
    return true;
}

// The stand-in text library of the build, found as an installation points at
// it; the registry value is taken away again afterwards.
void LoadStandInTexts() {
    const std::string folder = standin::TextLibraryFolder();
    const std::string company = "SOFTWARE\\Korridan";
    const std::string mm = std::string(kRegQuorvexKey) + kRegVersion + kRegMmKey;
    RegKey key;
    const bool existed = key.Open(HKEY_LOCAL_MACHINE, company.c_str(), KEY_READ) == ERROR_SUCCESS;
    if (key.Create(HKEY_LOCAL_MACHINE, mm.c_str(), KEY_WRITE) != ERROR_SUCCESS) return;
    RegSetValueExA(key.Get(), kRegValueCommonDir, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    key.Close();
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
    long floor = 0;
};

struct Run {
    std::vector<ActionResult> actions;
    std::vector<std::string> differences;
};

Run RunActions(const GeneratedBlock& block, NodeRoad road = DefaultNodeRoad()) {
    World product(block, Side::Product, BlockPlace::InProcess, "C:\\blocks\\Calc1.xlsx", road);
    World reference(block, Side::Reference);
    Run run;
    for (const UserAction& action : UserActions(block)) {
        if (action.prepare) {
            action.prepare(product);
            action.prepare(reference);
        }
        const std::vector<std::string> labels = reference.Tree().List(kSimInputVarType).Labels();
        ActionResult result{action.name, action.target, Measure([&] { action.act(product); }),
                            Measure([&] { action.act(reference); }), 0};
        result.floor = FloorOf({&result.reference.log, &reference.Tree(), labels, action.keepsTypeList});
        result.product.log.clear();
        result.reference.log.clear();
        run.actions.push_back(std::move(result));
        for (const std::string& line : Differences(product.State(), reference.State()))
            run.differences.push_back(std::string("after ") + action.name + ": " + line);
    }
    return run;
}

// ---- one shape: the table's run and the runs that must give the same results ----

struct ShapeRun {
    std::string title;  // the shape, and how its simulator compares names
    BlockShape shape;
    Run run;
};

// The table's run (absent items answered by no node), then the same with
// absent items answered by a failure code, and by the other road of fetching
// elements (the same results from the same calls).
ShapeRun RunShape(ShapeKind kind, double size, Lookups lookups, std::vector<std::string>& differences) {
    const std::string title = std::string(ShapeName(kind)) + (lookups == Lookups::IgnoringCase ? ", lookups ignoring case" : "");
    const GeneratedBlock block = GenerateBlock(ShapeAt(kind, size), true, lookups);
    ShapeRun shape{title, block.shape, RunActions(block)};
    for (const std::string& line : shape.run.differences) differences.push_back(title + ": " + line);
    for (const std::string& line : RunActions(GenerateBlock(ShapeAt(kind, size), false, lookups)).differences)
        differences.push_back(title + ", absent items as failures: " + line);
    const NodeRoad road = DefaultNodeRoad();
    const NodeRoad other = OtherRoad(road);
    const Run otherRun = RunActions(block, other);
    const std::string otherName = title + ", " + RoadName(other) + " road, ";
    for (const std::string& line : otherRun.differences) differences.push_back(otherName + line);
    for (size_t i = 0; i < shape.run.actions.size(); ++i) {
        const ActionResult& chosen = shape.run.actions[i];
        const Calls& dispatched = road == NodeRoad::Dispatch ? chosen.product : otherRun.actions[i].product;
        if (otherRun.actions[i].product.byOperation != chosen.product.byOperation)
            differences.push_back(otherName + chosen.name + ": other node calls");
        else if (chosen.target == "ribbon" && dispatched.invokes == 0)
            differences.push_back(title + ", " + chosen.name + ": the dispatch road was not taken");
    }
    return shape;
}

// ---- growth ----------------------------------------------------------------------

struct GrowthPoint {
    BlockShape shape;
    Calls ribbonProduct, ribbonReference, refreshProduct, refreshReference;
};

GrowthPoint MeasureGrowth(double fraction, std::vector<std::string>& differences) {
    const GeneratedBlock block = GenerateBlock(ShapeAt(ShapeKind::Today, fraction), true);
    World product(block, Side::Product);
    World reference(block, Side::Reference);
    product.Attach();
    reference.Attach();
    GrowthPoint point{block.shape, {}, {}, {}, {}};
    point.ribbonProduct = Measure([&] { product.RibbonRefresh(); });
    point.ribbonReference = Measure([&] { reference.RibbonRefresh(); });
    point.refreshProduct = Measure([&] { product.Refresh(); });
    point.refreshReference = Measure([&] { reference.Refresh(); });
    for (Calls* calls : {&point.ribbonProduct, &point.ribbonReference, &point.refreshProduct, &point.refreshReference})
        calls->log.clear();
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

void PrintFloors(const Run& run) {
    std::vector<std::vector<std::string>> rows;
    for (const ActionResult& a : run.actions) {
        const long over = a.product.total - a.floor;
        rows.push_back({a.name, Count(a.product.total), Count(a.reference.total), std::to_string(a.floor),
                        (over > 0 ? "+" : "") + std::to_string(over),
                        a.reference.total > 0 ? Ratio(static_cast<double>(a.product.total) / a.reference.total)
                                              : "0 / 0"});
    }
    std::printf("%s\n", MarkdownTable({"action", "product", "reference", "floor", "product - floor",
                                       "product / reference"},
                                      rows)
                            .c_str());
}

std::string Spread(const std::vector<double>& values) {
    if (values.empty()) return "";
    return Milliseconds(*std::min_element(values.begin(), values.end())) + " to " +
           Milliseconds(*std::max_element(values.begin(), values.end()));
}

}  // namespace

int Main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: vx_bench [--size F] [--shape today|vectors|cases|names|small]... [--svg PATH] "
                     "[--in-process] [--load-rounds N]\n");
        return 3;
    }
    SetDebugSink([](std::string_view) {});
    SetMessageBoxHandler([](HWND, std::string_view, std::string_view, UINT) { return IDOK; });
    LoadStandInTexts();
    const bool judged = options.size == 1.0;
    const bool today = std::find(options.shapes.begin(), options.shapes.end(), ShapeKind::Today) != options.shapes.end();
    std::vector<std::string> differences;

    // ---- round trips: the user actions on every shape's block.
    std::vector<ShapeRun> shapes;
    for (ShapeKind kind : options.shapes) {
        shapes.push_back(RunShape(kind, options.size, Lookups::Exact, differences));
        if (kind == ShapeKind::Cases) shapes.push_back(RunShape(kind, options.size, Lookups::IgnoringCase, differences));
    }

    // ---- growth, on today's shape
    std::vector<GrowthPoint> growth;
    std::vector<double> v, ribbonP, ribbonR, refreshP, refreshR;
    if (today) {
        for (double f : {0.1, 0.2, 0.5, 1.0}) growth.push_back(MeasureGrowth(f * options.size, differences));
        for (const GrowthPoint& g : growth) {
            v.push_back(g.shape.variables);
            ribbonP.push_back(g.ribbonProduct.total);
            ribbonR.push_back(g.ribbonReference.total);
            refreshP.push_back(g.refreshProduct.total);
            refreshR.push_back(g.refreshReference.total);
        }
    }

    // ---- wall time across the process boundary, on a fifth of today's
    // block: the add-in by each road of fetching elements, and the reference.
    const GeneratedBlock fifth = GenerateBlock(ShapeAt(ShapeKind::Today, 0.2 * options.size), true);
    const std::vector<UserAction> actions = UserActions(fifth);
    TimedRun wall[3];  // the add-in by the vtable road, by the dispatch road, the reference
    const bool crossProcess = options.crossProcess && today;
    std::string wallError = crossProcess ? "" : "not asked for";
    LoadTimes load;
    if (crossProcess) {
        const std::string folder = ScratchFolder();
        {
            MarshallingLibraries libraries;
            wallError = libraries.Error();
            const std::pair<Side, NodeRoad> sides[] = {{Side::Product, NodeRoad::Vtable},
                                                       {Side::Product, NodeRoad::Dispatch},
                                                       {Side::Reference, NodeRoad::Vtable}};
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
    const size_t chosen = DefaultNodeRoad() == NodeRoad::Dispatch ? 1 : 0;

    // ---- the tables
    for (const ShapeRun& shape : shapes) {
        std::printf("# Shape %s\n\nBlock: %s; absent items answered by no node. Round trips per action: the "
                    "add-in, the literal reference and the floor.\n\n",
                    shape.title.c_str(), ShapeText(shape.shape).c_str());
        PrintFloors(shape.run);
        std::printf("Round trips by operation (RemoteQuery: a proxy asked for an interface it was not handed; "
                    "LastRelease: a proxy's last Release).\n\n");
        PrintOperations(shape.run);
    }
    if (today) {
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
        std::printf("# Growth\n\nRound trips of the ribbon refresh and of Refresh on today's shape; every size "
                    "keeps the block's proportions.\n\n%s\n",
                    MarkdownTable({"V", "N", "R", "W", "S", "ribbon refresh, product", "ribbon refresh, reference",
                                   "Refresh, product", "Refresh, reference"},
                                  rows)
                        .c_str());
    }
    if (crossProcess) {
        std::printf("# Wall time across the process boundary\n\n");
        if (!wallError.empty()) {
            std::printf("Not measured: %s\n\n", wallError.c_str());
        } else {
            std::vector<std::vector<std::string>> rows;
            for (size_t i = 0; i < actions.size(); ++i)
                rows.push_back({actions[i].name, Milliseconds(wall[0].ms[i]), Milliseconds(wall[1].ms[i]),
                                Milliseconds(wall[2].ms[i]),
                                wall[2].ms[i] > 0 ? Ratio(wall[chosen].ms[i] / wall[2].ms[i]) : ""});
            std::printf("Block: %s (today's shape), served by simulator.exe from its own process; milliseconds per "
                        "action, one run each. The add-in fetches list elements by the %s road.\n\n%s\n",
                        ShapeText(fifth.shape).c_str(), chosen ? "dispatch" : "vtable",
                        MarkdownTable({"action", "product, vtable road", "product, dispatch road", "reference",
                                       "product / reference"},
                                      rows)
                            .c_str());
        }
    }
    const bool loadMeasured = crossProcess && options.loadRounds > 0 && load.error.empty();
    if (crossProcess && options.loadRounds > 0) {
        std::printf("# Load to ribbon-ready\n\n");
        if (!load.error.empty()) {
            std::printf("Not measured: %s\n\n", load.error.c_str());
        } else {
            std::vector<std::vector<std::string>> rows;
            for (size_t i = 0; i < load.product.size(); ++i)
                rows.push_back({std::to_string(i + 1), Milliseconds(load.product[i]), Milliseconds(load.floor[i]),
                                Milliseconds(load.baseline[i]), Ratio(load.product[i] / load.baseline[i]),
                                Ratio(load.floor[i] / load.baseline[i])});
            rows.push_back({"median", Milliseconds(Median(load.product)), Milliseconds(Median(load.floor)),
                            Milliseconds(Median(load.baseline)), Ratio(Median(load.product) / Median(load.baseline)),
                            Ratio(Median(load.floor) / Median(load.baseline))});
            rows.push_back({"range", Spread(load.product), Spread(load.floor), Spread(load.baseline), "", ""});
            std::printf("The Excel host loads the add-in as Office does at start-up (class object, OnConnection, "
                        "OnStartupComplete, GetCustomUI, OnLoad, the first callbacks), with its XML parser made "
                        "and the system's icon and picture code warmed before the timed window; the baseline is the "
                        "null add-in, which answers every call with S_OK. The floor add-in has the add-in's ribbon "
                        "and makes only the platform calls that the first callbacks require (the text library "
                        "loaded from its registered folder, six icons loaded shared, six pictures of them), "
                        "without a type library: the least that any add-in doing that work takes. Milliseconds per "
                        "load, the three in turn.\n\n%s\n",
                        MarkdownTable({"round", "add-in", "floor add-in", "null add-in", "add-in / null",
                                       "floor / null"},
                                      rows)
                            .c_str());
            // Where the time goes: the medians of the parts that the host reports.
            std::vector<std::string> names;
            for (const auto* parts : {&load.productParts, &load.floorParts, &load.baselineParts})
                for (const auto& round : *parts)
                    for (const auto& [name, ms] : round)
                        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
            auto medianOf = [](const std::vector<LoadTimes::Parts>& rounds, const std::string& name) {
                std::vector<double> values;
                for (const auto& round : rounds) {
                    double ms = 0;
                    for (const auto& [part, value] : round)
                        if (part == name) ms += value;
                    values.push_back(ms);
                }
                return Median(values);
            };
            std::vector<std::vector<std::string>> parts;
            for (const std::string& name : names)
                parts.push_back({name, Milliseconds(medianOf(load.productParts, name)),
                                 Milliseconds(medianOf(load.floorParts, name)),
                                 Milliseconds(medianOf(load.baselineParts, name))});
            std::printf("The parts of a load as the host reports them, medians of the rounds in milliseconds (the "
                        "ribbon's parts and the callbacks are within \"ribbon\"; a callback's time is the time of "
                        "all its calls; the host's own reading of the pictures for its page is outside the load's "
                        "time).\n\n%s\n",
                        MarkdownTable({"part", "add-in", "floor add-in", "null add-in"}, parts).c_str());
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
        for (const ShapeRun& shape : shapes) {
            long overReference = 0, overFloor = 0, belowFloor = 0, repeated = 0;
            std::string whereReference, whereFloor, whereBelow, whereRepeated;
            auto note = [](std::string& where, const std::string& name) { where += (where.empty() ? "" : ", ") + name; };
            for (const ActionResult& a : shape.run.actions) {
                if (a.product.total > a.reference.total) ++overReference, note(whereReference, a.name);
                if (a.product.total > a.floor + 2) ++overFloor, note(whereFloor, a.name);
                if (a.product.total < a.floor) ++belowFloor, note(whereBelow, a.name);
                if (a.product.repeats) repeated += a.product.repeats, note(whereRepeated, a.name);
            }
            auto where = [](const std::string& w) { return w.empty() ? std::string() : " (" + w + ")"; };
            judge(shape.title + ": actions above the reference's round trips", "0",
                  std::to_string(overReference) + where(whereReference), overReference == 0);
            judge(shape.title + ": actions above their floor + 2", "0", std::to_string(overFloor) + where(whereFloor),
                  overFloor == 0);
            judge(shape.title + ": actions below their floor (the floor's own check)", "0",
                  std::to_string(belowFloor) + where(whereBelow), belowFloor == 0);
            judge(shape.title + ": repeated lookups of the product", "0",
                  std::to_string(repeated) + where(whereRepeated), repeated == 0);
        }
        if (today) {
            bool exact = true;
            for (const GrowthPoint& g : growth) exact = exact && g.ribbonProduct.total == 4L * g.shape.variables + 1;
            judge("ribbon refresh: round trips at every size", "4V + 1 (fetch, name, keyword, release)",
                  "slope " + Ratio(FitLine(v, ribbonP).slope) + ", intercept " + Ratio(FitLine(v, ribbonP).intercept),
                  exact);
            const double ribbonExponent = FitExponent(v, ribbonP);
            judge("ribbon refresh: fitted exponent", "<= 1.05", Ratio(ribbonExponent), ribbonExponent <= 1.05);
            const double refreshExponent = FitExponent(v, refreshP);
            judge("Refresh: fitted exponent", "<= 1.05 (reference " + Ratio(FitExponent(v, refreshR)) + ")",
                  Ratio(refreshExponent), refreshExponent <= 1.05);
            for (const ShapeRun& shape : shapes) {
                if (shape.shape.kind != ShapeKind::Today) continue;
                for (const ActionResult& a : shape.run.actions) {
                    if (a.target != "refresh") continue;
                    const double ratio = static_cast<double>(a.product.total) / a.reference.total;
                    judge("Refresh on today's shape: product / reference", "<= 0.05", Ratio(ratio), ratio <= 0.05);
                }
            }
        }
        if (crossProcess && options.loadRounds > 0) {
            if (!loadMeasured) {
                judge("load to ribbon-ready: add-in / null add-in", "<= 3", "not measured", false);
            } else {
                const double ratio = Median(load.product) / Median(load.baseline);
                judge("load to ribbon-ready: add-in / null add-in (medians)", "<= 3", Ratio(ratio), ratio <= 3.0);
            }
        }
        std::printf("# Targets\n\n%s\n", MarkdownTable({"what", "target", "measured", "verdict"}, rows).c_str());
        if (loadMeasured) {
            const double floorRatio = Median(load.floor) / Median(load.baseline);
            std::printf("The floor add-in, which makes only the platform calls that the first callbacks require, "
                        "loads in %s times the null add-in's time (medians): %s.\n\n",
                        Ratio(floorRatio).c_str(),
                        floorRatio > 3.0 ? "the target of 3 times is out of reach on this machine for any add-in "
                                           "that does this work"
                                         : "the target of 3 times is within reach on this machine");
        }
    }

    if (!options.svg.empty() && today) {
        const std::vector<Series> series = {
            {"Refresh, reference", "#c0392b", true, v, refreshR},
            {"Refresh, product", "#c0392b", false, v, refreshP},
            {"ribbon refresh, reference", "#2c6fbb", true, v, ribbonR},
            {"ribbon refresh, product", "#2c6fbb", false, v, ribbonP},
        };
        std::ofstream out(options.svg, std::ios::binary);
        out << GrowthSvg("Round trips against block size", "variables in the block (V; N, R, W, S in proportion)",
                         series);
        if (!out) std::fprintf(stderr, "cannot write %s\n", options.svg.c_str());
    }

    if (!differences.empty()) {
        std::printf("# Results differ\n\n");
        for (const std::string& line : differences) std::printf("- %s\n", line.c_str());
        return 1;
    }
    std::printf("The add-in's results equal the reference's after every action: on every shape, with absent "
                "items answered by no node and by a failure code, by both roads of fetching elements (vtable and "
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
