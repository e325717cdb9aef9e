// A group's shared collection on a throwaway PostgreSQL: two memwick-site nodes on one database,
// the words jobs that any node may take, and a node's health while the database stops.
#include "site/collection.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <map>

#include "net/encoding.h"
#include "runtime/text.h"
#include "site/words_jobs.h"
#include "support/captioned_picture.h"
#include "support/site_node.h"
#include "support/throwaway_postgres.h"

namespace {

using mw::site::Collection;
using mw::site::WordsState;

std::string idOf(const std::string& bytes) {
  return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

std::unique_ptr<Collection> openCollection(const mw::test::ThrowawayPostgres& pg, int leaseMs = 60000) {
  std::string error;
  auto c = Collection::open({.uri = pg.uri(), .jobLease = std::chrono::milliseconds(leaseMs)}, &error);
  EXPECT_TRUE(c) << error;
  return c;
}

// The search page a node answers for `keyword` (UTF-8), or "" with its status when it fails.
std::string searchPage(mw::test::SiteNode& node, const std::string& keyword, int pageNo = 1) {
  const auto r = node.search().Get(
      "/plus/search.php?keyword=" + mw::net::urlEncode(mw::runtime::gbk(keyword), true, false) +
      "&PageNo=" + std::to_string(pageNo));
  return !r ? "" : r->status != 200 ? std::to_string(r->status) : mw::runtime::utf8(r->body);
}

int countOf(const std::string& page, const std::string& what) {
  int n = 0;
  for (std::size_t at = page.find(what); at != std::string::npos; at = page.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(SharedCollection, TwoNodesOnOneDatabaseFindTheSamePicturesInPagesNewestFirst) {
  mw::test::ThrowawayPostgres pg;
  ASSERT_EQ(pg.error(), "");
  // Started together: both bring the schema up to date, one after the other.
  mw::test::SiteNode a({"--database", pg.uri(), "--word-readers", "0"});
  mw::test::SiteNode b({"--database", pg.uri(), "--word-readers", "0"});
  ASSERT_TRUE(a.ready()) << a.log();
  ASSERT_TRUE(b.ready()) << b.log();
  const std::unique_ptr<Collection> c = openCollection(pg);
  ASSERT_TRUE(c);

  // What an upload handler records, with a name full of SQL.
  const std::string name = "小明'); DROP TABLE pictures; --\\%_";
  std::vector<std::string> ids;
  for (int i = 0; i < 25; ++i) {
    ids.push_back(idOf("picture " + std::to_string(i)));
    ASSERT_EQ(c->add({ids.back(), "png", name, ""}), Collection::Added::New);
  }
  EXPECT_EQ(c->add({ids[3], "png", "小红", ""}), Collection::Added::Held);
  EXPECT_EQ(c->find(ids[3])->uploader, name);
  EXPECT_EQ(c->add({"../../etc/passwd", "png", name, ""}), Collection::Added::Failed);

  // Found at once by the uploader's name, on both nodes: 20 a page, the newest first.
  for (mw::test::SiteNode* node : {&a, &b}) {
    const std::string first = searchPage(*node, "小明");
    EXPECT_NE(first.find("共找到<b>25</b>"), std::string::npos) << first;
    EXPECT_EQ(countOf(first, "/pictures/"), 3 * 20);
    EXPECT_LT(first.find(ids[24]), first.find(ids[5]));
    EXPECT_EQ(first.find(ids[4]), std::string::npos);
    const std::string second = searchPage(*node, "小明", 2);
    EXPECT_EQ(countOf(second, "/pictures/"), 3 * 5);
    EXPECT_NE(second.find(ids[0]), std::string::npos);
    EXPECT_EQ(countOf(searchPage(*node, "小明", 3), "/pictures/"), 0);
  }
  EXPECT_NE(searchPage(b, "DROP TABLE").find("共找到<b>25</b>"), std::string::npos);
  EXPECT_NE(searchPage(b, "明").find("共找到<b>25</b>"), std::string::npos);
  EXPECT_NE(searchPage(b, "'); --").find("共找到<b>0</b>"), std::string::npos);
  EXPECT_EQ(c->pictureCount(), 25);
  ASSERT_TRUE(c->finishJob(ids[1], {"O'Reilly\\%_ 说：'好'"}, WordsState::Read));
  EXPECT_NE(searchPage(a, "reilly").find(ids[1]), std::string::npos);
  EXPECT_EQ(c->find(ids[1])->words, "O'Reilly\\%_ 说：'好'");

  // The collection's pictures come before the demo content's.
  ASSERT_EQ(c->add({idOf("cat"), "gif", "猫咪", ""}), Collection::Added::New);
  const std::string cats = searchPage(a, "猫咪");
  ASSERT_NE(cats.find("/uploads/allimg/"), std::string::npos);
  EXPECT_LT(cats.find(mw::site::picturePath(idOf("cat"), "gif")), cats.find("/uploads/allimg/"));

  // Only its uploader removes a picture.
  EXPECT_EQ(c->remove(ids[0], "小红"), Collection::Removed::NotYours);
  EXPECT_EQ(c->remove(ids[0], name), Collection::Removed::Gone);
  EXPECT_EQ(c->remove(ids[0], name), Collection::Removed::NotFound);
  // Every node answers for the pictures as they are now, whatever it answered just before.
  const auto onBoth = [&](const std::string& keyword, const std::string& text) {
    for (mw::test::SiteNode* node : {&a, &b})
      EXPECT_NE(searchPage(*node, keyword).find(text), std::string::npos);
  };
  onBoth("小明", "共找到<b>24</b>");
  onBoth("reilly", ids[1]);
  ASSERT_EQ(c->remove(ids[2], name), Collection::Removed::Gone);
  onBoth("小明", "共找到<b>23</b>");
  onBoth("reilly", ids[1]);
  ASSERT_TRUE(c->finishJob(ids[1], {"别的"}, WordsState::Read));
  onBoth("reilly", "共找到<b>0</b>");
  onBoth("小明", "共找到<b>23</b>");
  ASSERT_EQ(c->add({idOf("late"), "png", name, ""}), Collection::Added::New);
  onBoth("小明", idOf("late"));
}

TEST(SharedCollection, AJobLeftByAKilledReaderIsTakenAgainAndAPictureThatFailsIsFoundByItsName) {
  mw::test::ThrowawayPostgres pg;
  ASSERT_EQ(pg.error(), "");
  const std::unique_ptr<Collection> c = openCollection(pg, 500);
  ASSERT_TRUE(c);
  std::map<std::string, std::string> store;
  const auto put = [&](const std::string& bytes, const std::string& uploader) {
    store[idOf(bytes)] = bytes;
    EXPECT_EQ(c->add({idOf(bytes), "png", uploader, ""}), Collection::Added::New);
    return idOf(bytes);
  };
  // A job that fails on every attempt: no more attempts, and found by its name only.
  const std::string failing = put(mw::test::captionedPicture("加班"), "小刚");
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const std::optional<mw::site::WordsJob> job = c->takeJob();
    ASSERT_TRUE(job);
    EXPECT_EQ(job->attempt, attempt);
    c->releaseJob(failing, true);
  }
  EXPECT_FALSE(c->takeJob());
  EXPECT_EQ(c->find(failing)->state, WordsState::NameOnly);
  EXPECT_EQ(c->search("小刚", 0, 20)->total, 1);

  const std::string weekend = put(mw::test::captionedPicture("周末愉快"), "小明");
  const std::string broken = put("not a picture at all", "小红");

  // A node takes the first job and dies with it: the others pass it by until its lease ends.
  {
    std::unique_ptr<Collection> dying = openCollection(pg, 500);
    EXPECT_EQ(dying->takeJob()->id, weekend);
  }
  const std::optional<mw::site::WordsJob> next = c->takeJob();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->id, broken);
  c->releaseJob(broken, false);

  mw::site::WordsJobsOptions options;
  options.poll = std::chrono::milliseconds(100);
  options.reader.lowPriority = false;
  mw::site::WordsJobs reading(
      *c, [&](const mw::site::WordsJob& job) { return store.at(job.id); }, options);
  ASSERT_TRUE(mw::test::eventually([&] { return c->jobCount() == 0; }, 120));
  EXPECT_EQ(c->find(weekend)->state, WordsState::Read);
  EXPECT_EQ(c->search("愉快", 0, 20)->pictures.at(0).id, weekend);
  EXPECT_EQ(c->search("小明", 0, 20)->total, 1);
  EXPECT_EQ(c->find(broken)->state, WordsState::NameOnly);
}

TEST(SharedCollection, HealthAndSearchAnswer503WhileTheDatabaseIsDown) {
  mw::test::ThrowawayPostgres pg;
  ASSERT_EQ(pg.error(), "");
  mw::test::SiteNode node({"--database", pg.uri(), "--word-readers", "0"});
  ASSERT_TRUE(node.ready()) << node.log();
  const auto health = [&] {
    const auto r = node.search().Get("/api/health");
    return r ? r->status : 0;
  };
  EXPECT_EQ(health(), 200);
  ASSERT_TRUE(pg.stop());
  EXPECT_EQ(health(), 503);
  EXPECT_EQ(searchPage(node, "小明"), "503");
  ASSERT_TRUE(pg.start());
  EXPECT_TRUE(mw::test::eventually([&] { return health() == 200; }, 30));
  EXPECT_NE(searchPage(node, "小明").find("共找到<b>0</b>"), std::string::npos);
}

TEST(SharedCollection, AnUploadIsFoundByItsUploaderAtOnceAndByItsWordsOnEveryNodeSoon) {
  mw::test::ThrowawayPostgres pg;
  ASSERT_EQ(pg.error(), "");
  const std::filesystem::path store = pg.folder() / "store", tokens = pg.folder() / "tokens";
  std::filesystem::create_directories(store);
  mw::test::writeBytes(tokens, "小明 0123456789abcdef0123\n");
  const auto node = [&](const char* wordReaders) {
    return std::vector<std::string>{"--database", pg.uri(),        "--store",        store.string(),
                                    "--tokens",   tokens.string(), "--word-readers", wordReaders};
  };
  mw::test::SiteNode uploading(node("0")), reading(node("1"));
  ASSERT_TRUE(uploading.ready()) << uploading.log();
  ASSERT_TRUE(reading.ready()) << reading.log();
  const auto posted =
      uploading.search().Post("/api/pictures", {{"Authorization", "Bearer 0123456789abcdef0123"}},
                              mw::test::captionedPicture("周末愉快"), "image/png");
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 201) << posted->body;
  EXPECT_NE(searchPage(reading, "小明").find("共找到<b>1</b>"), std::string::npos);
  EXPECT_TRUE(mw::test::eventually(
      [&] { return searchPage(uploading, "愉快").find("共找到<b>1</b>") != std::string::npos; }, 30));
}
