#include "FileWatcher.h"
#include "ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Clock = SaveSettler::Clock;

// ---- Settling, with the times given -------------------------------------

constexpr int SettleMs = 40;
constexpr int GraceMs = 2000;

struct Change {
    int atMs;
    size_t file;
    FileChange change;
};

struct Saved {
    int atMs;
    size_t file;
    bool operator==(const Saved& other) const { return atMs == other.atMs && file == other.file; }
};

void PrintTo(const Saved& s, std::ostream* os)
{
    *os << "file " << s.file << " at " << s.atMs << " ms";
}

// Feeds the changes to a settler and asks it for saves whenever it says it
// may have one, as the watcher's thread does; returns when each came.
std::vector<Saved> SavesOf(const std::vector<Change>& changes)
{
    SaveSettler settler {milliseconds {SettleMs}, milliseconds {GraceMs}};
    const Clock::time_point start {};
    std::vector<Saved> saved;
    size_t next = 0;
    for (;;) {
        Clock::time_point now = settler.NextCheck();
        if (next < changes.size() && start + milliseconds(changes[next].atMs) <= now) {
            now = start + milliseconds(changes[next].atMs);
            for (; next < changes.size() && start + milliseconds(changes[next].atMs) == now;
                 ++next) {
                settler.Note(changes[next].file, changes[next].change, now);
            }
        } else if (now == Clock::time_point::max()) {
            return saved;
        }
        for (size_t file : settler.TakeSaved(now)) {
            const auto ms = std::chrono::duration_cast<milliseconds>(now - start).count();
            saved.push_back({static_cast<int>(ms), file});
        }
    }
}

struct SettleCase {
    const char* name;
    std::vector<Change> changes;
    std::vector<Saved> saved;
};

void PrintTo(const SettleCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr auto Written = FileChange::Written;
constexpr auto Closed = FileChange::Closed;
constexpr auto Changed = FileChange::Changed;
constexpr auto Gone = FileChange::Gone;

// The runs of changes are those that inotify (Written and Closed) and
// ReadDirectoryChangesW (Changed only) report for each way of saving.
const SettleCase SettleCases[] = {
    {"WrittenInPlace", {{0, 0, Written}, {1, 0, Written}, {2, 0, Closed}}, {{2 + SettleMs, 0}}},
    {"RenamedOverTheOld", {{0, 0, Changed}}, {{SettleMs, 0}}},
    {"DeletedAndCreated", {{0, 0, Gone}, {3, 0, Written}, {4, 0, Written}, {5, 0, Closed}},
        {{5 + SettleMs, 0}}},
    {"DeletedAndCreatedLongAfter", {{0, 0, Gone}, {500, 0, Written}, {501, 0, Closed}},
        {{501 + SettleMs, 0}}},
    {"DeletedOnlyIsNoSave", {{0, 0, Written}, {1, 0, Closed}, {2, 0, Gone}}, {}},
    {"RenamedAwayAndANewOneWritten", {{0, 0, Gone}, {1, 0, Written}, {2, 0, Closed}},
        {{2 + SettleMs, 0}}},
    // A writer that pauses longer than the settle time is waited for.
    {"SeveralWritesOfOneWriter",
        {{0, 0, Written}, {100, 0, Written}, {200, 0, Written}, {300, 0, Closed}},
        {{300 + SettleMs, 0}}},
    {"WriterThatKeepsItOpen", {{0, 0, Written}, {10, 0, Written}}, {{10 + GraceMs, 0}}},
    {"SavesInQuickSuccession", {{0, 0, Closed}, {20, 0, Closed}, {50, 0, Closed}},
        {{50 + SettleMs, 0}}},
    {"SavesFurtherApartThanTheSettleTime", {{0, 0, Closed}, {100, 0, Closed}},
        {{SettleMs, 0}, {100 + SettleMs, 0}}},
    {"WindowsTruncateAndWrite", {{0, 0, Changed}, {1, 0, Changed}}, {{1 + SettleMs, 0}}},
    {"WindowsDeleteAndCreate", {{0, 0, Gone}, {1, 0, Changed}, {2, 0, Changed}},
        {{2 + SettleMs, 0}}},
    {"TwoFilesEachOnItsOwn", {{0, 1, Closed}, {10, 0, Changed}, {20, 1, Changed}},
        {{10 + SettleMs, 0}, {20 + SettleMs, 1}}},
};

class SettleSaves : public testing::TestWithParam<SettleCase> { };

TEST_P(SettleSaves, OneSavePerSave)
{
    EXPECT_EQ(SavesOf(GetParam().changes), GetParam().saved);
}

INSTANTIATE_TEST_SUITE_P(Runs, SettleSaves, testing::ValuesIn(SettleCases),
    [](const testing::TestParamInfo<SettleCase>& info) { return std::string(info.param.name); });

// ---- The watcher on the system's own notification ------------------------

// Counts the watcher's calls of its wake function, which come on its thread.
class Wakes {
public:
    std::function<void()> Function()
    {
        return [this] {
            std::lock_guard<std::mutex> hold(lock);
            ++count;
            woken.notify_all();
        };
    }

    // False when fewer than n calls came within the time.
    bool WaitFor(int n, milliseconds timeout)
    {
        std::unique_lock<std::mutex> hold(lock);
        return woken.wait_for(hold, timeout, [&] { return count >= n; });
    }

    int Count()
    {
        std::lock_guard<std::mutex> hold(lock);
        return count;
    }

private:
    std::mutex lock;
    std::condition_variable woken;
    int count = 0;
};

const std::vector<std::string> Names = {"blocks.glsl", "picture.bmp"};

class FileWatcherTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = MakeScratchDir("file_watcher.");
        Write("blocks.glsl", "first");
        Write("picture.bmp", "first");
        watcher.reset(new FileWatcher(dir.string(), Names, wakes.Function()));
        std::string why;
        ASSERT_TRUE(watcher->Start(why)) << why;
    }

    void TearDown() override
    {
        watcher.reset();
        std::filesystem::remove_all(dir);
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << text;
    }

    // What the watcher reported once the save had time to settle, and a
    // while longer: a second report would come by then.
    std::vector<std::string> Reported()
    {
        wakes.WaitFor(1, milliseconds(5000));
        std::this_thread::sleep_for(FileWatcher::SettleTime * 5);
        std::vector<std::string> taken = watcher->TakeSaved();
        EXPECT_EQ(wakes.Count(), taken.empty() ? 0 : 1);
        return taken;
    }

    // Nothing reported, a while after the settle time.
    void ExpectNothingReported()
    {
        std::this_thread::sleep_for(FileWatcher::SettleTime * 5);
        EXPECT_EQ(watcher->TakeSaved(), std::vector<std::string> {});
        EXPECT_EQ(wakes.Count(), 0);
    }

    std::filesystem::path dir;
    Wakes wakes;
    std::unique_ptr<FileWatcher> watcher;
};

