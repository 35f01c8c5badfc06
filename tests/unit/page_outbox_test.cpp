/*
 * Checks the queue that carries events and call answers to a page, which fetches them by leaving a
 * wait open. A wait is used up by one batch: it takes what is queued, or is held until the next
 * events come. Answers keep their place among the events, so a page never sees an answer before
 * the events sent ahead of it. Dropping the queue lets go of everything without calling any of it.
 */
#include "platform/page_outbox.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace hv {
namespace {

// What reached the page, in order: "wait:<batch>" for a wait's answer, "answer:<n>" for a call's.
struct Page {
  std::vector<std::string> seen;
  // The closures point back to this Page, so they may only run while it exists.
  PageOutbox::WaitAnswer wait() {
    return [this](std::string batch) { seen.push_back("wait:" + batch); };
  }
  PageOutbox::Answer answer(int n) {
    return [this, n] { seen.push_back("answer:" + std::to_string(n)); };
  }
};

TEST(PageOutbox, EventsQueuedWithoutAWaitLeaveTogetherInOrderWithTheNextWait) {
  // The limit is far above anything queued here, so size never splits a batch in this test.
  PageOutbox box(1 << 20);
  Page page;
  box.events(R"([["a",1]])");
  box.events(R"([["b",2],["c",3]])");
  box.events(R"([["d",4]])");
  EXPECT_TRUE(page.seen.empty());
  box.wait(page.wait());
  EXPECT_EQ(page.seen, (std::vector<std::string>{R"(wait:[["a",1],["b",2],["c",3],["d",4]])"}));
  EXPECT_FALSE(box.waiting());
  EXPECT_EQ(box.queued(), 0u);

  // A held wait takes the next batch at once.
  box.wait(page.wait());
  box.events(R"([["e",5]])");
  EXPECT_EQ(page.seen.back(), R"(wait:[["e",5]])");
}

TEST(PageOutbox, AnAnswerWaitsBehindTheEventsSentBeforeIt) {
  PageOutbox box(1 << 20);
  Page page;
  box.answer(page.answer(1));  // nothing queued: it leaves at once
  box.events(R"([["a",1]])");
  box.answer(page.answer(2));
  box.events(R"([["b",2]])");
  box.answer(page.answer(3));
  EXPECT_EQ(page.seen, (std::vector<std::string>{"answer:1"}));

  box.wait(page.wait());
  // The first wait takes only the events ahead of answer 2. The event after that answer can't join
  // the batch without overtaking it, so it needs a second wait.
  EXPECT_EQ(page.seen, (std::vector<std::string>{"answer:1", R"(wait:[["a",1]])", "answer:2"}));
  box.wait(page.wait());
  EXPECT_EQ(page.seen, (std::vector<std::string>{"answer:1", R"(wait:[["a",1]])", "answer:2",
                                                  R"(wait:[["b",2]])", "answer:3"}));
  EXPECT_EQ(box.queued(), 0u);
}

TEST(PageOutbox, QueuedEventsAreJoinedOnlyUpToTheBatchLimit) {
  const std::string one = R"([["line",12345]])";  // 16 bytes
  // Two batches join into 31 bytes, since one pair of outer brackets gives way to a comma, and fit
  // the limit of 32. A third would make 46, so it starts a new entry and queued() is 2.
  PageOutbox box(2 * one.size());
  Page page;
  for (int i = 0; i < 3; ++i) box.events(one);
  EXPECT_EQ(box.queued(), 2u);
  box.wait(page.wait());
  box.wait(page.wait());
  EXPECT_EQ(page.seen, (std::vector<std::string>{R"(wait:[["line",12345],["line",12345]])",
                                                  R"(wait:[["line",12345]])"}));
}

TEST(PageOutbox, ASecondWaitAnswersTheOlderEmptyAndHoldsTheNewer) {
  PageOutbox box(1 << 20);
  std::vector<std::string> older, newer;
  box.wait([&](std::string b) { older.push_back(b); });
  box.wait([&](std::string b) { newer.push_back(b); });
  // The older wait is ended with an empty batch rather than left open, and it must not be called
  // again when events come.
  EXPECT_EQ(older, (std::vector<std::string>{"[]"}));
  box.events(R"([["a",1]])");
  EXPECT_EQ(older.size(), 1u);
  EXPECT_EQ(newer, (std::vector<std::string>{R"([["a",1]])"}));
}

TEST(PageOutbox, DropReleasesTheHeldWaitAndTheQueueUnanswered) {
  PageOutbox box(1 << 20);
  Page page;
  auto held = std::make_shared<int>(0);  // stands for the reply objects the closures keep
  box.events(R"([["old",1]])");
  box.answer([held, &page] { page.seen.push_back("old answer"); });
  box.drop();
  // Only the test's own pointer is left, so the queued closure was destroyed and not just skipped.
  // The same holds for the held wait below.
  EXPECT_EQ(held.use_count(), 1);
  box.wait([held, &page](std::string b) { page.seen.push_back("old wait " + b); });
  box.drop();
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_TRUE(page.seen.empty());

  // The next page's wait starts clean: only what was sent after the drop reaches it.
  box.events(R"([["new",2]])");
  box.wait(page.wait());
  EXPECT_EQ(page.seen, (std::vector<std::string>{R"(wait:[["new",2]])"}));
}

}  // namespace
}  // namespace hv
