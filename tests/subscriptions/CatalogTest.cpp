// The feed catalog: one suite run against the embedded SQLite catalog and, when a test server
// is configured (PRESSLING_TEST_POSTGRES, see scripts/start-test-postgres.sh), the PostgreSQL
// one, since users of either must see the same search; then what is particular to each, and
// CKFeed's delivery on the main queue.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <cstdlib>
#include <set>
#include <thread>

#include "platform/RunLoop.h"
#include "subscriptions/CKFeed.h"
#include "subscriptions/CatalogDatabase.h"
#include "subscriptions/SqliteCatalog.h"
#include "support/Fixtures.h"
#include "support/TemporaryPostgresSchema.h"

namespace pressling {
namespace {

CatalogRecord record(const std::string& url, const std::string& name, const std::string& about) {
    return CatalogRecord{url, name, about, url};
}

std::vector<std::string> names(const std::vector<CatalogRecord>& records) {
    std::vector<std::string> result;
    for (const auto& r : records) result.push_back(r.name.value_or("<none>"));
    return result;
}

// The names of the records CKFeed can read, as a search hands them on.
std::vector<std::string> readableNames(const std::vector<CatalogRecord>& records) {
    std::vector<std::string> result;
    for (const auto& r : records) {
        if (auto data = CKFeed::makeRSSData(r)) result.push_back(data->name);
    }
    return result;
}

bool holds(const std::vector<CatalogRecord>& records, const std::string& url) {
    return std::ranges::any_of(records,
                               [&](const CatalogRecord& r) { return r.recordName == url; });
}

// Runs sql on a SQLite file directly, as another program might, and returns the first column
// of its rows.
std::vector<std::string> executeRaw(const std::filesystem::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const auto collect = [](void* rows, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(rows)->push_back(values[0] ? values[0] : "");
        return 0;
    };
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), collect, &rows, &error), SQLITE_OK) << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

// Whether the PostgreSQL tests can run; when not, the current test has been skipped or, where a
// server is required, failed.
bool haveTestPostgres() {
    if (test::testPostgresUrl()) return true;
    // Inside lambdas, since both macros return from the function they are in.
    if (test::isTestPostgresRequired()) {
        [] {
            FAIL() << "CI=true but PRESSLING_TEST_POSTGRES is not set: start a server with "
                      "scripts/start-test-postgres.sh";
        }();
    } else {
        [] {
            GTEST_SKIP() << "PRESSLING_TEST_POSTGRES is not set (eval \"$(scripts/"
                            "start-test-postgres.sh)\" to run the PostgreSQL catalog tests)";
        }();
    }
    return false;
}

// --- Backends -------------------------------------------------------------------------------

enum class Backend {
    sqlite,
    // As a large catalog would be, in effect: searches go to the trigram index (or, for short
    // text, the table scan) at once, as they do on a large catalog for text few feeds contain.
    // The default walk in name order covers the whole of a test-sized catalog.
    sqliteIndex,
    postgres,
};

std::string backendName(Backend backend) {
    constexpr const char* kNames[] = {"Sqlite", "SqliteIndex", "Postgres"};
    return kNames[int(backend)];
}

void PrintTo(Backend backend, std::ostream* out) { *out << backendName(backend); }

class CatalogSearchTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::postgres && !haveTestPostgres()) return;
        auto opened = open();
        ASSERT_TRUE(opened) << opened.error().message();
        catalog_ = std::move(*opened);
    }

    CatalogDatabase& catalog() { return *catalog_; }

    void save(const CatalogRecord& r) {
        auto saved = catalog().save(r);
        ASSERT_TRUE(saved) << saved.error().message();
    }

    std::vector<CatalogRecord> search(std::string_view text) {
        auto found = catalog().search(text);
        EXPECT_TRUE(found) << found.error().message();
        return found.value_or(std::vector<CatalogRecord>{});
    }

private:
    std::expected<std::unique_ptr<CatalogDatabase>, CatalogError> open() {
        const auto file = folder_.path() / "catalog.sqlite";
        switch (GetParam()) {
            case Backend::sqlite:
                return CatalogDatabase::open("sqlite:" + file.string());
            case Backend::sqliteIndex: {
                auto catalog = SqliteCatalog::open(file, {.nameOrderWalk = 0});
                if (!catalog) return std::unexpected(std::move(catalog.error()));
                return std::unique_ptr<CatalogDatabase>(std::move(*catalog));
            }
            case Backend::postgres:
                break;
        }
        schema_.emplace(*test::testPostgresUrl());
        if (!schema_->ok()) return std::unexpected(CatalogError::unavailable("no test schema"));
        return CatalogDatabase::open(schema_->url());
    }

    // Both outlive the catalog: a schema is dropped after its connection has closed.
    test::TemporaryDirectory folder_;
    std::optional<test::TemporaryPostgresSchema> schema_;
    std::unique_ptr<CatalogDatabase> catalog_;
};

