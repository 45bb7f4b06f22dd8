// What one pass costs (168 reads of the store and the summary), and what a
// whole single-pass run of opcensus costs beside a process that does nothing.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "counters/snapshot.h"
#include "platform/counter_store.h"
#include "report/derived_counts.h"
#include "report/summary.h"

// The declaration is left to the program by POSIX; averageRunSeconds passes it on so that the
// spawned processes get this process's environment.
extern char** environ;

namespace {

std::string gStoreDirectory;

void prepareStore()
{
    // Must be a writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/opcensus-bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        std::abort();
    gStoreDirectory = pattern;
    // Comes before the first store access, so the benchmark adds to and reads a store of its own
    // rather than the machine's.
    useStoreLocation(gStoreDirectory, "opcensus");
    std::uint64_t deltas[OPCENSUS_STORE_SLOT_COUNT];
    // Gives each word a different count, 1000 times its index: word 0 stays at 0, word 13 gets
    // 13000, word 167 gets 167000.
    for (int word = 0; word < OPCENSUS_STORE_SLOT_COUNT; ++word)
        deltas[word] = static_cast<std::uint64_t>(word) * 1000;
    storeAdd(deltas);
}

void BM_OnePass(benchmark::State& state)
{
    // Redirects stdout for the rest of the process, not just this benchmark, which is why main
    // points the reporter at stderr.
    FILE* sink = std::freopen("/dev/null", "w", stdout);
    for (auto _ : state) {
        // With both flags off the pass neither increments slots nor prints trace lines, so every
        // iteration reads the same counts.
        takeSnapshot(false, false);
        printSummary(computeDerivedCounts(), state.range(0) != 0);
    }
    benchmark::DoNotOptimize(sink);
    // One item is one slot read, so the reported rate is per slot; 10 iterations count as 1680
    // items.
    state.SetItemsProcessed(state.iterations() * OPCENSUS_STORE_SLOT_COUNT);
}
BENCHMARK(BM_OnePass)->Arg(0)->Arg(1)->ArgName("extended");

void BM_StoreRead(benchmark::State& state)
{
    int word = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(storeRead(word));
        // Walks the whole store and wraps from word 167 to 0, so the figure is not that of a
        // single word.
        word = (word + 1) % OPCENSUS_STORE_SLOT_COUNT;
    }
}
BENCHMARK(BM_StoreRead);

double secondsNow()
{
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Average wall time of spawning `program` and waiting for it, output discarded.
double averageRunSeconds(const std::string& program, int runs)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Takes effect in the child only; this process keeps its own stdout.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The program gets no arguments beyond its name, which for opcensus means one summary pass
    // with a zero interval.
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const double start = secondsNow();
    for (int run = 0; run < runs; ++run) {
        pid_t child = 0;
        if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ) != 0)
            std::abort();
        int status = 0;
        // Each child is reaped before the next is spawned, so runs never overlap and the total
        // divides evenly into per-run times.
        waitpid(child, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    return (secondsNow() - start) / runs;
}

}  // namespace

int main(int argc, char** argv)
{
    prepareStore();
    benchmark::Initialize(&argc, argv);
    // Standard output carries the summaries being measured, to /dev/null.
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    constexpr int kRuns = 300;
    // Measures process creation, exit and wait alone, the floor against which the opcensus figure
    // is read.
    const double nothing = averageRunSeconds(OPCENSUS_DO_NOTHING, kRuns);
    const double whole = averageRunSeconds(OPCENSUS_PROGRAM, kRuns);
    std::fprintf(stderr, "\nwhole single-pass run of opcensus: %8.1f us\n", whole * 1e6);
    std::fprintf(stderr, "process that does nothing:         %8.1f us\n", nothing * 1e6);
    std::fprintf(stderr, "ratio:                             %8.2f x\n", whole / nothing);
    // Left until the end, because the benchmarks above read the store in this directory.
    std::filesystem::remove_all(gStoreDirectory);
    return 0;
}
