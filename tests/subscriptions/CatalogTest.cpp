// The feed catalog: one suite over each backend, then what is particular to each.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <thread>

#include "platform/RunLoop.h"
#include "platform/Sqlite.h"
#include "subscriptions/CKFeed.h"
#include "subscriptions/SqliteCatalog.h"
#include "support/Fixtures.h"
#include "support/TemporaryPostgresSchema.h"

namespace pressling {
namespace {

CatalogRecord record(const std::string& url, const std::string& name, const std::string& about) {
    return CatalogRecord{url, name, about, url};
}

// The names of the records found that were saved by the test (the seeded feeds left out).
std::vector<std::string> names(const std::vector<CatalogRecord>& records) {
    std::vector<std::string> result;
    for (const auto& r : records)
        if (r.url.value_or("").contains(".example")) result.push_back(r.name.value_or(""));
    return result;
}

// Runs sql on a SQLite file as another program might; the last row's first column.
std::string executeRaw(const std::filesystem::path& file, const std::string& sql) {
    auto db = sqlite::Database::open(file).value();
    auto statement = db.prepare(sql).value();
    std::string last;
    while (statement.step().value_or(false)) last = statement.columnText(0);
    return last;
}

// The backend: "Sqlite" walking its names in order first, "SqliteIndex" not, or "Postgres".
class CatalogSearchTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (GetParam() == "Postgres" && !schema_.emplace().ok()) return;
        const std::int64_t walk = GetParam() == "SqliteIndex" ? 0 : 2000;
        using Opened = std::expected<std::unique_ptr<CatalogDatabase>, CatalogError>;
        auto opened =
            schema_
                ? CatalogDatabase::open(schema_->url() + "&application_name=" + schema_->name())
                : Opened(SqliteCatalog::open(folder_.path() / "c.sqlite", {.nameOrderWalk = walk}));
        ASSERT_TRUE(opened) << opened.error().message();
        catalog_ = std::move(*opened);
    }

    void save(const CatalogRecord& r) {
        auto saved = catalog_->save(r);
        ASSERT_TRUE(saved) << saved.error().message();
    }

    std::vector<std::string> search(std::string_view text, int limit = 50) {
        auto found = catalog_->search(text, limit);
        EXPECT_TRUE(found) << found.error().message();
        return names(found.value_or(std::vector<CatalogRecord>{}));
    }

    // Both outlive the catalog: a schema is dropped after its connection has closed.
    test::TemporaryDirectory folder_;
    std::optional<test::TemporaryPostgresSchema> schema_;
    std::unique_ptr<CatalogDatabase> catalog_;
};

INSTANTIATE_TEST_SUITE_P(Catalog, CatalogSearchTest,
                         ::testing::Values("Sqlite", "SqliteIndex", "Postgres"),
                         [](const auto& info) { return info.param; });

TEST_P(CatalogSearchTest, returnsOnlyTheFirstMatchesInNameOrder) {
    const auto numbered = [](int i) { return (i < 10 ? "0" : "") + std::to_string(i); };
    // Saved scrambled (37 is prime to 80): a store returning rows as written would fail.
    for (int k = 0; k < 80; ++k) {
        const auto n = numbered(k * 37 % 80);
        save(record("https://match.example/" + n, "Match " + n, "Écoute zqxj"));
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) expected.push_back("Match " + numbered(i));
    EXPECT_EQ(search("écoute ZQXJ", 1000), expected);
    EXPECT_EQ(search("zqxj", 7), std::vector(expected.begin(), expected.begin() + 7));
    EXPECT_EQ(search("zqxj", 0), std::vector<std::string>{});
}

TEST_P(CatalogSearchTest, savingAKnownUrlUpdatesItsRecordAndNoOther) {
    const std::string url = "https://known.example/Feed.xml";
    save(record(url, "Old name", "old about qvvk"));
    EXPECT_EQ(catalog_->save(record(url, "New name", "new qvvk")).value(),
              record(url, "New name", "new qvvk"));
    EXPECT_EQ(search("qvvk"), std::vector<std::string>{"New name"});
    EXPECT_EQ(search("Old name"), std::vector<std::string>{});
    // The address is the identity exactly as written: another case is another feed.
    save(record("https://known.example/feed.xml", "Lower case", "qvvk"));
    EXPECT_EQ(search("qvvk"), (std::vector<std::string>{"Lower case", "New name"}));
}

TEST_P(CatalogSearchTest, findsTheTextAsGivenInAnyFieldIgnoringCase) {
    for (const auto& [url, name] : test::readTable("subscriptions", "searched-feeds.txt"))
        save(record(url, name, "x"));
    const auto rows = test::readTable("subscriptions", "searches.txt");
    EXPECT_EQ(rows.size(), 16u);
    for (const auto& [expected, text] : rows)
        EXPECT_EQ(fmt::format("{}", fmt::join(search(text), " | ")), expected) << text;
}

TEST_P(CatalogSearchTest, concurrentCallersAllSucceed) {
    // One connection per catalog, which calls that were not serialised would interleave on.
    std::atomic<int> failures{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 90; ++t) {
        threads.emplace_back([&, id = std::to_string(t)] {
            failures += !catalog_->save(record("https://c.example/" + id, "C " + id, "vzzq"));
            failures += !catalog_->search("vzzq");
        });
    }
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(search("vzzq").size(), 50u);
}

