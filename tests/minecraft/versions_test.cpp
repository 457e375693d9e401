/*
 * Runs version listing, version-document fetching and whole installations against a fake HTTPS
 * host and a data root in a temporary folder, then judges them by the answers, the files left on
 * disk and the number of requests that reached the host. The fixture ties these together: its core
 * talks to the fake through routed client options, and its helpers swap the manifest, document or
 * asset index being served while keeping their checksums in step. Concurrency cases hold a request
 * inside the fake, act while it hangs, and let it go again. The last case goes through the command
 * dispatcher and waits for the job it queued.
 */
#include <sys/stat.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "app/commands/all_commands.hpp"
#include "app/core.hpp"
#include "app/dispatcher.hpp"
#include "base/record.hpp"
#include "custom_versions/custom_version_store.hpp"
#include "downloads/hosts.hpp"
#include "downloads/job.hpp"
#include "fakes/stand_in_document.hpp"
#include "minecraft/install_version.hpp"
#include "minecraft/version_fixture.hpp"
#include "minecraft/version_manifest.hpp"
#include "platform/random.hpp"
#include "storage/database.hpp"
#include "instances/environments.hpp"
#include "instances/instance_store.hpp"
#include "storage/store.hpp"
#include "support/descriptor_watch.hpp"
#include "support/testing.hpp"

namespace fs = std::filesystem;
using namespace varuno;
using nlohmann::json;
using varuno::testing::fixture_sha1;
using varuno::testing::kFixtureManifestUrl;
using varuno::testing::kFixtureMeta;
using varuno::testing::read_file;
using varuno::testing::VersionFixture;
using varuno::testing::write_file;

namespace {

// Failure sentences are compared as exact text throughout, so a reworded message in the program
// has to be changed here as well.
const std::string kIntegrity = "버전 메타데이터 무결성 확인 실패";
const std::string kCancelled = "작업이 취소되었습니다.";

// Member order matters: `core` is built by `make_core()` during initialisation, which reads
// `fake`, `dir` and `root`, so these three have to be declared before it.
struct VersionsTest : ::testing::Test {
    fakes::FakeHttps fake;
    varuno::testing::TempDir dir;
    fs::path root = dir / "root";
    std::shared_ptr<app::Core> core = make_core();
    VersionFixture fx = varuno::testing::make_version_fixture();

    // The options taken from the fake make the core's web client reach it instead of the real
    // hosts. EXPECT_TRUE does not end the test, so a failed creation is reported with its message
    // and gives a null core.
    std::shared_ptr<app::Core> make_core() {
        fs::create_directories(root);
        app::CoreOptions options;
        options.http = fake.client_options();
        auto made = app::Core::create(root, std::move(options));
        EXPECT_TRUE(made) << made.error().message;
        return made.value_or(nullptr);
    }
    platform::HttpClient& client() { return *core->web_client; }

    // Passes the custom-version loader along, so one call serves both manifest ids and `custom-`
    // ids. No job is given, which makes this a fetch outside any launch.
    Result<json> fetch(const std::string& id) {
        return minecraft::fetch_version_json(client(), core->storage,
                                             custom_versions::load_custom_version, id);
    }
    // The checksum and temporary files that belong to a document are reached by appending `.sha1`
    // or `.tmp` to this path.
    fs::path stored(const std::string& id) const { return root / "versions" / id / (id + ".json"); }

    // Serves a changed version document, with the manifest entry that lists it.
    void serve_document(const json& document) {
        // The text and address in `fx` are overwritten too, so later checks against
        // `fx.document_text` mean the changed document. The address contains the checksum, which
        // gives each different text a request count of its own.
        fx.document_text = document.dump();
        fx.document_url =
            kFixtureMeta + "/v1/packages/" + fixture_sha1(fx.document_text) + "/d.json";
        // The new manifest lists this one version and nothing else; the text in `fx.manifest_text`
        // stays as it was and no longer matches what is served.
        serve_manifest({{"versions",
                         {{{"id", fx.id},
                           {"url", fx.document_url},
                           {"sha1", fixture_sha1(fx.document_text)}}}}});
        fake.serve(fx.document_url, fx.document_text);
    }
    void serve_manifest(const json& manifest) { fake.serve(kFixtureManifestUrl, manifest.dump()); }
    // Replaces the asset index, and the document naming it.
    void serve_asset_index(const json& index) {
        // Works from the inside out: the index text fixes its checksum and size, these go into the
        // document, and that in turn changes the document's own checksum, which `serve_document`
        // puts in the manifest. In another order one of the checksums would not fit.
        // `fx.asset_index` and `fx.files` keep their earlier contents.
        const std::string text = index.dump();
        const std::string url = kFixtureMeta + "/v1/packages/" + fixture_sha1(text) + "/i.json";
        fake.serve(url, text);
        json document = json::parse(fx.document_text);
        document["assetIndex"] = {{"id", fx.asset_index_id},
                                  {"url", url},
                                  {"sha1", fixture_sha1(text)},
                                  {"size", text.size()}};
        serve_document(document);
    }

    // Returns the same id on each call, so several installations in one test share an instance
    // folder and are told apart by their job ids.
    instances::Instance instance() const {
        instances::Instance i;
        i.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
        i.version = fx.id;
        return i;
    }

    // What one installation leaves to look at: its result, the job it ran as, and the job states
    // published while it ran.
    struct Run {
        Status result;
        downloads::CreatedJob job;
        std::vector<downloads::Job> events;
    };
    // Runs one installation as a job of its own. With `meanwhile` the installation moves to
    // another thread and the callback runs on the test's thread, where it can wait for a stall and
    // then cancel; without it everything happens on the calling thread.
    Run install(bool download_only = false,
                std::function<void(downloads::JobControl&)> meanwhile = {}) {
        // Subscribes before the job exists, so that no state published for it can be missed.
        auto events = core->downloads->subscribe();
        auto job = core->downloads->create_job(instance().id).value();
        Status result;
        if (meanwhile) {
            auto running = std::async(std::launch::async, [&] {
                return minecraft::install_version_files(
                    client(), core->storage, custom_versions::load_custom_version, instance(),
                    *core->downloads, job.id, *job.control, download_only);
            });
            meanwhile(*job.control);
            // Waits for the installation even when the callback returned early, because the thread
            // uses this function's locals by reference.
            result = running.get();
        } else {
            result = minecraft::install_version_files(
                client(), core->storage, custom_versions::load_custom_version, instance(),
                *core->downloads, job.id, *job.control, download_only);
        }
        Run run{result, job, {}};
        // Takes what has queued up without waiting for more. This happens before `finish_job`, so
        // the job's final state is not among the events and callers can expect each one to be
        // "running".
        for (auto r = events.try_recv(); r.status == base::RecvStatus::value; r = events.try_recv())
            run.events.push_back(*r.value);
        core->downloads->finish_job(job.id, result);
        return run;
    }

    // Adds up the requests for the addresses in `fx.files`. The manifest and the version document
    // are not among them, so the sum can stay at zero although both were fetched.
    std::size_t file_requests() const {
        std::size_t n = 0;
        for (const auto& f : fx.files) n += fake.request_count(f.url);
        return n;
    }
    // Nothing but the data root was made beside it.
    void expect_only_root() const {
        // The root lies one level below the temporary folder, so a path that climbed just out of
        // it would show here as a second name.
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename());
        EXPECT_EQ(names, std::vector<std::string>{"root"});
    }
};

// --- the manifest and version documents

