// The benchmark: node calls per user action for the add-in and for the literal
// reference, side by side, on the same generated block; their results must be
// equal. Growth of the ribbon refresh and of Refresh over four block sizes,
// with fitted exponents; the plot of that growth as SVG.
//
//   vx_bench [--size F] [--svg PATH]
//
// F scales the whole benchmark block (1, the default: V = 1000 variables);
// the targets are judged on the whole block only. The exit status is 1 when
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

#include "block_generator.h"
#include "controller/text_resources.h"
#include "measure.h"
#include "platform/diagnostics.h"
#include "platform/identities.h"
#include "platform/sim_node.h"
#include "report.h"
#include "world.h"

namespace vx::bench {
namespace {

struct Options {
    double size = 1.0;
    std::string svg;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--size" && i + 1 < argc) {
            options.size = std::atof(argv[++i]);
            if (options.size <= 0) return false;
        } else if (arg == "--svg" && i + 1 < argc) {
            options.svg = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

// The stand-in text library beside the benchmark, found as an installation
// points at it; the registry value is taken away again afterwards.
void LoadStandInTexts() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    folder.resize(folder.rfind('\\'));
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

// ---- one run of the user actions on both sides ---------------------------------

struct ActionResult {
    std::string name;
    std::string target;  // what the issue asks of it
    Calls product, reference;
};

struct Run {
    std::vector<ActionResult> actions;
    std::vector<std::string> differences;
};

using Step = std::function<void(World&)>;

struct ActionStep {
    const char* name;
    const char* target;
    Step prepare;  // unmeasured: what the user does before (selecting a cell)
    Step act;
};

Run RunActions(const GeneratedBlock& block) {
    World product(block, Side::Product);
    World reference(block, Side::Reference);
    const ActionStep steps[] = {
        {"attach block", "", nullptr, [](World& w) { w.Attach(); }},
        {"ribbon refresh", "<= 3 per variable", nullptr, [](World& w) { w.RibbonRefresh(); }},
        {"Refresh", "<= 0.05", nullptr, [](World& w) { w.Refresh(); }},
        {"pick a name", "<= ref", [&](World& w) { w.Select(block.freeCell); },
         [&](World& w) { w.Pick(block.pickName); }},
        {"Define", "<= ref", [&](World& w) { w.Select(block.defineBinding.cell); }, [](World& w) { w.Define(); }},
        {"Cancel", "<= ref", [&](World& w) { w.Select(block.cancelBinding.cell); }, [](World& w) { w.Cancel(); }},
        {"Delete", "<= ref", [&](World& w) { w.Select(block.deleteBinding.cell); }, [](World& w) { w.Delete(); }},
        {"Changed", "", nullptr, [](World& w) { w.Changed(); }},
        {"update, toolbar (-1)", "<= ref", nullptr, [&](World& w) { w.Update(VARIANT_TRUE, block.updateBinding); }},
        {"update, ribbon (1)", "<= ref", nullptr, [&](World& w) { w.Update(1, block.updateBinding); }},
        {"update, full (0)", "<= ref", nullptr, [&](World& w) { w.Update(0, block.updateBinding); }},
        {"ribbon refresh again", "", nullptr, [](World& w) { w.RibbonRefresh(); }},
    };
    Run run;
    for (const ActionStep& step : steps) {
        if (step.prepare) {
            step.prepare(product);
            step.prepare(reference);
        }
        ActionResult result{step.name, step.target, Measure([&] { step.act(product); }),
                            Measure([&] { step.act(reference); })};
        run.actions.push_back(result);
        for (const std::string& line : Differences(product.State(), reference.State()))
            run.differences.push_back(std::string("after ") + step.name + ": " + line);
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
        std::fprintf(stderr, "usage: vx_bench [--size F] [--svg PATH]\n");
        return 3;
    }
    SetDebugSink([](std::string_view) {});
    SetMessageBoxHandler([](HWND, std::string_view, std::string_view, UINT) { return IDOK; });
    LoadStandInTexts();
    const bool judged = options.size == 1.0;
    bool missed = false;
    std::vector<std::string> differences;

    // The user actions on the benchmark block, both ways of answering absent
    // items; the table is that of absent items answered by no node.
    const GeneratedBlock block = GenerateBlock(ShapeAt(options.size), true);
    const Run run = RunActions(block);
    differences = run.differences;
    for (const std::string& line : RunActions(GenerateBlock(ShapeAt(options.size), false)).differences)
        differences.push_back("absent items as failures, " + line);
    // The other road for the elements of lists: the same results from the
    // same node calls (in process the roads differ only in how a call is
    // made; across the process boundary they differ in wall time).
    const sim::NodeRoad road = sim::CurrentNodeRoad();
    const sim::NodeRoad other = road == sim::NodeRoad::Vtable ? sim::NodeRoad::Dispatch : sim::NodeRoad::Vtable;
    sim::SetNodeRoad(other);
    const Run otherRun = RunActions(block);
    sim::SetNodeRoad(road);
    const char* otherName = other == sim::NodeRoad::Dispatch ? "dispatch road, " : "vtable road, ";
    for (const std::string& line : otherRun.differences) differences.push_back(otherName + line);
    for (size_t i = 0; i < run.actions.size(); ++i) {
        const Calls& byRoad = road == sim::NodeRoad::Dispatch ? run.actions[i].product : otherRun.actions[i].product;
        if (otherRun.actions[i].product.byOperation != run.actions[i].product.byOperation)
            differences.push_back(otherName + run.actions[i].name + ": other node calls");
        else if ((run.actions[i].name == "ribbon refresh" || run.actions[i].name == "Refresh") && byRoad.invokes == 0)
            differences.push_back(run.actions[i].name + ": the dispatch road was not taken");
    }

    std::printf("# Node calls per user action\n\nBlock: %s; absent items answered by no node.\n\n",
                ShapeText(block.shape).c_str());
    PrintOperations(run);

    // Growth.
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
    {
        std::vector<std::vector<std::string>> rows;
        for (const GrowthPoint& g : growth)
            rows.push_back({std::to_string(g.shape.variables), std::to_string(g.shape.bound),
                            std::to_string(g.shape.reads), std::to_string(g.shape.writes),
                            std::to_string(g.shape.scales), Count(g.ribbonProduct.total),
                            Count(g.ribbonReference.total), Count(g.refreshProduct.total),
                            Count(g.refreshReference.total)});
        rows.push_back({"fitted exponent", "", "", "", "", Ratio(FitExponent(v, ribbonP)), Ratio(FitExponent(v, ribbonR)),
                        Ratio(FitExponent(v, refreshP)), Ratio(FitExponent(v, refreshR))});
        const LinearFit lineP = FitLine(v, ribbonP), lineR = FitLine(v, ribbonR);
        rows.push_back({"calls per variable", "", "", "", "", Ratio(lineP.slope), Ratio(lineR.slope), "", ""});
        std::printf("# Growth\n\nNode calls of the ribbon refresh and of Refresh; every size keeps the block's "
                    "proportions.\n\n%s\n",
                    MarkdownTable({"V", "N", "R", "W", "S", "ribbon refresh, product", "ribbon refresh, reference",
                                   "Refresh, product", "Refresh, reference"},
                                  rows)
                        .c_str());
    }

    // Targets.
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
            if (a.name != "Refresh") continue;
            const double ratio = static_cast<double>(a.product.total) / a.reference.total;
            judge("Refresh: product / reference", "<= 0.05", Ratio(ratio), ratio <= 0.05);
        }
        const double exponent = FitExponent(v, refreshP);
        judge("Refresh: fitted exponent", "<= 1.1 (reference " + Ratio(FitExponent(v, refreshR)) + ")",
              Ratio(exponent), exponent <= 1.1);
        // At most the reference's calls; at most half of them where the
        // reference repeats lookups, taken as: at least half of its calls
        // repeat a lookup made earlier in the same action.
        for (const ActionResult& a : run.actions) {
            if (a.target != "<= ref") continue;
            const bool repeats = a.reference.total > 0 && 2 * a.reference.repeats >= a.reference.total;
            const double bound = repeats ? 0.5 : 1.0;
            const double ratio =
                a.reference.total ? static_cast<double>(a.product.total) / a.reference.total : 0.0;
            judge(a.name + ": product / reference",
                  std::string(repeats ? "<= 0.5" : "<= 1") + " (reference repeats " + std::to_string(a.reference.repeats) +
                      " of " + std::to_string(a.reference.total) + ")",
                  a.reference.total ? Ratio(ratio) : "0 / 0", a.product.total <= bound * a.reference.total);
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
    std::printf("The add-in's results equal the reference's after every action, at every size, with absent items "
                "answered by no node and by a failure code, and by both roads of fetching elements (vtable and "
                "IDispatch) from the same node calls.\n");
    return missed ? 2 : 0;
}

}  // namespace vx::bench

int main(int argc, char** argv) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 4;
    const int status = vx::bench::Main(argc, argv);
    CoUninitialize();
    return status;
}