TEST_P(CatalogSearchTest, carriesOnWhenTheServerDropsItsConnection) {
    if (!schema_) GTEST_SKIP() << "a SQLite catalog has no connection to lose";
    save(record("https://a.example/", "Before vqj", "x"));
    // As after a server restart or an idle time-out: the next call must reconnect, not fail.
    schema_->execute(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
        schema_->name() + "'");
    EXPECT_EQ(search("vqj"), std::vector<std::string>{"Before vqj"});
}

class SqliteCatalogTest : public ::testing::Test {
protected:
    test::TemporaryDirectory folder;
    const std::filesystem::path file = folder.path() / "catalog.sqlite";
};

TEST_F(SqliteCatalogTest, walkingInNameOrderFindsWhatTheIndexFinds) {
    // A walk of 40 feeds on the seeded catalog answers some texts and hands others on.
    auto walking = SqliteCatalog::open(file, {.nameOrderWalk = 40}).value();
    walking->save(record("https://a.example/", "Éternal Élan", "é and E")).value();
    auto indexing = SqliteCatalog::open(file, {.nameOrderWalk = 0}).value();
    for (const char* text : {"e", "E", "é", "ne", "news", "NEWS", "the", "É", "zqqx"}) {
        for (int limit : {3, 10, 50})
            EXPECT_EQ(walking->search(text, limit).value(), indexing->search(text, limit).value())
                << text << " " << limit;
    }
}

TEST_F(SqliteCatalogTest, refusesWhatNoBackendCouldStoreAlikeAndSettingsItCannotUse) {
    auto db = CatalogDatabase::open("sqlite:" + file.string()).value();
    const CatalogRecord missing{"https://a.example/", "A", std::nullopt, "https://a.example/"};
    const CatalogRecord mismatched{"https://a.example/", "A", "a", "https://b.example/"};
    for (const auto& bad : {missing, mismatched, record("", "A", "a"),
                            record("https://a.example/", "bad \xff byte", "a"),
                            record("https://a.example/", std::string("nul\0", 4), "a")}) {
        EXPECT_TRUE(db->save(bad).error().isInvalidInput()) << bad.recordName;
    }
    EXPECT_TRUE(db->search("\xc3").error().isInvalidInput());
    EXPECT_TRUE(db->search(std::string("a\0b", 3)).error().isInvalidInput());
    for (const char* setting : {"", "sqlite:", "ftp://catalog.example/", "postgresql://[::1"})
        EXPECT_TRUE(CatalogDatabase::open(setting).error().isConfiguration()) << setting;
    // Port 1 on the loopback interface refuses at once; the password stays out of the message.
    auto unreachable = CatalogDatabase::open("postgresql://reader:s3cr3t@127.0.0.1:1/c").value();
    const auto refused = unreachable->search("news").error();
    EXPECT_TRUE(refused.isUnavailable()) << refused.message();
    EXPECT_EQ(refused.message().find("s3cr3t"), std::string::npos) << refused.message();
    EXPECT_TRUE(unreachable->save(record("https://a.example/", "A", "a")).error().isUnavailable());
}

TEST_F(SqliteCatalogTest, aNewFileIsSeededOnce) {
    const auto seeds = SqliteCatalog::seedRecords();
    ASSERT_GE(seeds.size(), 200u);
    const std::string first = seeds.front().recordName;
    ASSERT_EQ(SqliteCatalog::open(file).value()->search(first).value().size(), 1u);
    // A user's deletion must stick: seeding again on open would bring the feed back.
    executeRaw(file, "DELETE FROM feed WHERE url = '" + first + "'");
    EXPECT_TRUE(SqliteCatalog::open(file).value()->search(first).value().empty());
}

TEST_F(SqliteCatalogTest, refusesASqliteFileOfSomethingElseAndLeavesItAlone) {
    executeRaw(file, "CREATE TABLE notes (body TEXT)");
    const auto refused = SqliteCatalog::open(file).error();
    EXPECT_TRUE(refused.isUnavailable());
    EXPECT_NE(refused.message().find(file.string()), std::string::npos) << refused.message();
    EXPECT_EQ(executeRaw(file, "SELECT group_concat(name) FROM sqlite_schema"), "notes");
}

TEST(CKFeedTest, completionsArriveOnTheMainQueueWithReadableFeedsOnly) {
    // The process's catalog is made at its first use, here, on a file kept until the exit.
    static const test::TemporaryDirectory folder;
    const auto file = folder.path() / "c.sqlite";
    ::setenv("PRESSLING_CATALOG", ("sqlite:" + file.string()).c_str(), 1);
    RunLoop loop;
    installMainQueue(loop);
    const RSSData data{"Main queue xjq", "Delivered", *Url::parse("https://m.example/feed.xml")};
    catalogDatabase().save(record("unparsable url xjq", "Unreadable xjq", "x")).value();
    catalogDatabase().save(CKFeed::makeRecord(data)).value();
    // A feed without a name, one whose about is a blob, one whose address is, and a good one.
    executeRaw(file, test::readFixture("subscriptions", "unreadable-rows.sql"));
    ASSERT_EQ(catalogDatabase().search("xjq").value().size(), 6u);
    std::optional<std::expected<std::vector<RSSData>, CatalogError>> found;
    CKFeed::search("XJQ", [&](auto result) {
        EXPECT_TRUE(mainQueue().isCurrent());
        found = std::move(result);
    });
    ASSERT_TRUE(loop.runUntil([&] { return found.has_value(); }, std::chrono::seconds(30)));
    const RSSData good{"Good xjq", "fine", *Url::parse("https://g.example/")};
    EXPECT_EQ(found->value(), (std::vector<RSSData>{good, data}));
}

}  // namespace
}  // namespace pressling
