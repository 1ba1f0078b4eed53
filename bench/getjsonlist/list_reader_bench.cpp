// Reads a generated list file of 100,000 records with get_records and with nlohmann::json::parse into a
// DOM (from a file stream, so neither holds the file text whole). Each parse runs in a forked child, so
// its peak resident memory is its own; the best of three runs gives the speed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "getjsonlist/get_records.h"

namespace {

constexpr int kRecords = 100'000;
constexpr int kRuns = 3;

void write_list_file(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "{\n  \"list\": [\n";
  for (int i = 0; i < kRecords; ++i) {
    out << "    {\"name\": \"Resolver " << i << " (region " << i % 17 << ")\", \"IP\": \"";
    if (i % 4 == 0) {
      // std::dec restores decimal output after the hex group, or every later number in the file
      // would be written in hex.
      out << "2001:db8:" << std::hex << i % 65536 << "::" << i % 251 + 1 << std::dec;
    } else {
      out << "198." << 51 + i % 2 << '.' << i / 256 % 256 << '.' << i % 256;
    }
    // A comma follows every record except the last, which keeps the array valid JSON.
    out << "\", \"delay\": \"" << (i % 3 == 0 ? "" : std::to_string(i % 900) + " ms") << "\"}"
        << (i + 1 < kRecords ? ",\n" : "\n");
  }
  out << "  ]\n}\n";
}

struct Measure {
  double seconds = 0;
  // Filled from wait4's ru_maxrss, which Linux reports in KiB.
  long peak_rss_kib = 0;
};

// Runs `parse` in a child; the child reports its parse time through a pipe, wait4 its peak RSS.
Measure in_child(const std::function<bool()>& parse) {
  // The pipe is made before fork so the child inherits the write end and the parent keeps the read
  // end.
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const auto start = std::chrono::steady_clock::now();
    const bool ok = parse();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // _exit leaves the child without running static destructors or flushing stdio buffers copied
    // from the parent. A short write exits with 3, which the parent treats as a failure.
    if (write(fds[1], &seconds, sizeof seconds) != sizeof seconds) _exit(3);
    _exit(ok ? 0 : 1);
  }
  // The parent closes its write end so that read sees end-of-file, not a hang, if the child dies
  // before writing.
  close(fds[1]);
  Measure measure;
  if (read(fds[0], &measure.seconds, sizeof measure.seconds) != sizeof measure.seconds) measure.seconds = 0;
  close(fds[0]);
  int status = 0;
  rusage usage{};
  // wait4 returns the rusage of this child alone, so its peak RSS excludes the parent and earlier
  // children.
  wait4(pid, &status, 0, &usage);
  // A signal or any non-zero exit, including a parse that returned false, ends the whole bench.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "parse failed in the child\n");
    std::exit(1);
  }
  measure.peak_rss_kib = usage.ru_maxrss;
  return measure;
}

// Keeps the fastest time and the highest peak RSS over kRuns children, so speed is taken at its
// best and memory at its worst.
Measure best_of_runs(const std::function<bool()>& parse) {
  Measure best = in_child(parse);
  for (int run = 1; run < kRuns; ++run) {
    const Measure next = in_child(parse);
    if (next.seconds < best.seconds) best.seconds = next.seconds;
    if (next.peak_rss_kib > best.peak_rss_kib) best.peak_rss_kib = next.peak_rss_kib;
  }
  return best;
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  // mkdtemp replaces the trailing XXXXXX in place, through the string's writable buffer.
  std::string folder = (fs::temp_directory_path() / "quorvane-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) return 2;
  const std::string path = folder + "/DnsList.json";
  write_list_file(path);
  // The size in decimal megabytes is the numerator of every MB/s figure.
  const double megabytes = static_cast<double>(fs::file_size(path)) / 1e6;

  // A child that parses nothing shows the forked process's own peak RSS, which is subtracted from
  // both parsers' peaks.
  const Measure baseline = in_child([] { return true; });
  const Measure streaming = best_of_runs([&] {
    const auto result = quorvane::get_records({path});
    // Success requires all kRecords records to be read.
    return result && result.value().list.size() == kRecords;
  });
  const Measure dom = best_of_runs([&] {
    std::ifstream in(path, std::ios::binary);
    const auto value = nlohmann::json::parse(in);
    return value.at("list").size() == kRecords;
  });
  fs::remove_all(folder);

  const auto line = [&](const char* name, const Measure& m) {
    // Throughput is megabytes / seconds; for example, 10 MB in 0.05 s prints 200.0 MB/s.
    std::printf("%-34s %8.1f MB/s %9.1f ms   peak RSS %8.1f MiB (%7.1f MiB above an idle child)\n", name,
                megabytes / m.seconds, m.seconds * 1e3, static_cast<double>(m.peak_rss_kib) / 1024,
                static_cast<double>(m.peak_rss_kib - baseline.peak_rss_kib) / 1024);
  };
  std::printf("list file: %d records, %.1f MB; best of %d runs, each in its own child\n", kRecords, megabytes,
              kRuns);
  line("get_records (streaming)", streaming);
  line("nlohmann::json::parse (DOM)", dom);
  // A DOM time of 0.2 s against 0.05 s streaming prints 4.00x. Above-idle peaks of 5 MiB and 50
  // MiB print 0.10.
  std::printf("speed: get_records is %.2fx the DOM parse; peak RSS above idle: %.2f of the DOM's\n",
              dom.seconds / streaming.seconds,
              static_cast<double>(streaming.peak_rss_kib - baseline.peak_rss_kib) /
                  static_cast<double>(dom.peak_rss_kib - baseline.peak_rss_kib));
  return 0;
}
