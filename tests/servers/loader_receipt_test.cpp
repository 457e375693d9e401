// The installer's arguments file as a token table, and the install record read back and proved
// against its server and the files of a folder.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "platform/safe_path.hpp"
#include "servers/loader_install/receipt.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::servers::loader_install;
namespace fs = std::filesystem;
namespace vt = varuno::testing;
using nlohmann::json;

namespace {

// Checks the loader's arguments file, the proof of an install record against a folder, and the
// reading of that record from disk. validate_server_args is tested on plain strings. The Installed
// fixture writes a small server folder and records path, digest and size of each file as it goes,
// so the receipt starts out true and each case then spoils one thing. Results become one string,
// the joined tokens or the refusal sentence, and are compared whole wherever the wording is fixed.
constexpr auto kPin = "1.19.4-45.1.0";
// Contains kPin, and the table relies on that: the same name with 45.0.0 is refused for this pin.
constexpr auto kShim = "forge-1.19.4-45.1.0-shim.jar";
// Mixes spaces, a tab, \n and \r\n between tokens, all of which must separate them equally.
constexpr auto kNeoArgs =
    "-p libraries/cpw/bootstraplauncher.jar\n--add-modules ALL-MODULE-PATH\r\n"
    "cpw.mods.bootstraplauncher.BootstrapLauncher --launchTarget forgeserver\t--fml.mcVersion "
    "1.20.4\n";

// Tokens are joined by single spaces, so the expected text does not show which whitespace stood in
// the file.
std::string outcome(const Result<std::vector<std::string>>& result) {
    if (!result) return result.error().message;
    std::string joined;
    for (const auto& token : *result) joined += (joined.empty() ? "" : " ") + token;
    return joined;
}

TEST(ServerArgs, TokenTable) {
    struct Case {
        std::string text;
        std::string kind;
        std::string expected;
    };
    // "-jar", the shim name and 254 times "x" make 256 tokens, the most that is accepted; the
    // extra "y" in the last row makes 257.
    std::string many = std::string("-jar ") + kShim;
    for (int i = 0; i < 254; ++i) many += " x";
    const std::string padded = std::string("-jar ") + kShim;
    // An accepted file comes back with "nogui" added at the end, and that token is not held
    // against the count. Forge needs -jar with the shim of its own pin; NeoForge needs the
    // launcher class, the forgeserver target and the matching game version. Memory options,
    // agents, @ files, quotes and backslashes are refused as tokens. The size limit counts
    // trailing blanks too: a file padded to exactly kArgsFileLimit passes and one more byte fails.
    // A byte order mark or non-ASCII text gets the size sentence as well.
    const std::vector<Case> cases = {
        {std::string("-jar ") + kShim + "\n", "forge", std::string("-jar ") + kShim + " nogui"},
        {kNeoArgs, "neoforge",
         "-p libraries/cpw/bootstraplauncher.jar --add-modules ALL-MODULE-PATH "
         "cpw.mods.bootstraplauncher.BootstrapLauncher --launchTarget forgeserver --fml.mcVersion "
         "1.20.4 nogui"},
        {"-jar", "forge", std::string(sentence::args_jar)},
        {"-jar forge-1.19.4-45.0.0-shim.jar", "forge", std::string(sentence::args_jar)},
        {std::string("-jar ") + kShim, "neoforge", std::string(sentence::args_jar)},
        {"cpw.mods.bootstraplauncher.BootstrapLauncher --launchTarget forgeserver --fml.mcVersion "
         "1.20.1",
         "neoforge", std::string(sentence::args_target)},
        {"cpw.mods.bootstraplauncher.BootstrapLauncher --launchTarget client --fml.mcVersion "
         "1.20.4",
         "neoforge", std::string(sentence::args_target)},
        {"--launchTarget neoforgeserver --fml.mcVersion 1.20.4", "neoforge",
         std::string(sentence::args_target)},
        {"-Xmx4G", "forge", std::string(sentence::args_token)},
        {"-Xms1G", "forge", std::string(sentence::args_token)},
        {"-javaagent:x.jar", "forge", std::string(sentence::args_token)},
        {"-agentlib:jdwp=transport=dt_socket", "forge", std::string(sentence::args_token)},
        {"@libraries/more.txt", "forge", std::string(sentence::args_token)},
        {"-Da=\"b\"", "forge", std::string(sentence::args_token)},
        {"-Da='b'", "forge", std::string(sentence::args_token)},
        {"-Da=b\\c", "forge", std::string(sentence::args_token)},
        // The first refused token decides, before the count.
        {"-p libraries/../x.jar -Xmx1G", "forge", std::string(sentence::args_path)},
        {"-Dsource=https://example.net", "forge", std::string(sentence::args_path)},
        {"\xEF\xBB\xBF-jar x", "forge", std::string(sentence::args_size)},
        {"-Dname=\xED\x95\x9C", "forge", std::string(sentence::args_size)},
        {padded + std::string(kArgsFileLimit - padded.size(), ' '), "forge", padded + " nogui"},
        {padded + std::string(kArgsFileLimit - padded.size() + 1, ' '), "forge",
         std::string(sentence::args_size)},
        {"", "forge", std::string(sentence::args_count)},
        {" \r\n\t", "forge", std::string(sentence::args_count)},
        {many, "forge", many + " nogui"},
        {many + " y", "forge", std::string(sentence::args_count)},
    };
    for (const Case& c : cases) {
        // Each kind has one fixed game and pin, so a row varies only the text and the kind.
        const std::string game = c.kind == "forge" ? "1.19.4" : "1.20.4";
        const std::string pin = c.kind == "forge" ? kPin : "20.4.80";
        // Shortened in the failure message, since some texts are as long as the file limit.
        EXPECT_EQ(outcome(validate_server_args(c.text, c.kind, game, pin)), c.expected)
            << c.text.substr(0, 80);
    }
    EXPECT_EQ(loader_args_file_path("forge", kPin),
              "libraries/net/minecraftforge/forge/1.19.4-45.1.0/unix_args.txt");
    EXPECT_EQ(loader_args_file_path("neoforge", "20.4.80"),
              "libraries/net/neoforged/neoforge/20.4.80/unix_args.txt");
}

// A server folder with a receipt that matches it. The receipt, the server record and the files
// must agree on kind, game and pin, so change them together.
struct Installed : ::testing::Test {
    vt::TempDir dir;
    fs::path base = dir / "server";
    servers::LocalServer server;
    Receipt receipt;

