// Every reader of JSON from outside the data root, given a value nested 100,000 deep: each
// refuses it (or passes over it) with its own sentence, and none recurses into it. Run under the
// address sanitizer, where a tenth of the depth already overflows a recursing reader.
#include <gtest/gtest.h>

#include <functional>

#include "accounts/service_reply.hpp"
#include "backups/automatic_backup.hpp"
#include "base/failure_text.hpp"
#include "minecraft/java_requirement.hpp"
#include "mods/jar_metadata.hpp"
#include "official_import/commit.hpp"
#include "official_import/official_folder.hpp"
#include "official_import/scan.hpp"
#include "official_import/version_chain.hpp"
#include "optimization/diagnosis.hpp"
#include "resources/pack_order.hpp"
#include "resources/resource_folder.hpp"
#include "resources/resource_zip.hpp"
#include "storage/database.hpp"
#include "storage/store.hpp"
#include "support/jar_fixture.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
namespace vt = varuno::testing;
using varuno::testing::write_tree_file;
using varuno::testing::write_version;

namespace {

// Large enough that a reader taking one stack frame per level would overflow, while the text
// itself stays at 200,000 bytes.
constexpr std::size_t kDepth = 100'000;

// The brackets balance, so the value is well-formed JSON and depth is the one reason left to
// refuse it.
std::string deep() { return std::string(kDepth, '[') + std::string(kDepth, ']'); }

// A failure that begins with the road's own sentence, then its cause.
void expect_refused(const Status& status, std::string_view sentence) {
    // ASSERT_FALSE must come first, because a passed Status holds no error to read below. It
    // returns from this helper alone, so the calling case runs on.
    ASSERT_FALSE(status);
    // The prefix is built with the joining code itself. For a sentence "A." the call gives "A: -",
    // and dropping the dash leaves "A: ". A message that carries the sentence without the joint
    // and cause therefore fails the check.
    std::string prefix = base::with_cause(sentence, "-");
    prefix.pop_back();
    EXPECT_TRUE(status.error().message.starts_with(prefix)) << status.error().message;
}

// Drops the value and keeps the error, so expect_refused can judge readers of different result
// types.
template <class T>
Status status_of(const Result<T>& result) {
    // An empty Status stands for success, which expect_refused then reports as a failure.
    if (result) return {};
    return fail(result.error());
}

// One reader under test. `road` names it in failure output, and `run` gets an empty folder of its
// own to write its input into.
struct Case {
    const char* road;
    std::function<void(const fs::path& dir)> run;
};

}  // namespace

