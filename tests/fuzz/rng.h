// The fuzzer's one source of randomness: SplitMix64, so that a seed gives the
// same campaign on every machine and with every standard library (the
// library's distributions are not portable).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vx::fuzz {

class Rng {
public:
    explicit Rng(std::uint64_t seed) noexcept : m_state(seed) {}

    std::uint64_t Next() noexcept {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A number from 0 to n - 1; 0 when n is 0.
    std::uint32_t Below(std::size_t n) noexcept { return n ? static_cast<std::uint32_t>(Next() % n) : 0; }
    bool Chance(unsigned percent) noexcept { return Below(100) < percent; }
    std::int32_t Int32() noexcept { return static_cast<std::int32_t>(Next()); }

    template <class T>
    const T& Pick(const std::vector<T>& items) noexcept {
        return items[Below(items.size())];
    }
    template <class T>
    T Pick(std::initializer_list<T> items) noexcept {
        return items.begin()[Below(items.size())];
    }
    // An index into weights, each chosen in proportion to its weight.
    std::size_t Weighted(std::initializer_list<unsigned> weights) noexcept {
        unsigned total = 0;
        for (unsigned w : weights) total += w;
        unsigned roll = Below(total);
        std::size_t index = 0;
        for (unsigned w : weights) {
            if (roll < w) return index;
            roll -= w;
            ++index;
        }
        return 0;
    }

private:
    std::uint64_t m_state;
};

// The seed of one episode of a campaign, so that an episode can be run again
// on its own.
inline std::uint64_t EpisodeSeed(std::uint64_t campaignSeed, std::uint64_t episode) noexcept {
    Rng mix(campaignSeed ^ (episode * 0xD1B54A32D192ED03ull));
    mix.Next();
    return mix.Next();
}

}  // namespace vx::fuzz
