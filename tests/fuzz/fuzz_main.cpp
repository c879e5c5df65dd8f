// The fuzzer: the whole program on the test machine with seeded random keys and host changes.
//
//   plix_fuzz [--seconds N] [--keys N] [--seed N] [--shrink-seconds N]
//   plix_fuzz --replay FILE [--trace on]
//
// Each episode runs in a child process of its own, so that a crash, a sanitizer report or a
// hang ends only the episode; its actions are logged in shared memory as they are taken, and a
// failing episode is shrunk by replaying parts of it in further children.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fuzz/session.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFailed = 3;                // exit code of an episode whose checks failed
constexpr unsigned kHangSeconds = 20;     // real seconds one action may take
constexpr long kActionsPerEpisode = 4000;
constexpr std::size_t kLogBytes = 64 << 20;

// Mapped before the first fork, so what a child writes is still there for the parent after a
// crash, a kill or _exit. The arrays are fixed because a pointer into the child's own heap would
// mean nothing in the parent.
struct Shared {
  std::atomic<long> keys, editorKeys;
  std::atomic<std::size_t> logSize;
  char failure[4096];
  char root[4096];  // the episode's folders, removed by the parent however the episode ends
  char log[kLogBytes];
};
Shared* shared = nullptr;
bool trace = false;  // --trace: each action replayed and the screen after it, on stderr

// The size is stored after the bytes, so a child that dies half way leaves whole lines in the log.
// A line that would not fit is dropped.
void Log(const std::string& line) {
  const std::size_t at = shared->logSize.load();
  if (at + line.size() + 1 >= kLogBytes) return;
  std::memcpy(shared->log + at, line.data(), line.size());
  shared->log[at + line.size()] = '\n';
  shared->logSize.store(at + line.size() + 1);
}

// Ends the child without running destructors; the parent reads `failure` and removes the folders.
// A longer text is cut to 4095 bytes.
[[noreturn]] void Fail(const std::string& what) {
  std::snprintf(shared->failure, sizeof shared->failure, "%s", what.c_str());
  _exit(kFailed);
}

// Runs in the child: new actions until `limit`, or the given ones.
[[noreturn]] void Episode(std::uint64_t seed, long limit, const std::vector<fuzz::Action>* replay) {
  fuzz::Session session(seed);
  // Set before the first action, so that the parent can clean up even if that action crashes.
  std::snprintf(shared->root, sizeof shared->root, "%s", session.root().c_str());
  const long count = replay ? static_cast<long>(replay->size()) : limit;
  for (long i = 0; i < count; ++i) {
    const fuzz::Action action = replay ? (*replay)[static_cast<std::size_t>(i)] : session.Choose();
    // Logged before it is applied, so that an action that crashes or hangs is the last one in the
    // log.
    Log(fuzz::ToText(action));
    // Each call replaces the pending alarm, so the limit is renewed with every action rather than
    // set for the episode. An unhandled SIGALRM ends the child, which RunChild reports as a hang.
    alarm(kHangSeconds);
    const long before = session.keys(), editorBefore = session.editorKeys();
    const std::string failure = session.Apply(action);
    if (trace) std::fprintf(stderr, "%s\n%s\n", fuzz::ToText(action).c_str(), session.ScreenText().c_str());
    shared->keys += session.keys() - before;
    shared->editorKeys += session.editorKeys() - editorBefore;
    if (!failure.empty()) Fail(failure);
  }
  alarm(0);
  _exit(0);
}

struct Outcome {
  std::string failure;  // "" when the episode passed
  std::vector<fuzz::Action> actions;  // as logged, up to the failing one
};

// Runs one episode in a fork and turns the way it ended into an Outcome. With `replay` set,
// `limit` has no effect, so callers that replay pass 0; the seed still goes to the Session.
Outcome RunChild(std::uint64_t seed, long limit, const std::vector<fuzz::Action>* replay, bool quiet) {
  // The block is reused, so what the last child left must be cleared before the fork. The key
  // counters are reset by main instead.
  shared->logSize = 0;
  shared->failure[0] = 0;
  shared->root[0] = 0;
  // Otherwise the child would inherit buffered output and could write it a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (quiet) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
    }
    Episode(seed, limit, replay);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (shared->root[0]) fuzz::RemoveWorld(shared->root);
  Outcome out;
  const std::string log(shared->log, shared->logSize.load());
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    if (const auto a = fuzz::FromText(log.substr(at, end - at))) out.actions.push_back(*a);
    at = end + 1;
  }
  // Exit code 0 is a pass, and kFailed means that Fail left its text. Every other ending is
  // described here, with the kind of failure before the first colon, since that part is what
  // KindOf compares.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return out;
  if (WIFEXITED(status) && WEXITSTATUS(status) == kFailed) out.failure = shared->failure;
  else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
    out.failure = "hang: an action did not return within " + std::to_string(kHangSeconds) + " s";
  else if (WIFSIGNALED(status)) out.failure = std::string("crash: signal ") + strsignal(WTERMSIG(status));
  else out.failure = "crash or sanitizer report: exit code " + std::to_string(WEXITSTATUS(status));
  return out;
}

// The kind of a failure, for telling whether a shrunk sequence still shows it.
std::string KindOf(const std::string& failure) { return failure.substr(0, failure.find(':')); }

