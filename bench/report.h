#pragma once
// The benchmark's tables, printed as Markdown.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace tb::bench {

struct Row {
  std::string what;
  double median, p99;
  std::string unit;
  std::string target;
};

// The machine the figures come from: the processor's model, its cores
// and the memory, as one line. Figures from another machine differ.
inline std::string Machine() {
  std::string model = "unknown processor";
  std::ifstream cpu("/proc/cpuinfo");
  for (std::string line; std::getline(cpu, line);) {
    if (line.rfind("model name", 0) == 0 && line.find(':') != std::string::npos) {
      model = line.substr(line.find(':') + 2);
      break;
    }
  }
  long mem_kib = 0;
  std::ifstream mem("/proc/meminfo");
  for (std::string key; mem >> key;) {
    if (key == "MemTotal:") {
      mem >> mem_kib;
      break;
    }
    mem.ignore(1 << 10, '\n');
  }
  return model + ", " + std::to_string(std::thread::hardware_concurrency()) + " cores, " +
         std::to_string((mem_kib + (1 << 19)) >> 20) + " GiB";
}

// A table under its title and the machine and day it was measured on, so
// that a table copied elsewhere keeps where it came from.
inline void Print(const std::vector<Row>& rows, const char* title) {
  char day[16] = "";
  const std::time_t now = std::time(nullptr);
  std::strftime(day, sizeof day, "%Y-%m-%d", std::localtime(&now));
  std::printf("\n### %s\n\nMachine: %s; measured %s\n\n| measure | median | p99 | target |\n|---|---:|---:|---|\n",
              title, Machine().c_str(), day);
  for (const Row& r : rows)
    std::printf("| %s | %.3g %s | %.3g %s | %s |\n", r.what.c_str(), r.median, r.unit.c_str(), r.p99,
                r.unit.c_str(), r.target.c_str());
  std::fflush(stdout);
}

}  // namespace tb::bench
