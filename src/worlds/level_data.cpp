/*
 * Picks a few fields out of a decompressed level.dat by handing callbacks to the NBT reader. A
 * callback returns true once it has consumed an entry's payload and false to have the reader skip
 * it, so unknown keys cost nothing. A wanted key that is doubled, of the wrong kind or out of
 * range fails the whole document, except within `difficulty_settings`, where it merely leaves
 * hardcore unset.
 */
#include "worlds/level_data.hpp"

#include <limits>

#include "worlds/nbt.hpp"

namespace varuno::worlds {

namespace {

using nbt::Reader;
using nbt::Tag;

auto unreadable() { return fail(std::string(nbt::kUnreadableMessage)); }

template <class T>
bool fits(std::int64_t value) {
    return value >= std::numeric_limits<T>::min() && value <= std::numeric_limits<T>::max();
}

// The stored width need not match the field; only the value must fit. A `hardcore` of 200 is
// refused because std::int8_t ends at 127.
template <class T>
Status read_fitting(Reader& r, Tag kind, std::optional<T>& out) {
    if (out) return unreadable();  // a key given twice
    VARUNO_TRY(value, r.read_integer(kind));
    if (!fits<T>(value)) return unreadable();
    out = static_cast<T>(value);
    return {};
}

// The newest layout keeps hardcore in the compound `difficulty_settings` instead of `Data`.
// Anything of another shape there is passed over: it never makes the level data unreadable.
struct SettingsHardcore {
    int compounds = 0;  // difficulty_settings compounds seen
    bool usable = true;
    std::optional<std::int8_t> value;

    // Two compounds give no value, since neither can be preferred.
    std::optional<std::int8_t> reading() const {
        return compounds == 1 && usable ? value : std::nullopt;
    }
};

Status read_difficulty_settings(Reader& r, SettingsHardcore& settings) {
    ++settings.compounds;
    return r.read_compound([&](Reader& in, Tag kind, std::string_view name) -> Result<bool> {
        if (name != "hardcore") return false;
        // Returning false leaves the payload to the reader. `usable` stays false from here on, so
        // a second `hardcore` also discards the first.
        if (!nbt::is_integer(kind) || settings.value) {
            settings.usable = false;
            return false;
        }
        VARUNO_TRY(value, in.read_integer(kind));
        if (fits<std::int8_t>(value))
            settings.value = static_cast<std::int8_t>(value);
        else
            settings.usable = false;
        // The integer has been read even if it did not fit, so true is due; false would make the
        // reader skip bytes of the next entry.
        return true;
    });
}

Status read_text(Reader& r, Tag kind, std::optional<std::string>& out) {
    if (out || kind != Tag::string) return unreadable();
    VARUNO_TRY(text, r.read_string());
    out = std::move(text);
    return {};
}

// A compound without `Name` still yields a Version, with that field empty.
Status read_version(Reader& r, Tag kind, std::optional<Version>& out) {
    if (out || kind != Tag::compound) return unreadable();
    Version version;
    VARUNO_CHECK(r.read_compound([&](Reader& in, Tag k, std::string_view name) -> Result<bool> {
        if (name != "Name") return false;
        VARUNO_CHECK(read_text(in, k, version.Name));
        return true;
    }));
    out = std::move(version);
    return {};
}

Status read_data(Reader& r, LevelData& level) {
    // Collected aside and consulted after the whole compound, because either hardcore key may come
    // first.
    SettingsHardcore settings;
    VARUNO_CHECK(r.read_compound([&](Reader& in, Tag kind, std::string_view name) -> Result<bool> {
        Status read{};
        if (name == "LevelName") read = read_text(in, kind, level.LevelName);
        else if (name == "Version") read = read_version(in, kind, level.version);
        else if (name == "LastPlayed") read = read_fitting(in, kind, level.LastPlayed);
        else if (name == "GameType") read = read_fitting(in, kind, level.GameType);
        else if (name == "hardcore") read = read_fitting(in, kind, level.hardcore);
        else if (name == "difficulty_settings" && kind == Tag::compound)
            read = read_difficulty_settings(in, settings);
        else return false;
        VARUNO_CHECK(read);
        return true;
    }));
    // Data.hardcore, where the document has one, wins.
    if (!level.hardcore) level.hardcore = settings.reading();
    return {};
}

}  // namespace

Result<LevelData> decode_level_dat(std::string_view bytes) {
    // 1F 8B is the gzip signature; the caller has to decompress first.
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1F && static_cast<unsigned char>(bytes[1]) == 0x8B)
        return unreadable();
    // Sets the sequence limit and keeps the reader's default depth.
    Reader reader(bytes, nbt::Limits{kLevelMaxSequence, nbt::Limits{}.max_depth});
    std::optional<LevelData> level;
    VARUNO_CHECK(reader.read_root([&](Reader& r, Tag kind, std::string_view name) -> Result<bool> {
        if (name != "Data") return false;
        if (level || kind != Tag::compound) return unreadable();
        LevelData data;
        VARUNO_CHECK(read_data(r, data));
        level = std::move(data);
        return true;
    }));
    // A well-formed document without `Data` is refused too.
    if (!level) return unreadable();
    return *level;
}

}  // namespace varuno::worlds
