// The ZIP inspection of resource packs and shader packs, on archives written with libzip: unsafe
// names, link entries (raw external attributes), case-folded duplicates, the entry count and the
// declared unpacked total at their limits, pack.mcmeta variants and shader roots.
#include "resources/resource_zip.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/testing.hpp"

using namespace varuno;
namespace fs = std::filesystem;
namespace vt = varuno::testing;

namespace {

constexpr const char* kUnsafe = "ZIP에 중복·위험 경로·링크 또는 과도한 압축 크기가 있습니다.";
constexpr const char* kNoRoot =
    "ZIP 루트에 pack.mcmeta 또는 shaders/ 구성이 없습니다. 선택한 파일 종류를 확인해 주세요.";
const std::string kMeta = R"({"pack":{"pack_format":15,"description":"x"}})";

struct Entry {
    std::string name;
    std::string data{};
    // Raw external attributes as a Unix system writes them (mode << 16); none: libzip's own.
    std::optional<std::uint32_t> unix_attributes{};
    // The unpacked size written into the central directory in place of the real one.
    std::optional<std::uint32_t> declared_size{};
    // The name written into the central directory in place of `name` (same length), for names
    // that libzip refuses to write.
    std::optional<std::string> stored_name{};
};

// Changes the records of the entry named `name`: the unpacked size in the central directory, the
// name (flagged as UTF-8) in both the local and the central header.
void patch_entry(std::string& bytes, const Entry& e) {
    struct Header {
        const char* signature;
        std::size_t flags, name_length, name;
    };
    for (const Header h : {Header{"PK\x03\x04", 6, 26, 30}, Header{"PK\x01\x02", 8, 28, 46}}) {
        for (std::size_t at = bytes.find(h.signature); at != std::string::npos;
             at = bytes.find(h.signature, at + 4)) {
            const auto length =
                static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + h.name_length])) |
                static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + h.name_length + 1]))
                    << 8;
            if (length != e.name.size() || bytes.compare(at + h.name, length, e.name) != 0)
                continue;
            if (e.declared_size && h.name == 46)
                for (int i = 0; i < 4; ++i)
                    bytes[at + 24 + i] = static_cast<char>((*e.declared_size >> (8 * i)) & 0xFF);
            if (e.stored_name) {
                bytes.replace(at + h.name, length, *e.stored_name);
                bytes[at + h.flags + 1] = static_cast<char>(bytes[at + h.flags + 1] | 0x08);
            }
            break;
        }
    }
}

void write_zip(const fs::path& path, const std::vector<Entry>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("zip_open");
    for (const Entry& e : entries) {
        zip_int64_t index = -1;
        if (e.name.ends_with('/') && e.data.empty()) {
            index = zip_dir_add(archive, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
            index = source ? zip_file_add(archive, e.name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0 && source) zip_source_free(source);
            if (index >= 0) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
        }
        if (index < 0) throw std::runtime_error("zip add " + e.name);
        if (e.unix_attributes)
            zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, *e.unix_attributes);
    }
    if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
    // libzip writes no file for an archive without entries: the end record alone.
    if (entries.empty()) vt::write_file(path, std::string("PK\x05\x06") + std::string(18, '\0'));
    bool patched = false;
    std::string bytes = vt::read_file(path);
    for (const Entry& e : entries)
        if (e.declared_size || e.stored_name) patch_entry(bytes, e), patched = true;
    if (patched) vt::write_file(path, bytes);
}

std::string inspect(const fs::path& path, std::string_view kind) {
    auto r = resources::inspect_resource_zip(path, kind);
    return r ? "" : r.error().message;
}

struct ZipCase {
    const char* name;
    std::string kind;
    std::vector<Entry> entries;
    std::string sentence;  // empty: passes
};

