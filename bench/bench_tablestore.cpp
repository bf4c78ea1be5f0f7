// The keyed table store beside SQLite on the same 8-byte keys and 20-byte records
// {8-byte key; i32 number; 8-byte payload}, like for like in one run, each benchmark on its own
// files in the system's temporary folder:
//   durable  the store in commit mode, one change per insert (record and fields, one sync),
//            against SQLite in WAL mode with synchronous=FULL, one transaction per insert;
//   bulk     100,000 random inserts: the store without commit mode, its pages flushed to the
//            system but its one sync at close left out of the timing, against SQLite in one
//            transaction without syncing (and, set up as an embedded caller would, without a
//            rollback journal);
//   find     every key in random order; SQLite inside one read transaction;
//   iterate  every record in key order.
// SQLite's page cache is given the 8 MB the store's handle memory gives its page cache. Each
// SQLite row is measured twice: as SQLite comes, and set up as a single-user embedded caller
// would (see Sqlite below).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "mapdb/byteorder.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/table_store.h"
#include "port/win_file.h"

namespace {

constexpr int kRecords = 100000;

struct Sample {
    uint64_t key;
    int32_t number;
    uint64_t payload;
};

const std::vector<Sample>& Samples() {
    static std::vector<Sample> samples = [] {
        std::mt19937_64 rng(2026);
        std::vector<Sample> s;
        std::vector<uint64_t> keys;
        while (keys.size() < size_t(kRecords)) {
            keys.push_back(rng() >> 1);
            if (keys.size() == size_t(kRecords)) {
                std::sort(keys.begin(), keys.end());
                keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            }
        }
        std::shuffle(keys.begin(), keys.end(), rng);
        for (uint64_t k : keys)
            s.push_back({k, int32_t(k % 100000), k ^ 0x5555});
        return s;
    }();
    return samples;
}

// The same records in key order, as a table builder that sorts first would insert them.
const std::vector<Sample>& SortedSamples() {
    static std::vector<Sample> sorted = [] {
        std::vector<Sample> s = Samples();
        std::sort(s.begin(), s.end(),
                  [](const Sample& a, const Sample& b) { return a.key < b.key; });
        return s;
    }();
    return sorted;
}

std::vector<uint64_t> FindOrder() {
    std::vector<uint64_t> keys;
    for (const Sample& s : Samples())
        keys.push_back(s.key);
    std::shuffle(keys.begin(), keys.end(), std::mt19937_64(7));
    return keys;
}

constexpr int kDurable = 2000; // synced inserts take milliseconds each

std::string HostFolder() {
    static std::string dir = [] {
        auto d = std::filesystem::temp_directory_path() / "navi_bench_tablestore";
        std::filesystem::create_directories(d);
        return d.string();
    }();
    return dir;
}

// The store reaches files through the platform layer: the folder is mounted as the card.
std::string Folder() {
    static bool mounted = port::MountCard(HostFolder()) == 1;
    if (!mounted) std::abort();
    return std::string(port::kDefaultProgramFolder) + "\\";
}

// Keys compared as two words, high word first.
void EncodeKey(uint64_t key, uint8_t* out) {
    PutLe32(out, uint32_t(key >> 32));
    PutLe32(out + 4, uint32_t(key));
}

const TableFieldDef kFields[] = {{9, 8, 0, "Key"}, {0, 4, 0, "Number"}, {3, 8, 0, "Payload"}};

struct StoreTable {
    std::vector<uint64_t> memory;
    TableHandle* h = nullptr;
};

void BuildStore(StoreTable* t, const char* name, const std::vector<Sample>& samples = Samples(),
                bool durable = false) {
    TableSchema s{};
    s.expectedRecords = kRecords;
    s.recordSize = 20;
    std::strncpy(s.directory, Folder().c_str(), sizeof(s.directory) - 1);
    std::strncpy(s.name, name, sizeof(s.name) - 1);
    s.replace = 1;
    s.fieldCount = 3;
    s.keyLength = 8;
    s.fields = kFields;
    int32_t size = TableSizeForSchema(kRecords, 20, 8);
    t->memory.assign(size_t(size) / 8 + 1, 0);
    t->h = reinterpret_cast<TableHandle*>(t->memory.data());
    if (TableCreateFromSchema(&s, t->h, size) != MAPDB_OK) std::abort();
    if (!durable && TableSetCommitMode(t->h, 0) != MAPDB_OK) std::abort();
    uint8_t key[8];
    for (const Sample& r : samples) {
        EncodeKey(r.key, key);
        TableBeginChange(t->h);
        if (!TableSeekKey(t->h, key)) std::abort();
        TableWriteField(t->h, 1, &r.number, 4);
        TableWriteField(t->h, 2, &r.payload, 8);
        if (TableEndChange(t->h) != MAPDB_OK) std::abort();
    }
    TableFlush(t->h);
}

const std::vector<Sample>& DurableSamples() {
    static std::vector<Sample> s(Samples().begin(), Samples().begin() + kDurable);
    return s;
}

void BM_StoreDurableInsert(benchmark::State& state) {
    for (auto _ : state) {
        StoreTable t;
        BuildStore(&t, "BENCHDUR", DurableSamples(), true);
        TableClose(t.h);
    }
    state.SetItemsProcessed(state.iterations() * kDurable);
}

// The build ends with the pages written to the system (TableFlush); the close adds one sync,
// which the SQLite side does not do.
void CloseUntimed(benchmark::State& state, StoreTable* t) {
    state.PauseTiming();
    TableClose(t->h);
    state.ResumeTiming();
}

void BM_StoreInsert(benchmark::State& state) {
    for (auto _ : state) {
        StoreTable t;
        BuildStore(&t, "BENCHBULK");
        CloseUntimed(state, &t);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_StoreInsertSorted(benchmark::State& state) {
    for (auto _ : state) {
        StoreTable t;
        BuildStore(&t, "BENCHSORT", SortedSamples());
        CloseUntimed(state, &t);
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_StoreFind(benchmark::State& state) {
    static StoreTable t;
    if (!t.h) BuildStore(&t, "BENCHFIND");
    std::vector<uint64_t> order = FindOrder();
    uint8_t key[8];
    int64_t sum = 0;
    for (auto _ : state) {
        for (uint64_t k : order) {
            EncodeKey(k, key);
            uint8_t* r = TableFind(t.h, key);
            if (!r) std::abort();
            sum += GetLeI32(r + 8);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_StoreIterate(benchmark::State& state) {
    static StoreTable t;
    if (!t.h) BuildStore(&t, "BENCHITER");
    int64_t sum = 0;
    for (auto _ : state) {
        TableRewind(t.h);
        int n = 0;
        while (uint8_t* r = TableNextRecord(t.h)) {
            sum += GetLeI32(r + 8);
            ++n;
        }
        if (n != kRecords) std::abort();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// How SQLite is set up: as it comes (the default open, serialised and shared-lock safe, both
// fields read), or as a single-user embedded caller sets it: no mutexes, the database locked
// once for the connection, the one column read that the store's side reads (the number), and
// for the bulk rows no rollback journal (the store without commit mode keeps none).
enum class Sqlite { AsSetUp, Embedded };

sqlite3* BuildSqlite(const char* name, Sqlite how, const std::vector<Sample>& samples = Samples(),
                     bool durable = false) {
    const bool embedded = how == Sqlite::Embedded;
    std::string path = HostFolder() + "/" + name + (embedded ? "-embedded" : "") + ".sqlite";
    for (const char* tail : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(path + tail);
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | (embedded ? SQLITE_OPEN_NOMUTEX : 0);
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) std::abort();
    if (embedded) sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 durable    ? "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 : embedded ? "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                            : "PRAGMA synchronous=OFF;",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA cache_size=-8192", nullptr, nullptr, nullptr); // KiB
    sqlite3_exec(db, "CREATE TABLE t(k INTEGER PRIMARY KEY, n INTEGER, p INTEGER)", nullptr,
                 nullptr, nullptr);
    if (!durable) sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?, ?, ?)", -1, &ins, nullptr);
    for (const Sample& r : samples) {
        sqlite3_bind_int64(ins, 1, int64_t(r.key));
        sqlite3_bind_int(ins, 2, r.number);
        sqlite3_bind_int64(ins, 3, int64_t(r.payload));
        if (sqlite3_step(ins) != SQLITE_DONE) std::abort();
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    if (!durable) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

void SqliteDurableInsert(benchmark::State& state, Sqlite how) {
    for (auto _ : state)
        sqlite3_close(BuildSqlite("durable", how, DurableSamples(), true));
    state.SetItemsProcessed(state.iterations() * kDurable);
}

void SqliteInsert(benchmark::State& state, Sqlite how) {
    for (auto _ : state)
        sqlite3_close(BuildSqlite("bulk", how));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void SqliteInsertSorted(benchmark::State& state, Sqlite how) {
    for (auto _ : state)
        sqlite3_close(BuildSqlite("sorted", how, SortedSamples()));
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void SqliteFind(benchmark::State& state, Sqlite how) {
    static sqlite3* dbs[2] = {};
    sqlite3*& db = dbs[int(how)];
    if (db == nullptr) db = BuildSqlite("find", how);
    std::vector<uint64_t> order = FindOrder();
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       how == Sqlite::Embedded ? "SELECT n FROM t WHERE k = ?"
                                               : "SELECT n, p FROM t WHERE k = ?",
                       -1, &q, nullptr);
    int64_t sum = 0;
    for (auto _ : state) {
        // One read transaction for the whole pass, as the store reads without one.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (uint64_t k : order) {
            sqlite3_bind_int64(q, 1, int64_t(k));
            if (sqlite3_step(q) != SQLITE_ROW) std::abort();
            sum += sqlite3_column_int(q, 0);
            sqlite3_reset(q);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(q);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void SqliteIterate(benchmark::State& state, Sqlite how) {
    static sqlite3* dbs[2] = {};
    sqlite3*& db = dbs[int(how)];
    if (db == nullptr) db = BuildSqlite("iterate", how);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       how == Sqlite::Embedded ? "SELECT n FROM t ORDER BY k"
                                               : "SELECT k, n, p FROM t ORDER BY k",
                       -1, &q, nullptr);
    int64_t sum = 0;
    for (auto _ : state) {
        int n = 0;
        while (sqlite3_step(q) == SQLITE_ROW) {
            sum += sqlite3_column_int(q, how == Sqlite::Embedded ? 0 : 1);
            ++n;
        }
        sqlite3_reset(q);
        if (n != kRecords) std::abort();
    }
    sqlite3_finalize(q);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_StoreDurableInsert)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(SqliteDurableInsert, AsSetUp, Sqlite::AsSetUp)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(SqliteDurableInsert, Embedded, Sqlite::Embedded)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_StoreInsert)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteInsert, AsSetUp, Sqlite::AsSetUp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteInsert, Embedded, Sqlite::Embedded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreInsertSorted)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteInsertSorted, AsSetUp, Sqlite::AsSetUp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteInsertSorted, Embedded, Sqlite::Embedded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreFind)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteFind, AsSetUp, Sqlite::AsSetUp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteFind, Embedded, Sqlite::Embedded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreIterate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteIterate, AsSetUp, Sqlite::AsSetUp)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteIterate, Embedded, Sqlite::Embedded)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
