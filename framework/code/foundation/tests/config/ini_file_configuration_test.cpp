/*
 * Pins down how ini text turns into dotted keys and back, and how a configuration bound to a path
 * keeps its file up to date. The format tests go through Parse and Print, which use string streams
 * and need no disk. The file tests share a fixture with a temporary folder and compare the file's
 * text after changes, because a setter saves at once when a path is known. Later tests override
 * the read or write step, or the stream buffer, to fail part-way, and check that neither the file
 * nor the keys already read are lost.
 */
#include "vorn/config/ini_file_configuration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/temp_folder.h"
#include "vorn/foundation/exception.h"

namespace {

using Vorn::IniFileConfiguration;
using Vorn::MemoryConfiguration;
using Values = std::vector<std::string>;

// Returning the whole map lets a test compare everything at once, so a key that should not have
// appeared fails it too.
MemoryConfiguration::ValueMap Parse(const std::string& text) {
    IniFileConfiguration ini;
    std::istringstream in(text);
    ini.Load(in);
    return ini.Snapshot();
}

std::string Print(IniFileConfiguration& ini) {
    std::ostringstream out;
    ini.Save(out);
    return out.str();
}

TEST(IniFormatTest, KeysAndSectionsAreTrimmedValuesAreNot) {
    // Blanks around the section name and the keys go, but "path = C:\x" keeps the blank after '='
    // and "level=3  " keeps both trailing blanks. Only the carriage return of the "\r\n" ending is
    // dropped from the value.
    const auto keys = Parse("[ Log ]\npath = C:\\x\n  level=3  \r\n");
    const MemoryConfiguration::ValueMap expected{{"Log.level", {"3  "}}, {"Log.path", {" C:\\x"}}};
    EXPECT_EQ(keys, expected);
}

TEST(IniFormatTest, RepeatedKeysKeepEveryValueAndWriteBackTheSame) {
    IniFileConfiguration ini;
    std::istringstream in("a=1\na=2\n");
    ini.Load(in);
    EXPECT_EQ(ini.GetStringList("a"), (Values{"1", "2"}));
    EXPECT_EQ(Print(ini), "a=1\na=2\n");
}

TEST(IniFormatTest, MalformedLinesNeverFail) {
    // A line without '=' becomes a key with an empty value, and a line with nothing before '=' is
    // dropped. Only the first '=' splits, so "k==v" gives "=v". "[open" still opens a section,
    // text after ']' is read as a key of that section, and a lone "[" leads back to the root,
    // which is why "top" has no prefix.
    const auto keys = Parse(
        "# comment\n"
        "; another = not a key\n"
        "bare words \n"
        "=no key\n"
        "k==v\n"
        "]]]\n"
        "[open\n"
        "x=1\n"
        "[s] y=2 # same line\n"
        "[\n"
        "top=3");
    const MemoryConfiguration::ValueMap expected{
        {"]]]", {""}},     {"bare words", {""}},       {"k", {"=v"}},
        {"open.x", {"1"}}, {"s.y", {"2 # same line"}}, {"top", {"3"}}};
    EXPECT_EQ(keys, expected);
}

TEST(IniFormatTest, WritesSectionsInKeyOrderAndReadsThemBack) {
    IniFileConfiguration ini;
    ini.SetRaw("b", "2");
    ini.SetRaw("a.x", "1");
    ini.SetRaw("a.b.c", "3");
    const std::string text = Print(ini);
    // The section name ends at the first dot, so "a.b.c" is written as "b.c" under [a]. The root
    // key "b" sorts after the keys of [a] and needs the "[]" line before it; without that line it
    // would be read back as "a.b".
    EXPECT_EQ(text, "[a]\nb.c=3\nx=1\n[]\nb=2\n");
    EXPECT_EQ(Parse(text), ini.Snapshot());
}

// Written as they stand, line breaks in a value would plant keys and sections of their own.
TEST(IniFormatTest, LineBreaksCannotPlantKeysOrSections) {
    IniFileConfiguration ini;
    // Each '\r' and each '\n' is written as one space, so the "\r\n" before "c=d" comes back as
    // two spaces.
    ini.SetRaw("a.b", "x\n[evil]\nroot=1\r\nc=d");
    ini.SetRaw("a.line\nbreak", "v");
    const MemoryConfiguration::ValueMap expected{{"a.b", {"x [evil] root=1  c=d"}},
                                                 {"a.line break", {"v"}}};
    EXPECT_EQ(Parse(Print(ini)), expected);
}

class IniFileTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(IniFileTest, EveryChangeIsSavedToTheFile) {
    const std::string path = folder.Path("app.ini");
    WriteText(path, "[log]\npath=/tmp\n");
    // The constructor loads the file; problems with it are reported through LoadError() instead of
    // being thrown.
    IniFileConfiguration ini(path);
    EXPECT_EQ(ini.GetString("log.path"), "/tmp");
    EXPECT_TRUE(ini.LoadError().empty());