TEST(ResourceZip, EntryTable) {
    vt::TempDir dir;
    const Entry meta{"pack.mcmeta", kMeta};
    const Entry shader{"shaders/final.fsh", "void main(){}"};
    constexpr std::uint32_t kLink = (0120777u) << 16;
    constexpr std::uint32_t kFile = (0100644u) << 16;
    const std::uint32_t gib = 1'073'741'824;
    const std::uint32_t meta_size = static_cast<std::uint32_t>(kMeta.size());
    const std::vector<ZipCase> cases = {
        {"plain pack", "resourcepacks", {meta, {"assets/a.png", "png"}}, ""},
        {"dot dot", "resourcepacks", {meta, {"a/../b.png", "x"}}, kUnsafe},
        {"lone dot", "resourcepacks", {meta, {"a/./b.png", "x"}}, kUnsafe},
        {"absolute", "resourcepacks", {meta, {"/abs.png", "x"}}, kUnsafe},
        {"drive colon", "resourcepacks", {meta, {"C:x.png", "x"}}, kUnsafe},
        {"backslash", "resourcepacks", {meta, {"dir\\x.png", "x"}}, kUnsafe},
        {"double slash", "resourcepacks", {meta, {"x//y.png", "x"}}, kUnsafe},
        // libzip reads a C0 byte of a legacy name as a CP437 symbol; a C1 control stands in a
        // UTF-8 name.
        {"control character",
         "resourcepacks",
         {meta, {"aXY.png", "x", std::nullopt, std::nullopt, "a\xC2\x85.png"}},
         kUnsafe},
        {"link entry", "resourcepacks", {meta, {"assets/l.png", "target", kLink}}, kUnsafe},
        {"unix file entry", "resourcepacks", {meta, {"assets/f.png", "x", kFile}}, ""},
        {"case duplicate",
         "resourcepacks",
         {meta, {"Textures/a.png", "1"}, {"textures/A.png", "2"}},
         kUnsafe},
        {"folder and file of one name",
         "resourcepacks",
         {meta, {"assets/"}, {"Assets", "x"}},
         kUnsafe},
        // The first offending entry decides, before the root is judged.
        {"unsafe before missing root", "shaderpacks", {{"../x", "x"}}, kUnsafe},
        {"declared total at the limit",
         "resourcepacks",
         {meta, {"big.bin", "x", std::nullopt, gib - meta_size}},
         ""},
        {"declared total one byte over",
         "resourcepacks",
         {meta, {"big.bin", "x", std::nullopt, gib - meta_size + 1}},
         kUnsafe},
        {"meta in a top folder", "resourcepacks", {{"MyPack/pack.mcmeta", kMeta}}, kNoRoot},
        {"meta in upper case", "resourcepacks", {{"PACK.MCMETA", kMeta}}, kNoRoot},
        {"pack is a number", "resourcepacks", {{"pack.mcmeta", R"({"pack":15})"}}, kNoRoot},
        {"pack is a string", "resourcepacks", {{"pack.mcmeta", R"({"pack":"x"})"}}, kNoRoot},
        {"top level array", "resourcepacks", {{"pack.mcmeta", R"([{"pack":{}}])"}}, kNoRoot},
        {"meta not json",
         "resourcepacks",
         {{"pack.mcmeta", "{pack"}},
         "pack.mcmeta 형식이 올바르지 않습니다: key must be a string at line 1 column 2"},
        {"meta declared over 1 MiB",
         "resourcepacks",
         {{"pack.mcmeta", kMeta, std::nullopt, 1'048'577}},
         "pack.mcmeta가 너무 큽니다."},
        {"shader pack", "shaderpacks", {{"shaders/"}, shader}, ""},
        {"lone shaders folders", "shaderpacks", {{"shaders/"}, {"shaders/lang/"}}, kNoRoot},
        {"shader checked as resource pack", "resourcepacks", {{"shaders/"}, shader}, kNoRoot},
        {"resource pack checked as shader", "shaderpacks", {meta}, kNoRoot},
        {"shaders in other case", "shaderpacks", {{"Shaders/final.fsh", "x"}}, kNoRoot},
        {"no entries", "resourcepacks", {}, kNoRoot},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / ("case" + std::to_string(n++) + ".zip");
        write_zip(path, c.entries);
        EXPECT_EQ(inspect(path, c.kind), c.sentence);
    }
}

TEST(ResourceZip, MetaOfExactlyOneMebibyteIsRead) {
    vt::TempDir dir;
    std::string meta = R"({"pack":{}})";
    meta.resize(1'048'576, ' ');
    write_zip(dir / "p.zip", {{"pack.mcmeta", meta}});
    EXPECT_EQ(inspect(dir / "p.zip", "resourcepacks"), "");
    meta.push_back(' ');
    write_zip(dir / "q.zip", {{"pack.mcmeta", meta}});
    EXPECT_EQ(inspect(dir / "q.zip", "resourcepacks"), "pack.mcmeta가 너무 큽니다.");
}

TEST(ResourceZip, EntryCountLimit) {
    vt::TempDir dir;
    std::vector<Entry> entries{{"pack.mcmeta", kMeta}};
    while (entries.size() < 16'384) entries.push_back({"e/" + std::to_string(entries.size())});
    write_zip(dir / "max.zip", entries);
    EXPECT_EQ(inspect(dir / "max.zip", "resourcepacks"), "");
    // One more, and unsafe: the count is refused before any entry is looked at.
    entries.push_back({"../unsafe"});
    write_zip(dir / "over.zip", entries);
    EXPECT_EQ(inspect(dir / "over.zip", "resourcepacks"), "ZIP 항목 수가 너무 많습니다.");
}

TEST(ResourceZip, FileAndKindRefusals) {
    vt::TempDir dir;
    write_zip(dir / "p.zip", {{"pack.mcmeta", kMeta}});
    vt::write_file(dir / "text.zip", "not an archive");
    fs::create_symlink(dir / "p.zip", dir / "link.zip");
    EXPECT_EQ(inspect(dir / "p.zip", "resourcepack"), "리소스팩 또는 셰이더를 선택해 주세요.");
    EXPECT_EQ(inspect(dir / "text.zip", "resourcepacks"), "올바른 ZIP 파일이 아닙니다.");
    EXPECT_EQ(inspect(dir / "link.zip", "resourcepacks"),
              "256 MiB 이하의 일반 ZIP 파일만 지원합니다.");
    EXPECT_EQ(inspect(dir / "missing.zip", "resourcepacks"), "No such file or directory");
}

}  // namespace