TEST_F(VersionsTest, ListVersionsAnswersTheManifestsListAsPublished) {
    app::Dispatcher dispatcher;
    app::register_commands(dispatcher);
    dispatcher.set_core(core);
    // The reply arrives through a callback; the promise turns that into a plain blocking call. It
    // can live on the stack because the lambda does not return before the reply is in.
    auto call = [&] {
        std::promise<app::Reply> promise;
        auto answer = promise.get_future();
        EXPECT_TRUE(dispatcher.dispatch("list_versions", json::object(), nullptr,
                                        [&](app::Reply r) { promise.set_value(r); }));
        return answer.get();
    };
    fx.serve(fake);
    auto listed = call();
    ASSERT_TRUE(listed.ok) << listed.json;
    // Member order and every unread member survive.
    EXPECT_EQ(listed.json, nlohmann::ordered_json::parse(fx.manifest_text)["versions"].dump());

    // A manifest without a list is passed on as JSON null here, whereas fetching a version from
    // such a manifest fails.
    serve_manifest({{"latest", json::object()}});
    EXPECT_EQ(call().json, "null");

    // Nothing is installed in this test, so there is no stored list to fall back on and the
    // failure reaches the caller as a JSON string.
    fake.serve(kFixtureManifestUrl, "<html>502</html>");
    auto broken = call();
    EXPECT_FALSE(broken.ok);
    EXPECT_TRUE(json::parse(broken.json).is_string());

    // One byte over the cap. Blanks are not JSON either, so getting the size sentence shows that
    // the size is judged before the content.
    fake.serve(kFixtureManifestUrl, std::string(minecraft::kVersionManifestLimit + 1, ' '));
    EXPECT_EQ(call().json, json("공식 버전 목록이 너무 큽니다.").dump());
}

// Without an answer from the official host the list is the installed versions that still start
// offline; an answer of any status is the host's word, and with nothing stored the failure stays.
// The page asks again while a silent host holds its first read: that read ends at once with the
// cancel sentence, and the new one answers.
TEST_F(VersionsTest, ANewerListReadEndsTheOneASilentHostHolds) {
    app::Dispatcher dispatcher;
    app::register_commands(dispatcher);
    dispatcher.set_core(core);
    // Unlike a blocking call this returns while the reply is still due. The promise is therefore
    // shared with the callback, which may run after the lambda has ended.
    auto ask = [&] {
        auto promise = std::make_shared<std::promise<app::Reply>>();
        EXPECT_TRUE(dispatcher.dispatch("list_versions", json::object(), nullptr,
                                        [promise](app::Reply r) { promise->set_value(r); }));
        return promise->get_future();
    };
    fake.silence(kFixtureManifestUrl);
    auto stalled = ask();
    // Makes sure the first read really hangs at the host before the second is asked; otherwise the
    // two could arrive in the other order and prove nothing.
    ASSERT_TRUE(fake.wait_stalled(1));
    // Replaces the silent address for new requests, so the second read can be answered while the
    // first is still being held.
    fx.serve(fake);
    auto again = ask().get();
    ASSERT_TRUE(again.ok) << again.json;
    EXPECT_EQ(again.json, nlohmann::ordered_json::parse(fx.manifest_text)["versions"].dump());
    // Well below the read time-out the stalled read would otherwise wait out.
    ASSERT_EQ(stalled.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const app::Reply first = stalled.get();
    EXPECT_FALSE(first.ok);
    EXPECT_EQ(first.json, json(kCancelled).dump());
}

// Uses two clients. `unreachable` has its routes turned to a closed port, so its connections fail
// outright; the fixture's own client reaches the fake, which later answers with pages that are not
// a manifest. Both have to lead to the same stored list.
TEST_F(VersionsTest, AnUnansweredListOffersTheStoredVersionsThatStillStart) {
    fx.serve(fake);
    platform::HttpOptions options = fake.client_options();
    for (auto& [host, port] : options.loopback_routes) port = 1;  // nothing listens on port 1
    auto unreachable = downloads::build_http_client(options).value();
    const json document = json::parse(fx.document_text);
    // Counts a failed listing as 0, just like an empty one, so the steps below can compare plain
    // numbers.
    auto offered = [&] {
        auto listed = minecraft::list_versions(*unreachable, root);
        return listed ? listed->size() : 0u;
    };

    // The document alone, as a launch's first step or a server stores it, cannot be played.
    ASSERT_TRUE(fetch(fx.id));
    EXPECT_EQ(offered(), 0u);
    // Installed whole; then without a file it needs, or with one of another size, it is not.
    ASSERT_TRUE(install().result);
    ASSERT_EQ(offered(), 1u);
    // Finds the first fixture file whose relative path has this start and end. ADD_FAILURE does
    // not leave the lambda, hence the empty file returned after it.
    const auto placed = [&](std::string_view start, std::string_view end) {
        for (const auto& f : fx.files)
            if (f.relative.starts_with(start) && f.relative.ends_with(end)) return f;
        ADD_FAILURE() << "no file " << start;
        return varuno::testing::FixtureFile{};
    };
    const varuno::testing::FixtureFile jar = placed("versions/", ".jar");
    const varuno::testing::FixtureFile library = placed("libraries/", "");
    // Three rounds: the jar missing (an empty body means that no file is written), the library cut
    // to the five bytes of "short", and the library with its own body. The first two expect 0
    // versions, the last expects 1, which shows that the 0s come from the file and not from the
    // rewriting.
    for (const auto& [file, body] : {std::pair{jar, std::string()}, {library, std::string("short")},
                                     {library, library.body}}) {
        fs::remove(root / file.relative);
        if (!body.empty()) write_file(root / file.relative, body);
        EXPECT_EQ(offered(), body == file.body ? 1u : 0u) << file.relative << " " << body.size();
        // Puts the right file back, so that the next round differs from a whole installation in
        // one file only.
        write_file(root / file.relative, file.body);
    }
    // All game files are in place here, yet without the receipt the version does not count as
    // installed. Installing again writes the receipt, which the later steps depend on.
    fs::remove(root / "versions" / fx.id / "installed.json");
    EXPECT_EQ(offered(), 0u);
    ASSERT_TRUE(install().result);

    // A copy whose checksum no longer fits and a link to a good folder are not offered.
    fs::create_directories(stored("broken").parent_path());
    write_file(stored("broken"), fx.document_text);
    write_file(stored("broken").string() + ".sha1", std::string(40, '0'));
    fs::create_directory_symlink(stored(fx.id).parent_path(), root / "versions" / "linked");

    auto offline = minecraft::list_versions(*unreachable, root);
    ASSERT_TRUE(offline) << offline.error().message;
    ASSERT_EQ(offline->size(), 1u) << offline->dump();
    EXPECT_EQ((*offline)[0]["id"], fx.id);
    // The entry is made from the stored document, and the defaults are part of the expectation:
    // "release" and an empty time where the document has no such member.
    EXPECT_EQ((*offline)[0]["type"], document.value("type", "release"));
    EXPECT_EQ((*offline)[0]["releaseTime"], document.value("releaseTime", ""));
    EXPECT_EQ((*offline)[0]["offline"], true);

    // A host that answers with a page instead of the manifest, busy or a network's login page,
    // is no answer either; with nothing stored its failure says the server answered in error.
    struct Page {
        int status;
        const char* failure;
    };
    // The status appears in the sentence for 503 but not for 200, where a number that means
    // success would explain nothing.
    const Page pages[] = {{503, "공식 버전 서버가 오류로 응답했습니다 (HTTP 503). 잠시 후 다시 시도해 주세요."},
                          {200, "공식 버전 서버가 오류로 응답했습니다. 잠시 후 다시 시도해 주세요."}};
    for (const Page& page : pages) {
        SCOPED_TRACE(page.status);
        fake.serve(kFixtureManifestUrl, "<html><form>log in</form></html>", {.status = page.status});
        auto listed = minecraft::list_versions(client(), root);
        ASSERT_TRUE(listed) << listed.error().message;
        // The whole list is compared with the one got from the unreachable host, so both kinds of
        // failure have to give the same entries and the same offline mark.
        EXPECT_EQ(*listed, *offline);
    }

    // With the stored versions gone the two failures come apart: a refused connection is
    // recognised by `got_no_answer`, while a page gives the sentence about the server.
    fs::remove_all(root / "versions");
    auto nothing = minecraft::list_versions(*unreachable, root);
    ASSERT_FALSE(nothing);
    EXPECT_TRUE(platform::got_no_answer(nothing.error()));
    for (const Page& page : pages) {
        fake.serve(kFixtureManifestUrl, "<html>busy</html>", {.status = page.status});
        auto failed = minecraft::list_versions(client(), root);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, page.failure);
    }
}