const std::vector<std::string> Block = {"blocks.glsl"};
const std::vector<std::string> Picture = {"picture.bmp"};

TEST_F(FileWatcherTest, WritingInPlace)
{
    Write("picture.bmp", "second");
    EXPECT_EQ(Reported(), Picture);
}

TEST_F(FileWatcherTest, TemporaryFileRenamedOverTheOld)
{
    Write("blocks.glsl.tmp", "second");
    std::filesystem::rename(Path("blocks.glsl.tmp"), Path("blocks.glsl"));
    EXPECT_EQ(Reported(), Block);
}

TEST_F(FileWatcherTest, DeletingAndCreating)
{
    std::filesystem::remove(Path("picture.bmp"));
    Write("picture.bmp", "second");
    EXPECT_EQ(Reported(), Picture);
}

// Where the system tells of closes (inotify), a writer's pauses longer than
// the settle time do not split its save; elsewhere they come back to back.
TEST_F(FileWatcherTest, SeveralWritesInARow)
{
#ifdef __linux__
    const milliseconds pause = FileWatcher::SettleTime * 2;
#else
    const milliseconds pause {0};
#endif
    {
        std::ofstream out(Path("blocks.glsl"), std::ios::binary | std::ios::trunc);
        for (int i = 0; i < 4; ++i) {
            out << "line " << i << "\n" << std::flush;
            std::this_thread::sleep_for(pause);
        }
    }
    EXPECT_EQ(Reported(), Block);
}

TEST_F(FileWatcherTest, FileThatAppearsLater)
{
    std::filesystem::remove(Path("picture.bmp"));
    ExpectNothingReported();
    Write("picture.bmp", "at last");
    EXPECT_EQ(Reported(), Picture);
}

TEST_F(FileWatcherTest, OtherFilesAreNotReported)
{
    Write("notes.txt", "x");
    Write("Picture.bmp.bak", "x");
    std::filesystem::rename(Path("notes.txt"), Path("notes2.txt"));
    ExpectNothingReported();
}

TEST_F(FileWatcherTest, BothFilesOfOneBurst)
{
    Write("blocks.glsl", "second");
    Write("picture.bmp", "second");
    wakes.WaitFor(1, milliseconds(5000));
    std::this_thread::sleep_for(FileWatcher::SettleTime * 5);
    std::vector<std::string> taken = watcher->TakeSaved();
    // The two may settle together or one after the other.
    if (taken.size() < 2) {
        wakes.WaitFor(2, milliseconds(5000));
        for (std::string& name : watcher->TakeSaved()) {
            taken.push_back(std::move(name));
        }
    }
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, Names);
}

// Stopping does not wait for saves still coming in, nor for one settling.
TEST_F(FileWatcherTest, StopsDuringABurstOfSaves)
{
    std::thread saver([this] {
        for (int i = 0; i < 200; ++i) {
            Write("picture.bmp", std::to_string(i));
        }
    });
    std::this_thread::sleep_for(milliseconds(5));
    watcher->Stop();
    saver.join();
    watcher->TakeSaved();
    watcher->Stop(); // a second stop does nothing
}

TEST(FileWatcherStart, FolderThatCannotBeWatched)
{
    Wakes wakes;
    FileWatcher watcher("no such folder", Names, wakes.Function());
    std::string why;
    EXPECT_FALSE(watcher.Start(why));
    EXPECT_NE(why, "");
    EXPECT_EQ(watcher.TakeSaved(), std::vector<std::string> {});
    watcher.Stop();
    EXPECT_EQ(wakes.Count(), 0);
}

} // namespace
