// The campaign's record of its calls: the last ones made (so that a crash, a
// hang or an escaped exception can say what was being called), a count that
// the watchdog reads as the campaign's heartbeat, and the contract
// violations found on the way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vx::fuzz {

// Notes the call about to be made: which entry point, which member, and one
// number that tells it apart (a DISPID, an argument count), or -1.
void NoteCall(const char* target, const char* member, long long detail = -1);
// Calls noted so far.
std::uint64_t CallsNoted() noexcept;
// Prints the last calls noted, oldest first; usable from a crash handler.
void PrintRecentCalls(std::FILE* out) noexcept;
// Prints every call as it is noted (to follow one episode).
void TraceCalls(bool on) noexcept;
bool Tracing() noexcept;
// Where the campaign is, printed with the recent calls.
void SetPosition(std::uint64_t seed, std::uint64_t episode) noexcept;

// A call that returned but broke its contract (an out value written by a
// failed call, a Cancel flag set); kept with the call that did it.
void ReportViolation(const std::string& what);
std::vector<std::string> TakeViolations();

}  // namespace vx::fuzz