// A host that holds the list, silent or trickling a manifest of the real size at 4,000 B/s:
// with an installed version the list is the installed ones, marked offline, once a few seconds
// have passed; with none it waits for the host's whole answer.
TEST_F(VersionsTest, AHeldListAnswersTheInstalledVersionsAfterAFewSeconds) {
    fx.serve(fake);
    ASSERT_TRUE(install().result);
    const json manifest = json::parse(fx.manifest_text);
    // Padding brings the small fixture manifest up to the official size, so a trickling host needs
    // far longer than the list is ready to wait.
    const std::string full = varuno::testing::padded_manifest(manifest, varuno::testing::kOfficialManifestBytes);
    for (const auto& h : varuno::testing::holding_hosts(fake, kFixtureManifestUrl, full)) {
        SCOPED_TRACE(h.kind);
        // Sets the fake up for this kind of holding; it has to come before the listing that is
        // meant to run into it.
        h.hold();
        auto listed = minecraft::list_versions(client(), root);
        ASSERT_TRUE(listed) << listed.error().message;
        ASSERT_EQ(listed->size(), 1u) << listed->dump();
        EXPECT_EQ((*listed)[0]["id"], fx.id);
        EXPECT_EQ((*listed)[0]["offline"], true);
    }

    // Nothing stored to answer with: a manifest that takes some seconds past that is read whole.
    fs::remove_all(root / "versions");
    // 28,000 bytes at 4,000 bytes a second take about seven seconds. That is past the point where
    // stored versions would have been offered, yet short enough for a test.
    const std::string slow = varuno::testing::padded_manifest(manifest, 28'000);
    fake.serve(kFixtureManifestUrl, slow, {.bytes_per_second = 4000});
    auto whole = minecraft::list_versions(client(), root);
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(*whole, nlohmann::ordered_json::parse(slow)["versions"]);
}

// Follows one stored document through its life: replaced when it has no fitting checksum, kept
// when it has, fetched again when the checksum file is spoiled, accepted at the size limit, and
// written by way of a temporary file.
TEST_F(VersionsTest, FetchStoresTheVerifiedBytesAndFetchesOnlyWhatTheStoreLacks) {
    fx.serve(fake);
    fs::create_directories(stored(fx.id).parent_path());
    // A document in the right place with no checksum file beside it. It must not be taken as it
    // stands, and the fetch has to overwrite it.
    write_file(stored(fx.id), "edited by hand");
    auto first = fetch(fx.id);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ((*first)["mainClass"], "net.fx.Main");
    EXPECT_EQ(read_file(stored(fx.id)), fx.document_text);
    EXPECT_EQ(read_file(stored(fx.id).string() + ".sha1"), fixture_sha1(fx.document_text));
    EXPECT_FALSE(fs::exists(stored(fx.id).string() + ".tmp"));
    EXPECT_FALSE(fs::exists(stored(fx.id).string() + ".sha1.tmp"));
    // The manifest is asked again, but a stored document with the listed checksum is not
    // fetched again and both files stand as they are; a checksum file that no longer fits has
    // the document fetched and both written anew.
    auto inode = [](const fs::path& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const fs::path checksum = stored(fx.id).string() + ".sha1";
    const auto document_inode = inode(stored(fx.id));
    const auto checksum_inode = inode(checksum);
    ASSERT_TRUE(fetch(fx.id));
    // Two fetches so far: the manifest was asked for both times, the document the first time only.
    EXPECT_EQ(fake.request_count(kFixtureManifestUrl), 2u);
    EXPECT_EQ(fake.request_count(fx.document_url), 1u);
    EXPECT_EQ(inode(stored(fx.id)), document_inode);
    EXPECT_EQ(inode(checksum), checksum_inode);
    // The document itself is still right; a checksum file that contradicts it is enough for a
    // second download and a new inode.
    write_file(checksum, std::string(40, '0'));
    ASSERT_TRUE(fetch(fx.id));
    EXPECT_EQ(fake.request_count(fx.document_url), 2u);
    EXPECT_NE(inode(stored(fx.id)), document_inode);
    EXPECT_EQ(read_file(checksum), fixture_sha1(fx.document_text));

    // Exactly the cap is a document; one byte more is not.
    json padded = json::parse(fx.document_text);
    std::string text = padded.dump();
    // Inserts the blanks before the closing brace, where JSON allows them, so the text stays
    // valid. A text of 1,000 bytes gets the limit minus 1,000 blanks and ends at exactly the
    // limit.
    text.insert(text.size() - 1, std::string(minecraft::kVersionDocumentLimit - text.size(), ' '));
    fx.document_url = kFixtureMeta + "/v1/packages/big/d.json";
    fake.serve(fx.document_url, text);
    // The padded text has another checksum, so the manifest has to list it; otherwise the stored
    // document would still fit and nothing would be fetched.
    serve_manifest(
        {{"versions", {{{"id", fx.id}, {"url", fx.document_url}, {"sha1", fixture_sha1(text)}}}}});
    ASSERT_TRUE(fetch(fx.id));
    EXPECT_EQ(read_file(stored(fx.id)).size(), minecraft::kVersionDocumentLimit);

    // A temporary file left by an earlier run is written over; one that cannot take the
    // target's place goes again.
    const std::string temp = stored(fx.id).string() + ".tmp";
    write_file(temp, "left over");
    ASSERT_TRUE(fetch(fx.id));
    EXPECT_FALSE(fs::exists(temp));
    fs::remove(stored(fx.id));
    // A folder now stands at the document's path. A file cannot be renamed over a folder, so the
    // fetch fails at its last step and has to clear away the temporary file it wrote.
    fs::create_directories(stored(fx.id) / "taken");
    EXPECT_FALSE(fetch(fx.id));
    EXPECT_FALSE(fs::exists(temp));
}

// A launch's fetch that gets no answer at all takes the stored document while the checksum
// beside it holds, and its job asks no more; an answer of any status fails as it always did.
TEST_F(VersionsTest, AnUnansweredLaunchFetchTakesTheStoredDocumentWhileItsChecksumHolds) {
    fx.serve(fake);
    // Leaves a document and its fitting checksum in the store, which the unanswered fetches below
    // may or may not use.
    ASSERT_TRUE(fetch(fx.id));
    const fs::path checksum = stored(fx.id).string() + ".sha1";

    // The manifest's host takes requests from here on and never answers them.
    std::promise<void> go;
    // The handler keeps a copy of the shared future, so each held request waits at the same gate.
    // Should an assertion end the test early, destroying the promise makes the future ready as
    // well and the handlers can still return.
    std::shared_future<void> gate = go.get_future().share();
    fake.handle(kFixtureManifestUrl, [gate](const fakes::FakeRequest&) {
        gate.wait();
        return fakes::FakeReply{.status = 503};
    });
    // Time-outs of this client are measured on a clock the test moves by hand, so running into the
    // read time-out costs no real waiting.
    auto clock = std::make_shared<base::FakeClock>();
    platform::HttpOptions options = fake.client_options();
    options.clock = clock;
    auto timed = downloads::build_http_client(options).value();
    // Makes a job control that is either a launch, which may start from stored files, or some
    // other job, which may not. Each call gives a fresh one, so a start already made offline does
    // not carry over.
    auto control = [&](bool launch) {
        auto made = core->downloads->new_job_control();
        made->offline_start_allowed = launch;
        return made;
    };
    auto fetch_with = [&](const downloads::JobControl& job) {
        return minecraft::fetch_version_json(*timed, core->storage, custom_versions::load_custom_version,
                                             fx.id, &job);
    };
    // Runs the fetch on another thread and moves the clock past the read time-out every 20 ms
    // until it returns. One step would not do: the test cannot tell when the read has begun, and
    // an advance made before that does not count towards it.
    auto unanswered = [&](const downloads::JobControl& job) {
        auto pending = std::async(std::launch::async, [&] { return fetch_with(job); });
        while (pending.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            clock->advance(platform::kHttpReadTimeout + std::chrono::seconds(1));
        return pending.get();
    };
    const std::string timed_out = "서버 응답 시간이 초과되었습니다. 잠시 후 다시 시도해 주세요.";

    // The stored document is just as good here, but this job is no launch, so the time-out is
    // reported.
    auto other = unanswered(*control(false));
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().message, timed_out);

    auto launch = control(true);
    auto first = unanswered(*launch);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ(*first, json::parse(fx.document_text));
    EXPECT_TRUE(launch->started_offline);
    const std::size_t asked = fake.request_count(kFixtureManifestUrl);
    // Uses the same control and does not move the clock: the job is already marked as started
    // offline, so it takes the stored document without a request.
    auto again = fetch_with(*launch);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(fake.request_count(kFixtureManifestUrl), asked);

    // Three checksum files that must not pass: none at all, forty zeros, and the right digest in
    // capitals. The last shows that the comparison is exact about letter case.
    std::string upper = fixture_sha1(fx.document_text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::optional<std::string>& stored_sha1 :
         {std::optional<std::string>(), std::optional(std::string(40, '0')), std::optional(upper)}) {
        SCOPED_TRACE(stored_sha1.value_or("none"));
        // Removes the file first, so the round without a value really has none, and nothing of the
        // round before is left.
        fs::remove(checksum);
        if (stored_sha1) write_file(checksum, *stored_sha1);
        auto refused = unanswered(*control(true));
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message, timed_out);
    }

    // An answer that is not the manifest serves the stored document to a launch as no answer
    // does; other fetches, and a launch with nothing stored, fail with the server's error.
    write_file(checksum, fixture_sha1(fx.document_text));
    const std::string busy_failure = "공식 버전 서버가 오류로 응답했습니다 (HTTP 503). 잠시 후 다시 시도해 주세요.";
    // Replaces the handler that waits at the gate, so from here on requests are answered at once
    // and the clock need not be moved.
    fake.serve(kFixtureManifestUrl, "<html>busy</html>", {.status = 503});
    auto busy_launch = control(true);
    auto busy = fetch_with(*busy_launch);
    ASSERT_TRUE(busy) << busy.error().message;
    EXPECT_EQ(*busy, json::parse(fx.document_text));
    EXPECT_TRUE(busy_launch->started_offline);
    ASSERT_FALSE(fetch(fx.id));
    EXPECT_EQ(fetch(fx.id).error().message, busy_failure);
    // JSON that is no manifest (no list of versions) serves the stored document too.
    fake.serve(kFixtureManifestUrl, R"({"error":"log in first"})");
    auto portal = fetch_with(*control(true));
    ASSERT_TRUE(portal) << portal.error().message;
    EXPECT_EQ(fetch(fx.id).error().message, "버전 목록 형식 오류");
    fake.serve(kFixtureManifestUrl, "<html>busy</html>", {.status = 503});
    // Without its checksum the document no longer counts as stored, so even a launch gets the
    // server's error.
    fs::remove(checksum);
    auto nothing_stored = fetch_with(*control(true));
    ASSERT_FALSE(nothing_stored);
    EXPECT_EQ(nothing_stored.error().message, busy_failure);
    // Opens the gate for requests that the fake may still be holding.
    go.set_value();
}

TEST_F(VersionsTest, FetchRefusesBadManifestsAndDocuments) {
    const std::string doc_url = kFixtureMeta + "/v1/packages/x/d.json";
    const std::string body = R"({"id":"fx-1.0"})";
    const std::string sha1 = fixture_sha1(body);
    const std::string big(minecraft::kVersionDocumentLimit + 1, ' ');
    // One refused fetch: the manifest and document served, the id asked for, and the sentence
    // expected.
    struct Case {
        std::string what;
        std::string manifest;
        std::string document;
        std::string failure;  // empty: any text
        std::string id = "fx-1.0";
    };
    // Builds a manifest with a single entry, so nothing but that entry can decide the outcome.
    auto listing = [&](json entry) { return json{{"versions", {entry}}}.dump(); };
    // Each case spoils one thing in an otherwise good answer. Where the document itself is at
    // fault, the listed checksum is that of the bad text: the oversized one is refused for its
    // length and "{" for not being JSON, not for a wrong digest.
    const std::vector<Case> cases = {
        {"no versions", R"({"latest":{}})", body, "버전 목록 형식 오류"},
        {"versions not a list", R"({"versions":{}})", body, "버전 목록 형식 오류"},
        {"manifest not JSON", "<html>", body, "공식 버전 서버가 오류로 응답했습니다. 잠시 후 다시 시도해 주세요."},
        {"not listed", listing({{"id", "other"}, {"url", doc_url}, {"sha1", sha1}}), body,
         "공식 버전 목록에서 찾을 수 없습니다."},
        {"no url", listing({{"id", "fx-1.0"}, {"sha1", sha1}}), body, "버전 URL 누락"},
        {"off-list host",
         listing({{"id", "fx-1.0"}, {"url", "https://outside.example.net/d.json"}, {"sha1", sha1}}),
         body, "허용되지 않은 다운로드 주소입니다."},
        {"plain http",
         listing(
             {{"id", "fx-1.0"}, {"url", "http://piston-meta.mojang.com/d.json"}, {"sha1", sha1}}),
         body, "허용되지 않은 다운로드 주소입니다."},
        {"no sha1", listing({{"id", "fx-1.0"}, {"url", doc_url}}), body, kIntegrity},
        {"upper-case sha1",
         listing({{"id", "fx-1.0"},
                  {"url", doc_url},
                  {"sha1",
                   [&] {
                       std::string s = sha1;
                       for (char& c : s) c = static_cast<char>(std::toupper(c));
                       return s;
                   }()}}),
         body, kIntegrity},
        {"other sha1", listing({{"id", "fx-1.0"}, {"url", doc_url}, {"sha1", fixture_sha1("x")}}),
         body, kIntegrity},
        {"over the cap", listing({{"id", "fx-1.0"}, {"url", doc_url}, {"sha1", fixture_sha1(big)}}),
         big, kIntegrity},
        {"document not JSON",
         listing({{"id", "fx-1.0"}, {"url", doc_url}, {"sha1", fixture_sha1("{")}}), "{", ""},
        {"escaping id", listing({{"id", "../../escape"}, {"url", doc_url}, {"sha1", sha1}}), body,
         "저장 경로를 벗어날 수 없습니다.", "../../escape"},
    };
    for (const auto& c : cases) {
        // Both addresses are served anew each round, so a document from an earlier case cannot be
        // picked up.
        fake.serve(kFixtureManifestUrl, c.manifest);
        fake.serve(doc_url, c.document);
        auto r = fetch(c.id);
        ASSERT_FALSE(r) << c.what;
        // The document that is not JSON names no sentence of its own; for it, some non-empty
        // message is enough.
        if (!c.failure.empty()) {
            EXPECT_EQ(r.error().message, c.failure) << c.what;
        }
        EXPECT_FALSE(r.error().message.empty()) << c.what;
        EXPECT_FALSE(fs::exists(stored("fx-1.0"))) << c.what;
    }
    // The address was refused before a request was made, not after a failed one.
    EXPECT_EQ(fake.request_count("https://outside.example.net/d.json"), 0u);
    // Below `root/versions`, the id "../../escape" would lead to a folder right beside the root,
    // which is where this looks.
    expect_only_root();

    // The first of two entries with one id wins.
    fake.serve(doc_url, body);
    // The second entry points to a host that is not allowed, so a successful fetch can only have
    // used the first.
    fake.serve(
        kFixtureManifestUrl,
        json{{"versions",
              {{{"id", "fx-1.0"}, {"url", doc_url}, {"sha1", sha1}},
               {{"id", "fx-1.0"}, {"url", "https://outside.example.net/d.json"}, {"sha1", sha1}}}}}
            .dump());
    EXPECT_TRUE(fetch("fx-1.0"));
}

// One fetch holds the turn while it hangs in its download, and the request counts show whether the
// other kept out of its way.
TEST_F(VersionsTest, ConcurrentFetchesRunOneAfterTheOther) {
    fx.serve(fake);
    // The first fetch stalls inside its document download; the second must wait for it.
    fake.quirk_next(fx.document_url, {.stall_after = 10});
    auto first = std::async(std::launch::async, [&] { return fetch(fx.id); });
    ASSERT_TRUE(fake.wait_stalled(1));
    auto second = std::async(std::launch::async, [&] { return fetch(fx.id); });
    // A second fetch that did not wait would be asking for the manifest by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(fake.request_count(kFixtureManifestUrl), 1u);
    // Has to come before the two `get()` calls, since the first fetch cannot finish while stalled
    // and the second is waiting for it.
    fake.release_stalls();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    // At no moment were two requests open together, so the fetches did not overlap after the
    // release either.
    EXPECT_EQ(fake.peak_in_flight(), 1u);
    // The second found the first's document stored.
    EXPECT_EQ(fake.request_count(fx.document_url), 1u);
}

// --- custom versions

TEST_F(VersionsTest, CustomIdsAreServedFromTheirRecordAndNeverFromTheManifest) {
    fx.serve(fake);
    const std::string id = "custom-" + platform::new_uuid_v4();
    // Writes a row straight into the database, past the import's own checks, so that the text,
    // digest and id of a record can be made to disagree.
    auto insert = [&](const std::string& row_id, const std::string& text, const std::string& sha256,
                      const std::string& source) {
        auto db = storage::open_database(core->storage).value();
        auto stmt =
            db.prepare("INSERT INTO custom_versions VALUES(?1,?2,?3,'label','1.20',?4,'now')")
                .value();
        ASSERT_TRUE(stmt.bind_text(1, row_id) && stmt.bind_text(2, text) &&
                    stmt.bind_text(3, sha256) && stmt.bind_text(4, source));
        ASSERT_TRUE(stmt.run());
    };
    auto sha256 = [](const std::string& s) {
        return platform::digest_hex(platform::HashKind::sha256, s);
    };

    auto missing = fetch(id);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message, "가져온 버전 기록이 없거나 손상되었습니다.");
    // The ending is not a UUID. That has to be told apart from a well-formed id without a record,
    // so any other sentence will do.
    auto not_uuid = fetch("custom-nope");
    ASSERT_FALSE(not_uuid);
    EXPECT_NE(not_uuid.error().message, "가져온 버전 기록이 없거나 손상되었습니다.");

    const std::string text = R"({"id":")" + id + R"(","mainClass":"a.B"})";
    insert(id, text, sha256(text), id);  // as the official import writes it
    fs::create_directories(stored(id).parent_path());
    // The record is what counts: a changed file in the versions folder is overwritten with the
    // record's text.
    write_file(stored(id), "edited");
    auto loaded = fetch(id);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ((*loaded)["mainClass"], "a.B");
    EXPECT_EQ(read_file(stored(id)), text);

    const std::string tampered = "custom-" + platform::new_uuid_v4();
    // The digest belongs to "{}" and not to the stored text, so the record fails its integrity
    // check.
    insert(tampered, R"({"id":")" + tampered + R"("})", sha256("{}"), "s1");
    EXPECT_EQ(fetch(tampered).error().message, "가져온 버전 기록의 무결성을 확인할 수 없습니다.");
    const std::string other = "custom-" + platform::new_uuid_v4();
    // Here text and digest fit each other, but the text names the first custom id. The integrity
    // check passes, and the id comparison has to refuse it.
    insert(other, text, sha256(text), "s2");
    EXPECT_EQ(fetch(other).error().message, "버전 기록이 일치하지 않습니다.");

    // The manifest was being served all along, so a count of zero means that not even a failed
    // lookup in the records went on to ask the host.
    EXPECT_EQ(fake.request_count(kFixtureManifestUrl), 0u);
    // An ordinary id is no error to the loader: it succeeds with an empty value.
    EXPECT_FALSE(custom_versions::load_custom_version(core->storage, "1.21").value().has_value());
}