// Removes runs of actions as long as the same kind of failure remains. With 8 actions it tries
// leaving out the first 4, then the last 4; if neither works it goes on with runs of 2, then 1. A
// size is repeated while it helps and halved after a pass that removed nothing. At the deadline
// the shortest sequence so far is returned.
std::vector<fuzz::Action> Shrink(std::uint64_t seed, std::vector<fuzz::Action> actions, const std::string& kind,
                                 double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  // The kind must match, or shrinking could drift to a different failure. `upTo` gets the actions
  // as logged, which also drops those after the failing one.
  auto fails = [&](const std::vector<fuzz::Action>& candidate, std::vector<fuzz::Action>& upTo) {
    const Outcome o = RunChild(seed, 0, &candidate, true);
    if (o.failure.empty() || KindOf(o.failure) != kind) return false;
    upTo = o.actions;
    return true;
  };
  for (std::size_t chunk = std::max<std::size_t>(actions.size() / 2, 1); chunk >= 1 && Clock::now() < deadline;) {
    bool progressed = false;
    for (std::size_t i = 0; i < actions.size() && Clock::now() < deadline;) {
      std::vector<fuzz::Action> candidate(actions.begin(), actions.begin() + static_cast<long>(i));
      // The min keeps a shorter last run inside the vector: with 7 actions, i at 6 and chunk 3,
      // just one action is left out.
      candidate.insert(candidate.end(), actions.begin() + static_cast<long>(std::min(i + chunk, actions.size())),
                       actions.end());
      std::vector<fuzz::Action> upTo;
      if (!candidate.empty() && fails(candidate, upTo)) {
        // i stays where it is, because the actions after the removed run have moved down to this
        // place.
        actions = upTo;
        progressed = true;
      } else {
        i += chunk;
      }
    }
    if (!progressed) {
      if (chunk == 1) break;
      chunk /= 2;
    }
  }
  return actions;
}

void Report(std::uint64_t seed, const Outcome& found, double shrinkSeconds) {
  std::printf("\nFAILURE in episode seed %llu: %s\n", static_cast<unsigned long long>(seed), found.failure.c_str());
  std::printf("%zu actions; shrinking...\n", found.actions.size());
  std::fflush(stdout);
  const std::vector<fuzz::Action> shrunk = Shrink(seed, found.actions, KindOf(found.failure), shrinkSeconds);
  const std::string file = "plix-fuzz-" + std::to_string(seed) + ".txt";
  std::ofstream out(file);
  // Replay reads this line back, since the seed is needed to set up the Session in the same way.
  out << "seed\t" << seed << "\n";
  std::printf("Shortest sequence found (%zu actions), seed %llu:\n", shrunk.size(),
              static_cast<unsigned long long>(seed));
  for (const fuzz::Action& a : shrunk) {
    out << fuzz::ToText(a) << "\n";
    std::printf("  %s\n", fuzz::ToText(a).c_str());
  }
  // Run once more without `quiet`, so that what the shrunk sequence writes to stderr, such as a
  // sanitizer report, can be seen.
  const Outcome again = RunChild(seed, 0, &shrunk, false);
  std::printf("It fails with: %s\nReplay with: plix_fuzz --replay %s\n", again.failure.c_str(), file.c_str());
}

// Lines that FromText cannot read are skipped. The result is the program's exit status: 0 without
// a failure, 1 with one.
int Replay(const char* file) {
  std::ifstream in(file);
  std::string line;
  std::uint64_t seed = 0;
  std::vector<fuzz::Action> actions;
  while (std::getline(in, line)) {
    if (line.starts_with("seed\t")) seed = std::stoull(line.substr(5));
    else if (const auto a = fuzz::FromText(line)) actions.push_back(*a);
  }
  const Outcome o = RunChild(seed, 0, &actions, false);
  std::printf("%zu actions replayed: %s\n", actions.size(), o.failure.empty() ? "no failure" : o.failure.c_str());
  return o.failure.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60, shrinkSeconds = 120;
  long maxKeys = -1;
  std::uint64_t seed = std::random_device{}() | static_cast<std::uint64_t>(std::random_device{}()) << 32;
  const char* replay = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--seconds") seconds = std::atof(argv[i + 1]);
    else if (opt == "--keys") maxKeys = std::atol(argv[i + 1]);
    else if (opt == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (opt == "--shrink-seconds") shrinkSeconds = std::atof(argv[i + 1]);
    else if (opt == "--replay") replay = argv[i + 1];
    else if (opt == "--trace") trace = std::string(argv[i + 1]) == "on";
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  void* memory = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return 2;
  shared = new (memory) Shared{};
  if (replay) return Replay(replay);

  std::printf("plix_fuzz: seed %llu, %g seconds\n", static_cast<unsigned long long>(seed), seconds);
  std::fflush(stdout);
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::duration<double>(seconds);
  long keys = 0, editorKeys = 0, episodes = 0, failures = 0;
  std::optional<std::pair<std::uint64_t, Outcome>> found;
  // Each episode takes the seed after the last one's, so a failing episode can be named by its own
  // seed. Time and keys are checked between episodes, so a run can go past either limit by part of
  // an episode.
  for (std::uint64_t episode = seed; Clock::now() < deadline && (maxKeys < 0 || keys < maxKeys); ++episode) {
    shared->keys = shared->editorKeys = 0;
    const Outcome o = RunChild(episode, kActionsPerEpisode, nullptr, false);
    keys += shared->keys;
    editorKeys += shared->editorKeys;
    ++episodes;
    if (!o.failure.empty()) {
      ++failures;
      found.emplace(episode, o);
      break;
    }
  }
  // Taken before Report, so that the time spent shrinking does not lower the keys per second.
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (found) Report(found->first, found->second, shrinkSeconds);
  std::printf("plix_fuzz: seed %llu: %ld keys (%ld in the editor) in %ld episodes, %.1f s, %.0f keys/s, %ld failure(s)\n",
              static_cast<unsigned long long>(seed), keys, editorKeys, episodes, elapsed,
              static_cast<double>(keys) / elapsed, failures);
  return failures == 0 ? 0 : 1;
}