INSTANTIATE_TEST_SUITE_P(Catalog, CatalogSearchTest,
                         ::testing::Values(Backend::sqlite, Backend::sqliteIndex,
                                           Backend::postgres),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                             return backendName(info.param);
                         });

// --- The same behaviour on both backends ----------------------------------------------------

TEST_P(CatalogSearchTest, returnsOnlyTheFirstFiftyMatchesInNameOrder) {
    const auto numbered = [](int i) { return (i < 10 ? "0" : "") + std::to_string(i); };
    // Saved in a scrambled order (37 is prime to 80), so a store that returned rows as written
    // would fail.
    for (int k = 0; k < 80; ++k) {
        const auto number = numbered(k * 37 % 80);
        save(record("https://match.example/" + number, "Match " + number, "Écoute zqxj"));
    }
    save(record("https://other.example/", "Another feed", "nothing to see"));

    const auto found = search("écoute ZQXJ");

    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) expected.push_back("Match " + numbered(i));
    EXPECT_EQ(names(found), expected);
    EXPECT_EQ(catalog().search("zqxj", 7).value_or(std::vector<CatalogRecord>{}).size(), 7u);
}

TEST_P(CatalogSearchTest, savingAKnownUrlUpdatesNameAndAboutAndKeepsOneRecord) {
    const std::string url = "https://known.example/Feed.xml";
    save(record(url, "Old name", "old about qvvk"));

    auto saved = catalog().save(record(url, "New name", "new about qvvk"));

    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(*saved, record(url, "New name", "new about qvvk"));
    EXPECT_EQ(search("qvvk"), std::vector{record(url, "New name", "new about qvvk")});
    EXPECT_TRUE(search("Old name").empty());

    // The address is the identity exactly as written: another case is another feed.
    save(record("https://known.example/feed.xml", "Lower case", "qvvk"));
    EXPECT_EQ(search("qvvk").size(), 2u);
}

TEST_P(CatalogSearchTest, ignoresCaseByUnicodeRulesForShortAndLongText) {
    const std::string ecole = "https://ecole.example/";
    const std::string sophia = "https://sophia.example/";
    save(record(ecole, "École Zwq", "Cours du soir"));
    save(record(sophia, "Zwq digest", "σοφία και γνώση"));

    // Under three characters there is no trigram to look up: those take another path.
    for (const char* text : {"ÉCOLE", "école", "ÉCO", "Éc", "É", "ZWQ"}) {
        EXPECT_TRUE(holds(search(text), ecole)) << text;
    }
    for (const char* text : {"ΣΟΦΊΑ", "ΣΟ", "Γνώση"}) {
        EXPECT_TRUE(holds(search(text), sophia)) << text;
    }
}

TEST_P(CatalogSearchTest, matchesTextInTheUrl) {
    const std::string url = "https://feeds.example.org/qwzx-digest.xml";
    save(record(url, "A digest", "Weekly"));
    EXPECT_EQ(names(search("QWZX-DIG")), std::vector<std::string>{"A digest"});
}

TEST_P(CatalogSearchTest, usesTheTextAsGivenAndFindsNothingWithoutError) {
    save(record("https://a.example/", "Alpha kqvj", "first"));
    save(record("https://b.example/", "Betakqvj", "second"));

    EXPECT_EQ(names(search("kqvj")), (std::vector<std::string>{"Alpha kqvj", "Betakqvj"}));
    EXPECT_EQ(names(search(" kqvj")), std::vector<std::string>{"Alpha kqvj"});
    auto none = catalog().search("kqvj ");
    ASSERT_TRUE(none) << none.error().message();
    EXPECT_TRUE(none->empty());
}