TEST(DeepDocuments, EveryOutsideReaderRefusesWithoutRecursing) {
    const Case cases[] = {
        {"mod description: depends.minecraft",
         [](const fs::path& dir) {
             // The deep array stands in place of the version condition itself; the next case puts
             // it one level higher, in place of the whole `depends` object. Both have to end in
             // the same sentence.
             vt::write_fabric_jar(dir / "mod.jar",
                                       R"({"id":"deep","depends":{"minecraft":)" + deep() + "}}");
             expect_refused(status_of(mods::read_jar_metadata(dir / "mod.jar")),
                            mods::message::fabric_descriptor_invalid);
         }},
        {"mod description: depends",
         [](const fs::path& dir) {
             vt::write_fabric_jar(dir / "mod.jar", R"({"id":"deep","depends":)" + deep() + "}");
             expect_refused(status_of(mods::read_jar_metadata(dir / "mod.jar")),
                            mods::message::fabric_descriptor_invalid);
         }},
        {"official profile file",
         [](const fs::path& dir) {
             // One profile member at a time is made deep, in the same file. The scan as a whole
             // must still succeed and count exactly one warning, so a broken profile file does not
             // stop the import of a folder.
             for (const char* key : {"resolution", "gameDir", "javaArgs"}) {
                 write_tree_file(dir / "launcher_profiles.json",
                                 R"({"profiles":{"p":{"lastVersionId":"1.20",")" +
                                     std::string(key) + "\":" + deep() + "}}}");
                 auto scan = official_import::scan_official_folder(dir);
                 ASSERT_TRUE(scan) << scan.error().message;
                 EXPECT_EQ(scan->scan.warnings.size(), 1u) << key;
             }
         }},
        {"official child version",
         [](const fs::path& dir) {
             // The parent has to exist, so that the child's `inheritsFrom` resolves and the deep
             // `arguments.game` is what is wrong with it.
             write_version(dir, "1.20", {{"libraries", nlohmann::json::array()}});
             write_tree_file(dir / "versions/child/child.json",
                             R"({"id":"child","inheritsFrom":"1.20","libraries":[],)"
                             R"("arguments":{"game":)" +
                                 deep() + "}}");
             auto scan = official_import::scan_official_folder(dir);
             ASSERT_TRUE(scan) << scan.error().message;
             // Parent and child are both listed. The size is asserted before entries[1] is
             // indexed, and that entry, the child, must carry an issue instead of vanishing from
             // the scan.
             ASSERT_EQ(scan->scan.entries.size(), 2u);
             EXPECT_TRUE(scan->scan.entries[1].issue) << scan->scan.entries[1].name;
             // The same file is then given straight to the JSON reader, since the scan check above
             // does not look at the sentence.
             expect_refused(status_of(official_import::read_import_json(
                                dir / "versions/child/child.json")),
                            official_import::sentence::json_unreadable);
         }},
        {"resource pack meta",
         [](const fs::path& dir) {
             vt::write_jar(dir / "pack.zip", {{"pack.mcmeta", R"({"pack":)" + deep() + "}"}});
             expect_refused(resources::inspect_resource_zip(dir / "pack.zip", resources::kResourcePacks),
                            resources::sentence::pack_meta_malformed);
         }},
        {"options.txt packs line",
         [](const fs::path&) {
             // This reader takes the line as text, so the folder stays unused.
             expect_refused(status_of(resources::parse_resource_packs_line("resourcePacks:" + deep())),
                            resources::sentence::packs_line_malformed);
         }},
        {"stored version description",
         [](const fs::path& dir) {
             auto paths = storage::init_storage(dir);
             ASSERT_TRUE(paths) << paths.error().message;
             // The depth sits in a member called `x`, beside a valid `id`: the document is refused
             // as a whole.
             write_tree_file(dir / "versions/deep/deep.json", R"({"id":"deep","x":)" + deep() + "}");
             instances::Instance instance;
             instance.version = "deep";
             expect_refused(status_of(minecraft::java_requirement_of_version(*paths, instance)),
                            "버전 정보 JSON을 읽을 수 없습니다.");
         }},
        {"diagnosis version document",
         [](const fs::path&) {
             // This reader answers with no value instead of a sentence, so there is no message to
             // compare.
             EXPECT_FALSE(optimization::required_java_of(R"({"id":"x","javaVersion":)" + deep() + "}", "x"));
         }},
        {"sign-in service reply",
         [](const fs::path&) {
             // A 200 reply whose body cannot be read is itself a failure, told with the service's
             // name in front.
             expect_refused(status_of(accounts::judge_service_reply(200, deep(), "Xbox 인증")),
                            "Xbox 인증: 올바른 인증 응답이 아닙니다.");
             // With status 400 the unreadable body must not hide the HTTP failure: the message
             // still opens with the status code.
             auto refused = accounts::judge_service_reply(400, R"({"error":)" + deep() + "}", "Xbox 인증");
             ASSERT_FALSE(refused);
             EXPECT_TRUE(refused.error().message.starts_with("Xbox 인증 실패 (HTTP 400)."));
         }},
        {"automatic backup status",
         [](const fs::path& dir) {
             auto paths = storage::init_storage(dir);
             ASSERT_TRUE(paths) << paths.error().message;
             // The key is made of the two arguments passed to load_backup_status below, "instance"
             // and "i". The write is asserted, as a missing setting could not show how a deep one
             // is read.
             ASSERT_TRUE(storage::put_setting(*paths, "automatic_backup:instance:i", deep()));
             EXPECT_FALSE(backups::load_backup_status(*paths, "instance", "i"));
         }},
        {"interrupted import record",
         [](const fs::path& dir) {
             auto paths = storage::init_storage(dir);
             ASSERT_TRUE(paths) << paths.error().message;
             // The folder name must begin with the staging prefix, and the record must lie inside
             // it, for the cleanup to meet the unreadable record.
             const fs::path staging =
                 paths->data_root / (std::string(official_import::kStagingPrefix) + "x");
             write_tree_file(staging / official_import::kStagingRecord, deep());
             official_import::remove_abandoned_imports(*paths);
             // A record that cannot be read must not keep the abandoned folder alive.
             EXPECT_FALSE(fs::exists(staging));
         }},
    };
    // A new temporary folder for each case keeps one reader's files out of the next one's scan. A
    // fatal assertion inside a lambda ends that lambda alone, so the remaining readers are still
    // tried.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        vt::TempDir dir;
        c.run(dir.path());
    }
}