// --- installing a version

TEST_F(VersionsTest, InstallBringsEveryFileIntoPlaceAsOneStep) {
    fx.serve(fake);
    auto run = install();
    ASSERT_TRUE(run.result) << run.result.error().message;

    for (const auto& f : fx.files) {
        EXPECT_EQ(read_file(root / f.relative), f.body) << f.relative;
        EXPECT_EQ(fake.request_count(f.url), 1u) << f.url;  // the shared object too
    }
    EXPECT_EQ(read_file(root / fx.asset_index.relative), fx.asset_index.body);
    for (const auto& url : fx.foreign_urls) EXPECT_EQ(fake.request_count(url), 0u) << url;

    const fs::path natives = root / "instances" / instance().id / "natives" / run.job.id;
    // Collecting the unpacked files in a map and comparing it whole finds surplus files as well as
    // missing ones.
    std::map<std::string, std::string> unpacked, expected(fx.natives.begin(), fx.natives.end());
    for (const auto& e : fs::recursive_directory_iterator(natives))
        if (e.is_regular_file())
            unpacked[e.path().lexically_relative(natives)] = read_file(e.path());
    EXPECT_EQ(unpacked, expected);
    // The old layout has plain copies named after the asset, in a folder named after the index id.
    for (const auto& [name, body] : fx.legacy)
        EXPECT_EQ(read_file(root / "assets/virtual" / fx.asset_index_id / name), body) << name;

    // The time in the receipt differs from run to run, so just the fixed text before and after it
    // is compared.
    const std::string receipt = read_file(root / "versions" / fx.id / "installed.json");
    EXPECT_TRUE(receipt.starts_with(R"({"installed_at":")")) << receipt;
    EXPECT_TRUE(receipt.ends_with(R"(","version":"fx-1.0"})")) << receipt;

    // The phases in order, the byte total set before the downloads and reached after them.
    std::vector<std::string> phases;
    for (const auto& job : run.events) {
        EXPECT_EQ(job.status, "running");
        // Drops repeats that follow one another but keeps a later return to an earlier phase,
        // which would show up as an extra entry.
        if (phases.empty() || phases.back() != job.phase) phases.push_back(job.phase);
    }
    EXPECT_EQ(phases, (std::vector<std::string>{"metadata", "downloads", "natives"}));
    auto first = [&](auto&& wanted) {
        for (const auto& job : run.events)
            if (wanted(job)) return job;
        ADD_FAILURE() << "no such event";
        return downloads::Job{};
    };
    // The total is 0 until the installation knows its files, so the first event with another value
    // marks the start of the downloads.
    const auto start = first([](const downloads::Job& j) { return j.total != 0; });
    EXPECT_EQ(start.message, "게임 파일 다운로드 및 기존 파일 검사 중");
    EXPECT_EQ(start.total, fx.total_bytes);
    EXPECT_EQ(start.completed, 0u);
    const auto last = run.events.back();
    EXPECT_EQ(last.message, "네이티브 라이브러리와 구버전 에셋 준비 중");
    EXPECT_EQ(last.completed, fx.total_bytes);
    EXPECT_EQ(last.total, fx.total_bytes);
    // The transfer counter includes the bytes of the asset index, which the job's total leaves
    // out.
    EXPECT_EQ(run.job.control->transferred.load(), fx.total_bytes + fx.asset_index.body.size());
    expect_only_root();

    // A second installation transfers nothing and unpacks again for its own job.
    fs::remove(root / "versions" / fx.id / "installed.json");
    const std::size_t before = file_requests();
    auto again = install();
    ASSERT_TRUE(again.result) << again.result.error().message;
    EXPECT_EQ(file_requests(), before);
    // Files found in place do not count as transferred, although the job still goes through all
    // its steps.
    EXPECT_EQ(again.job.control->transferred.load(), 0u);
    EXPECT_TRUE(
        fs::exists(root / "instances" / instance().id / "natives" / again.job.id / "libfx.so"));
    EXPECT_TRUE(fs::exists(root / "versions" / fx.id / "installed.json"));
}

// Objects already in place are checked while the version document and the index are still read;
// a damaged, shortened, missing or linked object among them is still fetched again, and only
// those.
TEST_F(VersionsTest, AReinstallFetchesOnlyTheObjectsThatAreNotRight) {
    fx = varuno::testing::make_version_fixture({.extra_assets = 600, .asset_bytes = 64});
    fx.serve(fake);
    ASSERT_TRUE(install().result);
    // Points into `fx.files`, so that list must not change from here on; the loop below recognises
    // the spoiled objects by their addresses.
    std::vector<const varuno::testing::FixtureFile*> objects;
    for (const auto& f : fx.files)
        if (f.relative.starts_with("assets/objects/")) objects.push_back(&f);
    ASSERT_GT(objects.size(), 400u);
    std::string damaged = objects[10]->body;
    // Flips one bit and keeps the length, so just a look at the contents can find it. The next
    // object loses its first byte instead and differs in size.
    damaged[0] ^= 1;
    varuno::testing::write_file(root / objects[10]->relative, damaged);
    varuno::testing::write_file(root / objects[200]->relative, objects[200]->body.substr(1));
    fs::remove(root / objects[300]->relative);
    // The link leads to a file with exactly the right bytes, so the object is wrong for being a
    // link and nothing else.
    varuno::testing::write_file(root / "elsewhere", objects[400]->body);
    fs::remove(root / objects[400]->relative);
    fs::create_symlink(root / "elsewhere", root / objects[400]->relative);

    // The first installation has already asked for these addresses, so the second is measured by
    // the difference.
    std::map<std::string, std::size_t> before;
    for (const auto& f : fx.files) before[f.url] = fake.request_count(f.url);
    auto run = install();
    ASSERT_TRUE(run.result) << run.result.error().message;
    for (const auto& f : fx.files) {
        EXPECT_EQ(read_file(root / f.relative), f.body) << f.relative;
        const bool wrong = &f == objects[10] || &f == objects[200] || &f == objects[300] ||
                           &f == objects[400];
        EXPECT_EQ(fake.request_count(f.url) - before[f.url], wrong ? 1u : 0u) << f.relative;
    }
    EXPECT_FALSE(fs::is_symlink(root / objects[400]->relative));
    // Progress still reaches the full total although four objects were fetched: files found in
    // order are counted as completed too.
    EXPECT_EQ(run.events.back().completed, fx.total_bytes);
}

// An asset object's name is checked by its fetch, which never follows a link: one standing there
// is not the file, and the downloaded object replaces the link, not what it points to.
TEST_F(VersionsTest, ALinkInAnObjectsPlaceIsReplacedNeverFollowed) {
    fx.serve(fake);
    const auto object = std::find_if(fx.files.begin(), fx.files.end(), [](const auto& f) {
        return f.relative.starts_with("assets/objects/");
    });
    ASSERT_NE(object, fx.files.end());
    const fs::path place = root / object->relative;
    fs::create_directories(place.parent_path());
    // The bytes behind the link are the right ones. Had it been followed, the object would have
    // passed and no request been made; the single request below shows that it was not.
    varuno::testing::write_file(root / "elsewhere", object->body);
    fs::create_symlink(root / "elsewhere", place);

    auto run = install();
    ASSERT_TRUE(run.result) << run.result.error().message;
    EXPECT_FALSE(fs::is_symlink(place));
    EXPECT_EQ(read_file(place), object->body);
    EXPECT_EQ(fake.request_count(object->url), 1u);
    EXPECT_EQ(fs::symlink_status(root / "elsewhere").type(), fs::file_type::regular);
}

// An index of a release's size is read in runs side by side: every object still lands in its
// place, an object repeated far down the list is fetched once and copied under both names.
TEST_F(VersionsTest, ALargeIndexInstallsEveryObjectOnceAndCopiesItUnderEveryName) {
    fx = varuno::testing::make_version_fixture({.extra_assets = 1500, .asset_bytes = 8});
    json index = json::parse(fx.asset_index.body);
    // A second name for an object that is already listed: same hash and size, but sorted near the
    // end of the list.
    index["objects"]["zz/again.bin"] = index["objects"]["icons/icon_16x16.png"];
    fx.legacy.push_back({"zz/again.bin", "shared icon bytes"});
    // The fixture is put up first and the changed index after it. The other way round, the
    // fixture's own manifest would take the place of the one that leads to the new index.
    fx.serve(fake);
    serve_asset_index(index);

    auto run = install();
    ASSERT_TRUE(run.result) << run.result.error().message;
    for (const auto& f : fx.files) {
        EXPECT_EQ(read_file(root / f.relative), f.body) << f.relative;
        EXPECT_EQ(fake.request_count(f.url), 1u) << f.url;
    }
    for (const auto& [name, body] : fx.legacy)
        EXPECT_EQ(read_file(root / "assets/virtual" / fx.asset_index_id / name), body) << name;
}

// Whichever run meets a bad object, the answer is the first one in name order, as read one after
// the other; nothing is fetched.
TEST_F(VersionsTest, TheFirstBadObjectInNameOrderNamesTheFailureOfALargeIndex) {
    constexpr std::size_t kObjects = 1600;
    // Objects from 1000 on share the folder "ab"; the ones before it, "00".
    auto hash_of = [](std::size_t i) {
        return (i >= 1000 ? "ab" : "00") + fmt::format("{:038x}", i);
    };
    enum class Fault { bad_hash, no_hash, no_size };
    struct Case {
        std::string what;
        std::vector<std::pair<std::size_t, Fault>> faults;
        bool linked_folder;  // assets/objects/ab is a link
        std::string failure;
    };
    // In the first case object 700 comes before 1200, so its missing size is the answer. The
    // linked folder is first met at object 1000: before the bad hash at 1300, but after the one at
    // 600.
    const std::vector<Case> cases = {
        {"two runs fail",
         {{1200, Fault::bad_hash}, {700, Fault::no_size}},
         false,
         "에셋 크기 누락"},
        {"the last run fails", {{1500, Fault::no_hash}}, false, "에셋 해시 누락"},
        {"a link met before a bad hash",
         {{1300, Fault::bad_hash}},
         true,
         "링크 경로는 사용할 수 없습니다."},
        {"a bad hash met before a link", {{600, Fault::bad_hash}}, true, "에셋 해시 형식 오류"},
    };
    serve_document(json::parse(fx.document_text));
    for (const auto& c : cases) {
        json objects = json::object();
        // The names are padded to five digits so that their order as text is also their order by
        // number.
        for (std::size_t i = 0; i < kObjects; ++i)
            objects[fmt::format("o/{:05}", i)] = {{"hash", hash_of(i)}, {"size", 1}};
        for (const auto& [at, fault] : c.faults) {
            json& entry = objects[fmt::format("o/{:05}", at)];
            // "g" is no hex digit, and the length stays at 40, so the characters are what gets the
            // hash refused.
            if (fault == Fault::bad_hash) entry["hash"] = "g" + hash_of(at).substr(1);
            if (fault == Fault::no_hash) entry.erase("hash");
            if (fault == Fault::no_size) entry.erase("size");
        }
        // Clears away the link an earlier case may have left. `remove_all` deletes a link itself
        // and does not go into the folder it points to.
        fs::remove_all(root / "assets/objects");
        fs::create_directories(root / "assets/objects");
        if (c.linked_folder) {
            fs::create_directories(dir / "elsewhere");
            fs::create_directory_symlink(dir / "elsewhere", root / "assets/objects/ab");
        }
        serve_asset_index({{"objects", objects}});
        auto run = install();
        ASSERT_FALSE(run.result) << c.what;
        EXPECT_EQ(run.result.error().message, c.failure) << c.what;
    }
    EXPECT_EQ(file_requests(), 0u);
}

// Two installations: one that stops once the files are downloaded, and one that is cancelled in
// the middle of a download.
TEST_F(VersionsTest, DownloadOnlyStopsBeforeNativesAndCancelLeavesNoReceipt) {
    fx.serve(fake);
    auto fetched = install(/*download_only=*/true);
    ASSERT_TRUE(fetched.result) << fetched.result.error().message;
    for (const auto& f : fx.files) EXPECT_TRUE(fs::exists(root / f.relative)) << f.relative;
    for (const auto& job : fetched.events) EXPECT_NE(job.phase, "natives");
    EXPECT_FALSE(fs::exists(root / "instances" / instance().id / "natives"));
    EXPECT_FALSE(fs::exists(root / "assets/virtual"));
    EXPECT_FALSE(fs::exists(root / "versions" / fx.id / "installed.json"));

    // Without this the second installation would find its files in place and not ask for the
    // stalled address.
    fs::remove_all(root / "libraries");
    fake.quirk_next(fx.files.front().url, {.stall_after = 2});
    auto cancelled = install(false, [&](downloads::JobControl& control) {
        ASSERT_TRUE(fake.wait_stalled(1));
        // The flag is set before the stall is released; the other way round, the download could
        // finish before it noticed the cancel.
        control.cancelled = true;
        fake.release_stalls();
    });
    ASSERT_FALSE(cancelled.result);
    EXPECT_EQ(cancelled.result.error().message, kCancelled);
    EXPECT_FALSE(fs::exists(root / "versions" / fx.id / "installed.json"));
}

TEST_F(VersionsTest, InstallRefusesBadDocumentsWithTheirSentence) {
    const json base = json::parse(fx.document_text);
    // Copies the good document and replaces one value at the given JSON pointer, so the cases do
    // not affect one another.
    auto with = [&](const json::json_pointer& at, json value) {
        json d = base;
        d[at] = std::move(value);
        return d;
    };
    json inherited = base;
    inherited["inheritsFrom"] = "1.20";
    json no_index_id = base;
    no_index_id["assetIndex"].erase("id");
    const json escaping_library =
        with("/libraries/0/downloads/artifact/path"_json_pointer, "../../../../outside.jar");
    const json foreign_host = with("/libraries/0/downloads/artifact/url"_json_pointer,
                                   "https://outside.example.net/core.jar");
    // Declares 2^40 bytes while the index itself stays small, so the declared size alone has to
    // cause the refusal.
    const json huge_index = with("/assetIndex/size"_json_pointer, 1ull << 40);

    struct Case {
        std::string what;
        json document;
        std::string failure;
    };
    const std::vector<Case> documents = {
        {"inherited document", inherited, "상속 버전 설치는 아직 지원하지 않습니다."},
        {"no asset index id", no_index_id, "에셋 인덱스 ID 누락"},
        {"escaping library path", escaping_library, "저장 경로를 벗어날 수 없습니다."},
        {"library on an off-list host", foreign_host, "허용되지 않은 다운로드 주소입니다."},
        {"asset index declared huge", huge_index, "에셋 목록이 너무 큽니다."},
    };
    fx.serve(fake);
    for (const auto& c : documents) {
        // Comes after `fx.serve`, whose manifest lists the unchanged document, and replaces that
        // manifest for this case.
        serve_document(c.document);
        auto run = install();
        ASSERT_FALSE(run.result) << c.what;
        EXPECT_EQ(run.result.error().message, c.failure) << c.what;
        EXPECT_EQ(read_file(stored(fx.id)), fx.document_text)
            << c.what;  // fetched and stored first
    }
    // A bad document is refused as a whole, before the first of its files is requested.
    EXPECT_EQ(file_requests(), 0u);
    EXPECT_EQ(fake.request_count("https://outside.example.net/core.jar"), 0u);

    // "x" is a real one-byte object, served below. The faulty hashes are made from its digest: 39
    // characters when one is cut off, and 40 with a "g" when it is replaced. A size of -1 is
    // treated like a missing one.
    const std::string hash = fixture_sha1("x");
    const std::vector<std::pair<json, std::string>> indexes = {
        {{{"objects", json::array()}}, "에셋 목록 오류"},
        {{{"objects", {{"a", {{"size", 1}}}}}}, "에셋 해시 누락"},
        {{{"objects", {{"a", {{"hash", hash.substr(1)}, {"size", 1}}}}}}, "에셋 해시 형식 오류"},
        {{{"objects", {{"a", {{"hash", "g" + hash.substr(1)}, {"size", 1}}}}}},
         "에셋 해시 형식 오류"},
        {{{"objects", {{"a", {{"hash", hash}, {"size", -1}}}}}}, "에셋 크기 누락"},
        // Fetched fine, then refused when copied into the legacy layout.
        {{{"virtual", true}, {"objects", {{"../../../../escape", {{"hash", hash}, {"size", 1}}}}}},
         "저장 경로를 벗어날 수 없습니다."},
    };
    serve_document(base);
    // An object's address is the first two characters of its hash as a folder, then the whole
    // hash. Serving it lets the last case get through the download and fail in the copying.
    fake.serve(varuno::testing::kFixtureAssets + "/" + hash.substr(0, 2) + "/" + hash, "x");
    for (const auto& [index, failure] : indexes) {
        serve_asset_index(index);
        auto run = install();
        ASSERT_FALSE(run.result) << index.dump();
        EXPECT_EQ(run.result.error().message, failure) << index.dump();
    }
    EXPECT_FALSE(fs::exists(root / "versions" / fx.id / "installed.json"));
    // From `assets/virtual/<index id>`, the four steps up in "../../../../escape" lead to a file
    // right beside the root.
    expect_only_root();
}

}  // namespace