TEST_P(CatalogSearchTest, wildcardAndQuoteCharactersMatchOnlyThemselves) {
    save(record("https://p.example/1", "100% pure wq", "x"));
    save(record("https://p.example/2", "100 pure wq", "x"));
    save(record("https://u.example/1", "snake_case wq", "x"));
    save(record("https://u.example/2", "snakeXcase wq", "x"));
    save(record("https://s.example/1", "back\\slash wq", "x"));
    save(record("https://s.example/2", "backslash wq", "x"));
    save(record("https://q.example/1", "say \"hi\" wq", "x"));

    EXPECT_EQ(names(search("0% p")), std::vector<std::string>{"100% pure wq"});
    EXPECT_EQ(names(search("e_c")), std::vector<std::string>{"snake_case wq"});
    EXPECT_EQ(names(search("k\\s")), std::vector<std::string>{"back\\slash wq"});
    EXPECT_EQ(names(search("\"hi\"")), std::vector<std::string>{"say \"hi\" wq"});
    // Single characters: every result must really contain the character.
    for (const char* text : {"%", "_", "\\"}) {
        const auto found = search(text);
        EXPECT_FALSE(found.empty()) << text;
        for (const auto& r : found) {
            EXPECT_TRUE(r.name->find(text) != std::string::npos ||
                        r.about->find(text) != std::string::npos ||
                        r.url->find(text) != std::string::npos)
                << text << " matched " << *r.name;
        }
    }
}

TEST_P(CatalogSearchTest, recordsWhoseUrlIsNoUrlAreSkippedAndTheRestStillFound) {
    // Other clients of a shared catalog may have stored anything as a url.
    save(record("not a url", "Broken zkpq", "x"));
    save(record("https://fine.example/", "Fine zkpq", "x"));

    const auto found = search("zkpq");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(readableNames(found), std::vector<std::string>{"Fine zkpq"});
}

TEST_P(CatalogSearchTest, concurrentCallersAllSucceed) {
    // One connection per catalog: without the serialisation it promises, concurrent calls
    // interleave on it and fail or crash.
    constexpr int kThreads = 6;
    constexpr int kEach = 15;
    std::atomic<int> failures{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const auto id = std::to_string(t) + "-" + std::to_string(i);
                if (!catalog().save(record("https://c.example/" + id, "Conc " + id, "vzzq"))) {
                    ++failures;
                }
                if (!catalog().search("vzzq")) ++failures;
            }
        });
    }
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(search("vzzq").size(), std::size_t(CatalogDatabase::kMaxSearchResults));
    EXPECT_EQ(search("Conc 5-14").size(), 1u);
}

TEST(SqliteCatalogTest, walkingInNameOrderFindsWhatTheIndexFinds) {
    // On a large catalog, text in many feeds is answered by a walk in name order, the rest by
    // the index or a scan. A walk of 40 feeds on the seeded catalog exercises both ways here;
    // they must agree.
    test::TemporaryDirectory folder;
    const auto file = folder.path() / "catalog.sqlite";
    auto walking = SqliteCatalog::open(file, {.nameOrderWalk = 40});
    ASSERT_TRUE(walking) << walking.error().message();
    (*walking)->save(record("https://a.example/", "Éternal Élan", "é and E")).value();
    auto indexing = SqliteCatalog::open(file, {.nameOrderWalk = 0});
    ASSERT_TRUE(indexing) << indexing.error().message();

    for (const char* text : {"e", "E", "é", "ne", "news", "NEWS", "the", "É", "zqqx"}) {
        for (int limit : {3, 10, 50}) {
            EXPECT_EQ((*walking)->search(text, limit).value(),
                      (*indexing)->search(text, limit).value())
                << text << " " << limit;
        }
    }
}

// --- Input checked before any store sees it ---------------------------------------------------

TEST(CatalogInputTest, refusesRecordsAndTextThatNoBackendCouldStoreAlike) {
    test::TemporaryDirectory folder;
    auto catalog = CatalogDatabase::open("sqlite:" + (folder.path() / "c.sqlite").string());
    ASSERT_TRUE(catalog) << catalog.error().message();
    auto& db = **catalog;

    auto missing = record("https://a.example/", "A", "a");
    missing.about.reset();
    auto mismatched = record("https://a.example/", "A", "a");
    mismatched.url = "https://b.example/";
    for (const auto& bad : {missing, mismatched, record("", "A", "a"),
                            record("https://a.example/", "bad \xff byte", "a"),
                            record("https://a.example/", std::string("nul\0", 4), "a")}) {
        auto saved = db.save(bad);
        ASSERT_FALSE(saved);
        EXPECT_TRUE(saved.error().isInvalidInput()) << saved.error().message();
    }
    EXPECT_TRUE(db.search("\xc3").error().isInvalidInput());
    EXPECT_TRUE(db.search(std::string("a\0b", 3)).error().isInvalidInput());
    EXPECT_TRUE(db.search("", 0).value().empty());
}

