// Writing and restoring a kind 1 file of 1,000,000 records, and Python's csv
// module reading the same file into a list of its rows for comparison.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "app/data/real_store.h"
#include "app/files/csv_data.h"
#include "app/files/csv_file.h"
#include "app/files/csv_reader.h"
#include "app/files/csv_writer.h"

namespace {

constexpr int kRecords = 1'000'000;

// The path is built once, on the first call, so every benchmark and the clean-up in main use the
// same file. The process id in the name keeps two runs at the same time from overwriting each
// other's file.
const std::string& BenchPath() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/korvin_bench_" +
               std::to_string(getpid()) + ".csv";
    }();
    return path;
}

// A restored block of kRecords readings at index 0, as after a long run.
void MakeBlock() {
    // The million appends are skipped when an earlier benchmark left a block of that length at
    // index 0; only the length is compared, not the readings.
    if (BlockCount() > 0 && RecordCount(0) == kRecords) return;
    FreeAllBlocks();
    // The last argument lies kRecords / 20 = 50,000 above the one before it, the span in seconds
    // of 1,000,000 readings taken every 50 ms.
    const int block = AddBlock(0, 50, 50, 1, 1167577198, 1167577198 + kRecords / 20);
    // The figures repeat every 1600 records, rising from 0.25 to 1599 * 1.03 + 0.25 = 1647.22, so
    // the text written varies in length.
    for (int i = 0; i < kRecords; ++i)
        AppendRecord(block, static_cast<float>(i % 1600) * 1.03f + 0.25f);
    // The count is published once, after the last append, instead of with each record.
    SetPublishedCount(block, kRecords);
}

void BM_WriteKind1(benchmark::State& state) {
    MakeBlock();
    for (auto _ : state) {
        // Mode "wb" empties the file, so each pass writes it whole; opening and closing are part
        // of the measured time.
        std::FILE* f = std::fopen(BenchPath().c_str(), "wb");
        if (WriteRealBlockCsv(f, 0) != 1) state.SkipWithError("write failed");
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_WriteKind1)->Unit(benchmark::kMillisecond);

// The whole save: temporary file, flush to the disk, rename.
void BM_SaveKind1File(benchmark::State& state) {
    MakeBlock();
    for (auto _ : state) {
        if (SaveCsvFile(BenchPath(), kCsvRealBlock, 0).status != CsvSaveStatus::kSaved)
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_SaveKind1File)->Unit(benchmark::kMillisecond);

void BM_RestoreKind1(benchmark::State& state) {
    MakeBlock();
    // The input file is saved once before the loop, so its cost stays out of the restore time.
    if (SaveCsvFile(BenchPath(), kCsvRealBlock, 0).status != CsvSaveStatus::kSaved) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        std::FILE* f = std::fopen(BenchPath().c_str(), "rb");
        if (ReadRealBlockCsv(f) != 1) state.SkipWithError("restore failed");
        std::fclose(f);
    }
    if (RecordCount(0) != kRecords) state.SkipWithError("wrong record count");
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_RestoreKind1)->Unit(benchmark::kMillisecond);

// The reading alone, from memory, without the store.
void BM_ParseKind1(benchmark::State& state) {
    MakeBlock();
    std::string text;
    {
        char* buf = nullptr;
        std::size_t size = 0;
        std::FILE* f = open_memstream(&buf, &size);
        WriteRealBlockCsv(f, 0);
        // The stream must be closed before buf and size are read, as open_memstream settles them
        // only on a flush or close. The buffer then belongs to the caller, hence the free after
        // the copy.
        std::fclose(f);
        text.assign(buf, size);
        std::free(buf);
    }
    for (auto _ : state) {
        // A new reader and an empty result for each pass make every pass parse from the first
        // line, with the growth of raws included in the time.
        CsvLineReader lines(text);
        RealBlockData data;
        if (!ParseRealBlockCsv(lines, data) || data.raws.size() != kRecords)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(data.raws.data());
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ParseKind1)->Unit(benchmark::kMillisecond);

// Python's csv module reading the same file as a user reads it, every row
// kept: list(csv.reader(open(path))).  The time is the one Python measures
// around that line (interpreter start-up excluded).  The rows stay lists of
// strings: no figure is converted, which the restore above does.
void BM_PythonCsvReadKind1(benchmark::State& state) {
    MakeBlock();
    if (SaveCsvFile(BenchPath(), kCsvRealBlock, 0).status != CsvSaveStatus::kSaved) {
        state.SkipWithError("save failed");
        return;
    }
    const std::string command =
        "python3 -c \"import csv,sys,time\n"
        "t=time.perf_counter()\n"
        "rows=list(csv.reader(open(sys.argv[1])))\n"
        "print(time.perf_counter()-t, len(rows))\" " +
        BenchPath();
    for (auto _ : state) {
        std::FILE* p = popen(command.c_str(), "r");
        double seconds = 0.0;
        long rows = 0;
        if (p == nullptr || std::fscanf(p, "%lf %ld", &seconds, &rows) != 2) {
            state.SkipWithError("python3 failed");
            if (p != nullptr) pclose(p);
            return;
        }
        pclose(p);
        if (rows != kRecords + 4) state.SkipWithError("python read a different file");
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_PythonCsvReadKind1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The zone is set before any benchmark runs, so local time conversions give UTC on every
    // machine.
    setenv("TZ", "UTC0", 1);
    tzset();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(BenchPath().c_str());
    return 0;
}