namespace {

// A game started later must inherit none of them: the connections, the natives archive being
// read, the legacy asset copies.
TEST_F(VersionsTest, InstallMakesOnlyCloseOnExecDescriptors) {
    fx.serve(fake);
    // Declared outside the block so that the list outlives the watch, which covers the
    // installation and not the comparison.
    std::vector<std::string> leaks;
    {
        varuno::testing::DescriptorWatch watch;
        auto run = install();
        ASSERT_TRUE(run.result) << run.result.error().message;
        leaks = watch.leaks();
    }
    // Without legacy copies and natives in the fixture those steps would open nothing, and an
    // empty list of leaks would say little.
    ASSERT_FALSE(fx.legacy.empty());
    ASSERT_FALSE(fx.natives.empty());
    EXPECT_EQ(leaks, std::vector<std::string>{});
}

// Asks for both old layouts at once and expects the copies in the game folder alone.
TEST_F(VersionsTest, ResourcesLayoutWinsOverTheVirtualOne) {
    fx.serve(fake);
    // The resources layout needs the instance's game folder, which is looked up in the store by
    // id.
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance()));
    const std::string body = "old sound";
    const std::string hash = fixture_sha1(body);
    fake.serve(varuno::testing::kFixtureAssets + "/" + hash.substr(0, 2) + "/" + hash, body);
    // Two names share one object, so a single download has to give two copies.
    serve_asset_index({{"virtual", true},
                       {"map_to_resources", true},
                       {"objects",
                        {{"sound/a.ogg", {{"hash", hash}, {"size", body.size()}}},
                         {"sound/b.ogg", {{"hash", hash}, {"size", body.size()}}}}}});
    auto run = install();
    ASSERT_TRUE(run.result) << run.result.error().message;
    auto game_dir = instances::instance_game_dir(core->storage, instance().id).value();
    EXPECT_EQ(read_file(game_dir / "resources/sound/a.ogg"), body);
    EXPECT_EQ(read_file(game_dir / "resources/sound/b.ogg"), body);
    EXPECT_FALSE(fs::exists(root / "assets/virtual"));

    // A link in the resources folder's place would carry the copies out of the data root.
    fs::remove_all(game_dir / "resources");
    // Takes away the first run's receipt, so that its absence at the end speaks for the refused
    // run.
    fs::remove(root / "versions" / fx.id / "installed.json");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", game_dir / "resources");
    auto linked = install();
    ASSERT_FALSE(linked.result);
    EXPECT_EQ(linked.result.error().message, "링크 경로는 사용할 수 없습니다.");
    // The refusal came before anything was copied through the link.
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    EXPECT_FALSE(fs::exists(root / "versions" / fx.id / "installed.json"));
}

