#include "media/OutputFiles.h"
#include "MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::string read(const std::string& path) {
    std::string text;
    std::getline(std::ifstream(path), text);
    return text;
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// Every way of renaming moves a file to a free name and refuses a taken one, leaving both files as they were.
TEST(OutputFiles, RenameNeverReplacesAFile) {
    using media::RenameWay;
    for (const RenameWay way :
         {RenameWay::Best, RenameWay::NoReplace, RenameWay::Link, RenameWay::Placeholder}) {
        SCOPED_TRACE(static_cast<int>(way));
        const std::string folder = fixtures::scratchDir("rename-" + std::to_string(static_cast<int>(way)));
        write(folder + "/part", "new");
        write(folder + "/taken.mp4", "someone's");
        EXPECT_EQ(media::renameNoReplace(folder + "/part", folder + "/taken.mp4", way), EEXIST);
        EXPECT_EQ(read(folder + "/taken.mp4"), "someone's");
        EXPECT_EQ(read(folder + "/part"), "new");
        EXPECT_EQ(media::renameNoReplace(folder + "/part", folder + "/free.mp4", way), 0);
        EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"free.mp4", "taken.mp4"}));
        EXPECT_EQ(read(folder + "/free.mp4"), "new");
    }
}

TEST(OutputFiles, NextNumberedNameFollowsTheOutputNaming) {
    const std::pair<const char*, const char*> cases[] = {
        {"/o/clip_(new).mp4", "/o/clip_(new_1).mp4"},
        {"/o/clip_(new_9).mp4", "/o/clip_(new_10).mp4"},
        {"/o/clip_(new_4)_rv10.rm", "/o/clip_(new_5)_rv10.rm"},
        {"/o/my_(new)trip_(new).mkv", "/o/my_(new)trip_(new_1).mkv"},
        {"/o/clip.mp4", "/o/clip_(new).mp4"},
        {"/o/.hidden", "/o/.hidden_(new)"},
    };
    for (const auto& [name, next] : cases)
        EXPECT_EQ(media::nextNumberedName(name), next) << name;
}

// A name reserved by a task is taken for every caller in the program until it is released; no file is made.
TEST(OutputFiles, ReservedNamesAreTakenWithoutAFile) {
    const std::string folder = fixtures::scratchDir("reserve");
    const std::string name = folder + "/a_(new).mp4";
    EXPECT_FALSE(media::outputNameTaken(name));
    ASSERT_TRUE(media::reserveOutputName(name));
    EXPECT_FALSE(media::reserveOutputName(folder + "/./a_(new).mp4")) << "the same file by another spelling";
    EXPECT_TRUE(media::outputNameTaken(name));
    EXPECT_TRUE(namesIn(folder).empty());
    media::releaseOutputName(name);
    EXPECT_FALSE(media::outputNameTaken(name));
}

// What a start removes: the parts and claims of programs that have ended, and nothing of a program that runs,
// of another user, or of another name.
TEST(OutputFiles, LeftPartsOfEndedProgramsAreRemovedAndNothingElse) {
    const std::string folder = fixtures::scratchDir("left");
    const std::string ended = std::to_string(fixtures::endedProcessId());
    const std::string mine = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    };
    const std::vector<Case> cases = {
        {".clip_(new).mp4." + ended + ".quorvel-part", true},
        {".pieces." + ended + ".quorvel-claim", true},
        // Left by an earlier program that had this process's id, and locked by nobody.
        {".old_(new).mp4." + mine + ".quorvel-part", true},
        // Process 1 runs: its id may have been taken over, but the file stays until it ends.
        {".init_(new).mp4.1.quorvel-part", false},
        {".clip_(new).mp4." + ended + ".part", false},
        {"clip_(new).mp4." + ended + ".quorvel-part", false},
        {".clip_(new).mp4.x" + ended + ".quorvel-part", false},
        {"clip_(new).mp4", false},
    };
    for (const Case& c : cases)
        write(folder + "/" + c.name, "data");
    // Another user's part of an ended program.
    const std::string theirs = ".theirs_(new).mp4." + ended + ".quorvel-part";
    write(folder + "/" + theirs, "data");
    ASSERT_EQ(::chown((folder + "/" + theirs).c_str(), 65534, 65534), 0);
    // A part being written by this program, and a claim it holds.
    media::PartFile writing;
    ASSERT_EQ(writing.create(folder + "/writing_(new).mp4"), "");
    const auto claim = std::make_unique<media::FolderClaim>(folder);

    const std::vector<std::string> removed = media::removeLeftParts(folder);
    std::vector<std::string> expected;
    std::vector<std::string> kept = {theirs, fs::path(writing.path()).filename().string(),
                                     ".pieces." + mine + ".quorvel-claim"};
    for (const Case& c : cases)
        (c.removed ? expected : kept).push_back(c.name);
    std::vector<std::string> removedNames;
    for (const std::string& path : removed)
        removedNames.push_back(fs::path(path).filename().string());
    std::sort(expected.begin(), expected.end());
    std::sort(kept.begin(), kept.end());
    std::sort(removedNames.begin(), removedNames.end());
    EXPECT_EQ(removedNames, expected);
    EXPECT_EQ(namesIn(folder), kept);
}

// A claim tells other programs that the folder's pieces are in use; it goes with the last claim of this
// program.
TEST(OutputFiles, AClaimHoldsTheFolderWhileItLives) {
    const std::string folder = fixtures::scratchDir("claim");
    EXPECT_FALSE(media::folderClaimed(folder));
    {
        media::FolderClaim first(folder);
        {
            media::FolderClaim second(folder);
            EXPECT_TRUE(media::folderClaimed(folder));
        }
        EXPECT_TRUE(media::folderClaimed(folder)) << "the first claim still holds";
        EXPECT_TRUE(media::removeLeftParts(folder).empty());
    }
    EXPECT_FALSE(media::folderClaimed(folder));
    EXPECT_TRUE(namesIn(folder).empty());
    // A claim file of an ended program holds nothing.
    write(folder + "/.pieces." + std::to_string(fixtures::endedProcessId()) + ".quorvel-claim", "");
    EXPECT_FALSE(media::folderClaimed(folder));
}
