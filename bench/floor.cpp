#include "floor.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "catalogue/field_table.h"
#include "measure.h"
#include "platform/ansi_text.h"

namespace vx::bench {
namespace {

using simnode::CallRecord;
using simnode::CSimNode;
using simnode::CSimNodeList;
using simnode::StandinObject;

const CSimNode* AsNode(const StandinObject* object) { return dynamic_cast<const CSimNode*>(object); }
const CSimNodeList* AsList(const StandinObject* object) { return dynamic_cast<const CSimNodeList*>(object); }

bool IsPosition(const std::string& argument) {
    if (argument.empty()) return false;
    for (size_t i = 0; i < argument.size(); ++i)
        if (!(argument[i] >= '0' && argument[i] <= '9') && !(i == 0 && argument[i] == '-')) return false;
    return true;
}

// Where each object of the block stands: the list that holds an element and
// the node that owns a list.
struct Tree {
    std::map<const StandinObject*, const CSimNodeList*> listOf;  // element -> its list
    std::map<const StandinObject*, const CSimNode*> ownerOf;     // list -> its node

    void Walk(const CSimNode& node) {
        const CSimNodeList& children = node.Children();
        ownerOf[&children] = &node;
        for (size_t i = 0; i < children.Size(); ++i) {
            listOf[children.At(i)] = &children;
            Walk(*children.At(i));
        }
    }
};

long FirstPosition(const std::vector<std::string>& labels, const std::string& name, bool ignoringCase) {
    for (size_t i = 0; i < labels.size(); ++i)
        if (ignoringCase ? AnsiEqualIgnoringCase(labels[i], name) : labels[i] == name) return static_cast<long>(i);
    return -1;
}

}  // namespace

long FloorOf(const FloorInput& input) {
    const std::vector<CallRecord>& log = *input.log;
    const simnode::Block& block = *input.block;

    Tree tree;
    if (block.Top()) tree.Walk(*block.Top());
    tree.Walk(block.Main());
    const CSimNode* offered = block.Offered();
    if (offered) tree.Walk(*offered);
    const CSimNodeList* inputs = &block.Input().Children();
    auto listNamed = [&](const char* name) -> const CSimNodeList* {
        const CSimNode* node = block.Input().Child(name);
        return node ? &node->Children() : nullptr;
    };
    const CSimNodeList* scale = listNamed("SCALE");
    const CSimNodeList* types = listNamed("FVN_VARTYPE");
    auto isOfferedPart = [&](const StandinObject* object) {
        if (!offered || !object) return false;
        if (object == offered || object == &offered->Children()) return true;
        auto it = tree.listOf.find(object);
        return it != tree.listOf.end() && it->second == &offered->Children();
    };
    auto isRoundTrip = [](const CallRecord& r) { return r.operation == "LastRelease" || r.operation == "RemoteQuery"; };

    std::vector<bool> keep(log.size(), true);
    for (size_t i = 0; i < log.size(); ++i)
        if (isRoundTrip(log[i])) keep[i] = false;

    // Each datum once.
    {
        std::set<std::tuple<const StandinObject*, std::string, std::string>> seen;
        for (size_t i = 0; i < log.size(); ++i) {
            if (!keep[i] || IsWrite(log[i].operation)) continue;
            if (!seen.insert({log[i].object, log[i].operation, log[i].argument}).second) keep[i] = false;
        }
    }

    // The offered types count in an update request only when a description
    // is written (a description starts by looking up an input).
    bool describes = false;
    for (size_t i = 0; i < log.size(); ++i)
        if (keep[i] && log[i].object == inputs && log[i].operation == "GetItem") describes = true;
    const bool offeredNeeded = input.keepsTypeList || describes;
    if (!offeredNeeded)
        for (size_t i = 0; i < log.size(); ++i)
            if (keep[i] && isOfferedPart(log[i].object)) keep[i] = false;

    // The mark of a value decides only when the value is set and its row is
    // not listed anyway.
    for (size_t i = 0; i < log.size(); ++i) {
        if (!keep[i] || log[i].operation != "GetAttribute" || log[i].argument != "7") continue;
        const CSimNode* element = AsNode(log[i].object);
        auto list = tree.listOf.find(log[i].object);
        if (!element || list == tree.listOf.end()) continue;
        auto owner = tree.ownerOf.find(list->second);
        if (owner == tree.ownerOf.end()) continue;
        const std::string key = owner->second->Name();
        for (const FieldDesc& field : g_FieldDescs) {
            if (key != field.strKey) continue;
            if (field.bAlwaysShow || element->Value().TextOrEmpty().empty()) keep[i] = false;
        }
    }

    // A lookup by name in a list that the action walks by position: answered
    // by the element fetched already, unless an element before it has the
    // name in other letter case.
    {
        std::map<const StandinObject*, std::set<long>> fetched;
        for (size_t i = 0; i < log.size(); ++i) {
            if (!keep[i] || log[i].operation != "GetItem") continue;
            if (IsPosition(log[i].argument)) {
                if (log[i].result) fetched[log[i].object].insert(std::stol(log[i].argument));
                continue;
            }
            const CSimNodeList* list = AsList(log[i].object);
            auto walked = fetched.find(log[i].object);
            if (!list || walked == fetched.end()) continue;
            const std::vector<std::string> labels = list->Labels();
            const long exact = FirstPosition(labels, log[i].argument, false);
            const long anyCase = FirstPosition(labels, log[i].argument, true);
            if (exact >= 0 && exact == anyCase && walked->second.count(exact) &&
                log[i].result == list->At(static_cast<size_t>(exact)))
                keep[i] = false;
        }
    }

    // A child count counts when the list is walked by position.
    {
        std::set<const StandinObject*> walked;
        for (size_t i = 0; i < log.size(); ++i) {
            if (!keep[i]) continue;
            if ((log[i].operation == "GetItem" && IsPosition(log[i].argument)) || log[i].operation == "GetLabel")
                walked.insert(log[i].object);
        }
        for (size_t i = 0; i < log.size(); ++i)
            if (keep[i] && log[i].operation == "GetCount" && !walked.count(log[i].object)) keep[i] = false;
    }

    // What is released in the action, what is handed out.
    std::set<const StandinObject*> released;
    for (const CallRecord& r : log)
        if (r.operation == "LastRelease") released.insert(r.object);
    std::set<const StandinObject*> handedOut;
    for (const CallRecord& r : log)
        if (r.result) handedOut.insert(r.result);

    // A list or node that nothing is read from, and that the action does not
    // keep, is not needed; nor is the node that only leads to it. The
    // offered node's children are needed when the types are: without them
    // the type list is empty.
    for (bool changed = true; changed;) {
        changed = false;
        std::set<const StandinObject*> used;
        for (size_t i = 0; i < log.size(); ++i)
            if (keep[i]) used.insert(log[i].object);
        for (size_t i = 0; i < log.size(); ++i) {
            const CallRecord& r = log[i];
            if (!keep[i] || !r.result) continue;
            const bool structural = r.operation == "FindChild" || r.operation == "GetChildren" ||
                                    (r.operation == "GetItem" && r.object == inputs);
            if (!structural || used.count(r.result)) continue;
            if (r.newProxy && !released.count(r.result)) continue;  // kept beyond the action
            if (r.operation == "GetChildren" && r.object == offered) continue;
            keep[i] = false;
            changed = true;
        }
    }

    long total = 0;
    // "SCALE": searched per name, or its labels read once.
    if (scale) {
        std::set<std::string> names;
        for (size_t i = 0; i < log.size(); ++i) {
            if (!keep[i] || log[i].object != scale) continue;
            if (log[i].operation == "FindLabel") names.insert(log[i].argument);
            if (log[i].operation == "FindLabel" || log[i].operation == "GetLabel" || log[i].operation == "GetCount")
                keep[i] = false;
        }
        if (!names.empty()) {
            const std::vector<std::string> labels = scale->Labels();
            long nearMisses = 0;
            for (const std::string& name : names) {
                if (std::find(labels.begin(), labels.end(), name) != labels.end()) continue;
                if (FirstPosition(labels, name, true) >= 0) ++nearMisses;
            }
            total += std::min<long>(static_cast<long>(names.size()), 1 + static_cast<long>(labels.size()) + nearMisses);
        }
    }
    // The entry that Delete removes: the labels compared up to it, or one
    // search and the found label read (and, when the simulator's search
    // found another letter case first, the labels after that one compared).
    if (types) {
        bool compared = false;
        for (size_t i = 0; i < log.size(); ++i)
            if (keep[i] && log[i].object == types && log[i].operation == "GetLabel") compared = true;
        if (compared) {
            long scan = 0;
            long deleted = -1;
            for (size_t i = 0; i < log.size(); ++i) {
                if (log[i].object != types) continue;
                if (log[i].operation == "DeleteRow") deleted = std::stol(log[i].argument);
                if (keep[i] && (log[i].operation == "GetLabel" || log[i].operation == "GetCount")) {
                    ++scan;
                    keep[i] = false;
                }
            }
            long search = 1;
            if (deleted >= 0 && static_cast<size_t>(deleted) < input.typeLabels.size()) {
                const std::string& name = input.typeLabels[static_cast<size_t>(deleted)];
                const long found = FirstPosition(input.typeLabels, name, types->LabelSearchIgnoresCase());
                search = found == deleted ? 2 : 2 + (deleted - found);
            }
            total += std::min(scan, search);
        }
    }

    std::set<const StandinObject*> handedOutKept;
    for (size_t i = 0; i < log.size(); ++i)
        if (keep[i] && log[i].result) handedOutKept.insert(log[i].result);
    auto needed = [&](const StandinObject* object) {
        if (!offeredNeeded && isOfferedPart(object) && object != offered) return false;
        return handedOutKept.count(object) || !handedOut.count(object);
    };

    for (size_t i = 0; i < log.size(); ++i)
        if (keep[i]) ++total;
    for (const StandinObject* object : released)
        if (needed(object)) ++total;
    std::set<std::pair<const StandinObject*, std::string>> queries;
    for (const CallRecord& r : log) {
        if (r.operation != "RemoteQuery" || !needed(r.object)) continue;
        if (!offeredNeeded && r.object == offered) continue;
        queries.insert({r.object, r.argument});
    }
    total += static_cast<long>(queries.size());
    return total;
}

}  // namespace vx::bench