// The job's pause and cancel reach every wait of the installation: the metadata downloads, and
// the turn behind another installation.
TEST_F(VersionsTest, CancelAndPauseActWhileMetadataIsFetchedOrTheLockIsAwaited) {
    fx.serve(fake);
    // Captures the job by value: the thread goes on after this call has returned, when the
    // reference parameter may no longer be valid. The installations stop after their downloads.
    auto start = [&](const downloads::CreatedJob& job) {
        return std::async(std::launch::async, [&, job] {
            return minecraft::install_version_files(
                client(), core->storage, custom_versions::load_custom_version, instance(),
                *core->downloads, job.id, *job.control, true);
        });
    };
    // Ends the test instead of hanging when a wait does not notice the cancel.
    auto settle = [&](std::future<Status>& running, base::Permit* held) {
        if (running.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            ADD_FAILURE() << "the cancel was not noticed";
            fake.release_stalls();
            if (held) held->release();
        }
        return running.get();
    };
    // The first round hangs in the manifest, the second in the version document, so the cancel has
    // to be noticed in both downloads.
    for (const std::string& stalled : {kFixtureManifestUrl, fx.document_url}) {
        SCOPED_TRACE(stalled);
        fake.quirk_next(stalled, {.stall_after = 10});
        auto job = core->downloads->create_job(instance().id).value();
        auto running = start(job);
        ASSERT_TRUE(fake.wait_stalled(1));
        job.control->cancelled = true;
        Status r = settle(running, nullptr);
        fake.release_stalls();
        ASSERT_TRUE(fake.wait_unstalled());  // else the next round's wait sees this stall
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, kCancelled);
        core->downloads->finish_job(job.id, r);
    }

    // Behind another installation: paused, the job lets the lock go by; cancelled, it stops.
    base::Permit held = minecraft::version_files_lock().acquire();
    auto job = core->downloads->create_job(instance().id).value();
    // Paused before it starts, and with the lock taken, so the job cannot get anywhere before the
    // test lets go.
    job.control->paused = true;
    auto running = start(job);
    held.release();
    std::optional<base::Permit> free_again;
    // Tries for about a second, 100 times 10 ms, because the paused job may take the lock briefly
    // before it gives it back.
    for (int i = 0; i < 100 && !free_again; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        free_again = minecraft::version_files_lock().try_acquire();
    }
    ASSERT_TRUE(free_again);  // the paused job did not keep it
    // The test takes the lock again before cancelling, so the job cannot get its turn and has to
    // notice the cancel while it is held up.
    held = std::move(*free_again);
    job.control->cancelled = true;
    Status r = settle(running, &held);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, kCancelled);
    EXPECT_EQ(fake.request_count(kFixtureManifestUrl), 2u);  // only the two cancelled above
    core->downloads->finish_job(job.id, r);
}

