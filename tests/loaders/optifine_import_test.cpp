/*
 * These tests import OptiFine installers from a temporary folder and inspect both the returned
 * LoaderVersion and the files left under the root. An accepted jar is stored under
 * libraries/optifine/imports, named by the SHA-256 of its bytes, so importing the same bytes twice
 * leaves one file. The first test covers that and the refusals; the second puts something
 * unsuitable at the target path and expects the import to replace it, then checks that an intact
 * copy is left alone.
 */
#include "loaders/optifine_import.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "minecraft/zip_maker.hpp"
#include "platform/hashing.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::loaders;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

TEST(OptifineImport, AnInstallerIsKeptUnderItsHashOnceAndRefusalsWriteNothing) {
    vt::TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root);
    // The entry optifine/Installer.class is what makes this tiny archive pass as an installer;
    // plain.jar below is a valid zip without it and is refused.
    const std::string jar = vt::make_zip({{"optifine/Installer.class", "class"}});
    vt::write_file(dir / "OptiFine_1.20.1_HD_U_I6.jar", jar);
    vt::write_file(dir / "copy.jar", jar);
    platform::Hasher hasher(platform::HashKind::sha256);
    hasher.update(jar);
    const std::string hash = hasher.finish_hex();

    auto first = import_optifine_installer(root, dir / "OptiFine_1.20.1_HD_U_I6.jar");
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, (LoaderVersion{hash, "OptiFine_1.20.1_HD_U_I6.jar", true}));
    auto copy = import_optifine_installer(root, dir / "copy.jar");
    ASSERT_TRUE(copy) << copy.error().message;
    // The id follows the content and the label follows the chosen file's name, so the second
    // import differs in its label alone.
    EXPECT_EQ(*copy, (LoaderVersion{hash, "copy.jar", true}));
    const fs::path imports = root / "libraries/optifine/imports";
    EXPECT_EQ(vt::read_file(imports / (hash + ".jar")), jar);
    // Exactly one entry also means that no temporary file is left beside the stored jar.
    EXPECT_EQ(std::distance(fs::directory_iterator(imports), fs::directory_iterator()), 1);

    vt::TempDir other;
    const fs::path clean = other / "root";
    fs::create_directories(clean);
    vt::write_file(dir / "plain.jar", vt::make_zip({{"net/Other.class", "class"}}));
    fs::create_directories(dir / "folder.jar");
    {
        std::ofstream big(dir / "big.jar", std::ios::binary);
        // Seeking to the limit and writing a single byte makes the file one byte too large without
        // writing the rest. The surrounding block closes the stream, so the size is final before
        // the import looks at it.
        big.seekp(static_cast<std::streamoff>(kOptifineInstallerLimit));
        big.put('\0');
    }
    const std::vector<std::pair<const char*, std::string_view>> refused{
        {"plain.jar", message::optifine_not_installer},
        {"folder.jar", message::optifine_choose_jar},
        {"big.jar", message::optifine_choose_jar},
    };
    for (const auto& [name, sentence] : refused) {
        auto answer = import_optifine_installer(clean, dir / name);
        ASSERT_FALSE(answer) << name;
        EXPECT_EQ(answer.error().message, sentence) << name;
    }
    // A refused file must leave no trace, not even the empty import folders.
    EXPECT_TRUE(fs::is_empty(clean));
}

// What lies at the target already is kept only when it is a regular file holding those very
// bytes; a damaged copy, a link or a pipe there is replaced, and nothing a link names is touched.
TEST(OptifineImport, ADamagedOrStrangeTargetIsReplacedByImportingAgain) {
    vt::TempDir dir;
    const fs::path root = dir / "root";
    const std::string jar = vt::make_zip({{"optifine/Installer.class", "class"}});
    vt::write_file(dir / "OptiFine.jar", jar);
    vt::write_file(dir / "elsewhere.jar", "not the installer");
    platform::Hasher hasher(platform::HashKind::sha256);
    hasher.update(jar);
    const fs::path target = root / "libraries/optifine/imports" / (hasher.finish_hex() + ".jar");
    struct Case {
        const char* what;
        std::function<void()> place;
    };
    // The damaged copy is the first half of the right bytes, so the name alone cannot prove the
    // content. The link must be replaced and not written through. An ordinary blocking open of a
    // pipe for reading would wait for a writer, so a hang in this case points to the target being
    // opened before its type is known.
    const std::vector<Case> cases{
        {"damaged copy", [&] { vt::write_file(target, jar.substr(0, jar.size() / 2)); }},
        {"link", [&] { fs::create_symlink(dir / "elsewhere.jar", target); }},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        // Each round starts from an empty root, so that the file stored by the previous round
        // cannot make the next one pass. The parent folder has to exist before place puts anything
        // in it.
        fs::remove_all(root);
        fs::create_directories(target.parent_path());
        c.place();
        auto imported = import_optifine_installer(root, dir / "OptiFine.jar");
        ASSERT_TRUE(imported) << c.what << ": " << imported.error().message;
        // symlink_status looks at the entry itself. Following a link would report the regular file
        // behind it and hide that the link was still there.
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.what;
        EXPECT_EQ(vt::read_file(target), jar) << c.what;
        EXPECT_EQ(
            std::distance(fs::directory_iterator(target.parent_path()), fs::directory_iterator()),
            1)
            << c.what;
    }
    EXPECT_EQ(vt::read_file(dir / "elsewhere.jar"), "not the installer");

    // A whole copy stays as it is.
    struct stat before {
    }, after{};
    // The target is the whole copy stored by the last round of the loop.
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    ASSERT_TRUE(import_optifine_installer(root, dir / "OptiFine.jar"));
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    // The same inode shows that the file was not swapped for a new one; comparing contents could
    // not tell, as a rewritten copy would hold the same bytes.
    EXPECT_EQ(before.st_ino, after.st_ino);
}
