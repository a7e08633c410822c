#include "FileWatcher.h"
#include "ScratchDir.h"

#ifdef __linux__
#include "SystemSteps.h"
#endif

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Clock = SaveSettler::Clock;

// ---- Settling, with the times given -------------------------------------

constexpr int SettleMs = 40;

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
    SaveSettler settler {milliseconds {SettleMs}};
    const Clock::time_point start {};
    std::vector<Saved> saved;
    size_t next = 0;
    for (;;) {
        Clock::time_point now = settler.NextCheck();
        if (next < changes.size() && start + milliseconds(changes[next].atMs) <= now) {
            now = start + milliseconds(changes[next].atMs);
            while (next < changes.size() && start + milliseconds(changes[next].atMs) == now) {
                settler.Note(changes[next].file, changes[next].change, now);
                ++next;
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
    // However long it pauses: what it has written so far is no save.
    {"WriterThatPausesLongWithItOpen", {{0, 0, Written}, {10, 0, Written}, {60000, 0, Closed}},
        {{60000 + SettleMs, 0}}},
    {"WriterThatNeverClosesIt", {{0, 0, Written}, {10, 0, Written}}, {}},
    {"OpenedForWritingAndClosedUnchanged", {{0, 0, Closed}}, {{SettleMs, 0}}},
    // A rename over a file that is being written ends that writer's save.
    {"RenamedOverWhileWritten", {{0, 0, Written}, {5, 0, Changed}}, {{5 + SettleMs, 0}}},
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

class SettleSaves : public testing::TestWithParam<SettleCase> {};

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

    void Reset()
    {
        std::lock_guard<std::mutex> hold(lock);
        count = 0;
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
const std::vector<std::string> Block = {"blocks.glsl"};
const std::vector<std::string> Picture = {"picture.bmp"};

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class FileWatcherTest : public testing::Test {
protected:
    void SetUp() override { dir = MakeScratchDir("file_watcher."); }

    void TearDown() override
    {
        watcher.reset();
        std::filesystem::remove_all(dir);
        if (!elsewhere.empty()) {
            std::filesystem::remove_all(elsewhere);
        }
    }

    // Watches the folder for the two names. With linked, each name is a
    // symbolic link to a file of the same name in another folder, where
    // the saves are then made.
    void StartWatching(bool linked = false)
    {
        if (linked) {
            elsewhere = MakeScratchDir("file_watcher_targets.");
            for (const std::string& name : Names) {
                std::filesystem::create_symlink(elsewhere / name, dir / name);
            }
        }
        WriteText(Path("blocks.glsl"), "first");
        WriteText(Path("picture.bmp"), "first");
        watcher.reset(new FileWatcher(dir.string(), Names, wakes.Function()));
        std::string why;
        ASSERT_TRUE(watcher->Start(why)) << why;
    }

    // Where a save of the name is made: its file, wherever it is.
    std::string Path(const std::string& name) const
    {
        return ((elsewhere.empty() ? dir : elsewhere) / name).string();
    }

    void Write(const std::string& name, const std::string& text) const
    {
        WriteText(Path(name), text);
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
    std::filesystem::path elsewhere; // the links' targets' folder, if any
    Wakes wakes;
    std::unique_ptr<FileWatcher> watcher;
};

// ---- Each way of saving, in the folder and through a symbolic link -------

void WriteInPlace(const std::string& path)
{
    WriteText(path, "second");
}

void RenameOverTheOld(const std::string& path)
{
    WriteText(path + ".tmp", "second");
    std::filesystem::rename(path + ".tmp", path);
}

void DeleteAndCreate(const std::string& path)
{
    std::filesystem::remove(path);
    WriteText(path, "second");
}

// Where the system tells of closes (inotify), a writer's pauses longer than
// the settle time do not split its save; elsewhere they come back to back.
void SeveralWrites(const std::string& path)
{
#ifdef __linux__
    const milliseconds pause = FileWatcher::SettleTime * 2;
#else
    const milliseconds pause {0};
#endif
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < 4; ++i) {
        out << "line " << i << "\n" << std::flush;
        std::this_thread::sleep_for(pause);
    }
}

// A new name for a file that was written whole: no writer's close follows.
void HardLinkIntoPlace(const std::string& path)
{
    WriteText(path + ".new", "second");
#ifdef __linux__
    // The new name is made as the watcher looks up the way after the
    // removal: it finds the new file there before the system tells of its
    // creation, which is then the only change left to report it by.
    StepAt(StepPoint::BeforeLstat, path.substr(path.rfind('/')),
        [path] { std::filesystem::create_hard_link(path + ".new", path); });
    std::filesystem::remove(path);
    for (int i = 0; i < 200 && !std::filesystem::exists(path); ++i) {
        std::this_thread::sleep_for(milliseconds(10));
    }
    if (StepMade()) {
        return;
    }
#else
    std::filesystem::remove(path);
#endif
    std::filesystem::create_hard_link(path + ".new", path);
}

struct SaveStyle {
    const char* name;
    void (*save)(const std::string& path);
    const std::vector<std::string>& file;
};

const SaveStyle SaveStyles[] = {
    {"InPlace", WriteInPlace, Picture},
    {"TemporaryFileRenamedOverTheOld", RenameOverTheOld, Block},
    {"DeletedAndCreated", DeleteAndCreate, Picture},
    {"SeveralWritesInARow", SeveralWrites, Block},
    {"HardLinkedIntoPlace", HardLinkIntoPlace, Picture},
};

void PrintTo(const SaveStyle& style, std::ostream* os)
{
    *os << style.name;
}

class EachWayOfSaving : public FileWatcherTest,
                        public testing::WithParamInterface<std::tuple<SaveStyle, bool>> {};

TEST_P(EachWayOfSaving, IsReportedOnce)
{
    const SaveStyle& style = std::get<0>(GetParam());
    StartWatching(std::get<1>(GetParam()));
    style.save(Path(style.file[0]));
    EXPECT_EQ(Reported(), style.file);
}

// Symbolic links are followed by the inotify watcher (and need a privilege
// on Windows).
#ifdef __linux__
const auto ThroughLinks = testing::Bool();
#else
const auto ThroughLinks = testing::Values(false);
#endif

INSTANTIATE_TEST_SUITE_P(Saves, EachWayOfSaving,
    testing::Combine(testing::ValuesIn(SaveStyles), ThroughLinks),
    [](const testing::TestParamInfo<std::tuple<SaveStyle, bool>>& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) ? "ThroughALink" : "");
    });

// ---- Writers, links, other files -----------------------------------------

#ifdef __linux__
// A writer that holds the file open longer than anything is waited for, and
// its save is reported once, after its close.
TEST_F(FileWatcherTest, WriterThatPausesWithTheFileOpenIsWaitedFor)
{
    StartWatching();
    {
        std::ofstream out(Path("blocks.glsl"), std::ios::binary | std::ios::trunc);
        out << "half of it" << std::flush;
        EXPECT_FALSE(wakes.WaitFor(1, milliseconds(2500)));
        out << " and the rest";
    }
    EXPECT_EQ(Reported(), Block);
}
#endif

// A save written in two rounds 10 ms apart, the file closed in between (as
// a tool that writes a header, then the rest, does): the settle time holds
// the first round back, and the two are one save. Read after the first
// round, the half-written picture would be reported broken.
TEST_F(FileWatcherTest, SaveWrittenInTwoRoundsTenMsApartIsOneSave)
{
    StartWatching();
    const auto start = std::chrono::steady_clock::now();
    WriteText(Path("picture.bmp"), "first half");
    std::this_thread::sleep_for(milliseconds(10));
    std::ofstream(Path("picture.bmp"), std::ios::binary | std::ios::app) << ", second half";
    const auto gap = std::chrono::steady_clock::now() - start;
    // Well within the settle time, or the machine was too busy to tell: a
    // fixed bound, since a settle time of 0 is what this test is to catch.
    if (gap >= milliseconds(30)) {
        GTEST_SKIP() << "the rounds came " << std::chrono::duration_cast<milliseconds>(gap).count()
                     << " ms apart on a busy machine: too late to tell";
    }
    std::this_thread::sleep_for(milliseconds(500));
    EXPECT_EQ(watcher->TakeSaved(), Picture);
    EXPECT_EQ(wakes.Count(), 1);
}

#ifdef _WIN32
// Windows does not report closes: a writer that holds the file open with
// write access, sharing only reading, keeps its save from being reported
// until it closes the file.
TEST_F(FileWatcherTest, WriterThatHoldsTheFileWithoutWriteSharingIsWaitedFor)
{
    StartWatching();
    const std::wstring path = (dir / "picture.bmp").wstring();
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(file, "half", 4, &written, nullptr);
    EXPECT_FALSE(wakes.WaitFor(1, FileWatcher::SettleTime * 25));
    WriteFile(file, " and the rest", 13, &written, nullptr);
    CloseHandle(file);
    EXPECT_EQ(Reported(), Picture);
}
#endif

#ifdef __linux__
TEST_F(FileWatcherTest, RetargetedLinkIsFollowed)
{
    StartWatching(true);
    const auto other = elsewhere / "other";
    std::filesystem::create_directory(other);
    WriteText((other / "picture.bmp").string(), "other");
    // As ln -sf does it: a new link renamed over the old one.
    std::filesystem::create_symlink(other / "picture.bmp", dir / "picture.bmp.link");
    std::filesystem::rename(dir / "picture.bmp.link", dir / "picture.bmp");
    EXPECT_EQ(Reported(), Picture);

    wakes.Reset();
    RenameOverTheOld((other / "picture.bmp").string());
    EXPECT_EQ(Reported(), Picture);
    wakes.Reset();
    WriteInPlace(Path("picture.bmp")); // the old target
    ExpectNothingReported();
}
#endif

#ifdef __linux__
// A writer that saves again, and closes the file, just as the save before
// has settled and before the watcher reads it: the file settles again from
// that change, and the save is reported once, with the new bytes.
TEST_F(FileWatcherTest, SaveFinishedAsTheLastSettlesIsReported)
{
    StartWatching();
    StepAt(StepPoint::AfterPollTimesOut, "", [this] { Write("picture.bmp", "third"); });
    Write("picture.bmp", "second");
    EXPECT_EQ(Reported(), Picture);
    EXPECT_TRUE(StepMade());
}
#endif

TEST_F(FileWatcherTest, FileThatAppearsLater)
{
    StartWatching();
    std::filesystem::remove(Path("picture.bmp"));
    ExpectNothingReported();
    Write("picture.bmp", "at last");
    EXPECT_EQ(Reported(), Picture);
}

TEST_F(FileWatcherTest, OtherFilesAreNotReported)
{
    StartWatching();
    Write("notes.txt", "x");
    Write("Picture.bmp.bak", "x");
    std::filesystem::rename(Path("notes.txt"), Path("notes2.txt"));
    ExpectNothingReported();
}

TEST_F(FileWatcherTest, BothFilesOfOneBurst)
{
    StartWatching();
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

// ---- Files whose bytes did not change ----------------------------------

// A file opened for writing and closed (as some editors do only to show it),
// or saved again as it was,
// has nothing new to show: the program read those bytes already.
struct SameBytes {
    const char* name;
    void (*save)(const std::string& path);
};

const SameBytes SameBytesCases[] = {
    {"OpenedForWritingAndClosed",
        [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app); }},
    {"WrittenAgainInPlace", [](const std::string& path) { WriteText(path, "first"); }},
    {"SameBytesRenamedOverIt",
        [](const std::string& path) {
            WriteText(path + ".tmp", "first");
            std::filesystem::rename(path + ".tmp", path);
        }},
    {"DeletedAndMadeAgainAsItWas",
        [](const std::string& path) {
            std::filesystem::remove(path);
            WriteText(path, "first");
        }},
};

class SameBytesSaved : public FileWatcherTest, public testing::WithParamInterface<SameBytes> {};

TEST_P(SameBytesSaved, IsNotReported)
{
    StartWatching();
    GetParam().save(Path("picture.bmp"));
    ExpectNothingReported();
    // What was read last is what counts: going back to the first bytes
    // after a change is a change again.
    Write("picture.bmp", "second");
    EXPECT_EQ(Reported(), Picture);
    wakes.Reset();
    Write("picture.bmp", "first");
    EXPECT_EQ(Reported(), Picture);
}

INSTANTIATE_TEST_SUITE_P(Saves, SameBytesSaved, testing::ValuesIn(SameBytesCases),
    [](const testing::TestParamInfo<SameBytes>& info) { return std::string(info.param.name); });

// ---- Folders and links on the way that change -----------------------------

#ifdef __linux__
// The watched folder is "work" inside the scratch folder, so that a link can
// lead out of it to a neighbour ("../shaders").
class FoldersOnTheWay : public FileWatcherTest {
protected:
    void SetUp() override
    {
        FileWatcherTest::SetUp();
        work = dir / "work";
        std::filesystem::create_directory(work);
    }

    void Watch()
    {
        watcher.reset(new FileWatcher(work.string(), Block, wakes.Function()));
        std::string why;
        ASSERT_TRUE(watcher->Start(why)) << why;
    }

    // As ln -sfn does it: a new link renamed over the old one.
    static void SwitchLink(const std::filesystem::path& link, const std::filesystem::path& target)
    {
        std::filesystem::create_symlink(target, link.string() + ".new");
        std::filesystem::rename(link.string() + ".new", link);
    }

    std::filesystem::path work;
};

// blocks.glsl -> cur/blocks.glsl, cur -> v1, and then cur -> v2.
TEST_F(FoldersOnTheWay, SwitchedFolderLinkIsFollowed)
{
    for (const char* version : {"v1", "v2"}) {
        std::filesystem::create_directory(work / version);
        WriteText((work / version / "blocks.glsl").string(), version);
    }
    std::filesystem::create_directory_symlink("v1", work / "cur");
    std::filesystem::create_symlink("cur/blocks.glsl", work / "blocks.glsl");
    Watch();

    SwitchLink(work / "cur", "v2");
    EXPECT_EQ(Reported(), Block);
    wakes.Reset();
    WriteText((work / "v2" / "blocks.glsl").string(), "v2 saved");
    EXPECT_EQ(Reported(), Block);
    wakes.Reset();
    WriteText((work / "v1" / "blocks.glsl").string(), "v1 saved"); // no longer on the way
    ExpectNothingReported();
}

// blocks.glsl -> ../shaders/blocks.glsl, as a build that empties its output
// folder does it: the folder removed and made again, then the file saved.
// The folder is empty the first time, so that only its own removal says
// that the way has gone.
TEST_F(FoldersOnTheWay, TargetFolderRemovedAndMadeAgain)
{
    const auto shaders = dir / "shaders";
    std::filesystem::create_directory(shaders);
    std::filesystem::create_symlink("../shaders/blocks.glsl", work / "blocks.glsl");
    Watch();

    for (const char* text : {"second", "third"}) {
        std::filesystem::remove_all(shaders);
        std::filesystem::create_directory(shaders);
        WriteText((shaders / "blocks.glsl").string(), text);
        EXPECT_EQ(Reported(), Block) << text;
        wakes.Reset();
    }
    WriteText((shaders / "blocks.glsl").string(), "saved again");
    EXPECT_EQ(Reported(), Block);
}

// The link's folder made between the walk's look at its name and the watch
// of the folder that holds it: the system tells nothing of it, so the way
// is walked again, and the file in the new folder is watched.
TEST_F(FoldersOnTheWay, FolderMadeWhileTheWayIsWalkedIsWalkedAgain)
{
    std::filesystem::create_symlink("../shaders/blocks.glsl", work / "blocks.glsl");
    const auto shaders = dir / "shaders";
    StepAt(StepPoint::AfterLstatFindsNothing, "/shaders", [shaders] {
        std::filesystem::create_directory(shaders);
        WriteText((shaders / "blocks.glsl").string(), "made during the walk");
    });
    Watch();
    ASSERT_TRUE(StepMade());
    WriteText((shaders / "blocks.glsl").string(), "saved");
    EXPECT_EQ(Reported(), Block);
}

// The same link before its folder exists: the folder and then the file
// appear.
TEST_F(FoldersOnTheWay, TargetFolderThatAppearsLater)
{
    std::filesystem::create_symlink("../shaders/blocks.glsl", work / "blocks.glsl");
    Watch();
    std::filesystem::create_directory(dir / "shaders");
    ExpectNothingReported();
    WriteText((dir / "shaders" / "blocks.glsl").string(), "at last");
    EXPECT_EQ(Reported(), Block);
}
#endif

// ---- The end of watching ---------------------------------------------------

// Stopping does not wait for saves still coming in, nor for one settling.
TEST_F(FileWatcherTest, StopsDuringABurstOfSaves)
{
    StartWatching();
    std::thread saver([this] {
        for (int i = 0; i < 200; ++i) {
            Write("picture.bmp", std::to_string(i));
        }
    });
    std::this_thread::sleep_for(milliseconds(5));
    auto stopped = std::async(std::launch::async, [this] { watcher->Stop(); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "Stop() still waiting after 5 s";
    stopped.wait();
    saver.join();
    watcher->TakeSaved();
    watcher->Stop(); // a second stop does nothing
    std::string why;
    EXPECT_FALSE(watcher->TakeEnd(why)) << why;
}

#ifndef _WIN32
// A watch that the system ends says so once, and wakes the program to hear
// it. (Windows keeps a folder that is open for watching until the watch
// ends, and Wine never completes the request then.)
TEST_F(FileWatcherTest, FolderRemovedEndsTheWatchWithAReason)
{
    StartWatching();
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(wakes.WaitFor(1, milliseconds(5000)));
    std::string why;
    EXPECT_TRUE(watcher->TakeEnd(why));
    EXPECT_NE(why, "");
    EXPECT_FALSE(watcher->TakeEnd(why));
    EXPECT_EQ(watcher->TakeSaved(), std::vector<std::string> {});
}
#endif

#ifndef _WIN32
// The program's own working directory, removed by someone else: the system
// keeps the folder alive for as long as it is anyone's working directory, so
// the folder itself never says it is gone. (Windows refuses to remove it.)
class WorkingDirectory : public FileWatcherTest {
protected:
    void SetUp() override
    {
        FileWatcherTest::SetUp();
        before = std::filesystem::current_path();
        work = dir / "work";
        std::filesystem::create_directory(work);
        WriteText((work / "picture.bmp").string(), "first");
        std::filesystem::current_path(work);
    }

    void TearDown() override
    {
        std::filesystem::current_path(before);
        FileWatcherTest::TearDown();
    }

    std::filesystem::path before;
    std::filesystem::path work;
};

TEST_F(WorkingDirectory, RemovedWhileWatchedEndsTheWatch)
{
    watcher.reset(new FileWatcher(".", Picture, wakes.Function()));
    std::string why;
    ASSERT_TRUE(watcher->Start(why)) << why;
    std::filesystem::remove_all(work);
    ASSERT_TRUE(wakes.WaitFor(1, milliseconds(5000)));
    EXPECT_TRUE(watcher->TakeEnd(why));
    EXPECT_NE(why, "");
    EXPECT_EQ(watcher->TakeSaved(), std::vector<std::string> {});
}

// A working directory renamed is still the one the program reads from: its
// saves go on being reported, and its removal under the new name ends it.
TEST_F(WorkingDirectory, RenamedIsStillWatched)
{
    watcher.reset(new FileWatcher(".", Picture, wakes.Function()));
    std::string why;
    ASSERT_TRUE(watcher->Start(why)) << why;
    // Not beside its old place: the folder above it is another one.
    const auto elsewhere = dir / "moved" / "deeper";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::rename(work, elsewhere / "work");
    ExpectNothingReported();
    EXPECT_FALSE(watcher->TakeEnd(why)) << why;
    WriteText("picture.bmp", "second");
    EXPECT_EQ(Reported(), Picture);
    std::filesystem::remove_all(elsewhere);
    ASSERT_TRUE(wakes.WaitFor(2, milliseconds(5000)));
    EXPECT_TRUE(watcher->TakeEnd(why));
}

TEST_F(WorkingDirectory, AlreadyRemovedCannotBeWatched)
{
    std::filesystem::remove_all(work);
    FileWatcher watcher(".", Picture, wakes.Function());
    std::string why;
    EXPECT_FALSE(watcher.Start(why));
    EXPECT_NE(why, "");
}
#endif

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
