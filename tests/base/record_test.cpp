/*
 * Pins the JSON text that records are written as and the exact messages given when reading fails.
 * The sample types declare their members through `fields()`, and that one list drives writing,
 * reading from text with `read`, and conversion to and from generic values with `to_value` and
 * `read_value`. Text errors normally carry a line and column, while errors from generic values
 * have none. The helpers build altered documents and expected messages, so most tests are tables
 * of input and message. The last test covers the time format used in such records.
 */
#include "base/record.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace record = varuno::record;
using nlohmann::json;

namespace {

// Has a single variant, so the expected-variant message lists one word. Its spelling comes from
// the enum_words specialisation below.
enum class FailureHint { select_account };

// The main sample. The order in `fields()` is both the order of writing and the order in which an
// array form is read, so moving an entry changes the output and the meaning of `["j1","i1",...]`.
// The ten entries are also the "10 elements" in the length messages.
struct Job {
    std::string id;
    std::string instance_id;
    std::string status;
    std::string phase;
    std::string created_at;
    std::string message;
    std::uint64_t completed = 0;
    std::uint64_t total = 0;
    std::uint64_t bytes_per_second = 0;
    // Declared with omit_none: an unset hint is left out when written, and both an absent member
    // and `null` read back as unset.
    std::optional<FailureHint> failure_hint;

    // Appears in messages such as "expected struct Job".
    static constexpr std::string_view record_name = "Job";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("id", &Job::id), record::field("instance_id", &Job::instance_id),
            record::field("status", &Job::status), record::field("phase", &Job::phase),
            record::field("created_at", &Job::created_at), record::field("message", &Job::message),
            record::field("completed", &Job::completed), record::field("total", &Job::total),
            record::field("bytes_per_second", &Job::bytes_per_second),
            record::omit_none("failure_hint", &Job::failure_hint));
    }
    bool operator==(const Job&) const = default;
};

// The initialisers are the defaults that reading falls back on, so changing one changes what `{}`
// reads as and the text the tests expect.
struct Preferences {
    std::string motion_mode = "system";
    std::string color_mode = "dark";
    std::string theme = "forest";
    std::optional<std::string> accent_color;
    std::string launch_behavior = "keep";
    bool restore_on_exit = true;
    bool close_to_tray = false;
    std::uint32_t default_memory_mb = 2048;
    std::uint32_t default_width = 1280;
    std::uint32_t default_height = 720;
    bool auto_install_java = true;
    bool auto_check_updates = false;

    static constexpr std::string_view record_name = "Preferences";
    // Lets members be absent although they are declared with plain `field`, which in Job makes a
    // missing one an error.
    static constexpr bool all_defaulted = true;
    static constexpr auto fields() {
        using P = Preferences;
        return std::make_tuple(record::field("motion_mode", &P::motion_mode),
                               record::field("color_mode", &P::color_mode),
                               record::field("theme", &P::theme),
                               record::omit_none("accent_color", &P::accent_color),
                               record::field("launch_behavior", &P::launch_behavior),
                               record::field("restore_on_exit", &P::restore_on_exit),
                               record::field("close_to_tray", &P::close_to_tray),
                               record::field("default_memory_mb", &P::default_memory_mb),
                               record::field("default_width", &P::default_width),
                               record::field("default_height", &P::default_height),
                               record::field("auto_install_java", &P::auto_install_java),
                               record::field("auto_check_updates", &P::auto_check_updates));
    }
    bool operator==(const Preferences&) const = default;
};

// One alternative of Action. `word` is the value of the tag that selects it, and is not itself a
// member in `fields()`.
struct Start {
    std::string version;
    std::uint32_t memory_mb = 0;
    static constexpr std::string_view word = "start";
    static constexpr std::string_view record_name = "Start";
    static constexpr auto fields() {
        return std::make_tuple(record::field("version", &Start::version),
                               record::field("memory_mb", &Start::memory_mb));
    }
    bool operator==(const Start&) const = default;
};

// The second alternative, with one member, so its array form is just the tag and a boolean.
struct Stop {
    bool force = false;
    static constexpr std::string_view word = "stop";
    static constexpr std::string_view record_name = "Stop";
    static constexpr auto fields() { return std::make_tuple(record::field("force", &Stop::force)); }
    bool operator==(const Stop&) const = default;
};

using Action = std::variant<Start, Stop>;

// Encloses an Action, to show where a failure inside a tagged value is placed.
struct Plan {
    Action action;
    static constexpr std::string_view record_name = "Plan";
    static constexpr auto fields() {
        return std::make_tuple(record::field("action", &Plan::action));
    }
};