// --- Choosing a catalog -----------------------------------------------------------------------

TEST(CatalogSettingTest, anUnknownOrIncompleteSettingIsAConfigurationError) {
    for (const char* setting : {"", "sqlite:", "ftp://catalog.example/", "postgresql://[::1"}) {
        auto catalog = CatalogDatabase::open(setting);
        ASSERT_FALSE(catalog) << setting;
        EXPECT_TRUE(catalog.error().isConfiguration())
            << setting << ": " << catalog.error().message();
    }
}

TEST(CatalogSettingTest, anUnreachableServerFailsEachCallWithoutRepeatingThePassword) {
    // Port 1 on the loopback interface refuses at once.
    auto catalog = CatalogDatabase::open("postgresql://reader:s3cr3t@127.0.0.1:1/catalog");
    ASSERT_TRUE(catalog) << catalog.error().message();

    auto found = (*catalog)->search("news");
    ASSERT_FALSE(found);
    EXPECT_TRUE(found.error().isUnavailable()) << found.error().message();
    EXPECT_EQ(found.error().message().find("s3cr3t"), std::string::npos) << found.error().message();
    auto saved = (*catalog)->save(record("https://a.example/", "A", "a"));
    ASSERT_FALSE(saved);
    EXPECT_TRUE(saved.error().isUnavailable());
}

// --- The server catalog's connection ----------------------------------------------------------

TEST(PostgresCatalogTest, carriesOnWhenTheServerDropsItsConnection) {
    // As after a server restart or an idle time-out: the next call must reconnect, not fail.
    if (!haveTestPostgres()) return;
    test::TemporaryPostgresSchema schema(*test::testPostgresUrl());
    ASSERT_TRUE(schema.ok());
    const auto client = "catalog_test_" + schema.name();
    auto catalog = CatalogDatabase::open(schema.url() + "&application_name=" + client);
    ASSERT_TRUE(catalog) << catalog.error().message();
    ASSERT_TRUE((*catalog)->save(record("https://a.example/", "Before vqj", "x")));

    schema.execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
        client + "'");

    auto found = (*catalog)->search("vqj");
    ASSERT_TRUE(found) << found.error().message();
    EXPECT_EQ(names(*found), std::vector<std::string>{"Before vqj"});
}

// --- The embedded catalog's file --------------------------------------------------------------

TEST(SqliteCatalogTest, aNewFileIsSeededOnceAndNeverAgain) {
    test::TemporaryDirectory folder;
    const auto file = folder.path() / "catalog.sqlite";
    const auto first = SqliteCatalog::seedRecords().front();
    {
        auto catalog = SqliteCatalog::open(file);
        ASSERT_TRUE(catalog) << catalog.error().message();
        EXPECT_FALSE((*catalog)->search("news").value().empty());
        EXPECT_TRUE(holds((*catalog)->search(first.recordName).value(), first.recordName));
    }
    // A user's deletion must stick: seeding again on open would bring the feed back.
    executeRaw(file, "DELETE FROM feed WHERE url = '" + first.recordName + "'");

    auto reopened = SqliteCatalog::open(file);
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_FALSE(holds((*reopened)->search(first.recordName).value(), first.recordName));
}

TEST(SqliteCatalogTest, theSeedListIsAFewHundredReadableFeedsEachOnce) {
    const auto seeds = SqliteCatalog::seedRecords();
    EXPECT_GE(seeds.size(), 200u);
    std::set<std::string> urls;
    for (const auto& seed : seeds) {
        EXPECT_TRUE(urls.insert(seed.recordName).second) << "listed twice: " << seed.recordName;
        auto data = CKFeed::makeRSSData(seed);
        ASSERT_TRUE(data) << "unreadable seed: " << seed.recordName;
        EXPECT_TRUE(data->url.isHttpOrHttps()) << seed.recordName;
        EXPECT_FALSE(data->name.empty()) << seed.recordName;
    }
}

