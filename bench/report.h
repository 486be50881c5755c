#pragma once
// The benchmark's tables, printed as Markdown.
#include <cstdio>
#include <string>
#include <vector>

namespace tb::bench {

struct Row {
  std::string what;
  double median, p99;
  std::string unit;
  std::string target;
};

inline void Print(const std::vector<Row>& rows, const char* title) {
  std::printf("\n### %s\n\n| measure | median | p99 | target |\n|---|---:|---:|---|\n", title);
  for (const Row& r : rows)
    std::printf("| %s | %.3g %s | %.3g %s | %s |\n", r.what.c_str(), r.median, r.unit.c_str(), r.p99,
                r.unit.c_str(), r.target.c_str());
  std::fflush(stdout);
}

}  // namespace tb::bench