// A record known only in part keeps the members it does not name.
struct Partial {
    std::string id;
    // An ordered object, because the default json type sorts its keys and would lose the
    // document's order.
    nlohmann::ordered_json extra;
    static constexpr std::string_view record_name = "Partial";
    static constexpr auto fields() {
        return std::make_tuple(record::field("id", &Partial::id), record::rest(&Partial::extra));
    }
};

// Both members may be absent, but `closed` turns an unknown member into an error, where the other
// samples pass over or keep it.
struct Closed {
    std::string a;
    std::string b;
    static constexpr std::string_view record_name = "Closed";
    static constexpr bool closed = true;
    static constexpr auto fields() {
        return std::make_tuple(record::defaulted("a", &Closed::a),
                               record::defaulted("b", &Closed::b));
    }
};

// Holds the value kinds Job lacks. `note` uses plain `field` although it is optional, so when
// empty it is written as `null` and not left out as Job's hint is.
struct Sample {
    double ratio = 0;
    float scale = 0;
    std::optional<std::string> note;
    std::unordered_map<std::string, std::string> tags;
    static constexpr std::string_view record_name = "Sample";
    static constexpr auto fields() {
        return std::make_tuple(
            record::field("ratio", &Sample::ratio), record::field("scale", &Sample::scale),
            record::field("note", &Sample::note), record::field("tags", &Sample::tags));
    }
};

}  // namespace

// A specialisation cannot be declared inside the unnamed namespace, so that is closed here and
// opened again below. It has to stand before the first read or write of the type, or the primary
// template would be used.
template <>
struct varuno::record::enum_words<FailureHint> {
    static constexpr std::string_view name = "FailureHint";
    static constexpr std::array<std::pair<FailureHint, std::string_view>, 1> words{
        {{FailureHint::select_account, "select_account"}}};
};

// Makes Action an internally tagged enum: the tag is a member called `kind` beside the
// alternative's own members. The accepted values are the `word` constants of Start and Stop.
template <>
struct varuno::record::tagged_enum<Action> {
    static constexpr std::string_view name = "Action";
    static constexpr std::string_view tag = "kind";
};

