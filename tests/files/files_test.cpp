#include "files/files.h"

#include "files/error.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace hopolo {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

struct ResolveCase {
    const char* label;
    std::vector<std::string> present; // files in the folder
    std::string asked;
    std::string found;                // the file name it resolves to
};

void PrintTo(const ResolveCase& c, std::ostream* os) { *os << c.label; }

class CaseInsensitiveNames : public testing::TestWithParam<ResolveCase> {};

TEST_P(CaseInsensitiveNames, ResolveToTheFileOnDisk)
{
    TempFolder dir;
    for (const std::string& name : GetParam().present)
        dir.Write(name, name);
    files::Folder folder(dir.path());

    EXPECT_EQ(folder.Resolve(GetParam().asked), dir / GetParam().found);
    const auto& present = GetParam().present;
    if (std::find(present.begin(), present.end(), GetParam().found) != present.end()) {
        EXPECT_EQ(folder.Read(GetParam().asked), GetParam().found);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, CaseInsensitiveNames,
    testing::Values(ResolveCase{"Exact", {"dat1.kiv"}, "dat1.kiv", "dat1.kiv"},
                    ResolveCase{"UpperCaseCopy", {"DAT1.KIV"}, "dat1.kiv", "DAT1.KIV"},
                    ResolveCase{"MixedSpelling", {"dat1.kiv"}, "dat1.Kiv", "dat1.kiv"},
                    ResolveCase{"ExactWinsOverVariant", {"DAT1.KIV", "dat1.kiv"}, "dat1.kiv", "dat1.kiv"},
                    ResolveCase{"FirstOfSeveralVariants", {"dat1.kIV", "DAT1.kiv"}, "dat1.KIV", "DAT1.kiv"},
                    ResolveCase{"OtherNamesDoNotCount", {"dat1.kiv.bak", "xdat1.kiv"}, "dat1.kiv", "dat1.kiv"},
                    ResolveCase{"MissingStaysAsAsked", {}, "kiv.tmp", "kiv.tmp"}),
    [](const testing::TestParamInfo<ResolveCase>& info) { return info.param.label; });

TEST(FileReading, NamesTheFileThatCannotBeRead)
{
    TempFolder dir;
    fs::create_directory(dir / "dat1.kiv");
    files::Folder folder(dir.path());

    try {
        folder.Read("dat2.kiv");
        FAIL() << "a missing file was read";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Datei nicht gefunden: dat2.kiv");
    }
    // A folder opens for reading on this system; it must still not read as an empty file.
    EXPECT_FALSE(folder.CanRead("dat1.kiv"));
    EXPECT_THROW(folder.Read("dat1.kiv"), Error);
}

class WholeFiles : public testing::TestWithParam<size_t> {};

// Whatever the size, against the size of a block: read whole, and read block by block, give
// the same bytes, and a reader that has had enough is given no more.
TEST_P(WholeFiles, ReadWholeAndInBlocksAlike)
{
    std::string bytes(GetParam(), '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7 % 251);
    TempFolder dir;
    dir.Write("dat2.kiv", bytes);
    files::Folder folder(dir.path());

    EXPECT_EQ(folder.Read("dat2.kiv"), bytes);

    std::string blocks;
    folder.ReadBlocks("dat2.kiv", [&](std::string_view block) {
        EXPECT_LE(block.size(), files::ReadBlockSize);
        blocks.append(block);
        return true;
    });
    EXPECT_EQ(blocks, bytes);

    std::string first;
    folder.ReadBlocks("dat2.kiv", [&](std::string_view block) {
        first.append(block);
        return false;
    });
    EXPECT_EQ(first, bytes.substr(0, files::ReadBlockSize));
}

INSTANTIATE_TEST_SUITE_P(Files, WholeFiles,
                         testing::Values(0, 1, files::ReadBlockSize - 1, files::ReadBlockSize,
                                         files::ReadBlockSize + 1, 3 * files::ReadBlockSize + 5));

// Files of the system's own, as here, tell no size; they are read whole all the same.
TEST(FileReading, ReadsAFileThatTellsNoSize)
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(files::Folder("/proc/self").Read("cmdline"), expected);
}

TEST(FileChanges, ReplaceWritesEveryFileAndLeavesNothingBeside)
{
    TempFolder dir;
    dir.Write("a", "old a");
    files::Folder folder(dir.path());

    folder.Replace({{"a", "new a"}, {"b", std::string("\0\xFF", 2)}});

    EXPECT_EQ(dir.Snapshot(), (std::map<std::string, std::string>{{"a", "new a"}, {"b", std::string("\0\xFF", 2)}}));
}

TEST(FileChanges, AppendToAFullDiskCutsEveryFileBack)
{
    TempFolder dir;
    dir.Write("a", "keep\r\n");
    fs::create_symlink("/dev/full", dir / "b");
    files::Folder folder(dir.path());
    const auto before = dir.Snapshot();

    try {
        folder.Append({{"a", "more\r\n"}, {"b", "more\r\n"}});
        FAIL() << "a write to a full disk succeeded";
    } catch (const Error& error) {
        // The message frames the file name as "<what>: <name> (<reason>)".
        EXPECT_NE(std::string(error.what()).find(": b ("), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("Speicherplatz"), std::string::npos) << error.what();
    }
    EXPECT_EQ(dir.Snapshot(), before);
}

// Another program adds a line to a file after the append has measured it and before it opens
// it. The append is refused: its undo cuts each file back to the length it measured, which
// would take the other program's line with it (here, where the second file is a full disk).
TEST(FileChanges, AppendRefusesAFileThatGrewSinceItWasMeasured)
{
    // Lets another program append to the file called grows just before it is opened to append.
    struct AnotherWriter : files::SysCalls {
        std::string grows;
        int open(const char* path, int flags, mode_t mode) override
        {
            if ((flags & O_APPEND) && fs::path(path).filename() == grows) {
                grows.clear();
                std::ofstream(path, std::ios::binary | std::ios::app) << "theirs\r\n";
            }
            return files::SysCalls::open(path, flags, mode);
        }
    } sys;
    sys.grows = "a";
    TempFolder dir;
    dir.Write("a", "keep\r\n");
    fs::create_symlink("/dev/full", dir / "b");
    files::Folder folder(dir.path(), sys);

    try {
        folder.Append({{"a", "mine\r\n"}, {"b", "mine\r\n"}});
        FAIL() << "an append to a file that had grown went through";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Datei kann nicht geöffnet werden: a (Datei wird gerade verwendet)");
    }
    EXPECT_TRUE(sys.grows.empty()) << "the other program never wrote";
    EXPECT_EQ(dir.Read("a"), "keep\r\ntheirs\r\n") << "the other program's line is lost, or ours was added";
}

TEST(FileChanges, AppendCreatesMissingFilesAndRemovesThemAgainOnFailure)
{
    TempFolder dir;
    fs::create_directory(dir / "c");
    files::Folder folder(dir.path());

    EXPECT_THROW(folder.Append({{"a", "x"}, {"c", "y"}}), Error);
    EXPECT_TRUE(dir.Snapshot() == (std::map<std::string, std::string>{{"c", "<folder>"}}));

    folder.Append({{"a", "x"}, {"b", "y"}});
    EXPECT_EQ(dir.Read("a"), "x");
    EXPECT_EQ(dir.Read("b"), "y");
}

TEST(FileChanges, RemoveDeletesAllOrNone)
{
    TempFolder dir;
    dir.Write("A", "1");
    dir.Write("b", "2");
    files::Folder folder(dir.path());
    const auto before = dir.Snapshot();

    try {
        folder.Remove({"a", "missing", "b"});
        FAIL() << "a missing file was deleted";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Datei nicht gefunden: missing");
    }
    EXPECT_EQ(dir.Snapshot(), before);

    folder.Remove({"a", "b"});
    EXPECT_TRUE(dir.Snapshot().empty());
}

} // namespace
} // namespace hopolo
