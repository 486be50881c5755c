#pragma once
#include <ostream>

namespace tb::testing_support {

// Lets gtest show a row of a test table by its name in test listings and
// failure messages, instead of as raw bytes. Bring it into the table's
// namespace with `using tb::testing_support::PrintTo;`.
template <typename Row>
  requires requires(const Row& r) { *static_cast<std::ostream*>(nullptr) << r.name; }
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

}  // namespace tb::testing_support