    void SetUp() override {
        server.software = "forge";
        server.version = "1.19.4";
        server.software_version = kPin;
        // Must come before the put calls, which append to its file list; assigning later would
        // empty it. The arguments already include "nogui", which the file on disk does not have,
        // because they are compared with the validated form.
        receipt = {"forge", "1.19.4", kPin, {"-jar", kShim, "nogui"}, {}};
        // The order of these three matters: the cases below use files[0] for the arguments file,
        // files[1] for the shim and files[2] for the library.
        put(loader_args_file_path("forge", kPin), std::string("-jar ") + kShim + "\n");
        put(kShim, "shim bytes");
        put("libraries/org/example/lib/1.0/lib-1.0.jar", "library bytes");
    }
    // Writes the file and records the digest and size of the same content, so the two agree until
    // a test changes one of them.
    void put(const std::string& path, const std::string& content, bool record = true) {
        ASSERT_TRUE(platform::create_folders((base / path).parent_path()));
        ASSERT_TRUE(platform::write_whole_file(base / path, content));
        if (record)
            receipt.files.push_back(
                {path, platform::digest_hex(platform::HashKind::sha256, content), content.size()});
    }
    std::string verify(const Receipt& r) { return outcome(verify_server_loader(r, server, base)); }
};

TEST_F(Installed, ProvesTheRecordAgainstTheFiles) {
    // The untouched receipt must pass first; otherwise the refusals below would prove nothing.
    // Success returns the launch arguments.
    EXPECT_EQ(verify(receipt), std::string("-jar ") + kShim + " nogui");

    struct Case {
        std::string name;
        std::function<void(Receipt&)> change;
        std::string expected;
    };
    const std::string lib = "libraries/org/example/lib/1.0/lib-1.0.jar";
    // Each change breaks one rule and expects that rule's sentence. The list in "too many files"
    // is filled with copies of one entry, so its sentence also shows that the count is checked
    // before repeats. A changed size or digest names the file by adding its path to the sentence.
    const std::vector<Case> cases = {
        {"another pin", [](Receipt& r) { r.pin = "1.19.4-45.0.0"; },
         std::string(sentence::receipt_mismatch)},
        {"another kind", [](Receipt& r) { r.kind = "neoforge"; },
         std::string(sentence::receipt_mismatch)},
        {"no files", [](Receipt& r) { r.files.clear(); }, std::string(sentence::receipt_files)},
        {"too many files", [](Receipt& r) { r.files.resize(kReceiptFilesLimit + 1, r.files[0]); },
         std::string(sentence::receipt_files)},
        {"outside libraries", [](Receipt& r) { r.files[1].path = "config/forge.toml"; },
         std::string(sentence::receipt_path)},
        {"the game jar", [](Receipt& r) { r.files[1].path = "server.jar"; },
         std::string(sentence::receipt_path)},
        {"twice", [](Receipt& r) { r.files.push_back(r.files[2]); },
         std::string(sentence::receipt_repeat_or_size)},
        {"empty", [](Receipt& r) { r.files[2].bytes = 0; },
         std::string(sentence::receipt_repeat_or_size)},
        {"too large", [](Receipt& r) { r.files[2].bytes = kInstalledFileLimit + 1; },
         std::string(sentence::receipt_repeat_or_size)},
        {"other size", [](Receipt& r) { r.files[2].bytes += 1; },
         std::string(sentence::file_changed) + lib},
        {"other digest", [](Receipt& r) { r.files[2].sha256 = std::string(64, '0'); },
         std::string(sentence::file_changed) + lib},
        {"no arguments file", [](Receipt& r) { r.files.erase(r.files.begin()); },
         std::string(sentence::args_unrecorded)},
        {"other arguments", [](Receipt& r) { r.args.back() = "--nogui"; },
         std::string(sentence::args_changed)},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so changes do not add up.
        Receipt changed = receipt;
        c.change(changed);
        EXPECT_EQ(verify(changed), c.expected) << c.name;
    }

    // Same size, other content: found by the digest.
    ASSERT_TRUE(platform::write_whole_file(base / lib, "LIBRARY bytes"));
    // Both contents are 13 bytes long, so the size comparison cannot notice the change.
    EXPECT_EQ(verify(receipt), std::string(sentence::file_changed) + lib);
    // A missing file ends the check with the system's words.
    fs::remove(base / lib);
    // The wording comes from the system, so the test only rules out the changed-file sentence and
    // a successful result.
    const std::string missing = verify(receipt);
    EXPECT_FALSE(missing.starts_with(sentence::file_changed)) << missing;
    EXPECT_FALSE(missing.starts_with("-jar")) << missing;
    // A recorded file that became a link is refused.
    fs::create_symlink(base / kShim, base / lib);
    // The link leads to an existing file inside the same folder and is still refused, with the
    // link sentence rather than the one for changed content.
    EXPECT_EQ(verify(receipt), platform::kLinkPathMessage);
}

TEST_F(Installed, RecordFileReading) {
    // No record file is a success holding an empty optional, not an error. That is why reading a
    // present one takes two dereferences below.
    EXPECT_FALSE(*read_receipt(base));
    const fs::path file = base / kReceiptFile;
    const std::string written = [&] {
        std::string text;
        record::write(receipt, text);
        return text;
    }();
    // The written form is compact, with kind, game and pin leading in that order.
    ASSERT_EQ(written.find(' '), std::string::npos);
    ASSERT_TRUE(written.starts_with(R"({"kind":"forge","game":"1.19.4","pin":)")) << written;

    // Spaces after the JSON are harmless but count towards the size, so this file is exactly
    // kReceiptLimit bytes and still accepted. The next write is one byte longer and refused.
    ASSERT_TRUE(platform::write_whole_file(
        file, written + std::string(kReceiptLimit - written.size(), ' ')));
    auto read = read_receipt(base);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(**read, receipt);
    ASSERT_TRUE(platform::write_whole_file(
        file, written + std::string(kReceiptLimit - written.size() + 1, ' ')));
    EXPECT_EQ(read_receipt(base).error().message, sentence::receipt_size);

    // Any key order, unknown keys skipped, every key required.
    json reordered = json::parse(written);
    // nlohmann::json keeps object keys sorted, so the dump starts with args and extra instead of
    // kind, whatever order is written here.
    json shuffled = {{"files", reordered["files"]}, {"extra", 1},       {"args", reordered["args"]},
                     {"pin", reordered["pin"]},     {"game", "1.19.4"}, {"kind", "forge"}};
    ASSERT_TRUE(platform::write_whole_file(file, shuffled.dump()));
    EXPECT_EQ(**read_receipt(base), receipt);
    // Without args the reading must fail, rather than return a receipt with an empty list.
    shuffled.erase("args");
    ASSERT_TRUE(platform::write_whole_file(file, shuffled.dump()));
    EXPECT_FALSE(read_receipt(base));
}

}  // namespace