namespace {

// Byte for byte what writing sample_job() must give: no spaces, members in the order of
// Job::fields(), and no hint.
const std::string kJob =
    R"({"id":"j1","instance_id":"i1","status":"running","phase":"download",)"
    R"("created_at":"2025-03-01T09:15:00.250+00:00","message":"내려받는 중","completed":5,)"
    R"("total":10,"bytes_per_second":0})";

// Filled by position, so it has to follow the order in which Job declares its data members.
Job sample_job() {
    return Job{"j1",          "i1", "running", "download", "2025-03-01T09:15:00.250+00:00",
               "내려받는 중", 5,    10,        0,          std::nullopt};
}

// kJob with one member's text replaced, or removed when `with` is empty.
std::string job_with(std::string_view member, std::string_view with) {
    // `with` replaces the name as well as the value, so callers pass a whole member, or several.
    // The quotes in the search keep `id` from matching inside `instance_id`.
    std::string text = kJob;
    auto start = text.find("\"" + std::string(member) + "\":");
    // A value is taken to end at the first comma or closing brace, which fits the numbers and
    // plain strings of kJob. For `created_at` and `message` the end is a comma followed by a
    // quote, so punctuation inside their text would not cut them short.
    auto end = text.find_first_of(",}", text.find(':', start) + 1);
    if (member == "created_at" || member == "message") end = text.find(",\"", start + 1);
    if (with.empty()) {
        // The following comma goes too: removing `total` takes out `"total":10,` and leaves valid
        // JSON. The last member has no comma after it, so removing that one would leave the comma
        // before it behind.
        if (text[end] == ',') ++end;
        text.erase(start, end - start);
    } else {
        text.replace(start, end - start, with);
    }
    return text;
}

// The column just after the first `what` found at or after `from`.
std::size_t after(const std::string& text, std::string_view what, std::size_t from = 0) {
    // A zero-based offset just past `what` equals the one-based column of its last character,
    // which is where the reader places an error about a value. `what` must occur in the text,
    // since a failed search is not caught.
    return text.find(what, from) + what.size();
}

// Fits documents of one line; the one case that spans lines spells its message out.
std::string at(std::string_view message, std::size_t column) {
    return std::string(message) + " at line 1 column " + std::to_string(column);
}

// Success gives "(read)", so a document accepted by mistake shows up as a plain mismatch instead
// of reading an absent error.
template <class T>
std::string read_error(std::string_view text) {
    auto r = record::read<T>(text);
    return r ? std::string("(read)") : r.error().message;
}

// The counterpart of read_error for an already parsed value, whose messages have no position.
template <class T>
std::string value_error(const json& value) {
    auto r = record::read_value<T>(value);
    return r ? std::string("(read)") : r.error().message;
}

TEST(RecordWrite, JobInDeclaredOrderWithHintOnlyWhenSet) {
    Job job = sample_job();
    EXPECT_EQ(record::write(job), kJob);
    job.failure_hint = FailureHint::select_account;
    std::string text = record::write(job);
    // The closing brace of kJob is cut off and the hint added, as the hint is declared last.
    EXPECT_EQ(text, kJob.substr(0, kJob.size() - 1) + R"(,"failure_hint":"select_account"})");

    // This overload appends to the caller's string and must keep what is already in it.
    std::string appended = "x";
    record::write(job, appended);
    EXPECT_EQ(appended, "x" + text);
}

TEST(RecordWrite, GenericValueListsMembersAlphabetically) {
    // A generic object sorts its keys, so the declared order is lost on this path. rfind with
    // position 0 tests for a prefix.
    std::string text = record::write(record::to_value(sample_job()));
    EXPECT_EQ(text.rfind(R"({"bytes_per_second":0,"completed":5,"created_at":)", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with(R"("status":"running","total":10})")) << text;
}

// Some literals are split in two because a hex escape takes in all hex digits after it: "\xff"
// directly followed by b would be read as one longer escape. The cut-off sequence e3 81 is
// replaced by one character, not one per byte.
TEST(RecordWrite, StringsKeepUtf8AndEscapeOnlyControls) {
    EXPECT_EQ(record::write(std::string("내려받는 중 ✓")), "\"내려받는 중 ✓\"");
    EXPECT_EQ(record::write(std::string("q\"b\\s/\b\f\n\r\t\x01\x1f\x7f")),
              R"("q\"b\\s/\b\f\n\r\t\u0001\u001f)"
              "\x7f\"");
    // Text that is not UTF-8 cannot go out as JSON; the broken bytes are replaced.
    EXPECT_EQ(record::write(std::string("a\xff"
                                        "b\xe3\x81")),
              "\"a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\"");
}

// Plain text is copied in blocks: a byte to escape or check is found at every place of a block
// and of the tail after it, and its neighbours in value go out as they are.
TEST(RecordWrite, EscapesFoundAtEveryPlaceOfLongText) {
    // The unescaped pieces are near misses: space follows 1f, `!` and `#` surround the quote, `[`
    // and `]` surround the backslash, and 7f is the last ASCII byte. A range test that is off by
    // one would catch one of them.
    const std::pair<std::string, std::string> cases[] = {
        {"\"", "\\\""}, {"\\", "\\\\"}, {"\n", "\\n"}, {"\x01", "\\u0001"}, {"\x1f", "\\u001f"},
        {"\xff", "\xEF\xBF\xBD"}, {"내", "내"}, {" ", " "}, {"!", "!"}, {"#", "#"}, {"[", "["},
        {"]", "]"}, {"\x7f", "\x7f"}};
    // The 19 lengths before the piece move it through different offsets, and the four lengths
    // after it vary how much text follows. With 13 pieces that makes 988 combinations.
    for (const auto& [piece, written] : cases)
        for (std::size_t before = 0; before <= 18; ++before)
            for (std::size_t after : {0u, 1u, 7u, 9u})
                EXPECT_EQ(record::write(std::string(before, 'a') + piece + std::string(after, 'z')),
                          "\"" + std::string(before, 'a') + written + std::string(after, 'z') + "\"")
                    << before << " " << after;
}

TEST(RecordWrite, FloatsAsShortestRoundTripAndNonFiniteAsNull) {
    struct Case {
        double value;
        const char* text;
    };
    // The rows sit on both sides of the change of notation: 1e15 is written out while 1e16 is not,
    // and 0.00001 is while 1e-7 is not. Whole numbers keep ".0", so they read back as floating
    // point, and negative zero keeps its sign.
    const Case cases[] = {
        {1.0, "1.0"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {123.456, "123.456"},
        {1e15, "1000000000000000.0"},
        {1e16, "1e16"},
        {1e20, "1e20"},
        {1.5e300, "1.5e300"},
        {0.00001, "0.00001"},
        {1e-7, "1e-7"},
        {2.5e-7, "2.5e-7"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) EXPECT_EQ(record::write(c.value), c.text) << c.text;
    // A float needs its own shortest form: widened to double first, 0.1f would be written with
    // many more digits.
    EXPECT_EQ(record::write(0.1f), "0.1");
    // Floats change to exponent form earlier than doubles, which still write 1e15 in full.
    EXPECT_EQ(record::write(1e13f), "1e13");

    Sample s;
    s.ratio = std::numeric_limits<double>::infinity();
    s.scale = 0.5f;
    // JSON has no infinity, so the member becomes `null` but stays in place. Reading such a text
    // back is not part of this check.
    EXPECT_EQ(record::write(s), R"({"ratio":null,"scale":0.5,"note":null,"tags":{}})");
    EXPECT_TRUE(record::to_value(s)["ratio"].is_null());
}

TEST(RecordRead, JobEdgeCases) {
    Job plain = sample_job();
    EXPECT_EQ(*record::read<Job>(kJob), plain);
    // An unknown member is skipped whatever its shape, here an object holding an array and another
    // object.
    EXPECT_EQ(
        *record::read<Job>(job_with("total", R"("extra":{"deep":[1,{"x":null}]},"total":10)")),
        plain);
    EXPECT_EQ(*record::read<Job>(kJob.substr(0, kJob.size() - 1) + R"(,"failure_hint":null})"),
              plain);

    Job hinted = plain;
    hinted.failure_hint = FailureHint::select_account;
    // A variant may also be written as an object with the variant as its single key and `null` as
    // its content.
    EXPECT_EQ(*record::read<Job>(kJob.substr(0, kJob.size() - 1) +
                                 R"(,"failure_hint":{"select_account":null}})"),
              hinted);
    // The largest 64-bit value must arrive exactly; a detour through double would round it.
    EXPECT_EQ(
        record::read<Job>(job_with("completed", R"("completed":18446744073709551615)"))->completed,
        std::numeric_limits<std::uint64_t>::max());

    const std::string no_total = job_with("total", "");
    const std::string twice = R"({"id":"a","id":"b"})";
    const std::string retry = kJob.substr(0, kJob.size() - 1) + R"(,"failure_hint":"retry"})";
    const std::string negative = job_with("completed", R"("completed":-1)");
    const std::string fraction = job_with("completed", R"("completed":1.5)");
    const std::string text_number = job_with("completed", R"("completed":"5")");
    const std::string exponent = job_with("completed", R"("completed":1e3)");
    // Nine values leave out the hint. In array form that is an error although the hint is
    // optional, because places are counted and not named.
    const std::string nine = R"(["j","i","s","p","c","m",1,2,3])";
    // The eleventh value is one more than Job has members.
    const std::string eleven = R"(["j","i","s","p","c","m",1,2,3,null,7])";
    struct Case {
        std::string text;
        std::string message;
    };
    // Positions follow the point the reader has reached. A missing field is known at the closing
    // brace, so it is placed at the document's length. A wrong scalar is placed at its last
    // character: the 5 in `{"id":5}` is column 7. A wrong map or list is refused before its
    // bracket is taken, so `{"id":{}}` gives column 6.
    const Case cases[] = {
        {no_total, at("missing field `total`", no_total.size())},
        {twice, at("duplicate field `id`", 14)},
        {retry,
         at("unknown variant `retry`, expected `select_account`", after(retry, "\"retry\""))},
        {negative, at("invalid value: integer `-1`, expected u64", after(negative, "-1"))},
        {fraction, at("invalid type: floating point `1.5`, expected u64", after(fraction, "1.5"))},
        {exponent,
         at("invalid type: floating point `1000.0`, expected u64", after(exponent, "1e3"))},
        {text_number, at("invalid type: string \"5\", expected u64", after(text_number, "\"5\""))},
        {nine, at("invalid length 9, expected struct Job with 10 elements", nine.size())},
        {eleven, at("trailing characters", eleven.size() - 1)},
        {R"("job")", at("invalid type: string \"job\", expected struct Job", 5)},
        {"null", at("invalid type: null, expected struct Job", 4)},
        {R"({"id":5})", at("invalid type: integer `5`, expected a string", 7)},
        {R"({"id":{}})", at("invalid type: map, expected a string", 6)},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<Job>(c.text), c.message) << c.text;

    // Ten values read, the optional hint among them.
    EXPECT_EQ(
        *record::read<Job>(R"(["j1","i1","running","download","2025-03-01T09:15:00.250+00:00",)"
                           R"("내려받는 중",5,10,0,null])"),
        plain);
}

TEST(RecordRead, EveryMemberDefaulted) {
    const Preferences defaults;
    // Nothing is required, so an empty object gives the defaults.
    EXPECT_EQ(*record::read<Preferences>("{}"), defaults);
    // An empty array does as well, unlike the short array for Job, and the spaces around it are
    // allowed.
    EXPECT_EQ(*record::read<Preferences>(" [ ] "), defaults);

    Preferences arcade;
    arcade.theme = "arcade";
    EXPECT_EQ(*record::read<Preferences>(R"({"theme":"arcade"})"), arcade);
    // A `null` colour counts as unset and the unknown `x` is passed over, so the result equals the
    // record with the theme alone.
    EXPECT_EQ(*record::read<Preferences>(R"({"theme":"arcade","accent_color":null,"x":[]})"),
              arcade);
    // The unset `accent_color` does not appear between `theme` and `launch_behavior`.
    EXPECT_EQ(
        record::write(defaults),
        R"({"motion_mode":"system","color_mode":"dark","theme":"forest","launch_behavior":"keep",)"
        R"("restore_on_exit":true,"close_to_tray":false,"default_memory_mb":2048,)"
        R"("default_width":1280,"default_height":720,"auto_install_java":true,)"
        R"("auto_check_updates":false})");

    // 4294967296 is one more than the largest u32, so it is refused instead of wrapping to 0.
    const std::string wide = R"({"default_memory_mb":4294967296})";
    EXPECT_EQ(read_error<Preferences>(wide),
              at("invalid value: integer `4294967296`, expected u32", after(wide, "4294967296")));
    // The second name is followed by a space, and the error is placed just before the colon, at
    // that space: column 22. Searching with the space included also steps over the first
    // `"theme"`.
    const std::string twice = R"({"theme":"a", "theme" :"b"})";
    EXPECT_EQ(read_error<Preferences>(twice),
              at("duplicate field `theme`", after(twice, "\"theme\" ")));
    EXPECT_EQ(read_error<Preferences>(R"({"restore_on_exit":"yes"})"),
              at("invalid type: string \"yes\", expected a boolean", 24));
    EXPECT_EQ(read_error<Preferences>(R"({"theme":"a"} 1)"), at("trailing characters", 15));
    // The message names the type inside the optional and does not mention that `null` would be
    // accepted.
    EXPECT_EQ(read_error<Preferences>(R"({"accent_color":7})"),
              at("invalid type: integer `7`, expected a string", 17));
}

TEST(RecordRead, SyntaxMessagesWithPositions) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", at("EOF while parsing a value", 0)},
        {"   ", at("EOF while parsing a value", 3)},
        {"{", at("EOF while parsing an object", 1)},
        {"[1,", at("EOF while parsing a value", 3)},
        {"[1", at("EOF while parsing a list", 2)},
        {"[1 2]", at("expected `,` or `]`", 4)},
        {R"({"a" 1})", at("expected `:`", 6)},
        {R"({"a":1 "b":2})", at("expected `,` or `}`", 8)},
        {R"({"a":1,})", at("trailing comma", 8)},
        {"[1,]", at("trailing comma", 4)},
        {"{1:2}", at("key must be a string", 2)},
        {R"("abc)", at("EOF while parsing a string", 4)},
        {R"("a\qb")", at("invalid escape", 4)},
        {R"("\u12G4")", at("invalid escape", 7)},
        {R"("\uDC00")", at("lone leading surrogate in hex escape", 7)},
        {R"("\uD800x")", at("unexpected end of hex escape", 8)},
        {"\"a\tb\"", at("control character (\\u0000-\\u001F) found while parsing a string", 3)},
        {"\"a\xff\"", at("invalid unicode code point", 4)},
        {"tru", at("EOF while parsing a value", 3)},
        {"trux", at("expected ident", 4)},
        {"01", at("invalid number", 2)},
        {"-", at("EOF while parsing a value", 1)},
        {"-x", at("invalid number", 2)},
        {"1.", at("EOF while parsing a value", 2)},
        {"1.x", at("invalid number", 3)},
        {"1e400", at("number out of range", 5)},
        {"[] x", at("trailing characters", 4)},
        {"@", at("expected value", 1)},
        {std::string(128, '['), at("recursion limit exceeded", 128)},
        {"\n\n  x", "expected value at line 3 column 3"},
    };
    // Read as generic JSON, so no record type can add an error of its own.
    for (const auto& c : cases) EXPECT_EQ(read_error<json>(c.text), c.message) << c.text;

    // 127 levels is the deepest accepted nesting; the 128th opening bracket is refused in the
    // table above.
    EXPECT_TRUE(record::read<json>(std::string(127, '[') + std::string(127, ']')));
    // An ignored member is only checked for syntax, not for depth.
    EXPECT_TRUE(record::read<Preferences>(R"({"x":)" + std::string(300, '[') +
                                          std::string(300, ']') + "}"));
    // Skipping a member still checks its syntax: after the comma in `[1,` a value must follow, and
    // the brace at column 9 is none.
    EXPECT_EQ(read_error<Preferences>(R"({"x":[1,}])"), at("expected value", 9));
}

TEST(RecordRead, EscapesAndNumbersReadBack) {
    EXPECT_EQ(*record::read<std::string>(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")"),
              "a\"\\/\b\f\n\r\t\xC3\xA9\xF0\x9F\x98\x80");
    // The smallest value has no positive counterpart in the type, so negating a parsed magnitude
    // within int32 would overflow. The next check is one above the largest value.
    EXPECT_EQ(*record::read<std::int32_t>("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(read_error<std::int32_t>("2147483648"),
              at("invalid value: integer `2147483648`, expected i32", 10));
    EXPECT_EQ(read_error<std::uint16_t>("65536"),
              at("invalid value: integer `65536`, expected u16", 5));
    // An integer has no negative zero, so "-0" is taken as floating point and therefore refused as
    // a u64.
    EXPECT_EQ(read_error<std::uint64_t>("-0"),
              at("invalid type: floating point `-0.0`, expected u64", 2));
    // One above the largest u64. The number falls back to double, which is why the message speaks
    // of floating point and shows it rounded.
    EXPECT_EQ(read_error<std::uint64_t>("18446744073709551616"),
              at("invalid type: floating point `1.8446744073709552e19`, expected u64", 20));
    // An integer is accepted where a double is wanted; the reverse, 1.5 or even 1e3 for a u64, is
    // refused.
    EXPECT_DOUBLE_EQ(*record::read<double>("7"), 7.0);
    EXPECT_DOUBLE_EQ(*record::read<double>("-1.25e-2"), -0.0125);
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38, so it is refused
    // and does not become infinity.
    EXPECT_EQ(read_error<float>("1e39"), at("number out of range", 4));
    // Columns count the source text: the escape \n takes two, so the string fills columns 1 to 6
    // and the x is at 7.
    EXPECT_EQ(read_error<std::string>(R"("a\nb")"
                                      "x"),
              at("trailing characters", 7));
}

TEST(RecordRead, GenericValuesGiveTheSameMessagesWithoutPosition) {
    json full = json::parse(kJob);
    EXPECT_EQ(*record::read_value<Job>(full), sample_job());
    // The same two arrays as in the text test. Here the whole length is known, so eleven values
    // give a length error and not "trailing characters".
    json eleven = json::array({"j", "i", "s", "p", "c", "m", 1, 2, 3, nullptr, 7});
    json nine = json::array({"j", "i", "s", "p", "c", "m", 1, 2, 3});

    struct Case {
        std::string message;
        std::string expected;
    };
    // An empty object names `id`, the first member declared. 100.0 is refused as a u64 although it
    // is whole, since the kind of number counts and not its value. An Action without `kind` fails
    // on the tag before its members are looked at.
    const Case cases[] = {
        {value_error<Job>(json::object()), "missing field `id`"},
        {value_error<Job>(nine), "invalid length 9, expected struct Job with 10 elements"},
        {value_error<Job>(eleven), "invalid length 11, expected fewer elements in array"},
        {value_error<Job>("job"), "invalid type: string \"job\", expected struct Job"},
        {value_error<std::uint64_t>("5"), "invalid type: string \"5\", expected u64"},
        {value_error<std::uint64_t>(-1), "invalid value: integer `-1`, expected u64"},
        {value_error<std::uint64_t>(1.5), "invalid type: floating point `1.5`, expected u64"},
        {value_error<std::uint64_t>(100.0), "invalid type: floating point `100.0`, expected u64"},
        {value_error<std::uint32_t>(4294967296ULL),
         "invalid value: integer `4294967296`, expected u32"},
        {value_error<bool>("true"), "invalid type: string \"true\", expected a boolean"},
        {value_error<std::string>(5), "invalid type: integer `5`, expected a string"},
        {value_error<std::string>(nullptr), "invalid type: null, expected a string"},
        {value_error<std::vector<std::string>>(json::object()),
         "invalid type: map, expected a sequence"},
        {value_error<std::unordered_map<std::string, std::string>>(json::array()),
         "invalid type: sequence, expected a map"},
        {value_error<FailureHint>("retry"), "unknown variant `retry`, expected `select_account`"},
        {value_error<FailureHint>(5), "invalid type: integer `5`, expected string or map"},
        {value_error<FailureHint>(json::object()),
         "invalid value: map, expected map with a single key"},
        {value_error<FailureHint>(json{{"select_account", 1}}),
         "invalid type: integer `1`, expected unit"},
        {value_error<Action>(json{{"force", true}}), "missing field `kind`"},
        {value_error<Action>(json{{"kind", "start"}}), "missing field `version`"},
        {value_error<Closed>(json{{"c", 1}}), "unknown field `c`, expected `a` or `b`"},
    };
    // `message` is what the reader gave and `expected` what it should be, the other way round from
    // the text tables.
    for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);

    EXPECT_EQ(*record::read_value<std::optional<std::string>>(nullptr), std::nullopt);
    // The inner braces hold a string and a value, which the json type takes as a key and its
    // content, so this is an object with one key.
    EXPECT_EQ(*record::read_value<FailureHint>(json{{"select_account", nullptr}}),
              FailureHint::select_account);
    EXPECT_DOUBLE_EQ(*record::read_value<double>(3), 3.0);
}

TEST(RecordRead, MessagesShowOnlyAShortPrefixOfAValue) {
    // Ten mebibytes, so an error that echoed the whole value would be plain to see.
    const std::string huge(10u << 20, 'a');
    // A cut value is marked by one ellipsis after the limit.
    const std::string shown = std::string(record::detail::kEchoLimit, 'a') + "…";
    // Each of the 100 characters takes three bytes in UTF-8. The limit counts characters, so the
    // cut never falls inside one, as a cut by bytes could. The limit must stay below 100 for this
    // text to be shortened.
    std::string korean;
    for (int i = 0; i < 100; ++i) korean += "가";
    std::string korean_shown;
    for (std::size_t i = 0; i < record::detail::kEchoLimit; ++i) korean_shown += "가";
    korean_shown += "…";
    // Exactly at the limit nothing is cut and no ellipsis is added.
    const std::string exact(record::detail::kEchoLimit, 'b');

    struct Case {
        std::string message;
        std::string expected;
    };
    // The limit holds for wrong values, unknown variants and unknown field names alike, as each of
    // them repeats outside text.
    const Case cases[] = {
        {value_error<bool>(huge), "invalid type: string \"" + shown + "\", expected a boolean"},
        {value_error<bool>(korean), "invalid type: string \"" + korean_shown + "\", expected a boolean"},
        {value_error<bool>(exact), "invalid type: string \"" + exact + "\", expected a boolean"},
        {value_error<FailureHint>(huge), "unknown variant `" + shown + "`, expected `select_account`"},
        {value_error<Closed>(json{{huge, 1}}), "unknown field `" + shown + "`, expected `a` or `b`"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message, c.expected);
    // Read from text, the message is cut the same way.
    auto from_text = record::read<bool>(json(huge).dump());
    ASSERT_FALSE(from_text);
    // The bound leaves room for the fixed wording and the position around the shown part.
    EXPECT_LT(from_text.error().message.size(), 200u);
    EXPECT_NE(from_text.error().message.find(shown), std::string::npos);
}

TEST(RecordTagged, TagFirstOnWriteAnywhereOnRead) {
    Action start = Start{"1.20.1", 2048};
    EXPECT_EQ(record::write(start), R"({"kind":"start","version":"1.20.1","memory_mb":2048})");
    EXPECT_EQ(record::write(Action{Stop{true}}), R"({"kind":"stop","force":true})");
    // Both ways of writing must agree in content; comparing parsed values leaves the order of
    // members out.
    EXPECT_EQ(record::to_value(start), json::parse(record::write(start)));

    // The tag stands second here, so `memory_mb` is met before the alternative is known and has to
    // be kept until then.
    EXPECT_EQ(
        *record::read<Action>(R"({"memory_mb":2048,"kind":"start","version":"1.20.1","x":1})"),
        start);
    // In array form the tag comes first and the alternative's members follow in declared order.
    EXPECT_EQ(*record::read<Action>(R"(["stop",true])"), Action{Stop{true}});

    // `memory_mb` has the wrong type inside the inner object, yet the expected column is the full
    // length, at the outer closing brace, and not the place of "x".
    const std::string nested = R"({"action":{"kind":"start","memory_mb":"x","version":"v"}})";
    struct Case {
        std::string text;
        std::string message;
    };
    // In the last row `force` is 1 and not a boolean, but the repeated name is what gets reported.
    // That message has no position, because the failure lies in the alternative's members and no
    // record encloses the Action.
    const Case cases[] = {
        {R"({"force":true})", at("missing field `kind`", 14)},
        {R"({"kind":"jump"})", at("unknown variant `jump`, expected `start` or `stop`", 14)},
        {R"({"kind":3})", at("invalid type: integer `3`, expected variant identifier", 9)},
        {R"({"kind":"stop","kind":"stop"})", at("duplicate field `kind`", 21)},
        {"5", at("invalid type: integer `5`, expected internally tagged enum Action", 1)},
        {R"({"kind":"stop","force":1,"force":2})", "duplicate field `force`"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<Action>(c.text), c.message) << c.text;
    // A failure inside the variant's members is placed by the enclosing record.
    EXPECT_EQ(read_error<Plan>(nested),
              at("invalid type: string \"x\", expected u32", nested.size()));
}

TEST(RecordRest, UnnamedMembersKeptInDocumentOrder) {
    // `z` comes twice and on both sides of the named member, which tests repetition and order
    // together.
    auto read = record::read<Partial>(R"({"z":1,"id":"a","b":[true],"z":2})");
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read->id, "a");
    // The named member is written first and the rest after it. The repeated `z` keeps its first
    // place but takes its last value, 2.
    EXPECT_EQ(record::write(*read), R"({"id":"a","z":2,"b":[true]})");
    // An array gives its values no names, so a record that keeps unnamed members cannot be read
    // from one.
    EXPECT_EQ(read_error<Partial>(R"(["a"])"),
              at("invalid type: sequence, expected struct Partial", 0));

    // The unknown name is refused as soon as it is read, at its closing quote in column 12, before
    // its value.
    EXPECT_EQ(read_error<Closed>(R"({"a":"x","c":1})"),
              at("unknown field `c`, expected `a` or `b`", 12));
}

TEST(RecordRead, ContainersAndOptionals) {
    auto sample =
        record::read<Sample>(R"({"ratio":2,"scale":0.25,"note":null,"tags":{"a":"1","a":"2"}})");
    ASSERT_TRUE(sample) << sample.error().message;
    EXPECT_DOUBLE_EQ(sample->ratio, 2.0);
    EXPECT_FLOAT_EQ(sample->scale, 0.25f);
    EXPECT_EQ(sample->note, std::nullopt);
    // In a map the later of two equal keys wins, whereas a repeated record member is an error.
    EXPECT_EQ(sample->tags.at("a"), "2");
    // An optional member may be absent; a required one may not.
    EXPECT_EQ(read_error<Sample>(R"({"ratio":1,"scale":1})"), at("missing field `tags`", 21));

    auto list = record::read<std::vector<std::uint32_t>>(" [1, 2 ,3] ");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::uint32_t>{1, 2, 3}));
    // The column is that of the last digit of -2, so errors inside a list point at the element.
    EXPECT_EQ(read_error<std::vector<std::uint32_t>>("[1,-2]"),
              at("invalid value: integer `-2`, expected u32", 5));
    // A container of the wrong kind is refused before its first character is taken, hence column
    // 0.
    EXPECT_EQ(read_error<std::vector<std::string>>(R"({"a":1})"),
              at("invalid type: map, expected a sequence", 0));
}

TEST(RecordTime, Rfc3339InUtcWithTheFewestExactFractionDigits) {
    using namespace std::chrono;
    // Built from calendar parts in UTC, so the expected value does not depend on the machine's
    // time zone.
    const sys_time<nanoseconds> base = sys_days{2025y / March / 1} + 9h + 15min;
    struct Case {
        nanoseconds offset;
        const char* text;
    };
    // The fraction has 0, 3, 6 or 9 digits, the fewest of these that lose nothing: 120ms gives
    // .120 and not .12, and 1ns needs all nine.
    const Case cases[] = {
        {0ns, "2025-03-01T09:15:00+00:00"},
        {250ms, "2025-03-01T09:15:00.250+00:00"},
        {120ms, "2025-03-01T09:15:00.120+00:00"},
        {123456us, "2025-03-01T09:15:00.123456+00:00"},
        {1ns, "2025-03-01T09:15:00.000000001+00:00"},
    };
    for (const auto& c : cases) {
        // The sum is in nanoseconds; the cast gives it the clock's own unit, the type that
        // format_time and parse_time are compared in.
        auto time = time_point_cast<system_clock::duration>(base + c.offset);
        EXPECT_EQ(record::format_time(time), c.text);
        EXPECT_EQ(record::parse_time(c.text), time) << c.text;
    }
    // Half a second before the epoch has to round down to the second before it and count forward:
    // 23:59:59 plus .500, not a negative fraction.
    EXPECT_EQ(record::format_time(system_clock::time_point{} - 500ms),
              "1969-12-31T23:59:59.500+00:00");
    // The offset is subtracted: 18:15 at +09:00 is 09:15 in UTC.
    EXPECT_EQ(record::parse_time("2025-03-01T18:15:00+09:00"),
              time_point_cast<system_clock::duration>(base));
    // A small t and a Z are accepted on reading, though writing uses T and +00:00.
    EXPECT_EQ(record::parse_time("2025-03-01t09:15:00Z"),
              time_point_cast<system_clock::duration>(base));
    // In turn: a day that does not exist, a time without an offset, a form with neither seconds
    // nor offset, and no time at all. Each gives no value instead of a guessed one.
    for (const char* bad :
         {"2025-02-30T00:00:00Z", "2025-03-01T09:15:00", "2025-03-01 09:15", "x"}) {
        EXPECT_EQ(record::parse_time(bad), std::nullopt) << bad;
    }
}

}  // namespace
