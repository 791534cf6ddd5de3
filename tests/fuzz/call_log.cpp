#include "call_log.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace vx::fuzz {
namespace {

struct Entry {
    const char* target;
    const char* member;
    long long detail;
    std::uint64_t number;
};

constexpr size_t kKept = 32;
Entry g_recent[kKept];
std::atomic<std::uint64_t> g_calls{0};
std::atomic<std::uint64_t> g_seed{0}, g_episode{0};
std::vector<std::string> g_violations;
bool g_trace = false;

}  // namespace

void NoteCall(const char* target, const char* member, long long detail) {
    const std::uint64_t number = g_calls.load(std::memory_order_relaxed);
    g_recent[number % kKept] = Entry{target, member, detail, number};
    if (g_trace) std::printf("fuzz: #%llu %s.%s (0x%llx)\n", static_cast<unsigned long long>(number), target, member,
                             static_cast<unsigned long long>(detail));
    g_calls.store(number + 1, std::memory_order_release);
}

void TraceCalls(bool on) noexcept { g_trace = on; }

bool Tracing() noexcept { return g_trace; }

std::uint64_t CallsNoted() noexcept { return g_calls.load(std::memory_order_acquire); }

void SetPosition(std::uint64_t seed, std::uint64_t episode) noexcept {
    g_seed = seed;
    g_episode = episode;
}

void PrintRecentCalls(std::FILE* out) noexcept {
    const std::uint64_t calls = CallsNoted();
    std::fprintf(out, "fuzz: seed %llu, episode %llu, %llu calls made; the last ones:\n",
                 static_cast<unsigned long long>(g_seed.load()), static_cast<unsigned long long>(g_episode.load()),
                 static_cast<unsigned long long>(calls));
    const std::uint64_t first = calls > kKept ? calls - kKept : 0;
    for (std::uint64_t i = first; i < calls; ++i) {
        const Entry& entry = g_recent[i % kKept];
        std::fprintf(out, "  #%llu %s.%s", static_cast<unsigned long long>(entry.number), entry.target ? entry.target : "?",
                     entry.member ? entry.member : "?");
        if (entry.detail != -1) std::fprintf(out, " (0x%llx)", static_cast<unsigned long long>(entry.detail));
        std::fputc('\n', out);
    }
    std::fflush(out);
}

void ReportViolation(const std::string& what) {
    if (g_violations.size() >= 20) return;
    const std::uint64_t calls = CallsNoted();
    const Entry& last = g_recent[(calls ? calls - 1 : 0) % kKept];
    g_violations.push_back("episode " + std::to_string(g_episode.load()) + ", call #" + std::to_string(last.number) +
                           " " + (last.target ? last.target : "?") + "." + (last.member ? last.member : "?") + ": " +
                           what);
}

std::vector<std::string> TakeViolations() { return std::exchange(g_violations, {}); }

}  // namespace vx::fuzz
