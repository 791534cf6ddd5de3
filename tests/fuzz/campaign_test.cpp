// The boundary fuzzer: a seeded campaign of random calls into every COM entry
// point of the add-in (the add-in object by vtable and through IDispatch, its
// lifecycle and ribbon extensibility, the application event sink directly and
// through Excel's connection point, the wizard's event sink directly and
// through the wizard, the class object) against stand-ins whose state changes
// at random. Every call must come back with an HRESULT: a crash ends the
// process with the last calls printed, an escaped exception and a broken out
// parameter fail the campaign, a call that does not come back makes the
// watchdog end the process. Each episode ends with a census: every stand-in
// object back at its baseline. The references that Wine's ITypeInfo::Invoke
// keeps of the calls it refuses are its own, not the add-in's: the census
// allows for them in the measure the probe gives (DispatcherKeeps).
//
//   VX_FUZZ_CALLS   calls to make (default 20000)
//   VX_FUZZ_SEED    the campaign's seed (default 20240610)
//   VX_FUZZ_EPISODE run only that episode of the campaign (to reproduce one)
//   VX_FUZZ_WATCHDOG seconds a single call may take (default 60)
//   VX_FUZZ_TRACE   1: print every call as it is made
//
// scripts/fuzz N SEED runs a campaign of N calls.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "call_log.h"
#include "common/census.h"
#include "common/simnode_typelib.h"
#include "common/test_registry.h"
#include "controller/text_resources.h"
#include "dispatcher_probe.h"
#include "module/class_table.h"
#include "module/module.h"
#include "platform/diagnostics.h"
#include "simnode/sim_node_standin.h"
#include "helplauncher/help_probe.h"
#include "targets.h"
#include "wizard/wizard_probe.h"
#include "uitextres/uitextres_probe.h"

