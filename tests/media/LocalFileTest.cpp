#include "MediaFixtures.h"
#include "media/Converter.h"
#include "media/Probe.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the test from inside a folder, where a name like "cache:clip.mp4" is a relative path.
class InFolder {
public:
    explicit InFolder(const std::string& folder) : before_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(before_); }

private:
    fs::path before_;
};

// Names FFmpeg would read as a protocol (a cache over another file, an address, a list of files) are the
// names of files in the current folder.
TEST(LocalFile, NamesThatLookLikeAddressesAreFileNames) {
    const std::string folder = fixtures::scratchDir("local-names");
    const char* names[] = {"cache:clip.mp4", "http:127.0.0.1:9", "concat:a.mp4|b.mp4", "file:other.mp4"};
    for (const char* name : names)
        fs::copy_file(fixtures::videoClip(), fs::path(folder) / name, fs::copy_options::overwrite_existing);
    InFolder here(folder);
    for (const char* name : names) {
        SCOPED_TRACE(name);
        media::Probe probe;
        ASSERT_TRUE(probe.Open(name)) << probe.LastErrorMessage();
        EXPECT_EQ(probe.VideoWidth(), 320);
        EXPECT_EQ(probe.FileName(), name);
        media::Converter converter;
        EXPECT_GE(converter.AddTask(name, {}), 0) << converter.LastErrorMessage();
    }
}

// What is no regular file is refused at once, with its kind, instead of being waited on or read.
TEST(LocalFile, PipesFoldersAndDevicesAreRefused) {
    const std::string folder = fixtures::scratchDir("local-kinds");
    const std::string pipe = folder + "/pipe.mp4";
    fs::remove(pipe);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {{pipe, "is a pipe"}, {"/dev/zero", "is a device"}, {folder, "is a folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        media::Probe probe;
        EXPECT_FALSE(probe.Open(c.path));
        EXPECT_NE(probe.LastErrorMessage().find(c.kind), std::string::npos) << probe.LastErrorMessage();
        media::Converter converter;
        EXPECT_EQ(converter.AddTask(c.path, {}), -1);
        EXPECT_NE(converter.LastErrorMessage().find(c.kind), std::string::npos)
            << converter.LastErrorMessage();
    }
}

} // namespace
