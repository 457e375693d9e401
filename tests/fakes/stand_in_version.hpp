#pragma once
// The stand-in game as a version: either a custom version, its client jar and an empty asset
// index placed under the data root so that they verify and its document stored, so a launch
// fetches nothing; or an official version that the fake hosts serve (stand_in_document.hpp).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/stand_in_document.hpp"
#include "platform/hashing.hpp"
#include "platform/random.hpp"
#include "storage/database.hpp"
#include "support/testing.hpp"

namespace varuno::testing {

// `changes` is merged into the document; a null member removes it. Returns the version's id.
inline std::string add_stand_in_version(const storage::StoragePaths& paths, const std::string& client_jar,
                                        nlohmann::json changes = nlohmann::json::object()) {
    namespace fs = std::filesystem;
    const fs::path root = paths.data_root;
    const std::string id = "custom-" + platform::new_uuid_v4();
    fs::create_directories(root / "versions" / id);
    fs::create_directories(root / "assets" / "indexes");
    write_file(root / "versions" / id / (id + ".jar"), client_jar);
    write_file(root / "assets" / "indexes" / (id + ".json"), kStandInIndex);
    nlohmann::json document = stand_in_document(id, client_jar);
    document.update(changes);
    for (auto it = document.begin(); it != document.end();) it = it->is_null() ? document.erase(it) : std::next(it);
    const std::string text = document.dump();
    auto db = storage::open_database(paths).value();
    auto stmt = db.prepare("INSERT INTO custom_versions VALUES(?1,?2,?3,'label','1.20',?1,'now')").value();
    EXPECT_TRUE(stmt.bind_text(1, id) && stmt.bind_text(2, text) &&
                stmt.bind_text(3, platform::digest_hex(platform::HashKind::sha256, text)));
    EXPECT_TRUE(stmt.run());
    return id;
}

}  // namespace varuno::testing