TEST(SqliteCatalogTest, refusesASqliteFileOfSomethingElseAndLeavesItAlone) {
    test::TemporaryDirectory folder;
    const auto file = folder.path() / "other.sqlite";
    executeRaw(file, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me')");

    auto catalog = SqliteCatalog::open(file);
    ASSERT_FALSE(catalog);
    EXPECT_TRUE(catalog.error().isUnavailable());
    EXPECT_NE(catalog.error().message().find(file.string()), std::string::npos)
        << catalog.error().message();
    EXPECT_EQ(executeRaw(file, "SELECT name FROM sqlite_schema"),
              std::vector<std::string>{"notes"});
}

TEST(SqliteCatalogTest, fieldsThatAreMissingOrNotTextReadAsNone) {
    test::TemporaryDirectory folder;
    const auto file = folder.path() / "catalog.sqlite";
    ASSERT_TRUE(SqliteCatalog::open(file));
    executeRaw(file,
               "INSERT INTO feed (url, name, about) VALUES "
               "('https://n.example/', NULL, 'no name xjq'), "
               "('https://b.example/', 'Blob about xjq', x'00ff'), "
               "('https://g.example/', 'Good xjq', 'fine')");

    auto catalog = SqliteCatalog::open(file);
    ASSERT_TRUE(catalog);
    const auto found = (*catalog)->search("xjq").value();
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(readableNames(found), std::vector<std::string>{"Good xjq"});
}

// --- CKFeed on the process's catalog -------------------------------------------------------

// The process's catalog is made once: point it at a throwaway file before any test runs.
class ProcessCatalogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Static, so that it is removed at exit also in a death test's child, which ends with
        // std::exit and never reaches TearDown.
        static const test::TemporaryDirectory folder;
        ::setenv("PRESSLING_CATALOG",
                 ("sqlite:" + (folder.path() / "catalog.sqlite").string()).c_str(), 1);
    }
};
[[maybe_unused]] auto* const gProcessCatalog =
    ::testing::AddGlobalTestEnvironment(new ProcessCatalogEnvironment);

TEST(CKFeedTest, catalogDatabaseIsOneInstanceUnderConcurrentFirstUse) {
    constexpr int kThreads = 16;
    std::barrier start(kThreads);
    std::vector<CatalogDatabase*> seen(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                seen[std::size_t(i)] = &catalogDatabase();
            });
        }
    }
    EXPECT_EQ(std::set<CatalogDatabase*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_EQ(seen.front(), &catalogDatabase());
}

TEST(CKFeedTest, withoutASettingTheCatalogIsAFileInTheDataFolder) {
    // The process's catalog is made once, so this runs in a fresh process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    test::TemporaryDirectory dataFolder;
    EXPECT_EXIT(
        {
            ::unsetenv("PRESSLING_CATALOG");
            ::setenv("PRESSLING_DATA_DIR", dataFolder.path().c_str(), 1);
            const auto found = catalogDatabase().search("news");
            const bool made = std::filesystem::exists(dataFolder.path() / "catalog.sqlite");
            // std::exit skips the destructor that would remove the child's folder.
            std::filesystem::remove_all(dataFolder.path());
            std::exit(made && found && !found->empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CKFeedTest, completionsArriveOnTheMainQueueWithTheResult) {
    RunLoop loop;
    installMainQueue(loop);
    const auto url = Url::parse("https://main-queue.example/feed.xml");
    ASSERT_TRUE(url);
    const RSSData data{"Main queue feed jwxq", "Delivered where it belongs", *url};
    catalogDatabase().save(record("unparsable url jwxq", "Unreadable jwxq", "x")).value();

    std::optional<std::expected<CatalogRecord, CatalogError>> saved;
    bool savedOnMain = false;
    CKFeed::save(data, [&](auto result) {
        savedOnMain = mainQueue().isCurrent();
        saved = std::move(result);
    });
    ASSERT_TRUE(loop.runUntil([&] { return saved.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(savedOnMain);
    ASSERT_TRUE(*saved) << (*saved).error().message();
    EXPECT_EQ(**saved, CKFeed::makeRecord(data));

    std::optional<std::expected<std::vector<RSSData>, CatalogError>> found;
    bool foundOnMain = false;
    CKFeed::search("JWXQ", [&](auto result) {
        foundOnMain = mainQueue().isCurrent();
        found = std::move(result);
    });
    ASSERT_TRUE(loop.runUntil([&] { return found.has_value(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(foundOnMain);
    ASSERT_TRUE(*found) << (*found).error().message();
    EXPECT_EQ(**found, std::vector<RSSData>{data});
}

}  // namespace
}  // namespace pressling
