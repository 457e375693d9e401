// Custom server JARs: the review of JARs written for each case (manifest forms, main classes,
// class-file versions, installers), the waiting reviews, and the registration into one stored
// copy per content with one record per Java choice.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "minecraft/zip_maker.hpp"
#include "platform/files.hpp"
#include "platform/hashing.hpp"
#include "servers/custom_jar/register_jar.hpp"
#include "support/testing.hpp"

using namespace varuno;
using namespace varuno::servers::custom_jar;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

using Clock = std::chrono::steady_clock;

// Builds small JARs in memory, writes them to a temporary folder and takes them through manifest
// reading, inspection, hashing, review and registration. class_bytes, manifest and jar make the
// content, and outcome turns a result into one string, so accepted and refused JARs fit the same
// table column. The Jars fixture writes the files; Registration adds a storage root, the waiting
// reviews and one fixed time. Registering needs the id from an earlier review, so the registration
// tests review a file first. Time is passed in as a value, which lets reviews expire without
// waiting.
std::string class_bytes(std::uint16_t major, std::uint16_t minor = 0,
                        std::string magic = "\xCA\xFE\xBA\xBE") {
    // A class file starts with four magic bytes, then the minor and the major version, high byte
    // first. Major 65 becomes 00 41 after a minor of 00 00.
    std::string out = magic;
    out += static_cast<char>(minor >> 8);
    out += static_cast<char>(minor & 0xFF);
    out += static_cast<char>(major >> 8);
    out += static_cast<char>(major & 0xFF);
    // The zeros are filler, not a valid class body; they only make the entry longer than its
    // eight-byte header.
    return out + std::string(16, '\0');
}

std::string manifest(const std::string& main_class) {
    return "Manifest-Version: 1.0\r\nMain-Class: " + main_class + "\r\n";
}

// Makes a JAR whose manifest names main_class and which holds klass at the matching path:
// net.example.Server becomes net/example/Server.class. Further entries follow these two.
std::string jar(const std::string& main_class, const std::string& klass,
                std::vector<vt::ZipEntry> more = {}) {
    std::string entry = main_class;
    std::replace(entry.begin(), entry.end(), '.', '/');
    std::vector<vt::ZipEntry> entries = {
        {"META-INF/MANIFEST.MF", manifest(main_class), {}, {}, {}, true},
        {entry + ".class", klass}};
    for (auto& e : more) entries.push_back(std::move(e));
    return vt::make_zip(entries);
}

// Success reads like "a.B 17", the main class and the lowest Java version; a refusal is its
// sentence.
std::string outcome(const Result<JarLaunch>& result) {
    if (!result) return result.error().message;
    return result->main_class + " " + std::to_string(result->minimum_java);
}

TEST(ServerJarManifest, MainSectionHeaders) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Header names match in any case and spaces around the value are dropped, but a space before
    // the colon makes it another header. A line starting with a space continues the one before, so
    // "net.exam" and "ple.Server" join; on the first line there is nothing to continue. A blank
    // line ends the main section. A Class-Path is accepted only when blank, a second Main-Class is
    // refused even if equal, and a line without a colon is passed over.
    const std::vector<Case> cases = {
        {"Manifest-Version: 1.0\nMain-Class: a.Main\n", "a.Main"},
        {"Manifest-Version: 1.0\r\nMain-Class: a.Main\r\n", "a.Main"},
        {"main-class:  a.Main \n", "a.Main"},
        {"MAIN-CLASS: a.Main\n", "a.Main"},
        {"Main-Class : a.Main\n", std::string(sentence::no_main_class)},
        {"Main-Class: net.exam\n ple.Server\n", "net.example.Server"},
        {" Main-Class: a.Main\n", std::string(sentence::manifest_folding)},
        {"Manifest-Version: 1.0\n\nMain-Class: a.Main\n", std::string(sentence::no_main_class)},
        {"Class-Path:   \nMain-Class: a.Main\n", "a.Main"},
        {"Class-Path: lib/extra.jar\nMain-Class: a.Main\n", std::string(sentence::class_path)},
        {"Main-Class: a.Main\nMain-Class: a.Main\n", std::string(sentence::two_main_classes)},
        {"Built-By someone\nMain-Class: a.Main\n", "a.Main"},
    };
    for (const Case& c : cases) {
        auto got = read_manifest_main_class(c.text);
        EXPECT_EQ(got ? *got : got.error().message, c.expected) << c.text;
    }
}