    ini.SetInt("log.size", 5);
    EXPECT_EQ(ReadText(path), "[log]\npath=/tmp\nsize=5\n");
    ini.Remove("log.path");
    ini.AddString("name", "x");
    // "name" is a root key that sorts after "log.size", so the writer has to leave [log] with "[]"
    // first.
    EXPECT_EQ(ReadText(path), "[log]\nsize=5\n[]\nname=x\n");
    ini.Clear();
    EXPECT_EQ(ReadText(path), "");
    EXPECT_EQ(folder.EntryCount(), 1u);  // no temporary files left behind
}

TEST_F(IniFileTest, MissingFileThrowsUnlessItMayBeCreated) {
    const std::string path = folder.Path("sub/dir/app.ini");
    IniFileConfiguration ini;
    try {
        // With false as second argument a missing file is an error, and the exception's message is
        // the bare path.
        ini.Load(path, false);
        FAIL() << "no exception";
    } catch (const Vorn::OpenFileException& e) {
        EXPECT_EQ(e.Message(), path);
    }
    // The constructor meets the same missing file without throwing and simply starts empty.
    IniFileConfiguration dropped(path);
    EXPECT_TRUE(dropped.Snapshot().empty());

    // With true a missing file is accepted. Loading does not create it; the first change does,
    // although the test makes no "sub/dir" itself.
    IniFileConfiguration created(path, true);
    EXPECT_FALSE(std::filesystem::exists(path));
    created.SetString("k", "v");
    EXPECT_EQ(ReadText(path), "k=v\n");
}

TEST_F(IniFileTest, AnExistingEmptyFileIsWrittenAnewAtOnce) {
    const std::string path = folder.Path("empty.ini");
    WriteText(path, "");
    // The text is empty before and after, so only a changed inode can show that loading replaced
    // the file.
    const ino_t before = InodeOf(path);
    IniFileConfiguration ini(path);
    EXPECT_NE(InodeOf(path), before);
    EXPECT_EQ(ReadText(path), "");
}

TEST_F(IniFileTest, SaveNeedsAPath) {
    IniFileConfiguration ini;
    // An empty path stands for the path already in use, and here there is none yet.
    EXPECT_THROW(ini.Save(std::string()), Vorn::InvalidArgumentException);
    ini.SetRaw("k", "v");  // auto-save has nowhere to go: kept in memory, nothing thrown
    // Saving under a name also adopts that path, so the next SetRaw is saved there on its own.
    ini.Save(folder.Path("named.ini"));
    ini.SetRaw("k", "w");
    EXPECT_EQ(ReadText(folder.Path("named.ini")), "k=w\n");
}

TEST_F(IniFileTest, SavingOverAReadOnlyFileMakesItWriteable) {
    const std::string path = folder.Path("ro.ini");
    WriteText(path, "k=1\n");
    ::chmod(path.c_str(), 0444);
    IniFileConfiguration ini(path);
    ini.SetRaw("k", "2");
    EXPECT_EQ(ReadText(path), "k=2\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask strips the file type bits from the mode. The file started as 0444, and the owner's
    // write bit 0200 makes it 0644.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST_F(IniFileTest, SavingThroughALinkKeepsTheLink) {
    const std::string target = folder.Path("real.ini");
    const std::string link = folder.Path("link.ini");
    WriteText(target, "k=1\n");
    std::filesystem::create_symlink(target, link);
    IniFileConfiguration ini(link);
    // The save has to replace the link's target: a new file put at the link's own path would turn
    // the link into a plain file.
    ini.SetRaw("k", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadText(target), "k=2\n");
}

// A save replaces the file as one step: a reader that opened it before sees the old contents
// complete, never a truncated file.
TEST_F(IniFileTest, SaveReplacesTheFileInsteadOfRewritingItInPlace) {
    const std::string path = folder.Path("app.ini");
    WriteText(path, "k=old\n");
    std::ifstream openedBefore(path);
    IniFileConfiguration ini(path);
    ini.SetRaw("k", "new");
    std::ostringstream seen;
    // Nothing is read from the stream before this point, so the old text must come from the file
    // as it was opened, not from a buffer filled before the save.
    seen << openedBefore.rdbuf();
    EXPECT_EQ(seen.str(), "k=old\n");
    EXPECT_EQ(ReadText(path), "k=new\n");
}

// A format that fails half-way through must not cost the file its contents.
class FailingWriter : public IniFileConfiguration {
public:
    using IniFileConfiguration::IniFileConfiguration;
    // Some output is written before the throw, so a save that streamed straight into the file
    // would leave "[half" there.
    void WriteStream(std::ostream& out) override {
        if (fail) {
            out << "[half";
            throw std::runtime_error("disk full");
        }
        IniFileConfiguration::WriteStream(out);
    }
    bool fail = false;
};

TEST_F(IniFileTest, AFailingSaveLeavesTheOldFile) {
    const std::string path = folder.Path("app.ini");
    WriteText(path, "k=old\n");
    FailingWriter ini(path);
    ini.fail = true;
    // An explicit save passes the writer's exception on to the caller, unlike the automatic save
    // below.
    EXPECT_THROW(ini.Save(std::string()), std::runtime_error);
    ini.SetRaw("k", "new");  // auto-save fails quietly
    EXPECT_EQ(ini.GetString("k"), "new");
    EXPECT_EQ(ReadText(path), "k=old\n");
    // The count also proves that the failed saves left no partly written file beside the original.
    EXPECT_EQ(folder.EntryCount(), 1u);
}

// Something that exists but cannot be loaded is the user's: auto-save must not replace it with
// a store that holds only the latest change.
TEST_F(IniFileTest, AnUnloadableFileIsNotOverwrittenByAutoSave) {
    const std::string path = folder.Path("app.ini");
    // A directory at the path exists but cannot be read as a file, so the true passed below, which
    // excuses only a missing file, does not help.
    std::filesystem::create_directory(path);
    std::filesystem::create_directory(folder.Path("app.ini/keep"));
    IniFileConfiguration ini(path, true);
    EXPECT_NE(ini.LoadError().find("Can't open file"), std::string::npos);
    ini.SetRaw("k", "v");
    EXPECT_EQ(ini.GetString("k"), "v");
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path("app.ini/keep")));
    EXPECT_EQ(folder.EntryCount(), 1u);

