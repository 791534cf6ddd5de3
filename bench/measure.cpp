#include "measure.h"

#include <set>
#include <tuple>

namespace vx::bench {

Calls CountCalls(const std::vector<simnode::CallRecord>& log) {
    Calls calls;
    std::set<std::tuple<const simnode::StandinObject*, std::string, std::string>> seen;
    for (const simnode::CallRecord& record : log) {
        for (size_t i = 0; i < kOperations.size(); ++i)
            if (kOperations[i] == record.operation) ++calls.byOperation[i];
        ++calls.total;
        const bool write =
            record.operation == "PutValue" || record.operation == "SetWriteFlag" || record.operation == "DeleteRow";
        if (!write && !seen.insert({record.object, record.operation, record.argument}).second) ++calls.repeats;
    }
    calls.invokes = simnode::Tally("Invoke");
    // The tally and the log count the same calls.
    if (calls.total != simnode::TotalCalls()) calls.total = -1;
    return calls;
}

}  // namespace vx::bench