struct Jars : ::testing::Test {
    vt::TempDir dir;
    int made = 0;

    fs::path write(const std::string& bytes, std::string name = "") {
        // Numbered names keep JARs written in one test from replacing each other.
        if (name.empty()) name = "server-" + std::to_string(++made) + ".jar";
        const fs::path path = dir / name;
        // EXPECT, because a gtest ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(platform::write_whole_file(path, bytes));
        return path;
    }
};

TEST_F(Jars, InspectionTable) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string expected;
    };
    // The Java version is the class major minus 44: 52 gives 8, 61 gives 17, 69 gives 25. Major 45
    // would give 1 but is reported as 8, the lowest answer. 44 and 70 fall just outside the
    // accepted range. Minor 0xFFFF marks a class built with preview features. An
    // install_profile.json makes the JAR an installer even when its main class is fine, and the
    // short class has seven bytes, one fewer than the header needs.
    const std::vector<Case> cases = {
        {"Java 8", jar("net.example.Server", class_bytes(52)), "net.example.Server 8"},
        {"Java 17", jar("net.example.Server", class_bytes(61)), "net.example.Server 17"},
        {"Java 21", jar("net.example.Server", class_bytes(65)), "net.example.Server 21"},
        {"Java 25", jar("net.example.Server", class_bytes(69)), "net.example.Server 25"},
        {"oldest", jar("a.B", class_bytes(45)), "a.B 8"},
        {"Java 26", jar("a.B", class_bytes(70)), std::string(sentence::class_major)},
        {"below 45", jar("a.B", class_bytes(44)), std::string(sentence::class_major)},
        {"preview", jar("a.B", class_bytes(65, 0xFFFF)), std::string(sentence::class_format)},
        {"no magic", jar("a.B", class_bytes(65, 0, "\xCA\xFE\xBA\xBF")),
         std::string(sentence::class_format)},
        {"names", jar("$a._b1.C2", class_bytes(61)), "$a._b1.C2 17"},
        {"installer class", jar("net.minecraftforge.InstallerMain", class_bytes(61)),
         std::string(sentence::installer)},
        {"install profile", jar("a.B", class_bytes(61), {{"install_profile.json", "{}"}}),
         std::string(sentence::installer)},
        {"no class", vt::make_zip({{"META-INF/MANIFEST.MF", manifest("a.B")}}),
         std::string(sentence::no_class_entry)},
        {"short class",
         vt::make_zip({{"META-INF/MANIFEST.MF", manifest("a.B")}, {"a/B.class", "1234567"}}),
         std::string(sentence::class_entry_size)},
        {"no manifest", vt::make_zip({{"a/B.class", class_bytes(61)}}),
         std::string(sentence::no_manifest)},
        {"large manifest",
         vt::make_zip({{"META-INF/MANIFEST.MF",
                        manifest("a.B"),
                        {},
                        static_cast<std::uint32_t>(kManifestLimit + 1)},
                       {"a/B.class", class_bytes(61)}}),
         std::string(sentence::manifest_size)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(inspect_server_jar(write(c.bytes))), c.expected) << c.name;
    // Each JAR does hold a class entry built from the same name, so only the form of the name can
    // refuse it. An empty value counts as a bad form, not as a missing header.
    for (const char* name : {"a..B", ".a.B", "a.B.", "a.1B", "a-b.C", ""})
        EXPECT_EQ(outcome(inspect_server_jar(write(jar(name, class_bytes(61))))),
                  sentence::main_class_form)
            << name;
    // Only the failure matters here; the sentence is left open.
    EXPECT_FALSE(inspect_server_jar(write("not an archive")));
}

