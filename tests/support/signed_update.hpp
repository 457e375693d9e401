#pragma once
// Signed update notices made at test time: a minisign key pair of the test's own, manifests of
// the release form and synthetic Windows executable headers.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/base64.hpp"
#include "support/testing.hpp"
#include "updates/verified.hpp"

namespace varuno::testing {

// A key pair made with the minisign tool for this test only; signatures are made with it too.
class Minisign {
  public:
    explicit Minisign(std::string comment = "") {
        std::string command = fmt::format("minisign -G -W -p '{}' -s '{}'",
                                          (dir_ / "key.pub").string(), (dir_ / "key.sec").string());
        run(command);
        std::string text = read_file(dir_ / "key.pub");
        if (comment.empty()) comment = padded_comment(text);
        write_file(dir_ / "key.pub",
                   "untrusted comment: " + comment + text.substr(text.find('\n')));
    }
    std::string key_file() const { return read_file(dir_ / "key.pub"); }
    std::string key() const { return platform::base64_encode(key_file()); }
    // The signature file, Base64 as it is published.
    std::string sign(const std::string& document, bool legacy = false) const {
        write_file(dir_ / "doc", document);
        run(fmt::format("minisign -S {} -s '{}' -m '{}' -x '{}'", legacy ? "-l" : "",
                        (dir_ / "key.sec").string(), (dir_ / "doc").string(),
                        (dir_ / "doc.sig").string()));
        return platform::base64_encode(read_file(dir_ / "doc.sig"));
    }

  private:
    // The tool prints the key id without its leading zeros; padded, every key file has the same
    // length whatever id was drawn.
    static std::string padded_comment(const std::string& text) {
        const std::string prefix = "untrusted comment: minisign public key ";
        const std::string id = text.substr(prefix.size(), text.find('\n') - prefix.size());
        EXPECT_TRUE(text.starts_with(prefix) && id.size() <= 16) << text;
        return "minisign public key " +
               std::string(16 - std::min<std::size_t>(id.size(), 16), '0') + id;
    }
    static void run(const std::string& command) {
        ASSERT_EQ(std::system((command + " </dev/null >/dev/null 2>&1").c_str()), 0) << command;
    }
    TempDir dir_;
};

inline nlohmann::json artifact(const std::string& prefix, const std::string& version,
                               const std::string& suffix) {
    const std::string name = "Varuno-" + version + "-" + suffix;
    return nlohmann::json{{"name", name},
                          {"url", prefix + "v" + version + "/" + name},
                          {"bytes", 1024},
                          {"sha256", std::string(64, 'a')}};
}

inline nlohmann::json manifest(const std::string& version = "0.4.0",
                               std::string prefix = std::string(updates::kReleaseDownloadBase)) {
    return nlohmann::json{{"schema", 1},
                          {"app_id", "app.varuno.launcher"},
                          {"target", "windows-x86_64"},
                          {"version", version},
                          {"notes", "새 기능"},
                          {"portable", artifact(prefix, version, "windows-x64.exe")},
                          {"installer", artifact(prefix, version, "windows-x64-setup.exe")}};
}

struct PeShape {
    std::uint16_t machine = 0x8664;
    std::uint16_t subsystem = 2;
    std::uint16_t characteristics = 0x0022;
    std::uint16_t magic = 0x20B;
    std::uint16_t optional_size = 240;
    std::uint32_t pe_at = 128;
    bool mz = true;
};

inline std::string executable(const PeShape& s, std::size_t size = 1024) {
    std::string bytes(size, '\0');
    auto put16 = [&](std::size_t at, std::uint16_t v) {
        bytes[at] = static_cast<char>(v & 0xFF);
        bytes[at + 1] = static_cast<char>(v >> 8);
    };
    if (s.mz) bytes[0] = 'M', bytes[1] = 'Z';
    put16(60, s.pe_at & 0xFFFF);
    put16(62, s.pe_at >> 16);
    if (s.pe_at + 96 <= size) {
        bytes.replace(s.pe_at, 4, std::string("PE\0\0", 4));
        put16(s.pe_at + 4, s.machine);
        put16(s.pe_at + 20, s.optional_size);
        put16(s.pe_at + 22, s.characteristics);
        put16(s.pe_at + 24, s.magic);
        put16(s.pe_at + 92, s.subsystem);
    }
    return bytes;
}

}  // namespace varuno::testing
