#include "measure.h"

#include <set>
#include <tuple>

namespace vx::bench {

bool IsWrite(std::string_view operation) {
    return operation == "PutValue" || operation == "SetWriteFlag" || operation == "DeleteRow";
}

Calls CountCalls(std::vector<simnode::CallRecord> log) {
    Calls calls;
    std::set<std::tuple<const simnode::StandinObject*, std::string, std::string>> seen;
    for (const simnode::CallRecord& record : log) {
        for (size_t i = 0; i < kOperations.size(); ++i)
            if (kOperations[i] == record.operation) ++calls.byOperation[i];
        ++calls.total;
        const bool counted = !IsWrite(record.operation) && record.operation != "RemoteQuery" &&
                             record.operation != "LastRelease";
        if (counted && !seen.insert({record.object, record.operation, record.argument}).second) ++calls.repeats;
    }
    calls.invokes = simnode::Tally("Invoke");
    // The tally and the log count the same calls.
    if (calls.total != simnode::RoundTrips()) calls.total = -1;
    calls.log = std::move(log);
    return calls;
}

}  // namespace vx::bench