TEST_F(Jars, HashingRefusesWhatIsNoServerJar) {
    const std::string bytes = jar("a.B", class_bytes(61));
    // The digest covers the file's bytes as they are, not the unpacked entries.
    EXPECT_EQ(*hash_server_jar(write(bytes)),
              platform::digest_hex(platform::HashKind::sha256, bytes));
    EXPECT_EQ(hash_server_jar(write("")).error().message, sentence::jar_size);
    // A folder gets the same sentence as an empty file.
    EXPECT_EQ(hash_server_jar(dir.path()).error().message, sentence::jar_size);
    EXPECT_FALSE(hash_server_jar(dir / "missing.jar"));
}

TEST_F(Jars, ReviewsWaitFiveMinutesEightAtATime) {
    JarReviews reviews;
    const fs::path path = write(jar("a.B", class_bytes(61)), "My Server.jar");
    const auto start = Clock::now();
    std::string first;
    for (int i = 0; i < 8; ++i) {
        // The same path reviewed again is a new waiting review, so eight calls fill all eight
        // places. They start one second apart, which lets them expire one by one.
        auto review = review_server_jar(reviews, path, start + std::chrono::seconds(i));
        ASSERT_TRUE(review) << review.error().message;
        if (i == 0) first = review->id;
        EXPECT_EQ(review->source_name, "My Server.jar");
        EXPECT_EQ(review->minimum_java, 17u);
    }
    // At exactly the lifetime the first review still counts, so all eight places are taken and a
    // ninth is refused.
    EXPECT_EQ(review_server_jar(reviews, path, start + kReviewLifetime).error().message,
              sentence::too_many_reviews);
    // One second later the first review is past its lifetime and gives up its place. The second is
    // now exactly at the lifetime and stays, so the count is 8 - 1 + 1 = 8.
    auto later =
        review_server_jar(reviews, path, start + kReviewLifetime + std::chrono::seconds(1));
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_FALSE(reviews.find(first));
    EXPECT_EQ(reviews.size(), 8u);
}

// Takes the arguments of link() and fails with EPERM, as Linux does on a file system without hard
// links. Passed in place of the real call, it forces the copying path.
int refuse_links(const char*, const char*) {
    errno = EPERM;
    return -1;
}

// Members are initialised in the order they are declared: paths needs dir from the base, and
// sha256 needs bytes above it. The JAR has class major 65, so it asks for Java 21.
struct Registration : Jars {
    storage::StoragePaths paths{dir / "root", {}};
    JarReviews reviews;
    Clock::time_point now = Clock::now();
    std::string bytes = jar("net.example.Server", class_bytes(65));
    std::string sha256 = platform::digest_hex(platform::HashKind::sha256, bytes);

    // Returns an empty id when the review fails, after reporting the failure.
    std::string review(const fs::path& path) {
        auto made = review_server_jar(reviews, path, now);
        EXPECT_TRUE(made) << made.error().message;
        return made ? made->id : "";
    }
    fs::path folder() const { return paths.data_root / "server-jars"; }
    // Directory order is unspecified, hence the sort. The iterator throws if the folder does not
    // exist, so call this only once a registration has got far enough to create it.
    std::vector<std::string> stored() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Registration, OneStoredCopyPerContentOneRecordPerJava) {
    const std::string id = review(write(bytes, "first.jar"));
    auto entry = register_server_jar(paths, reviews, id, 21, now);
    ASSERT_TRUE(entry) << entry.error().message;
    // The id joins content and Java choice, so the same JAR with another Java gets another record.
    EXPECT_EQ(entry->id, sha256 + "-21");
    EXPECT_EQ(entry->main_class, "net.example.Server");
    EXPECT_EQ(entry->minimum_java, 21u);
    // A successful registration uses up its review.
    EXPECT_FALSE(reviews.find(id));

    // The same content again for the same Java: same id, the first record kept.
    auto again = register_server_jar(paths, reviews, review(write(bytes, "second.jar")), 21, now);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(again->id, entry->id);
    // The returned entry carries the name just picked, while the record on disk keeps the first
    // one.
    EXPECT_EQ(again->source_name, "second.jar");
    EXPECT_EQ(load_server_jar_entry(paths, entry->id)->source_name, "first.jar");

    // Another Java choice shares the stored JAR.
    auto other = register_server_jar(paths, reviews, review(write(bytes, "third.jar")), 25, now);
    ASSERT_TRUE(other) << other.error().message;
    // "-" sorts before "." in ASCII, so the records come ahead of the JAR.
    EXPECT_EQ(stored(), (std::vector<std::string>{sha256 + "-21.json", sha256 + "-25.json",
                                                  sha256 + ".jar"}));
    EXPECT_EQ(*hash_server_jar(*stored_jar_path(paths, sha256)), sha256);
}