TEST_F(VersionsTest, TwoInstallationsRunInTurn) {
    fx.serve(fake);
    // The stall keeps the first installation in the middle of its downloads, with the lock in its
    // hands.
    fake.quirk_next(fx.files.front().url, {.stall_after = 2});
    // Two jobs (a launch and a prefetch, say) installing one version.
    auto first_job = core->downloads->create_job(instance().id).value();
    auto second_job = core->downloads->create_job("prefetch:" + instance().id).value();
    // Captures the job by value for the thread, which outlives this call.
    auto run = [&](const downloads::CreatedJob& job) {
        return std::async(std::launch::async, [&, job] {
            return minecraft::install_version_files(
                client(), core->storage, custom_versions::load_custom_version, instance(),
                *core->downloads, job.id, *job.control, false);
        });
    };
    auto first = run(first_job);
    ASSERT_TRUE(fake.wait_stalled(1));
    auto second = run(second_job);
    // The second waits for the lock: it asks for nothing while the first holds it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(fake.request_count(kFixtureManifestUrl), 1u);
    fake.release_stalls();
    Status a = first.get(), b = second.get();
    ASSERT_TRUE(a) << a.error().message;
    ASSERT_TRUE(b) << b.error().message;
    // The second installation reads the manifest for itself once it has its turn, so the count
    // rises to two and not before.
    EXPECT_EQ(fake.request_count(kFixtureManifestUrl), 2u);
    EXPECT_EQ(fake.request_count(fx.files.front().url), 1u);  // the second found it in place
    // Each job has its own natives folder, so the second installation does not replace what the
    // first one unpacked.
    for (const auto& job : {first_job, second_job}) {
        EXPECT_TRUE(
            fs::exists(root / "instances" / instance().id / "natives" / job.id / "libfx.so"));
        core->downloads->finish_job(job.id, {});
    }
}

}  // namespace

