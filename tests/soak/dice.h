// Seeded random choices that are the same with every standard library. One thread at a time.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>

namespace zev::test {

class Dice {
 public:
  explicit Dice(uint32_t seed) : m_engine(seed) {}

  // For another thread, whose choices must not depend on how it interleaves with this one.
  Dice Fork() { return Dice(m_engine()); }

  int Between(int least, int most) { return least + static_cast<int>(m_engine() % (most - least + 1)); }
  bool OneIn(int count) { return Between(1, count) == 1; }

  template <typename Choices>
  const auto& Pick(const Choices& choices) {
    return choices[Between(0, static_cast<int>(std::size(choices)) - 1)];
  }

 private:
  std::mt19937 m_engine;
};

}  // namespace zev::test