TEST_F(Registration, WithoutHardLinksTheFilesAreCopiedExclusively) {
    auto entry = register_server_jar(paths, reviews, review(write(bytes)), 21, now, refuse_links);
    ASSERT_TRUE(entry) << entry.error().message;
    EXPECT_EQ(stored(), (std::vector<std::string>{sha256 + "-21.json", sha256 + ".jar"}));
    struct stat st {};
    ASSERT_EQ(::stat((folder() / (sha256 + ".jar")).c_str(), &st), 0);
    // One link means the stored JAR is a file of its own, sharing its data with no other name.
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(load_server_jar_entry(paths, entry->id)->bytes, bytes.size());

    // An exclusive copy never replaces what is there.
    const fs::path taken = dir / "taken";
    ASSERT_TRUE(platform::write_whole_file(taken, "kept"));
    EXPECT_FALSE(platform::link_or_copy_no_replace(write("new"), taken, refuse_links));
    EXPECT_EQ(*platform::read_whole_file(taken, 16, "too large"), "kept");
}

TEST_F(Registration, Refusals) {
    // One picked file and one review serve the whole test, so a refusal that dropped the review
    // would change the sentences of the later steps.
    const fs::path picked = write(bytes);
    const std::string id = review(picked);
    EXPECT_EQ(register_server_jar(paths, reviews, "unknown", 21, now).error().message,
              sentence::review_gone);
    EXPECT_EQ(
        register_server_jar(paths, reviews, id, 21, now + kReviewLifetime + std::chrono::seconds(1))
            .error()
            .message,
        sentence::review_expired);
    // Even the refusal for age leaves the review in place; the next calls pass the earlier time
    // again and find it still valid.
    EXPECT_TRUE(reviews.find(id));
    // The JAR needs Java 21, so 11, 17 and 18 are too low; 26 is refused although it is higher.
    for (std::uint32_t java : {11u, 18u, 26u, 17u})
        EXPECT_EQ(register_server_jar(paths, reviews, id, java, now).error().message,
                  sentence::java_choice)
            << java;
    // The choices above are refused before anything is created in storage.
    EXPECT_FALSE(fs::exists(folder()));

    // Changed between review and registration: the length, then only the content.
    ASSERT_TRUE(platform::write_whole_file(picked, bytes + "x"));
    EXPECT_EQ(register_server_jar(paths, reviews, id, 21, now).error().message,
              sentence::picked_file_changed);
    std::string same_length = bytes;
    // Flipping one bit keeps the length, so the size comparison passes and only the digest can
    // tell.
    same_length[same_length.size() - 30] ^= 1;
    ASSERT_TRUE(platform::write_whole_file(picked, same_length));
    EXPECT_EQ(register_server_jar(paths, reviews, id, 21, now).error().message,
              sentence::picked_jar_changed);
    // The folder exists by now, but the failed attempts left no file in it.
    EXPECT_TRUE(stored().empty());

    // A stored copy whose content no longer matches its name is kept as it is.
    ASSERT_TRUE(platform::write_whole_file(picked, bytes));
    ASSERT_TRUE(platform::write_whole_file(folder() / (sha256 + ".jar"), "edited"));
    EXPECT_EQ(register_server_jar(paths, reviews, id, 21, now).error().message,
              sentence::stored_jar_changed);
    EXPECT_EQ(*platform::read_whole_file(folder() / (sha256 + ".jar"), 16, "too large"), "edited");
    // No record was written beside the JAR that did not match.
    EXPECT_EQ(stored(), (std::vector<std::string>{sha256 + ".jar"}));
    EXPECT_TRUE(reviews.find(id));
}

}  // namespace