// The whole road: the command queues the job, the launch task takes its download turn and
// installs the version, and the job ends completed.
TEST_F(VersionsTest, RepairThroughTheDispatcherInstallsTheVersionAsAJob) {
    fx.serve(fake);
    // The command is given nothing but an id, so the instance has to be in the store before it is
    // sent.
    ASSERT_TRUE(instances::upsert_instance(core->storage, instance()));
    fs::create_directories(root / "instances" / instance().id / "minecraft");
    app::Dispatcher dispatcher;
    app::register_commands(dispatcher);
    dispatcher.set_core(core);
    std::promise<app::Reply> answered;
    ASSERT_TRUE(dispatcher.dispatch("repair_instance", {{"id", instance().id}}, nullptr,
                                    [&](app::Reply r) { answered.set_value(r); }));
    // The reply carries the queued job and does not wait for the installation, so its id is used
    // to follow the job from here.
    auto reply = answered.get_future().get();
    ASSERT_TRUE(reply.ok) << reply.json;
    const std::string job_id = json::parse(reply.json)["id"];
    std::optional<downloads::Job> job;
    // Looks every 10 ms for up to about 30 seconds. If the job is still active after that, the
    // loop ends anyway and the status check below fails with the job's message.
    for (int i = 0; i < 3000; ++i) {
        job = core->downloads->find_job(job_id);
        if (job && !downloads::is_active_status(job->status)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(job);
    EXPECT_EQ(job->status, "completed") << job->message;
    for (const auto& f : fx.files) EXPECT_EQ(read_file(root / f.relative), f.body) << f.relative;
}