    // Moving on to a file that does not exist yet lifts the guard for that file.
    ini.Load(folder.Path("other.ini"), true);
    EXPECT_TRUE(ini.LoadError().empty());
    ini.SetRaw("k", "w");
    EXPECT_EQ(ReadText(folder.Path("other.ini")), "k=w\n");
}

TEST_F(IniFileTest, AFailedReadKeepsTheFileUntilAnExplicitSave) {
    class FailingReader : public IniFileConfiguration {
    public:
        // The base reads everything first, so "a" and "b" are already in the store when the
        // exception comes.
        void ReadStream(std::istream& in) override {
            IniFileConfiguration::ReadStream(in);
            throw std::runtime_error("unreadable");
        }
    };
    const std::string path = folder.Path("app.ini");
    WriteText(path, "a=1\nb=2\n");
    FailingReader ini;
    // Load throws but still remembers the path, which the later save with an empty path depends
    // on.
    EXPECT_THROW(ini.Load(path, false), std::runtime_error);
    EXPECT_EQ(ini.LoadError(), "unreadable");
    ini.SetRaw("c", "3");
    EXPECT_EQ(ReadText(path), "a=1\nb=2\n");

    // A successful explicit save writes the store over the file, clears the load error and turns
    // automatic saving back on, as the change to "d" shows.
    ini.Save(std::string());  // the caller's explicit choice
    EXPECT_EQ(ReadText(path), "a=1\nb=2\nc=3\n");
    EXPECT_TRUE(ini.LoadError().empty());
    ini.SetRaw("d", "4");
    EXPECT_EQ(ReadText(path), "a=1\nb=2\nc=3\nd=4\n");
}

// Hands out its text, then fails the read instead of reporting the end.
class FailingAfterTextBuffer : public std::streambuf {
public:
    // The read area points into text_ itself, so the text must be in the member before setg() is
    // called. Once its last character is consumed, the stream asks underflow() for more.
    explicit FailingAfterTextBuffer(std::string text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }

protected:
    int_type underflow() override { throw std::runtime_error("device gone"); }

private:
    std::string text_;
};

TEST(IniStreamTest, AStreamConstructsTheConfigurationWithoutAFile) {
    std::istringstream in("[window]\nsize=3\n[user]\nname=x\n");
    Vorn::IniFileConfiguration config(in);
    EXPECT_EQ(config.GetString("window.size"), "3");
    EXPECT_EQ(config.GetString("user.name"), "x");
    config.SetString("user.name", "y");  // nowhere to save: stays in memory
    EXPECT_EQ(config.GetString("user.name"), "y");
}

TEST(IniStreamTest, AStreamThatFailsPartWayKeepsTheKeysReadBeforeTheFailure) {
    FailingAfterTextBuffer buffer("[a]\nfirst=1\nsecond=2\n");
    std::istream in(&buffer);
    // The constructor does not let the failure out, and both lines were complete before it, so
    // both keys stay.
    Vorn::IniFileConfiguration config(in);
    EXPECT_EQ(config.GetString("a.first"), "1");
    EXPECT_EQ(config.GetString("a.second"), "2");
}

}  // namespace