namespace vx::fuzz {
namespace {

constexpr std::uint64_t kDefaultCalls = 20000;
constexpr std::uint64_t kDefaultSeed = 20240610;

std::optional<std::uint64_t> FromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    return std::strtoull(text, nullptr, 0);
}

// ---- the watchdog and the crash report ----------------------------------------------

// Ends the process when one call does not come back in time: a hang would
// otherwise stall the run until CTest's timeout, without saying where.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit) : m_thread([this, limit] { Watch(limit); }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void Watch(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::uint64_t seen = CallsNoted();
        auto since = std::chrono::steady_clock::now();
        while (!m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_stop; })) {
            const std::uint64_t now = CallsNoted();
            if (now != seen) {
                seen = now;
                since = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - since > limit) {
                std::fprintf(stderr, "fuzz: the watchdog ends the run: a call has not come back for %lld s\n",
                             static_cast<long long>(limit.count()));
                PrintRecentCalls(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

LONG WINAPI ReportCrash(EXCEPTION_POINTERS* exception) {
    std::fprintf(stderr, "fuzz: exception 0x%08lx at %p\n",
                 static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
                 exception->ExceptionRecord->ExceptionAddress);
    PrintRecentCalls(stderr);
    return EXCEPTION_EXECUTE_HANDLER;
}

// ---- the census ---------------------------------------------------------------------

struct Census {
    int excelObjects;
    simnode::Census nodes;
    long deadObjects;
    long bareObjects;
    long reenteringNodes;
    int wizardObjects;
    int wizardSinks;
    int helpLaunchers;
    LONG moduleLocks;
    ULONG classObjectRefs;

    static Census Take() {
        return {excel::LiveObjects(), simnode::TakeCensus(), kit::CensusOf("fuzz", "DeadObject").objects,
                kit::CensusOf("fuzz", "BareObject").objects,
                ReenteringNode::Live(), standin::wizard::LiveObjects(), standin::wizard::ConnectedSinks(), standin::help::LiveObjects(),
                Module().GetLockCount(), ClassObjectRefs()};
    }
    static ULONG ClassObjectRefs() {
        IUnknown* cached = Module().ClassTable()[0].pClassObject.Get();
        if (!cached) return 0;
        cached->AddRef();
        return cached->Release();
    }
    // What differs from the baseline; the published add-ins keep a module
    // lock each, for the rest of the process.
    std::string Against(const Census& baseline, long immortalAddIns) const {
        std::string differences;
        auto add = [&](const char* what, long long now, long long then) {
            if (now != then) differences += std::string(what) + " " + std::to_string(then) + " -> " + std::to_string(now) + "; ";
        };
        add("Excel stand-in objects", excelObjects, baseline.excelObjects);
        if (excelObjects != baseline.excelObjects) differences += "(" + excel::LiveObjectSummary() + ") ";
        add("simulator nodes and lists", nodes.objects, baseline.nodes.objects);
        add("their references", nodes.references, baseline.nodes.references);
        add("dead objects", deadObjects, baseline.deadObjects);
        add("bare objects", bareObjects, baseline.bareObjects);
        add("re-entering nodes", reenteringNodes, baseline.reenteringNodes);
        add("wizard objects", wizardObjects, baseline.wizardObjects);
        add("sinks connected to a wizard", wizardSinks, baseline.wizardSinks);
        add("help launchers", helpLaunchers, baseline.helpLaunchers);
        add("module locks", moduleLocks, baseline.moduleLocks + immortalAddIns);
        add("class object references", classObjectRefs, baseline.classObjectRefs);
        return differences;
    }
};

bool HeapsValid() {
    HANDLE heaps[256];
    const DWORD count = GetProcessHeaps(256, heaps);
    bool valid = true;
    for (DWORD i = 0; i < count && i < 256; ++i) valid = HeapValidate(heaps[i], 0, nullptr) && valid;
    return valid;
}

// ---- the campaign -----------------------------------------------------------------

struct Tally {
    std::map<std::string, std::uint64_t> byMember;
    std::map<HRESULT, std::uint64_t> byResult;
};

TEST(Fuzz, Campaign) {
    const std::uint64_t calls = FromEnvironment("VX_FUZZ_CALLS").value_or(kDefaultCalls);
    const std::uint64_t seed = FromEnvironment("VX_FUZZ_SEED").value_or(kDefaultSeed);
    const std::optional<std::uint64_t> onlyEpisode = FromEnvironment("VX_FUZZ_EPISODE");
    const auto limit = std::chrono::seconds(FromEnvironment("VX_FUZZ_WATCHDOG").value_or(60));
    TraceCalls(FromEnvironment("VX_FUZZ_TRACE").value_or(0) != 0);

    // What the add-in finds installed: the simulator's node type library
    // (IMMConnectExcel's IDispatch needs it), its wizard and help launcher,
    // the class table the DLL's entry point would set, and the stand-in text
    // library.
    test::SimNodeTypeLib simNode;
    ASSERT_EQ(simNode.Status(), S_OK);
    ASSERT_TRUE(standin::wizard::Register());
    ASSERT_TRUE(standin::help::Register());
    Module().SetClassTable(ClassTable());
    {
        const std::string key = std::string(kRegQuorvexKey) + kRegVersion + kRegMmKey;
        test::RegistryScope registry({{HKEY_LOCAL_MACHINE, key}});
        registry.SetString(HKEY_LOCAL_MACHINE, key, kRegValueCommonDir, standin::TextLibraryFolder());
        LoadTextResources();
    }
    // What ITypeInfo::Invoke keeps of an object argument of a call that it
    // refuses, measured on the probe, is what the census allows for.
    const long keptPerArgument = ReferencesKeptByARefusedCall();
    ASSERT_GE(keptPerArgument, 0) << "the probe of ITypeInfo::Invoke could not be made";
    AllowKeptByTheDispatcher(keptPerArgument);
    const DispatcherKeeps keptBefore = KeptByTheDispatcher();
    std::uint64_t debugLines = 0, messageBoxes = 0;
    const DebugSink previousSink = SetDebugSink([&](std::string_view) { ++debugLines; });
    // The user answers the message boxes; while a box is up, the simulator's
    // calls arrive through the box's modal loop now and then.
    World* current = nullptr;
    Rng* currentRng = nullptr;
    int inBox = 0;
    std::uint64_t reentrant = 0;
    const MessageBoxHandler previousBoxes = SetMessageBoxHandler([&](HWND, std::string_view, std::string_view, UINT) {
        ++messageBoxes;
        if (current && !inBox && currentRng->Chance(40)) {
            ++inBox;
            for (unsigned n = 1 + currentRng->Below(3); n > 0; --n) {
                CallAsTheSimulator(*current, *currentRng);
                ++reentrant;
            }
            --inBox;
        }
        return currentRng && currentRng->Chance(50) ? IDOK : IDCANCEL;
    });
    // While a node call waits for the simulator, the simulator's other calls
    // come in now and then.
    ReenteringNode::SetReentry([&] {
        if (!current || !currentRng->Chance(2)) return;
        CallAsTheSimulator(*current, *currentRng);
        ++reentrant;
    });
    SetUnhandledExceptionFilter(ReportCrash);
    const std::vector<std::unique_ptr<Target>> targets = MakeTargets();
    unsigned totalWeight = 0;
    for (const auto& target : targets) totalWeight += target->Weight();

    // The class object stays cached once made; made before the baseline,
    // its cache's own reference is part of it.
    {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(Module().GetClassObject(CLSID_MMConnectExcel, IID_IClassFactory, factory.PutVoid()), S_OK);
    }
    const Census baseline = Census::Take();
    long immortalAddIns = 0;
    Tally tally;
    std::uint64_t made = 0, episodes = 0, escaped = 0;
    const auto started = std::chrono::steady_clock::now();
    {
        Watchdog watchdog(limit);
        for (std::uint64_t episode = onlyEpisode.value_or(0); made < calls; ++episode) {
            SetPosition(seed, episode);
            Rng rng(EpisodeSeed(seed, episode));
            {
                World world(rng);
                current = &world;
                currentRng = &rng;
                const std::uint64_t length = 1 + rng.Below(300);
                for (std::uint64_t step = 0; step < length && made < calls; ++step) {
                    if (rng.Chance(15)) {
                        world.Mutate();
                        continue;
                    }
                    unsigned roll = rng.Below(totalWeight);
                    size_t pick = 0;
                    while (roll >= targets[pick]->Weight()) roll -= targets[pick++]->Weight();
                    Target& target = *targets[pick];
                    std::optional<HRESULT> hr;
                    bool threw = false;
                    try {
                        hr = target.Call(world, rng);
                    } catch (const std::exception& error) {
                        threw = true;
                        ReportViolation(std::string("an exception escaped: ") + error.what());
                    } catch (...) {
                        threw = true;
                        ReportViolation("an exception escaped");
                    }
                    escaped += threw;
                    if (!hr && !threw) continue;
                    ++made;
                    ++tally.byMember[std::string(target.Name())];
                    if (hr) ++tally.byResult[*hr];
                }
                ++episodes;
                current = nullptr;
                if (world.AddInPublished()) ++immortalAddIns;
            }
            currentRng = nullptr;
            const std::string left = Census::Take().Against(baseline, immortalAddIns);
            const std::vector<std::string> violations = TakeViolations();
            for (const std::string& violation : violations) ADD_FAILURE() << violation;
            if (!left.empty() || !violations.empty() || (episodes % 25 == 0 && !HeapsValid())) {
                ADD_FAILURE() << "episode " << episode << " of seed " << seed << " leaves: " << left
                              << "\nrun it alone: VX_FUZZ_SEED=" << seed << " VX_FUZZ_EPISODE=" << episode
                              << " scripts/fuzz 1000 " << seed;
                break;
            }
            if (onlyEpisode) break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_TRUE(HeapsValid()) << "a heap is corrupt after the campaign";
    ReenteringNode::SetReentry(nullptr);
    SetMessageBoxHandler(previousBoxes);
    SetDebugSink(previousSink);
    standin::wizard::Unregister();
    standin::help::Unregister();

    std::printf("fuzz: %llu calls in %llu episodes, seed %llu, %.1f s (%.0f calls/s); %llu message boxes answered, "
                "%llu calls of the simulator's while a box or a node call waited, %llu debug lines\n",
                static_cast<unsigned long long>(made), static_cast<unsigned long long>(episodes),
                static_cast<unsigned long long>(seed), seconds, made / (seconds > 0 ? seconds : 1),
                static_cast<unsigned long long>(messageBoxes), static_cast<unsigned long long>(reentrant),
                static_cast<unsigned long long>(debugLines));
    const DispatcherKeeps kept = KeptByTheDispatcher();
    std::printf("fuzz: %llu calls through the add-in's IDispatch refused before its method; %llu of them kept %llu "
                "references of their object arguments in the dispatcher (%ld allowed for each argument it converted, as "
                "the probe measures), given back\n",
                static_cast<unsigned long long>(kept.refused - keptBefore.refused),
                static_cast<unsigned long long>(kept.keeping - keptBefore.keeping),
                static_cast<unsigned long long>(kept.references - keptBefore.references), keptPerArgument);
    for (const auto& [name, count] : tally.byMember)
        std::printf("fuzz:   %-28s %llu calls\n", name.c_str(), static_cast<unsigned long long>(count));
    std::printf("fuzz: results:");
    for (const auto& [hr, count] : tally.byResult)
        std::printf(" 0x%08lx x%llu", static_cast<unsigned long>(hr), static_cast<unsigned long long>(count));
    std::printf("\n");
    RecordProperty("calls", static_cast<int>(made));
    RecordProperty("episodes", static_cast<int>(episodes));
    RecordProperty("dispatcher_kept", static_cast<int>(kept.references - keptBefore.references));
    EXPECT_EQ(escaped, 0u);
}

}  // namespace
}  // namespace vx::fuzz
